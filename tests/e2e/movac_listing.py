#!/usr/bin/env python3
"""Compiles every dBASE II program of the end-to-end cases (and the real
programs of the shared folder, copied to a temporary folder) with
`movac --listing`, assembles the listing with `mova-dasm asm` and checks that both
give byte-identical program files."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from run_case import parse_case  # noqa: E402


def round_trip(movac, dasm, work, main, extra):
    r = subprocess.run([movac, "-o", "A", "--listing", "A.lst"] + extra + [main], cwd=work,
                       capture_output=True)
    if r.returncode != 0:
        return None  # cases that test compile errors
    d = subprocess.run([dasm, "asm", "A.lst", "B"], cwd=work, capture_output=True, text=True)
    if d.returncode != 0:
        return "dasm refused the listing: " + d.stderr
    for ext in (".OV1", ".OV2"):
        with open(os.path.join(work, "A" + ext), "rb") as a, open(os.path.join(work, "B" + ext), "rb") as b:
            if a.read() != b.read():
                return "the %s files differ" % ext
    return ""


def main():
    movac, dasm, cases_dir = sys.argv[1:4]
    shared = sys.argv[4] if len(sys.argv) > 4 else ""
    checked = failures = 0
    for case in sorted(glob.glob(os.path.join(cases_dir, "*.case"))):
        sections = parse_case(case)
        prgs = [(arg or "MAIN.PRG", body) for kind, arg, body in sections if kind == "prg"]
        if not prgs:
            continue
        extra = []
        for kind, arg, _ in sections:
            if kind == "movac":
                extra += arg.split()
        with tempfile.TemporaryDirectory() as work:
            for name, body in prgs:
                with open(os.path.join(work, name), "w", encoding="latin-1") as f:
                    f.write(body + "\n")
            result = round_trip(movac, dasm, work, prgs[0][0], extra)
        if result is None:
            continue
        checked += 1
        if result:
            failures += 1
            print(case + ":", result)
    propmgr = os.path.join(shared, "realdata", "propmgr")
    if shared and os.path.isdir(propmgr):
        with tempfile.TemporaryDirectory() as work:
            for f in os.listdir(propmgr):
                shutil.copyfile(os.path.join(propmgr, f), os.path.join(work, f))
            for main_file in ("MANAGE.PRG", "MAIL.PRG", "PHONE.PRG", "ACCOUNT.PRG"):
                result = round_trip(movac, dasm, work, main_file, ["-k"])
                if result is None:
                    result = "does not compile with -k"
                checked += 1
                if result:
                    failures += 1
                    print(main_file + ":", result)
    print("%d checked, %d failed" % (checked, failures))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

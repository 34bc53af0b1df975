#!/usr/bin/env python3
"""Compares two movac binaries: every command file of the real applications
(each .PRG and .CMD of realdata/propmgr and realdata/apps/* as a main
program, with -k, on a copy of its folder) and every dBASE II program of the
end-to-end cases is compiled by both, and the exit status, NAME.OV1, NAME.OV2
and the --listing text must be byte-identical. Used when the compiler is
restructured: the program files it writes must not change.

    tools/movac_identity.py OLD_MOVAC NEW_MOVAC SHARED_DIR CASES_DIR
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from run_case import parse_case  # noqa: E402

timing = {"old": 0.0, "new": 0.0}


def compile_with(movac, which, work, main, extra):
    out = {}
    start = time.perf_counter()
    r = subprocess.run([movac, "-o", "A", "--listing", "A.lst"] + extra + [main], cwd=work,
                       capture_output=True)
    timing[which] += time.perf_counter() - start
    out["status"] = r.returncode
    out["stderr"] = r.stderr
    for name in ("A.OV1", "A.OV2", "A.lst"):
        p = os.path.join(work, name)
        out[name] = open(p, "rb").read() if os.path.exists(p) else None
        if os.path.exists(p):
            os.remove(p)
    return out


def compare(old, new, work, main, extra):
    a = compile_with(old, "old", work, main, extra)
    b = compile_with(new, "new", work, main, extra)
    diffs = [k for k in ("status", "A.OV1", "A.OV2", "A.lst") if a[k] != b[k]]
    return diffs, a, b


def main():
    old, new, shared, cases = [os.path.abspath(p) for p in sys.argv[1:5]]
    checked = failed = stderr_changed = 0
    programs = []
    real = os.path.join(shared, "realdata")
    for folder in [os.path.join(real, "propmgr")] + sorted(glob.glob(os.path.join(real, "apps", "*"))):
        for f in sorted(os.listdir(folder)):
            if f.upper().endswith((".PRG", ".CMD")):
                programs.append((folder, f))
    for folder, f in programs:
        with tempfile.TemporaryDirectory() as work:
            for g in os.listdir(folder):
                shutil.copyfile(os.path.join(folder, g), os.path.join(work, g))
            diffs, a, b = compare(old, new, work, f, ["-k"])
        checked += 1
        stderr_changed += a["stderr"] != b["stderr"]
        if diffs:
            failed += 1
            print("%s/%s: %s differ" % (os.path.basename(folder), f, ", ".join(diffs)))
    for case in sorted(glob.glob(os.path.join(cases, "*.case"))):
        sections = parse_case(case)
        prgs = [(arg or "MAIN.PRG", body) for kind, arg, body in sections if kind == "prg"]
        if not prgs:
            continue
        extra = []
        for kind, arg, _ in sections:
            if kind == "movac":
                extra += arg.split()
        with tempfile.TemporaryDirectory() as work:
            for kind, arg, body in sections:
                if kind in ("file", "prg"):
                    name = arg or "MAIN.PRG"
                    with open(os.path.join(work, name), "w", encoding="latin-1") as fh:
                        fh.write(body + "\n")
            diffs, a, b = compare(old, new, work, prgs[0][0], extra)
        checked += 1
        stderr_changed += a["stderr"] != b["stderr"]
        if diffs:
            failed += 1
            print("%s: %s differ" % (os.path.basename(case), ", ".join(diffs)))
    print("%d programs compiled by both, %d differ in status or files; stderr differs for %d"
          % (checked, failed, stderr_changed))
    print("compile time: old %.2fs, new %.2fs" % (timing["old"], timing["new"]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

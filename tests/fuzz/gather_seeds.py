#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets from the end-to-end cases.

Every case is run (tests/e2e/run_case.py --keep) and the files its run
directory holds afterwards are sorted by kind: program files (as the program
target's input: two bytes of OV1 length, OV1, OV2), data, index, memory and
HEX files. Key scripts and the texts a program pushes or types are taken from
the case files themselves. One file per distinct seed, named by its hash, in
OUT/TARGET/.

    gather_seeds.py OUT --exe mova --dasm dasm --movac movac [--jobs N]
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from run_case import parse_case  # noqa: E402

MAX_SEED = 64 * 1024  # larger files make slow seeds and add little
BY_EXTENSION = {".DBF": "data", ".NDX": "index", ".MEM": "memory", ".HEX": "hex"}
# Texts for the expression target beside those found in the cases.
EXPRESSIONS = [
    "1+2*3", "'abc'+'def'", "$(name,2,3)", "STR(num,8,2)", "VAL('12.5')*2",
    "name='al' .AND. .NOT. ok", "LEN(TRIM(name))", "#>2 .OR. *", "@('b',name)",
    "INT(num/3)", "!(name)", "CHR(65)+RANK('A')", "DATE()", "TYPE(num)",
    "-(-num)", "((1))", "1/0", "99999999999*99999999999", "&t", "t",
]


def add(out, target, data):
    if not data or len(data) > MAX_SEED:
        return
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def collect_run_dir(out, run_dir, program_name):
    for folder, _, names in os.walk(run_dir):
        upper = {n.upper(): n for n in names}
        code = upper.get(program_name.upper() + ".OV1")
        text = upper.get(program_name.upper() + ".OV2")
        if code and text:
            with open(os.path.join(folder, code), "rb") as f:
                ov1 = f.read()
            with open(os.path.join(folder, text), "rb") as f:
                ov2 = f.read()
            if len(ov1) < 65536:
                add(out, "program", len(ov1).to_bytes(2, "little") + ov1 + ov2)
        for name in names:
            target = BY_EXTENSION.get(os.path.splitext(name)[1].upper())
            if target:
                with open(os.path.join(folder, name), "rb") as f:
                    add(out, target, f.read())


def small_data_file(names):
    """The data file of the index, expression and keys targets
    (fuzz_support.cpp small_data_file), byte for byte."""
    fields = [("NAME", "C", 8, 0), ("NUM", "N", 6, 2), ("OK", "L", 1, 0)]
    h = bytearray(521)
    h[0] = 2
    h[1:3] = len(names).to_bytes(2, "little")
    h[3:6] = bytes([7, 4, 86])
    h[6:8] = (16).to_bytes(2, "little")
    for i, (name, t, w, d) in enumerate(fields):
        o = 8 + 16 * i
        h[o:o + len(name)] = name.encode()
        h[o + 11], h[o + 12], h[o + 15] = ord(t), w, d
    h[8 + 16 * len(fields)] = 0x0D
    records = "".join(" %-8.8s%6.2f%s" % (n, 1.5 + i, "T" if i % 2 else "F")
                      for i, n in enumerate(names))
    b = bytes(h) + records.encode("latin-1") + b"\x1a"
    return b + b"\x1a" * (-len(b) % 512)


# Index files on the index target's data file, one per kind of key.
INDEX_KEYS = ["name", "num", "name+STR(num,6,2)", "$(name,1,3)", "!(name)", "STR(num,6,2)+name"]


def index_seeds(args, out, work):
    names = ["delta", "alpha", "ab", "gamma", "abc", "beta", "omega", "ab", "pi", "zulu"]
    with open(os.path.join(work, "FUZZ.DBF"), "wb") as f:
        f.write(small_data_file(names))
    lines = ["SET TALK OFF", "USE fuzz"]
    lines += ["INDEX ON %s TO k%d" % (key, i) for i, key in enumerate(INDEX_KEYS)]
    with open(os.path.join(work, "MAKE.PRG"), "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([args.movac, "-o", args.program_name, "MAKE"], cwd=work, check=True)
    subprocess.run([args.exe, "--keys", "/dev/null", "--transcript", "/dev/null"], cwd=work,
                   check=True)
    for i in range(len(INDEX_KEYS)):
        with open(os.path.join(work, "K%d.NDX" % i), "rb") as f:
            add(out, "index", f.read())


def run_case(args, case):
    try:
        r = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tests", "e2e", "run_case.py"), "--exe", args.exe,
             "--dasm", args.dasm, "--movac", args.movac, "--program-name", args.program_name,
             "--keep", case], capture_output=True, text=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None  # its run directory is lost; the other cases give enough seeds
    m = re.search(r"run directory kept: (.*)", r.stdout)
    return m.group(1).strip() if m else None


def texts_of_case(out, case):
    for kind, _, body in parse_case(case):
        if kind == "keys":
            add(out, "keys", body.encode("latin-1"))
        if kind in ("program", "generate", "prg"):
            for text in re.findall(r'"([^"\n]{1,80})"', body) + re.findall(r"'([^'\n]{1,80})'", body):
                add(out, "expression", text.encode("latin-1"))
            for expr in re.findall(r"^\s*\?\s*(.+)$", body, re.M):
                add(out, "expression", expr.strip().encode("latin-1"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--exe", required=True)
    ap.add_argument("--dasm", required=True)
    ap.add_argument("--movac", required=True)
    ap.add_argument("--program-name", default="mova")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()
    args.exe, args.dasm, args.movac = map(os.path.abspath, (args.exe, args.dasm, args.movac))
    cases_dir = os.path.join(ROOT, "tests", "e2e", "cases")
    cases = sorted(os.path.join(cases_dir, c) for c in os.listdir(cases_dir) if c.endswith(".case"))
    for text in EXPRESSIONS:
        add(args.out, "expression", text.encode())
    for case in cases:
        texts_of_case(args.out, case)
    work = tempfile.mkdtemp(prefix="seeds-")
    try:
        index_seeds(args, args.out, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for run_dir in pool.map(lambda c: run_case(args, c), cases):
            if run_dir:
                collect_run_dir(args.out, run_dir, args.program_name)
                shutil.rmtree(run_dir, ignore_errors=True)
    for target in sorted(os.listdir(args.out)):
        print("%-10s %d seeds" % (target, len(os.listdir(os.path.join(args.out, target)))))


if __name__ == "__main__":
    main()

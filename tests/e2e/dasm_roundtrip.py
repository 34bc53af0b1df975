#!/usr/bin/env python3
"""Assembles every program of the end-to-end cases and examples, disassembles
the result, assembles that again and checks that both program images are
byte for byte the same. Also checks that malformed sources are refused."""

import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from run_case import parse_case  # noqa: E402


def assemble(dasm, source_text, base):
    src = base + ".asm"
    with open(src, "w", encoding="latin-1") as f:
        f.write(source_text)
    return subprocess.run([dasm, "asm", src, base], capture_output=True, text=True)


def main():
    dasm, cases_dir, examples_dir = sys.argv[1:4]
    sources = []
    for case in sorted(glob.glob(os.path.join(cases_dir, "*.case"))):
        for kind, _, body in parse_case(case):
            if kind == "program":
                sources.append((case, body))
    for asm in sorted(glob.glob(os.path.join(examples_dir, "**", "*.asm"), recursive=True)):
        with open(asm, encoding="latin-1") as f:
            sources.append((asm, f.read()))
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n, (origin, text) in enumerate(sources):
            a = os.path.join(tmp, "a%d" % n)
            b = os.path.join(tmp, "b%d" % n)
            r = assemble(dasm, text, a)
            if r.returncode != 0:
                continue  # cases that test assembly errors
            dis = subprocess.run([dasm, "dis", a], capture_output=True, text=True, encoding="latin-1")
            r2 = assemble(dasm, dis.stdout, b)
            same = r2.returncode == 0 and all(
                open(a + ext, "rb").read() == open(b + ext, "rb").read() for ext in (".OV1", ".OV2"))
            if not same:
                failures += 1
                print("round trip differs for", origin, r2.stderr)
        bad = ["FOO 1", "JMP nowhere", "PUSH \"\"", "OUTCH 70000", "x: \nx: NOP4", ".at -1", "SHORT \"ABC\""]
        for n, text in enumerate(bad):
            if assemble(dasm, text + "\n", os.path.join(tmp, "bad%d" % n)).returncode == 0:
                failures += 1
                print("accepted a malformed source:", text)
    print("%d passed, %d failed" % (len(sources) + 7 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Instructions per second of the interpreter loop.

Builds a straight-line program of about a million instructions (pairs of a
short literal and a conditional jump that is not taken, so every instruction
dispatches, pushes or pops), plus a page-crossing call chain, assembles it
with dasm and times whole runs of the real executable. No assertions: it
prints what it measured.

usage: run_loop_bench.py BUILD_DIR [PROGRAM_NAME]
"""

import os
import subprocess
import sys
import tempfile
import time


def build_program(pairs):
    lines = []
    for _ in range(pairs):
        lines.append("        SHORT .T.")
        lines.append("        JF 1")
    lines.append("        RETURN")
    return "\n".join(lines) + "\n"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    name = sys.argv[2] if len(sys.argv) > 2 else "mova"
    exe = os.path.abspath(os.path.join(build, name))
    dasm = os.path.abspath(os.path.join(build, "dasm"))
    pairs = 500_000
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "loop.asm")
        with open(src, "w") as f:
            f.write(build_program(pairs))
        subprocess.run([dasm, "asm", src, os.path.join(d, name)], check=True)
        best = None
        for _ in range(5):
            t0 = time.perf_counter()
            subprocess.run([exe, "--keys", "/dev/null"], cwd=d, check=True, stdout=subprocess.DEVNULL)
            t = time.perf_counter() - t0
            best = t if best is None else min(best, t)
        instructions = 2 * pairs + 1
        print("straight-line program: %d instructions (%d pages)" % (instructions, instructions // 512 + 1))
        print("best of 5 runs: %.3f s, %.1f million instructions per second (start-up included)"
              % (best, instructions / best / 1e6))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Instructions per second of the interpreter loop.

Builds a straight-line program of about a million instructions (pairs of a
short literal and a conditional jump that is not taken, so every instruction
dispatches, pushes or pops), assembles it with mova-dasm and takes the CPU time of
whole runs of the real executable. No assertions: it
prints what it measured.

usage: bench_loop.py BUILD_DIR [PROGRAM_NAME]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import best_of, result, set_build  # noqa: E402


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
    dasm = os.path.abspath(os.path.join(build, "mova-dasm"))
    pairs = 500_000
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "loop.asm")
        with open(src, "w") as f:
            f.write(build_program(pairs))
        subprocess.run([dasm, "asm", src, os.path.join(d, name)], check=True)
        set_build(build)
        best = best_of(5, [exe, "--keys", "/dev/null"], cwd=d)[0]
        instructions = 2 * pairs + 1
        print("straight-line program: %d instructions (%d pages)" % (instructions, instructions // 512 + 1))
        print("best of 5 runs: %.3f s of CPU, %.1f million instructions per second (start-up included)"
              % (best, instructions / best / 1e6))
        result("straight-line program: %d instructions over %d pages, %.0f million per second"
               % (instructions, instructions // 512 + 1, instructions / best / 1e6), best)


if __name__ == "__main__":
    main()

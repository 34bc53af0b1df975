#!/usr/bin/env python3
"""Compiling 20,000 lines of dBASE II source with movac (best of five runs),
against assembling the same program's listing with mova-dasm and against CPython
compiling a Python program of the same shape. Not a test: run it by hand or
with `make -C build bench_movac_run`."""

import os
import resource
import subprocess
import sys
import tempfile
import time

LINES = 20000


def repeated(chunk, newline):
    """LINES lines: the chunk again and again ({i} the round, {m} the round
    modulo 50), each line ended by newline."""
    out, i = [], 0
    while len(out) < LINES:
        for line in chunk:
            out.append(line.format(i=i, m=i % 50))
        i += 1
    return newline.join(out[:LINES]) + newline


def program():
    chunk = [
        "STORE {i} TO x{m}",
        "IF x{m} > 10 .AND. name = 'SMITH'",
        "  ? 'line {i}', x{m} * 2 + 1, $(name, 1, 3)",
        "ELSE",
        "  REPLACE amount WITH amount + {i}, name WITH !(name)",
        "ENDIF",
        "DO WHILE x{m} < 100",
        "  STORE x{m} + 1 TO x{m}",
        "  @ 10, 5 SAY 'Total' GET x{m} PICTURE '999'",
        "ENDDO",
    ]
    return repeated(chunk, "\r\n")


def python_program():
    chunk = [
        "x{m} = {i}",
        "if x{m} > 10 and name == 'SMITH':",
        "    print('line {i}', x{m} * 2 + 1, name[0:3])",
        "else:",
        "    amount = amount + {i}; name = name.upper()",
        "while x{m} < 100:",
        "    x{m} = x{m} + 1",
        "    say(10, 5, 'Total', x{m}, '999')",
    ]
    return repeated(chunk, "\n")


def best(fn, runs=5):
    """Best wall time and best processor time (user + system of the child
    processes; the machine may be shared)."""
    times, cpu = [], []
    for _ in range(runs):
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
        r2 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(r2.ru_utime - r.ru_utime + r2.ru_stime - r.ru_stime)
    return min(times), min(cpu)


def main():
    # Called as bench_movac.py BUILD_DIR (by scripts/bench.sh) or with the
    # two executables (by the bench_movac_run target).
    if len(sys.argv) > 2:
        movac, dasm = sys.argv[1], sys.argv[2]
    else:
        build = sys.argv[1] if len(sys.argv) > 1 else "build"
        movac, dasm = os.path.join(build, "movac"), os.path.join(build, "mova-dasm")
    movac, dasm = os.path.abspath(movac), os.path.abspath(dasm)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "BIG.PRG"), "w", newline="") as f:
            f.write(program())

        def compile_it():
            subprocess.run([movac, "-o", "BIG", "--listing", "BIG.LST", "BIG.PRG"], cwd=work,
                           check=True)

        t_movac, c_movac = best(compile_it)
        t_dasm, c_dasm = best(
            lambda: subprocess.run([dasm, "asm", "BIG.LST", "B2"], cwd=work, check=True))
        src = python_program()
        t_py, _ = best(lambda: compile(src, "big.py", "exec"))
        size = os.path.getsize(os.path.join(work, "BIG.OV1")) // 3
    print("movac: %d lines -> %d instructions in %.3f s wall, %.3f s processor (%.0f lines/s)"
          % (LINES, size, t_movac, c_movac, LINES / max(c_movac, 1e-6)))
    print("mova-dasm asm of its listing: %.3f s wall, %.3f s processor; movac / mova-dasm = %.2f"
          % (t_dasm, c_dasm, c_movac / max(c_dasm, 1e-6)))
    print("CPython compile() of %d lines: %.3f s; movac / CPython = %.2f"
          % (LINES, t_py, t_movac / t_py))
    work_line = "compile %d lines of dBASE II to program files" % LINES
    print("RESULT\t%s\t%.6g\tdasm asm of the same code\t%.6g\ts" % (work_line, c_movac, c_dasm))
    print("RESULT\t%s\t%.6g\tCPython compile() of as many lines\t%.6g\ts" % (work_line, t_movac, t_py))
    return 0


if __name__ == "__main__":
    sys.exit(main())

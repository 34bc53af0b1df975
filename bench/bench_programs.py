#!/usr/bin/env python3
"""Whole programs of the shapes applications have, run by the real
executable, against peers doing the same work in the same way:

  counter loop       STORE 0 TO I / DO WHILE I < 1000000 / STORE I + 1 TO I / ENDDO
                     against GNU bc and Python's decimal module
  decimal loop       the same loop 300,000 times with STORE S + I * 1.25 - I / 8 TO S
                     against bc and Python decimal (I / 8 of two integers
                     is an integer here, so the peers divide to an integer too)
  INDEX ON           a 10-character key over 65,534 records
                     against sqlite3's CREATE INDEX on the same rows
  scan               GO TOP / DO WHILE .NOT. EOF / STORE S + PRICE TO S / SKIP / ENDDO
                     over 65,534 records against sqlite3's SELECT sum(price)
  start-up           an empty program (CPU and peak memory) against a
                     dynamically linked C++ hello (built here with g++):
                     the least CPU and the highest peak of 20 runs
  dispatch           a loop of 508 instructions inside one code page, 4,000
                     times: instructions per second (no peer)

Every figure is the CPU time (user + system) of the whole process, from the
kernel, the least of five runs; the results of all programs are compared so
that each side did the same work.

usage: bench_programs.py BUILD_DIR [PROGRAM_NAME]
Needs bc, python3, sqlite3 and g++ (Debian packages bc, python3, sqlite3, g++).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import assemble, best_of, best_run, command_line, dbf, result, run_cpu  # noqa: E402

RUNS = 5
STARTUP_RUNS = 20
RECORDS = 65534

COUNTER_ASM = """
        SHORT "I"
        INT 0
        STORE 1
top:    SHORT "I"
        PUSHNAME 0
        PUSH 1000000
        BINOP 28        ; <
        JF done
        SHORT "I"
        SHORT "I"
        PUSHNAME 0
        INT 1
        BINOP 33        ; +
        STORE 1
        JMP top
done:   SHORT "I"
        PUSHNAME 0
        PRINT
        RETURN
"""

DECIMAL_ASM = """
        SHORT "I"
        INT 0
        STORE 1
        SHORT "S"
        INT 0
        STORE 1
top:    SHORT "I"
        PUSHNAME 0
        PUSH 300000
        BINOP 28        ; <
        JF done
        SHORT "S"       ; STORE S + I * 1.25 - I / 8 TO S
        SHORT "S"
        PUSHNAME 0
        SHORT "I"
        PUSHNAME 0
        PUSH 1.25
        BINOP 34        ; *
        BINOP 33        ; +
        SHORT "I"
        PUSHNAME 0
        INT 8
        BINOP 35        ; /
        BINOP 32        ; -
        STORE 1
        SHORT "I"
        SHORT "I"
        PUSHNAME 0
        INT 1
        BINOP 33
        STORE 1
        JMP top
done:   SHORT "S"
        PUSHNAME 0
        PRINT
        RETURN
"""

INDEX_ASM = """
        PUSH "items"
        USE 1
        PUSH "name"
        PUSH "items"
        INDEXON
        RETURN
"""

SCAN_ASM = """
        PUSH "items"
        USE 1
        SHORT "S"
        INT 0
        STORE 1
        LOOPTOP done
top:    EOF
        FUNC 0          ; .NOT.
        JF done
        SHORT "S"
        SHORT "S"
        PUSHNAME 0
        PUSH "PRICE"
        PUSHNAME 0
        BINOP 33
        STORE 1
        SKIP 1
        JMP top
done:   SHORT "S"
        PUSHNAME 0
        PRINT
        RETURN
"""

EMPTY_ASM = """
        RETURN
"""

DISPATCH_BODY_PAIRS = 248  # the loop (instructions 3 to 510) stays in page 0
DISPATCH_ROUNDS = 4000


def dispatch_asm():
    body = "\n".join("        SHORT .T.\n        JF 1" for _ in range(DISPATCH_BODY_PAIRS))
    return """
        SHORT "I"
        INT 0
        STORE 1
top:    SHORT "I"
        PUSHNAME 0
        INT %d
        BINOP 28
        JF done
%s
        SHORT "I"
        SHORT "I"
        PUSHNAME 0
        INT 1
        BINOP 33
        STORE 1
        JMP top
done:   RETURN
""" % (DISPATCH_ROUNDS, body)


DISPATCH_INSTRUCTIONS = 3 + DISPATCH_ROUNDS * (5 + 2 * DISPATCH_BODY_PAIRS + 7) + 5 + 1

PY_COUNTER = """
from decimal import Decimal
i = Decimal(0); one = Decimal(1); n = Decimal(1000000)
while i < n:
    i = i + one
print(i)
"""

PY_DECIMAL = """
from decimal import Decimal
i = Decimal(0); s = Decimal(0); one = Decimal(1); n = Decimal(300000)
a = Decimal("1.25"); b = Decimal(8)
while i < n:
    s = s + i * a - i // b
    i = i + one
print(s)
"""

BC_COUNTER = "i = 0\nwhile (i < 1000000) i = i + 1\ni\nquit\n"
BC_DECIMAL = "scale = 0\ni = 0; s = 0\nwhile (i < 300000) { s = s + i * 1.25 - i / 8; i = i + 1 }\ns\nquit\n"

# The loops timed against bc and Python: (label, folder, program, Python
# program, bc program, the work as the result line names it).
ARITHMETIC = [
    ("counter loop", "counter", COUNTER_ASM, PY_COUNTER, BC_COUNTER, "counter loop, 1,000,000 rounds"),
    ("decimal loop", "decimal", DECIMAL_ASM, PY_DECIMAL, BC_DECIMAL,
     "decimal loop S + I * 1.25 - I / 8, 300,000 rounds"),
]

HELLO_CPP = '#include <iostream>\nint main() { std::cout << "hello\\n"; }\n'


def write_dbf(path):
    """ITEMS.DBF: NAME C 10 (keys in no particular order), PRICE N 10 2."""
    rows = [("K%09d" % ((n * 40503) % 1000003), "%d.%02d" % (n % 1000, n % 100)) for n in range(1, RECORDS + 1)]
    with open(path, "wb") as f:
        f.write(dbf([("NAME", "C", 10, 0), ("PRICE", "N", 10, 2)], [" " + k + p.rjust(10) for k, p in rows]))
    return rows


def ours(exe, folder, setup=None):
    return best_run(RUNS, exe, folder, setup)


def same(a, b, what):
    if a.strip() != b.strip():
        print("warning: %s: results differ: %r and %r" % (what, a, b), file=sys.stderr)


def number(text):
    return text.decode().strip()


def main():
    name, exe, dasm = command_line()
    have_bc = shutil.which("bc") is not None
    have_sqlite = shutil.which("sqlite3") is not None
    with tempfile.TemporaryDirectory() as d:
        # The counter loop and the decimal expression loop.
        for label, folder_name, program, py_program, bc_program, work in ARITHMETIC:
            folder = os.path.join(d, folder_name)
            assemble(dasm, program, folder, name)
            t, _, out = ours(exe, folder)
            py = best_of(RUNS, [sys.executable, "-c", py_program])
            same(number(out), number(py[2]), "%s (Python)" % label)
            if have_bc:
                bc_file = write(d, folder_name[0] + ".bc", bc_program)
                bc = best_of(RUNS, ["bc", "-q", "/dev/stdin"], stdin_file=bc_file)
                same(number(out), number(bc[2]), "%s (bc)" % label)
                result(work, t, "GNU bc", bc[0])
            result(work, t, "Python decimal", py[0])

        # Data file programs.
        folder = os.path.join(d, "index")
        assemble(dasm, INDEX_ASM, folder, name)
        rows = write_dbf(os.path.join(folder, "ITEMS.DBF"))
        ndx = os.path.join(folder, "ITEMS.NDX")

        def no_index():
            if os.path.exists(ndx):
                os.remove(ndx)

        t_index, _, _ = ours(exe, folder, no_index)
        folder = os.path.join(d, "scan")
        assemble(dasm, SCAN_ASM, folder, name)
        shutil.copy(os.path.join(d, "index", "ITEMS.DBF"), folder)
        t_scan, _, out = ours(exe, folder)
        if have_sqlite:
            db = os.path.join(d, "items.db")
            sql = ["CREATE TABLE items(name TEXT, price NUMERIC);", "BEGIN;"]
            sql += ["INSERT INTO items VALUES('%s', %s);" % r for r in rows]
            sql += ["COMMIT;"]
            subprocess.run(["sqlite3", db], input="\n".join(sql).encode(), check=True)
            drop = write(d, "drop.sql", "DROP INDEX IF EXISTS k;\n")
            create = write(d, "create.sql", "CREATE INDEX k ON items(name);\n")
            best = None
            for _ in range(RUNS):
                best_of(1, ["sqlite3", db], stdin_file=drop)
                cpu = best_of(1, ["sqlite3", db], stdin_file=create)[0]
                best = cpu if best is None else min(best, cpu)
            result("INDEX ON a 10-character key, 65,534 records", t_index, "sqlite3 CREATE INDEX", best)
            sq = best_of(RUNS, ["sqlite3", db], stdin_file=write(d, "sum.sql", "SELECT sum(price) FROM items;\n"))
            same(number(out), number(sq[2]), "scan (sqlite3)")
            result("scan summing a field, 65,534 records", t_scan, "sqlite3 SELECT sum()", sq[0])
        else:
            result("INDEX ON a 10-character key, 65,534 records", t_index)
            result("scan summing a field, 65,534 records", t_scan)

        # Start-up: the least CPU and the highest peak memory of STARTUP_RUNS
        # runs each (the peak of a run varies by a few hundred kilobytes with
        # where the libraries land and how the kernel holds the files' pages).
        folder = os.path.join(d, "empty")
        assemble(dasm, EMPTY_ASM, folder, name)
        t, peak = startup_figures([exe, "--keys", "/dev/null"], folder)
        hello = os.path.join(d, "hello")
        if shutil.which("g++"):
            subprocess.run(["g++", "-O2", "-o", hello, "-x", "c++", write(d, "hello.cpp", HELLO_CPP)], check=True)
            h_t, h_peak = startup_figures([hello], d)
            result("start-up: an empty program, CPU", t, "C++ hello", h_t)
            result("start-up: an empty program, highest peak memory of %d runs" % STARTUP_RUNS,
                   peak / 1024, "C++ hello", h_peak / 1024, "MB")
        else:
            result("start-up: an empty program, CPU", t)
            result("start-up: an empty program, highest peak memory of %d runs" % STARTUP_RUNS,
                   peak / 1024, unit="MB")

        # Dispatch rate inside one page.
        folder = os.path.join(d, "dispatch")
        assemble(dasm, dispatch_asm(), folder, name)
        t, _, _ = ours(exe, folder)
        result("dispatch: %d instructions in one page, %.0f million per second"
               % (DISPATCH_INSTRUCTIONS, DISPATCH_INSTRUCTIONS / t / 1e6), t)


def startup_figures(argv, folder):
    """(least CPU seconds, highest peak KB) of STARTUP_RUNS runs of argv."""
    least, highest = None, 0
    for _ in range(STARTUP_RUNS):
        cpu, peak, _, status = run_cpu(argv, folder)
        if status != 0:
            raise RuntimeError("%s ended with status %d" % (argv[0], status))
        least = cpu if least is None else min(least, cpu)
        highest = max(highest, peak)
    return least, highest


def write(folder, file_name, text):
    path = os.path.join(folder, file_name)
    with open(path, "w") as f:
        f.write(text)
    return path


if __name__ == "__main__":
    main()

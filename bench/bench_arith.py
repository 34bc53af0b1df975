#!/usr/bin/env python3
"""Decimal arithmetic: the run-time's operations against GNU bc and Python's
decimal module on the same computation, on this machine, in this run.

    bench_arith.py BUILD_DIR [ROUNDS]      (or the bench_arith executable itself)

The computation (five operations per round, operands of 9 to 27 digits):

    a = 1234567.89; b = 98765.4321; s = 0
    repeat ROUNDS times:
        a = a + 0.07
        s = s + (a * b) / 3.1415926 - a      (quotient truncated to 7 decimals)

All three must print the same s. Times are processor time (user and
system) of the loop, or of the whole bc process, so that other work on the
machine does not count; the best of three runs of each is taken.
Needs the Debian packages bc and python3.
"""
import os
import resource
import shutil
import subprocess
import sys
import time

PYTHON_LOOP = r"""
import sys, time
from decimal import Decimal, getcontext, ROUND_DOWN
ctx = getcontext()
ctx.prec = 80
ctx.rounding = ROUND_DOWN
rounds = int(sys.argv[1])
a = Decimal("1234567.89"); b = Decimal("98765.4321"); s = Decimal(0)
step = Decimal("0.07"); d = Decimal("3.1415926"); seven = Decimal("1e-7")
start = time.process_time()
for _ in range(rounds):
    a = a + step
    s = s + (a * b / d).quantize(seven) - a
took = time.process_time() - start
print("%.6f %s" % (took, s))
"""

BC_PROGRAM = """scale = 7
a = 1234567.89; b = 98765.4321; s = 0
for (i = 0; i < %d; i++) {
  a = a + 0.07
  s = s + (a * b) / 3.1415926 - a
}
s
quit
"""


def run_ours(exe, rounds):
    out = subprocess.run([exe, str(rounds)], capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), out[1]


def run_python(rounds):
    out = subprocess.run([sys.executable, "-c", PYTHON_LOOP, str(rounds)], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[0]), out[1]


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_bc(rounds):
    env = dict(os.environ, BC_LINE_LENGTH="0")
    start = children_cpu()
    out = subprocess.run(["bc", "-q"], input=BC_PROGRAM % rounds, capture_output=True, text=True, env=env,
                         check=True).stdout
    return children_cpu() - start, out.strip()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    exe = sys.argv[1]
    if os.path.isdir(exe):
        exe = os.path.join(exe, "bench", "bench_arith")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    ops = 5 * rounds
    ours_t, ours = min(run_ours(exe, rounds) for _ in range(3))
    print("rounds %d, %d operations" % (rounds, ops))
    print("run-time  %8.3f s  %7.1f ns/op  s = %s" % (ours_t, ours_t / ops * 1e9, ours))
    failed = False
    for name, runner in (("python", lambda: run_python(rounds)), ("bc", lambda: run_bc(rounds))):
        if name == "bc" and shutil.which("bc") is None:
            print("bc        not installed (Debian package bc)")
            continue
        t, result = min(runner() for _ in range(3))
        same = result == ours
        failed |= not same
        print("%-9s %8.3f s  %7.1f ns/op  s = %s%s" % (name, t, t / ops * 1e9, result,
                                                     "" if same else "  DIFFERENT RESULT"))
        print("          run-time is %.1f times faster than %s" % (t / ours_t, name))
        print("RESULT\tdecimal add, multiply, divide: %d operations\t%.6f\t%s\t%.6f\ts"
              % (ops, ours_t, "Python decimal" if name == "python" else "GNU bc", t))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

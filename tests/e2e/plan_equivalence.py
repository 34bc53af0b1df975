#!/usr/bin/env python3
"""Statement plans change nothing but speed.

Random dBASE II programs (fixed seeds) of the shapes loops have: numeric
STOREs and conditions over short and long variable names, constants of
every scale, all four operations, comparisons, .AND./.OR./.NOT., negation,
numbers that outgrow the plans' 18 digits, division by zero, a variable
released and stored again, RESTORE ... ADDITIVE overwriting a variable,
fields of the same names as variables in both work areas with SELECT
switching between them, REPLACE and SKIP changing the fields, macros, and
new variables created inside the loop, DISPLAY MEMORY, SAVE and RESTORE
of the variables the plans have changed; half of them print long texts
between their loops, so that their texts fill more windows than the text
cache holds and the order in which windows are used decides what is read.
Each program is compiled with movac and run twice, with plans
(DBRT_PLANS=count) and without (DBRT_PLANS=off,count): the transcripts,
exit statuses, standard error, every file left behind and the number of
code pages and text windows read must be identical, and the plans must
actually have run (the runs without plans have nothing to be compared with
otherwise).

usage: plan_equivalence.py MOVA MOVAC [PROGRAM_NAME [PROGRAMS]]
"""

import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbfkit import dbf  # noqa: E402

VARIABLES = ["A", "B", "C", "QTY", "TOTALAMOUNT", "X1"]
CONSTANTS = ["0", "1", "2", "3", "7", "8", "10", "1.5", "0.25", "0.001", "100", "12.50",
             "1000000", "123456.789", "99999999999", "0.0000001", "65535"]
RELATIONS = ["<", ">", "=", "#", "<=", ">=", "<>"]
OPERATORS = ["+", "-", "*", "/"]


class Program:
    def __init__(self, rng, with_files, long_texts):
        self.rng = rng
        self.with_files = with_files
        self.long_texts = long_texts
        self.texts = 0
        self.lines = []

    def long_text(self, indent):
        # A distinct text of 250 characters: 50 of them fill 6 windows.
        self.texts += 1
        self.lines.append(indent + '? "%s"' % ("T%04d" % self.texts * 50))

    def term(self, depth):
        r = self.rng.random()
        if depth <= 0 or r < 0.35:
            return self.rng.choice(VARIABLES)
        if r < 0.6:
            return self.rng.choice(CONSTANTS)
        if r < 0.67:
            return "-" + self.term(depth - 1)
        return "(" + self.expr(depth - 1) + ")"

    def expr(self, depth=2):
        e = self.term(depth)
        for _ in range(self.rng.randint(0, 2)):
            e += " " + self.rng.choice(OPERATORS) + " " + self.term(depth - 1)
        return e

    def cond(self, depth=1):
        r = self.rng.random()
        if depth > 0 and r < 0.2:
            return self.cond(depth - 1) + self.rng.choice([" .AND. ", " .OR. "]) + self.cond(depth - 1)
        if depth > 0 and r < 0.3:
            return ".NOT. " + self.cond(depth - 1)
        return self.expr(1) + " " + self.rng.choice(RELATIONS) + " " + self.expr(1)

    def statement(self, indent):
        rng, put = self.rng, self.lines.append
        if self.long_texts:
            for _ in range(rng.randint(2, 14)):
                self.long_text(indent)
            if rng.random() < 0.3:
                self.store_loop(indent)
        r = rng.random()
        v = rng.choice(VARIABLES)
        if r < 0.45:
            put(indent + "STORE %s TO %s" % (self.expr(), v))
        elif r < 0.6:
            put(indent + "IF " + self.cond())
            put(indent + "   STORE %s TO %s" % (self.expr(), v))
            put(indent + "ELSE")
            put(indent + "   STORE %s TO %s" % (self.expr(), rng.choice(VARIABLES)))
            put(indent + "ENDIF")
        elif r < 0.67:
            put(indent + "? %s, %s" % (self.expr(1), v))
        elif r < 0.71:
            put(indent + "RELEASE " + v)
            put(indent + "STORE %s TO %s" % (rng.choice(CONSTANTS), v))
        elif r < 0.74:
            put(indent + "RESTORE FROM KEEP ADDITIVE")
        elif r < 0.77:
            put(indent + "STORE %s * %s TO %s" % (v, v, v))  # outgrows 18 digits
        elif r < 0.8:
            # A variable made inside the loop, stored on later rounds too.
            put(indent + "STORE %s + 1 TO NEW%d" % (self.expr(1), rng.randint(1, 3)))
            put(indent + "? NEW1, NEW2, NEW3")
        elif r < 0.83:
            put(indent + 'STORE "%s" TO NM' % rng.choice(VARIABLES))
            put(indent + "STORE &NM + 1 TO %s" % v)
        elif r < 0.85:
            put(indent + "DISPLAY MEMORY")
        elif r < 0.87:
            put(indent + "SAVE TO SNAP")
        elif r < 0.89:
            put(indent + "RESTORE FROM SNAP ADDITIVE")
        elif r < 0.94 and self.with_files:
            put(indent + rng.choice(["SELECT SECONDARY", "SELECT PRIMARY", "SKIP", "GO TOP",
                                     "REPLACE B WITH B + 1", "REPLACE QTY WITH QTY * 2"]))
        elif r < 0.97:
            put(indent + "STORE 0 TO J")
            put(indent + "DO WHILE J < 3 .AND. " + self.cond(0))
            put(indent + "   STORE J + 1 TO J")
            put(indent + "   STORE %s TO %s" % (self.expr(), v))
            put(indent + "ENDDO")
        else:
            self.store_loop(indent)

    def store_loop(self, indent):
        # A loop of STOREs alone, run whole by the plans: values that
        # outgrow 18 digits or change their number of pool blocks on the
        # way, ended by its count or by its other condition.
        rng, put = self.rng, self.lines.append
        # Its bound is a constant of its own, so that the loop's texts lie
        # among the long texts when there are any, in a window nothing
        # else uses.
        put(indent + "STORE 0 TO J")
        put(indent + "DO WHILE J < %d.%03d%s" % (rng.randint(0, 60), rng.randint(1, 999),
                                                 "" if rng.random() < 0.5 else " .AND. " + self.cond(0)))
        put(indent + "   STORE J + 1 TO J")
        for _ in range(rng.randint(1, 4)):
            w = rng.choice(VARIABLES)
            put(indent + "   STORE %s TO %s" % (rng.choice([self.expr(), w + " + 999", w + " * 3",
                                                         w + " - J / 7", w + " * " + w]), w))
        put(indent + "ENDDO")
        put(indent + "? J, " + ", ".join(VARIABLES))

    def build(self):
        rng, put = self.rng, self.lines.append
        put("STORE 5 TO K")
        put("SAVE TO KEEP ALL LIKE K")
        for v in VARIABLES + ["NM"]:
            put("STORE %s TO %s" % (rng.choice(CONSTANTS), v))
        put("STORE 0 TO NEW1")
        put("STORE 0 TO NEW2")
        put("STORE 0 TO NEW3")
        put("STORE 0 TO J")
        put("SAVE TO SNAP")
        if self.with_files:
            put("SELECT SECONDARY")
            put("USE STOCK")
            put("SELECT PRIMARY")
            put("USE ITEMS")
        put("STORE 0 TO I")
        put("DO WHILE I < %d" % rng.randint(10, 40))
        for _ in range(rng.randint(3, 9)):
            self.statement("   ")
        put("   ? I, " + ", ".join(VARIABLES))
        put("   STORE I + 1 TO I")
        put("ENDDO")
        put("? " + ", ".join(VARIABLES))
        put("QUIT")
        return "\n".join(self.lines) + "\n"


def write_files(d):
    items = dbf([("B", "N", 8, 2), ("NAME", "C", 6, 0)],
                [" %8.2f%-6s" % (i * 1.25, "N%d" % i) for i in range(5)])
    stock = dbf([("QTY", "N", 10, 0), ("C", "N", 5, 1)],
                [" %10d%5.1f" % (i * 3, i / 2) for i in range(4)])
    for name, data in (("ITEMS.DBF", items), ("STOCK.DBF", stock)):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def run_once(exe, d, setting):
    env = dict(os.environ, DBRT_PLANS=setting)
    env.pop("QEL", None)
    r = subprocess.run([exe, "--keys", "/dev/null", "--transcript", "transcript.out",
                        "--today", "1986-07-04", "--now", "10:20:30"],
                       cwd=d, env=env, capture_output=True, timeout=60)
    files = {}
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), "rb") as f:
            files[name] = f.read()
    return r.returncode, r.stderr, files


def main():
    exe, movac = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    name = sys.argv[3] if len(sys.argv) > 3 else "mova"
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 80
    failures, plans_total = 0, 0
    for seed in range(count):
        rng = random.Random(seed)
        source = Program(rng, with_files=seed % 2 == 1, long_texts=seed % 4 >= 2).build()
        outcomes = []
        for setting in ("count", "off,count"):
            with tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "MAIN.PRG"), "w") as f:
                    f.write(source)
                write_files(d)
                c = subprocess.run([movac, "-o", name, "MAIN.PRG"], cwd=d, capture_output=True)
                if c.returncode != 0:
                    print("seed %d: movac failed:\n%s\n%s" % (seed, c.stderr.decode(), source))
                    return 1
                outcomes.append(run_once(exe, d, setting))
        (status_on, err_on, files_on), (status_off, err_off, files_off) = outcomes
        report = rb"statement plans run: (\d+); code pages read: (\d+); text windows read: (\d+)\n$"
        m, m_off = re.search(report, err_on), re.search(report, err_off)
        if not m or not m_off:
            print("seed %d: no plan count on standard error: %r %r" % (seed, err_on[-200:], err_off[-200:]))
            failures += 1
            continue
        plans = int(m.group(1))
        plans_total += plans
        err_on, err_off = err_on[:m.start()], err_off[:m_off.start()]
        problems = []
        if m.group(2, 3) != m_off.group(2, 3):
            problems.append("pages and windows read: %s with plans, %s without" % (m.group(2, 3), m_off.group(2, 3)))
        if int(m_off.group(1)) != 0:
            problems.append("plans ran with DBRT_PLANS=off,count")
        if status_on != status_off:
            problems.append("status %d with plans, %d without" % (status_on, status_off))
        if err_on != err_off:
            problems.append("standard error differs:\n%r\n%r" % (err_on[-300:], err_off[-300:]))
        for file in sorted(set(files_on) | set(files_off)):
            if files_on.get(file) != files_off.get(file):
                problems.append("file %s differs" % file)
        if problems:
            failures += 1
            print("seed %d:\n  %s\nprogram:\n%s" % (seed, "\n  ".join(problems), source))
    print("%d programs, %d statements run by plans, %d failures" % (count, plans_total, failures))
    # Some programs stop early (too many digits, a name made undefined), but
    # most loop: the plans must have run a good share of their statements.
    if plans_total < 40 * count:
        print("too few statements ran by plans")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A full-screen form edited headless: 40 GETs (character, numeric and
logical fields with pictures) and a key script of 2,000 keystrokes that
types, moves between fields and toggles insert mode, ending with PgDn.
Every figure is the CPU time (user + system) of the whole process, the
least of seven runs; as the yardstick, the same program whose READ ends at
its first key (start-up, drawing the form and storing it), and a session of
20,000 keystrokes for the cost of one. No program does the same work to
compare with, so the figures have no peer. No assertions: it prints what it
measured.

usage: bench_form.py BUILD_DIR [PROGRAM_NAME]
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import assemble, best_of, command_line, result  # noqa: E402

FIELDS = 40


def build_program():
    lines = []
    for i in range(FIELDS):
        name = "V%02d" % i
        kind = i % 3
        lines.append('        PUSH "%s"' % name)
        if kind == 0:
            lines.append('        PUSH "%s"' % ("text %02d" % i).ljust(20))
        elif kind == 1:
            lines.append("        PUSH %d.25" % i)
        else:
            lines.append("        SHORT .T.")
        lines.append("        STORE 1")
    lines.append("        ERASE")
    for i in range(FIELDS):
        row, col = i % 20 + 2, (i // 20) * 40
        lines += ["        INT %d" % row, "        INT %d" % col]
        lines.append('        PUSH "V%02d"' % i)
        if i % 3 == 0:
            lines += ['        PUSH "!XXXXXXXXXXXXXXXXXXX"', "        AT 3"]
        elif i % 3 == 1:
            lines += ['        PUSH "99999.99"', "        AT 3"]
        else:
            lines.append("        AT 2")
    lines.append("        READ")
    lines.append("        RETURN")
    return "\n".join(lines) + "\n"


def build_keys(count):
    # Field by field: a character field gets typing, cursor moves, insert
    # mode, a deletion and a Ctrl-Y; a numeric field two digits and Enter; a
    # logical field a Y (which moves on by itself). From the last field Up
    # goes back to the first, so the form never ends before the last key,
    # a PgDn.
    keys = []
    field = 0
    while True:
        if field % 3 == 0:
            step = ["a", "b", "{RIGHT}", "{INS}", "c", "{INS}", "{LEFT}", "{CTRL-G}", "{CTRL-Y}", "x"]
            step += ["{DOWN}"] if field < FIELDS - 1 else ["{UP}"] * (FIELDS - 1)
            following = field + 1 if field < FIELDS - 1 else 0
        elif field % 3 == 1:
            step, following = ["1", "2", "\n"], field + 1
        else:
            step, following = ["y"], field + 1
        if len(keys) + len(step) >= count:
            break
        keys += step
        field = following
    keys.append("{PGDN}")
    return "".join(keys), len(keys)


def main():
    name, exe, dasm = command_line()
    with tempfile.TemporaryDirectory() as d:
        assemble(dasm, build_program(), d, name)
        times = {}
        for count in (1, 2000, 20000):
            keys, used = build_keys(count) if count > 1 else ("{PGDN}", 1)
            path = os.path.join(d, "keys%d.txt" % count)
            with open(path, "w") as f:
                f.write(keys)
            times[count] = (best_of(7, [exe, "--keys", path], cwd=d)[0], used)
        bare = times[1][0]
        edit, used = times[2000]
        long_run, long_used = times[20000]
        per_key = (long_run - bare) / (long_used - 1) * 1e6
        print("form of %d GETs, %d keystrokes: %.3f s CPU (start-up included)" % (FIELDS, used, edit))
        print("the same form left at its first key: %.3f s" % bare)
        print("%d keystrokes: %.3f s, so %.1f us per keystroke" % (long_used, long_run, per_key))
        result("a form of 40 GETs edited with 2,000 keystrokes, headless", edit)
        result("the same form left at its first key", bare)
        result("one keystroke in that form (from 20,000)", per_key, unit="us")


if __name__ == "__main__":
    main()

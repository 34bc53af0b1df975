#!/usr/bin/env python3
"""LIST of 65,534 records to a text file against sqlite3's list mode.

Work: a data file of 65,534 records with three fields (NAME C 20, QTY N 6,
PRICE N 10,2). A program sets the console off, opens the alternate file
LIST.TXT, and LISTs every record (record number, deletion mark, the three
fields) into it. The same rows are put in an SQLite table beforehand (not
timed); then `sqlite3 -list` prints rowid and the three columns into a file.
Each side's start-up is measured with an empty run and subtracted; times are
CPU seconds (user + system) of the child, the best of five. Both sides are
timed in the same invocation; the output line counts are checked.

usage: bench/bench_list.py BUILD_DIR   (mova and dasm are taken from it)
"""
import os
import resource
import subprocess
import sys
import tempfile

RECORDS = 65534

PROGRAM = """
        SETOFF 4                ; SET CONSOLE OFF
        PUSH "list"
        SETTO 0                 ; SET ALTERNATE TO LIST
        SETON 11                ; SET ALTERNATE ON
        PUSH "bench"
        USE 1
        LOOPTOP done
each:   LISTREC
        LISTFIELDS
        LOOPSKIP done
        JMP each
done:   ALTCLOSE
        QUIT
"""

EMPTY = """
        QUIT
"""


def dbf():
    fields = [("NAME", "C", 20, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 10, 2)]
    length = 1 + sum(f[2] for f in fields)
    h = bytearray(521)
    h[0] = 2
    h[1:3] = RECORDS.to_bytes(2, "little")
    h[3:6] = bytes((7, 4, 86))
    h[6:8] = length.to_bytes(2, "little")
    for i, (name, t, w, d) in enumerate(fields):
        o = 8 + 16 * i
        h[o:o + len(name)] = name.encode()
        h[o + 11], h[o + 12], h[o + 15] = ord(t), w, d
    h[8 + 16 * len(fields)] = 0x0D
    rows = []
    for i in range(1, RECORDS + 1):
        rows.append(" %-20s%6d%10s" % ("Item %d" % i, i % 1000, "%d.25" % i))
    b = bytes(h) + "".join(rows).encode() + b"\x1a"
    return b + b"\x1a" * (-len(b) % 512)


def assemble(dasm, source, base):
    path = base + ".asm"
    with open(path, "w") as f:
        f.write(source)
    subprocess.run([dasm, "asm", path, base], check=True)


def timed(cmd, cwd, stdout=subprocess.DEVNULL):
    """CPU seconds (user + system) of the child: the machine is shared, so
    its wall time says more about the other work running than about the
    program."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, cwd=cwd, check=True, stdout=stdout, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def best(runs, f):
    return min(f() for _ in range(runs))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    mova = os.path.abspath(os.path.join(build, "mova"))
    dasm = os.path.abspath(os.path.join(build, "dasm"))
    work = tempfile.mkdtemp(prefix="bench_list_")
    listing = os.path.join(work, "list")
    empty = os.path.join(work, "empty")
    for d in (listing, empty):
        os.makedirs(d)
    with open(os.path.join(listing, "BENCH.DBF"), "wb") as f:
        f.write(dbf())
    assemble(dasm, PROGRAM, os.path.join(listing, "mova"))
    assemble(dasm, EMPTY, os.path.join(empty, "mova"))
    keys = os.path.join(work, "keys")
    open(keys, "w").close()
    run = [mova, "--keys", keys, "--transcript", os.devnull]

    db = os.path.join(work, "bench.db")
    sql = ["CREATE TABLE t(name TEXT, qty INTEGER, price NUMERIC);", "BEGIN;"]
    for i in range(1, RECORDS + 1):
        sql.append("INSERT INTO t VALUES('Item %d', %d, %d.25);" % (i, i % 1000, i))
    sql.append("COMMIT;")
    subprocess.run(["sqlite3", db], input="\n".join(sql), text=True, check=True)
    query = "SELECT rowid, name, qty, price FROM t;"
    sql_out = os.path.join(work, "sqlite.txt")

    def sqlite_list():
        with open(sql_out, "w") as out:
            return timed(["sqlite3", "-list", db, query], work, out)

    mova_start = best(5, lambda: timed(run, empty))
    mova_total = best(5, lambda: timed(run, listing))
    sql_start = best(5, lambda: timed(["sqlite3", db, "SELECT 1;"], work))
    sql_total = best(5, sqlite_list)

    with open(os.path.join(listing, "LIST.TXT"), "rb") as f:
        text = f.read().split(b"\x1a")[0]
    with open(sql_out, "rb") as f:
        rows = f.read()
    lines = text.count(b"\r\n")
    assert lines == RECORDS, lines
    assert rows.count(b"\n") == RECORDS
    first = text.split(b"\r\n")[1]
    mova_s = mova_total - mova_start
    sql_s = sql_total - sql_start
    print("LIST of %d records, 3 fields, into a file: %d bytes; sqlite3 -list: %d bytes"
          % (RECORDS, len(text), len(rows)))
    print("first line: %r" % first.decode())
    print("%-36s %8.3f s  (%.0f records/s; start-up %.3f s subtracted)"
          % ("mova: LIST to the alternate file", mova_s, RECORDS / mova_s, mova_start))
    print("%-36s %8.3f s  (%.0f records/s; start-up %.3f s subtracted)"
          % ("sqlite3 -list SELECT", sql_s, RECORDS / sql_s, sql_start))
    print("ratio sqlite3 / mova time: %.2f (above 1: mova faster)" % (sql_s / mova_s))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""LIST of 65,534 records into a text file against sqlite3's list mode.

Work: a data file of 65,534 records with three fields (NAME C 20, QTY N 6,
PRICE N 10,2). A program sets the console off, opens the alternate file
LIST.TXT and LISTs every record (record number, deletion mark, the three
fields) into it. The same rows are put in an SQLite table beforehand (not
timed); then `sqlite3 -list` writes rowid and the three columns into a file.
Figures are CPU seconds of the whole process (start-up included), the least
of five runs; the start-up of an empty run of each is logged. The line
counts of both outputs are checked.

usage: bench/bench_list.py BUILD_DIR   (mova and mova-dasm are taken from it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import assemble, best_of, dbf, result, set_build  # noqa: E402

RUNS = 5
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


def data_file():
    fields = [("NAME", "C", 20, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 10, 2)]
    return dbf(fields, [" %-20s%6d%10s" % ("Item %d" % i, i % 1000, "%d.25" % i) for i in range(1, RECORDS + 1)])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    mova = os.path.abspath(os.path.join(build, "mova"))
    dasm = os.path.abspath(os.path.join(build, "mova-dasm"))
    set_build(build)
    work = "LIST of 65,534 records of three fields into a file"
    with tempfile.TemporaryDirectory() as d:
        listing = os.path.join(d, "list")
        empty = os.path.join(d, "empty")
        for folder in (listing, empty):
            os.makedirs(folder)
        with open(os.path.join(listing, "BENCH.DBF"), "wb") as f:
            f.write(data_file())
        assemble(dasm, PROGRAM, listing, "mova")
        assemble(dasm, EMPTY, empty, "mova")
        run = [mova, "--keys", "/dev/null", "--transcript", os.devnull]
        ours = best_of(RUNS, run, cwd=listing)[0]
        ours_start = best_of(RUNS, run, cwd=empty)[0]
        with open(os.path.join(listing, "LIST.TXT"), "rb") as f:
            text = f.read().split(b"\x1a")[0]
        assert text.count(b"\r\n") == RECORDS, text.count(b"\r\n")
        print("first line: %r" % text.split(b"\r\n")[1].decode())
        print("mova: %.3f s, of which start-up %.3f s" % (ours, ours_start))
        if not shutil.which("sqlite3"):
            result(work, ours)
            return
        db = os.path.join(d, "bench.db")
        sql = ["CREATE TABLE t(name TEXT, qty INTEGER, price NUMERIC);", "BEGIN;"]
        for i in range(1, RECORDS + 1):
            sql.append("INSERT INTO t VALUES('Item %d', %d, %d.25);" % (i, i % 1000, i))
        sql.append("COMMIT;")
        subprocess.run(["sqlite3", db], input="\n".join(sql), text=True, check=True)
        out = os.path.join(d, "sqlite.txt")
        query = "SELECT rowid, name, qty, price FROM t;"
        theirs = best_of(RUNS, ["sqlite3", "-list", "-cmd", ".output " + out, db, query])[0]
        theirs_start = best_of(RUNS, ["sqlite3", db, "SELECT 1;"])[0]
        with open(out, "rb") as f:
            assert f.read().count(b"\n") == RECORDS
        print("sqlite3: %.3f s, of which start-up %.3f s" % (theirs, theirs_start))
        result(work, ours, "sqlite3 -list", theirs)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The bulk data commands, run by the real executable, against peers doing
the same work:

  SORT          SORT ON a 10-character field of 65,534 records TO a new file,
                against GNU sort of the same keys written as lines (into a
                file), alone and plus writing a file of the data file's
                size (dd, 3,072 bytes at a time)
  APPEND FROM   APPEND FROM an SDF file of 65,534 lines into an empty file,
                against sqlite3's .import of the same rows as CSV into an
                empty table
  PACK          PACK of 65,534 records with every other one deleted: the
                bytes PACK reads from and writes to data files (counted with
                strace, less those of the same run without PACK) against the
                file's own size, where "one read and one write of each
                block" is 1.0 of each

Times are the CPU time (user + system) of the whole process, from the
kernel, the least of five runs; each side starts from the same files.

usage: bench_bulk.py BUILD_DIR [PROGRAM_NAME]
Needs GNU sort, sqlite3 and strace (Debian packages coreutils, sqlite3,
strace).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import assemble, best_of, best_run, command_line, dbf, result  # noqa: E402

RUNS = 5
RECORDS = 65534

SORT_ASM = """
        PUSH "ITEMS"
        USE 1
        PUSH "NAME"
        PUSH "SORTED"
        SORT 0
        RETURN
"""

APPEND_ASM = """
        PUSH "EMPTY"
        USE 1
        PUSH "ITEMS"
        APPFROM 1
loop:   JSCREOF done
        APPFROMREC
        SKIPSTEP 0
        JMP loop
done:   APPFROMEND
        USE 0
        RETURN
"""

PACK_ASM = """
        PUSH "ITEMS"
        USE 1
        PACK
        USE 0
        RETURN
"""

# The same run without PACK: its reads (opening the file) are not PACK's.
OPEN_ASM = """
        PUSH "ITEMS"
        USE 1
        USE 0
        RETURN
"""


FIELDS = [("NAME", "C", 10, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 10, 2)]


def rows():
    for n in range(1, RECORDS + 1):
        yield ("K%09d" % ((n * 40503) % 1000003), str(n % 1000), "%d.%02d" % (n % 1000, n % 100))


def write_dbf(path, records, deleted_every=0):
    texts = [("*" if deleted_every and i % deleted_every == 1 else " ") + k + q.rjust(6) + p.rjust(10)
             for i, (k, q, p) in enumerate(records)]
    data = dbf(FIELDS, texts)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def ours(exe, folder, setup):
    return best_run(RUNS, exe, folder, setup)[0]


def data_file_io(exe, folder):
    """Bytes read from and written to files whose names end in .DBF or
    ~$$$ during one run, from strace's record of every read and write."""
    log = os.path.join(folder, "strace.out")
    subprocess.run(["strace", "-f", "-y", "-o", log, "-e", "trace=read,pread64,write,pwrite64",
                    exe, "--keys", "/dev/null"], cwd=folder, check=True, capture_output=True)
    read = written = calls = 0
    pattern = re.compile(r"(p?read64|read|p?write64|write)\(\d+<([^>]*)>.*\)\s+=\s+(\d+)")
    with open(log) as f:
        for line in f:
            m = pattern.search(line)
            if not m or not re.search(r"(\.DBF|~\$\$\$)$", m.group(2)):
                continue
            calls += 1
            if "read" in m.group(1):
                read += int(m.group(3))
            else:
                written += int(m.group(3))
    return read, written, calls


def main():
    name, exe, dasm = command_line()
    records = list(rows())
    with tempfile.TemporaryDirectory() as d:
        # SORT against GNU sort of the keys.
        folder = os.path.join(d, "sort")
        assemble(dasm, SORT_ASM, folder, name)
        write_dbf(os.path.join(folder, "ITEMS.DBF"), records)
        target = os.path.join(folder, "SORTED.DBF")

        def no_target():
            if os.path.exists(target):
                os.remove(target)

        t = ours(exe, folder, no_target)
        with open(target, "rb") as f:
            data = f.read()
        keys = [data[521 + i * 27 + 1:521 + i * 27 + 11].decode() for i in range(RECORDS)]
        if keys != sorted(k for k, _, _ in records):
            print("warning: SORT: the records are not in key order", file=sys.stderr)
        lines = os.path.join(d, "keys.txt")
        with open(lines, "w") as f:
            f.write("".join(k + "\n" for k, _, _ in records))
        env_sort = ["env", "LC_ALL=C", "sort", "-o", os.path.join(d, "sorted.txt"), lines]
        peer = best_of(RUNS, env_sort)[0]
        copy = ["dd", "if=" + os.path.join(folder, "ITEMS.DBF"), "of=" + os.path.join(d, "copy"), "bs=3072",
                "status=none"]
        writing = best_of(RUNS, copy)[0]
        result("SORT ON a 10-character field, 65,534 records, to a new file", t, "GNU sort of the keys", peer)
        result("SORT ON a 10-character field, 65,534 records, to a new file", t,
               "GNU sort of the keys + writing the file", peer + writing)

        # APPEND FROM SDF against sqlite3 .import of CSV.
        folder = os.path.join(d, "append")
        assemble(dasm, APPEND_ASM, folder, name)
        with open(os.path.join(folder, "ITEMS.TXT"), "w", newline="") as f:
            f.write("".join(k + q.rjust(6) + p.rjust(10) + "\r\n" for k, q, p in records))
        empty = os.path.join(folder, "EMPTY.DBF")

        def fresh_target():
            write_dbf(empty, [])

        t = ours(exe, folder, fresh_target)
        with open(empty, "rb") as f:
            count = int.from_bytes(f.read(3)[1:3], "little")
        if count != RECORDS:
            print("warning: APPEND FROM: %d records appended" % count, file=sys.stderr)
        if shutil.which("sqlite3"):
            csv = os.path.join(d, "items.csv")
            with open(csv, "w") as f:
                f.write("".join("%s,%s,%s\n" % r for r in records))
            db = os.path.join(d, "items.db")
            create = os.path.join(d, "create.sql")
            with open(create, "w") as f:
                f.write("DROP TABLE IF EXISTS items;\nCREATE TABLE items(name TEXT, qty NUMERIC, price NUMERIC);\n")
            importing = os.path.join(d, "import.sql")
            with open(importing, "w") as f:
                f.write(".import --csv %s items\n" % csv)
            best = None
            for _ in range(RUNS):
                best_of(1, ["sqlite3", db], stdin_file=create)
                cpu = best_of(1, ["sqlite3", db], stdin_file=importing)[0]
                best = cpu if best is None else min(best, cpu)
            result("APPEND FROM an SDF file of 65,534 lines", t, "sqlite3 .import of CSV", best)
        else:
            result("APPEND FROM an SDF file of 65,534 lines", t)

        # PACK: bytes moved against the file's size.
        folder = os.path.join(d, "pack")
        assemble(dasm, PACK_ASM, folder, name)
        path = os.path.join(folder, "ITEMS.DBF")

        def half_deleted():
            return write_dbf(path, records, deleted_every=2)

        t = ours(exe, folder, half_deleted)
        size = half_deleted()
        if shutil.which("strace"):
            read, written, calls = data_file_io(exe, folder)
            base = os.path.join(d, "open")
            assemble(dasm, OPEN_ASM, base, name)
            write_dbf(os.path.join(base, "ITEMS.DBF"), records, deleted_every=2)
            read0, written0, calls0 = data_file_io(exe, base)
            read, written, calls = read - read0, written - written0, calls - calls0
            print("PACK: file of %d bytes; %d bytes read, %d written, in %d calls"
                  % (size, read, written, calls), file=sys.stderr)
            result("PACK of 65,534 records, every other deleted: bytes read per byte of the file",
                   read / size, "one read of each block", 1.0, "x")
            result("PACK of 65,534 records, every other deleted: bytes written per byte of the file",
                   written / size, "one write of each block", 1.0, "x")
        result("PACK of 65,534 records, every other deleted", t)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""PACK and UPDATE stopped at every keyboard poll they make.

Each scenario opens a data file with two indexes and runs one command that
rewrites the file or changes key fields. The walk runs it again and again
with ESC (answered Y) given to the Nth check of the keyboard, N = 1, 2, ...,
until a run finishes the command (it prints DONE). Every stopped run must
end with status 0 and leave:
  - the data file sound: its header counts no more records than it holds and
    the end mark follows them;
  - each index either refused when opened (marked damaged) or holding
    exactly the data file's records under their present keys: never an index
    whose keys are those from before the command, which a later FIND would
    trust;
  - no temporary file.
At least one stopped run must have left an index marked damaged (the stop
fell between the change of the data and the rebuild), so that the walk
does reach the window it guards."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbfkit import dbf, index_pairs  # noqa: E402

EXE = MOVAC = NAME = None

FIELDS = [("K", "C", 6, 0), ("D", "C", 8, 0), ("FILL", "C", 30, 0)]
KEY_SLICES = {"BK.NDX": (1, 7), "BD.NDX": (7, 15)}


def big_record(i):
    flag = "*" if i % 3 == 0 else " "
    return flag + ("K%05d" % (1000 - i)) + ("d%07d" % (i * 7 % 251)) + ("fill %d" % i).ljust(30)


def src_record(i):
    return " " + ("K%05d" % (750 + 2 * i)) + ("new%05d" % i) + " " * 30


# 250 records: several output blocks for PACK and several keyboard polls
# for each index build; 40 source records for UPDATE, in key order.
FILES = {
    "B.DBF": dbf(FIELDS, [big_record(i) for i in range(1, 251)]),
    "S.DBF": dbf(FIELDS, [src_record(i) for i in range(1, 41)]),
}

PREPARE = """SET TALK OFF
USE B
INDEX ON K TO BK
INDEX ON D TO BD
QUIT
"""

SCENARIOS = [
    ("PACK", "PACK"),
    ("UPDATE RANDOM", "UPDATE FROM S ON K REPLACE D WITH D RANDOM"),
    ("UPDATE sequential", "UPDATE FROM S ON K REPLACE D WITH D"),
]


def program(command):
    return "SET TALK OFF\nUSE B INDEX BK, BD\n%s\n? 'DONE'\nQUIT\n" % command


def read(d, name):
    try:
        with open(os.path.join(d, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def compile_in(d, text):
    with open(os.path.join(d, "MAIN.PRG"), "w") as f:
        f.write(text)
    r = subprocess.run([MOVAC, "-o", NAME, "MAIN"], cwd=d, capture_output=True)
    assert r.returncode == 0, r.stderr


def run(d, keys):
    with open(os.path.join(d, "keys.txt"), "w") as f:
        f.write(keys)
    env = {k: v for k, v in os.environ.items() if k not in ("QEL", "DBRT_FILE_FAULTS")}
    r = subprocess.run([EXE, "--keys", "keys.txt", "--transcript", "transcript.out",
                        "--today", "1986-07-04"], cwd=d, env=env, capture_output=True,
                       timeout=60)
    return r.returncode, read(d, "transcript.out") or b"", r.stderr


def data_records(got):
    assert got is not None and got[0] == 2, "data file missing or damaged"
    n, length = got[1] | got[2] << 8, got[6] | got[7] << 8
    end = 521 + n * length
    assert len(got) > end and got[end] == 0x1A, "no end mark after record %d" % n
    return [got[521 + i * length:521 + (i + 1) * length] for i in range(n)]


def index_refused(got):
    return len(got) < 512 or (got[4] | got[5] << 8) == 0 or \
        (got[2] | got[3] << 8) >= (got[4] | got[5] << 8)


def check_run(d):
    recs = data_records(read(d, "B.DBF"))
    refused = 0
    for name, (a, b) in KEY_SLICES.items():
        got = read(d, name)
        assert got is not None, name + " vanished"
        if index_refused(got):
            refused += 1
            continue
        want = sorted((r[a:b], i + 1) for i, r in enumerate(recs))
        assert sorted(index_pairs(got)) == want, name + " holds keys the records no longer have"
    left = [n for n in os.listdir(d) if "$" in n]
    assert not left, "temporary files left: %r" % left
    return refused


def walk(label, command, template, work):
    failures = refused_runs = 0
    for n in range(1, 400):
        d = os.path.join(work, "%s-%d" % (label.replace(" ", "_"), n))
        shutil.copytree(template, d)
        compile_in(d, program(command))
        status, transcript, stderr = run(d, "{~a}" * (n - 1) + "{~ESC}Y")
        try:
            assert status == 0, "status %d: %r" % (status, stderr)
            refused = check_run(d)
        except AssertionError as e:
            print("FAIL %s, stopped at poll %d: %s" % (label, n, e))
            failures += 1
            refused = 0
        refused_runs += refused > 0
        shutil.rmtree(d)
        if b"DONE" in transcript:
            print("%s: %d runs, %d left an index marked damaged" % (label, n, refused_runs))
            if refused_runs == 0:
                print("FAIL %s: no stop fell between the change and the rebuild" % label)
                failures += 1
            return failures
    print("FAIL %s never finished" % label)
    return failures + 1


def main():
    global EXE, MOVAC, NAME
    EXE, MOVAC, NAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        template = os.path.join(work, "template")
        os.mkdir(template)
        for name, data in FILES.items():
            with open(os.path.join(template, name), "wb") as f:
                f.write(data)
        compile_in(template, PREPARE)
        status, _, stderr = run(template, "")
        assert status == 0, stderr
        for label, command in SCENARIOS:
            failures += walk(label, command, template, work)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

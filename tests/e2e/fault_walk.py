#!/usr/bin/env python3
"""Every failure point of APPEND, REPLACE, INDEX ON, REINDEX, SAVE, SET
ALTERNATE and QUIT, walked through the file fault layer.

Each scenario is a small dBASE II program run once without faults (the
reference), then again and again with DBRT_FILE_FAULTS=CALL:N for N = 1, 2,
... and CALL each of open, read, write, seek and close, until a run no
longer reaches its fault (the layer notes each fault it applies on standard
error). Every run that met its fault must end in a numbered error (48 to 53,
or a start-up failure that touched nothing) with status 1, no crash and no
sanitizer report, and leave:
  - the file that failed untorn: a data file's header counts no more records
    than it holds and the end mark follows them, every record as it was or as
    the reference left it; an index sound by the independent walker and
    holding exactly its data file's records, or refused when opened, or
    absent; a memory file either the old one or the new one, whole;
  - every other file intact, and complete once the program had finished with
    it (the reference's bytes), the alternate file closed with every line the
    console showed;
  - no temporary or empty index or memory file behind.
Errors 48 to 53 must each be met at least once."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbfkit import dbf, index_pairs, records  # noqa: E402

EXE = MOVAC = NAME = None
CALLS = ["open", "read", "write", "seek", "close"]

P_FIELDS = [("NAME", "C", 10, 0), ("AMT", "N", 6, 0), ("NOTE", "C", 80, 0)]
S_FIELDS = [("CODE", "C", 4, 0), ("QTY", "N", 5, 0), ("FILL", "C", 190, 0)]


def p_record(i):
    return " " + ("K%03d" % (500 - i)).ljust(10) + str(i).rjust(6) + ("note %d" % i).ljust(80)


def s_record(i):
    return " " + ("S%02d" % i).ljust(4) + str(i).rjust(5) + ("fill %d" % i).ljust(190)


FILES = {
    "P.DBF": dbf(P_FIELDS, [p_record(i) for i in range(1, 21)]),
    "S.DBF": dbf(S_FIELDS, [s_record(i) for i in range(1, 31)]),
}

# Run once before the scenario, without faults, to make the files only the
# run-time writes (an index, a memory file).
PREPARE = """SET TALK OFF
USE P
INDEX ON NAME TO PN
STORE 'old value' TO X
SAVE TO M
QUIT
"""

# (label, program, {file: (kind, marker)}): kind dbf, ndx, mem or txt; marker
# is a line the program prints once it has finished with the file, after
# which the file must be the reference's, whole.
SCENARIOS = [
    ("APPEND and REPLACE with an index, the other area and the alternate file, then QUIT",
     """SET TALK OFF
USE P INDEX PN
SELECT SECONDARY
USE S
REPLACE ALL QTY WITH QTY + 1
SET ALTERNATE TO LOG
SET ALTERNATE ON
? 'S DONE'
SELECT PRIMARY
STORE 1 TO CNT
DO WHILE CNT <= 40
  APPEND BLANK
  REPLACE NAME WITH 'K' + STR(400 - CNT, 3), AMT WITH CNT, NOTE WITH 'appended'
  ? 'REC', CNT
  STORE CNT + 1 TO CNT
ENDDO
QUIT
""",
     {"P.DBF": ("dbf", None), "PN.NDX": ("ndx", None), "S.DBF": ("dbf", "S DONE"),
      "LOG.TXT": ("txt", None), "M.MEM": ("mem", "S DONE")}),
    ("INDEX ON over an existing index, a new one, then REINDEX of both",
     """SET TALK OFF
SET ALTERNATE TO LOG
SET ALTERNATE ON
SELECT SECONDARY
USE S
APPEND BLANK
REPLACE CODE WITH 'NEW', QTY WITH 99
? 'S DONE'
SELECT PRIMARY
USE P
INDEX ON NAME TO PN
? 'REC built PN'
INDEX ON AMT TO PA
? 'REC built PA'
SET INDEX TO PN, PA
REINDEX
? 'REC reindexed'
QUIT
""",
     {"P.DBF": ("dbf", "S DONE"), "PN.NDX": ("ndx", "REC built PN"), "PA.NDX": ("ndx", None),
      "S.DBF": ("dbf", "S DONE"), "LOG.TXT": ("txt", None)}),
    ("SAVE over an existing memory file beside an open data file and the alternate file",
     """SET TALK OFF
SELECT SECONDARY
USE S
APPEND BLANK
REPLACE CODE WITH 'NEW'
SET ALTERNATE TO LOG
SET ALTERNATE ON
? 'S DONE'
STORE 'new value' TO X
STORE 12.5 TO AMOUNT
STORE 'a longer text to go beyond one block' TO LONGER
SAVE TO M
? 'REC saved'
QUIT
""",
     {"M.MEM": ("mem", "REC saved"), "S.DBF": ("dbf", None), "LOG.TXT": ("txt", None),
      "PN.NDX": ("ndx", "S DONE")}),
]

# The indexes of P and the field their key is (None: a key not checked
# against the records, only their numbers).
NDX_KEYS = {"PN.NDX": "NAME", "PA.NDX": None}

ERROR_TEXTS = {
    48: "Error creating file :  ",
    49: "Error opening file :  ",
    50: "Error closing file  : ",
    51: "Error reading file  : ",
    52: "Error writing file  : ",
    53: "Error positioning in file :  ",
}
ERROR_LINE = re.compile(
    "(" + "|".join(re.escape(t) for t in ERROR_TEXTS.values()) + r")(\S*) !")
BAD_STDERR = (b"AddressSanitizer", b"runtime error:", b"LeakSanitizer", b"terminate called")


def read(d, name):
    try:
        with open(os.path.join(d, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def compile_and_run(d, program, env_extra=None):
    with open(os.path.join(d, "MAIN.PRG"), "w") as f:
        f.write(program)
    r = subprocess.run([MOVAC, "-o", NAME, "MAIN"], cwd=d, capture_output=True)
    assert r.returncode == 0, r.stderr
    return run(d, env_extra)


def run(d, env_extra=None):
    env = {k: v for k, v in os.environ.items() if k not in ("QEL", "DBRT_FILE_FAULTS")}
    env.update(env_extra or {})
    open(os.path.join(d, "keys.txt"), "wb").close()
    r = subprocess.run([EXE, "--keys", "keys.txt", "--transcript", "transcript.out",
                        "--today", "1986-07-04"], cwd=d, env=env, capture_output=True,
                       timeout=60)
    return r.returncode, read(d, "transcript.out") or b"", r.stderr


def rec_lines(text):
    return [line for line in text.replace(b"\r", b"").split(b"\n") if line.startswith(b"REC")]


# ---- the checks of one file ----

def check_dbf(got, orig, ref):
    assert got is not None, "missing"
    assert got[0] == 2 and got[6:521] == orig[6:521], "header damaged"
    L = got[6] | got[7] << 8
    n = got[1] | got[2] << 8
    end = 521 + n * L
    assert len(got) > end, "header counts %d records, the file holds fewer" % n
    assert got[end] == 0x1A, "no end mark after record %d" % n
    old, new = records(orig), records(ref)
    for i, r in enumerate(records(got)):
        # A record as it was, as the reference left it, or appended blank by
        # APPEND BLANK before the failure stopped the REPLACE after it.
        assert (i < len(old) and r == old[i]) or (i < len(new) and r == new[i]) or \
            (i >= len(old) and r.strip() == ""), \
            "record %d is neither the old nor the new one: %r" % (i + 1, r)


def index_state(got):
    """'absent', 'refused' (a header every opening refuses) or the pairs."""
    if got is None:
        return "absent"
    if len(got) < 512 or (got[4] | got[5] << 8) == 0 or \
            (got[2] | got[3] << 8) >= (got[4] | got[5] << 8):
        return "refused"
    pairs = index_pairs(got)
    assert all(r >= 1 for _, r in pairs), "record 0 in the index"
    return pairs


def check_ndx(got, orig, key, data, failing):
    state = index_state(got)
    assert state != "absent" or failing or orig is None, "another file's index vanished"
    if isinstance(state, str):
        return
    keys = [k for k, _ in state]
    if key is not None:
        assert keys == sorted(keys), "keys out of order"
    if failing and data is not None:
        # The index that failed, when it is still usable, holds its data
        # file's records exactly: never one that silently lacks records.
        recs = records(data)
        assert sorted(r for _, r in state) == list(range(1, len(recs) + 1)), \
            "the index does not hold its data file's records"
        if key is not None:
            want = sorted((r[1:11].encode("latin-1"), i + 1) for i, r in enumerate(recs))
            assert sorted(state) == want, "the index's keys are not its records'"


def check_txt(got, ref, transcript, failing):
    ref_lines = rec_lines(ref.split(b"\x1a")[0])
    if got is None:
        assert not rec_lines(transcript), "the alternate file vanished"
        return
    body = got.split(b"\x1a")[0]
    lines = rec_lines(body)
    assert lines == ref_lines[:len(lines)], "alternate lines differ from the reference"
    if not failing:
        assert b"\x1a" in got, "the alternate file was not closed"
        assert len(lines) == len(rec_lines(transcript)), \
            "the alternate file lost lines the console showed"


def check_files(d, files, template, ref_dir, transcript, failing_name):
    for name, (kind, marker) in files.items():
        got, orig, ref = read(d, name), read(template, name), read(ref_dir, name)
        failing = failing_name == name
        try:
            if marker and not failing and marker.encode() in transcript:
                assert got == ref, "not complete though the program had finished with it"
            if kind == "dbf":
                check_dbf(got, orig, ref)
            elif kind == "ndx":
                check_ndx(got, orig, NDX_KEYS[name], read(d, "P.DBF"), failing)
            elif kind == "mem":
                assert got in (orig, ref), "the memory file is neither the old nor the new one"
            elif kind == "txt":
                check_txt(got, ref, transcript, failing)
        except AssertionError as e:
            raise AssertionError("%s: %s" % (name, e))
    for entry in os.listdir(d):
        assert "~$$$" not in entry, "temporary file left: " + entry
        if entry.upper().endswith((".NDX", ".MEM")):
            assert os.path.getsize(os.path.join(d, entry)) > 0, "empty file left: " + entry


# ---- the walk ----

def prepare(template):
    for name, data in FILES.items():
        with open(os.path.join(template, name), "wb") as f:
            f.write(data)
    status, transcript, err = compile_and_run(template, PREPARE)
    assert status == 0, (status, transcript, err)
    for scratch in ("transcript.out", "keys.txt", "MAIN.PRG"):
        os.remove(os.path.join(template, scratch))


def fresh_copy(template, program, into):
    shutil.copytree(template, into)
    with open(os.path.join(into, "MAIN.PRG"), "w") as f:
        f.write(program)
    r = subprocess.run([MOVAC, "-o", NAME, "MAIN"], cwd=into, capture_output=True)
    assert r.returncode == 0, r.stderr


def walk(label, program, files, template, work, seen_errors):
    ref_dir = os.path.join(work, "reference")
    fresh_copy(template, program, ref_dir)
    status, transcript, err = run(ref_dir)
    assert status == 0, ("reference run", label, status, transcript, err)
    failures = 0
    runs = 0
    for call in CALLS:
        n = 1
        while True:
            d = os.path.join(work, "%s%d" % (call, n))
            fresh_copy(template, program, d)
            fault = "%s:%d" % (call, n)
            status, transcript, err = run(d, {"DBRT_FILE_FAULTS": fault})
            runs += 1
            where = "%s [%s]" % (label, fault)
            try:
                assert not any(b in err for b in BAD_STDERR), "sanitizer or crash: %r" % err
                assert status >= 0, "killed by signal %d" % -status
                hit = ("file fault: %s %d" % (call, n)).encode() in err
                if not hit:
                    assert status == 0, "fault not reached, yet status %d" % status
                    for name in files:
                        assert read(d, name) == read(ref_dir, name), name + " differs"
                    shutil.rmtree(d)
                    break
                if status == 2:
                    # A start-up failure (the program files): nothing touched.
                    for name in files:
                        assert read(d, name) == read(template, name), name + " changed"
                else:
                    text = transcript.decode("latin-1")
                    m = ERROR_LINE.search(text)
                    if status == 0:
                        # A failure nothing depends on (the close of a file
                        # only read): the run must have finished whole.
                        assert m is None, "an error reported, yet status 0"
                        for name in files:
                            assert read(d, name) == read(ref_dir, name), name + " differs"
                    else:
                        assert status == 1, "status %d" % status
                        assert m, "no numbered error: %r" % text[-400:]
                        assert "ABORTING" in text, "no abort banner"
                        number = [k for k, v in ERROR_TEXTS.items() if v == m.group(1)][0]
                        seen_errors.add(number)
                        failing = m.group(2).split(":")[-1]
                        check_files(d, files, template, ref_dir, transcript, failing)
            except AssertionError as e:
                failures += 1
                print("FAIL", where, e)
                print("  transcript tail:", transcript[-300:])
                print("  stderr:", err[-300:])
            else:
                shutil.rmtree(d)
            n += 1
            if n > 2000:
                print("FAIL", label, call, "never ran out of calls")
                failures += 1
                break
    print("%s: %d runs" % (label, runs))
    shutil.rmtree(ref_dir)
    return failures


def main():
    global EXE, MOVAC, NAME
    EXE, MOVAC, NAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    failures = 0
    seen = set()
    with tempfile.TemporaryDirectory() as work:
        template = os.path.join(work, "template")
        os.mkdir(template)
        prepare(template)
        for i, (label, program, files) in enumerate(SCENARIOS):
            w = os.path.join(work, "s%d" % i)
            os.mkdir(w)
            failures += walk(label, program, files, template, w, seen)
    missing = sorted(set(ERROR_TEXTS) - seen)
    if missing:
        print("FAIL errors never met:", missing)
        failures += 1
    print("errors met:", sorted(seen))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

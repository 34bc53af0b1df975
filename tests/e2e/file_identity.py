#!/usr/bin/env python3
"""Whether a file is in use is decided by the host file it reaches, not only
by its DOS name: two drive letters mapped to one folder, a letter that is not
mapped (the current directory) and names that differ only in case on the host
all reach the same file. A command that would open, create, truncate or
overwrite a file that is open (data, index or alternate file) stops with
error 1 and leaves the file as it was; the same name in another folder is a
different file and is allowed."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbfkit import dbf  # noqa: E402

EXE = MOVAC = NAME = None
PEOPLE = dbf([("NAME", "C", 6, 0)], [" ANN   ", " BOB   "])

# (label, drive options ({dir} is the run folder), program, host name of
# the data file, error text expected or None when the program must finish)
CASES = [
    ("second letter on the same folder, USE", ["--drive", "B={dir}"],
     "USE a:people\nSELECT SECONDARY\nUSE b:people\n", "PEOPLE.DBF",
     "File : B:PEOPLE.DBF  is currently open"),
    ("unmapped letter is the current folder", [],
     "USE people\nSELECT SECONDARY\nUSE q:people\n", "PEOPLE.DBF",
     "File : Q:PEOPLE.DBF  is currently open"),
    ("host name in lower case, other letter", ["--drive", "B={dir}"],
     "USE People\nSELECT SECONDARY\nUSE B:PEOPLE.dbf\n", "people.dbf",
     "File : B:PEOPLE.DBF  is currently open"),
    ("COPY TO the open file through another letter", ["--drive", "B={dir}"],
     "USE people\nCOPY TO b:people\n", "PEOPLE.DBF",
     "File : B:PEOPLE.DBF  is currently open"),
    ("SAVE TO the open data file", [],
     "USE people\nSTORE 1 TO x\nSAVE TO people.dbf\n", "PEOPLE.DBF",
     "File : A:PEOPLE.DBF  is currently open"),
    ("SAVE TO the open data file through another letter", ["--drive", "C={dir}"],
     "USE people\nSTORE 1 TO x\nSAVE TO c:people.dbf\n", "people.dbf",
     "File : C:PEOPLE.DBF  is currently open"),
    ("SET ALTERNATE TO the open file through another letter", ["--drive", "B={dir}"],
     "USE people\nSET ALTERNATE TO b:people.dbf\n", "PEOPLE.DBF",
     "File : B:PEOPLE.DBF  is currently open"),
    ("same name in another folder is another file", ["--drive", "B={dir}/other"],
     "USE people\nSELECT SECONDARY\nUSE b:people\nCOPY TO b:people2\n? 'both open'\n",
     "PEOPLE.DBF", None),
]


def run_case(label, args, program, host_name, error):
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "other"))
        for folder in (d, os.path.join(d, "other")):
            with open(os.path.join(folder, host_name), "wb") as f:
                f.write(PEOPLE)
        with open(os.path.join(d, "MAIN.PRG"), "w") as f:
            f.write("SET TALK OFF\n" + program + "QUIT\n")
        r = subprocess.run([MOVAC, "-o", NAME, "MAIN"], cwd=d, capture_output=True)
        if r.returncode != 0:
            print("FAIL", label, r.stderr.decode("latin-1"))
            return False
        with open(os.path.join(d, "keys.txt"), "w") as f:
            f.write("")
        cmd = [EXE, "--keys", "keys.txt", "--transcript", "transcript.out",
               *[a.replace("{dir}", d) for a in args]]
        r = subprocess.run(cmd, cwd=d, capture_output=True, timeout=60)
        with open(os.path.join(d, "transcript.out"), "rb") as f:
            transcript = f.read().decode("latin-1")
        problems = []
        if error is None:
            if r.returncode != 0 or "both open" not in transcript:
                problems.append("status %d, transcript %r" % (r.returncode, transcript))
        else:
            if r.returncode != 1 or error not in transcript:
                problems.append("status %d, transcript %r" % (r.returncode, transcript))
        with open(os.path.join(d, host_name), "rb") as f:
            if f.read() != PEOPLE:
                problems.append("the data file changed")
        if problems:
            print("FAIL", label, "; ".join(problems))
        return not problems


def main():
    global EXE, MOVAC, NAME
    EXE, MOVAC, NAME = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    results = [run_case(*case) for case in CASES]
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The pseudo-compiled command files of the real applications (copied to a
temporary folder): each compiles, `movac --decode` turns it into readable
ASCII source that decodes to itself again, and every command file of its
application compiles to the same program files from the decoded sources as
from the files as shipped. Lines that need the leniency of the interpreter
of the time are compiled with -k on both sides.

Exit status 77 (skipped) when the shared folder is not there."""

import os
import shutil
import subprocess
import sys
import tempfile

COMMAND_FILES = (".CMD", ".PRG", ".FMT")


def is_pseudo_compiled(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data.split(b"\x1a", 1)[0]
    return any(line and line[0] >= 0x80 for line in data.split(b"\n"))


def command_files(folder):
    return sorted(f for f in os.listdir(folder) if f.upper().endswith(COMMAND_FILES))


def compile_in(movac, folder, main, base):
    r = subprocess.run([movac, "-k", "-o", base, main], cwd=folder, capture_output=True)
    return r.returncode, r.stderr.decode("latin-1")


def program(folder, base):
    with open(os.path.join(folder, base + ".OV1"), "rb") as a, \
         open(os.path.join(folder, base + ".OV2"), "rb") as b:
        return a.read(), b.read()


def check_application(movac, source, work, encoded):
    """Returns the list of faults found in one application's folder."""
    faults = []
    shipped = os.path.join(work, "shipped")
    decoded = os.path.join(work, "decoded")
    for copy in (shipped, decoded):
        shutil.copytree(source, copy, copy_function=shutil.copyfile)
        os.chmod(copy, 0o755)
    for name in command_files(shipped):
        r = subprocess.run([movac, "--decode", os.path.join(shipped, name),
                            "-o", os.path.join(decoded, name)], capture_output=True)
        if r.returncode != 0:
            faults.append("%s: --decode failed: %s" % (name, r.stderr.decode("latin-1")))
    for name in encoded:
        with open(os.path.join(decoded, name), "rb") as f:
            text = f.read()
        if any(b >= 0x80 for b in text):
            faults.append("%s: the decoded source is not ASCII" % name)
        again = subprocess.run([movac, "--decode", os.path.join(decoded, name)],
                               capture_output=True)
        if again.returncode != 0 or again.stdout != text:
            faults.append("%s: decoding the decoded source changes it" % name)
    for name in command_files(shipped):
        if name.upper().endswith(".FMT"):
            continue
        status, messages = compile_in(movac, shipped, name, "SHIPPED")
        if name in encoded and (status != 0 or "pseudo-compiled" in messages):
            faults.append("%s does not compile:\n%s" % (name, messages))
            continue
        if status != 0:
            continue  # a plain file with faults of its own, whose message is not ours
        status, messages = compile_in(movac, decoded, name, "DECODED")
        if status != 0:
            faults.append("%s: the decoded source does not compile:\n%s" % (name, messages))
        elif program(shipped, "SHIPPED") != program(decoded, "DECODED"):
            faults.append("%s: the decoded source gives other program files" % name)
    return faults


def main():
    movac, shared = os.path.abspath(sys.argv[1]), sys.argv[2]
    realdata = os.path.join(shared, "realdata")
    if not os.path.isdir(realdata):
        print("no shared folder at " + shared)
        return 77
    applications = {}
    for folder, _, files in os.walk(realdata):
        for name in files:
            if name.upper().endswith(COMMAND_FILES) and \
                    is_pseudo_compiled(os.path.join(folder, name)):
                applications.setdefault(folder, []).append(name)
    encoded_count = sum(len(v) for v in applications.values())
    faults = []
    for folder in sorted(applications):
        with tempfile.TemporaryDirectory() as work:
            for fault in check_application(movac, folder, work, applications[folder]):
                faults.append(os.path.basename(folder) + "/" + fault)
    for fault in faults:
        print(fault)
    print("%d pseudo-compiled files in %d applications, %d faults"
          % (encoded_count, len(applications), len(faults)))
    return 1 if faults or encoded_count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

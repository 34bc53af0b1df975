#!/usr/bin/env python3
"""Runs a form in a real pseudo-terminal: the executable takes the terminal,
draws the form (GET fields in the enhanced attribute, the cursor on the
first field), decodes the keys as xterm, tmux/screen and the Linux console
send them (arrows in both cursor modes, Home/End, Ins/Del, Backspace, PgDn
and Ctrl-keys), stores the edited values and gives the terminal back. A
second run adds a record with APPEND and edits it with EDIT through the
terminal; the data file is read back independently.

Then keys typed ahead: "1 2 x Enter 9" typed while a program computes are
all kept, oldest first, for INKEY(), WAIT and ACCEPT (the compiler, movac,
is taken from beside the executable).

usage: pty_form.py MOVA DASM [PROGRAM_NAME]"""

import fcntl
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

PROGRAM = """
        PUSH "A"
        PUSH "abcde"
        STORE 1
        PUSH "B"
        PUSH 12.5
        STORE 1
        PUSH "C"
        PUSH "hello"
        STORE 1
        ERASE
        INT 2
        INT 6
        PUSH "A"
        AT 2
        INT 3
        INT 6
        PUSH "B"
        PUSH "999.99"
        AT 3
        INT 4
        INT 6
        PUSH "C"
        PUSH "!!!!!"
        AT 3
        READ
        PUSH "OUT"
        SETTO 0
        SETON 11
        SHORT "A"
        PUSHNAME 0
        PRINT
        OUTCH 13
        SHORT "B"
        PUSHNAME 0
        PRINT
        OUTCH 13
        SHORT "C"
        PUSHNAME 0
        PRINT
        OUTCH 13
        ALTCLOSE
        QUIT
"""

# Each key as one terminal sends it.
KEYS = [
    "\x1b[C",    # Right (xterm, normal cursor mode)
    "\x1b[2~",   # Ins: insert mode on
    "X",         # pushes b, c, d right; e is lost
    "\x1b[2~",   # Ins: off
    "\x1b[F",    # End (xterm): the field's last position
    "\x1b[H",    # Home (xterm): its first
    "\x1bOC",    # Right (application cursor mode): onto X
    "\x1b[3~",   # Del: deletes X at the cursor
    "\x1b[B",    # Down: next field
    "\x19",      # Ctrl-Y: blank the field and enter it again
    "4", "2",
    "\r",        # Enter: the number is cut at the cursor, 42.00
    "\x1b[4~",   # End (Linux console, tmux/screen)
    "\x1b[1~",   # Home (Linux console, tmux/screen): the first position
    "\x1bOC",    # Right (application cursor mode)
    "z",         # placed in capitals by "!"
    "\x7f",      # Backspace (DEL byte): erases the Z to the left
    "\x1b[6~",   # PgDn: store and leave the form
]


# APPEND: one record typed, then Enter on the next blank record ends it;
# EDIT: the name changed, PgDn on the last record stores it and ends.
RECORD_PROGRAM = """
        PUSH "people"
        USE 1
        INTERACT 0
        INTERACT 1
        USE 0
        QUIT
"""
RECORD_KEYS = ["ann", "\r", "41", "\r", "\r", "\x19", "anna", "\x1b[6~"]


def read_until(fd, pattern, seconds, sink):
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            sink.extend(data)
            if pattern and pattern in sink:
                return True
    return False


TYPE_AHEAD_PRG = """SET TALK OFF
? 'READY'
DO WHILE .NOT. FILE('GO.TXT')
ENDDO
STORE INKEY() TO K1
STORE INKEY() TO K2
WAIT TO W
ACCEPT TO A
WAIT TO V
STORE INKEY() TO K3
SET ALTERNATE TO OUT
SET ALTERNATE ON
? '[' + K1 + K2 + W + A + V + ']', RANK(K3)
SET ALTERNATE OFF
QUIT
"""


def type_ahead(mova, movac, name, failures):
    run_dir = tempfile.mkdtemp(prefix="pty-typeahead-")
    try:
        with open(os.path.join(run_dir, "MAIN.PRG"), "w") as f:
            f.write(TYPE_AHEAD_PRG)
        r = subprocess.run([movac, "-o", name, "MAIN"], cwd=run_dir, capture_output=True,
                           text=True)
        if r.returncode != 0:
            failures.append("compiling failed: " + r.stderr)
            return
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
        env.pop("QEL", None)
        proc = subprocess.Popen([mova], cwd=run_dir, stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        out = bytearray()
        if not read_until(master, b"READY", 10, out):
            failures.append("type-ahead: the program did not start: %r" % bytes(out))
        # Typed quickly while the loop computes, each key on its own.
        for k in "12x\r9":
            os.write(master, k.encode())
            read_until(master, None, 0.05, out)
        read_until(master, None, 0.3, out)
        open(os.path.join(run_dir, "GO.TXT"), "w").close()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            failures.append("type-ahead: the run waited for keys it had been given")
        read_until(master, None, 0.2, out)
        os.close(master)
        os.close(slave)
        path = os.path.join(run_dir, "OUT.TXT")
        text = open(path, "rb").read().split(b"\x1a")[0] if os.path.exists(path) else b""
        # ACCEPT answered with Enter alone stores a blank.
        if b"[12x 9]" not in text or not text.rstrip().endswith(b" 0"):
            failures.append("type-ahead: keys read %r, expected [12x 9] and then none" % text)
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)


def main():
    mova, dasm = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    name = sys.argv[3] if len(sys.argv) > 3 else "mova"
    run_dir = tempfile.mkdtemp(prefix="pty-form-")
    failures = []
    try:
        with open(os.path.join(run_dir, "form.asm"), "w") as f:
            f.write(PROGRAM)
        r = subprocess.run([dasm, "asm", os.path.join(run_dir, "form.asm"),
                            os.path.join(run_dir, name)], capture_output=True, text=True)
        if r.returncode != 0:
            print("assembly failed: " + r.stderr)
            return 1
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        before = termios.tcgetattr(slave)
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
        env.pop("QEL", None)
        proc = subprocess.Popen([mova], cwd=run_dir, stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        out = bytearray()
        if not read_until(master, b"HELLO", 10, out):
            failures.append("the form was not drawn: %r" % bytes(out))
        for k in KEYS:
            os.write(master, k.encode("latin-1"))
            read_until(master, None, 0.06, out)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            failures.append("the run did not end")
        read_until(master, None, 0.2, out)
        after = termios.tcgetattr(slave)
        os.close(master)
        os.close(slave)

        if proc.returncode != 0:
            failures.append("exit status %s" % proc.returncode)
        if b"\x1b[30;47m" not in out:
            failures.append("no field in the enhanced attribute (black on white)")
        # The field starts after its delimiter: row 2, column 7 (1-based 3;8).
        if b"\x1b[3;8H" not in out:
            failures.append("the cursor was never put on the first field (row 2, column 7)")
        if not out.rstrip().endswith(b"\x1b[?1049l") and b"\x1b[?1049l" not in out:
            failures.append("the alternate screen was not left")
        if after[3] != before[3] or after[0] != before[0]:
            failures.append("the terminal modes were not given back")
        path = os.path.join(run_dir, "OUT.TXT")
        text = open(path, "rb").read().split(b"\x1a")[0] if os.path.exists(path) else b""
        want = b"abcd  \r\n 42.00 \r\nHLLO  \r\n"  # ? adds a blank after each value
        if text != want:
            failures.append("stored values %r, expected %r" % (text, want))
        if failures:
            print("terminal output: %r" % bytes(out[-3000:]))
        type_ahead(mova, os.path.join(os.path.dirname(mova), "movac"), name, failures)
        if failures:
            print("\n".join(failures))
            return 1
        return 0
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)


def record_commands(mova, dasm, name):
    """APPEND and EDIT in the terminal: the record screen drawn, the keys
    decoded, the record stored."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from dbfkit import dbf, records, check_written, NO_DATE
    run_dir = tempfile.mkdtemp(prefix="pty-record-")
    failures = []
    try:
        with open(os.path.join(run_dir, "PEOPLE.DBF"), "wb") as f:
            f.write(dbf([("NAME", "C", 8, 0), ("AGE", "N", 3, 0)], [" bob      25"], date=NO_DATE))
        with open(os.path.join(run_dir, "rec.asm"), "w") as f:
            f.write(RECORD_PROGRAM)
        r = subprocess.run([dasm, "asm", os.path.join(run_dir, "rec.asm"),
                            os.path.join(run_dir, name)], capture_output=True, text=True)
        if r.returncode != 0:
            return ["assembly failed: " + r.stderr]
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
        env.pop("QEL", None)
        proc = subprocess.Popen([mova], cwd=run_dir, stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        out = bytearray()
        if not read_until(master, b"00002", 10, out):
            failures.append("the APPEND screen was not drawn: %r" % bytes(out))
        for k in RECORD_KEYS:
            os.write(master, k.encode("latin-1"))
            read_until(master, None, 0.06, out)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            failures.append("the run did not end")
        read_until(master, None, 0.2, out)
        os.close(master)
        os.close(slave)
        if proc.returncode != 0:
            failures.append("exit status %s" % proc.returncode)
        b = open(os.path.join(run_dir, "PEOPLE.DBF"), "rb").read()
        if records(b) != [" bob      25", " anna     41"]:
            failures.append("records %r" % records(b))
        check_written(b, date=tuple(b[3:6]))  # the run's own date: no --today here
        if failures:
            failures.append("terminal output: %r" % bytes(out[-3000:]))
        return failures
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)


if __name__ == "__main__":
    status = main()
    failures = record_commands(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                               sys.argv[3] if len(sys.argv) > 3 else "mova")
    if failures:
        print("\n".join(failures))
        status = 1
    sys.exit(status)

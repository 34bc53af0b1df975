#!/usr/bin/env python3
"""The terminal's own keys and the too-small notice, in a pseudo-terminal
under an interactive bash, as a user meets them: Ctrl-] suspends the run
(bash reports it stopped; fg brings it back with the screen redrawn),
Ctrl-\\ ends it at once with status 131, and neither reaches the program;
keys typed while the terminal is too small are held and applied once it is
large enough again; letters typed as UTF-8 reach a field as their code page
437 byte, those the PC character set lacks are refused with the bell.

usage: pty_keys.py MOVA DASM [PROGRAM_NAME]"""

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

# One field of 8 characters; READ, then its value written to OUT.TXT.
PROGRAM = """
        PUSH "A"
        PUSH "........"
        STORE 1
        ERASE
        INT 2
        INT 6
        PUSH "A"
        AT 2
        READ
        PUSH "OUT"
        SETTO 0
        SETON 11
        SHORT "A"
        PUSHNAME 0
        PRINT
        OUTCH 13
        ALTCLOSE
        QUIT
"""

failures = []


def check(label, ok, detail=""):
    if not ok:
        failures.append("%s %r" % (label, detail))


class Terminal:
    def __init__(self, cwd):
        self.master, slave = os.openpty()
        self.resize(100, 30)
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8", PS1="$ ", HOME=cwd)
        env.pop("QEL", None)
        self.shell = subprocess.Popen(["bash", "--norc", "--noprofile", "-i"], cwd=cwd,
                                      stdin=slave, stdout=slave, stderr=slave, env=env,
                                      start_new_session=True,
                                      preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.out = bytearray()

    def resize(self, cols, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def type(self, text):
        os.write(self.master, text.encode("latin-1"))

    def expect(self, pattern, seconds=10):
        """Reads until pattern appears after what was read before; True if it did."""
        start = len(self.out)
        end = time.time() + seconds
        while time.time() < end:
            if pattern in self.out[start:]:
                return True
            r, _, _ = select.select([self.master], [], [], 0.05)
            if r:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return False
                self.out.extend(data)
                start = max(0, start - len(pattern))
                if pattern in self.out[start:]:
                    return True
        return False

    def settle(self, seconds=0.3):
        self.expect(b"\x00never\x00", seconds)

    def close(self):
        self.type("exit\n")
        try:
            self.shell.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.shell.kill()
        os.close(self.master)


def value(run_dir):
    path = os.path.join(run_dir, "OUT.TXT")
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read().split(b"\x1a")[0]
    os.remove(path)
    return data


def main():
    mova, dasm = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    name = sys.argv[3] if len(sys.argv) > 3 else "mova"
    if shutil.which("bash") is None:
        print("bash is needed")
        return 1
    run_dir = tempfile.mkdtemp(prefix="pty-keys-")
    try:
        with open(os.path.join(run_dir, "form.asm"), "w") as f:
            f.write(PROGRAM)
        subprocess.run([dasm, "asm", os.path.join(run_dir, "form.asm"),
                        os.path.join(run_dir, name)], check=True)
        t = Terminal(run_dir)
        check("prompt", t.expect(b"$ "), bytes(t.out))
        run = "%s; echo status=$?\n" % mova

        # Suspend and resume: the field typed before and after is whole.
        t.type(run)
        check("form drawn", t.expect(b"........"), bytes(t.out[-500:]))
        t.type("ab")
        t.settle()
        t.type("\x1d")
        check("Ctrl-] stops the run", t.expect(b"Stopped"), bytes(t.out[-500:]))
        t.type("fg\n")
        check("fg redraws the form", t.expect(b"ab......"), bytes(t.out[-800:]))
        t.type("cd\x1b[6~")
        # bash drops the rest of a command list whose job was stopped: the
        # status is fg's.
        check("prompt after fg", t.expect(b"$ "), bytes(t.out[-500:]))
        t.type("echo status=$?\n")
        check("run ends", t.expect(b"status=0"), bytes(t.out[-500:]))
        got = value(run_dir)
        check("suspend key not read", got == b"abcd.... \r\n", got)

        # Ctrl-\ ends the run at once.
        t.type(run)
        check("form drawn again", t.expect(b"........"))
        t.type("x\x1c")
        check("Ctrl-\\ ends with 131", t.expect(b"status=131"), bytes(t.out[-500:]))

        # Too small: the notice; keys typed meanwhile wait for the form.
        t.type(run)
        check("form drawn a third time", t.expect(b"........"))
        t.resize(60, 20)
        check("notice", t.expect(b"Enlarge"), bytes(t.out[-500:]))
        t.type("zz")
        mark = len(t.out)
        t.settle(0.5)
        check("keys held while too small", b"zz" not in t.out[mark:], bytes(t.out[mark:]))
        t.resize(100, 30)
        check("held keys arrive", t.expect(b"zz"), bytes(t.out[-800:]))
        t.type("\x1b[6~")
        check("run ends after the notice", t.expect(b"status=0"), bytes(t.out[-500:]))
        got = value(run_dir)
        check("held keys typed into the field", got == b"zz...... \r\n", got)
        # A letter of the PC character set typed as UTF-8 goes into the field
        # as its code page 437 byte; one it lacks is refused with the bell.
        t.type(run)
        check("form drawn a fourth time", t.expect(b"........"))
        t.type("\u00e9".encode("utf-8").decode("latin-1"))
        check("the letter shown", t.expect("\u00e9".encode("utf-8")), bytes(t.out[-300:]))
        t.type("\u20ac".encode("utf-8").decode("latin-1"))
        check("the bell for a letter the PC lacks", t.expect(b"\x07"), bytes(t.out[-300:]))
        t.type("\x1b[6~")
        check("run ends after the letters", t.expect(b"status=0"), bytes(t.out[-500:]))
        got = value(run_dir)
        check("the letter stored as its PC byte", got == b"\x82....... \r\n", got)
        t.close()
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Batch and pipe use of the run-time, as a job or a shell script runs it:
the command line (--version, --, unexpected words), standard input as the key
script, start-up failures told on standard error, a program spinning on
INKEY() with its key script used up, a transcript flushed line by line, a
standard output whose reader has gone, a file-size limit, and termination
signals (also one inherited as ignored)."""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbfkit import dbf  # noqa: E402

EXE = DASM = NAME = None
results = []


def check(label, ok, detail=""):
    results.append(ok)
    if not ok:
        print("FAIL", label, detail)


def assemble(d, source):
    with open(os.path.join(d, "p.asm"), "w") as f:
        f.write(source)
    subprocess.run([DASM, "asm", os.path.join(d, "p.asm"), os.path.join(d, NAME)], check=True)


def run(d, args=(), stdin=b"", timeout=30, **kw):
    return subprocess.run([EXE, *args], cwd=d, input=stdin, capture_output=True,
                          timeout=timeout, **kw)


HELLO = """
        PUSH "hello"
        PRINT
        OUTCH 13
        QUIT 0
"""

# Runs until ESC is confirmed.
LOOP = """
loop:   JMP loop
"""

SPIN = """
        PUSH "spinning"
        PRINT
        OUTCH 13
loop:   PUSH "K"
        INKEY
        STORE 1
        JMP loop
"""

# Prints a line, then loops: a live transcript must already hold the line.
PRINT_THEN_LOOP = """
        PUSH "LOG"
        SETTO 0
        SETON 11
        PUSH "first line"
        PRINT
        OUTCH 13
loop:   JMP loop
"""

# Prints without end, into the alternate file too.
PRINT_FOREVER = """
        PUSH "LOG"
        SETTO 0
        SETON 11
loop:   PUSH "a line of output"
        PRINT
        OUTCH 13
        JMP loop
"""


def test_command_line():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, HELLO)
        r = run(d, ["--version"])
        check("--version", r.returncode == 0 and r.stdout.startswith(NAME.encode() + b" "),
              r.stdout)
        r = run(d, ["--keys", "/dev/null", "./", "extra"])
        check("unexpected argument", r.returncode == 2 and b"unexpected argument extra" in r.stderr,
              r.stderr)
        r = run(d, ["--keys", "/dev/null", "--bogus"])
        check("unknown option", r.returncode == 2 and b"unknown option --bogus" in r.stderr)
        # After -- a word that starts with '-' is the prefix.
        sub = os.path.join(d, "-dir")
        os.mkdir(sub)
        for ext in (".OV1", ".OV2"):
            os.rename(os.path.join(d, NAME + ext), os.path.join(sub, NAME + ext))
        r = run(d, ["--keys", "/dev/null", "--", "-dir/"])
        check("-- ends the options", r.returncode == 0 and b"hello" in r.stdout, r)


def test_startup_failures():
    with tempfile.TemporaryDirectory() as d:
        env = {k: v for k, v in os.environ.items() if k != "QEL"}
        r = run(d, ["--keys", "/dev/null"], env=env)
        check("missing files told on stderr",
              r.returncode == 2 and b"Error opening file" in r.stderr and
              b"QEL is not set" in r.stderr, r.stderr)
        env["QEL"] = "/nowhere/"
        r = run(d, ["--keys", "/dev/null"], env=env)
        check("QEL folder named", r.returncode == 2 and b"/nowhere/" in r.stderr, r.stderr)
        open(os.path.join(d, NAME + ".OV1"), "wb").close()
        open(os.path.join(d, NAME + ".OV2"), "wb").close()
        r = run(d, ["--keys", "/dev/null"])
        check("empty program file", r.returncode == 2 and b"empty" in r.stderr, r.stderr)


def test_stdin_is_the_key_script():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, LOOP)
        r = run(d, stdin=b"{~ESC}Y")
        check("stdin key script", r.returncode == 0 and b"Are you sure? (Y/N)Y" in r.stdout,
              (r.returncode, r.stdout, r.stderr))


def test_inkey_spin_ends():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, SPIN)
        r = run(d, ["--keys", "/dev/null"], timeout=60)
        check("INKEY spin ends as input exhausted", r.returncode == 3, (r.returncode, r.stderr))


def test_transcript_is_live():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, PRINT_THEN_LOOP)
        t = os.path.join(d, "t")
        p = subprocess.Popen([EXE, "--keys", "/dev/null", "--transcript", t], cwd=d)
        text = b""
        for _ in range(200):
            time.sleep(0.05)
            text = open(t, "rb").read() if os.path.exists(t) else b""
            if b"first line" in text:
                break
        check("transcript flushed at the new line",
              text.startswith(b"first line") and text.endswith(b"\r\n"), text)
        p.kill()
        p.wait()


def alternate_closed(d):
    data = open(os.path.join(d, "LOG.TXT"), "rb").read()
    return len(data) % 512 == 0 and b"\x1a" in data and data.startswith(b"a line of output")


def test_reader_gone():
    # The transcript is standard output, a pipe whose reader goes away.
    with tempfile.TemporaryDirectory() as d:
        assemble(d, PRINT_FOREVER)
        p = subprocess.Popen([EXE, "--keys", "/dev/null"], cwd=d, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdout.read(4096)
        p.stdout.close()
        try:
            status = p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            status = None
        err = p.stderr.read()
        check("closed pipe ends with status 4", status == 4, (status, err))
        check("closed pipe told on stderr", b"cannot write the transcript" in err, err)
        check("alternate file closed after a closed pipe", alternate_closed(d))


def test_file_size_limit():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, PRINT_FOREVER)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, 64 * 1024))

        r = subprocess.run([EXE, "--keys", "/dev/null", "--transcript", os.path.join(d, "t")],
                           cwd=d, capture_output=True, timeout=60, preexec_fn=limit)
        check("file-size limit is a write error, not a death", r.returncode in (1, 4),
              (r.returncode, r.stderr))


# REPLACE ALL and APPEND BLANK under file-size limits below and just above
# the data file's size: whatever the limit, every record is the old or the
# new one (never half written), the header counts no more records than the
# file holds and the end mark follows them.
LIMIT_PROGRAMS = [
    ("REPLACE ALL", "USE P\nREPLACE ALL T WITH 'new value'\nQUIT\n"),
    ("APPEND BLANK", "USE P\nAPPEND BLANK\nAPPEND BLANK\nREPLACE T WITH 'new value'\nQUIT\n"),
]


def limited_run(d, limit):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return subprocess.run([EXE, "--keys", "/dev/null", "--transcript", "/dev/null"], cwd=d,
                          capture_output=True, timeout=60, preexec_fn=set_limit)


def file_problem(got):
    n, length = got[1] | got[2] << 8, got[6] | got[7] << 8
    end = 521 + n * length
    if len(got) <= end or got[end] != 0x1A:
        return "no end mark after record %d (size %d)" % (n, len(got))
    for i in range(n):
        r = got[521 + i * length:521 + (i + 1) * length]
        if not (r[1:].startswith(b"r") or r[1:].strip() in (b"new value", b"")):
            return "record %d half written: %r" % (i + 1, r[:20])
    return None


def test_file_size_limit_records_whole():
    movac = os.path.join(os.path.dirname(EXE), "movac")
    records = [" " + ("r%05d" % i).ljust(40, "a") for i in range(100)]
    data = dbf([("T", "C", 40, 0)], records)
    for label, program in LIMIT_PROGRAMS:
        problems = []
        for extra in range(-1500, 1100, 37):
            with tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "P.DBF"), "wb") as f:
                    f.write(data)
                with open(os.path.join(d, "MAIN.PRG"), "w") as f:
                    f.write(program)
                subprocess.run([movac, "-o", NAME, "MAIN"], cwd=d, check=True)
                r = limited_run(d, len(data) + extra)
                problem = file_problem(open(os.path.join(d, "P.DBF"), "rb").read())
                if r.returncode not in (0, 1) or problem:
                    problems.append((extra, r.returncode, problem))
        check(label + " under a file-size limit: records whole, end mark kept", not problems,
              problems[:3])


PRINT_TO_BOTH = """
        SETON 10              ; SET PRINT ON
        PUSH "a line on the screen and the paper"
        PRINT
        OUTCH 13
        QUIT 0
"""


def test_every_failed_output_named():
    # The transcript and the printer file both on a full disk: status 4, and
    # standard error names both, not only the first that failed.
    with tempfile.TemporaryDirectory() as d:
        assemble(d, PRINT_TO_BOTH)
        r = run(d, ["--keys", "/dev/null", "--transcript", "/dev/full", "--printer", "/dev/full"])
        check("both outputs failed: status 4", r.returncode == 4, (r.returncode, r.stderr))
        check("both outputs failed: both named",
              b"cannot write the transcript" in r.stderr and b"cannot write the printer" in r.stderr,
              r.stderr)


def wait_for_log(d):
    log = os.path.join(d, "LOG.TXT")
    for _ in range(200):
        if os.path.exists(log):
            break
        time.sleep(0.05)
    time.sleep(0.2)


def test_signals():
    for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM):
        with tempfile.TemporaryDirectory() as d:
            assemble(d, PRINT_FOREVER)
            p = subprocess.Popen([EXE, "--keys", "/dev/null", "--transcript", "/dev/null"], cwd=d)
            wait_for_log(d)
            p.send_signal(sig)
            try:
                status = p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                status = None
            check(sig.name + " ends through the closing path",
                  status == 128 + sig and alternate_closed(d), status)


def test_inherited_ignore():
    with tempfile.TemporaryDirectory() as d:
        assemble(d, PRINT_FOREVER)

        def ignore_usr1():
            signal.signal(signal.SIGUSR1, signal.SIG_IGN)

        p = subprocess.Popen([EXE, "--keys", "/dev/null", "--transcript", "/dev/null"], cwd=d,
                             preexec_fn=ignore_usr1)
        wait_for_log(d)
        p.send_signal(signal.SIGUSR1)
        time.sleep(0.3)
        check("ignored SIGUSR1 stays ignored", p.poll() is None)
        p.send_signal(signal.SIGTERM)
        status = p.wait(timeout=20)
        check("SIGTERM after it", status == 128 + signal.SIGTERM, status)


def main():
    global EXE, DASM, NAME
    EXE, DASM, NAME = sys.argv[1:4]
    EXE, DASM = os.path.abspath(EXE), os.path.abspath(DASM)
    for test in (test_command_line, test_startup_failures, test_stdin_is_the_key_script,
                 test_inkey_spin_ends, test_transcript_is_live, test_reader_gone,
                 test_file_size_limit, test_file_size_limit_records_whole,
                 test_every_failed_output_named, test_signals,
                 test_inherited_ignore):
        test()
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

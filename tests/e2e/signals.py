#!/usr/bin/env python3
"""SIGTERM, SIGHUP and SIGINT end a running program through the normal
closing path: the run ends with status 128 + the signal number, and the files
it wrote are complete (the alternate file closed with its end mark)."""

import os
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = """
        PUSH "LOG"
        SETTO 0               ; SET ALTERNATE TO LOG
        SETON 11              ; SET ALTERNATE ON
        PUSH "running"
        PRINT
loop:   JMP loop
"""


def main():
    exe, dasm, name = sys.argv[1:4]
    failures = 0
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "p.asm"), "w") as f:
                f.write(PROGRAM)
            subprocess.run([dasm, "asm", os.path.join(d, "p.asm"), os.path.join(d, name)], check=True)
            keys = os.path.join(d, "keys")
            open(keys, "w").close()
            p = subprocess.Popen([exe, "--keys", keys, "--transcript", os.path.join(d, "t")], cwd=d)
            log = os.path.join(d, "LOG.TXT")
            for _ in range(200):  # wait until the program runs its loop
                if os.path.exists(log):
                    break
                time.sleep(0.05)
            time.sleep(0.2)
            p.send_signal(sig)
            try:
                status = p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                print("no end after", sig.name)
                failures += 1
                continue
            transcript = open(os.path.join(d, "t"), "rb").read()
            alternate = open(log, "rb").read()
            # The alternate file was closed as QUIT closes it: its text ends at
            # the end mark and it fills one whole block.
            closed = len(alternate) == 512 and alternate.startswith(b"running \x1a")
            if status != 128 + sig or transcript != b"running \r\n" or not closed:
                print(sig.name, "gave status", status, "transcript", transcript, "log", alternate[:20])
                failures += 1
    print("%d passed, %d failed" % (3 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs one end-to-end case: assembles its program, runs the real executable
headless in a fresh directory with its key script, and compares the
transcript, screen, exit status, printer output and files with the case's
expectations. See README.md beside this file for the case format."""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SECTION = re.compile(r"^=== (\S+)(?: (.*))?$")


def parse_case(path):
    sections = []
    current = None
    with open(path, encoding="latin-1", newline="") as f:
        text = f.read().replace("\r\n", "\n")
    for line in text.split("\n"):
        m = SECTION.match(line)
        if m:
            current = [m.group(1), (m.group(2) or "").strip(), []]
            sections.append(current)
        elif current is not None:
            current[2].append(line)
    out = []
    for kind, arg, lines in sections:
        # A section's body is its lines joined by newlines; the line break
        # before the next marker is not part of it.
        while lines and lines[-1] == "" and kind not in ("keys",):
            lines.pop()
        body = "\n".join(lines)
        if kind == "keys" and body.endswith("\n") and lines and lines[-1] == "":
            # Keep exactly what was written: an empty last line is one Enter.
            pass
        out.append((kind, arg, body))
    return out


def show(data: bytes) -> str:
    """Output bytes as comparable text: CR LF becomes a newline, other control
    and non-ASCII bytes become \\xHH."""
    data = data.replace(b"\r\n", b"\n")
    out = []
    for b in data:
        if b == 0x0A or 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


def hex_bytes(text: str) -> bytes:
    return bytes.fromhex(re.sub(r"\s+", "", re.sub(r"#[^\n]*", "", text)))


def strip_end(text):
    return text[:-1] if text.endswith("\n") else text


def diff(name, expected, actual):
    import difflib

    lines = difflib.unified_diff(
        expected.split("\n"), actual.split("\n"), "expected " + name, "actual " + name, lineterm=""
    )
    return "\n".join(lines)


def die_with_parent():
    """Run in the child before exec: a run whose harness is killed (for
    example by the test driver's time-out) is killed too."""
    try:
        import ctypes

        ctypes.CDLL(None).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL
    except Exception:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--dasm", required=True)
    ap.add_argument("--movac", help="the compiler, for cases written as dBASE II source")
    ap.add_argument("--program-name", default="mova")
    ap.add_argument("--keep", action="store_true", help="keep the run directory")
    ap.add_argument(
        "--plans",
        help="added to the case's DBRT_PLANS (for example verify: every plan checked "
        "against its instructions)",
    )
    ap.add_argument("case")
    a = ap.parse_args()
    a.exe, a.dasm = os.path.abspath(a.exe), os.path.abspath(a.dasm)
    if a.movac:
        a.movac = os.path.abspath(a.movac)

    sections = parse_case(a.case)
    run_dir = tempfile.mkdtemp(prefix="e2e-")
    failures = []
    try:
        ctx = {"run_dir": run_dir, "os": os}

        def path(name):
            return os.path.join(run_dir, name)

        def read(name):
            with open(path(name), "rb") as f:
                return f.read()

        def write(name, data):
            if isinstance(data, str):
                data = data.encode("latin-1")
            os.makedirs(os.path.dirname(path(name)) or run_dir, exist_ok=True)
            with open(path(name), "wb") as f:
                f.write(data)

        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        ctx.update(path=path, read=read, write=write, show=show, root=root)
        program_dir = None
        keys = ""
        extra_args = []
        env = dict(os.environ)
        env.pop("QEL", None)
        if a.plans:
            env["DBRT_PLANS"] = a.plans
        timeout = 60
        main_prg = None
        movac_args = []
        for kind, arg, body in sections:
            if kind == "generate":
                # Python that sets `program` to dCode source: for layouts
                # that are counted rather than written out (code pages).
                scope = dict(ctx)
                exec(compile(body, a.case + ":generate", "exec"), scope)
                kind, body = "program", scope["program"]
            if kind == "program":
                program_dir = arg or "."
                src = path("program.asm")
                write("program.asm", body)
                base = os.path.join(run_dir, program_dir, a.program_name)
                os.makedirs(os.path.dirname(base), exist_ok=True)
                r = subprocess.run([a.dasm, "asm", src, base], capture_output=True, text=True)
                if r.returncode != 0:
                    print("assembly failed:\n" + r.stderr)
                    return 1
                os.remove(src)
            elif kind == "source":
                # A program kept in the repository (path from the project root).
                root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
                program_dir = "."
                base = os.path.join(run_dir, a.program_name)
                r = subprocess.run([a.dasm, "asm", os.path.join(root, arg), base],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    print("assembly failed:\n" + r.stderr)
                    return 1
            elif kind == "prg":
                # dBASE II source; the first one is the main program.
                name = arg or "MAIN.PRG"
                write(name, body + "\n")
                if main_prg is None:
                    main_prg = name
            elif kind == "movac":
                movac_args += shlex.split(arg)
            elif kind == "keys":
                keys = body
            elif kind == "args":
                extra_args += shlex.split(body.replace("{dir}", run_dir))
            elif kind == "env":
                for line in body.split("\n"):
                    if "=" in line:
                        k, v = line.split("=", 1)
                        env[k.strip()] = v.replace("{dir}", run_dir)
                        if k.strip() == "DBRT_PLANS" and a.plans:
                            env["DBRT_PLANS"] += "," + a.plans
            elif kind == "file":
                write(arg, body + "\n" if body else "")
            elif kind == "rawfile":
                write(arg, body)
            elif kind == "hexfile":
                write(arg, hex_bytes(body))
            elif kind == "copy":
                src, _, dst = arg.partition(" ")
                src = src.replace("{shared}", os.environ.get("SHARED_DIR", "/work/shared"))
                src = src.replace("{root}", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
                shutil.copyfile(src, path(dst or os.path.basename(src)))
                os.chmod(path(dst or os.path.basename(src)), 0o644)
            elif kind == "setup":
                exec(compile(body, a.case + ":setup", "exec"), ctx)
            elif kind == "timeout":
                timeout = int(arg)

        if main_prg is not None:
            if not a.movac:
                print("the case is written in dBASE II source: give --movac")
                return 1
            r = subprocess.run([a.movac, "-o", a.program_name] + movac_args + [main_prg],
                               cwd=run_dir, capture_output=True)
            expected_status, expected_stderr = 0, None
            for kind, arg, body in sections:
                if kind == "expect" and arg == "compile-status":
                    expected_status = int(body.strip())
                elif kind == "expect" and arg == "compile-stderr":
                    expected_stderr = body
            if r.returncode != expected_status:
                print("movac ended with status %d, expected %d:\n%s"
                      % (r.returncode, expected_status, r.stderr.decode("latin-1")))
                return 1
            if expected_stderr is not None and strip_end(show(r.stderr)) != expected_stderr:
                print(diff("compile-stderr", expected_stderr, strip_end(show(r.stderr))))
                return 1
            if r.returncode != 0:
                # A failed compilation writes no program file; nothing runs.
                left = [f for f in os.listdir(run_dir) if f.upper().endswith((".OV1", ".OV2"))]
                if left:
                    print("a failed compilation left program files: %s" % left)
                    return 1
                return 0

        write("keys.txt", keys)
        cmd = [a.exe, "--keys", path("keys.txt"), "--transcript", path("transcript.out"),
               "--screen", path("screen.out"), "--attributes", path("attributes.out"),
               "--printer", path("printer.out")]
        if not any(x == "--today" for x in extra_args):
            cmd += ["--today", "1986-07-04"]
        if not any(x == "--now" for x in extra_args):
            cmd += ["--now", "10:20:30"]
        cmd += extra_args
        try:
            r = subprocess.run(cmd, cwd=run_dir, env=env, capture_output=True, timeout=timeout,
                               preexec_fn=die_with_parent)
        except subprocess.TimeoutExpired:
            print("the run did not end within %d seconds" % timeout)
            return 1
        transcript = read("transcript.out") if os.path.exists(path("transcript.out")) else b""
        screen = read("screen.out").decode("latin-1") if os.path.exists(path("screen.out")) else ""
        printer = read("printer.out") if os.path.exists(path("printer.out")) else b""
        attributes = (read("attributes.out").decode("latin-1")
                      if os.path.exists(path("attributes.out")) else "")
        attr_rows = [l for l in attributes.split("\n") if l and not l.startswith("cursor")]
        cursor_line = [l for l in attributes.split("\n") if l.startswith("cursor")]

        def attr(row, col):
            return int(attr_rows[row][2 * col:2 * col + 2], 16)

        cursor = tuple(int(x) for x in cursor_line[0].split()[1:]) if cursor_line else None
        ctx.update(status=r.returncode, transcript=transcript, screen=screen, printer=printer,
                   stdout=r.stdout, stderr=r.stderr, attributes=attributes, attr=attr,
                   cursor=cursor)

        expected_status = 0
        for kind, arg, body in sections:
            if kind != "expect":
                continue
            what, _, name = arg.partition(" ")
            if what in ("compile-status", "compile-stderr"):
                continue
            if what == "status":
                expected_status = int(body.strip())
            elif what == "transcript":
                actual = strip_end(show(transcript))
                if actual != body:
                    failures.append(diff("transcript", body, actual))
            elif what == "printer":
                actual = strip_end(show(printer))
                if actual != body:
                    failures.append(diff("printer", body, actual))
            elif what == "stderr":
                actual = strip_end(show(r.stderr))
                if actual != body:
                    failures.append(diff("stderr", body, actual))
            elif what == "screen":
                exp = body.split("\n")
                act = screen.split("\n")
                while exp and exp[-1] == "":
                    exp.pop()
                while act and act[-1] == "":
                    act.pop()
                if exp != act:
                    failures.append(diff("screen", "\n".join(exp), "\n".join(act)))
            elif what == "file":
                if not os.path.exists(path(name)):
                    failures.append("file %s was not written" % name)
                else:
                    actual = strip_end(show(read(name)))
                    if actual != body:
                        failures.append(diff(name, body, actual))
            elif what == "hexfile":
                if not os.path.exists(path(name)):
                    failures.append("file %s was not written" % name)
                elif read(name) != hex_bytes(body):
                    failures.append("file %s differs:\n expected %s\n actual   %s"
                                    % (name, hex_bytes(body).hex(), read(name).hex()))
            elif what == "nofile":
                if os.path.exists(path(name)):
                    failures.append("file %s should not exist" % name)
            else:
                failures.append("unknown expectation " + what)
        if r.returncode != expected_status:
            failures.insert(0, "exit status %d, expected %d; stderr: %s"
                            % (r.returncode, expected_status, r.stderr.decode("latin-1")))
        for kind, arg, body in sections:
            if kind == "check":
                try:
                    exec(compile(body, a.case + ":check", "exec"), ctx)
                except AssertionError as e:
                    failures.append("check failed: %s" % (e or "assertion"))
        if failures:
            print("\n\n".join(failures))
            print("\ntranscript was:\n" + show(transcript))
            return 1
        return 0
    finally:
        if a.keep:
            print("run directory kept:", run_dir)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

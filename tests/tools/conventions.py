#!/usr/bin/env python3
"""One command-line convention for every executable of the package, checked
from a table: --help (every option, the exit statuses, status 0 on standard
output), --version (one version string for all), --opt=value and --opt value,
"--" ending the options, an option without its value or an unknown one
named on standard error with status 2, and errors in the tool's own words.

Run: conventions.py MOVA MOVAC MOVADB MOVA_DASM"""

import os
import subprocess
import sys
import tempfile

results = []


def check(label, ok, detail=""):
    results.append(ok)
    if not ok:
        print("FAIL", label, detail)


def run(exe, args, cwd):
    p = subprocess.run([exe, *args], cwd=cwd, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


# What each tool's --help must list.
HELP = {
    "mova": ["--keys", "--transcript", "--screen", "--attributes", "--drive", "--default-drive",
             "--today", "--now", "--printer", "--printer-utf8", "--version", "--help", "--  ",
             "Exit status"],
    "movac": ["-o, --output", "--listing", "-k, --keep-going", "--decode", "--version", "--help", "--  ",
              "Exit status"],
    "movadb": ["check", "export", "import", "show", "reindex", "info", "--csv", "--json",
               "--sqlite", "--table", "--fields", "--deleted", "--delimiter", "--line-end",
               "--decimals", "--append", "--replace", "--structure", "--to", "--format",
               "--all", "--version", "--help", "--  ", "Exit status"],
    "mova-dasm": ["asm", "dis", "opcodes", "--version", "--help", "--  ", "Exit status"],
}

# (tool, arguments, expected status, text expected on standard error); the
# folder holds HELLO.PRG and nothing else.
ERRORS = [
    ("mova", ["--keys"], 2, "option --keys needs a value (FILE)"),
    ("mova", ["--bogus"], 2, "unknown option --bogus"),
    ("mova", ["--today=2026-13-01"], 2, "--today expects YYYY-MM-DD, not 2026-13-01"),
    ("mova", ["--help=yes"], 2, "option --help takes no value"),
    ("movac", ["HELLO.PRG", "-o"], 2, "option -o needs a value (BASE)"),
    ("movac", ["--listing"], 2, "option --listing needs a value (FILE)"),
    ("movac", ["--frob", "HELLO.PRG"], 2, "unknown option --frob"),
    ("movac", ["--", "-x.prg"], 1, "-x.prg"),
    ("movadb", ["export", "P.DBF", "--csv"], 2, "option --csv needs a value (OUT)"),
    ("movadb", ["export", "P.DBF", "--colour", "x"], 2, "unknown option --colour"),
    ("movadb", ["check", "nonexist.DBF"], 2, "movadb: cannot open nonexist.DBF: no such file"),
    ("movadb", ["check", "--", "-x.DBF"], 2, "movadb: cannot open -x.DBF: no such file"),
    ("movadb", ["frobnicate"], 2, "unknown command frobnicate"),
    ("mova-dasm", ["--bogus"], 2, "unknown option --bogus"),
    ("mova-dasm", ["dis", "--", "-x"], 1, "mova-dasm: cannot read -x.OV1/.OV2"),
    ("mova-dasm", [], 2, "no command given"),
]

HELLO = "? 'hello'\nQUIT\n"


def main():
    tools = dict(zip(["mova", "movac", "movadb", "mova-dasm"], map(os.path.abspath, sys.argv[1:5])))
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "HELLO.PRG"), "w") as f:
            f.write(HELLO)
        versions = set()
        for name, exe in tools.items():
            status, out, err = run(exe, ["--help"], d)
            check(name + " --help", status == 0 and err == "", (status, err))
            for word in HELP[name]:
                check(name + " --help lists " + word, word in out, out)
            check(name + " -h", run(exe, ["-h"], d)[1] == out)
            status, out, err = run(exe, ["--version"], d)
            check(name + " --version", status == 0 and out.startswith(name + " "), out)
            versions.add(out.split()[-1] if out else "")
        check("one version string", len(versions) == 1, versions)

        # --opt=value and --opt value give the same program files.
        a = run(tools["movac"], ["--output=A", "--listing=A.LST", "HELLO.PRG"], d)
        b = run(tools["movac"], ["--output", "B", "--listing", "B.LST", "HELLO.PRG"], d)
        c = run(tools["movac"], ["-oC", "HELLO.PRG"], d)
        check("movac --opt=value", a[0] == 0 and b[0] == 0 and c[0] == 0, (a, b, c))
        same = all(open(os.path.join(d, x + ".OV1"), "rb").read() ==
                   open(os.path.join(d, "B.OV1"), "rb").read() for x in "AC")
        check("movac forms agree", same and os.path.exists(os.path.join(d, "A.LST")))
        r = run(tools["mova"], ["--keys=/dev/null", "--", "./"], d)
        check("mova --keys=FILE and --", r[0] == 2 and "unknown option" not in r[2], r)

        for tool, args, status, text in ERRORS:
            got, out, err = run(tools[tool], args, d)
            label = " ".join([tool, *args])
            check(label + ": status", got == status, (got, err))
            check(label + ": message", text in err, err)
            check(label + ": nothing on standard output", out == "", out)
    print("%d of %d checks passed" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

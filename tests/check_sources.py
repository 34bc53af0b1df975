#!/usr/bin/env python3
"""Rules on the sources that the compiler does not check.

- Switches and error numbers are named: a call of test_switch, set_switch,
  clear_switch or raise_error with a number written out fails (the enums of
  core/run_state.h and core/errors.h name each of them once).
- An include names its file from src/ ("folder/file.h") or its own folder;
  a path that climbs out of a folder ("../") would get round the layers,
  whose libraries see only their own folder and the folders below.

usage: check_sources.py SRC_DIR
"""
import pathlib
import re
import sys

BARE_NUMBER = re.compile(r"\b(test_switch|set_switch|clear_switch|raise_error)\(\s*[0-9]")
CLIMBING_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"][^>"]*\.\./')


def faults(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".def"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{path.relative_to(src)}:{number}"
            if BARE_NUMBER.search(line):
                yield f"{where}: a switch or error number written out: {line.strip()}"
            if CLIMBING_INCLUDE.search(line):
                yield f"{where}: an include that climbs out of its folder: {line.strip()}"


def main():
    found = list(faults(pathlib.Path(sys.argv[1])))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

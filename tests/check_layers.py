#!/usr/bin/env python3
"""The layers' libraries link one way: no library uses a symbol that only a
library above it defines (a call through a header-less declaration would
otherwise get round the include paths that keep the layers apart).

usage: check_layers.py NM LIBRARY...   (the libraries from the bottom up)
"""
import subprocess
import sys


def symbols(nm, library, *options):
    out = subprocess.run([nm, "-g", *options, library], capture_output=True, text=True, check=True)
    names = set()
    for line in out.stdout.splitlines():
        parts = line.split()
        if parts and not line.endswith(":"):
            names.add(parts[-1])
    return names


def main():
    nm, libraries = sys.argv[1], sys.argv[2:]
    defined = [symbols(nm, lib, "--defined-only") for lib in libraries]
    faults = 0
    for i, lib in enumerate(libraries):
        below = set().union(*defined[: i + 1])
        missing = symbols(nm, lib, "--undefined-only") - below
        for j in range(i + 1, len(libraries)):
            for name in sorted(missing & defined[j]):
                print(f"{lib} uses {name}, defined above it in {libraries[j]}")
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

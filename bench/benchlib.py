"""Helpers shared by the bench_*.py scripts (not a benchmark itself).

    result(work, ours, peer, peer_figure, unit)   prints one RESULT line
    set_build(build_dir)                           where the measure launcher is
    run_cpu(argv, cwd, stdin_file)                 one run: (CPU s, peak KB, stdout, status)
    best_of(n, argv, cwd, stdin_file)              the run with the least CPU of n
    command_line()                                 (name, exe, dasm) from BUILD_DIR [PROGRAM_NAME]
    assemble(dasm, source, folder, name)           folder/NAME.OV1 and .OV2 from dCode source
    best_run(n, exe, folder, setup)                best_of for the executable, setup() before each run
    dbf(fields, records)                           the bytes of a data file, records as full texts

The RESULT line format is described in bench/README.md; scripts/bench.sh
collects those lines from every benchmark into one table.
"""
import os
import subprocess
import sys

_measure = None


def set_build(build_dir):
    """Uses BUILD_DIR/bench/measure to time and weigh processes; without it
    the figures come from Python's own wait4 and the peak memory of every
    child includes the Python interpreter's."""
    global _measure
    path = os.path.abspath(os.path.join(build_dir, "bench", "measure"))
    _measure = path if os.access(path, os.X_OK) else None


def result(work, ours, peer="-", peer_figure="-", unit="s"):
    """One line of the common table. ours and peer_figure are costs (lower is
    better) in unit; peer "-" means no peer for this line."""

    def fmt(x):
        return x if isinstance(x, str) else "%.6g" % x

    print("RESULT\t%s\t%s\t%s\t%s\t%s" % (work, fmt(ours), peer, fmt(peer_figure), unit), flush=True)


def run_cpu(argv, cwd=None, stdin_file=None):
    """(user + system CPU seconds, peak resident KB, stdout bytes, exit
    status) of one run of argv, as the kernel counts them for that process
    alone, so that other work on the machine does not count."""
    stdin = open(stdin_file or os.devnull, "rb")
    try:
        if _measure:
            p = subprocess.run([_measure] + list(argv), cwd=cwd, stdin=stdin, capture_output=True)
            last = p.stderr.decode(errors="replace").strip().splitlines()[-1].split()
            if len(last) != 6 or last[0] != "cpu":
                raise RuntimeError("measure failed: %r" % p.stderr)
            return float(last[1]), int(last[3]), p.stdout, int(last[5])
        p = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = p.stdout.read()
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        return ru.ru_utime + ru.ru_stime, ru.ru_maxrss, out, p.returncode
    finally:
        stdin.close()


def best_of(n, argv, cwd=None, stdin_file=None, check=True):
    """The run of argv with the least CPU time out of n: (seconds, peak KB,
    stdout of that run)."""
    best = None
    for _ in range(n):
        cpu, peak, out, status = run_cpu(argv, cwd, stdin_file)
        if check and status != 0:
            raise RuntimeError("%s ended with status %d" % (argv[0], status))
        if best is None or cpu < best[0]:
            best = (cpu, peak, out)
    return best


def command_line():
    """(program name, executable, dasm) from the command line BUILD_DIR
    [PROGRAM_NAME] (defaults build and mova); also set_build(BUILD_DIR)."""
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    name = sys.argv[2] if len(sys.argv) > 2 else "mova"
    set_build(build)
    return name, os.path.abspath(os.path.join(build, name)), os.path.abspath(os.path.join(build, "mova-dasm"))


def assemble(dasm, source, folder, name):
    """Writes the program folder/NAME.OV1 and .OV2 from dCode source."""
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "prog.asm")
    with open(src, "w") as f:
        f.write(source)
    subprocess.run([dasm, "asm", src, os.path.join(folder, name)], check=True)


def best_run(n, exe, folder, setup=None):
    """The run of the executable in folder (no keys) with the least CPU out of
    n: (seconds, peak KB, stdout); setup() runs before each run, to give
    each run the same files."""
    best = None
    for _ in range(n):
        if setup:
            setup()
        run = best_of(1, [exe, "--keys", "/dev/null"], cwd=folder)
        if best is None or run[0] < best[0]:
            best = run
    return best


def dbf(fields, records, date=(7, 4, 86)):
    """A dBASE II data file: fields as (name, type, width, decimals), records
    as full texts (deletion flag first); the 0x1A after the last record and
    to the end of its block."""
    length = 1 + sum(f[2] for f in fields)
    h = bytearray(521)
    h[0] = 2
    h[1:3] = len(records).to_bytes(2, "little")
    h[3:6] = bytes(date)
    h[6:8] = length.to_bytes(2, "little")
    for i, (name, t, w, d) in enumerate(fields):
        o = 8 + 16 * i
        h[o:o + len(name)] = name.encode()
        h[o + 11], h[o + 12], h[o + 15] = ord(t), w, d
    h[8 + 16 * len(fields)] = 0x0D
    data = bytes(h) + "".join(records).encode("latin-1") + b"\x1a"
    return data + b"\x1a" * (-len(data) % 512)

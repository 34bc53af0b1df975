#!/usr/bin/env bash
# Runs every benchmark of bench/ and prints one table of ratios against the
# peers. usage: scripts/bench.sh [BUILD_DIR]   (default: build, built first)
#
# Which files are benchmarks, and the RESULT lines they print, are described
# in bench/README.md. Everything else a benchmark prints goes to
# BUILD_DIR/bench.log.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$build" -j2 >/dev/null || exit 1
log="$build/bench.log"
results="$build/bench.results"
: >"$log"
: >"$results"

run() {
  echo "== $*" >>"$log"
  "$@" 2>>"$log" | tee -a "$log" | grep "^RESULT" >>"$results"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || echo "warning: $* ended with status $status (see $log)" >&2
}

for script in bench/bench_*.py; do
  [ -e "$script" ] && run python3 "$script" "$build"
done
for script in bench/bench_*.sh; do
  [ -e "$script" ] && run bash "$script" "$build"
done
for exe in "$build"/bench/bench_*; do
  name=$(basename "$exe")
  # An executable with a script of the same name is run by that script.
  [ -x "$exe" ] && [ -f "$exe" ] && [ ! -e "bench/$name.py" ] && [ ! -e "bench/$name.sh" ] && run "$exe"
done

python3 - "$results" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t")[1:] for l in open(sys.argv[1]) if l.count("\t") >= 5]
print("| work | this run-time | peer | peer's figure | ratio |")
print("|---|---|---|---|---|")
def show(x, unit):
    try:
        v = float(x)
    except ValueError:
        return x
    if unit == "s":
        return "%.3f s" % v if v >= 0.1 else "%.1f ms" % (v * 1000)
    return "%.2f %s" % (v, unit)
for work, ours, peer, theirs, unit in (r[:5] for r in rows):
    ratio = ""
    try:
        q = float(theirs) / float(ours)
        ratio = "%.1fx faster" % q if q >= 1 else "%.1fx slower" % (1 / q)
        if unit != "s":
            ratio = "%.1fx less" % q if q >= 1 else "%.1fx more" % (1 / q)
    except (ValueError, ZeroDivisionError):
        pass
    print("| %s | %s | %s | %s | %s |" % (work, show(ours, unit), "" if peer == "-" else peer,
                                          "" if peer == "-" else show(theirs, unit), ratio))
PY

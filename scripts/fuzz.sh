#!/usr/bin/env bash
# Runs a fuzz target (or every one in turn) for a number of seconds:
#
#   scripts/fuzz.sh TARGET SECONDS     # TARGET: program data index memory expression keys hex
#   scripts/fuzz.sh all SECONDS        # each target for SECONDS
#
# Builds build-fuzz (clang, libFuzzer, ASan and UBSan; -DFUZZ=ON) when needed
# and makes the seed corpora from the end-to-end cases the first time
# (build-fuzz/seeds). What a run learns is kept in build-fuzz/corpus/TARGET;
# an input that crashes, leaks, trips a sanitizer or runs too long is written
# to build-fuzz/findings/TARGET/ and the script fails. docs/fuzzing.md tells
# more.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
targets=(program data index memory expression keys hex)
if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS (targets: ${targets[*]})" >&2
  exit 2
fi
if [[ $1 == all ]]; then
  selected=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $1 "* ]]; then
  selected=("$1")
else
  echo "scripts/fuzz.sh: no target $1 (targets: ${targets[*]})" >&2
  exit 2
fi
seconds=$2
scripts/install-deps.sh
build=build-fuzz
jobs=$(nproc)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B $build -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
if ! cmake --build $build -j"$jobs" --target mova dasm movac "${selected[@]/#/fuzz_}" \
    >$build/build.log 2>&1; then
  tail -40 $build/build.log >&2
  exit 1
fi

if [[ ! -d $build/seeds ]]; then
  echo "making the seed corpora from the end-to-end cases"
  rm -rf $build/seeds.tmp
  ASAN_OPTIONS=detect_leaks=0 SHARED_DIR="${SHARED_DIR:-$root/../shared}" python3 tests/fuzz/gather_seeds.py \
    $build/seeds.tmp --exe $build/mova --dasm $build/mova-dasm --movac $build/movac --jobs "$jobs"
  mv $build/seeds.tmp $build/seeds
fi

# The runs happen in an empty folder: the targets keep their files in
# memory, and nothing a fuzzed program does may land in the project.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${selected[@]}"; do
  corpus=$root/$build/corpus/$t
  findings=$root/$build/findings/$t
  mkdir -p "$corpus" "$findings" "$root/$build/seeds/$t"
  echo "fuzz_$t: $seconds s"
  if ! (cd "$scratch" && env -u QEL "$root/$build/tests/fuzz/fuzz_$t" \
      -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "$root/$build/seeds/$t" >"$root/$build/fuzz_$t.log" 2>&1); then
    status=1
    echo "fuzz_$t FOUND A FAULT: see $build/fuzz_$t.log and $build/findings/$t/" >&2
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$root/$build/fuzz_$t.log" | head -20 >&2 || true
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$root/$build/fuzz_$t.log" | tail -2 || true
done
exit $status

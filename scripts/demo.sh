#!/usr/bin/env bash
# Installs what is missing, builds the run-time and runs the bundled demo
# application (in the terminal when there is one, else headless).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target mova dasm
mkdir -p build/demo
build/mova-dasm asm examples/demo/demo.asm build/demo/mova
cp examples/demo/PARTS.DBF build/demo/
cd build/demo
if [[ -t 0 && -t 1 ]]; then
  ../mova
else
  # Headless: the key script answers the final "press any key".
  echo '{~x}' | ../mova --keys -
fi

#!/usr/bin/env bash
# Installs the Debian packages the project needs, those that are missing only.
set -euo pipefail
packages=(build-essential cmake g++ python3 libgtest-dev libbenchmark-dev
          clang-format bc sqlite3 libsqlite3-dev tmux strace dpkg-dev file libx86emu-dev
          clang libclang-rt-14-dev lintian libncurses-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

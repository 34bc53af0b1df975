#!/usr/bin/env bash
# Builds the Debian package with CPack: a release build installed under /usr,
# the .deb written to build-pkg/ (its name is printed last).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-pkg -j"$(nproc)"
rm -f build-pkg/*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/*.deb

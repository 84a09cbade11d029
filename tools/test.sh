#!/usr/bin/env bash
# Installs what is needed, builds the module and its tests once, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVREL_WARNINGS_AS_ERRORS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure --timeout 900

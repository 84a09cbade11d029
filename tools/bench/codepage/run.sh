#!/usr/bin/env bash
# Builds the code page benchmark (optimised) in build-bench-codepage and runs it.
set -euo pipefail
cd "$(dirname "$0")/../../.."
cmake -S tools/bench/codepage -B build-bench-codepage -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench-codepage >/dev/null
build-bench-codepage/bench_codepage "$@"

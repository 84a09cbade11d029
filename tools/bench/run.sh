#!/usr/bin/env bash
# The benchmark: the module's client and lines-file writer against a pugixml-only floor and
# PHP's SoapClient, at 50, 500 and 1,000 quote lines (from the substitute service and from saved
# response bytes), start-up to first frame against a bare Qt window, and the PDF download; in one
# interleaved run, with medians, spreads, peak memory and ratios. Prints figures, judges nothing
# but the byte-for-byte equality of the lines files (exit 1 when they differ).
# Usage: tools/bench/run.sh [--smoke] [--rounds N]   (--smoke: 50 lines, one round)
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh
# A Release build of its own; the module built here talks to the substitute service on the
# benchmark's port.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAVREL_BENCH=ON -DTAVREL_LOCAL_PORT=18483 > /dev/null
cmake --build build-bench -j"$(nproc)" --target Module_Tavrel_local bench_module_client \
  bench_floor bench_bare_window bench_first_frame

# Every file in memory (tmpfs) when there is one: the writers' sync to disk then costs nothing,
# and the figures show the clients' own work, not the disk's (nor the other jobs sharing it).
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/tavrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  python3 tools/bench/bench.py --build build-bench --work "$work" "$@"

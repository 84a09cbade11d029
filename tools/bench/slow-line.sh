#!/usr/bin/env bash
# The slow-line benchmark: the module's whole job (opening and retrieval, the PDF included)
# against PHP's SoapClient, zeep and a one-connection floor, through a delaying proxy on
# 127.0.0.1 at RTT 0, 20, 60 and 120 ms, behind nginx (keep-alive; plain HTTP, TLS 1.3 and 1.2,
# session tickets) and behind a front that closes each connection unannounced; one interleaved
# run. Writes tools/bench/out/slow-line.csv (nginx) and slow-line-closing.csv. Not part of the
# tests; tools/test.sh runs its smoke.
# Usage: tools/bench/slow-line.sh [--smoke] [--rounds N]
#   --smoke: RTT 0 and 20 ms, plain HTTP and TLS 1.3, one round, every job checked to reach the
#            service with each call exactly once; its CSV goes to a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAVREL_BENCH=ON -DTAVREL_LOCAL_PORT=18483 > /dev/null
cmake --build build-bench -j"$(nproc)" --target bench_module_client

work=$(mktemp -d /tmp/tavrel-slow-line.XXXXXX)
trap 'rm -rf "$work"' EXIT
out=tools/bench/out
for argument in "$@"; do [ "$argument" = --smoke ] && out=$work/out; done
# The clients reach 127.0.0.1 only, whatever proxy the environment names.
no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost \
  python3 tools/bench/slow_line.py --build build-bench --work "$work" --out "$out" "$@"

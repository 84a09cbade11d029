#!/usr/bin/env bash
# Whole jobs of the module (the opening, the PDF, the lines, the write-back) through a proxy on
# 127.0.0.1 that breaks a share of the connections as a poor line and a service's fronts do: a
# reset before or after the request is read, an answer cut in its middle, a stall past the
# time-outs, a connection opened ahead closed idle as its request arrives, a front's 503. The
# fitter answers Yes to the PDF and takes « Réessayer » up to 3 times. Every job's invariants are
# checked from the service's record and the files; the run's figures are printed at the end.
# Exits 1 when an invariant broke. A job is replayed alone with the same seed and
# build-test/tests/faults/tavrel_fault_run --seed SEED --rate RATE --first-job N --jobs 1.
# Usage: tools/fault-injection.sh [JOBS=500] [RATE=0.1] [SEED=1]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-500}
rate=${2:-0.1}
seed=${3:-1}

tools/install-deps.sh
cmake --preset test -B build-test > /dev/null
cmake --build build-test -j"$(nproc)" --target tavrel_fault_run

fates=$(mktemp /tmp/tavrel-fates.XXXXXX.jsonl)
echo "Each connection's fate: $fates"
started=$SECONDS status=0
QT_QPA_PLATFORM=offscreen no_proxy=127.0.0.1,localhost \
  build-test/tests/faults/tavrel_fault_run --jobs "$jobs" --rate "$rate" --seed "$seed" \
  --fates-log "$fates" || status=$?
echo "$jobs jobs in $((SECONDS - started)) s."
exit $status

#!/usr/bin/env bash
# The whole job (session opening, PDF, lines file, write-back, with the real client against the
# substitute service) run N times while both cores are kept busy, through a front that answers
# in HTTP/1.1 without a "Connection" header and closes each connection a moment later without
# reading more. A call sent down a connection used before is lost there; a busy machine makes
# that race likelier. Prints "N passed, M failed"; exits 1 on any failure.
# Usage: tools/busy-machine-test.sh [N=50]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50}

tools/install-deps.sh
cmake --preset test -B build-test > /dev/null
cmake --build build-test -j"$(nproc)" --target tst_session

# Busy loops, one per core, that end by themselves even if this script is killed.
busy=()
for _ in $(seq 1 "$(nproc)"); do
  timeout 1800 sh -c 'while :; do :; done' &
  busy+=($!)
done
log=$(mktemp /tmp/tavrel-busy.XXXXXX)
trap 'kill "${busy[@]}" 2>/dev/null || true; rm -f "$log"' EXIT

passed=0 failed=0 started=$SECONDS
for run in $(seq 1 "$runs"); do
  if QT_QPA_PLATFORM=offscreen no_proxy=127.0.0.1,localhost \
    build-test/tests/session/tst_session wholeJobWhereTheServerClosesConnectionsUnannounced \
    > "$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "Run $run failed:"
    grep -E "FAIL|Actual|Expected" "$log" || cat "$log"
  fi
done
echo "$runs runs in $((SECONDS - started)) s with $(nproc) cores busy."
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]

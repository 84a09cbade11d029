#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS, starting from its seed corpus. Prints libFuzzer's last status line
# (executions, coverage) per target; a crash leaves its input in build-fuzz/artifacts/ and makes
# the script fail.
# Usage: tests/fuzz/run.sh SECONDS [fuzz_inifile|fuzz_soapresponse ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:?seconds per target}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_inifile fuzz_soapresponse)

compiler=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$compiler" ]; then
  echo "No clang++: the fuzz targets are not built." >&2
  exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$compiler" -DTAVREL_FUZZ=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-fuzz --target "${targets[@]}" -j"$(nproc)"

# Leaks count as findings; the fuzzer reports each with the input that caused it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  seeds="tests/fuzz/corpus/$name"
  # New inputs the fuzzer finds go to a scratch corpus; the committed seeds stay as they are.
  work="build-fuzz/corpus/$name"
  artifacts="build-fuzz/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  log="build-fuzz/$target.log"
  echo "== $target: $seconds s from $(ls "$seeds" | wc -l) seeds (log: $log)"
  if build-fuzz/tests/fuzz/"$target" "$work" "$seeds" -dict="tests/fuzz/$name.dict" \
      -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts" -print_final_stats=1 > "$log" 2>&1; then
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  else
    failed=1
    echo "FAIL: $target found a fault; its input is in $artifacts" >&2
    grep -E 'ERROR|SUMMARY|runtime error|broke its promise' "$log" | head -n 5 >&2 || true
  fi
done
exit "$failed"

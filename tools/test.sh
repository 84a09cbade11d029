#!/usr/bin/env bash
# Installs what is needed, builds the module and its tests, and runs every test three times: in
# the normal build, in a sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer, leaks),
# where any memory error, leak or undefined behaviour fails the test that met it, and in the
# Windows build, as Windows programs under Wine (tools/windows/test.sh). Makes the Windows
# release and installs it under Wine (tests/release/run.sh). Then runs each fuzz target for a
# short while, the benchmark once at its smallest size and the slow-line benchmark's smoke, to
# show they still work.
# Fails when any of these fails; every step runs regardless.
set -uo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh || exit 1
# The test build's "production" sites are pointed at a closed port on loopback, so that no test
# can reach a real host even by mistake; the tests that talk to a service start their own on
# 127.0.0.1. The "test" preset (CMakePresets.json) says so.
build_and_test() { # build directory, extra cmake arguments...
  local dir=$1
  shift
  cmake --preset test -B "$dir" "$@" &&
    cmake --build "$dir" -j"$(nproc)" &&
    (cd "$dir" && ctest --output-on-failure --timeout 900)
}

failures=()
echo "=== Tests"
build_and_test build-test || failures+=("tests")

echo "=== The whole job 50 times on a busy machine, through a server that closes unannounced"
tools/busy-machine-test.sh 50 || failures+=("busy machine")

echo "=== The kill test's short form: the test build's module killed in its write phase 6 times"
tools/kill-test.sh --build build-test 6 50 || failures+=("kill test")

echo "=== Tests in the sanitizer build"
# Its end-to-end run has a port of its own, so that it never meets the normal build's service.
(source tools/sanitizers/env.sh &&
  build_and_test build-asan -DTAVREL_SANITIZE=ON -DTAVREL_LOCAL_PORT=18482) ||
  failures+=("sanitizer build")

echo "=== The Windows build, its tests under Wine"
tools/windows/test.sh || failures+=("Windows build")

echo "=== The Windows release: made twice alike, signed, installed under Wine, upgraded, removed"
tests/release/run.sh || failures+=("Windows release")

echo "=== Fuzzing, 25 s per target"
if command -v clang++-14 > /dev/null || command -v clang++ > /dev/null; then
  tests/fuzz/run.sh 25 || failures+=("fuzzing")
else
  echo "No clang++: fuzzing skipped."
fi

echo "=== Benchmark, smallest size once"
tools/bench/run.sh --smoke || failures+=("benchmark smoke")

echo "=== Slow-line benchmark, RTT 0 and 20 ms once"
tools/bench/slow-line.sh --smoke || failures+=("slow-line smoke")

if [ ${#failures[@]} -gt 0 ]; then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "All tests, the sanitizer build, fuzzing and the benchmark smoke passed."

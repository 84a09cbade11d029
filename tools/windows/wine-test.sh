#!/usr/bin/env bash
# Runs one test program of the Windows build under Wine, with what it needs of the Linux side:
#   wine-test.sh TEST.exe [ARGS…]       (the ctest emulator of the Windows tests)
# - tavrel_test_servers, from the Linux test build (TAVREL_LINUX_BUILD, default build-test),
#   which starts the substitute service and TLS fronts the test asks for; its address goes to
#   the test in TAVREL_TEST_SERVERS. Wine would give php, stunnel and openssl Windows paths and
#   leave them running after the test.
# - a stand-in "xdg-open" first on the Unix PATH: Wine's browser bridge ends there. It records
#   each address it is handed, one a line, in a file named to the test, as a Windows path, in
#   TAVREL_TEST_BROWSER_LOG.
# The exit code is the test's.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
linux_build="${TAVREL_LINUX_BUILD:-$repo/build-test}"
servers_program="$linux_build/tests/support/tavrel_test_servers"
if [ ! -x "$servers_program" ]; then
  echo "$servers_program is missing: build the Linux tests first (cmake --build build-test)" >&2
  exit 1
fi

work="$(mktemp -d /tmp/tavrel-wine-test.XXXXXX)"
servers_pid=""
cleanup() {
  if [ -n "$servers_pid" ]; then
    kill "$servers_pid" 2>/dev/null || true
    wait "$servers_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$servers_program" "$work/servers.port" > "$work/servers.log" 2>&1 &
servers_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/servers.port" ] && break
  sleep 0.05
done
if [ ! -s "$work/servers.port" ]; then
  echo "tavrel_test_servers did not start:" >&2
  cat "$work/servers.log" >&2
  exit 1
fi
export TAVREL_TEST_SERVERS="127.0.0.1:$(cat "$work/servers.port")"

mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$1" >> "$TAVREL_BROWSER_RECORD"
OPENER
chmod +x "$work/bin/xdg-open"
: > "$work/browser.log"
export TAVREL_BROWSER_RECORD="$work/browser.log"
export TAVREL_TEST_BROWSER_LOG="Z:${work//\//\\}\\browser.log"
export PATH="$work/bin:$PATH"
unset BROWSER

# Qt's offscreen platform on Windows looks for fonts in a folder, not in the system: without
# one it warns, and a warning fails a test.
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'

# The program's output goes through a file: Wine's own processes (wineserver, services.exe)
# may outlive the test, and had they inherited ctest's pipe, ctest would wait for them.
code=0
"$here/wine-run.sh" "$@" > "$work/output" 2>&1 < /dev/null || code=$?
cat "$work/output"
exit "$code"

#!/usr/bin/env bash
# Kill test: N real runs of the built module against the substitute service, each killed with
# SIGKILL at a random moment of its write phase (lines file, then the INI's session record),
# and a count of the host files left damaged: half-written, empty, missing, or neither their old
# nor their new content. A big quote (1,000 lines, about 40 MB) makes the write phase long.
# Prints the figure; exits 1 when any file was damaged or a run did not get to its write phase.
# Usage: tools/kill-test.sh [N=200] [LINES=1000]
#   Its own Release build (build-kill), on port TAVREL_KILL_PORT (18484 unless set).
# Or:    tools/kill-test.sh --build DIR [N] [LINES]
#   The module of a build made already (its Module_Tavrel_local, on the build's own
#   TAVREL_LOCAL_PORT): tools/test.sh runs a short form so on the test build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
if [ "${1:-}" = "--build" ]; then
  build=${2:?Usage: tools/kill-test.sh --build DIR [N] [LINES]}
  shift 2
fi
trials=${1:-200}
lines=${2:-1000}

tools/install-deps.sh
if [ -n "$build" ]; then
  port=$(sed -n 's/^TAVREL_LOCAL_PORT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  [ -n "$port" ] || { echo "No configured build in $build." >&2; exit 1; }
else
  build=build-kill
  port=${TAVREL_KILL_PORT:-18484}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTAVREL_LOCAL_PORT="$port" > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target Module_Tavrel_local

work=$(mktemp -d /tmp/tavrel-kill.XXXXXX)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  python3 tools/kill-test.py --module "$PWD/$build/src/app/Module_Tavrel_local" \
  --work "$work" --port "$port" --trials "$trials" --lines "$lines"

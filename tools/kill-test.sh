#!/usr/bin/env bash
# Kill test: N real runs of the built module against the substitute service, each killed with
# SIGKILL at a random moment of its write phase (lines file, then the INI's session record),
# and a count of the host files left damaged: half-written, empty, missing, or neither their old
# nor their new content. A big quote (1,000 lines, about 40 MB) makes the write phase long.
# Prints the figure; exits 1 when any file was damaged.
# Usage: tools/kill-test.sh [N=200] [LINES=1000]
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-200}
lines=${2:-1000}

tools/install-deps.sh
# Its own Release build of the module, talking to the substitute service on its own port.
port=18484
cmake -S . -B build-kill -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAVREL_LOCAL_PORT="$port" > /dev/null
cmake --build build-kill -j"$(nproc)" --target Module_Tavrel_local

work=$(mktemp -d /tmp/tavrel-kill.XXXXXX)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  python3 tools/kill-test.py --module "$PWD/build-kill/src/app/Module_Tavrel_local" \
  --work "$work" --port "$port" --trials "$trials" --lines "$lines"

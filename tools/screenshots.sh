#!/usr/bin/env bash
# Screenshots of the window as fitters see it, for checking by eye: at 100 %, 150 % and 200 %
# (QT_SCALE_FACTOR), each while the retrieval waits on a slow service (the status line) and once
# the configurator has opened, plus the PDF question. With --windows, the Windows build under
# Wine (windows platform plugin), else the Linux build (xcb). Run tools/demo.sh (or
# tools/demo.sh --windows) first: it builds what is shown here.
# Usage: tools/screenshots.sh [--windows] OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
windows=0
[ "${1:-}" = "--windows" ] && { windows=1; shift; }
out=$(realpath -m "${1:?Usage: tools/screenshots.sh [--windows] OUT_DIR}")
mkdir -p "$out"
port=${TAVREL_DEMO_PORT:-18480}
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"

runner="" module="$repo/build-demo/src/app/Module_Tavrel" name=linux
if [ "$windows" = 1 ]; then
  runner="$repo/tools/windows/wine-run.sh" name=windows
  module="$repo/build-windows-demo/Module_Tavrel/Module_Tavrel.exe"
  export TAVREL_WINE_DEPLOYED=1 TAVREL_WINE_FRESH_SESSION=1
fi
[ -e "$module" ] || { echo "No $module: run tools/demo.sh${runner:+ --windows} first." >&2; exit 1; }

work=$(mktemp -d /tmp/tavrel-screenshots.XXXXXX)
source tools/demo/service.sh
trap 'stop_substitute_service; rm -rf "$work"' EXIT
for scale in 1 1.5 2; do
  job="$work/$scale"
  mkdir -p "$job"
  cp tools/demo/first-run.ini "$job/config.ini"
  start_substitute_service "$port" "$job/state" "$job/service.log"
  # The PDF offer's call waits three seconds: the status line shows meanwhile.
  curl -s -o /dev/null "http://127.0.0.1:$port/_control/next?operation=GetPrintUrl&kind=delay&delay_ms=3000"
  QT_SCALE_FACTOR=$scale TAVREL_STEP_SCREENSHOT=1 TAVREL_MODULE_RUNNER=$runner \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    tools/demo/drive-headless.sh "$module" "$job/lignes.xml" "$job/config.ini" "$job" > "$job/run.log" 2>&1 || true
  stop_substitute_service
  percent=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 100 }')
  for shot in screenshot step first-message; do
    if [ -f "$job/$shot.png" ]; then
      cp "$job/$shot.png" "$out/$name-$percent-$shot.png"
      echo "$out/$name-$percent-$shot.png"
    else
      echo "Missing: $shot at $percent % (see the run's log below)" >&2
      cat "$job/run.log" >&2
    fi
  done
done

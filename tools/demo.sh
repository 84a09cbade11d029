#!/usr/bin/env bash
# The module's whole job against the local substitute service: builds the module with every
# address pointing at 127.0.0.1, starts the service, prepares a host INI for a first run, starts
# the module as the host would and, once it has ended, prints the lines file and the INI's
# Session section. With a display you do the pricing yourself in your browser; without one
# (or with --headless) the demo drives itself under a virtual display. With --windows, the
# Windows build does the same job under Wine, and its files are compared with the Linux build's
# (tools/windows/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

headless=0 windows=0
[ "${1:-}" = "--headless" ] && headless=1
[ "${1:-}" = "--windows" ] && windows=1
[ -z "${DISPLAY:-}" ] && headless=1

tools/install-deps.sh

port=${TAVREL_DEMO_PORT:-18480}
# The module follows the system's proxy settings; the local service is reached directly.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
local="http://127.0.0.1:$port"
# The "demo" preset points every site at the substitute service; another port overrides it.
cmake --preset demo \
  -DTAVREL_SERVICE_ORIGIN="$local" -DTAVREL_CREATION_CONFIGURATOR="$local" \
  -DTAVREL_EQUIPMENT_CONFIGURATOR="$local" -DTAVREL_PARTITION_CONFIGURATOR="$local" \
  -DTAVREL_GATEWAY_ORIGIN="$local" > /dev/null
cmake --build --preset demo -j"$(nproc)"
module="$repo/build-demo/src/app/Module_Tavrel"
if [ "$windows" = 1 ]; then
  exec tools/windows/demo.sh "$module" "$port"
fi

work=$(mktemp -d /tmp/tavrel-demo.XXXXXX)
source tools/demo/service.sh
trap stop_substitute_service EXIT
start_substitute_service "$port" "$work/service-state" "$work/service.log"
echo "Substitute service on $local (log: $work/service.log)"

config="$work/Tavrel config.ini"
lines="$work/lignes devis.xml"
cp tools/demo/first-run.ini "$config"

if [ "$headless" = 1 ]; then
  echo "No display: the demo drives itself under a virtual display."
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" tools/demo/drive-headless.sh "$module" "$lines" "$config" "$work"
  code=$?
  echo "Browser received: $(head -n 1 "$work/browser.log")"
  [ -f "$work/screenshot.png" ] && echo "Screenshot of the window: $work/screenshot.png"
  [ -f "$work/first-message.png" ] && echo "Screenshot of the PDF question: $work/first-message.png"
else
  echo "Price the quote in the browser page that opens, then press « Récupérer le devis »."
  "$module" "$lines" "$config"
  code=$?
fi

echo
echo "Module ended with exit code $code."
echo "=== Lines file: $lines (Windows-1252, shown as UTF-8; images shortened) ==="
if [ -f "$lines" ]; then
  iconv -f WINDOWS-1252 -t UTF-8 "$lines" | tr -d '\r' | sed -E 's|<image>(.{24}).*</image>|<image>\1…</image>|'
else
  echo "(no lines file)"
fi
echo "=== Session section of $config ==="
tr -d '\r' < "$config" | sed -n '/^\[Session\]/,/^\[/p' | sed '${/^\[/d}'
pdfs=$(ls "$repo/build-demo/src/app/PDF/"*.pdf 2>/dev/null | tail -n 1 || true)
[ -n "$pdfs" ] && echo "=== Latest PDF: $pdfs"
journal=$(ls -d "${XDG_DATA_HOME:-$HOME/.local/share}/Module_Tavrel/journal/"journal_*.txt 2>/dev/null | tail -n 1 || true)
[ -n "$journal" ] && echo "=== The run's journal, for support: $journal"
exit 0

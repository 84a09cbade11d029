#!/usr/bin/env bash
# The module's whole job as a fitter's Windows PC runs it: the Windows build, deployed as it is
# shipped (tools/windows/deploy.sh, no WINEPATH), started under Wine the way the host starts it
# (two Windows paths with blanks, accents and letters outside the code page), drawn by the
# windows platform plugin on a virtual display, against the local substitute service. The same
# job is run by the Linux build first, against a service drawing the same sessions and keys:
# the two lines files and the two INIs must be the same bytes. Saves screenshots of the window
# and of the PDF question. Run through tools/demo.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
linux_module=$1 port=$2

tools/windows/install-toolchain.sh
tools/windows/build-deps.sh
. tools/windows/env.sh
local="http://127.0.0.1:$port"
cmake -S . -B build-windows-demo -G Ninja --toolchain tools/windows/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAVREL_SERVICE_ORIGIN="$local" -DTAVREL_CREATION_CONFIGURATOR="$local" \
  -DTAVREL_EQUIPMENT_CONFIGURATOR="$local" -DTAVREL_PARTITION_CONFIGURATOR="$local" \
  -DTAVREL_GATEWAY_ORIGIN="$local" > /dev/null
cmake --build build-windows-demo -j"$(nproc)" --target Module_Tavrel
deployed="$repo/build-windows-demo/Module_Tavrel"
rm -rf "$deployed"
tools/windows/deploy.sh build-windows-demo/src/app/Module_Tavrel.exe "$deployed" > /dev/null

work=$(mktemp -d /tmp/tavrel-windows-demo.XXXXXX)
source tools/demo/service.sh
trap stop_substitute_service EXIT
export TAVREL_SUBSTITUTE_SEED=demo

# Runs the job with a module in its own host folder; $2 is how it is started ("" for Linux).
run_job() { # name runner module
  local name=$1 runner=$2 module=$3
  local folder="$work/$name/Poste été/Devis Łódź"
  mkdir -p "$folder"
  cp tools/demo/first-run.ini "$folder/Tavrel config.ini"
  start_substitute_service "$port" "$work/$name/service-state" "$work/$name/service.log"
  TAVREL_MODULE_RUNNER=$runner xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    tools/demo/drive-headless.sh "$module" "$folder/lignes devis.xml" \
    "$folder/Tavrel config.ini" "$work/$name" || true
  stop_substitute_service
}
run_job linux "" "$linux_module"
# The deployed folder alone must be enough: no DLL search path is given.
export TAVREL_WINE_DEPLOYED=1 TAVREL_WINE_FRESH_SESSION=1
run_job windows "$repo/tools/windows/wine-run.sh" "$deployed/Module_Tavrel.exe"

same=1
for file in "lignes devis.xml" "Tavrel config.ini"; do
  if cmp -s "$work/linux/Poste été/Devis Łódź/$file" "$work/windows/Poste été/Devis Łódź/$file"; then
    echo "Same bytes from both builds: $file"
  else
    echo "DIFFERENT bytes from the Windows build: $file"
    same=0
  fi
done
folder="$work/windows/Poste été/Devis Łódź"
echo "Browser received: $(head -n 1 "$work/windows/browser.log")"
echo "=== Lines file of the Windows build (Windows-1252, shown as UTF-8; images shortened) ==="
iconv -f WINDOWS-1252 -t UTF-8 "$folder/lignes devis.xml" | tr -d '\r' |
  sed -E 's|<image>(.{24}).*</image>|<image>\1…</image>|'
echo "=== Session section of its INI ==="
tr -d '\r' < "$folder/Tavrel config.ini" | sed -n '/^\[Session\]/,/^\[/p' | sed '${/^\[/d}'
pdf=$(ls "$deployed/PDF/"*.pdf 2>/dev/null | tail -n 1 || true)
[ -n "$pdf" ] && echo "PDF saved by the Windows build: $pdf"
windows_journals="$(. tools/windows/wine-env.sh &&
  echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Module_Tavrel/journal")"
journal=$(ls -d "$windows_journals/"journal_*.txt 2>/dev/null | tail -n 1 || true)
[ -n "$journal" ] && echo "Journal of the Windows run (%LOCALAPPDATA% in Wine's prefix): $journal"
for shot in screenshot first-message; do
  [ -f "$work/windows/$shot.png" ] && echo "Screenshot: $work/windows/$shot.png"
done
[ "$same" = 1 ]

#!/usr/bin/env bash
# The deployed module under Wine, copied into a folder whose parent holds what someone could
# plant there: an empty lib\libQt6Core.a, which makes Qt take the parent for its prefix, and a
# style plugin in plugins\styles under the name and key of the module's own. The qt.conf that
# tools/windows/deploy.sh ships keeps Qt to the program's folder: the planted plugin is never
# loaded. Without it, it is (shown each run, so that the test is seen to catch the fault).
# The module ends right after Qt has started, by the test builds' fault switch.
# Usage (under xvfb-run): planted-plugins.sh DEPLOYED_FOLDER PLANTED_STYLE.dll
set -u
deployed=$1 planted=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../common/checks.sh"
work=$(mktemp -d /tmp/tavrel-planted.XXXXXX)
trap 'rm -rf "$work"' EXIT
journals="$(. "$here/../../tools/windows/wine-env.sh" &&
  echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Module_Tavrel/journal")"

mkdir -p "$work/Programs/lib" "$work/Programs/plugins/styles"
: > "$work/Programs/lib/libQt6Core.a"
cp "$planted" "$work/Programs/plugins/styles/qwindowsvistastyle.dll"

run_module() { # folder: runs its module until the fault ends it; "loaded" when the plant was
  rm -f "$work/marker"
  local before
  before=$(ls "$journals" 2>/dev/null | tail -n 1)
  TAVREL_PLANTED_MARKER="Z:${work//\//\\}\\marker" TAVREL_FAULT_ON_PURPOSE=program \
    TAVREL_WINE_DEPLOYED=1 timeout 120 "$here/../../tools/windows/wine-run.sh" \
    "$1/Module_Tavrel_local.exe" 'Z:\nowhere\lignes.xml' 'Z:\nowhere\config.ini' \
    > "$work/module.log" 2>&1 < /dev/null
  local journal
  journal=$(ls "$journals" 2>/dev/null | tail -n 1)
  # Qt had started: the run made its journal, which ends where the fault was made.
  if [ "$journal" = "$before" ] || ! grep -q "Arrêt anormal" "$journals/$journal"; then
    echo "the module did not start Qt:" >&2
    cat "$work/module.log" >&2
    return 2
  fi
  cat "$work/marker" 2>/dev/null
}

cp -r "$deployed" "$work/Programs/Module_Tavrel"
check "the deployed folder carries qt.conf with the program's folder as prefix" \
  grep -qx 'Prefix = .'$'\r' "$work/Programs/Module_Tavrel/qt.conf"
check "as deployed, the planted style plugin is not loaded" \
  test "$(run_module "$work/Programs/Module_Tavrel")" = ""

cp -r "$deployed" "$work/Programs/Sans_qt_conf"
rm "$work/Programs/Sans_qt_conf/qt.conf"
check "without qt.conf, the planted style plugin is loaded (the fault the test catches)" \
  test "$(run_module "$work/Programs/Sans_qt_conf")" = "loaded"

checks_summary

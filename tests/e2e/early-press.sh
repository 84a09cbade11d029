#!/usr/bin/env bash
# Black-box run of a fitter who clicks and types while the module waits: the button pressed, a
# double click on it and Enter while the opening's login is slow, then a double click on
# « Rouvrir le configurateur » while its web login is slow. None of these may act once the
# wait ends: the quote is retrieved only by the press made after the fitter priced it, and the
# configurator is reopened once.
# Usage (under xvfb-run): early-press.sh MODULE PORT
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1 port=$2
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
runner=${TAVREL_MODULE_RUNNER:-}
work=$(mktemp -d /tmp/tavrel-press.XXXXXX)
source "$tools/service.sh"
pid=""
cleanup() {
  stop_module
  stop_substitute_service
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/../common/checks.sh"
service_port=$port
source "$here/black-box.sh"
addresses_opened() { grep -c '^http' "$work/browser.log"; }
# Clicks at a point of the window's client area (490 × 228), also where Wine draws the window's
# frame and caption inside the X window.
click_at() { # window, x, y, clicks
  local width height left top
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  width=$WIDTH height=$HEIGHT
  left=$(((width - 490) / 2)); top=$((height - 228 - left))
  xdotool mousemove --window "$1" $((left + $2)) $((top + $3)) click --repeat "$4" --delay 120 1
}

start_substitute_service "$port" "$work/state" "$work/service.log" || { echo "0 passed, 1 failed"; exit 1; }
fitter_desktop "$work"

# The opening's login answers after 6 s.
control 'next?operation=Auth&kind=delay&delay_ms=6000'
source "$tools/window-usable.sh"
start_module "$lines" "$config"
check "the window appears" test -n "$main"
[ -n "$main" ] || { checks_summary; exit 1; }

# While the login waits: a click on the button, a double click, Enter.
sleep 1
xdotool windowfocus --sync "$main" 2>/dev/null
click_at "$main" 139 185 1
click_at "$main" 139 185 2
xdotool key --clearmodifiers Return
check "the presses were made while the opening waited" test "$(addresses_opened)" = 0
check "the opening ends and opens the configurator" \
  wait_for 'grep -q "lines added" "$work/browser.log"' 300
check "the window takes a press once the opening has ended" wait_until_usable "$pid" 1 30
sleep 3 # time enough for a press kept by mistake to act
check "the presses made while it waited retrieved nothing" \
  test "$(calls_of GetDevisDetail)" = 0 -a "$(calls_of GetPrintUrl)" = 0
check "no message box, the window still open" \
  bash -c '[ -z "$(xdotool search --onlyvisible --name "^Module_Tavrel$" 2>/dev/null)" ] &&
           kill -0 "$1" && [ "$(cat "$2")" = "previous lines" ]' _ "$pid" "$lines"

# A double click on « Rouvrir le configurateur » while the new web login waits 3 s.
control 'next?operation=GoToIdweb&kind=delay&delay_ms=3000'
click_at "$main" 60 120 2
sleep 1
check "the double click was made while the web login waited" test "$(addresses_opened)" = 1
wait_for '[ "$(grep -c "lines added" "$work/browser.log")" = 2 ]' 200
check "the window takes a press again once the reopening has ended" wait_until_usable "$pid" 2 30
sleep 3 # time enough for the second click, if kept by mistake, to reopen it again
check "the configurator reopened once, with one web login" \
  test "$(addresses_opened)" = 2 -a "$(calls_of GoToIdweb)" = 2

# Now the fitter presses: the quote comes back, PDF question answered Yes, the saved PDF's
# message acknowledged.
xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Return
source "$tools/message-boxes.sh"
answer_message_boxes "$pid" 5 60
wait_for '! kill -0 "$pid" 2>/dev/null' 100
check "the press after the pricing retrieves the quote and the module ends" \
  bash -c '! kill -0 "$1" 2>/dev/null' _ "$pid"
check "the lines file holds the four priced lines (two per opening of the configurator)" \
  test "$(grep -c '<ligne>' "$lines")" = 4
check "the quote was fetched once" test "$(calls_of GetDevisDetail)" = 1
if [ "$failed" != 0 ]; then cat "$work/module.log"; fi
checks_summary

#!/usr/bin/env bash
# Black-box run of the whole job behind a front that closes connections left idle 1.5 s, its
# close crossing any request that arrives later (such a request is never read): the opening's
# first Auth takes 2 s, so the connection opened for InitCde meanwhile is past the limit; the
# fitter comes back to the window after pricing and presses 2 s later, past the limit of the
# connection opened for the press. Every call reaches the service exactly once, and the job ends
# as usual.
# Usage (under xvfb-run): idle-close.sh MODULE PORT
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1 port=$2
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
runner=${TAVREL_MODULE_RUNNER:-}
work=$(mktemp -d /tmp/tavrel-idle.XXXXXX)
source "$tools/service.sh"
pid="" front=""
cleanup() {
  stop_module
  [ -n "$front" ] && kill "$front" 2>/dev/null
  stop_substitute_service
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/../common/checks.sh"
source "$tools/message-boxes.sh"
source "$tools/window-usable.sh"
source "$here/black-box.sh"
service_port=$(free_port)

start_substitute_service "$service_port" "$work/state" "$work/service.log" ||
  { echo "0 passed, 1 failed"; exit 1; }
python3 "$here/idle-close-front.py" "$port" "$service_port" 1500 "$work/front.log" &
front=$!
wait_for 'curl -s -o /dev/null "http://127.0.0.1:$port/api/index.php?wsdl"' 50
fitter_desktop "$work"
journals=$(journal_folder)
: > "$work/front.log"

control 'next?operation=Auth&kind=delay&delay_ms=2000'
start_module "$lines" "$config"
check "the window appears" test -n "$main"
[ -n "$main" ] || { checks_summary; exit 1; }
check "the opening ends and the button takes a press" wait_until_usable "$pid" 1 30
wait_for 'grep -q "lines added" "$work/browser.log"' 300
check "the opening's calls each reached the service once" \
  test "$(received)" = "Auth InitCde GoToIdweb"

# Back from the browser: the window is activated again (the service's connection opens then),
# and the fitter presses 2 s later.
xdotool windowfocus --sync "$(xdotool search --name "." | head -n 1)" 2>/dev/null
sleep 0.3
xdotool windowfocus --sync "$main" 2>/dev/null
sleep 2
xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Return
answer_message_boxes "$pid" 5 60
wait_for '! kill -0 "$pid" 2>/dev/null' 100
check "the job ends as usual: the module ended, the lines file holds the two priced lines" \
  bash -c '! kill -0 "$1" 2>/dev/null && [ "$(grep -c "<ligne>" "$2")" = 2 ]' _ "$pid" "$lines"
check "every call reached the service exactly once" \
  test "$(received)" = "Auth InitCde GoToIdweb Auth GetPrintUrl PDF GetDevisDetail"
check "requests met the idle close on the line (the front refused some)" \
  grep -q refused "$work/front.log"
check "the journal tells each call that went a second time, and why" \
  journal_has "envoyé une seconde fois, sur une nouvelle connexion : Connexion"
check "no message but where the PDF went" \
  test "$(journal | grep -c "Message : ")" = 1
if [ "$failed" != 0 ]; then received; cat "$work/module.log" "$work/front.log"; journal; fi
checks_summary

#!/usr/bin/env bash
# Black-box run of a fitter on a bad line, with real keys and clicks: the press's login hangs,
# the fitter ends the wait with Escape, gets « Réessayer » / « Fermer », presses Enter and the
# quote comes back; in a second run the opening's InitCde hangs and the fitter clicks the
# window's close box, which ends the wait: the opening fails with a message, InitCde reached the
# service once and was not sent again, the window closes.
# Usage (under xvfb-run): cancel-and-retry.sh MODULE PORT
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1 port=$2
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
runner=${TAVREL_MODULE_RUNNER:-}
work=$(mktemp -d /tmp/tavrel-cancel.XXXXXX)
source "$tools/service.sh"
pid=""
cleanup() {
  stop_module
  stop_substitute_service
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/../common/checks.sh"
source "$tools/message-boxes.sh"
source "$tools/window-usable.sh"
service_port=$port
source "$here/black-box.sh"

start_substitute_service "$port" "$work/state" "$work/service.log" || { echo "0 passed, 1 failed"; exit 1; }
fitter_desktop "$work"
journals=$(journal_folder)

echo "--- The press's login hangs; Escape ends the wait; « Réessayer »"
start_module "$lines" "$config"
check "the window appears" test -n "$main"
[ -n "$main" ] || { checks_summary; exit 1; }
check "the opening ends and the button takes a press" wait_until_usable "$pid" 1 30
wait_for 'grep -q "lines added" "$work/browser.log"' 300
control 'next?operation=Auth&kind=delay&delay_ms=6000'
xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Return
sleep 1.5
check "the press's login is waiting" \
  bash -c '[ -z "$(xdotool search --onlyvisible --name "^Module_Tavrel$" 2>/dev/null)" ]'
xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Escape
check "Escape ended the wait at once: « Réessayer » / « Fermer » is offered" \
  wait_for '[ -n "$(visible_window "^Module_Tavrel$")" ]' 30
check "the journal says the operation was cancelled by the fitter" \
  journal_has "Opération annulée par l.utilisateur"
# Enter: « Réessayer »; then Yes to the PDF question and OK to where it went.
answer_message_boxes "$pid" 5 60
wait_for '! kill -0 "$pid" 2>/dev/null' 100
check "after « Réessayer » the quote comes back and the module ends" \
  bash -c '! kill -0 "$1" 2>/dev/null && [ "$(grep -c "<ligne>" "$2")" = 2 ]' _ "$pid" "$lines"
check "the retrieval's login went again, its lines once" \
  test "$(calls_of Auth)" = 3 -a "$(calls_of GetDevisDetail)" = 1
check "the journal tells the fitter's choice" journal_has "Réponse : Réessayer"
check "the journal tells the second attempt" journal_has "Récupération du devis : tentative 2"

echo "--- The opening's InitCde hangs; the close box ends the wait"
control clear-requests
cp "$tools/first-run.ini" "$config"
: > "$work/browser.log"
control 'next?operation=InitCde&kind=delay&delay_ms=6000'
start_module "$lines" "$config"
check "the window appears again" test -n "$main"
[ -n "$main" ] || { checks_summary; exit 1; }
# (The service answers nothing else while InitCde hangs: the journal tells the step instead.)
wait_for 'journal_has "Étape : Création du devis"' 100
sleep 1.5
python3 "$tools/close-window.py" "$main"
check "the close box ended the wait: the opening's failure is told" \
  wait_for '[ -n "$(visible_window "^Module_Tavrel$")" ]' 30
answer_message_boxes "$pid" 2 20
wait_for '! kill -0 "$pid" 2>/dev/null' 100
check "the window closed without opening the configurator" \
  bash -c '! kill -0 "$1" 2>/dev/null && [ ! -s "$2" ]' _ "$pid" "$work/browser.log"
sleep 6 # the service ends the hung InitCde, which nothing sends again
check "InitCde reached the service once and was not sent again" \
  test "$(calls_of InitCde)" = 1 -a "$(calls_of GoToIdweb)" = 0
check "the journal says the opening's InitCde was cancelled by the fitter" \
  journal_has "Appel InitCde .*Opération annulée par l.utilisateur"
if [ "$failed" != 0 ]; then cat "$work/module.log"; fi
checks_summary

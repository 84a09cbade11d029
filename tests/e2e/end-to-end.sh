#!/usr/bin/env bash
# Black-box run of the built module against the substitute service, as a host and a fitter use
# it: first run in insert mode, then a second run in update mode reopening the same quote.
# Usage (under xvfb-run): end-to-end.sh MODULE PORT
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build. With
# TAVREL_E2E_REFERENCE_MODULE set (the Linux build), the first run is done again with it, and the
# host's two files must come out byte for byte the same.
set -u
module=$1 port=$2
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
work=$(mktemp -d /tmp/tavrel-e2e.XXXXXX)
source "$tools/service.sh"
trap 'stop_substitute_service; rm -rf "$work"' EXIT

source "$here/../common/checks.sh"
runner=${TAVREL_MODULE_RUNNER:-} service_port=$port
source "$here/black-box.sh"

# Sessions and keys drawn from a seed: two runs of the same job get the same ones.
export TAVREL_SUBSTITUTE_SEED=end-to-end
start_substitute_service "$port" "$work/state" "$work/service.log" || { echo "0 passed, 1 failed"; exit 1; }
pdf_dir="$(dirname "$module")/PDF"
rm -rf "$pdf_dir"

# The host's folders may hold blanks, accents and letters outside the ANSI code page.
folder="$work/Poste été/Devis Łódź"
mkdir -p "$folder"
config="$folder/Tavrel config.ini"
lines="$folder/lignes devis.xml"
cp "$tools/first-run.ini" "$config"
printf 'old content that is longer than nothing' > "$lines"

# Each run leaves a journal in the user's local application data folder: on Linux under
# XDG_DATA_HOME, on Windows under %LOCALAPPDATA%, which Wine keeps in its prefix.
export XDG_DATA_HOME="$work/data"
if [ -n "${TAVREL_MODULE_RUNNER:-}" ]; then
  journals="$(. "$here/../../tools/windows/wine-env.sh" &&
    echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Module_Tavrel/journal")"
else
  journals="$XDG_DATA_HOME/Module_Tavrel/journal"
fi
journals_before=$(ls "$journals" 2>/dev/null | tail -n 1)

# What the service received, one name per request (the operation, or PDF), read once the module
# has ended and a moment later: nothing may reach it after the module's last call.
received_after_the_end() { sleep 2; received; }

"$tools/drive-headless.sh" "$module" "$lines" "$config" "$work"
check "first run exits with code 0" test $? = 0
check "each call of the first run reached the service once, nothing after it ended" \
  test "$(received_after_the_end)" = "Auth InitCde GoToIdweb Auth GetPrintUrl PDF GetDevisDetail"
control clear-requests
cp "$lines" "$work/first-run-lines"
cp "$config" "$work/first-run-config"

address="http://127.0.0.1:$port/3d/index.php?brand=T&range=dressing&sessionQuon="
opened=$(head -n 1 "$work/browser.log")
check "browser received the family's configurator and a web login" \
  bash -c '[[ "$1" == "$2"?* ]]' _ "$opened" "$address"
check "two message boxes: the PDF question and where it was saved" \
  test "$(cat "$work/message-boxes")" = 2

check "lines file holds the two priced lines, CR LF, Windows-1252" \
  bash -c 'head -c 64 "$1" | od -c | grep -q "\\\\r  \\\\n" &&
           [ "$(grep -c "<ligne>" "$1")" = 2 ] &&
           grep -qa "<libelle>Porte coulissante ch$(printf "\xea")ne & verre</libelle>" "$1" &&
           grep -qa "<prix_ligne>979.80</prix_ligne>" "$1" &&
           [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d " ")" = 0d0a ] &&
           ! grep -qa "old content" "$1"' _ "$lines"

session=$(tr -d '\r' < "$config" | sed -n '/^\[Session\]/,/^$/p')
check "Session section holds the new session, the quote key and the address" \
  bash -c 'grep -qE "^AuthKey=.+" <<<"$1" && grep -qE "^Session=.+" <<<"$1" &&
           grep -qE "^CleDevis=.+" <<<"$1" && grep -qxF "Url=$2" <<<"$1"' _ "$session" "$address"
check "the host's other sections are untouched" \
  bash -c 'diff <(tr -d "\r" < "$1" | sed -n "1,/^\[Session\]/p") <(tr -d "\r" < "$2" | sed -n "1,/^\[Session\]/p")' \
  _ "$config" "$tools/first-run.ini"
check "the PDF was saved beside the executable" \
  bash -c 'f=$(ls "$1"/TAVREL_*.pdf 2>/dev/null | head -n 1); [ -n "$f" ] && head -c 5 "$f" | grep -q "%PDF-"' _ "$pdf_dir"

journal=$(ls "$journals" 2>/dev/null | tail -n 1)
check "the run left its journal in the user's local application data" \
  bash -c '[ -n "$1" ] && [ "$1" != "$2" ]' _ "$journal" "$journals_before"
journal="$journals/$journal"
check "the journal tells the start, the calls, the question, the files written and the end" \
  bash -c 'grep -q "Début : Module_Tavrel 3.02" "$1" &&
           grep -q "Arguments : « .*Devis Łódź.lignes devis.xml » « .*Tavrel config.ini »" "$1" &&
           grep -q "Configuration : famille « A7 », nouveau devis" "$1" &&
           grep -q "Appel GetDevisDetail (http://127.0.0.1:$2/api/index.php) : HTTP 200" "$1" &&
           grep -q "Réponse : Oui" "$1" && grep -q "Fichier des lignes écrit : " "$1" &&
           grep -q "Configuration écrite : " "$1" && tail -n 1 "$1" | grep -q "  Fin.$"' \
  _ "$journal" "$port"
check "the journal holds neither the keys nor the quote" \
  bash -c 'for value in $(sed -n "s/^\(AuthKey\|Session\)=\(.*\)\r$/\2/p" "$2") 5d1e9b07c4a2; do
             if grep -qF "$value" "$1"; then echo "in the journal: $value"; exit 1; fi
           done
           ! grep -q "Porte coulissante" "$1"' _ "$journal" "$config"

# Second launch: the host reopens the saved quote in update mode.
key=$(grep -E "^CleDevis=" <<<"$session" | cut -d= -f2)
printf '[General]\r\nVersion=3\r\nModeInsert=0\r\n[Utilisateur]\r\nIdentifiant=demo-fitter\r\nCodeArtisan=ART0042\r\n%s[Configurateur]\r\nFamille=A7\r\n[Update]\r\nUrl=%s\r\nCleDevis=%s\r\n' \
  "$(tr -d '\r' < "$config" | sed -n '/^\[Session\]/,/^$/p' | sed 's/$/\r/')" "$address" "$key" > "$work/update.ini"
: > "$work/browser.log"
"$tools/drive-headless.sh" "$module" "$lines" "$work/update.ini" "$work"
check "update run exits with code 0" test $? = 0
check "each call of the update run reached the service once, nothing after it ended" \
  test "$(received_after_the_end)" = "Auth EditCde GoToIdweb Auth GetPrintUrl PDF GetDevisDetail"
check "update run reopens the configurator for the same quote" \
  bash -c '[[ "$(head -n 1 "$1")" == "$2"?* ]]' _ "$work/browser.log" "$address"
check "update run's lines file holds the four lines of the reopened quote" \
  test "$(grep -c '<ligne>' "$lines")" = 4
check "update run writes the same quote key back" \
  bash -c 'tr -d "\r" < "$1" | sed -n "/^\[Session\]/,/^\[/p" | grep -qx "CleDevis=$2"' _ "$work/update.ini" "$key"

if [ -n "${TAVREL_E2E_REFERENCE_MODULE:-}" ]; then
  stop_substitute_service
  start_substitute_service "$port" "$work/reference-state" "$work/reference-service.log"
  reference="$work/reference/Poste été/Devis Łódź"
  mkdir -p "$reference"
  cp "$tools/first-run.ini" "$reference/Tavrel config.ini"
  TAVREL_MODULE_RUNNER='' "$tools/drive-headless.sh" "$TAVREL_E2E_REFERENCE_MODULE" \
    "$reference/lignes devis.xml" "$reference/Tavrel config.ini" "$work/reference"
  check "the lines file is byte for byte the reference build's" \
    cmp "$work/first-run-lines" "$reference/lignes devis.xml"
  check "the INI is byte for byte the reference build's" \
    cmp "$work/first-run-config" "$reference/Tavrel config.ini"
fi

checks_summary

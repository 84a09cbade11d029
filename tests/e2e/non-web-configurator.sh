#!/usr/bin/env bash
# Black-box run of the built module in update mode, against the substitute service, when the
# host's file gives a configurator address that is no web address: a file, a network share's
# program, a protocol handler. Nothing may be handed to the browser or the shell; the fitter is
# told, the journal says why, and the button still retrieves the quote and writes the host's
# files, the address kept as the host gave it.
# Usage (under xvfb-run): non-web-configurator.sh MODULE PORT
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1 port=$2
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
runner=${TAVREL_MODULE_RUNNER:-}
work=$(mktemp -d /tmp/tavrel-non-web.XXXXXX)
source "$tools/service.sh"
source "$tools/message-boxes.sh"
source "$here/../common/checks.sh"
trap 'stop_substitute_service; [ -n "${TAVREL_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

service_port=$port
source "$here/black-box.sh"
source "$tools/window-usable.sh"

start_substitute_service "$port" "$work/state" "$work/service.log" || { echo "0 passed, 1 failed"; exit 1; }

# Whatever would reach the desktop's opener (Wine's browser bridge ends there too) is recorded.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
unset BROWSER DEFAULT_BROWSER
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
journals=$(journal_folder)

addresses=('file:///etc/passwd#' '\\127.0.0.1\partage\devis.exe' 'ms-msdt:/id PCWDiagnostic')
for address in "${addresses[@]}"; do
  echo "--- Url=$address"
  : > "$work/opened"
  config="$work/config.ini" lines="$work/lignes.xml"
  printf '%s\r\n' '[General]' 'Version=3' 'ModeInsert=0' '[Utilisateur]' \
    'Identifiant=demo-fitter' 'CodeArtisan=ART0042' '[Session]' 'AuthKey=' '[Configurateur]' \
    'Famille=A7' '[Update]' "Url=$address" 'CleDevis=' > "$config"
  printf 'previous lines' > "$lines"
  before=$(ls "$journals" 2>/dev/null | tail -n 1)

  ${runner:+"$runner"} "$module" "$(host_path "$lines")" "$(host_path "$config")" \
    > "$work/module.log" 2>&1 < /dev/null &
  pid=$!
  # The message comes once the session is open; the window stays.
  wait_for '[ -n "$(visible_window "^Module_Tavrel$")" ]' 600
  answer_message_boxes "$pid" 1 10
  wait_for '[ -z "$(visible_window "^Module_Tavrel$")" ]' 50
  main=$(visible_window "^Configurateur Tavrel")
  check "the window stays open after the message" test -n "$main"
  if [ -n "$main" ]; then
    sleep 0.5
    xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Return
  fi
  # The PDF question and where it went, then the end.
  answer_message_boxes "$pid" 5 120
  if kill -0 "$pid" 2>/dev/null; then
    echo "The module did not end; stopping it." >&2
    kill "$pid"
    sleep 3
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid"
  check "the run exits with code 0" test $? = 0
  check "nothing was handed to the browser or the shell" test ! -s "$work/opened"

  journal="$journals/$(ls "$journals" 2>/dev/null | tail -n 1)"
  check "the run left a journal of its own" test "$journal" != "$journals/$before"
  # Under Wine the shell fails on these addresses instead of opening them, as Windows would: the
  # journal's own record of what was handed over says more than the opener's.
  check "the journal records no address handed to the browser or the shell" \
    bash -c '! grep -q "Navigateur : " "$1"' _ "$journal"
  check "the journal says why the configurator was not opened" \
    grep -q "Configurateur non ouvert : .*" "$journal"
  # (The journal keeps no address's query or fragment.)
  check "the fitter was told the address is not a web address, with the address" \
    bash -c 'grep -A3 "Message : L.adresse du configurateur Tavrel n.est pas une adresse web" "$1" |
             grep -qF "Adresse : $2"' _ "$journal" "${address%%[#?]*}"
  check "the quote was still retrieved into the lines file" \
    bash -c '! grep -q "previous lines" "$1" && grep -q "<lignes>" "$1"' _ "$lines"
  check "the address is written back as the host gave it" \
    bash -c 'tr -d "\r" < "$1" | sed -n "/^\[Session\]/,/^\[/p" | grep -qxF "Url=$2"' \
    _ "$config" "$address"
done

checks_summary

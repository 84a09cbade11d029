#!/usr/bin/env bash
# Starts the built module as the host would, under a virtual display. With a wrong number of
# arguments the usage message must show, a user dismisses it with Enter, no main window appears
# and the exit code is 0. Two arguments that look like Qt's own options ("-reverse",
# "-style x") are still the host's two paths: the main window appears.
# Two paths with blanks, accents and letters outside the ANSI code page are two arguments too.
# Usage: wrong-argument-count.sh MODULE   (run under xvfb-run)
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1
runner=${TAVREL_MODULE_RUNNER:-}
failures=0

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

# COUNT, or 2:FIRST|SECOND
cases=("0" "1" "3" "2:lines.xml|-reverse" "2:-style|x.ini"
  '2:C:\Users\Poste été\Devis Łódź\lignes devis.xml|\\serveur\partage\Tavrel config.ini')
for case in "${cases[@]}"; do
  count=${case%%:*}
  args=()
  if [ "$count" = 2 ]; then
    IFS='|' read -r -a args <<<"${case#*:}"
  else
    for ((i = 1; i <= count; i++)); do args+=("/tmp/argument $i"); done
  fi
  # Not on the caller's output: Wine's own processes may outlive the module and keep it open.
  ${runner:+"$runner"} "$module" "${args[@]}" > /dev/null 2>&1 < /dev/null &
  pid=$!

  box=""
  for _ in $(seq 1 100); do
    box=$(window_named "Module_Tavrel")
    [ -n "$box" ] && break
    sleep 0.1
  done
  main=$(window_named "Configurateur Tavrel.*")
  if [ "$count" = 2 ]; then
    # The configuration named does not exist: the window shows, then says it is not configured.
    [ -z "$main" ] && { echo "FAIL: '${args[*]}': taken as another argument count, no main window"; failures=$((failures + 1)); }
  elif [ -n "$main" ]; then
    echo "FAIL: $count argument(s): the main window appeared"; failures=$((failures + 1))
  fi
  if [ -z "$box" ]; then
    echo "FAIL: $count argument(s): no message box appeared"
    failures=$((failures + 1))
    kill "$pid" 2>/dev/null
    continue
  fi
  text=$(xdotool getwindowname "$box")

  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $count argument(s): still running after the message was dismissed"
    kill "$pid"
    failures=$((failures + 1))
    continue
  fi
  wait "$pid"
  code=$?
  if [ "$code" != 0 ]; then
    echo "FAIL: $count argument(s): exit code $code"
    failures=$((failures + 1))
  else
    echo "ok: '${args[*]}': message box '$text' dismissed, exit code 0"
  fi
done

passed=$((${#cases[@]} - failures))
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# Runs the module as the host would, under the virtual display that xvfb-run gives it, and plays
# the fitter: the stand-in browser prices the quote, then, once the window takes a press, the
# button is pressed and every message box answered with Enter (Yes for the PDF question). Saves
# a screenshot of the window and of the first message box (and, with TAVREL_STEP_SCREENSHOT=1,
# of the window during the retrieval).
# Usage (under xvfb-run): drive-headless.sh MODULE LINES_FILE CONFIG_INI WORK_DIR
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build, started
# through it with the two paths as Windows paths, as a Windows host hands them over.
set -u
module=$1 lines=$2 config=$3 work=$4
here="$(cd "$(dirname "$0")" && pwd)"
runner=${TAVREL_MODULE_RUNNER:-}
host_path() { # Wine shows the Unix file system as drive Z:
  if [ -n "$runner" ]; then local p=$1; printf 'Z:%s' "${p//\//\\}"; else printf '%s' "$1"; fi
}

mkdir -p "$work/bin"
ln -sf "$here/stand-in-browser.sh" "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" TAVREL_BROWSER_LOG="$work/browser.log"
unset BROWSER DEFAULT_BROWSER
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
: > "$work/browser.log"

source "$here/window-usable.sh"
before_module_starts
# Through a file, not the caller's output: Wine's own processes may outlive the module, and
# would keep a pipe of the caller's open.
${runner:+"$runner"} "$module" "$(host_path "$lines")" "$(host_path "$config")" \
  > "$work/module.log" 2>&1 < /dev/null &
pid=$!

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
wait_for() { # condition, tenths of a second
  for _ in $(seq 1 "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

if ! wait_for '[ -n "$(visible_window "^Configurateur Tavrel")" ]' 150; then
  echo "The module's window did not appear." >&2
fi
if ! wait_for 'grep -q "lines added" "$work/browser.log"' 300; then
  echo "The stand-in browser did not price the quote." >&2
fi
# The opening may still be reading the browser's launch when the pricing is done. A window that
# never takes a press is not pressed: what it tells in a message box is answered below.
usable=0
wait_until_usable "$pid" 1 60 && usable=1
main=$(visible_window "^Configurateur Tavrel")
if [ -n "$main" ] && [ "$usable" = 1 ]; then
  sleep 0.5 # for the screenshot: the button drawn as usable has reached the display
  import -window "$main" "$work/screenshot.png" 2>/dev/null || true
  xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key --clearmodifiers Return
  # With TAVREL_STEP_SCREENSHOT=1 (and a service told to take its time), the window is taken
  # again while the retrieval waits, with its status line.
  if [ "${TAVREL_STEP_SCREENSHOT:-0}" = 1 ]; then
    sleep 1
    import -window "$main" "$work/step.png" 2>/dev/null || true
  fi
fi

# Answer each message box with Enter until the module has ended (two minutes at most).
source "$here/message-boxes.sh"
answer_message_boxes "$pid" 10 120 "$work/first-message.png"
if kill -0 "$pid" 2>/dev/null; then
  echo "The module did not end; stopping it." >&2
  kill "$pid"
  sleep 3
  kill -9 "$pid" 2>/dev/null # a program under Wine may not heed SIGTERM
fi
wait "$pid"
code=$?
cat "$work/module.log"
echo "$boxes" > "$work/message-boxes"
exit "$code"

# Source it in a script that plays the fitter under a virtual display.
# answer_message_boxes PID MAX SECONDS [SCREENSHOT]: answers each of the module's message boxes
# with Enter (Yes for the PDF question) until the module PID has ended, MAX boxes were answered
# or SECONDS have passed; the first box is saved to SCREENSHOT when one is named. Sets `boxes`
# to how many were answered. A key goes only to a box that still has the focus, never to the
# window behind it.
answer_message_boxes() {
  local pid=$1 max=$2 deadline=$((SECONDS + $3)) screenshot=${4:-} box
  boxes=0
  while kill -0 "$pid" 2>/dev/null && [ "$boxes" -lt "$max" ] && [ "$SECONDS" -lt "$deadline" ]; do
    box=$(xdotool search --onlyvisible --name "^Module_Tavrel$" 2>/dev/null | head -n 1)
    if [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null; then
      if [ "$boxes" = 0 ] && [ -n "$screenshot" ]; then
        sleep 0.3
        import -window "$box" "$screenshot" 2>/dev/null
      fi
      xdotool key --clearmodifiers Return
      boxes=$((boxes + 1))
      for _ in $(seq 1 50); do xdotool getwindowname "$box" >/dev/null 2>&1 || break; sleep 0.1; done
    else
      sleep 0.2
    fi
  done
}

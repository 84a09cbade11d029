# Source it in a script that plays the fitter under a virtual display: the fitter presses only
# once the window takes a press, which the run's journal tells (window_usable.py).
# journal_folder: where the module leaves its journals: under XDG_DATA_HOME for the Linux build,
#   in Wine's prefix when TAVREL_MODULE_RUNNER runs the Windows build.
# before_module_starts: call it right before starting the module; it remembers the newest
#   journal, so that the run's own is told from older ones.
# wait_until_usable PID TIMES SECONDS: waits until the window has become usable TIMES times (1
#   once the opening has ended, 2 once a reopening of the configurator has too…), for SECONDS
#   at most or until PID has ended; fails with the reason on stderr.
window_usable_script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window_usable.py"

journal_folder() {
  if [ -n "${TAVREL_MODULE_RUNNER:-}" ]; then
    (. "$(dirname "$window_usable_script")/../windows/wine-env.sh" &&
      echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Module_Tavrel/journal")
  else
    echo "${XDG_DATA_HOME:-$HOME/.local/share}/Module_Tavrel/journal"
  fi
}

before_module_starts() {
  journals_seen_in=$(journal_folder)
  journal_before=$(python3 "$window_usable_script" newest "$journals_seen_in")
}

wait_until_usable() { # pid, times, seconds
  # The Linux build, started directly, names its journal with the pid the script knows.
  local named=(named)
  [ -n "${TAVREL_MODULE_RUNNER:-}" ] && named=()
  python3 "$window_usable_script" wait "$journals_seen_in" "$journal_before" "$2" "$3" "$1" \
    "${named[@]}"
}

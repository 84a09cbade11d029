# Source this file (`. tools/windows/wine-env.sh`) before running the Windows build under Wine:
# it points Wine at the project's own prefix (a fresh 64-bit Windows outside the clone, made on
# first use), quietens it, and picks the French locale so that Windows is set up as on the
# fitters' machines (fr-FR, ANSI code page Windows-1252). `tavrel_wine PROGRAM.exe ARGS…` runs
# a program with that locale; tools/windows/wine-run.sh does the same as a command.
# It is sourced into interactive shells too, so it sets no shell options and never exits.

tavrel_wine_env() {
  local cache="${TAVREL_WINDOWS_CACHE:-/var/cache/tavrel-windows}"
  if [ -z "${TAVREL_WINEPREFIX:-}" ]; then
    # Wine refuses a prefix its user does not own: a user who cannot write the shared cache
    # gets one of their own.
    if mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ]; then
      TAVREL_WINEPREFIX="$cache/wine-$(id -u)"
    else
      TAVREL_WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/tavrel-windows/wine"
    fi
  fi
  export WINEPREFIX="$TAVREL_WINEPREFIX" WINEARCH=win64
  # -all: Wine's own diagnostics would drown the program's output. Mono and Gecko are never
  # needed and would ask to be downloaded on first start.
  export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  # Wine takes the Windows user locale from the Unix one: fr_FR.UTF-8 (install-toolchain.sh
  # generates it) makes a fitter's fr-FR Windows, code pages 1252 and 850, decimal comma;
  # without it Wine is en-US (1252 and 437, decimal point).
  if locale -a 2>/dev/null | grep -ix 'fr_FR.utf8' >/dev/null; then
    TAVREL_WINE_LOCALE=fr_FR.UTF-8
  else
    echo "Note: the fr_FR.UTF-8 locale is missing: Wine runs with another code page" >&2
    TAVREL_WINE_LOCALE=C.UTF-8
  fi
  export TAVREL_WINE_LOCALE

  # wineboot makes the prefix; the mark is written only once it has finished, so a prefix
  # left half-made by a killed start is made again.
  if [ ! -f "$WINEPREFIX/.tavrel-ready" ]; then
    echo "Making the Wine prefix $WINEPREFIX (a minute, once)" >&2
    mkdir -p "$WINEPREFIX"
    LC_ALL="$TAVREL_WINE_LOCALE" wineboot -i >/dev/null 2>&1 &&
      wineserver -w &&
      touch "$WINEPREFIX/.tavrel-ready" || {
      echo "wineboot failed for $WINEPREFIX" >&2
      return 1
    }
  fi
}

tavrel_wine() {
  LC_ALL="$TAVREL_WINE_LOCALE" wine "$@"
}

tavrel_wine_env

#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: wine-run.sh PROGRAM.exe [ARGS…]
# With TAVREL_WINE_DEPLOYED=1 the program is one of a deployed folder, run with no DLL path.
# With TAVREL_WINE_FRESH_SESSION=1 it gets a Wine session of its own (see the end).
# The toolchain file makes it CMake's emulator, so ctest runs the test .exe files through it.
# The Qt, pugixml and mingw runtime DLLs are found on Wine's search path, as they would be
# beside the program once deployed (tools/windows/deploy.sh). The exit code is the program's.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TAVREL_WINDOWS_PREFIX:-}" ]; then
  . "$here/env.sh"
fi
. "$here/wine-env.sh"

# Wine names Unix folders through its Z: drive.
windows_path() {
  local path="$1"
  echo "Z:${path//\//\\}"
}
runtime_dirs=(
  "$TAVREL_WINDOWS_PREFIX/bin"
  "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
  "$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")"
)
winepath_value=""
for dir in "${runtime_dirs[@]}"; do
  winepath_value+="$(windows_path "$dir");"
done
if [ "${TAVREL_WINE_DEPLOYED:-0}" = 1 ]; then
  # A deployed folder (tools/windows/deploy.sh) must run as it is shipped: no search path.
  unset WINEPATH
else
  export WINEPATH="$winepath_value${WINEPATH:-}"
fi

# Wine hands the Windows program no QT_* variable of the Linux side (they would be meant for
# the Linux Qt) but passes WINEQT_* as QT_*. A test's QT_* settings (QT_QPA_PLATFORM=offscreen,
# QT_LOGGING_RULES…) are meant for the program under test, so they go through, unless they name
# a platform or theme only the Linux Qt has.
for name in $(compgen -e | grep '^QT_' || true); do
  case "$name" in
    QT_QPA_PLATFORMTHEME | QT_QPA_PLATFORM_PLUGIN_PATH | QT_PLUGIN_PATH) continue ;;
    QT_QPA_PLATFORM)
      case "$QT_QPA_PLATFORM" in offscreen* | minimal* | windows*) ;; *) continue ;; esac ;;
  esac
  # An explicit WINEQT_ setting wins.
  if ! printenv "WINE$name" >/dev/null; then
    export "WINE$name=${!name}"
  fi
done
# A windowed program's qDebug and warnings would go to the Windows debugger only.
export WINEQT_FORCE_STDERR_LOGGING="${WINEQT_FORCE_STDERR_LOGGING:-1}"

# Wine's session (its server and desktop process) stays with the display it started on, and
# draws no window on another: a program meant for a new virtual display gets a session of its
# own when TAVREL_WINE_FRESH_SESSION=1.
if [ "${TAVREL_WINE_FRESH_SESSION:-0}" = 1 ]; then
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
fi

exec env LC_ALL="$TAVREL_WINE_LOCALE" wine "$@"

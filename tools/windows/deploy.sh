#!/usr/bin/env bash
# Lays out a folder that runs on Windows as it is: deploy.sh BUILD_DIR|PROGRAM.exe OUT_DIR
# Takes the .exe files of BUILD_DIR (e.g. build-windows-cross/src/app), the Qt plugins a
# windowed HTTPS program loads, and every DLL these need from the cross-built prefix and the
# mingw runtime, found by following their import tables as Windows' loader would.
# Qt finds plugins in these subfolders beside the program. A qt.conf names the program's folder
# as Qt's prefix: without it, Qt guesses its prefix from what lies around its DLL, and an empty
# ..\lib\libQt6Core.a beside the install folder (%LOCALAPPDATA%\Programs, or the parent of a
# folder chosen at install) would make it load plugins from ..\plugins first.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR|PROGRAM.exe OUT_DIR" >&2
  exit 2
fi
from="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -d "$from" ]; then
  mapfile -t programs < <(find "$from" -maxdepth 1 -name '*.exe' | sort)
  dir="$from"
else
  programs=("$from")
  dir="$(dirname "$from")"
fi
[ ${#programs[@]} -gt 0 ] || { echo "No .exe in $from" >&2; exit 1; }

# The DLLs must be those the programs were linked against: the Qt of the build's own cache,
# which is the current recipe's only until the recipe changes.
prefix=""
dir="$(realpath "$dir")"
while [ "$dir" != / ]; do
  if [ -f "$dir/CMakeCache.txt" ]; then
    qt_dir="$(sed -n 's/^Qt6_DIR:PATH=//p' "$dir/CMakeCache.txt")"
    [ -n "$qt_dir" ] && prefix="$(realpath "$qt_dir/../../..")"
    break
  fi
  dir="$(dirname "$dir")"
done
if [ -z "$prefix" ]; then
  . "$here/env.sh"
  prefix="$TAVREL_WINDOWS_PREFIX"
fi
[ -d "$prefix" ] || { echo "$prefix is missing: run tools/windows/build-deps.sh" >&2; exit 1; }

# Where the DLLs that are not Windows' own come from.
search_dirs=(
  "$prefix/bin"
  "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
  "$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")"
)
# The plugins windeployqt would take for Widgets and Network: the Windows platform, its native
# style, the image formats, TLS through Windows' own stack, and network status.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll)
for dir in imageformats networkinformation; do
  for plugin in "$prefix/plugins/$dir"/*.dll; do
    if [ -e "$plugin" ]; then
      plugins+=("$dir/$(basename "$plugin")")
    fi
  done
done

mkdir -p "$out"
printf '[Paths]\r\nPrefix = .\r\n' > "$out/qt.conf"
queue=()
for program in "${programs[@]}"; do
  cp "$program" "$out/"
  queue+=("$out/$(basename "$program")")
done
for plugin in "${plugins[@]}"; do
  if [ -f "$prefix/plugins/$plugin" ]; then
    mkdir -p "$out/$(dirname "$plugin")"
    cp "$prefix/plugins/$plugin" "$out/$plugin"
    queue+=("$out/$plugin")
  fi
done

# Breadth-first over import tables; a name found in none of the folders is a Windows DLL.
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${search_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$out/"
        queue+=("$out/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

echo "Deployed to $out:"
(cd "$out" && find . -type f | sort | sed 's|^\./|  |')

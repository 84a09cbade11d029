#!/usr/bin/env bash
# notices.py against Qt's configuration in the cross-built prefix (tools/windows/env.sh): it
# writes the notices with the configuration as it is, and stops at a bundled library the
# configuration names and the notices do not cover.
#   notices.sh
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"

. "$repo/tests/common/checks.sh"
. "$repo/tools/windows/env.sh" || exit 1

work="$(mktemp -d /tmp/tavrel-notices.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The prefix as notices.py reads it: its licence texts, its bundled libraries' CMake packages
# and its configuration (mkspecs), the last one copied, to be changed.
prefix="$work/prefix"
mkdir -p "$prefix/lib/cmake" "$prefix/mkspecs" "$work/folder/platforms" "$work/folder/styles"
ln -s "$TAVREL_WINDOWS_PREFIX/share" "$prefix/share"
for package in "$TAVREL_WINDOWS_PREFIX"/lib/cmake/Qt6Bundled*; do
  ln -s "$package" "$prefix/lib/cmake/"
done
cp "$TAVREL_WINDOWS_PREFIX"/mkspecs/*.pri "$prefix/mkspecs/"
cp -r "$TAVREL_WINDOWS_PREFIX/mkspecs/modules" "$prefix/mkspecs/"
touch "$work/folder/platforms/qwindows.dll" "$work/folder/styles/qwindowsvistastyle.dll"
notices() { python3 "$repo/tools/windows/notices.py" "$prefix" "$work/folder" 2> "$work/error"; }

check "the notices are written with Qt's configuration as it is" notices
notice="$(tr -d '\r' < "$work/folder/THIRD-PARTY-NOTICES.txt")"
check "they name the plugin folders shipped, and no other" \
  grep -q "DLLs in platforms and styles)" <<< "$notice"
check "they carry the sentence libjpeg's licence asks of the documentation" \
  grep -qx "  *This software is based in part on the work of the Independent JPEG Group." <<< "$notice"
echo "QT.gui.disabled_features += system-webp" >> "$prefix/mkspecs/modules/qt_lib_gui.pri"
refused_naming_it() { ! notices && grep -q "own copy of webp" "$work/error"; }
check "a bundled library of the configuration with no notice stops them, named" refused_naming_it
checks_summary

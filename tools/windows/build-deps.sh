#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows, the Qt and pugixml the module links against, from Debian's
# own source packages, into a prefix of the cache folder outside the clone (tools/windows/env.sh
# names it). A prefix that already exists is complete: the build goes to a staging folder and is
# renamed into place only at the very end. A killed build resumes from its work folder.
# Run tools/windows/install-toolchain.sh first. About 25 minutes on 2 cores; 2 GB while building.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh"
prefix="$TAVREL_WINDOWS_PREFIX"
jobs="${TAVREL_WINDOWS_JOBS:-$(nproc)}"

if [ -d "$prefix" ]; then
  echo "Windows Qt and pugixml: $prefix (up to date)"
  exit 0
fi

mkdir -p "$TAVREL_WINDOWS_CACHE"
# One build at a time: two would share a work folder, or prune what the other is building.
exec 9>"$TAVREL_WINDOWS_CACHE/.lock"
flock 9
if [ -d "$prefix" ]; then
  echo "Windows Qt and pugixml: $prefix (built meanwhile)"
  exit 0
fi

work="$TAVREL_WINDOWS_CACHE/work-$(basename "$prefix")"
stage="$work/stage"
mkdir -p "$work"
started=$SECONDS

# Unpacks a source package with Debian's patches applied: for Qt they are security fixes
# (HSTS header parsing, QDnsLookup, text layout) that the module's network stack wants.
# Unpacked beside and renamed, so a half-unpacked tree is never taken for a whole one.
fetch_source() {
  local package="$1" version="$2" into="$3"
  [ -d "$into" ] && return
  rm -rf "$into.fetch"
  mkdir "$into.fetch"
  (cd "$into.fetch" && apt-get source -q -o APT::Sandbox::User=root "$package=$version")
  mv "$(find "$into.fetch" -mindepth 1 -maxdepth 1 -type d)" "$into"
  rm -rf "$into.fetch"
}

fetch_source qt6-base "$TAVREL_QT_SOURCE_VERSION" "$work/qtbase"
fetch_source pugixml "$TAVREL_PUGIXML_SOURCE_VERSION" "$work/pugixml"

# Debian's tarball leaves out the tablet API headers (their licence forbids changes). Wine
# ships LGPL ones of the same API; the windows platform plugin includes them from here. Wine's
# wintab.h leans on two macros of Wine's own windef.h and on the original header's API.
wintab_dir="$(dirname "$(dpkg -L libwine-dev | grep '/windows/wintab\.h$')")"
mkdir -p "$work/qtbase/src/3rdparty/wintab"
cat >"$work/qtbase/src/3rdparty/wintab/wintab.h" <<HEADER
#ifndef API
#define API WINAPI
#endif
#ifndef DECL_WINELIB_TYPE_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(name) name##W
#else
#define WINELIB_NAME_AW(name) name##A
#endif
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "$wintab_dir/wintab.h"
HEADER
echo "#include \"$wintab_dir/pktdef.h\"" >"$work/qtbase/src/3rdparty/wintab/pktdef.h"

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON)

if [ ! -f "$work/qtbase-build/build.ninja" ]; then
  qt_options=(
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    # Only what the module uses: Core, Gui, Widgets, Network, Test.
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
    # OpenGL off through configure's own switch: FEATURE_opengl=OFF alone leaves Windows'
    # dynamic OpenGL on, and the windows platform plugin then fails to compile.
    -DINPUT_opengl=no
    # Debian's patches make this Android tool build in every cross build.
    -DFEATURE_androiddeployqt=OFF
    # TLS through Windows' own stack and certificate store: no OpenSSL DLLs to ship.
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
    # Qt's bundled copies, so that nothing is looked for in the mingw system folder.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    # Qt 6.4 builds the DirectWrite font engine only with Direct2D on; 1.1 off keeps the
    # separate direct2d platform plugin out.
    -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
  )
  cmake -S "$work/qtbase" -B "$work/qtbase-build" "${cross[@]}" "${qt_options[@]}"
fi
cmake --build "$work/qtbase-build" --parallel "$jobs"

if [ ! -f "$work/pugixml-build/build.ninja" ]; then
  cmake -S "$work/pugixml" -B "$work/pugixml-build" "${cross[@]}" -DPUGIXML_BUILD_TESTS=OFF
fi
cmake --build "$work/pugixml-build" --parallel "$jobs"

# Staged under DESTDIR, so that the installed files already name the final prefix.
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$work/qtbase-build"
DESTDIR="$stage" cmake --install "$work/pugixml-build"
# The licence texts of Qt, of the third-party code Qt compiles in and of pugixml go with the
# prefix: the release's notices are taken from them, and the source trees are deleted below.
python3 "$here/collect-licences.py" "$work/qtbase" "$stage$prefix/share/licences/qtbase"
python3 "$here/collect-licences.py" "$work/pugixml" "$stage$prefix/share/licences/pugixml"
mv "$stage$prefix" "$prefix"
rm -rf "$work"

# Prefixes and work folders of other recipes are of no further use; keep them with
# TAVREL_WINDOWS_KEEP_OLD=1.
if [ "${TAVREL_WINDOWS_KEEP_OLD:-0}" != 1 ]; then
  for old in "$TAVREL_WINDOWS_CACHE"/qt-* "$TAVREL_WINDOWS_CACHE"/work-qt-*; do
    if [ -e "$old" ] && [ "$old" != "$prefix" ]; then
      rm -rf "$old"
    fi
  done
fi

echo "Windows Qt and pugixml: $prefix (built in $(((SECONDS - started) / 60)) min)"

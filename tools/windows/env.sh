# Source this file (`. tools/windows/env.sh`) to get the Windows build's paths:
#   TAVREL_WINDOWS_CACHE   the cache folder, outside the clone (default /var/cache/tavrel-windows)
#   TAVREL_WINDOWS_PREFIX  the cross-built Qt and pugixml for the current recipe
# The prefix's name carries a hash of what it is built from (build-deps.sh, the toolchain file,
# the source package versions and the cross compiler's version), so a changed recipe names a new
# prefix and an unchanged one finds the cache it built before.
# It is sourced into interactive shells too, so it sets no shell options and never exits.

tavrel_windows_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The newest version of a source package that `apt-get source` can fetch.
tavrel_newest_source_version() {
  local newest="" version
  for version in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
    if [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; then
      newest="$version"
    fi
  done
  [ -n "$newest" ] && echo "$newest"
}

tavrel_windows_env() {
  TAVREL_WINDOWS_CACHE="${TAVREL_WINDOWS_CACHE:-/var/cache/tavrel-windows}"
  # The target Qt must be the host Qt's own version: its moc output and build files are shared.
  TAVREL_QT_SOURCE_VERSION="$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null)" || {
    echo "qt6-base-dev is not installed: run tools/windows/install-toolchain.sh" >&2
    return 1
  }
  TAVREL_PUGIXML_SOURCE_VERSION="$(tavrel_newest_source_version pugixml)" || {
    echo "No pugixml source package: run tools/windows/install-toolchain.sh" >&2
    return 1
  }
  local compiler
  compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null)" || {
    echo "The cross compiler is not installed: run tools/windows/install-toolchain.sh" >&2
    return 1
  }
  local recipe
  recipe="$(
    {
      cat "$tavrel_windows_dir/build-deps.sh" "$tavrel_windows_dir/mingw-w64.cmake" \
        "$tavrel_windows_dir/collect-licences.py"
      echo "qt6-base $TAVREL_QT_SOURCE_VERSION"
      echo "pugixml $TAVREL_PUGIXML_SOURCE_VERSION"
      echo "g++-mingw-w64-x86-64-posix $compiler"
    } | sha256sum | cut -c1-12
  )"
  TAVREL_WINDOWS_PREFIX="$TAVREL_WINDOWS_CACHE/qt-${TAVREL_QT_SOURCE_VERSION%%+*}-$recipe"
  export TAVREL_WINDOWS_CACHE TAVREL_WINDOWS_PREFIX TAVREL_QT_SOURCE_VERSION \
    TAVREL_PUGIXML_SOURCE_VERSION
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  # Run rather than sourced: print the settings for `eval "$(bash tools/windows/env.sh)"`.
  set -euo pipefail
  tavrel_windows_env
  for name in TAVREL_WINDOWS_CACHE TAVREL_WINDOWS_PREFIX; do
    printf 'export %s=%q\n' "$name" "${!name}"
  done
else
  tavrel_windows_env
  if [[ $- == *i* ]] && [ -n "${TAVREL_WINDOWS_PREFIX:-}" ] && [ ! -d "$TAVREL_WINDOWS_PREFIX" ]; then
    echo "Note: $TAVREL_WINDOWS_PREFIX is not built yet: run tools/windows/build-deps.sh" >&2
  fi
fi

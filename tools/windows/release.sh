#!/usr/bin/env bash
# Makes the Windows release of the checked-out commit:
#   release.sh OUT_DIR [-DVAR=VALUE…]
# leaves in OUT_DIR Module_Tavrel-<version>.msi, the per-user installer, and Module_Tavrel/, the
# folder it installs, with SHA256SUMS. The -D settings go to CMake: the production sites are
# the defaults, and the tests make a release pointed at a local service this way.
#
# The build is the tested one, in Release: mingw-w64 and the cross-built Qt (TLS through
# Schannel), laid out by deploy.sh, stripped, with the third-party notices beside the program.
# Signed when TAVREL_SIGN_PFX (and TAVREL_SIGN_PASSWORD) are set (see sign.sh); unsigned, and
# said so, otherwise.
#
# Version: the project's (CMakeLists.txt) with the release's own third field, the number of
# commits in the history of HEAD (TAVREL_RELEASE_NUMBER): Windows Installer compares only three
# fields, and each commit of the main line counts one more than the one before.
#
# Reproducible: the times are the commit's (SOURCE_DATE_EPOCH, also every PE time stamp), the
# build folder's and the clone's paths are mapped away, the installer's identifiers follow from
# the version and its contents. The build folder (TAVREL_RELEASE_BUILD_DIR, default
# build-release) is emptied first, unless TAVREL_RELEASE_INCREMENTAL=1 (for tests that make a
# second version of a release: only what the new settings change is built again).
set -euo pipefail

usage() {
  echo "usage: $0 OUT_DIR [-DVAR=VALUE…]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
out="$1"
shift
for setting in "$@"; do
  [[ "$setting" == -D?*=* ]] || usage
done

cd "$(dirname "$0")/../.."
repo="$(pwd)"
started=$SECONDS

tools/windows/install-toolchain.sh
tools/windows/build-deps.sh
. tools/windows/env.sh

if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
  echo "A shallow clone counts too few commits for the version: fetch the whole history" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
release_number="${TAVREL_RELEASE_NUMBER:-$(git rev-list --count HEAD)}"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Note: the working tree has uncommitted changes; this release is not the commit's." >&2
fi

build="${TAVREL_RELEASE_BUILD_DIR:-$repo/build-release}"
mkdir -p "$out"
out="$(realpath "$out")"
if [ "${TAVREL_RELEASE_INCREMENTAL:-0}" != 1 ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
build="$(realpath "$build")"

# No path of this machine goes into the program: sources and generated files are named
# relative to the clone and the build folder.
prefix_maps="-ffile-prefix-map=$repo/=./ -ffile-prefix-map=$build/=./"
cmake -S . -B "$build" -G Ninja --toolchain "$repo/tools/windows/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$prefix_maps" \
  -DTAVREL_RELEASE_NUMBER="$release_number" "$@" > "$build/configure.log" ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"${TAVREL_WINDOWS_JOBS:-2}" --target Module_Tavrel

# The version Windows sees, as the resource has it: "3,2,N,0" and "3.02.N".
resource="$build/src/app/Module_Tavrel.rc"
msi_version="$(sed -n 's/^FILEVERSION \([0-9]*\),\([0-9]*\),\([0-9]*\),0$/\1.\2.\3/p' "$resource")"
version="$(sed -n 's/.*"FileVersion", "\(.*\)"$/\1/p' "$resource")"

folder="$out/Module_Tavrel"
msi="$out/Module_Tavrel-$version.msi"
rm -rf "$folder" "$msi"
tools/windows/deploy.sh "$build/src/app/Module_Tavrel.exe" "$folder" > "$build/deploy.log"
mapfile -t programs < <(cd "$folder" && find . -type f \( -name '*.exe' -o -name '*.dll' \) |
  sed 's|^\./||' | LC_ALL=C sort)
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip --strip-unneeded "$folder/$program"
done
# The linker stamps the time it ran into the header and the export directory, and strip keeps
# it: each Qt DLL would carry the hour its prefix was built. Every stamp becomes the commit's,
# before signing, which covers them.
python3 tools/windows/pe_image.py stamp "$SOURCE_DATE_EPOCH" "${programs[@]/#/$folder/}"
python3 tools/windows/notices.py "$TAVREL_WINDOWS_PREFIX" "$folder"

signed=0
if [ -n "${TAVREL_SIGN_PFX:-}" ]; then
  (cd "$folder" && "$repo/tools/windows/sign.sh" "${programs[@]}")
  signed=1
fi
find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
python3 tools/windows/make-msi.py "$folder" "$msi_version" src/app/windows/Module_Tavrel.ico "$msi"
if [ "$signed" = 1 ]; then
  tools/windows/sign.sh "$msi"
fi
touch -d "@$SOURCE_DATE_EPOCH" "$msi"
(cd "$out" && find Module_Tavrel -type f | LC_ALL=C sort | xargs -d '\n' sha256sum \
  > SHA256SUMS && sha256sum "$(basename "$msi")" >> SHA256SUMS)

megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f MB (%d bytes)", b / 1000000, b }'; }
echo
echo "Module_Tavrel $version (Windows Installer $msi_version), commit $(git rev-parse --short HEAD)"
echo "  installer:        $msi"
echo "                    $(megabytes "$(stat -c %s "$msi")"), sha256 $(sha256sum "$msi" | cut -d' ' -f1)"
echo "  installed folder: $folder"
echo "                    $(megabytes "$(du -sb "$folder" | cut -f1)") in $(find "$folder" -type f | wc -l) files"
echo "  program:          sha256 $(sha256sum "$folder/Module_Tavrel.exe" | cut -d' ' -f1)"
echo "  every file:       $out/SHA256SUMS"
echo "  made in $((SECONDS - started)) s"
if [ "$signed" = 1 ]; then
  echo "  signed with the certificate of $TAVREL_SIGN_PFX"
else
  cat >&2 <<'WARNING'

  ***************************************************************************************
  *  UNSIGNED: TAVREL_SIGN_PFX is not set. Windows will warn about an unknown publisher  *
  *  (SmartScreen) on every PC. Do not hand this installer out as a release.            *
  ***************************************************************************************
WARNING
fi

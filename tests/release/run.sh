#!/usr/bin/env bash
# The Windows release, made by tools/windows/release.sh as a shop gets it and tested:
# - twice, signed with a throwaway certificate made here, in two clean build folders: the
#   installers, programs and DLLs must be the same bytes;
# - every program, DLL and the installer carry a signature osslsigncode verifies;
# - the program says what it is (version with the release's number, icon 16 to 256 px), the
#   installer has that version, and every DLL shipped has its notice;
# - an unsigned build of the same commit, which tools/windows/check-release.sh must find to be
#   the signed release's;
# - a next version (its number one more), unsigned, which the release must say loudly;
# - the installer against Windows Installer's rules for a per-user package (package-rules.sh);
# - then installed under Wine (installed.sh): the whole job from the installed copy, the same
#   version again, the same version with other contents, the upgrade, the uninstall.
# Each release talks to the local substitute service on the Linux test build's port, so that
# the job's files can be compared with that build's (build-test, built first).
# Usage: tests/release/run.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
repo="$(pwd)"
here="$repo/tests/release"

. "$repo/tests/common/checks.sh"
finish() {
  checks_summary
  exit
}

reference="$repo/build-test/src/app/Module_Tavrel_local"
port="$(sed -n 's/^TAVREL_LOCAL_PORT:STRING=//p' "$repo/build-test/CMakeCache.txt" 2>/dev/null)"
if [ ! -x "$reference" ] || [ -z "$port" ]; then
  echo "$reference is missing: build the Linux tests first (cmake --build build-test)" >&2
  exit 1
fi
local_site="http://127.0.0.1:$port"
sites=()
for site in SERVICE_ORIGIN CREATION_CONFIGURATOR EQUIPMENT_CONFIGURATOR PARTITION_CONFIGURATOR \
  GATEWAY_ORIGIN; do
  sites+=("-DTAVREL_${site}=$local_site")
done

work="$(mktemp -d /tmp/tavrel-release.XXXXXX)"
trap 'rm -rf "$work"' EXIT
builds="$repo/build-release-check"
"$here/certificate.sh" "$work/certificate"
export TAVREL_SIGN_PFX="$work/certificate/signing.pfx"
TAVREL_SIGN_PASSWORD="$(cat "$work/certificate/password")"
export TAVREL_SIGN_PASSWORD

release() { # name, build folder's name, release.sh arguments...
  local name=$1 build=$2
  shift 2
  local started=$SECONDS
  TAVREL_RELEASE_BUILD_DIR="$builds/$build" tools/windows/release.sh "$work/$name" "$@" \
    > "$work/$name.log" 2>&1
  local code=$?
  cat "$work/$name.log"
  echo "release $name: $((SECONDS - started)) s"
  return "$code"
}

echo "=== Two releases of this commit, signed, in two clean build folders"
check "first release is made" release first a "${sites[@]}" || finish
check "second release is made" release second b "${sites[@]}" || finish
number="$(git rev-list --count HEAD)"
msi_name="$(cd "$work/first" && ls Module_Tavrel-*.msi)"
check "the installer is named with the version and the release's number" \
  test "$msi_name" = "Module_Tavrel-3.02.$number.msi"
check "both installers are the same bytes" cmp "$work/first/$msi_name" "$work/second/$msi_name"
check "both installed folders are the same bytes" \
  diff -r "$work/first/Module_Tavrel" "$work/second/Module_Tavrel"
check "no path of the build machine inside the program" \
  bash -c '! grep -aqE "$1|$2|build-release" "$3"' _ "$repo" "$builds" \
  "$work/first/Module_Tavrel/Module_Tavrel.exe"
check "the program and its DLLs are stripped" \
  bash -c 'for f in "$1"/*.exe "$1"/*.dll; do
             if x86_64-w64-mingw32-objdump -h "$f" | grep -q "\.debug_"; then
               echo "debug sections in $f"; exit 1; fi
           done' _ "$work/first/Module_Tavrel"
check "the release carries no switch that faults on purpose" \
  "$here/no-fault-switch.sh" "$work/first/Module_Tavrel" "$reference"

echo "=== Signatures"
signed_files() { find "$work/first/Module_Tavrel" -name '*.exe' -o -name '*.dll' | sort; }
check "every program and DLL has a signature osslsigncode verifies" \
  bash -c 'count=0
           while read -r f; do
             osslsigncode verify -CAfile "$1" "$f" > "$2/verify.log" 2>&1 ||
               { echo "not verified: $f"; cat "$2/verify.log"; exit 1; }
             count=$((count + 1))
           done
           [ "$count" -gt 10 ]' _ "$work/certificate/certificate.pem" "$work" < <(signed_files)
check "the installer has a signature osslsigncode verifies" \
  osslsigncode verify -CAfile "$work/certificate/certificate.pem" "$work/first/$msi_name"
check "a signature by another certificate is refused" \
  bash -c '! osslsigncode verify -CAfile /etc/ssl/certs/ca-certificates.crt "$1" > /dev/null 2>&1' \
  _ "$work/first/$msi_name"

echo "=== Checked against the source as anyone can, with an unsigned build of it"
# Built again in the second release's folder, with nothing left to compile: the same build,
# only not signed.
(unset TAVREL_SIGN_PFX && TAVREL_RELEASE_INCREMENTAL=1 release unsigned b "${sites[@]}")
check "check-release.sh finds the signed release to be the unsigned build's" \
  tools/windows/check-release.sh "$work/first/$msi_name" "$work/unsigned"
printf 'x' >> "$work/unsigned/Module_Tavrel/THIRD-PARTY-NOTICES.txt"
check "check-release.sh tells a file that differs" \
  bash -c '! "$@" > /dev/null' _ tools/windows/check-release.sh "$work/first/$msi_name" "$work/unsigned"

echo "=== What the program and the installer say they are"
resources="$(python3 tools/windows/pe_image.py show "$work/first/Module_Tavrel/Module_Tavrel.exe")"
check "the program's version is the project's with the release's number" \
  grep -qx "version 3.2.$number.0" <<< "$resources"
check "the program's icon holds 16 to 256 px" \
  grep -qx "icon 16 20 24 32 40 48 64 128 256" <<< "$resources"
properties="$(msiinfo export "$work/first/$msi_name" Property | tr -d '\r')"
check "the installer's version is the program's" \
  grep -qxP "ProductVersion\t3.2.$number" <<< "$properties"
# The summary's word count (msiinfo's "Source") has 8 when no elevation is needed.
word_count="$(msiinfo suminfo "$work/first/$msi_name" | sed -n 's/^Source: \([0-9]*\).*/\1/p')"
check "the installer installs per user, without administrator rights" \
  bash -c '! grep -qP "^ALLUSERS\t" <<< "$1" && (( $2 & 8 ))' _ "$properties" "$word_count"
# wixl writes the Shortcut table always: its three header lines and no row.
check "the installer makes no shortcut" \
  test "$(msiinfo export "$work/first/$msi_name" Shortcut | wc -l)" = 3
check "each DLL shipped is named in the third-party notices, each text named there exists" \
  bash -c 'cd "$1" && notice=$(tr -d "\r" < THIRD-PARTY-NOTICES.txt)
           for dll in $(find . -name "*.dll" -printf "%f\n"); do
             case "$dll" in
               q*.dll) dir=$(dirname "$(find . -name "$dll" | head -n 1)")
                       grep -q "${dir#./}" <<< "$notice" || { echo "no notice: $dll"; exit 1; } ;;
               *) grep -qF "$dll" <<< "$notice" || { echo "no notice: $dll"; exit 1; } ;;
             esac
           done
           for text in $(sed -n "s/.*\(licences\/[^ ,)]*\).*/\1/p" <<< "$notice"); do
             [ -s "$text" ] || { echo "missing: $text"; exit 1; }
           done' _ "$work/first/Module_Tavrel"

check "notices.py stops at a bundled library of Qt's configuration that has no notice" \
  "$here/notices.sh"

# The installer's summary carries the time its tools ran at, under a clock stopped at the
# commit's; a cold wixl that takes a second to start must not shift it.
dated_at() { # package, seconds since 1970
  local expected
  expected="$(TZ=UTC date -d "@$2" '+%a %b %e %H:%M:%S %Y')"
  [ "$(TZ=UTC msiinfo suminfo "$1" | grep -cxE "(Created|Last saved): $expected")" = 2 ]
}
slow_start_package() {
  local dir="$work/slow-start"
  mkdir -p "$dir/bin" "$dir/folder"
  printf '#!/bin/sh\nsleep 1.5\nexec %s "$@"\n' "$(command -v wixl)" > "$dir/bin/wixl"
  chmod +x "$dir/bin/wixl"
  echo "notice" > "$dir/folder/notice.txt"
  PATH="$dir/bin:$PATH" SOURCE_DATE_EPOCH=1577836800 python3 tools/windows/make-msi.py \
    "$dir/folder" 3.2.1 src/app/windows/Module_Tavrel.ico "$dir/package.msi" > /dev/null &&
    dated_at "$dir/package.msi" 1577836800
}
check "the installer is dated at the commit" \
  dated_at "$work/first/$msi_name" "$(git log -1 --format=%ct)"
check "an installer whose tools start slowly is dated at SOURCE_DATE_EPOCH all the same" \
  slow_start_package

echo "=== Windows Installer's rules, read from the installer's tables"
check "the installer meets the rules for a per-user package (package-rules.sh)" \
  "$here/package-rules.sh" "$work/first/$msi_name" "$work/first/Module_Tavrel" "$work/unsigned/$msi_name"

echo "=== The next version, unsigned"
next=$((number + 1))
# Only the version resource changes: the second release's build folder is built again.
(unset TAVREL_SIGN_PFX && TAVREL_RELEASE_INCREMENTAL=1 release next b "${sites[@]}" \
  -DTAVREL_RELEASE_NUMBER="$next")
check "the next version's release is made" test -f "$work/next/Module_Tavrel-3.02.$next.msi"
check "the unsigned release says so loudly" grep -q "UNSIGNED" "$work/next.log"
check "its program carries no signature" \
  bash -c '! osslsigncode verify "$1" > /dev/null 2>&1' _ "$work/next/Module_Tavrel/Module_Tavrel.exe"

echo "=== Installed under Wine"
check "the release installs, does the whole job, upgrades and uninstalls under Wine" \
  "$here/installed.sh" "$work/first" "$work/next" "$port" "$reference" "$work/unsigned"

rm -rf "$builds"
finish

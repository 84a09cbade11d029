#!/usr/bin/env bash
# Checks a Windows release against the source:
#   check-release.sh RELEASE.msi MINE_DIR
# MINE_DIR is what tools/windows/release.sh made, unsigned, from the release's commit with the
# release's settings. Every file the installer holds must be the one built here: the same
# bytes, or, for a signed program or DLL, the same bytes once both are given the same signature
# (osslsigncode's removal of it leaves the file as signing made it, padded and with its
# checksum, whoever signed). The installer's tables must be the same too.
set -euo pipefail
msi="$(realpath "$1")" mine="$(realpath "$2")"
[ -d "$mine/Module_Tavrel" ] || { echo "$mine is not an output of release.sh" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
msiextract -C "$work/theirs" "$msi" > /dev/null
theirs="$work/theirs/Programs/Module_Tavrel"

# A signature made here with a throwaway key, to be removed again.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=check" \
  -keyout "$work/key.pem" -out "$work/certificate.pem" 2> /dev/null
without_signature() { # file, out
  rm -f "$2"
  osslsigncode remove-signature -in "$1" -out "$2" > /dev/null
}

differ=0
(cd "$mine/Module_Tavrel" && find . -type f | LC_ALL=C sort) > "$work/mine.list"
(cd "$theirs" && find . -type f | LC_ALL=C sort) > "$work/theirs.list"
if ! diff "$work/mine.list" "$work/theirs.list"; then
  echo "DIFFERENT: the installer holds other files than the build"
  differ=1
fi
while read -r file; do
  [ -f "$theirs/$file" ] || continue
  if cmp -s "$mine/Module_Tavrel/$file" "$theirs/$file"; then
    echo "same bytes:            $file"
  elif without_signature "$theirs/$file" "$work/theirs.bare" 2> /dev/null &&
    rm -f "$work/mine.signed" &&
    osslsigncode sign -certs "$work/certificate.pem" -key "$work/key.pem" -h sha256 \
      -in "$mine/Module_Tavrel/$file" -out "$work/mine.signed" > /dev/null &&
    without_signature "$work/mine.signed" "$work/mine.bare" &&
    cmp -s "$work/mine.bare" "$work/theirs.bare"; then
    echo "same but its signature: $file"
  else
    echo "DIFFERENT:             $file"
    differ=1
  fi
done < "$work/mine.list"

# The installer's tables, but for what depends on the signatures: the files' sizes and hashes,
# the ProductCode and the summary's package code, which are hashes of what the package holds
# (its files are compared above).
mine_msi="$(ls "$mine"/Module_Tavrel-*.msi)"
table() { # msi, name
  case "$2" in
    File) msiinfo export "$1" File | cut -f 1-3,5- ;;
    Property) msiinfo export "$1" Property | grep -v '^ProductCode'$'\t' ;;
    *) msiinfo export "$1" "$2" ;;
  esac
}
for table in $(msiinfo tables "$msi" | grep -vx 'MsiFileHash\|_SummaryInformation' | LC_ALL=C sort); do
  if ! cmp -s <(table "$msi" "$table") <(table "$mine_msi" "$table"); then
    echo "DIFFERENT installer table: $table"
    differ=1
  fi
done

if [ "$differ" = 0 ]; then
  echo "The release is this source's build."
else
  echo "The release is NOT this source's build." >&2
  exit 1
fi

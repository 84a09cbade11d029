#!/usr/bin/env bash
# The installer against Windows Installer's rules for a per-user package (its ICE validation,
# which does not run on Debian), each read from the package's own tables by rules.py:
#   package-rules.sh PACKAGE.msi FOLDER OTHER.msi
# FOLDER is what the package installs; OTHER.msi a package of the same version with other
# contents (the unsigned build of the same commit).
set -uo pipefail
msi=$1 folder=$2 other=$3
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/../common/checks.sh"

rule() { python3 "$here/rules.py" "$1" "$msi" "$folder"; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

check "ICE03: every file and folder name is a valid short name or has one" rule ICE03
check "ICE30: no two files or folders of one folder share a name, short or long" rule ICE30
check "ICE38: every component in the profile is keyed by a value under HKCU" rule ICE38
check "ICE57: no component mixes per-user and per-machine data" rule ICE57
check "ICE60: every file with a version has a language" rule ICE60
check "ICE64: every folder the package makes in the profile is removed on uninstall" rule ICE64
check "code page: the tables' strings are Windows-1252 and the package says so" rule codepage
check "file versions: each program and DLL has its version resource's version and language" \
  rule file-versions
check "same version: the upgrade takes an installed product of the same version" \
  rule same-version-upgrade
check "same version: a build with other contents has another ProductCode" \
  bash -c '[ -n "$1" ] && [ -n "$2" ] && [ "$1" != "$2" ]' _ "$(product_code "$msi")" \
  "$(product_code "$other")"
check "installed programs: no repair, the maker's site, the install folder" \
  rule installed-programs-entry

checks_summary

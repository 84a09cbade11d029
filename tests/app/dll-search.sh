#!/usr/bin/env bash
# Under Wine: a DLL planted in the current folder, which is neither the program's nor a system
# one, is not loaded by name after the module's restriction of the DLL search. Without the
# restriction it is (shown each run, so that the test is seen to catch the fault).
# Usage: dll-search.sh DLL_SEARCH_PROBE.exe PLANTED.dll
set -u
probe=$1 planted=$2
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../common/checks.sh"
work=$(mktemp -d /tmp/tavrel-dll-search.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The probe alone in its folder, the plant in the folder it is started in.
mkdir -p "$work/program" "$work/current"
cp "$probe" "$work/program/"
cp "$planted" "$work/current/tavrel_planted.dll"
probe_in_current() {
  (cd "$work/current" &&
    "$here/../../tools/windows/wine-run.sh" "$work/program/$(basename "$probe")" "$@" \
      < /dev/null 2>&1 | tr -d '\r')
}

check "without the restriction, the DLL planted in the current folder is loaded" \
  test "$(probe_in_current tavrel_planted.dll)" = "loaded"
check "after the module's restriction, it is not" \
  test "$(probe_in_current --restricted tavrel_planted.dll)" = "not loaded"
check "a system DLL is still loaded by name" \
  test "$(probe_in_current --restricted dbghelp.dll)" = "loaded"

checks_summary

#!/usr/bin/env bash
# Every program and DLL of an installed folder as Windows expects it (rules.py):
#   programs.sh FOLDER EPOCH
# EPOCH, the commit's time, the only time stamp allowed besides zero.
set -uo pipefail
folder=$1 epoch=$2
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/../common/checks.sh"

rule() { python3 "$here/rules.py" "$1" "$folder" "$epoch"; }

check "every time stamp (header, export, debug and resource directories) is the commit's or 0" \
  rule time-stamps
check "ASLR: every program and DLL moves (dynamic base) and has its relocations" rule aslr
check "every program and DLL takes high-entropy (64-bit) addresses" rule high-entropy-va
check "DEP: every program and DLL is NX compatible" rule dep
check "the program's manifest: asInvoker, Windows 10 and 11, per-monitor DPI v2, ANSI code page" \
  rule manifest
check "the program is terminal-server aware" rule terminal-server-aware

checks_summary

#!/usr/bin/env bash
# The test builds' local module can be made to fault on purpose (src/app/FaultOnPurpose.h); the
# release must not carry that switch: no program or DLL of the release folder holds its name.
# CONTROL is a test build's local module, which must hold it: the search finds it where it is.
# Usage: no-fault-switch.sh RELEASE_FOLDER CONTROL
set -uo pipefail
folder=$1 control=$2
name=TAVREL_FAULT_ON_PURPOSE

if ! grep -qaF "$name" "$control"; then
  echo "$control does not hold $name: the search would find nothing anywhere" >&2
  exit 1
fi
found=0
while read -r file; do
  if grep -qaF "$name" "$file"; then
    echo "$file holds $name" >&2
    found=1
  fi
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \))
exit "$found"

#!/usr/bin/env bash
# Builds the module and its tests for Windows (build-deps.sh makes the Windows Qt once, into its
# cache) and runs the tests under Wine: each QtTest program as a Windows program, the black-box
# tests through Wine from the deployed folder, under a virtual display. Needs the Linux test
# build (build-test) first: the Windows tests' Linux-side servers come from it, and the
# end-to-end run is compared with its module.
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/windows/install-toolchain.sh
tools/windows/build-deps.sh
. tools/windows/env.sh
cmake --preset windows-cross > /dev/null
cmake --build build-windows-cross -j"$(nproc)"
# A fresh Wine session: a wineserver left from an earlier, interrupted run could hold the
# prefix in a state where no window appears.
. tools/windows/wine-env.sh
wineserver -k 2>/dev/null || true
cd build-windows-cross
ctest --output-on-failure --timeout 900

#!/usr/bin/env bash
# Installs what is needed, builds the module and its tests once, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
# The test build's "production" sites are pointed at a closed port on loopback, so that no test
# can reach a real host even by mistake; the tests that talk to a service start their own on
# 127.0.0.1.
closed="https://127.0.0.1:9"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVREL_WARNINGS_AS_ERRORS=ON \
  -DTAVREL_SERVICE_ORIGIN="$closed" -DTAVREL_CREATION_CONFIGURATOR="$closed" \
  -DTAVREL_EQUIPMENT_CONFIGURATOR="$closed" -DTAVREL_PARTITION_CONFIGURATOR="$closed" \
  -DTAVREL_GATEWAY_ORIGIN="$closed"
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure --timeout 900

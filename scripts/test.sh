#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer (the
# build scripts/test-build.sh configures, which also holds the fuzz targets)
# and runs the whole test suite: one CTest test per test program, each running
# all its cases. A second run reuses build/test. Arguments go to ctest
# (-R test_game runs one program).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$("$root/scripts/test-build.sh")
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

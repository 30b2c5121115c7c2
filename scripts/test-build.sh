#!/usr/bin/env bash
# Configures build/test, the one sanitizer build behind both the test suite
# (scripts/test.sh) and the fuzz targets (scripts/fuzz.sh), and prints its
# folder. clang with AddressSanitizer and UndefinedBehaviorSanitizer (and
# float-cast-overflow); the libraries at -O1 with libFuzzer's coverage
# feedback, which the fuzz targets need and the tests run through; the test
# programs' own code at -O0 (tests/CMakeLists.txt). Both scripts configure it
# the same way, so whichever runs second builds only what the first left.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
# A folder configured by another compiler (gcc, as builds here once were)
# cannot take clang: it is configured afresh, and everything is rebuilt.
cache="$build/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$cache"; then
  rm -rf "$cache" "$build/CMakeFiles"
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DSV_SANITIZE=ON -DSV_TESTS=ON -DSV_FUZZ=ON -DSV_BENCH=OFF >/dev/null
echo "$build"

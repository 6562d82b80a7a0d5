#!/usr/bin/env bash
# Builds and runs every test suite, with warnings as errors, in 64-bit and
# 32-bit builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test java m32

# 64-bit: C++, C and Java suites on the machine's JVM.
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

# 32-bit (-m32): the same suites, the Java ones on the 32-bit JVM.
cmake --preset m32
cmake --build --preset m32
ctest --preset m32

#!/usr/bin/env bash
# Builds and runs every test suite, with warnings as errors: in 64-bit and
# 32-bit Linux builds, in the 32-bit Windows build under wine, under ASan,
# LeakSanitizer and UBSan, and the concurrency tests under TSan; then runs
# each fuzz target for a bounded time (KIV_FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build tool test sanitize java m32 windows

# 64-bit: C++, C and Java suites on the machine's JVM.
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

# 32-bit (-m32): the same suites, the Java ones on the 32-bit JVM.
cmake --preset m32
cmake --build --preset m32
ctest --preset m32

# 32-bit Windows (mingw-w64): kiveu.dll, its export, import and version
# checks, and the native suites under wine.
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw

# Sanitizers (clang): every native suite under ASan, LeakSanitizer and UBSan,
# halting on the first error; the concurrency tests under TSan.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

# Fuzzing for a bounded time per target.
scripts/fuzz.sh "${KIV_FUZZ_SECONDS:-60}"

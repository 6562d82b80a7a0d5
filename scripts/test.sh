#!/usr/bin/env bash
# Builds and runs every test suite, with warnings as errors: in 64-bit and
# 32-bit Linux builds, in the 32-bit and 64-bit Windows builds under wine, under ASan,
# LeakSanitizer and UBSan, and the concurrency tests under TSan; then runs
# each fuzz target for a bounded time (KIV_FUZZ_SECONDS, default 60), and
# last the suites with coverage counters, printing the coverage of src/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build tool test sanitize java m32 windows windows64 release web coverage

# Configures, builds and tests one preset.
suite() {
    echo "== $1"
    cmake --preset "$1"
    cmake --build --preset "$1"
    ctest --preset "$1"
}

suite ci      # 64-bit: C++, C and Java suites on the machine's JVM
suite m32     # 32-bit (-m32): the same suites, the Java ones on the 32-bit JVM
suite mingw   # 32-bit Windows: kiveu.dll, its export, import and version checks, native suites and kivtool.exe under wine
suite mingw64 # 64-bit Windows: the same under 64-bit wine
echo "== mingw-release"
scripts/release-windows.sh  # the release zip, unpacked and used: Microsoft-target and mingw consumers, the NSIS example
echo "== all-platform"
scripts/all-platform-jar.sh   # kiveu-<version>-all.jar from the four release builds
ctest --preset all-platform   # the jar used alone on both JVMs, its refusals, its contents
echo "== web"
scripts/build-web.sh          # the browser page and kivtool's core as WebAssembly
ctest --preset web            # the module in node against the native kivtool, the page in headless Chromium
suite asan    # clang: every native suite under ASan, LeakSanitizer and UBSan
suite tsan    # clang: the library's concurrency tests under TSan

scripts/fuzz.sh "${KIV_FUZZ_SECONDS:-60}"

echo "== coverage"
scripts/coverage.sh   # the suites once more with coverage counters; prints the table

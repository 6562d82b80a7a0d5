#!/usr/bin/env bash
# Usage: scripts/test.sh [--quick]
#
# Builds and runs every test suite, with warnings as errors: in 64-bit and
# 32-bit Linux builds, in the 64-bit ARM Linux build under qemu, in the
# 32-bit and 64-bit Windows builds under wine, the Windows release zips, the
# all-platform jar on its three JVMs, the Python wheels, the browser page in
# node and headless Chromium, every block of the README and the pages run as
# pasted, under ASan, LeakSanitizer and UBSan, and the concurrency tests
# under TSan; then runs each fuzz target for a
# bounded time (KIV_FUZZ_SECONDS, default 60), and last the suites with
# coverage counters. As root it first installs every Debian package the
# stages need.
#
# It prints one line per stage (what it ran, how many tests passed, how long
# it took) and ends with one verdict line over the whole run. Each stage's
# whole output is in build/test-logs/STAGE.log; a failing stage names the
# tests that failed and its log, and ends the run.
#
#   scripts/test.sh           the whole run: what CI runs; about 34 minutes
#                             on 15 cores, 48 to 58 with two
#   scripts/test.sh --quick   the dev suite alone, for the edit-build-test
#                             loop; about 1.5 minutes on 15 cores
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
case "${1:-}" in
    "" | --quick) ;;
    -h | --help) usage_help; exit 0 ;;
    *) usage_error "unknown argument '$1'" ;;
esac
(($# <= 1)) || usage_error "one argument at most"

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
passed=0
failed=0
skipped=0
begun=$SECONDS

verdict() {
    local also=""
    ((skipped == 0)) || also=", $skipped skipped"
    echo "== $passed passed, $failed failed$also, in $(((SECONDS - begun) / 60)) min $(((SECONDS - begun) % 60)) s"
}

# Runs a stage's command with its output in its log, and says in one line
# what came of it. CTest's summaries in the log give the counts (a test
# CTest skipped counts as skipped, not passed); a stage that runs no CTest
# counts as one test.
stage() {
    local name="$1" what="$2"
    shift 2
    local log="$logs/$name.log" start=$SECONDS status=0 ran=0 bad=0 found=0 counts skips shown
    "$@" >"$log" 2>&1 </dev/null || status=$?
    while read -r counts; do
        read -r f t <<<"$counts"
        bad=$((bad + f))
        ran=$((ran + t))
        found=1
    done < <(sed -n -E 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log")
    if ((found == 0)); then
        ran=1
        bad=$((status == 0 ? 0 : 1))
    elif ((status != 0 && bad == 0)); then
        bad=1   # it failed outside its tests: a build, a check of its own
        ran=$((ran + 1))
    fi
    skips="$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)$' || true)"
    passed=$((passed + ran - bad - skips))
    failed=$((failed + bad))
    skipped=$((skipped + skips))
    local took=$((SECONDS - start))
    if ((status == 0)); then
        printf -v shown '%4d passed' "$((ran - bad - skips))"
        ((skips == 0)) || shown+=", $skips skipped"
        printf '%-14s ok      %-23s%4d s  %s\n' "$name" "$shown" "$took" "$what"
        return 0
    fi
    printf '%-14s FAILED  %4d failed of %-4d  %4d s  %s\n' "$name" "$bad" "$ran" "$took" "$what"
    if grep -q '^The following tests FAILED:' "$log"; then
        sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" | grep -v '^Errors while'
    else
        echo "  the end of its output:"
        tail -n 25 "$log" | sed 's/^/  | /'
    fi
    echo "  the whole output: $log"
    verdict
    exit 1
}

# Installs what the stages need, its output in its log.
setup() {
    local log="$logs/install-deps.log" start=$SECONDS
    if ! scripts/install-deps.sh "$@" >"$log" 2>&1 </dev/null; then
        echo "install-deps   FAILED  the packages could not be installed; the whole output: $log"
        tail -n 25 "$log" | sed 's/^/  | /'
        exit 1
    fi
    printf '%-14s ok                        %4d s  the Debian packages: %s\n' install-deps "$((SECONDS - start))" "$*"
    # The kernel's rule against links planted in sticky world-writable
    # folders, on as Debian sets it (a container may start with it off):
    # kivtool's tests of it need it, and skip without it.
    if [ -w /proc/sys/fs/protected_symlinks ] && [ "$(cat /proc/sys/fs/protected_symlinks)" = 0 ]; then
        echo 1 >/proc/sys/fs/protected_symlinks
    fi
}

# Configures, builds and tests one preset (each step only if the one
# before it succeeded: a stage runs its command where set -e does not reach).
suite() {
    cmake --preset "$1" && cmake --build --preset "$1" && ctest --preset "$1"
}

if [ "${1:-}" = "--quick" ]; then
    setup build tool test java
    stage dev "the dev preset: C++, C and Java suites" suite dev
    verdict
    exit 0
fi

setup build tool test sanitize java m32 aarch64 windows windows64 release web python coverage
stage ci "64-bit Linux: C++, C and Java suites on the machine's JVM" suite ci
stage m32 "32-bit Linux (-m32): the same, the Java ones on the 32-bit JVM" suite m32
stage aarch64 "64-bit ARM Linux (clang, lld) under qemu: the native suites and kivtool's, the Java ones on the arm64 JVM" suite aarch64
stage mingw "32-bit Windows under wine: kiveu.dll's checks, native suites, kivtool.exe, the MSI example" suite mingw
stage mingw64 "64-bit Windows under 64-bit wine: the same" suite mingw64
stage release "the release in build/dist: both zips unpacked and used (consumers, NSIS, MSI, signing), SHA256SUMS, the baseline" \
    scripts/release-windows.sh
stage all-platform "kiveu-<version>-all.jar from the release builds, alone on the three JVMs" \
    bash -c 'scripts/all-platform-jar.sh && ctest --preset all-platform'
stage python "the Python package: its wheels and sdist checked, pytest on the Linux wheels under 64-bit, 32-bit and arm64 Python" \
    bash -c 'scripts/python-wheels.sh && cmake --preset python && ctest --preset python'
stage web "the browser page: its module in node, the page in headless Chromium" \
    bash -c 'scripts/build-web.sh && ctest --preset web'
stage docs "every block of README.md, docs/ and CONTRIBUTING.md run as pasted; what they say against the tree" \
    suite docs
stage asan "clang: every native suite under ASan, LeakSanitizer and UBSan" suite asan
stage tsan "clang: the library's concurrency tests under TSan" suite tsan
stage fuzz "each fuzz target for ${KIV_FUZZ_SECONDS:-60} s (its output in the log)" \
    scripts/fuzz.sh "${KIV_FUZZ_SECONDS:-60}"
stage coverage "the suites again with coverage counters" scripts/coverage.sh
# The coverage tables, from the stage's log.
grep -A1000 '^== Lines of src/' "$logs/coverage.log" | grep -E '^(== |TOTAL)' | sed 's/^/  /'
verdict

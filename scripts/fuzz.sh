#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]
#
# Builds the libFuzzer targets (clang, ASan and UBSan) and runs each for
# SECONDS (default 60), starting from the seed corpus in fuzz/corpus. A
# crash, a leak or a failed check stops the run with a failing status and
# leaves the input under build/fuzz/artifacts/: add it to fuzz/corpus/ once
# fixed. As root it installs the Debian packages it needs.
#
# Takes about 2 minutes to build, then 3 times SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
case "${1:-}" in
    -h | --help) usage_help; exit 0 ;;
esac
(($# <= 1)) || usage_error "one argument at most"
[[ "${1:-60}" =~ ^[1-9][0-9]{0,5}$ ]] || usage_error "SECONDS must be a whole number of seconds, not '$1'"
seconds="${1:-60}"

scripts/install-deps.sh build sanitize tool
cmake --preset fuzz
cmake --build --preset fuzz

mkdir -p build/fuzz/artifacts
for target in kiveu_lookup kiveu_cipher kivtool_build_json; do
    corpus="${target#*_}"
    found="build/fuzz/corpus-$corpus"   # what the run adds; the seeds stay as they are
    mkdir -p "$found"
    echo "== ${target}_fuzzer for ${seconds} s"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/artifacts/ "$found" "fuzz/corpus/$corpus"
done

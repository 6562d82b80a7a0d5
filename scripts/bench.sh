#!/usr/bin/env bash
# Usage: scripts/bench.sh [--benchmark_OPTION...]
#
# Builds the Release benchmarks and runs them: the lookups and the cipher
# (Google Benchmark, with the ratio table after the run), then the Java
# bridge from a warmed-up Java loop, then the Python package. The results in
# docs/benchmarks.md come from this command. Options that start with
# --benchmark_ go to Google Benchmark (--benchmark_filter=REGEX runs some of
# them). As root it installs the Debian packages it needs.
#
# Takes about 20 minutes; it checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
for argument in "$@"; do
    case "$argument" in
        -h | --help) usage_help; exit 0 ;;
        --benchmark_*) ;;
        *) usage_error "unknown argument '$argument'" ;;
    esac
done

scripts/install-deps.sh build bench java python
cmake --preset release >/dev/null
cmake --build --preset release

# Medians of 9 runs each, interleaved so that a slow spell of the machine
# does not fall on one benchmark alone.
build/release/bench/kiveu_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true "$@"
echo
# The bridge beside its floors: empty native methods, the C lookup from Java,
# a lean doEncrypt (java/bench/).
java -Dkiveu.library="$PWD/build/release/src/libkiveu.so" \
    -Dkiveu.bench.natives="$PWD/build/release/java/libkiveu_bench_natives.so" \
    -cp build/release/java/kiveu.jar:build/release/java/kiveu-bench.jar dev.kiveu.BridgeBenchmark
echo
# The Python package beside its floor, from its sources over this build's
# library (bench/python_bench.py).
LD_LIBRARY_PATH="$PWD/build/release/src" PYTHONPATH="$PWD/python" /usr/bin/python3 bench/python_bench.py

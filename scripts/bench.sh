#!/usr/bin/env bash
# Builds the Release benchmarks and runs them: the lookups and the cipher
# (Google Benchmark, with the ratio table after the run), then the Java
# bridge from a warmed-up Java loop. The results in docs/benchmarks.md come
# from this command.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build bench java
cmake --preset release >/dev/null
cmake --build --preset release

# Medians of 9 runs each, interleaved so that a slow spell of the machine
# does not fall on one benchmark alone.
build/release/bench/kiveu_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true "$@"
echo
# The Java-shaped baselines are kept from being inlined, so that they cost
# a real call as the native methods do.
java -XX:CompileCommand=quiet -XX:CompileCommand=dontinline,dev/kiveu/BridgeBenchmark.encryptShape \
    -XX:CompileCommand=dontinline,dev/kiveu/BridgeBenchmark.lookupShape -Dkiveu.library="$PWD/build/release/src/libkiveu.so" \
    -cp build/release/java/kiveu.jar:build/release/java/kiveu-bench.jar dev.kiveu.BridgeBenchmark

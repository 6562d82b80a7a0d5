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

build/release/bench/kiveu_bench "$@"
echo
java -Dkiveu.library="$PWD/build/release/src/libkiveu.so" \
    -cp build/release/java/kiveu.jar:build/release/java/kiveu-bench.jar dev.kiveu.BridgeBenchmark

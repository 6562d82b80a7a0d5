#!/usr/bin/env bash
# Builds and runs every test suite, with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

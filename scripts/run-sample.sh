#!/usr/bin/env bash
# The main job: builds the library and its example, then looks a key up in
# the bundled sample SIF database and shows the handle-based requests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset sample >/dev/null
cmake --build --preset sample
build/sample/examples/lookup_product examples/sample.sif "${1:-1002}" "${2:-4711200915}"

#!/usr/bin/env bash
# The main job: builds the library and kivtool, writes the sample product
# database from examples/products.json, shows it, looks a key up, and runs a
# digit string through the cipher and back; then the same lookup from C.
#
#   scripts/run-sample.sh [KEY [DIGITS]]
set -euo pipefail
cd "$(dirname "$0")/.."

key="${1:-2001}"
digits="${2:-4711200915}"

scripts/install-deps.sh build tool
cmake --preset sample >/dev/null
cmake --build --preset sample

kivtool=build/sample/tools/kivtool/kivtool
sif=build/sample/products.sif
step() { printf '\n$ %s\n' "$*"; "$@"; }

step "$kivtool" build examples/products.json -o "$sif" --force
step "$kivtool" check "$sif"
step "$kivtool" dump "$sif"
step "$kivtool" lookup "$sif" "$key"
encrypted="$("$kivtool" encrypt "$digits")"
printf '\n$ %s encrypt %s\n%s\n' "$kivtool" "$digits" "$encrypted"
step "$kivtool" decrypt "$encrypted"
step build/sample/examples/lookup_product "$sif" "$key" "$digits"

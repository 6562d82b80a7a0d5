#!/usr/bin/env bash
# Usage: scripts/run-sample.sh [KEY [DIGITS]]
#
# The main job: builds the library and kivtool, writes the sample product
# database from examples/products.json, shows it, looks a key up, and runs a
# digit string through the cipher and back; then the same lookup from C.
# KEY (default 2001) is a decimal 32-bit integer; the sample holds 1001,
# 1002, 2001, 2002, 3001 and 4001. DIGITS (default 4711200915) are 0 to 24
# decimal digits. As root it installs the Debian packages it needs.
#
# Takes about a minute with two cores (20 seconds with 15).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
case "${1:-}" in
    -h | --help) usage_help; exit 0 ;;
esac
(($# <= 2)) || usage_error "two arguments at most"

key="${1-2001}"
digits="${2-4711200915}"
# A whole decimal of int32's range, as kivtool takes a key.
is_int32() {
    [[ "$1" =~ ^([+-]?)0*([0-9]{1,10})$ ]] || return 1
    if [ "${BASH_REMATCH[1]}" = - ]; then
        ((10#${BASH_REMATCH[2]} <= 2147483648))
    else
        ((10#${BASH_REMATCH[2]} <= 2147483647))
    fi
}
is_int32 "$key" || usage_error "KEY must be a decimal 32-bit integer, not '$key'"
[[ "$digits" =~ ^[0-9]{0,24}$ ]] || usage_error "DIGITS must be 0 to 24 decimal digits, not '$digits'"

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

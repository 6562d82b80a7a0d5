#!/usr/bin/env bash
# The C example checks its arguments as a caller would want: a key is a
# whole decimal 32-bit integer and anything else a usage error (2), before
# any lookup; a key that is one but not in the database is a failed lookup
# (1); a digit string the cipher refuses is refused whole, never cut.
#
#   check_example_arguments.sh LOOKUP_PRODUCT KIVTOOL PRODUCTS.json WORK_DIR
set -uo pipefail
example="$1"
kivtool="$2"
products="$3"
work="$4"
rm -rf "$work"
mkdir -p "$work"
sif="$work/products.sif"
"$kivtool" build "$products" -o "$sif" >/dev/null || { echo "example arguments: kivtool build failed" >&2; exit 1; }
faults=0
fault() { echo "example arguments: $*" >&2; faults=$((faults + 1)); }

# expect STATUS ARGUMENTS...: the example's exit status for these arguments.
expect() {
    local wanted="$1" status=0
    shift
    "$example" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = "$wanted" ] || fault "lookup_product $* exits $status, not $wanted: $(cat "$work/err")"
    if [ "$wanted" = 2 ] && ! grep -q '^usage:' "$work/err"; then
        fault "lookup_product $*: no usage line: $(cat "$work/err")"
    fi
}
for key in abc 1002abc "" " 7" "7 " 0x10 + - 2147483648 -2147483649 99999999999 1e3; do
    expect 2 "$sif" "$key"
done
expect 2 "$sif"
expect 2 "$sif" 1002 4711 extra
expect 0 "$sif" 1002
expect 0 "$sif" +1002
expect 0 "$sif" 001002
expect 1 "$sif" 42
expect 1 "$sif" 2147483647
expect 1 "$sif" -2147483648

# 25 digits: refused by the library, the string left as it was (never the
# first 24 encrypted).
expect 1 "$sif" 1002 1234567890123456789012345
grep -q 'rejected with result 18 (KIV_ERR_BAD_ARGUMENT)' "$work/out" ||
    fault "25 digits were not refused with their code's name: $(cat "$work/out")"
expect 0 "$sif" 1002 123456789012345678901234
grep -q '^decrypted: 123456789012345678901234$' "$work/out" || fault "24 digits: $(cat "$work/out")"

# A failed lookup names its code.
expect 1 "$sif" 42
grep -q 'failed with result 16 (KIV_ERR_NOT_FOUND)' "$work/err" || fault "key 42: $(cat "$work/err")"

((faults == 0)) || exit 1
echo "example arguments: keys and digit strings checked"

#!/usr/bin/env bash
# The example MSI package with kiveu_msi.dll, installed and removed by
# wine's msiexec (/qn, a verbose log) in a wine prefix of the test's own:
# a key that is there (the properties in the log, the values in the
# registry, the component for more than 10 seats present or absent), a key
# that is not (1603, result 16, nothing installed), a missing database
# (12), a key that is missing or not a number, KIVEU_OPTIONAL=1 (installed,
# the result logged), a database in a folder whose name holds brackets, and
# an uninstall that leaves nothing; the package's component conditions are
# those of kiveu-example.wxs.
#
#   msi_example.sh KIVEU_MSI.DLL KIVTOOL.exe EXAMPLE_DIR PRODUCTS.json WORK_DIR x86|x64 [PACKAGE.msi]
#
# PACKAGE.msi: a package built already (a release's), used instead of one
# built here from KIVEU_MSI.DLL.
set -euo pipefail
dll="$1"
kivtool="$2"
example="$3"
products="$4"
work="$5"
arch="$6"
package="${7:-}"
fail() { echo "msi example ($arch): $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/db [1]"
work="$(realpath "$work")"
if [ -n "$package" ]; then
    cp "$package" "$work/kiveu-example.msi"
else
    "$example/build-example.sh" "$dll" "$work/kiveu-example.msi" "$arch"
fi

# The package's component conditions are the .wxs's own, so that the WiX
# Toolset builds the same package from it as build-example.sh does.
conditions="$(msiinfo export "$work/kiveu-example.msi" Component | tr -d '\r' | awk -F '\t' 'NR > 3 && $5 != "" { print $1 "\t" $5 }')"
[ -n "$conditions" ] || fail "the package has no component condition"
while IFS=$'\t' read -r component condition; do
    escaped="$(sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g' <<<"$condition")"
    awk -v id="$component" '$0 ~ "<Component Id=\"" id "\"" { inside = 1 } inside { print } inside && /<\/Component>/ { exit }' \
        "$example/kiveu-example.wxs" | grep -qF "<Condition>$escaped</Condition>" ||
        fail "the package's condition of $component ($condition) is not in kiveu-example.wxs"
done <<<"$conditions"
[ "$(grep -c '<Condition>' "$example/kiveu-example.wxs")" = "$(wc -l <<<"$conditions")" ] ||
    fail "kiveu-example.wxs and the package differ in their component conditions"

if [ "$arch" = x64 ]; then
    export WINEARCH=win64
    wine=/usr/lib/wine/wine64
    program_files="Program Files"
else
    export WINEARCH=win32
    wine=wine
    program_files="Program Files"
fi
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || fail "wineboot"
windows() { local path="${1//\//\\}"; printf 'Z:%s' "$path"; }
"$wine" "$kivtool" build "$(windows "$products")" -o "$(windows "$work/products.sif")" >/dev/null ||
    fail "kivtool.exe build"
cp "$work/products.sif" "$work/db [1]/products.sif"
installed="$WINEPREFIX/drive_c/$program_files/kiveu-example"

# Installs with the given properties; prints msiexec's exit status. The log
# is $work/$1.log, as UTF-8 without carriage returns.
install() {
    local name="$1" status=0
    shift
    "$wine" msiexec /i "$(windows "$work/kiveu-example.msi")" /qn /l*v "$(windows "$work/$name.raw.log")" "$@" \
        >/dev/null 2>&1 || status=$?
    wineserver -w
    tr -d '\r' <"$work/$name.raw.log" >"$work/$name.log"
    echo "$status"
}
uninstall() {
    local status=0
    "$wine" msiexec /x "$(windows "$work/kiveu-example.msi")" /qn >/dev/null 2>&1 || status=$?
    wineserver -w
    [ "$status" = 0 ] || fail "the uninstall exited $status"
    nothing_installed "after the uninstall"
}
# The registry's values under HKLM\Software\kiveu-example, as name=value lines.
registry() {
    awk '/^\[Software\\\\kiveu-example\]/ { inside = 1; next } /^\[/ { inside = 0 }
         inside && /^"/ { gsub(/"/, ""); print }' "$WINEPREFIX/system.reg" | sort
}
nothing_installed() {
    [ ! -e "$installed" ] || fail "$1: $installed is there"
    [ -z "$(registry)" ] || fail "$1: the registry holds $(registry | tr '\n' ' ')"
}
logged() {
    grep -qF -- "$2" "$work/$1.log" || fail "the log of $1 lacks \"$2\""
}

# 1002: 25 seats. The database is products.sif beside the MSI (the default,
# relative to the package).
[ "$(install many KIVEU_KEY=1002)" = 0 ] || fail "the install of key 1002 failed: $(grep -i kiveu "$work/many.log")"
logged many "kiveu: key=1002 path=$(windows "$work/products.sif") result=0 KIV_OK"
for property in "KIVEU_RESULT = 0" "KIVEU_PRODUCT_ID = 410" "KIVEU_PRODUCT_REVISION = 3" "KIVEU_SEAT_NUMBER = 25" \
    "KIVEU_EXPIRATION_TYPE = 0" "KIVEU_EXPIRATION_VALUE = -16" "KIVEU_CUSTOMER_ID = 77" "KIVEU_OEM_ID = 0"; do
    logged many "Property(S): $property"
done
expected="CustomerIdentifier=77
ExpirationType=0
ExpirationValue=-16
OemIdentifier=0
ProductIdentifier=410
ProductRevision=3
Result=0
SeatNumber=25"
[ "$(registry)" = "$expected" ] || fail "the registry holds: $(registry | tr '\n' ' ')"
[ -f "$installed/product.txt" ] || fail "product.txt is not installed"
[ -f "$installed/many-seats.txt" ] || fail "many-seats.txt is not installed for 25 seats"
uninstall

# 2001: 1 seat, the database named by an absolute path in a folder whose
# name holds brackets (the log writes it as it is).
[ "$(install few KIVEU_KEY=2001 "KIVEU_SIF=$(windows "$work/db [1]/products.sif")")" = 0 ] ||
    fail "the install of key 2001 failed"
logged few "kiveu: key=2001 path=$(windows "$work/db [1]/products.sif") result=0 KIV_OK"
[ -f "$installed/product.txt" ] || fail "product.txt is not installed"
[ ! -e "$installed/many-seats.txt" ] || fail "many-seats.txt is installed for 1 seat"
uninstall

# Failures: 1603, the result in the log, nothing installed. (A Unix exit
# status keeps the low 8 bits of a Windows one: 1603 arrives as 67.)
check_failure() {
    local name="$1" line="$2" result="$3"
    shift 3
    [ "$(install "$name" "$@")" = $((1603 % 256)) ] || fail "$name: the install did not fail with 1603"
    logged "$name" "$line"
    logged "$name" "Property(S): KIVEU_RESULT = $result"
    nothing_installed "$name"
}
check_failure absent \
    "kiveu: key=42 path=$(windows "$work/products.sif") result=16 KIV_ERR_NOT_FOUND: no entry carries the key" 16 KIVEU_KEY=42
check_failure missing \
    "kiveu: key=1002 path=$(windows "$work/missing.sif") result=12 KIV_ERR_OPEN: the database cannot be opened" 12 \
    KIVEU_KEY=1002 "KIVEU_SIF=$(windows "$work/missing.sif")"
check_failure malformed 'kiveu: KIVEU_KEY is "12x": it must be a decimal integer' 18 KIVEU_KEY=12x
check_failure unset "kiveu: KIVEU_KEY is not set: it must be a decimal integer" 18
check_failure too-large 'kiveu: KIVEU_KEY is "2147483648": it must be a decimal integer' 18 KIVEU_KEY=2147483648

# Optional: a key that is not there installs, with the result logged.
[ "$(install optional KIVEU_KEY=42 KIVEU_OPTIONAL=1)" = 0 ] || fail "the optional lookup failed the install"
logged optional "kiveu: key=42 path=$(windows "$work/products.sif") result=16 KIV_ERR_NOT_FOUND: no entry carries the key"
[ -f "$installed/product.txt" ] || fail "product.txt is not installed with KIVEU_OPTIONAL=1"
[ "$(registry | grep '^Result=')" = "Result=16" ] || fail "the registry's result: $(registry | tr '\n' ' ')"
uninstall

wineserver -k || true
echo "msi example ($arch): all pass"

#!/usr/bin/env bash
# kivtool.exe under wine with the paths Windows users have: a drive letter,
# backslashes, a folder with a space and one named with a character of the
# ANSI code page (é); names the code page cannot spell (Ωmega, Cyrillic and
# CJK), which reach their own file and never a look-alike; and a path past
# MAX_PATH through the \\?\ prefix. Messages (in UTF-8), exit statuses and
# results are those of kivtool on Linux.
#
#   windows_paths.sh KIVTOOL.exe PRODUCTS.json WORK_DIR
set -euo pipefail
kivtool="$1"
input="$2"
work="$3"
# wine spells non-ASCII file names only under a UTF-8 locale.
export LC_ALL=C.UTF-8
rm -rf "$work"
folder="$work/Folder with space/dossié"
mkdir -p "$folder"
cp "$input" "$folder/products.json"

fail() { echo "windows paths: $*" >&2; exit 1; }
windows() { local path="${1//\//\\}"; printf 'Z:%s' "$path"; }
tool() { wine "$kivtool" "$@"; }
# kivtool.exe writes its messages, names included, in UTF-8.
text() { cat; }
W="$(windows "$folder")"

tool build "$W\\products.json" -o "$W\\products.sif" >/dev/null || fail "build"
[ -f "$folder/products.sif" ] || fail "build wrote no $folder/products.sif"
verdict="$(tool check "$W\\products.sif" | text)"
[ "$verdict" = "$W\\products.sif: sound, 6 entries, 0 warnings" ] || fail "check said: $verdict"
tool lookup "$W\\products.sif" 2001 | grep -q '^productIdentifier: *411$' || fail "lookup 2001"
tool dump --json "$W\\products.sif" > "$folder/dumped.json" || fail "dump --json"
tool build "$W\\dumped.json" -o "$W\\again.sif" >/dev/null || fail "build of the dump"
cmp "$folder/products.sif" "$folder/again.sif" || fail "dump --json | build gave other bytes"
tool dump --json - < "$folder/products.sif" | tool build - -o - > "$folder/piped.sif" || fail "pipes"
cmp "$folder/products.sif" "$folder/piped.sif" || fail "the pipeline gave other bytes"
tool diff "$W\\products.sif" "$W\\again.sif" || fail "diff of an image and its round trip"

# Failures as on Linux: the same line and the same exit status.
expect() {
    local want_status="$1" want="$2" status=0 said
    shift 2
    said="$(tool "$@" 2>&1 >/dev/null | text; exit "${PIPESTATUS[0]}")" || status=$?
    [ "$status" = "$want_status" ] || fail "$* exited $status, not $want_status"
    [ "$said" = "$want" ] || fail "$* said: $said"
}
expect 1 "kivtool: error: KIV_ERR_NOT_FOUND (16): no entry carries key 42" lookup "$W\\products.sif" 42
expect 1 "kivtool: error: KIV_ERR_OPEN (12): cannot open $W\\missing.sif: No such file or directory" \
    lookup "$W\\missing.sif" 1
expect 1 "kivtool: error: KIV_ERR_OPEN (12): $W is a directory" lookup "$W" 1
expect 1 "kivtool: error: $W is a directory" dump "$W"
expect 1 "kivtool: error: $W\\products.sif exists; use --force to replace it" \
    build "$W\\products.json" -o "$W\\products.sif"
expect 2 "kivtool: error: KEY: must be a decimal integer (digits with an optional sign), not \"0x10\" (kivtool lookup --help tells more)" \
    lookup "$W\\products.sif" 0x10
# A path from the root of the drive is a file, never a Windows-style option.
expect 1 "kivtool: error: cannot open /no-such.sif: No such file or directory" check /no-such.sif

# Ω and the Cyrillic and CJK names are not in the ANSI code page: each
# reaches its own file, never another one's.
cp "$folder/products.sif" "$work/Omega.sif"
for name in "Ωmega.sif" "продукты 製品.sif"; do
    N="$(windows "$work")\\$name"
    tool build "$W\\products.json" -o "$N" >/dev/null || fail "build -o $name"
    cmp "$folder/products.sif" "$work/$name" || fail "$name holds other bytes"
    verdict="$(tool check "$N")"
    [ "$verdict" = "$N: sound, 6 entries, 0 warnings" ] || fail "check of $name said: $verdict"
    tool lookup "$N" 2001 | grep -q '^productIdentifier: *411$' || fail "lookup in $name"
    tool dump "$N" >/dev/null || fail "dump of $name"
    expect 1 "kivtool: error: $N exists; use --force to replace it" build "$W\\products.json" -o "$N"
done
expect 1 "kivtool: error: KIV_ERR_OPEN (12): cannot open $(windows "$work")\\Ωmissing.sif: No such file or directory" \
    lookup "$(windows "$work")\\Ωmissing.sif" 1
cmp "$folder/products.sif" "$work/Omega.sif" || fail "a look-alike file was written"
[ ! -e "$work/?mega.sif" ] || fail "a file named with ? was written"

# Past MAX_PATH (260 characters) through the \\?\ prefix.
deep="$work"
while [ "${#deep}" -lt 300 ]; do deep="$deep/$(printf 'd%.0s' {1..40})"; done
mkdir -p "$deep"
D="\\\\?\\$(windows "$deep")\\products.sif"
tool build "$W\\products.json" -o "$D" >/dev/null || fail "build past MAX_PATH"
cmp "$folder/products.sif" "$deep/products.sif" || fail "the file past MAX_PATH holds other bytes"
tool check "$D" >/dev/null || fail "check past MAX_PATH"
tool lookup "$D" 2001 | grep -q '^productIdentifier: *411$' || fail "lookup past MAX_PATH"
echo "windows paths: all pass"

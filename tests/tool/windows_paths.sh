#!/usr/bin/env bash
# kivtool.exe under wine with the paths Windows users have: a drive letter,
# backslashes, a folder with a space and one named with a character of the
# ANSI code page (é); a name the code page cannot spell is refused as such.
# Messages, exit statuses and results are those of kivtool on Linux.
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
# kivtool.exe writes names in the ANSI code page (Windows-1252 here).
text() { iconv -f CP1252 -t UTF-8; }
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

# Ω is not in the ANSI code page: never another file's name.
expect 1 "kivtool: error: KIV_ERR_OPEN (12): $(windows "$work")\\?mega.sif cannot be spelled in the system's ANSI code page (each ? stands for a character it lacks)" \
    lookup "$(windows "$work")\\Ωmega.sif" 1
cp "$folder/products.sif" "$work/Omega.sif"
expect 1 "kivtool: error: $(windows "$work")\\?mega.sif cannot be spelled in the system's ANSI code page (each ? stands for a character it lacks)" \
    build "$W\\products.json" -o "$(windows "$work")\\Ωmega.sif" --force
cmp "$folder/products.sif" "$work/Omega.sif" || fail "a look-alike file was written"
echo "windows paths: all pass"

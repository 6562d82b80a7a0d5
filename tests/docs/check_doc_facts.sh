#!/usr/bin/env bash
# Checks the sets that README.md, docs/ and CONTRIBUTING.md name against
# the sets the tree has: the presets, the test run's stages, the versions,
# the result codes and functions of kiveu.h, kivtool's commands, the
# sample's keys, the files the pages name, and the Windows zips' files (from
# the zips the release stage of scripts/test.sh built). Prose, numbers and
# timings are the pages' own.
#
#   check_doc_facts.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1
header=include/kiveu.h
# Any kivtool of this tree answers for it: the sample's, or the ci build's.
kivtool=build/sample/tools/kivtool/kivtool
[ -x "$kivtool" ] || kivtool=build/ci/tools/kivtool/kivtool
faults=0
fault() { echo "doc facts: $*" >&2; faults=$((faults + 1)); }
# Compares two lists, one item a line, as sets; says what only one has.
same_set() {
    local what="$1" left_name="$2" left="$3" right_name="$4" right="$5" item
    while read -r item; do [ -n "$item" ] && fault "$what: $item is in $left_name but not in $right_name"; done \
        < <(comm -23 <(sort -u <<<"$left") <(sort -u <<<"$right"))
    while read -r item; do [ -n "$item" ] && fault "$what: $item is in $right_name but not in $left_name"; done \
        < <(comm -13 <(sort -u <<<"$left") <(sort -u <<<"$right"))
}
# The body rows of the first table from the line that starts with $2: a
# heading above the table, or the table's own header row.
table_rows() {
    awk -v start="$2" '
        !inside && index($0, start) == 1 { inside = 1; if ($0 ~ /^\|/) rows = 1; next }
        inside && /^#/ { exit }
        inside && /^\|/ { rows++; if (rows > 2) print; next }
        inside && rows > 0 { exit }
    ' "$1"
}
# The `backticked` words of the first cell of each row.
# (A `\|` inside a cell is a bar of the cell's text.)
first_cells() { sed 's/\\|/\x01/g' | awk -F'|' '{ print $2 }' | grep -o '`[^`]*`' | tr -d '`' | tr '\001' '|'; }
# A page's prose as one line, so that a phrase is found across line breaks.
flat() { tr -s '\n ' '  ' <"$1"; }

version="$(sed -n -E 's/^#define KIV_LIB_VERSION_(MAJOR|MINOR|PATCH|TWEAK) ([0-9]+)$/\2/p' "$header" | paste -sd.)"
documents=(README.md docs/*.md CONTRIBUTING.md)

# The presets CONTRIBUTING.md lists are the configure presets there are.
presets="$(cmake --list-presets 2>/dev/null | sed -n -E 's/^  "([^"]+)".*/\1/p')"
[ -n "$presets" ] || fault "cmake --list-presets names no preset"
listed="$(table_rows CONTRIBUTING.md '## Building one preset' | first_cells)"
same_set "the presets" "CMakePresets.json" "$presets" "CONTRIBUTING.md's presets table" "$listed"

# The stages CONTRIBUTING.md lists are scripts/test.sh's, in its order.
stages="$(sed -n -E 's/^stage ([a-z0-9-]+) .*/\1/p' scripts/test.sh)"
listed="$(table_rows CONTRIBUTING.md '## What scripts/test.sh runs' | first_cells)"
[ "$stages" = "$listed" ] || fault "the stages of scripts/test.sh are $(echo $stages), CONTRIBUTING.md lists $(echo $listed)"
# Every four-part version the pages name is the header's.
for document in "${documents[@]}"; do
    while read -r named; do
        [ "$named" = "$version" ] || fault "$document names version $named; kiveu.h says $version"
    done < <(grep -o -E '\b[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\b' "$document" | sort -u)
done

# The result codes and the functions of README.md are kiveu.h's.
documented="$(table_rows README.md '| code | name |' | awk -F'|' '{ gsub(/[ `]/, "", $2); gsub(/[ `]/, "", $3); print $3 "=" $2 }')"
defined="$(sed -n -E 's/^#define (KIV_(OK|ERR_[A-Z_]+)) +([0-9]+).*/\1=\3/p' "$header")"
same_set "the result codes" "README.md" "$documented" "kiveu.h" "$defined"
documented="$(table_rows README.md '### Functions' | first_cells | grep -o -E '^[A-Za-z_]+')"
declared="$(tr '\n' ' ' <"$header" | grep -o -E 'KIV_EXPORT (const )?[A-Za-z_]+\*? KIV_CALL +[A-Za-z_]+\(' | sed -E 's/.* ([A-Za-z_]+)\($/\1/')"
same_set "the functions" "README.md's table" "$documented" "kiveu.h" "$declared"

# kivtool's commands.
if [ -x "$kivtool" ]; then
    commands="$("$kivtool" help | sed -n -E 's/^  ([a-z]+) .*/\1/p')"
    listed="$(table_rows README.md '| command | what it does |' | first_cells | awk '{ print $2 }')"
    same_set "kivtool's commands" "kivtool help" "$commands" "README.md's table" "$listed"
    # The sample's keys.
    keys="$(grep -o -E '"key": *[0-9]+' examples/products.json | tr -dc '0-9\n')"
    said="$(flat README.md | grep -o -E 'the sample holds [0-9, and]+' | grep -o -E '[0-9]+')"
    same_set "the sample's keys" "examples/products.json" "$keys" "README.md" "$said"
else
    fault "no kivtool is built (scripts/run-sample.sh builds one)"
fi

# The zips: every file in them is in docs/windows.md's table, and every row
# is in them.
zip_rows="$(table_rows docs/windows.md '## The release zips')"
rows="$(first_cells <<<"$zip_rows" | sed "s/$version/VERSION/g")"
for bits in 32 64; do
    case "$bits" in 32) preset=mingw-release ;; 64) preset=mingw64-release ;; esac
    zip="build/$preset/release/kiveu-$version-win$bits.zip"
    [ -f "$zip" ] || { fault "$zip is not built (scripts/release-windows.sh)"; continue; }
    unpacked="$(mktemp -d)"
    (cd "$unpacked" && cmake -E tar xf "$root/$zip")
    files="$(cd "$unpacked/kiveu-$version-win$bits" && find . -type f | sed 's|^\./||' | sed "s/$version/VERSION/g" | sort)"
    while read -r file; do
        covered=0
        while read -r row; do
            if [ "$file" = "$row" ] || [[ "$row" == */ && "$file" == "$row"* ]]; then covered=1; fi
        done <<<"$rows"
        ((covered)) || fault "the win$bits zip holds $file, which docs/windows.md's table does not list"
    done <<<"$files"
    # (A row whose text says "win32 only" is not the win64 zip's.)
    only32="$(grep 'win32 only' <<<"$zip_rows" | first_cells | sed "s/$version/VERSION/g")"
    while read -r row; do
        [ "$bits" = 64 ] && grep -qxF "$row" <<<"$only32" && continue
        grep -q -x -F "$row" <<<"$files" || grep -q "^${row%/}/" <<<"$files" ||
            fault "docs/windows.md's table lists $row, which the win$bits zip does not hold"
    done <<<"$rows"
    rm -rf "$unpacked"
done

# Every path in the tree that a page names in backticks is there: a folder
# of the tree's own and what follows it, without wildcards or placeholders
# (the zip table's rows name the zips' files).
for document in "${documents[@]}"; do
    while read -r named; do
        [ -e "$named" ] || grep -qxF "$named" <<<"$rows" || fault "$document names $named, which the tree does not hold"
    done < <(grep -o -E '`(scripts|tests|docs|src|include|tools|examples|cmake|bench|fuzz|java|web|python)/[^` ]+`' "$document" |
        tr -d '`' | sed -E 's/[:,.]$//' | grep -v -E '[*<>{}$]|\.\.\.' | sort -u)
done

((faults == 0)) || { echo "doc facts: $faults of what the pages say is not what the tree says" >&2; exit 1; }
echo "doc facts: what README.md, docs/ and CONTRIBUTING.md say agrees with the tree"

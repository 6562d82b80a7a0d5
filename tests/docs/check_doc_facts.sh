#!/usr/bin/env bash
# Checks what README.md, docs/ and CONTRIBUTING.md say against the tree,
# where the tree can tell: the presets, the test run's stages and their
# times, the version, the result codes and functions of kiveu.h, the record
# sizes, kivtool's commands, the sample's keys and cipher example, the read
# chunk, and the Windows zips' files and sizes (from the zips the release
# stage of scripts/test.sh built).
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
# A number with thousands separators as a plain number.
plain() { tr -d ','; }
# A page's prose as one line, so that a phrase is found across line breaks.
flat() { tr -s '\n ' '  ' <"$1"; }

version="$(sed -n -E 's/^#define KIV_LIB_VERSION_(MAJOR|MINOR|PATCH|TWEAK) ([0-9]+)$/\2/p' "$header" | paste -sd.)"
documents=(README.md docs/*.md CONTRIBUTING.md)

# The presets CONTRIBUTING.md lists are the configure presets there are.
presets="$(cmake --list-presets 2>/dev/null | sed -n -E 's/^  "([^"]+)".*/\1/p')"
[ -n "$presets" ] || fault "cmake --list-presets names no preset"
listed="$(table_rows CONTRIBUTING.md '## Building one preset' | first_cells)"
same_set "the presets" "CMakePresets.json" "$presets" "CONTRIBUTING.md's presets table" "$listed"

# The stages CONTRIBUTING.md lists are scripts/test.sh's, in its order, and
# their times add up to the whole run it and README.md give.
stages="$(sed -n -E 's/^stage ([a-z0-9-]+) .*/\1/p' scripts/test.sh)"
stage_rows="$(table_rows CONTRIBUTING.md '## What scripts/test.sh runs')"
listed="$(first_cells <<<"$stage_rows")"
[ "$stages" = "$listed" ] || fault "the stages of scripts/test.sh are $(echo $stages), CONTRIBUTING.md lists $(echo $listed)"
sum=0
while IFS= read -r row; do
    seconds="$(awk -F'|' '{ print $(NF - 1) }' <<<"$row" | grep -o -E '^ *[0-9]+ s' | tr -dc '0-9')"
    [ -n "$seconds" ] || { fault "a stage row gives no time in seconds: $row"; continue; }
    sum=$((sum + seconds))
done <<<"$stage_rows"
whole="$(flat CONTRIBUTING.md | grep -o -E 'the whole run took [0-9]+ minutes' | tr -dc '0-9')"
if [ -z "$whole" ]; then
    fault "CONTRIBUTING.md does not say how long the whole run took"
elif ((sum > whole * 60 + 60 || sum < whole * 60 * 8 / 10)); then
    fault "the stages of CONTRIBUTING.md's table take $sum s, not the $whole minutes it gives for the whole run"
fi
readme_whole="$(flat README.md | grep -o -E 'takes about [0-9]+ minutes on a [0-9]+-core machine' | head -1 | grep -o -E '^takes about [0-9]+' | tr -dc '0-9')"
[ "$readme_whole" = "$whole" ] || fault "README.md gives the whole run as ${readme_whole:-nothing} minutes, CONTRIBUTING.md as $whole"
fuzz_default="$(grep -o -E 'KIV_FUZZ_SECONDS:-[0-9]+' scripts/test.sh | head -1 | tr -dc '0-9')"
grep -q "\`KIV_FUZZ_SECONDS\` ($fuzz_default)" CONTRIBUTING.md || fault "CONTRIBUTING.md does not give the fuzzing time as $fuzz_default s"

# Every four-part version the pages name is the header's.
for document in "${documents[@]}"; do
    while read -r named; do
        [ "$named" = "$version" ] || fault "$document names version $named; kiveu.h says $version"
    done < <(grep -o -E '\b[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\b' "$document" | sort -u)
done
readme="$(flat README.md)"
grep -q "find_package(kiveu ${version%.*.*} " README.md || fault "README.md's find_package does not ask for ${version%.*.*}"
grep -q -F "SONAME \`libkiveu.so.${version%%.*}\`" <<<"$readme" || fault "README.md does not give the SONAME as libkiveu.so.${version%%.*}"

# The result codes and the functions of README.md are kiveu.h's.
documented="$(table_rows README.md '| code | name |' | awk -F'|' '{ gsub(/[ `]/, "", $2); gsub(/[ `]/, "", $3); print $3 "=" $2 }')"
defined="$(sed -n -E 's/^#define (KIV_(OK|ERR_[A-Z_]+)) +([0-9]+).*/\1=\3/p' "$header")"
same_set "the result codes" "README.md" "$documented" "kiveu.h" "$defined"
documented="$(table_rows README.md '### Functions' | first_cells | grep -o -E '^[A-Za-z_]+')"
declared="$(tr '\n' ' ' <"$header" | grep -o -E 'KIV_EXPORT (const )?[A-Za-z_]+\*? KIV_CALL +[A-Za-z_]+\(' | sed -E 's/.* ([A-Za-z_]+)\($/\1/')"
same_set "the functions" "README.md's table" "$documented" "kiveu.h" "$declared"
for kind in VERSION ENCRYPT DECRYPT; do
    number="$(sed -n -E "s/^#define KIV_INFO_$kind ([0-9]+).*/\1/p" "$header")"
    word="$(tr 'A-Z' 'a-z' <<<"$kind")"
    grep -q -E "kind .*\b$number $word\b" <<<"$readme" || fault "README.md does not give request kind $number as $word"
done

# The record sizes.
size_of() { sed -n -E "s/^KIV_STATIC_ASSERT\(sizeof\($1\) == ([0-9]+),.*/\1/p" "$header"; }
size="$(size_of InstallerProductInfo)"
grep -q "structureSize $size" <<<"$readme" || fault "README.md does not give InstallerProductInfo as $size bytes"
size="$(size_of KivVersion)"
grep -q "$size-byte version record" <<<"$readme" || fault "README.md does not give KivVersion as $size bytes"
format="$(flat docs/file-reading.md)"
fields="$(sed -n -E 's/^inline constexpr std::int32_t kEntryFieldsSize = ([0-9]+);/\1/p' src/product_info/sif/sif_format.hpp)"
grep -q "packed: $fields bytes" <<<"$format" ||
    fault "docs/file-reading.md does not give an entry's fields as $fields bytes"

# The SIF header's size, the records' unset value and the cipher's length.
number_in() { sed -n -E "s/^(inline )?constexpr std::(int32_t|size_t) $2 = (-?[0-9]+);.*/\3/p" "$1"; }
header_size="$(number_in src/product_info/sif/sif_format.hpp kHeaderSize)"
grep -q "A $header_size-byte header" <<<"$format" ||
    fault "docs/file-reading.md does not give the SIF header as $header_size bytes"
unset_value="$(number_in src/product_info/installer_product_info.cpp kUnsetValue)"
grep -q "revision, seats and expiration value $unset_value;" <<<"$readme" ||
    fault "README.md does not give the record's unset value as $unset_value"
digits="$(number_in src/cipher/digit_cipher_tables.hpp kMaxDigits)"
grep -q "digit strings of up to $digits characters" <<<"$readme" && grep -q "longer than $digits or holds a non-digit" <<<"$readme" &&
    grep -q "the digit cipher (0 to $digits digits)" <<<"$readme" || fault "README.md does not give the cipher's length as $digits digits"

# The read chunk every page gives.
chunk="$(sed -n -E 's/.*kReadChunkSize = ([0-9]+) \* 1024;.*/\1/p' src/product_info/shared_read_file.cpp)"
for document in README.md docs/file-reading.md docs/kivtool.md; do
    while read -r named; do
        [ "$named" = "$chunk KiB" ] || fault "$document gives the read chunk as $named; the reader reads $chunk KiB"
    done < <(grep -o -E '[0-9]+ KiB' "$document" | sort -u)
done

# kivtool's commands.
if [ -x "$kivtool" ]; then
    commands="$("$kivtool" help | sed -n -E 's/^  ([a-z]+) .*/\1/p')"
    listed="$(table_rows README.md '| command | what it does |' | first_cells | awk '{ print $2 }')"
    same_set "kivtool's commands" "kivtool help" "$commands" "README.md's table" "$listed"
    # The sample's keys, and the cipher example of the C and Java examples.
    keys="$(grep -o -E '"key": *[0-9]+' examples/products.json | tr -dc '0-9\n')"
    said="$(grep -o -E 'the sample holds [0-9, and]+' <<<"$readme" | grep -o -E '[0-9]+')"
    same_set "the sample's keys" "examples/products.json" "$keys" "README.md" "$said"
    encrypted="$("$kivtool" encrypt 0123)"
    while read -r comment; do
        [ "$comment" = "\"$encrypted\"" ] || fault "README.md says 0123 encrypts to $comment; it is \"$encrypted\""
    done < <(grep -o -E 'digits is now "[0-9]+"' README.md | grep -o -E '"[0-9]+"')
else
    fault "no kivtool is built (scripts/run-sample.sh builds one)"
fi
grep -q "key=\"\${1-2001}\"" scripts/run-sample.sh && grep -q 'digits="${2-4711200915}"' scripts/run-sample.sh &&
    grep -q "looks key 2001 up, encrypts the digits 4711200915 " <<<"$readme" ||
    fault "README.md's main job does not use scripts/run-sample.sh's key and digits"

# The zips: every file in them is in docs/windows.md's table, every row is
# in them, and the DLL sizes the table gives are theirs within 15 %.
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
    actual="$(stat -c %s "$unpacked/kiveu-$version-win$bits/bin/kiveu.dll")"
    case "$bits" in
        32) said="$(grep -o -E 'about [0-9,]+ KB for x86' <<<"$zip_rows" | grep -o -E '[0-9,]+' | head -1 | plain)" ;;
        64) said="$(grep -o -E '[0-9,]+ KB for x64' <<<"$zip_rows" | grep -o -E '^[0-9,]+' | plain)" ;;
    esac
    if [ -z "$said" ]; then
        fault "docs/windows.md gives no size for the win$bits kiveu.dll"
    elif ((actual * 100 > said * 1000 * 115 || actual * 100 < said * 1000 * 85)); then
        fault "docs/windows.md gives the win$bits kiveu.dll as about $said KB; it is $actual bytes"
    fi
    rm -rf "$unpacked"
done

((faults == 0)) || { echo "doc facts: $faults of what the pages say is not what the tree says" >&2; exit 1; }
echo "doc facts: what README.md, docs/ and CONTRIBUTING.md say agrees with the tree"

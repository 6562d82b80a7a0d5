#!/usr/bin/env bash
# kivtool on a 1 GB image (11.4 million entries of 94 bytes), one thread,
# beside floors that do the least work any correct command must:
#   - the library's own file lookup of a key no entry carries, which reads
#     and walks the whole image;
#   - for dump (table, csv, json): bench/dump_floor.cpp, one walk writing
#     the same bytes with std::to_chars (checked byte for byte here);
#   - for check: bench/check_floor.cpp, the walk, a table of keys and
#     std::sort;
#   - for diff: bench/diff_floor.cpp, both images read, indexed and merged;
#   - for build: bench/number_scan_floor.cpp, every number of the JSON found
#     and converted.
# For each command: the best wall time of three runs, its processor time
# (user and system), the ratio of that to its floor's (the floor's best of
# three), the output's size and the peak resident memory. Output goes to
# /dev/null, so the work is timed, not a disk. Then the read placement
# check: the same cached image read 256 KiB at a time into buffers at
# several offsets past a page boundary. The results in docs/benchmarks.md
# come from this command.
#
#   bench/kivtool_ratios.sh [ENTRIES, default 11400000]
set -euo pipefail
cd "$(dirname "$0")/.."
entries="${1:-11400000}"

scripts/install-deps.sh build tool bench
cmake --preset sample >/dev/null
cmake --build --preset sample >/dev/null
kivtool="$PWD/build/sample/tools/kivtool/kivtool"

data=build/bench-data
mkdir -p "$data"
cc -O2 -o "$data/read_offsets" bench/read_offsets.c
for floor in dump check diff number_scan; do
    # As the Release build compiles kivtool.
    c++ -O3 -DNDEBUG -std=c++20 -Iinclude -Isrc -o "$data/${floor}_floor" "bench/${floor}_floor.cpp"
done
# The JSON of an image of distinct keys, seats and bitmaps, keys in order
# (i * 7) or out of it (i * 48271 mod 2^31-1, a permutation); with
# `changed`, every 1,000th entry has another seat count.
make_json() {
    local file="$1" shuffle="$2" changed="$3"
    [ -f "$file" ] || awk -v n="$entries" -v shuffle="$shuffle" -v changed="$changed" 'BEGIN {
        printf "[";
        for (i = 0; i < n; i++) {
            key = shuffle ? (i * 48271) % 2147483647 : i * 7;
            seats = changed && i % 1000 == 0 ? 5000 : i % 1000;
            printf "%s{\"key\": %d, \"seatNumber\": %d, \"productPlatformsBitmap\": %d}\n", (i ? "," : ""), key, seats, i;
        }
        print "]" }' >"$file"
}
make_image() {
    local file="$1"
    [ -f "$file" ] || { make_json "$data/input.json" "$2" "$3"; "$kivtool" build "$data/input.json" -o "$file" >/dev/null; rm -f "$data/input.json"; }
}
image="$data/kivtool-$entries.sif"
shuffled="$data/kivtool-$entries-shuffled.sif"
changed="$data/kivtool-$entries-changed.sif"
json="$data/kivtool-$entries.json"
make_image "$image" 0 0
make_image "$shuffled" 1 0
make_image "$changed" 0 1
make_json "$json" 0 0
size=$(stat -c %s "$image")

# Best wall seconds (with that run's processor seconds, user and system)
# and largest peak KiB of three runs of a command: "SECONDS KIB CPU".
measure() {
    local best="" cpu="" peak=0 run seconds kib user system
    for run in 1 2 3; do
        /usr/bin/time -o "$data/time" -f "%e %M %U %S" "$@" >/dev/null 2>&1 || true
        read -r seconds kib user system < <(tail -1 "$data/time")  # after any "exited with" line
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best="$seconds"
            cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
        fi
        if [ "$kib" -gt "$peak" ]; then peak="$kib"; fi
    done
    echo "$best $peak $cpu"
}
# A floor's least processor seconds of three runs, as it reports them.
floor() { for run in 1 2 3; do "$@" 2>&1 >/dev/null; done | sort -g | head -1; }

cat "$image" "$shuffled" "$changed" "$json" >/dev/null  # in the page cache for every row alike
read -r lookupSeconds lookupKib lookupCpu < <(measure "$kivtool" lookup "$image" -- -1)
printf '%s entries, %s bytes, one thread\n\n' "$entries" "$size"
printf '| command | seconds | processor s | × lookup | output MB | floor s | × floor | peak MiB |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
row() {
    local name="$1" seconds="$2" kib="$3" cpu="$4" bytes="${5:-}" floorCpu="${6:-}"
    awk -v n="$name" -v s="$seconds" -v k="$kib" -v c="$cpu" -v l="$lookupCpu" -v b="$bytes" -v f="$floorCpu" \
        'BEGIN { printf "| %s | %.2f | %.2f | %.1f |", n, s, c, c / l;
                 printf " %s |", (b != "" ? sprintf("%.0f", b / 1e6) : "");
                 if (f != "") printf " %.3f | %.2f |", f, (f > 0 ? c / f : 0); else printf " | |";
                 printf " %.0f |\n", k / 1024 }'
}
row "lookup (absent key)" "$lookupSeconds" "$lookupKib" "$lookupCpu"
for format in table json csv records; do
    read -r seconds kib cpu < <(measure "$kivtool" dump --format "$format" "$image")
    bytes=$("$kivtool" dump --format "$format" "$image" | wc -c)
    floorCpu=
    if [ "$format" != records ]; then
        cmp <("$kivtool" dump --format "$format" "$image") <("$data/dump_floor" "$format" "$image" 2>/dev/null) ||
            { echo "the dump floor does not write what kivtool dump --format $format writes" >&2; exit 1; }
        floorCpu=$(floor "$data/dump_floor" "$format" "$image")
    fi
    row "dump --format $format" "$seconds" "$kib" "$cpu" "$bytes" "$floorCpu"
done
read -r seconds kib cpu < <(measure "$kivtool" check "$image")
row "check" "$seconds" "$kib" "$cpu" "" "$(floor "$data/check_floor" "$image")"
read -r seconds kib cpu < <(measure "$kivtool" check "$shuffled")
row "check (keys out of order)" "$seconds" "$kib" "$cpu" "" "$(floor "$data/check_floor" "$shuffled")"
checkKib="$kib"
read -r seconds kib cpu < <(measure "$kivtool" diff --json "$image" "$changed")
bytes=$({ "$kivtool" diff --json "$image" "$changed" || true; } | wc -c)  # diff exits 1: they differ
row "diff --json (one entry in 1,000 changed)" "$seconds" "$kib" "$cpu" "$bytes" "$(floor "$data/diff_floor" "$image" "$changed")"
diffKib="$kib"
read -r seconds kib cpu < <(measure "$kivtool" diff --json "$image" "$shuffled")
bytes=$({ "$kivtool" diff --json "$image" "$shuffled" || true; } | wc -c)
row "diff --json (every key changed)" "$seconds" "$kib" "$cpu" "$bytes" "$(floor "$data/diff_floor" "$image" "$shuffled")"
read -r seconds kib cpu < <(measure "$kivtool" build "$json" -o -)
row "build (JSON of $(( $(stat -c %s "$json") / 1000000 )) MB)" "$seconds" "$kib" "$cpu" "$size" "$(floor "$data/number_scan_floor" "$json")"
imagesKib=$(( ( size + $(stat -c %s "$changed") ) / 1024 ))
printf '\ndiff holds both images whole (%d MiB); beyond them it holds %d MiB.\n' \
    $(( imagesKib / 1024 )) $(( (diffKib - imagesKib) / 1024 ))
printf 'check holds %d MiB beyond 8 bytes an entry (%d MiB of keys).\n' \
    $(( (checkKib - entries * 8 / 1024) / 1024 )) $(( entries * 8 / 1048576 ))

# Where a read lands: seconds to read the cached image into a buffer at
# each offset past a page boundary, best of three, and the ratio to offset 0.
printf '\n| buffer offset | seconds | × offset 0 |\n|---:|---:|---:|\n'
"$data/read_offsets" "$image" 0 1 16 31 32 48 64 128 4064 | sort -k2,2n -k3,3g |
    awk '!($2 in best) { best[$2] = $3; order[++n] = $2 }
         END { for (i = 1; i <= n; i++) printf "| %d | %.3f | %.2f |\n", order[i], best[order[i]], best[order[i]] / best[0] }'

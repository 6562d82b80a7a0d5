#!/usr/bin/env bash
# kivtool on a 1 GB image (11.4 million entries of 94 bytes), one thread,
# beside two floors: the library's own file lookup of a key no entry
# carries, which must read and walk the whole image, and the copy floor of
# each command's output (the same number of bytes written from memory to
# /dev/null in kivtool's 64 KiB blocks). For each command: the best wall
# time of three runs, its processor time (user and system), the ratios of
# that processor time to each floor's, the output's size and the peak
# resident memory. Output goes to /dev/null, so the formatting is timed, not
# a disk. Then the read placement check: the same cached image read 256 KiB
# at a time into buffers at several offsets past a page boundary.
# The results in docs/benchmarks.md come from this command.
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
cc -O2 -o "$data/write_floor" bench/write_floor.c
cc -O2 -o "$data/read_offsets" bench/read_offsets.c
# An image of distinct keys, seats and bitmaps as kivtool build writes
# them, keys in order (i * 7) or out of it (i * 48271 mod 2^31-1, a
# permutation).
make_image() {
    local file="$1" shuffle="$2"
    if [ ! -f "$file" ]; then
        awk -v n="$entries" -v shuffle="$shuffle" 'BEGIN {
            printf "[";
            for (i = 0; i < n; i++) {
                key = shuffle ? (i * 48271) % 2147483647 : i * 7;
                printf "%s{\"key\": %d, \"seatNumber\": %d, \"productPlatformsBitmap\": %d}\n", (i ? "," : ""), key, i % 1000, i;
            }
            print "]" }' > "$data/input.json"
        "$kivtool" build "$data/input.json" -o "$file" >/dev/null
        rm -f "$data/input.json"
    fi
}
image="$data/kivtool-$entries.sif"
shuffled="$data/kivtool-$entries-shuffled.sif"
make_image "$image" 0
make_image "$shuffled" 1
size=$(stat -c %s "$image")

# Best wall seconds (with that run's processor seconds, user and system)
# and largest peak KiB of three runs of a command: "SECONDS KIB CPU".
measureCommand() {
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
measure() { measureCommand "$kivtool" "$@"; }

cat "$image" >/dev/null  # in the page cache for every row alike
read -r lookupSeconds lookupKib lookupCpu < <(measure lookup "$image" -- -1)
printf '%s entries, %s bytes, one thread\n\n' "$entries" "$size"
printf '| command | seconds | processor s | × lookup | output MB | copy floor s | × copy floor | peak MiB |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
row() {
    local name="$1" seconds="$2" kib="$3" cpu="$4" bytes="${5:-}" floor="${6:-}"
    awk -v n="$name" -v s="$seconds" -v k="$kib" -v c="$cpu" -v l="$lookupCpu" -v b="$bytes" -v f="$floor" \
        'BEGIN { printf "| %s | %.2f | %.2f | %.1f |", n, s, c, c / l;
                 if (b != "") printf " %.0f | %.3f | %.1f |", b / 1e6, f, (f > 0 ? c / f : 0); else printf " | | |";
                 printf " %.0f |\n", k / 1024 }'
}
row "lookup (absent key)" "$lookupSeconds" "$lookupKib" "$lookupCpu"
for command in "dump" "dump --json" "dump --format csv" "dump --format records"; do
    # shellcheck disable=SC2086
    read -r seconds kib cpu < <(measure $command "$image")
    # shellcheck disable=SC2086
    bytes=$("$kivtool" $command "$image" | wc -c)
    floorCpu=$(for run in 1 2 3; do "$data/write_floor" "$bytes" 2>&1 >/dev/null; done | sort -g | head -1)
    row "$command" "$seconds" "$kib" "$cpu" "$bytes" "$floorCpu"
done
read -r seconds kib cpu < <(measure check "$image")
row "check" "$seconds" "$kib" "$cpu"
cat "$shuffled" >/dev/null
read -r seconds kib cpu < <(measure check "$shuffled")
row "check (keys out of order)" "$seconds" "$kib" "$cpu"
read -r seconds kib cpu < <(measure diff --json "$image" "$shuffled")
row "diff --json (every key changed)" "$seconds" "$kib" "$cpu"
imagesKib=$(( ( size + $(stat -c %s "$shuffled") ) / 1024 ))
printf '\ndiff holds both images whole (%d MiB); beyond them it holds %d MiB.\n' \
    $(( imagesKib / 1024 )) $(( (kib - imagesKib) / 1024 ))

# Where a read lands: seconds to read the cached image into a buffer at
# each offset past a page boundary, best of three, and the ratio to offset 0.
printf '\n| buffer offset | seconds | × offset 0 |\n|---:|---:|---:|\n'
"$data/read_offsets" "$image" 0 1 16 31 32 48 64 128 4064 | sort -k2,2n -k3,3g |
    awk '!($2 in best) { best[$2] = $3; order[++n] = $2 }
         END { for (i = 1; i <= n; i++) printf "| %d | %.3f | %.2f |\n", order[i], best[order[i]], best[order[i]] / best[0] }'

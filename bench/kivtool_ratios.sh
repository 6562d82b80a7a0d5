#!/usr/bin/env bash
# kivtool on a 1 GB image (11.4 million entries of 94 bytes) beside the
# library's own file lookup of a key no entry carries, which walks the whole
# image: for each command the best wall time of three runs and its ratio to
# the lookup's, the processor time of all its threads, and the peak
# resident memory and its ratio to the image's size. Output goes to
# /dev/null, so the formatting is timed, not a disk.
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

# Best wall seconds (with that run's processor seconds, user and system, of
# every thread) and largest peak KiB of three runs of a command:
# "SECONDS KIB CPU".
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
printf '%s entries, %s bytes, %s worker threads for dump\n\n' "$entries" "$size" "$(($(nproc) > 16 ? 15 : $(nproc) - 1))"
printf '| command | seconds | × lookup (goal < 3) | processor s | peak MiB | × image (goal < 1.5) | output MB |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
row() {
    local name="$1" seconds="$2" kib="$3" cpu="$4" bytes="${5:-}"
    awk -v n="$name" -v s="$seconds" -v k="$kib" -v c="$cpu" -v l="$lookupSeconds" -v z="$size" -v b="$bytes" \
        'BEGIN { printf "| %s | %.2f | %.1f | %.2f | %.0f | %.3f |", n, s, s / l, c, k / 1024, k * 1024 / z;
                 if (b != "") printf " %.0f |\n", b / 1e6; else print " |" }'
}
row "lookup (absent key)" "$lookupSeconds" "$lookupKib" "$lookupCpu"
for command in "dump" "dump --json" "dump --format csv" "dump --format records"; do
    # shellcheck disable=SC2086
    read -r seconds kib cpu < <(measure $command "$image")
    # shellcheck disable=SC2086
    bytes=$("$kivtool" $command "$image" | wc -c)
    row "$command" "$seconds" "$kib" "$cpu" "$bytes"
done
read -r seconds kib cpu < <(measure check "$image")
row "check" "$seconds" "$kib" "$cpu"
cat "$shuffled" >/dev/null
read -r seconds kib cpu < <(measure check "$shuffled")
row "check (keys out of order)" "$seconds" "$kib" "$cpu"

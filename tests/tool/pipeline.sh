#!/usr/bin/env bash
# kivtool as a shell runs it: "-" in pipelines, /dev/stdin from a file and
# from a pipe, and output that cannot be written (a full disk, a closed pipe).
#
#   pipeline.sh KIVTOOL PRODUCTS.json WORK_DIR
set -euo pipefail
kivtool="$1"
input="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "pipeline: $*" >&2; exit 1; }

"$kivtool" build "$input" -o a.sif >/dev/null
verdict="$("$kivtool" dump --json - < a.sif | "$kivtool" build - -o - | "$kivtool" check -)"
[ "$verdict" = "standard input: sound, 6 entries, 0 warnings" ] || fail "round trip through pipes: $verdict"
"$kivtool" dump --json - < a.sif | "$kivtool" build - -o - > b.sif
cmp a.sif b.sif || fail "dump --json | build gave other bytes"
[ ! -e ./- ] || fail "a file named - was written"
"$kivtool" diff a.sif - < b.sif || fail "diff of an image and its round trip"

"$kivtool" check /dev/stdin < a.sif >/dev/null || fail "/dev/stdin from a file"
cat a.sif | "$kivtool" check /dev/stdin >/dev/null || fail "/dev/stdin from a pipe"
cat a.sif | "$kivtool" lookup - 2001 | grep -q '^productIdentifier: *411$' || fail "lookup - from a pipe"

# A full disk.
if [ -w /dev/full ]; then
    status=0
    "$kivtool" dump --format csv a.sif > /dev/full 2> full.err || status=$?
    [ "$status" = 1 ] || fail "dump > /dev/full exited $status"
    grep -qx 'kivtool: error: cannot write standard output: No space left on device' full.err ||
        fail "dump > /dev/full said: $(cat full.err)"
fi

# A reader that goes away: the rest of the output cannot be written.
awk 'BEGIN { printf "["; for (i = 0; i < 30000; i++) printf "%s{\"key\": %d}", (i ? "," : ""), i; print "]" }' > many.json
"$kivtool" build many.json -o many.sif >/dev/null
set +o pipefail
"$kivtool" dump --all many.sif 2> closed.err | head -c 10 >/dev/null
status="${PIPESTATUS[0]}"
set -o pipefail
# As cat, grep and git do: no word, and the status a shell shows for a
# program the closed pipe ended (128 + SIGPIPE).
[ "$status" = 141 ] || fail "dump | head exited $status"
[ ! -s closed.err ] || fail "dump | head said: $(cat closed.err)"
for command in "dump --json many.sif" "dump --format records many.sif" "dump --format csv -"; do
    set +o pipefail
    # shellcheck disable=SC2086
    "$kivtool" $command < many.sif 2> closed.err | head -c 1 >/dev/null
    status="${PIPESTATUS[0]}"
    set -o pipefail
    [ "$status" = 141 ] || fail "$command | head exited $status"
    [ ! -s closed.err ] || fail "$command | head said: $(cat closed.err)"
done

# --help and --version must reach their reader too.
if [ -w /dev/full ]; then
    for command in "--help" "--version" "dump --help"; do
        status=0
        # shellcheck disable=SC2086
        "$kivtool" $command > /dev/full 2> full.err || status=$?
        [ "$status" = 1 ] || fail "$command > /dev/full exited $status"
        grep -qx 'kivtool: error: cannot write standard output: No space left on device' full.err ||
            fail "$command > /dev/full said: $(cat full.err)"
    done
fi
# diff --json streams: 100,000 entries with every field changed (about 130
# MB of JSON) within an address space far smaller than that output held in
# memory would need.
many_fields() {
    awk -v add="$1" 'BEGIN {
        split("structureSize productIdentifier productRevision productPlatformsControlValue productPlatformsBitmap productLocalesControlValue productLocalesBitmap defaultProductLocaleControlValue defaultProductLocaleBitmap seatNumber productAttributesControlValue productAttributesBitmap deliveryMethodsControlValue deliveryMethodsBitmap expirationType expirationValue customerAttributesControlValue customerAttributesBitmap customerIdentifier oemIdentifier oemRelease", names, " ")
        printf "["
        for (i = 0; i < 100000; i++) {
            printf "%s{\"key\": %d", (i ? "," : ""), i
            for (n = 1; n <= 21; n++) printf ", \"%s\": %d", names[n], (i + n) % 1000 + add
            printf "}"
        }
        print "]"
    }'
}
many_fields 0 > many-a.json
many_fields 1 > many-b.json
"$kivtool" build many-a.json -o many-a.sif >/dev/null
"$kivtool" build many-b.json -o many-b.sif >/dev/null
# (A sanitizer's runtime needs more address space than any limit here.)
if [ -z "${KIV_SANITIZED:-}" ]; then
    status=0
    (ulimit -v 200000 && "$kivtool" diff --json many-a.sif many-b.sif > many.diff.json 2> many.diff.err) || status=$?
    [ "$status" = 1 ] || fail "diff --json of 100,000 changes in 200 MB exited $status: $(cat many.diff.err)"
    [ ! -s many.diff.err ] || fail "diff --json of 100,000 changes in 200 MB said: $(cat many.diff.err)"
    [ "$(grep -c '"key": ' many.diff.json)" = 100000 ] || fail "diff --json did not list 100,000 changed keys"
fi
rm -f many-a.* many-b.* many.diff.*

# JSON of any size builds as it streams in: over a gigabyte of it (past
# the 1 GiB build once refused), entries padded with spaces as a pretty
# printer might, through a pipe, held nowhere: 500 MB of address space is
# room for its image alone. (Slow under a sanitizer.)
if [ -z "${KIV_SANITIZED:-}" ]; then
    status=0
    padded="{\"key\": 7},$(printf '%1000s' '')"
    { printf '['; yes "$padded" | head -n 1080000; printf '{"key": 8, "seatNumber": 5}]'; } |
        (ulimit -v 500000 && "$kivtool" build - -o streamed.sif >/dev/null 2>streamed.err) || status=$?
    [ "$status" = 0 ] || fail "1.08 GB of JSON did not build in 500 MB: $(cat streamed.err)"
    grep -q "1079999 entries repeat the key of an earlier entry" streamed.err || fail "the streamed build said $(cat streamed.err)"
    [ "$("$kivtool" lookup --json streamed.sif 8 | grep -c '"seatNumber": 5')" = 1 ] || fail "the streamed build lost its entry"
    rm -f streamed.sif streamed.err
fi

# Builds without --force started together: one of them writes the file,
# every other one is refused, never both.
"$kivtool" build "$input" -o race-input.sif >/dev/null
for round in $(seq 1 60); do
    rm -f race.sif
    "$kivtool" build "$input" -o race.sif >/dev/null 2>race-a.err & a=$!
    "$kivtool" build "$input" -o race.sif >/dev/null 2>race-b.err & b=$!
    "$kivtool" build "$input" -o race.sif >/dev/null 2>race-c.err & c=$!
    won=0
    for pid in $a $b $c; do
        if wait "$pid"; then won=$((won + 1)); fi
    done
    [ "$won" = 1 ] || fail "round $round: $won of 3 builds without --force wrote race.sif"
    cmp -s race.sif race-input.sif || fail "round $round: race.sif is not the image"
done
[ -z "$(ls -A | grep '^\.kivtool-' || true)" ] || fail "the builds left temporary files"

echo "pipeline: all pass"

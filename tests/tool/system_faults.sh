#!/usr/bin/env bash
# kivtool build when the system refuses it part of the way: a write that
# finds the disk full, a flush to disk or a rename that fails. strace makes
# the system call fail. Each time the command fails with the system's
# reason, the file that was there keeps its bytes, and nothing new is left.
#
#   system_faults.sh KIVTOOL STRACE WORK_DIR
set -euo pipefail
kivtool="$1"
strace="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "system faults: $*" >&2; exit 1; }

# strace works where the process may trace its children (not in every
# container).
if ! "$strace" -f -o /dev/null true 2>/dev/null; then
    echo "system faults: strace cannot trace here; skipped"
    exit 0
fi

echo '[{"key": 1, "seatNumber": 10}]' > old.json
awk 'BEGIN { printf "["; for (i = 0; i < 3000; i++) printf "%s{\"key\": %d}", (i ? "," : ""), i; print "]" }' > new.json
"$kivtool" build old.json -o products.sif >/dev/null
cp products.sif expected.sif

# faulted NAME SYSCALL ERROR REASON: build over products.sif with SYSCALL failing with ERROR.
faulted() {
    local name="$1" syscall="$2" error="$3" reason="$4" status=0
    "$strace" -f -o /dev/null -e trace="$syscall" -e inject="$syscall":error="$error":when=1 \
        "$kivtool" build new.json -o products.sif --force >out.txt 2>err.txt || status=$?
    [ "$status" = 1 ] || fail "$name: exited $status"
    grep -q "^kivtool: error: cannot write products.sif: $reason\$" err.txt || fail "$name: said $(cat err.txt)"
    [ ! -s out.txt ] || fail "$name: printed $(cat out.txt)"
    cmp -s products.sif expected.sif || fail "$name: products.sif was changed"
    local left
    left="$(ls -A | sort | tr '\n' ' ')"
    [ "$left" = "err.txt expected.sif new.json old.json out.txt products.sif " ] || fail "$name: left $left"
}

faulted "a full disk" write ENOSPC "No space left on device"
faulted "a failed flush to disk" fsync EIO "Input/output error"
faulted "a failed rename" rename EXDEV "Invalid cross-device link"

# A read that fails part of the way, on standard input and on a file: an
# error naming the input and the reason, never taken for the input's end.
"$kivtool" build new.json -o big.sif >/dev/null
big="$PWD/big.sif"
read_fails() {
    local name="$1" expected="$2" status=0
    shift 2
    "$strace" -f -o /dev/null -P "$big" -e trace=read -e inject=read:error=EIO:when=2 "$@" >out.txt 2>err.txt ||
        status=$?
    [ "$status" = 1 ] || fail "$name: exited $status"
    grep -q "^kivtool: error: $expected" err.txt || fail "$name: said $(cat err.txt)"
}
read_fails "check - with a failing read" "cannot read standard input: Input/output error" "$kivtool" check - < big.sif
read_fails "lookup - with a failing read" "cannot read standard input: Input/output error" "$kivtool" lookup - 1 < big.sif
read_fails "check FILE with a failing read" \
    "$big: byte [0-9]*: the image could not be read to its end: Input/output error" "$kivtool" check "$big"
read_fails "dump FILE with a failing read" \
    "$big: byte [0-9]*: the image could not be read to its end: Input/output error" "$kivtool" dump --json "$big"
rm big.sif

# A build killed once the file is written, before it is in place, leaves
# nothing behind (the file has no name until then).
for force in "" "--force"; do
    status=0
    # shellcheck disable=SC2086
    "$strace" -f -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGKILL \
        "$kivtool" build new.json -o killed.sif $force >/dev/null 2>&1 || status=$?
    [ "$status" != 0 ] || fail "the killed build $force exited 0"
    left="$(ls -A | sort | tr '\n' ' ')"
    [ "$left" = "err.txt expected.sif new.json old.json out.txt products.sif " ] || fail "a killed build $force left $left"
done
# Where a temporary file had to have a name, the next build removes those of
# processes that are gone, and no other.
sleep 1000 &
alive=$!
touch ".kivtool-999999999-0.tmp" ".kivtool-$alive-0.tmp" ".kivtool-notes.tmp"
"$kivtool" build old.json -o other.sif >/dev/null
kill "$alive"
[ ! -e ".kivtool-999999999-0.tmp" ] || fail "a leftover of a process that is gone was kept"
[ -e ".kivtool-$alive-0.tmp" ] || fail "the temporary file of a live process was removed"
[ -e ".kivtool-notes.tmp" ] || fail "a file that only looks like a leftover was removed"
rm -f ".kivtool-$alive-0.tmp" ".kivtool-notes.tmp" other.sif

# A write or read interrupted by a signal is made again, not taken for a
# failure or for the end.
"$kivtool" build new.json -o whole.sif >/dev/null
"$kivtool" dump --json whole.sif > expected.json
status=0
"$strace" -f -o /dev/null -e trace=write -e inject=write:error=EINTR:when=1 \
    "$kivtool" dump --json whole.sif > interrupted.json 2>err.txt || status=$?
[ "$status" = 0 ] || fail "dump with an interrupted write exited $status: $(cat err.txt)"
cmp -s interrupted.json expected.json || fail "dump with an interrupted write wrote other bytes"
status=0
"$strace" -f -o /dev/null -P "$PWD/whole.sif" -e trace=read -e inject=read:error=EINTR:when=1 \
    "$kivtool" dump --json - < whole.sif > interrupted.json 2>err.txt || status=$?
[ "$status" = 0 ] || fail "dump - with an interrupted read exited $status: $(cat err.txt)"
cmp -s interrupted.json expected.json || fail "dump - with an interrupted read wrote other bytes"
rm -f whole.sif expected.json interrupted.json

# An input that is not a regular file and never ends is read up to the
# largest image and one byte more, then refused.
status=0
"$strace" -o reads.txt -e trace=read -P /dev/zero "$kivtool" check /dev/zero >/dev/null 2>err.txt || status=$?
[ "$status" = 1 ] || fail "check /dev/zero exited $status"
# (A 32-bit process may find no room for 2 GiB first, and says so.)
grep -Eq "^kivtool: error: (/dev/zero holds more than 2147483647 bytes|cannot read /dev/zero: out of memory after)" err.txt ||
    fail "check /dev/zero said $(cat err.txt)"
read_bytes="$(awk -F'= ' '$NF ~ /^[0-9]+$/ { s += $NF } END { printf "%d", s }' reads.txt)"
[ "$read_bytes" -le 2147483648 ] || fail "check /dev/zero read $read_bytes bytes"
rm -f reads.txt

# Without faults the same command replaces the file.
"$kivtool" build new.json -o products.sif --force >/dev/null
"$kivtool" lookup products.sif 2999 >/dev/null || fail "the build after the faults"
echo "system faults: all pass"

#!/usr/bin/env bash
# kivtool when the system refuses it part of the way. build: a write that
# finds the disk full, a flush to disk or a rename that fails; each time the
# command fails with the system's reason, the file that was there keeps its
# bytes, and nothing new is left. Reads that fail, and files that change
# while they are read: an error, never a verdict. What a killed build leaves,
# and that no build removes another's file. strace makes the calls fail.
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
    local name="$1" syscall="$2" error="$3" reason="$4" when="${5:-1}" status=0
    "$strace" -f -o /dev/null -e trace="$syscall" -e inject="$syscall":error="$error":when="$when" \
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

# Which call of SYSCALL, counted from 1, is the first on the build's new
# file (strace -y names each descriptor's file): the one to make fail.
call_on_new_file() {
    local syscall="$1"
    "$strace" -f -y -o calls.txt -e trace="$syscall" "$kivtool" build new.json -o probe.sif >/dev/null
    awk -v call="$syscall(" 'index($0, call) { n++; if (index($0, ".kivtool-unfinished-")) { print n; exit } }' calls.txt
    rm -f calls.txt probe.sif
}
when="$(call_on_new_file close)"
[ -n "$when" ] || fail "no close of the build's new file was seen"
faulted "a failed close of the new file" close EIO "Input/output error" "$when"

# A write to the new file interrupted by a signal is made again.
when="$(call_on_new_file write)"
[ -n "$when" ] || fail "no write to the build's new file was seen"
status=0
"$strace" -f -o /dev/null -e trace=write -e inject=write:error=EINTR:when="$when" \
    "$kivtool" build new.json -o interrupted.sif >out.txt 2>err.txt || status=$?
[ "$status" = 0 ] || fail "a build whose write was interrupted exited $status: $(cat err.txt)"
"$kivtool" build new.json -o reference.sif >/dev/null
cmp -s interrupted.sif reference.sif || fail "a build whose write was interrupted wrote other bytes"
rm -f interrupted.sif reference.sif

# A FIFO is read as a pipe is, to its writer's end, however late the writer
# comes and however it pauses: the same answers as the file.
"$kivtool" build new.json -o late.sif >/dev/null
mkfifo late.fifo
for command in check "dump --json"; do
    (sleep 0.3; head -c 1000 late.sif; sleep 0.3; tail -c +1001 late.sif) > late.fifo &
    writer=$!
    status=0
    # shellcheck disable=SC2086
    "$kivtool" $command late.fifo > from-fifo.txt 2>err.txt || status=$?
    kill "$writer" 2>/dev/null || true  # a writer still waiting for a reader that never came
    wait "$writer" 2>/dev/null || true
    [ "$status" = 0 ] || fail "$command of a FIFO with a late writer exited $status: $(cat err.txt)"
    # shellcheck disable=SC2086
    "$kivtool" $command late.sif > from-file.txt
    sed 's/late\.fifo/late.sif/g' from-fifo.txt | cmp -s - from-file.txt ||
        fail "$command of a FIFO with a late writer said $(head -c 300 from-fifo.txt)"
done
rm -f late.sif late.fifo from-fifo.txt from-file.txt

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
# A read of a file that fails part of the way is an error that names the
# reason, never a verdict on the image, whichever read it is.
for when in 1 2; do
    for command in check dump; do
        "$strace" -f -o /dev/null -P "$big" -e trace=read -e inject=read:error=EIO:when=$when \
            "$kivtool" "$command" "$big" >out.txt 2>err.txt && fail "$command with read $when failing exited 0"
        [ "$(cat err.txt)" = "kivtool: error: cannot read $big: Input/output error" ] ||
            fail "$command with read $when failing said $(cat err.txt)"
    done
done
read_fails "lookup - with a failing read" "cannot read standard input: Input/output error" "$kivtool" lookup - 1 < big.sif
"$strace" -f -o /dev/null -P "$PWD/new.json" -e trace=read -e inject=read:error=EIO:when=2 \
    "$kivtool" build new.json -o never.sif >out.txt 2>err.txt && fail "build with a failing read exited 0"
[ "$(cat err.txt)" = "kivtool: error: cannot read new.json: Input/output error" ] ||
    fail "build with a failing read said $(cat err.txt)"
[ ! -e never.sif ] || fail "a build whose read failed wrote never.sif"
# A file changed while a command reads it (its first read held back until
# the change is made): an error, never what was read of two versions.
changed_while_read() {
    local name="$1" change="$2" status=0
    shift 2
    cp big.sif moving.sif
    "$strace" -f -o /dev/null -P "$PWD/moving.sif" -e trace=read -e inject=read:delay_exit=600000:when=1 \
        "$@" >out.txt 2>err.txt &
    local reader=$!
    sleep 0.2
    eval "$change"
    wait "$reader" || status=$?
    [ "$status" = 1 ] || fail "$name: exited $status"
    grep -q "moving.sif.* changed while .* read it\|moving.sif ended before its" err.txt || fail "$name: said $(cat err.txt)"
}
changed_while_read "check of a file cut short" "truncate -s 1000 moving.sif" "$kivtool" check moving.sif
changed_while_read "dump of a file rewritten in place" \
    "dd if=big.sif of=moving.sif bs=1 seek=200 count=50 skip=400 conv=notrunc status=none" "$kivtool" dump moving.sif
changed_while_read "lookup of a file rewritten in place" \
    "dd if=big.sif of=moving.sif bs=1 seek=200 count=50 skip=400 conv=notrunc status=none" \
    "$kivtool" lookup moving.sif 2999
rm -f moving.sif
rm big.sif

# A build killed once the file is written, before it is in place, leaves
# its temporary file, named so that a user knows it may go, and nothing else.
for force in "" "--force"; do
    status=0
    # shellcheck disable=SC2086
    "$strace" -f -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGKILL \
        "$kivtool" build new.json -o killed.sif $force >/dev/null 2>&1 || status=$?
    [ "$status" != 0 ] || fail "the killed build $force exited 0"
    left="$(ls -A | grep -v -E '^\.kivtool-unfinished-[0-9a-f]{16}\.tmp$' | sort | tr '\n' ' ')"
    [ "$left" = "err.txt expected.sif new.json old.json out.txt products.sif " ] || fail "a killed build $force left $left"
    [ "$(ls -A | grep -c -E '^\.kivtool-unfinished-')" = 1 ] || fail "a killed build $force left no temporary file"
    rm -f .kivtool-unfinished-*.tmp
done
# A build removes no other file, whatever its name: none of a user's, none
# of another build's (a live one's or a killed one's, here or on another
# machine that shares the folder), not a folder, a link or a FIFO.
others=(".kivtool-999999999-0.tmp" ".kivtool-4194300-notes.tmp" ".kivtool-unfinished-0123456789abcdef.tmp")
touch "${others[@]}"
mkdir .kivtool-1-folder.tmp
ln -s products.sif .kivtool-2-link.tmp
mkfifo .kivtool-3-fifo.tmp
"$kivtool" build old.json -o other.sif >/dev/null
"$kivtool" build old.json -o other.sif --force >/dev/null
for name in "${others[@]}" .kivtool-1-folder.tmp .kivtool-2-link.tmp .kivtool-3-fifo.tmp; do
    [ -e "$name" ] || [ -L "$name" ] || fail "a build removed $name"
done
rm -rf "${others[@]}" .kivtool-1-folder.tmp .kivtool-2-link.tmp .kivtool-3-fifo.tmp other.sif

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
# largest image and one byte more, then refused, holding no more than what
# it read and one chunk: under an address space of 2.3 GB it still gets
# there (a block that doubled would need 3). A 32-bit process may find no
# room for 2 GiB at all, and says so.
status=0
"$strace" -o reads.txt -e trace=read -P /dev/zero "$kivtool" check /dev/zero >/dev/null 2>err.txt || status=$?
[ "$status" = 1 ] || fail "check /dev/zero exited $status"
grep -Eq "^kivtool: error: (/dev/zero holds more than 2147483647 bytes|cannot read /dev/zero: out of memory after)" err.txt ||
    fail "check /dev/zero said $(cat err.txt)"
read_bytes="$(awk -F'= ' '$NF ~ /^[0-9]+$/ { s += $NF } END { printf "%d", s }' reads.txt)"
[ "$read_bytes" -le 2147483648 ] || fail "check /dev/zero read $read_bytes bytes"
rm -f reads.txt
if [ "$(od -An -t x1 -j 4 -N 1 "$kivtool" | tr -d ' ')" = 02 ] && [ -z "${KIV_SANITIZED:-}" ]; then
    status=0
    (ulimit -v $((2300 * 1024)) && "$kivtool" check - </dev/zero >/dev/null 2>err.txt) || status=$?
    [ "$status" = 1 ] && grep -q "^kivtool: error: standard input holds more than 2147483647 bytes" err.txt ||
        fail "check - of /dev/zero under 2.3 GB of address space exited $status: $(cat err.txt)"
fi

# Without faults the same command replaces the file.
"$kivtool" build new.json -o products.sif --force >/dev/null
"$kivtool" lookup products.sif 2999 >/dev/null || fail "the build after the faults"
echo "system faults: all pass"

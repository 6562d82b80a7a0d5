#!/usr/bin/env bash
# Every script under scripts/ says what it does and refuses what it does not
# take, before it does anything: --help prints its usage line and help and
# exits 0, an unknown argument or a wrong value exits 2 with the usage line.
# The scripts run from a copy of scripts/ in a tree of the test's own, so
# that one that starts working anyway (a build, a test run that clears its
# logs) does it there, and is stopped after a few seconds.
#
#   check_script_usage.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/tree"
cp -r "$source_dir/scripts" "$work/tree/"
cd "$work/tree" || exit 1
faults=0
fault() { echo "script usage: $*" >&2; faults=$((faults + 1)); }

# Runs a script with the given arguments; sets status, out and err.
run() {
    local script="$1"
    shift
    status=0
    timeout 20 "scripts/$script" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
}

scripts=()
for path in scripts/*.sh; do scripts+=("$(basename "$path")"); done
((${#scripts[@]} >= 10)) || fault "only ${#scripts[@]} scripts under scripts/"
for script in "${scripts[@]}"; do
    run "$script" --help
    [ "$status" = 0 ] || fault "$script --help exits $status"
    [[ "$(head -n 1 <<<"$out")" == "Usage: scripts/$script"* ]] ||
        fault "$script --help does not start with its usage line: $(head -n 1 <<<"$out")"
    grep -q -E '\b(Takes|takes|about) ' <<<"$out" || fault "$script --help does not say how long it takes"
    (($(wc -l <<<"$out") >= 4)) || fault "$script --help says too little: $out"
    for wrong in --no-such-option -x; do
        run "$script" "$wrong"
        [ "$status" = 2 ] || fault "$script $wrong exits $status, not 2"
        grep -q "^Usage: scripts/$script" <<<"$err" || fault "$script $wrong does not give its usage line: $err"
        [ -z "$out" ] || fault "$script $wrong printed on standard output: $out"
    done
done

# Values each script refuses.
refused() {
    local script="$1"
    shift
    run "$script" "$@"
    [ "$status" = 2 ] || fault "$script $* exits $status, not 2"
    grep -q "^Usage: scripts/$script" <<<"$err" || fault "$script $*: no usage line: $err"
}
for key in abc 1002abc "" 2147483648 -2147483649 " 7" 0x10 +; do
    refused run-sample.sh "$key"
done
refused run-sample.sh 2001 12345678901234567890123456
refused run-sample.sh 2001 12a
refused run-sample.sh 2001 4711 extra
refused install-deps.sh no-such-part
refused install-deps.sh
refused install-deps.sh build no-such-part
refused fuzz.sh 0
refused fuzz.sh 10s
refused fuzz.sh 10 20
refused sign-windows.sh
refused sign-windows.sh "$work/no-such-file.dll"
refused test.sh --quick extra
refused bench.sh --benchmark_filter=x other

# What install-deps.sh lists, without installing.
run install-deps.sh --list build web
[ "$status" = 0 ] || fault "install-deps.sh --list exits $status"
grep -qx cmake <<<"$out" && grep -qx npm <<<"$out" || fault "install-deps.sh --list build web lists: $out"

((faults == 0)) || exit 1
echo "script usage: ${#scripts[@]} scripts answer --help and refuse what they do not take"

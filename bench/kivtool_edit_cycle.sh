#!/usr/bin/env bash
# What editing one kivtool command costs a developer: after a change to
# tools/kivtool/COMMAND_command.cpp, the ci build rebuilds what depends on it
# (that file, the tool library, the test program) and runs that command's
# tests; beside it, the compile of that one file alone, as compile_commands
# gives it. Best of three each, wall seconds, and the ratio. The row of
# docs/benchmarks.md comes from this command.
#
#   bench/kivtool_edit_cycle.sh [COMMAND, default lookup] [TEST FILTER, default KivtoolLookup*]
set -euo pipefail
cd "$(dirname "$0")/.."
command="${1:-lookup}"
filter="${2:-KivtoolLookup*}"
source="tools/kivtool/${command}_command.cpp"
[ -f "$source" ] || { echo "no $source" >&2; exit 2; }

scripts/install-deps.sh build tool test java >/dev/null
cmake --preset ci >/dev/null
cmake --build --preset ci --target kivtool_tests >/dev/null
# The compile command of that file, from the build's own list.
compile="$(awk -v file="$PWD/$source" '
    /"command":/ { sub(/^.*"command": "/, ""); sub(/",?$/, ""); command = $0 }
    /"file":/ && index($0, "\"" file "\"") { print command; exit }' build/ci/compile_commands.json | sed 's/\\"/"/g')"
[ -n "$compile" ] || { echo "$source is not in build/ci/compile_commands.json" >&2; exit 1; }
best() { sort -g | head -1; }
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
one_file=$(for run in 1 2 3; do (cd build/ci && seconds bash -c "$compile"); done | best)
cycle=$(for run in 1 2 3; do
    touch "$source"
    seconds bash -c "cmake --build --preset ci --target kivtool_tests && build/ci/tests/kivtool_tests --gtest_filter='$filter'"
done | best)
awk -v file="$source" -v one="$one_file" -v cycle="$cycle" 'BEGIN {
    printf "one-file compile of %s: %.2f s; edit, rebuild and its tests: %.2f s; %.1f×\n", file, one, cycle, cycle / one }'

#!/usr/bin/env bash
# Runs every suite of the `coverage` preset (gcc with coverage counters: the
# C++, C and Java suites, kivtool's) and prints the line and branch coverage
# of src/ per file, with the lines and branches not reached. Exception paths
# and branches the compiler adds that no input reaches are left out, as
# gcovr's options say; what the code excludes carries its reason beside it
# (GCOVR_EXCL_*). Fails only when a suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build tool test java coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage
find build/coverage -name '*.gcda' -delete
status=0
ctest --preset coverage || status=$?

report=(gcovr --root . --filter 'src/' --object-directory build/coverage
        --exclude 'src/common/fault_injection.cpp'   # test machinery, in the test build only
        --exclude-throw-branches --exclude-unreachable-branches)
echo
echo "== Lines of src/ reached by the suites"
"${report[@]}" --txt || true
echo
echo "== Branches of src/ taken both ways"
"${report[@]}" --txt --branches || true
exit "$status"

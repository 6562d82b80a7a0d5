#!/usr/bin/env bash
# Usage: scripts/coverage.sh
#
# Runs every suite of the `coverage` preset (gcc with coverage counters: the
# C++, C and Java suites, kivtool's) and prints the line and branch coverage
# of src/ per file, with the lines and branches not reached; then the same for
# the Windows-only files from the Windows suites under wine (`mingw-coverage`). Exception paths
# and branches the compiler adds that no input reaches are left out, as
# gcovr's options say; what the code excludes carries its reason beside it
# (GCOVR_EXCL_*). Fails only when a suite fails. As root it installs the
# Debian packages it needs.
#
# Takes about 10 minutes on 15 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
no_arguments "$@"

scripts/install-deps.sh build tool test java coverage windows
cmake --preset coverage >/dev/null
cmake --build --preset coverage
find build/coverage -name '*.gcda' -delete
status=0
ctest --preset coverage || status=$?

# kivtool's own copies of the header-only SIF walk (build/coverage/tools/)
# are kivtool's, tested by its suite: each of its walks instantiates the
# header checks anew, and an image whose header a first walk found sound is
# never faulty for the second. src/ is measured as the library's suites reach it.
report=(gcovr --root . --filter 'src/' --object-directory build/coverage
        --exclude 'src/common/fault_injection.cpp'   # test machinery, in the test build only
        --exclude-directories 'build/coverage/tools'
        --exclude-directories 'build/coverage/tests/CMakeFiles/kivtool_tests.dir'
        --exclude-directories 'build/coverage/fuzz/CMakeFiles/kivtool_build_json_fuzzer_replay.dir'
        --exclude-throw-branches --exclude-unreachable-branches
        build/coverage)   # only this build's counters, never another build's
echo
echo "== Lines of src/ reached by the suites"
"${report[@]}" --txt || true
echo
echo "== Branches of src/ taken both ways"
"${report[@]}" --txt --branches || true

# The Windows-only files, from the Windows suites run under wine.
if command -v i686-w64-mingw32-gcov >/dev/null && command -v wine >/dev/null; then
    cmake --preset mingw-coverage >/dev/null
    cmake --build --preset mingw-coverage
    find build/mingw-coverage -name '*.gcda' -delete
    ctest --preset mingw-coverage || status=$?
    windows=(gcovr --root . --filter 'src/.*_windows\.cpp' --object-directory build/mingw-coverage
             --gcov-executable i686-w64-mingw32-gcov --exclude-throw-branches --exclude-unreachable-branches
             --exclude-directories 'build/mingw-coverage/wine-prefix'   # its drives lead back to / and $HOME
             --exclude-directories 'build/mingw-coverage/tests/msi-example'
             build/mingw-coverage)
    echo
    echo "== Lines of the Windows-only files of src/, under wine"
    "${windows[@]}" --txt || true
    echo
    echo "== Branches of the Windows-only files of src/, under wine"
    "${windows[@]}" --txt --branches || true
else
    echo "(no mingw-w64 gcov and wine here: the Windows-only files of src/ are not measured)"
fi
exit "$status"

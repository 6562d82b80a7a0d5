#!/usr/bin/env bash
# Runs every fenced block of README.md, the pages of docs/ and
# CONTRIBUTING.md as a new user pastes them: from the repository's root, one
# document after the other, each block in the order its document gives it,
# so that a block can use what an earlier one made (the sample database,
# installer.c, the installed prefix). A command of a shell block that fails
# fails the test, with its document and line.
#
# How a block is run follows from its fence and from a line
# `<!-- doc-test: ... -->` right above it:
#   sh                   each command run in the root
#   ``` with `$ ` lines  each command run, its output compared with the text after it
#   json                 kivtool build reads it, and the image it writes is sound
#   python               run in the root by the Python of a venv that has the
#                        64-bit wheel (build/python/dist, scripts/python-wheels.sh) installed
#   cmake                the block of a project's CMakeLists.txt that builds installer.c
#                        (the README's C example) with this kiveu, third_party/kiveu
#                        being the repository; installer then runs on the sample database
#   save FILE            the block is written to FILE in the root, as the reader saves it
#   excerpt FILE         every line of the block is in FILE (white space being white space)
#   in the unpacked win32 zip
#                        a shell block run in the unpacked 32-bit release zip, with
#                        installer.c and wine of that width
#   on the ci build      a shell block about the dev preset, run on the ci build (dev
#                        with warnings as errors, which the ci stage of scripts/test.sh built)
#   windows fragment     C statements, compiled for Windows inside a function
#   include rules        what may include what: every #include of the tree obeys it
#   skip: REASON         not run, for the reason given
# A block with no way to run it fails the test. A command line that starts
# with scripts/test.sh is the run this test is part of, and is not run.
#
# The root the blocks see is a scratch copy: a folder of the work folder
# whose entries are links to the repository's, so that what the blocks save
# and make there (installer.c, products.sif, installer) never lands in the
# repository, and a file of the user's of that name is never touched. What
# goes through a link (build/, the sources) is the repository's own.
#
# What differs from a user's shell: kivtool is on PATH (the build of
# scripts/run-sample.sh, as the README puts it there), cmake run in the
# scratch root runs in the repository (so that a configure records the
# repository as the builds' source, not the scratch copy), /opt/kiveu is a
# folder of the test's own, wine runs in a prefix of the test's own, python
# is a venv's with the 64-bit wheel installed (as an activated venv puts it
# on PATH), and each pipeline fails when any of its commands does.
#
# The Windows blocks run in the win32 release zip that
# scripts/release-windows.sh builds; the CONTRIBUTING one-test examples on the
# ci build.
#
#   run_doc_blocks.sh [WORK_DIR]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(realpath -m "${1:-$root/build/docs/blocks}")"
# README.md first: the pages use what its blocks made.
documents=(README.md)
for page in "$root"/docs/*.md; do documents+=("docs/$(basename "$page")"); done
documents+=(CONTRIBUTING.md)
version="$(sed -n -E 's/^#define KIV_LIB_VERSION_(MAJOR|MINOR|PATCH|TWEAK) ([0-9]+)$/\2/p' "$root/include/kiveu.h" |
           paste -sd.)"

fail() { echo "doc-test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/blocks"
prefix="$work/opt/kiveu"
export PATH="$root/build/sample/tools/kivtool:$PATH"
export WINEPREFIX="$work/wine-prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# The scratch root, and cmake that runs there as in the repository.
scratch="$work/root"
mkdir -p "$scratch" "$work/bin"
for entry in "$root"/* "$root"/.[!.]*; do
    [ -e "$entry" ] && ln -s "$entry" "$scratch/$(basename "$entry")"
done
real_cmake="$(command -v cmake)" || fail "no cmake on PATH"
cat >"$work/bin/cmake" <<SHIM
#!/usr/bin/env bash
[ "\$(pwd -P)" = "$scratch" ] && cd "$root"
exec "$real_cmake" "\$@"
SHIM
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"
cleanup() {
    local status=$?
    if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
    exit "$status"
}
trap cleanup EXIT

# Each block into $work/blocks/N (its text, /opt/kiveu being the test's
# prefix) and N.meta (document, line of its
# fence, the fence's word and the doc-test line above it, apart by a unit
# separator: a field may be empty).
for document in "${documents[@]}"; do
    [ -f "$root/$document" ] || fail "$document is missing"
    awk -v document="$document" -v out="$work/blocks" -v first="$(find "$work/blocks" -name '*.meta' | wc -l)" \
        -v prefix="$prefix" '
        BEGIN { n = first }
        inside && /^```/ { inside = 0; close(body); next }
        inside { gsub("/opt/kiveu", prefix); print > body; next }
        /^```/ {
            inside = 1; n++
            body = sprintf("%s/%03d", out, n)
            printf "" > body
            printf "%s\037%d\037%s\037%s\n", document, NR, substr($0, 4), directive > (body ".meta")
            close(body ".meta")
            directive = ""
            next
        }
        /^<!-- doc-test: .* -->$/ { directive = substr($0, 16, length($0) - 19); next }
        { directive = "" }
        END { if (inside) { print document ": a block is not closed" > "/dev/stderr"; exit 1 } }
    ' "$root/$document" || exit 1
done

# Runs a shell block's commands one by one in a folder; a command that fails
# ends the run with its line. The block's commands are what the user types:
# lines joined at a trailing backslash, comments and empty lines left out.
run_shell_block() {
    local block="$1" where="$2" document="$3" line="$4" script
    script="$work/blocks/$(basename "$1").sh"
    {
        echo "set -o pipefail"
        echo "cd \"$where\" || exit 1"
        awk -v start="$line" -v document="$document" '
            function emit() {
                if (command == "") return
                if (command ~ /^scripts\/test\.sh/) {
                    printf "echo \"doc-test: %s:%d: not run: the run this test is part of\"\n", document, at
                } else {
                    printf "%s\n", command
                    printf "status=$?; if [ \"$status\" != 0 ]; then echo \"doc-test: %s:%d: exit status $status\" >&2; exit 1; fi\n", document, at
                }
                command = ""
            }
            {
                text = $0
                if (command == "") {
                    if (text ~ /^[[:space:]]*(#|$)/) next
                    at = start + NR
                }
                if (text ~ /\\$/) { command = command substr(text, 1, length(text) - 1); next }
                command = command text
                emit()
            }
            END { emit() }
        ' "$block"
    } >"$script"
    echo "doc-test: $document:$line: run in $where"
    sed 's/^/  | /' "$block"
    bash --noprofile --norc "$script" || exit 1
}

# Every line of the block is in the file it quotes. White space is white
# space: a line the page joins is a line the file wraps.
check_excerpt() {
    local block="$1" file="$2" where="$3" quoted
    [ -f "$root/$file" ] || fail "$where: $file, which the block quotes, is missing"
    tr -s ' \t\n' '   ' <"$root/$file" >"$work/excerpt-of"
    while IFS= read -r quoted; do
        quoted="$(tr -s ' \t' '  ' <<<"$quoted" | sed -E 's/^ //; s/ $//')"
        [ -z "$quoted" ] && continue
        grep -qF -- "$quoted" "$work/excerpt-of" || fail "$where: this line is not in $file: $quoted"
    done <"$block"
    echo "doc-test: $where: every line is in $file"
}

# The block as a project's CMakeLists.txt that builds the README's
# installer.c, with the repository as third_party/kiveu; the program it
# builds runs on the sample database.
run_cmake_block() {
    local block="$1" where="$2" project="$work/cmake-$3"
    mkdir -p "$project/third_party"
    ln -s "$root" "$project/third_party/kiveu"
    cp "$scratch/installer.c" "$project/" 2>/dev/null || fail "$where: no installer.c saved from the README's C example"
    {
        echo 'cmake_minimum_required(VERSION 3.25)'
        echo 'project(installer C)'
        echo 'add_executable(installer installer.c)'
        cat "$block"
    } >"$project/CMakeLists.txt"
    echo "doc-test: $where: a project's CMakeLists.txt"
    cmake -S "$project" -B "$project/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$project.log" 2>&1 &&
        cmake --build "$project/build" >>"$project.log" 2>&1 ||
        { cat "$project.log"; fail "$where: the project does not build"; }
    (cd "$root/build/sample" && "$project/build/installer") || fail "$where: the program it builds fails"
}

# A transcript: each `$ ` line run from the scratch root, what it prints (standard
# output and error) compared with the lines after it.
run_transcript_block() {
    local block="$1" where="$2" expected='' command='' shown=0 text actual
    grep -q '^\$ ' "$block" || fail "$where: a block without a language shows no command"
    compare() {
        [ -z "$command" ] && return
        actual="$(cd "$scratch" && bash --noprofile --norc -c "$command" 2>&1)"
        [ "$actual" = "$expected" ] ||
            fail "$where: \`$command\` prints"$'\n'"$actual"$'\n'"where the page shows"$'\n'"$expected"
        shown=$((shown + 1))
    }
    while IFS= read -r text; do
        if [[ "$text" == '$ '* ]]; then
            compare
            command="${text#\$ }" expected=''
        else
            expected="${expected:+$expected$'\n'}$text"
        fi
    done <"$block"
    compare
    echo "doc-test: $where: $shown command(s) print what the page shows"
}

# The unpacked win32 zip and the wine prefix, made when a block first needs them.
win32_root=
unpack_win32_zip() {
    if [ -z "$win32_root" ]; then
        local zip="$root/build/mingw-release/release/kiveu-$version-win32.zip"
        [ -f "$zip" ] || fail "$zip is not built: scripts/release-windows.sh builds it (the release stage of scripts/test.sh)"
        mkdir -p "$work/win32"
        (cd "$work/win32" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
        win32_root="$work/win32/kiveu-$version-win32"
        [ -f "$scratch/installer.c" ] && cp "$scratch/installer.c" "$win32_root/"
        mkdir -p "$WINEPREFIX"
        wineboot --init >"$work/wine-prefix.log" 2>&1 </dev/null || { cat "$work/wine-prefix.log"; fail "cannot make a wine prefix"; }
    fi
}

# The venv of the Python blocks, when the wheels are built.
python_wheel="$root/build/python/dist/kiveu-$version-py3-none-linux_x86_64.whl"
if [ -f "$python_wheel" ]; then
    /usr/bin/python3 -m venv --system-site-packages "$work/python-venv" &&
        "$work/python-venv/bin/python" -m pip install --no-index --quiet --disable-pip-version-check "$python_wheel" ||
        fail "cannot install $python_wheel into a venv"
    export PATH="$work/python-venv/bin:$PATH"
fi

for meta in $(find "$work/blocks" -name '*.meta' | sort); do
    block="${meta%.meta}"
    IFS=$'\037' read -r document line fence directive <"$meta"
    where="$document:$line"
    case "$directive" in
        skip:*)
            echo "doc-test: $where: not run:${directive#skip:}" ;;
        save\ *)
            file="${directive#save }"
            cp "$block" "$scratch/$file"
            echo "doc-test: $where: saved as $file" ;;
        excerpt\ *)
            check_excerpt "$block" "${directive#excerpt }" "$where" ;;
        "include rules")
            echo "doc-test: $where: the include rules"
            "$root/tests/docs/check_include_rules.sh" "$block" || fail "$where: the tree breaks these include rules" ;;
        "windows fragment")
            {
                echo '#include <windows.h>'
                echo '#include "kiveu.h"'
                echo 'void documented_fragment(void) {'
                cat "$block"
                echo '}'
            } >"$work/fragment.c"
            i686-w64-mingw32-gcc -c -I"$root/include" -o "$work/fragment.o" "$work/fragment.c" ||
                fail "$where: the fragment does not compile for Windows"
            echo "doc-test: $where: compiles for Windows" ;;
        "in the unpacked win32 zip")
            [ "$fence" = sh ] || fail "$where: only a shell block runs in the zip"
            unpack_win32_zip
            run_shell_block "$block" "$win32_root" "$document" "$line" ;;
        "on the ci build")
            [ "$fence" = sh ] || fail "$where: only a shell block runs on the ci build"
            sed -E 's/--preset dev\b/--preset ci/g; s|build/dev/|build/ci/|g' "$block" >"$block.ci"
            run_shell_block "$block.ci" "$scratch" "$document" "$line" ;;
        "")
            case "$fence" in
                sh)
                    run_shell_block "$block" "$scratch" "$document" "$line" ;;
                json)
                    kivtool build - -o "$work/documented.sif" <"$block" || fail "$where: kivtool build refuses the JSON"
                    kivtool check "$work/documented.sif" >/dev/null || fail "$where: the image built from the JSON is not sound"
                    echo "doc-test: $where: kivtool builds it into a sound image" ;;
                cmake)
                    run_cmake_block "$block" "$where" "$line" ;;
                python)
                    [ -f "$python_wheel" ] || fail "$where: $python_wheel is not built: scripts/python-wheels.sh builds it"
                    (cd "$scratch" && "$work/python-venv/bin/python" "$block") || fail "$where: the Python block fails"
                    echo "doc-test: $where: runs" ;;
                "")
                    run_transcript_block "$block" "$where" ;;
                *)
                    fail "$where: no way to run a \`$fence\` block; give it a doc-test line (see tests/docs/run_doc_blocks.sh)" ;;
            esac ;;
        *)
            fail "$where: unknown doc-test line: $directive" ;;
    esac
done
echo "doc-test: every block of ${documents[*]} ran or was checked"

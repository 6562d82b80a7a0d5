#!/usr/bin/env bash
# Holds scripts/install-deps.sh against the tree: every program the CMake
# files look for or name (find_program, find_package of a system package,
# the compilers, emulators and JDKs of the presets and toolchain files), and
# every command the scripts, tests and documents' blocks call, comes from a
# Debian package that a part of install-deps.sh installs, the part the
# calling script installs. scripts/dependencies.txt names each program's
# package and part; this check finds what the tree uses, asks dpkg where it
# comes from, and fails for:
#   - a program used that the table does not name (unless the package it
#     comes from is Essential or of priority required, which every Debian
#     has);
#   - a table line whose part does not install its package (with the
#     packages those pull in), or whose package does not bring the program;
#   - a script that calls a program of a part it does not install;
#   - a program that comes from no Debian package at all;
#   - a table line the tree no longer uses.
# So a requirement added without its package fails here on any machine.
#
#   check_dependencies.sh SOURCE_DIR
set -uo pipefail
root="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
cd "$root" || exit 1
table=scripts/dependencies.txt
faults=0
fault() { echo "dependencies: $*" >&2; faults=$((faults + 1)); }

native="$(dpkg --print-architecture)"
dump="$(dpkg-query -W -f='${Package}\t${Architecture}\t${db:Status-Status}\t${Depends}, ${Pre-Depends}\t${Provides}\n')"
# The installed packages that the given ones pull in, one a line.
closure() { awk -v start="$*" -v native="$native" -f "$here/closure.awk" <<<"$dump" | sort -u; }
# The packages a part installs.
part_packages() { scripts/install-deps.sh --list "$1"; }
# The first package dpkg says owns a file: "name" or "name:arch" (for
# another architecture than the machine's).
owner_of() {
    local path="$1" candidate owner
    for candidate in "$path" "${path/#\/usr\/bin\//\/bin\/}" "${path/#\/usr\/sbin\//\/sbin\/}" \
        "$(realpath -q "$path")"; do
        [ -n "$candidate" ] || continue
        owner="$(dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -n 1 | sed -E 's/: .*//; s/,.*//')"
        if [ -n "$owner" ]; then
            echo "${owner%:"$native"}"
            return
        fi
    done
}
# Whether every Debian system has the package (Essential, or of priority required).
everywhere() {
    local fields
    fields="$(dpkg-query -W -f='${Essential} ${Priority}\n' "$1" 2>/dev/null | head -n 1)"
    [[ "$fields" == yes* || "$fields" == *" required" ]]
}
# Where a program is found: the folders Debian's packages install into
# (and wine's 64-bit loader), then the rest of PATH.
locate() {
    local name="$1" folder
    if [[ "$name" == /* ]]; then
        [ -e "$name" ] && echo "$name"
        return
    fi
    for folder in /usr/bin /usr/sbin /bin /sbin /usr/lib/wine $(tr ':' ' ' <<<"$PATH"); do
        if [ -f "$folder/$name" ] && [ -x "$folder/$name" ]; then
            echo "$folder/$name"
            return
        fi
    done
}

# ---- What the tree uses: "FILE<tab>NAME" lines ------------------------------

# The tree's files whose names end so, without the builds (no git: a fresh
# machine need not have it).
tree_files() {
    local patterns=() suffix
    for suffix in "$@"; do patterns+=(-o -name "$suffix"); done
    find . \( -path ./build -o -path ./.git \) -prune -o -type f \( "${patterns[@]:1}" \) -print | sed 's|^\./||' | sort
}

# The ```sh blocks of the documents that the docs stage runs (not those
# marked skip), as shell text of their own.
document_blocks() {
    awk '
        /^<!-- doc-test:.*skip/ { skip = 1; next }
        /^```sh$/ { inside = !skip; skip = 0; next }
        /^```/ { inside = 0; skip = 0; next }
        inside { print; next }
        /^./ { skip = 0 }
    ' "$1"
}

used() {
    local file
    # Commands of the shell scripts and the documents' blocks.
    while IFS= read -r file; do
        awk -f "$here/shell_commands.awk" "$file" | sed "s|^|$file\t|"
    done < <(tree_files '*.sh' '*.bash'; echo .ci/run)
    for file in README.md CONTRIBUTING.md docs/*.md; do
        document_blocks "$file" | awk -f "$here/shell_commands.awk" | sed "s|^|$file\t|"
    done
    # CMake: what find_program looks for, the first word after COMMAND, the
    # packages find_package looks for, and the compilers, emulators and
    # tools the toolchain files and presets set (${KIV_MINGW_TRIPLE} is
    # each triple a toolchain file sets it to).
    local triples
    triples="$(sed -n -E 's/^set\(KIV_MINGW_TRIPLE ([^ )]+)\)/\1/p' cmake/toolchains/*.cmake)"
    while IFS= read -r file; do
        sed -E 's/(^|[[:space:]])#.*$//' "$file" | tr '\n' ' ' | awk -v file="$file" '
            {
                text = $0
                while (match(text, /find_program\([^)]*\)/)) {
                    n = split(substr(text, RSTART + 13, RLENGTH - 14), words, /[ \t]+/)
                    for (i = 2; i <= n; ++i)
                        if (words[i] ~ /^[a-z0-9][a-z0-9_.+-]*$/) print "program\t" words[i]
                    text = substr(text, RSTART + RLENGTH)
                }
                text = $0
                while (match(text, /find_package\([A-Za-z0-9_]+/)) {
                    print "package\t" substr(text, RSTART + 13, RLENGTH - 13)
                    text = substr(text, RSTART + RLENGTH)
                }
                text = $0
                while (match(text, /COMMAND[ \t]+[^ \t)]+/)) {
                    word = substr(text, RSTART, RLENGTH)
                    sub(/COMMAND[ \t]+/, "", word)
                    if (word ~ /^[a-z][a-z0-9_.+-]*$/) print "program\t" word
                    text = substr(text, RSTART + RLENGTH)
                }
                text = $0
                while (match(text, /set\(CMAKE_[A-Z_]*(COMPILER|STRIP|EMULATOR|LINKER)[ \t]+[^ \t)]+/)) {
                    word = substr(text, RSTART, RLENGTH)
                    sub(/^set\(CMAKE_[A-Z_]*[ \t]+/, "", word)
                    print "program\t" word
                    text = substr(text, RSTART + RLENGTH)
                }
            }' | while IFS=$'\t' read -r kind name; do
                if [[ "$name" == *'${KIV_MINGW_TRIPLE}'* ]]; then
                    for triple in $triples; do printf '%s\t%s\n' "$file" "${name//'${KIV_MINGW_TRIPLE}'/$triple}"; done
                elif [ "$kind" = package ]; then
                    printf '%s\tfind_package:%s\n' "$file" "$name"
                else
                    printf '%s\t%s\n' "$file" "$name"
                fi
            done
    done < <(tree_files CMakeLists.txt '*.cmake')
    # The presets' compilers, JDKs and toolchain files.
    grep -o -E '"(CMAKE_(C|CXX)_COMPILER|KIV_JDK_HOME|toolchainFile)": "[^"$]+"' CMakePresets.json |
        sed -E 's/.*: "([^"]+)"/CMakePresets.json\t\1/'
}

# ---- The table --------------------------------------------------------------

declare -A table_package table_part table_used
while read -r name package part rest; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    [ -n "$part" ] && [ -z "$rest" ] || { fault "$table: a line is not NAME PACKAGE PART: $name $package $part $rest"; continue; }
    table_package[$name]="$package"
    table_part[$name]="$part"
done <"$table"

# Each line: each of its parts installs its package (named there, or pulled
# in by what is named), and its package brings its program.
declare -A part_list part_closure
for name in "${!table_package[@]}"; do
    package="${table_package[$name]}"
    for part in ${table_part[$name]//,/ }; do
        if [ -z "${part_list[$part]+set}" ]; then
            if ! part_list[$part]="$(part_packages "$part" 2>/dev/null)"; then
                fault "$table: $name: install-deps.sh has no part '$part'"
                part_list[$part]=""
                continue
            fi
            part_closure[$part]="$(closure ${part_list[$part]})"
        fi
        grep -qxF "$package" <<<"${part_list[$part]}" || grep -qxF "$package" <<<"${part_closure[$part]}" ||
            fault "$table: $name comes from $package, which the part '$part' of install-deps.sh does not install"
    done
    case "$name" in
        find_package:*)
            config="${name#find_package:}"
            found="$(dpkg -S "*/cmake/$config/*onfig.cmake" 2>/dev/null | head -n 1)" ;;
        *)
            found="$(locate "$name")" ;;
    esac
    [ -n "$found" ] || continue   # not on this machine: the suites that need it fail on their own
    if [[ "$name" == find_package:* ]]; then
        owner="${found%%: *}"
        owner="${owner%%,*}"
        owner="${owner%:"$native"}"
    elif [[ "$name" == /* && -d "$name" ]]; then
        owner="$(owner_of "$name/bin/javac")"
    else
        owner="$(owner_of "$found")"
    fi
    if [ -z "$owner" ]; then
        fault "$name ($found) comes from no Debian package"
    elif ! grep -qxF "$owner" <<<"$(closure "$package")" &&
         ! dpkg-query -W -f='${Provides}\n' "$owner" 2>/dev/null | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$package"; then
        fault "$table: $name is $found, of $owner, which $package does not bring"
    fi
done

# The parts under which each file runs. A shell script with an
# `scripts/install-deps.sh PART...` line of its own runs under those parts,
# and so does every script it calls (by path), unless that one installs
# its own; the benchmarks' CMake files are built by scripts/bench.sh alone;
# everything else runs in scripts/test.sh, which installs every part of its
# `setup` line.
parts_of() {
    sed -n -E 's/^[^#]*scripts\/install-deps\.sh ([a-z0-9 ]+).*/\1/p; s/^setup ([a-z0-9 ]+)$/\1/p' "$1" |
        tr ' ' '\n' | sed '/^$/d' | sort -u
}
all_parts="$(parts_of scripts/test.sh)"
[ -n "$all_parts" ] || fault "scripts/test.sh installs no parts"
declare -A file_parts   # file -> the lists of parts it must make do with, one a line
while IFS= read -r script; do
    parts_of "$script" | grep -q . || continue
    [ "$script" = scripts/test.sh ] && continue
    own="$(parts_of "$script" | paste -sd ' ')"
    queue=("$script")
    declare -A reached=(["$script"]=1)
    while ((${#queue[@]} > 0)); do
        file="${queue[0]}"
        queue=("${queue[@]:1}")
        file_parts[$file]+="$own"$'\n'
        while IFS= read -r called; do
            [ -f "$called" ] && [ -z "${reached[$called]:-}" ] || continue
            reached[$called]=1
            parts_of "$called" | grep -q . || queue+=("$called")
        done < <(grep -o -E '(scripts|tests|examples|bench)/[A-Za-z0-9_/.-]+\.sh' "$file" | sort -u)
    done
    unset reached
done < <(tree_files '*.sh')
bench_parts="$(parts_of scripts/bench.sh | paste -sd ' ')"
parts_for() {
    if [ -n "${file_parts[$1]:-}" ]; then
        printf '%s' "${file_parts[$1]}"
    elif [[ "$1" == bench/* ]]; then
        echo "$bench_parts"
    else
        echo "$all_parts" | paste -sd ' '
    fi
}

# Every program used: named by the table, of a part its script installs.
declare -A checked_owner
builtins="$(compgen -b)"
while IFS=$'\t' read -r file name; do
    owner=""
    # Used, whether or not this machine has it (the benchmarks' packages are
    # installed only by scripts/bench.sh).
    [ -n "${table_package[$name]:-}" ] && table_used[$name]=1
    grep -qxF -- "$name" <<<"$builtins" && continue   # the shell's own (kill, echo, printf)
    if [[ "$name" == find_package:* ]]; then
        # A package's CMake files; none for CMake's own modules (Java,
        # Threads: the JDKs are the presets') or the project's own package.
        config="${name#find_package:}"
        found="$(dpkg -S "*/cmake/$config/*onfig.cmake" 2>/dev/null | head -n 1)"
        [ -n "$found" ] || continue
        owner="${found%%: *}"
        owner="${owner%:"$native"}"
    else
        path="$(locate "$name")"
        [ -n "$path" ] || continue   # a function, a variable's value, a program of the project
        if [ -z "${checked_owner[$path]+set}" ]; then
            if [ -d "$path" ] && [ -x "$path/bin/javac" ]; then
                checked_owner[$path]="$(owner_of "$path/bin/javac")"   # a JDK
            else
                checked_owner[$path]="$(owner_of "$path")"
            fi
        fi
        owner="${checked_owner[$path]}"
        if [ -z "$owner" ]; then
            [[ "$path" == "$root"/* ]] && continue
            fault "$file calls $name ($path), which comes from no Debian package"
            continue
        fi
        everywhere "$owner" && continue
    fi
    if [ -z "${table_package[$name]:-}" ]; then
        fault "$file uses $name${owner:+ (of $owner)}, which $table does not name"
        continue
    fi
    while IFS= read -r parts; do
        [ -n "$parts" ] || continue
        ok=0
        for part in ${table_part[$name]//,/ }; do
            [[ " $parts " == *" $part "* ]] && ok=1
        done
        ((ok)) || fault "$file uses $name (part ${table_part[$name]}), but runs where only the parts $parts are installed"
    done < <(parts_for "$file")
done < <(used | sort -u)

for name in "${!table_package[@]}"; do
    [ -n "${table_used[$name]:-}" ] || fault "$table names $name, which nothing in the tree uses any more"
done

((faults == 0)) || exit 1
echo "dependencies: every program the tree uses comes from a part of install-deps.sh (${#table_package[@]} in $table)"

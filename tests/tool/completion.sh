#!/usr/bin/env bash
# The bash completion as bash runs it: subcommands, options, dump's formats
# and comma-separated columns.
#
#   completion.sh KIVTOOL_BASH_COMPLETION
set -euo pipefail
source "$1"

complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _kivtool
    echo "${COMPREPLY[*]}"
}
expect() {
    local want="$1"
    shift
    local got
    got="$(complete_words "$@")"
    [ "$got" = "$want" ] || { echo "completion of '$*': '$got', not '$want'" >&2; exit 1; }
}

expect "dump diff decrypt" kivtool d
expect "--strict" kivtool check --st
expect "--format --fields" kivtool dump --f
expect "records" kivtool dump --format r
expect "key,seatNumber" kivtool dump --fields key,seat
expect "--output" kivtool build in.json --o
echo "completion: all pass"

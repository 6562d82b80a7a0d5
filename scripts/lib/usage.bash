# Sourced by the scripts in scripts/. A script's help is the comment at its
# top: its first line is "Usage: ...", the rest says what it does, its
# options and about how long it takes.

# Prints the comment at the top of the running script, without its "# ".
usage_help() {
    sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p;};}' "$0"
}

# Refuses the arguments: the reason and the usage line on standard error,
# exit status 2.
usage_error() {
    local name
    name="$(basename "$0")"
    echo "$name: $1" >&2
    sed -n '2{s/^# //;p;}' "$0" >&2
    echo "('$name --help' says more)" >&2
    exit 2
}

# For a script that takes no arguments: --help, or nothing at all.
no_arguments() {
    case "${1:-}" in
        "") ;;
        -h | --help) usage_help; exit 0 ;;
        *) usage_error "unknown argument '$1'" ;;
    esac
}

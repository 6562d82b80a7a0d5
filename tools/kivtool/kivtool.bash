# bash completion for kivtool: subcommands, their options, dump's formats
# and columns, and file names.
_kivtool() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local commands="version lookup dump check diff build encrypt decrypt help"
    local columns="index offset length key structureSize productIdentifier productRevision
        productPlatformsControlValue productPlatformsBitmap productLocalesControlValue productLocalesBitmap
        defaultProductLocaleControlValue defaultProductLocaleBitmap seatNumber productAttributesControlValue
        productAttributesBitmap deliveryMethodsControlValue deliveryMethodsBitmap expirationType expirationValue
        customerAttributesControlValue customerAttributesBitmap customerIdentifier oemIdentifier oemRelease"
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case "$word" in
            -*) ;;
            *) command="$word"; break ;;
        esac
    done
    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local options=""
    case "$command" in
        version) options="--json" ;;
        lookup) options="--json" ;;
        dump) options="--format --json --fields --all" ;;
        check) options="--strict --json" ;;
        diff) options="--json" ;;
        build) options="-o --output -f --force --strict" ;;
        encrypt) options="" ;;
        decrypt) options="" ;;
    esac
    case "$prev" in
        --format)
            COMPREPLY=($(compgen -W "table records json csv" -- "$cur"))
            return
            ;;
        --fields)
            local last="${cur##*,}"
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -P "${cur%"$last"}" -W "$columns" -- "$last"))
            return
            ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options -h --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _kivtool kivtool

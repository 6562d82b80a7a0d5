#!/usr/bin/env bash
# Usage: scripts/sign-windows.sh FILE...
#
# Signs Windows files (DLL, EXE, MSI) in place with osslsigncode (Authenticode,
# SHA-256), when a certificate is configured; without one, says so in one
# line and leaves them unsigned. The secrets come from files, never from a
# command line or the environment's values themselves:
#
#   KIV_SIGN_PKCS12         a PKCS#12 file with the certificate and its key, or
#   KIV_SIGN_CERT           the certificate chain (PEM or DER)
#   KIV_SIGN_KEY            and its private key
#   KIV_SIGN_PASSWORD_FILE  the file whose first line is the key's password (optional)
#   KIV_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping service (optional)
#
# Takes a second a file (longer with a time-stamping service).
set -euo pipefail
source "$(dirname "$0")/lib/usage.bash"
fail() { echo "sign-windows: $*" >&2; exit 1; }
case "${1:-}" in
    -h | --help) usage_help; exit 0 ;;
    "") usage_error "no FILE to sign" ;;
esac
for file in "$@"; do
    [[ "$file" != -* ]] || usage_error "unknown option '$file'"
    [ -f "$file" ] || usage_error "no file '$file'"
done

if [ -z "${KIV_SIGN_PKCS12:-}" ] && [ -z "${KIV_SIGN_CERT:-}" ]; then
    echo "sign-windows: no certificate configured (KIV_SIGN_PKCS12, or KIV_SIGN_CERT and KIV_SIGN_KEY): left unsigned: $*"
    exit 0
fi
if [ -n "${KIV_SIGN_PKCS12:-}" ]; then
    [ -r "$KIV_SIGN_PKCS12" ] || fail "cannot read KIV_SIGN_PKCS12 ($KIV_SIGN_PKCS12)"
    credentials=(-pkcs12 "$KIV_SIGN_PKCS12")
else
    [ -r "$KIV_SIGN_CERT" ] || fail "cannot read KIV_SIGN_CERT ($KIV_SIGN_CERT)"
    [ -n "${KIV_SIGN_KEY:-}" ] && [ -r "$KIV_SIGN_KEY" ] || fail "KIV_SIGN_CERT needs a readable KIV_SIGN_KEY"
    credentials=(-certs "$KIV_SIGN_CERT" -key "$KIV_SIGN_KEY")
fi
if [ -n "${KIV_SIGN_PASSWORD_FILE:-}" ]; then
    [ -r "$KIV_SIGN_PASSWORD_FILE" ] || fail "cannot read KIV_SIGN_PASSWORD_FILE ($KIV_SIGN_PASSWORD_FILE)"
    credentials+=(-readpass "$KIV_SIGN_PASSWORD_FILE")
fi
timestamp=()
if [ -n "${KIV_SIGN_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$KIV_SIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
    signed="$file.signing"
    rm -f "$signed"
    if ! osslsigncode sign "${credentials[@]}" -h sha256 -n kiveu "${timestamp[@]}" \
        -in "$file" -out "$signed" >"$signed.log" 2>&1; then
        cat "$signed.log" >&2
        rm -f "$signed" "$signed.log"
        fail "cannot sign $file"
    fi
    rm -f "$signed.log"
    mv "$signed" "$file"
done
echo "sign-windows: signed $*"

#!/usr/bin/env bash
# Unpacks Debian's Python 3.11 of another architecture (i386, arm64) into
# FOLDER, beside this machine's own, and prints its interpreter's path. Its
# three packages are downloaded from Debian once and kept in FOLDER; the
# libraries of that architecture they load (libc6, libexpat1, zlib1g,
# libffi8) are installed packages (scripts/install-deps.sh python). Nothing
# is installed into the system.
#
#   unpack_debian_python.sh ARCHITECTURE FOLDER
set -euo pipefail
architecture="$1"
folder="$(realpath -m "$2")"
python="$folder/root/usr/bin/python3.11"
if [ ! -x "$python" ]; then
    rm -rf "$folder"
    mkdir -p "$folder/debs"
    (cd "$folder/debs" && apt-get download -q "python3.11-minimal:$architecture" \
        "libpython3.11-minimal:$architecture" "libpython3.11-stdlib:$architecture") >&2
    for package in "$folder"/debs/*.deb; do
        dpkg-deb -x "$package" "$folder/root"
    done
fi
echo "$python"

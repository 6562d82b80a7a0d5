#!/usr/bin/env bash
# Unpacks Debian's 32-bit (i386) Python 3.11 into FOLDER, beside this
# machine's own, and prints its interpreter's path. Its three packages are
# downloaded from Debian once and kept in FOLDER; the i386 libraries they
# load (libc6, libexpat1, zlib1g, libffi8) are installed packages
# (scripts/install-deps.sh python). Nothing is installed into the system.
#
#   unpack_i386_python.sh FOLDER
set -euo pipefail
folder="$(realpath -m "$1")"
python="$folder/root/usr/bin/python3.11"
if [ ! -x "$python" ]; then
    rm -rf "$folder"
    mkdir -p "$folder/debs"
    (cd "$folder/debs" &&
        apt-get download -q python3.11-minimal:i386 libpython3.11-minimal:i386 libpython3.11-stdlib:i386) >&2
    for package in "$folder"/debs/*.deb; do
        dpkg-deb -x "$package" "$folder/root"
    done
fi
echo "$python"

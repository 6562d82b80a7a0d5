#!/usr/bin/env bash
# Usage: scripts/python-wheels.sh
#
# Builds the Python package's wheels, each with its platform's native
# library inside, and its sdist, offline with Debian's python3-build:
#   kiveu-<version>-py3-none-linux_x86_64.whl   from the linux-release build
#   kiveu-<version>-py3-none-linux_i686.whl     from linux32-release
#   kiveu-<version>-py3-none-linux_aarch64.whl  from aarch64-release
#   kiveu-<version>-py3-none-win32.whl          from mingw-release
#   kiveu-<version>-py3-none-win_amd64.whl      from mingw64-release
#   kiveu-<version>.tar.gz                      the sdist (the system's library)
# in build/python/dist/; `cmake --preset python && ctest --preset python`
# then tests them. The release builds, and the sample build's kivtool that
# the tests hold the package against, are built here first. As root it
# installs the Debian packages it needs.
#
# Takes about 3 minutes with two cores (45 seconds with 15), seconds once
# the release builds are there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
no_arguments "$@"

scripts/install-deps.sh build tool java m32 aarch64 windows windows64 python
for preset in linux-release linux32-release aarch64-release mingw-release mingw64-release sample; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

out=build/python
rm -rf "$out/stage" "$out/dist"
mkdir -p "$out/dist"
# Debian's Python, with its build and setuptools: another python3 earlier on
# PATH may lack them.
python=/usr/bin/python3

# The package's sources in a folder of their own, so that the build's files
# never land in python/.
stage() {
    local folder="$out/stage/$1"
    mkdir -p "$folder"
    cp python/pyproject.toml python/setup.py python/README.md "$folder/"
    mkdir -p "$folder/kiveu"
    cp python/kiveu/*.py python/kiveu/py.typed "$folder/kiveu/"
    echo "$folder"
}

for build in linux_x86_64=build/linux-release/src/libkiveu.so=strip \
             linux_i686=build/linux32-release/src/libkiveu.so=strip \
             linux_aarch64=build/aarch64-release/src/libkiveu.so=aarch64-linux-gnu-strip \
             win32=build/mingw-release/bin/kiveu.dll=i686-w64-mingw32-strip \
             win_amd64=build/mingw64-release/bin/kiveu.dll=x86_64-w64-mingw32-strip; do
    IFS='=' read -r platform library strip <<<"$build"
    echo "== the $platform wheel"
    folder="$(stage "$platform")"
    mkdir -p "$folder/kiveu/_lib"
    "$strip" --strip-all -o "$folder/kiveu/_lib/$(basename "$library")" "$(realpath "$library")"
    KIVEU_WHEEL_PLATFORM="$platform" "$python" -m build --no-isolation --wheel --outdir "$out/dist" "$folder"
done
echo "== the sdist"
"$python" -m build --no-isolation --sdist --outdir "$out/dist" "$(stage sdist)"
ls "$out"/dist/*

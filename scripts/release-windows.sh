#!/usr/bin/env bash
# Usage: scripts/release-windows.sh
#
# Builds the Windows releases, kiveu-<version>-win32.zip and -win64.zip (the
# mingw-release and mingw64-release presets: Release, stripped, kivtool.exe,
# kiveu.lib for Microsoft's linker, libkiveu.dll.a for mingw, both jars, the
# examples and the pages for Windows users), and checks each:
# tests/package/check_windows_release.sh unpacks it and uses each part under
# wine of its width. The release is left in build/dist/: the two zips, the
# all-platform jar and its sources jar, and SHA256SUMS. With a certificate
# configured (scripts/sign-windows.sh) it signs every DLL, EXE and MSI. As
# root it installs the Debian packages it needs.
#
# Takes about 8 minutes with two cores (4 with 15).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
no_arguments "$@"

scripts/install-deps.sh build tool java windows windows64 release
for preset in mingw-release mingw64-release; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    rm -rf "build/$preset/release"
    cpack --preset "$preset"
    zip="$(ls build/$preset/release/kiveu-*-win*.zip)"
    tests/package/check_windows_release.sh "$zip" "build/$preset/release-check"
done

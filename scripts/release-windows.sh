#!/usr/bin/env bash
# Builds the Windows releases, kiveu-<version>-win32.zip and -win64.zip (the
# mingw-release and mingw64-release presets: Release, stripped, kivtool.exe,
# kiveu.lib for Microsoft's linker, libkiveu.dll.a for mingw, the jar and
# the examples), and checks each: tests/package/check_windows_release.sh
# unpacks it and uses each part under wine of its width. The zips are left
# in build/mingw-release/release/ and build/mingw64-release/release/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build tool java windows windows64 release
for preset in mingw-release mingw64-release; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    rm -rf "build/$preset/release"
    cpack --preset "$preset"
    zip="$(ls build/$preset/release/kiveu-*-win*.zip)"
    tests/package/check_windows_release.sh "$zip" "build/$preset/release-check"
done

#!/usr/bin/env bash
# Builds the Windows release, kiveu-<version>-win32.zip (the mingw-release
# preset: Release, stripped, kivtool.exe, kiveu.lib for Microsoft's linker,
# libkiveu.dll.a for mingw, the jar and the examples), and checks it:
# tests/package/check_windows_release.sh unpacks it and uses each part under
# wine. The zip is left in build/mingw-release/release/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build tool java windows release
cmake --preset mingw-release
cmake --build --preset mingw-release
cpack --preset mingw-release
zip="$(ls build/mingw-release/release/kiveu-*-win32.zip)"
tests/package/check_windows_release.sh "$zip" build/mingw-release/release-check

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

scripts/install-deps.sh build tool java m32 windows windows64 release
version="$(sed -n -E 's/^#define KIV_LIB_VERSION_(MAJOR|MINOR|PATCH|TWEAK) ([0-9]+)$/\2/p' include/kiveu.h | paste -sd.)"
# A release says what it changes: CHANGELOG.md has a section for its version.
grep -q -E "^## $version( |$)" CHANGELOG.md || { echo "release-windows: CHANGELOG.md has no section '## $version'" >&2; exit 1; }

# What the zips take from other builds: the all-platform jar (which builds
# the four release presets, these two among them) and the sample database.
scripts/all-platform-jar.sh
cmake --preset sample >/dev/null
cmake --build --preset sample --target kivtool
sample=build/sample/products.sif
build/sample/tools/kivtool/kivtool build examples/products.json -o "$sample" --force
jars=build/all-platform/java/all-platform
export KIV_ZIP_ALL_PLATFORM_JAR="$PWD/$jars/kiveu-$version-all.jar" KIV_ZIP_SAMPLE_DATABASE="$PWD/$sample"

# The release: both zips and both jars, with their SHA-256 sums.
dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
for preset in mingw-release mingw64-release; do
    rm -rf "build/$preset/release"
    cpack --preset "$preset"
    cp build/$preset/release/kiveu-*-win*.zip "$dist/"
done
cp "$jars/kiveu-$version-all.jar" "$jars/kiveu-$version-sources.jar" "$dist/"
(cd "$dist" && sha256sum -- *.zip *.jar >SHA256SUMS)

# Each zip checked as its users meet it, and the release as a whole.
for bits in 32 64; do
    tests/package/check_windows_release.sh "$dist/kiveu-$version-win$bits.zip" "build/release-check/win$bits"
done
tests/package/check_release.sh "$dist"

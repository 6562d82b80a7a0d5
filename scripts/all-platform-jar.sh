#!/usr/bin/env bash
# Usage: scripts/all-platform-jar.sh
#
# Builds kiveu-<version>-all.jar, the jar a Java installer needs alone: the
# classes with the native library of Linux x86-64, x86 and 64-bit ARM and of
# Windows x86 and x64, each from its release build (the presets
# linux-release, linux32-release, aarch64-release, mingw-release and
# mingw64-release, built here first), stripped and recorded with its SHA-256
# and size; and its sources jar. Both are left in
# build/all-platform/java/all-platform/; `ctest --preset all-platform` then
# tests the jar on the 64-bit and 32-bit JVMs and on the arm64 JVM under
# qemu. As root it installs the Debian packages it needs.
#
# Takes about 3 minutes with two cores (45 seconds with 15), seconds once
# the release builds are there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
no_arguments "$@"

scripts/install-deps.sh build tool java m32 windows windows64 aarch64
for preset in linux-release linux32-release aarch64-release mingw-release mingw64-release all-platform; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
ls build/all-platform/java/all-platform/kiveu-*-all.jar build/all-platform/java/all-platform/kiveu-*-sources.jar

#!/usr/bin/env bash
# Builds kiveu-example.msi from kiveu-example.wxs with wixl (Debian's
# package wixl), then sets ManySeats' condition with msibuild (package
# msitools): wixl cannot write a component condition.
#
#   build-example.sh KIVEU_MSI.DLL OUTPUT.msi [x86|x64]
set -euo pipefail
dll="$1"
output="$2"
arch="${3:-x86}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf 'kiveu example: the product kiveu looked up is in HKLM\\Software\\kiveu-example.\r\n' >"$work/product.txt"
printf 'Installed because the product has more than 10 seats.\r\n' >"$work/many-seats.txt"
# An x64 package installs into the 64-bit Program Files and registry view.
if [ "$arch" = x64 ]; then folder=ProgramFiles64Folder win64=yes; else folder=ProgramFilesFolder win64=no; fi
# wixl finds sources by names relative to where it runs.
cp "$dll" "$work/kiveu_msi.dll"
cp "$here/kiveu-example.wxs" "$work/"
(cd "$work" && wixl --arch "$arch" -o kiveu-example.msi \
    -D KiveuMsiDll=kiveu_msi.dll -D ProgramFiles="$folder" -D Win64="$win64" \
    -D ProductText=product.txt -D ManySeatsText=many-seats.txt kiveu-example.wxs)
# The condition wixl cannot write. A component's condition is evaluated at
# the uninstall too, where the custom action does not run: without
# REMOVE~="ALL" the component would be left behind.
msibuild "$work/kiveu-example.msi" \
    -q "UPDATE Component SET Condition = 'KIVEU_SEAT_NUMBER > 10 OR REMOVE~=\"ALL\"' WHERE Component = 'ManySeats'"
mv "$work/kiveu-example.msi" "$output"

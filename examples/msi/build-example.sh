#!/usr/bin/env bash
# Builds kiveu-example.msi from kiveu-example.wxs with wixl (Debian's
# package wixl) and msibuild (package msitools). wixl cannot write a
# component's <Condition>: it gets the .wxs without them, and msibuild sets
# each in the Component table after.
#
#   build-example.sh KIVEU_MSI.DLL OUTPUT.msi [x86|x64]
set -euo pipefail
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ] || [[ "${3:-x86}" != x86 && "${3:-x86}" != x64 ]]; then
    echo "usage: build-example.sh KIVEU_MSI.DLL OUTPUT.msi [x86|x64]" >&2
    exit 2
fi
dll="$1"
output="$2"
arch="${3:-x86}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# An x64 package installs into the 64-bit Program Files and registry view.
if [ "$arch" = x64 ]; then folder=ProgramFiles64Folder win64=yes; else folder=ProgramFilesFolder win64=no; fi
# wixl finds sources by names relative to where it runs.
cp "$dll" "$work/kiveu_msi.dll"
cp "$here/product.txt" "$here/many-seats.txt" "$work/"

# Each component's condition (one <Condition> line inside its <Component>)
# as "ID<tab>CONDITION", with XML's escapes undone; the .wxs for wixl
# without those lines.
awk -v conditions="$work/conditions" '
    /<Component[ >]/ { match($0, /Id="[^"]*"/); component = substr($0, RSTART + 4, RLENGTH - 5) }
    /<\/Component>/ { component = "" }
    component != "" && /<Condition>.*<\/Condition>/ {
        text = $0
        sub(/.*<Condition>/, "", text)
        sub(/<\/Condition>.*/, "", text)
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "'\''", text); gsub(/&amp;/, "\\&", text)
        print component "\t" text > conditions
        next
    }
    { print }
' "$here/kiveu-example.wxs" >"$work/kiveu-example.wxs"

(cd "$work" && wixl --arch "$arch" -o kiveu-example.msi \
    -D KiveuMsiDll=kiveu_msi.dll -D ProgramFiles="$folder" -D Win64="$win64" \
    -D ProductText=product.txt -D ManySeatsText=many-seats.txt kiveu-example.wxs)
if [ -f "$work/conditions" ]; then
    while IFS=$'\t' read -r component condition; do
        if [[ "$condition" == *"'"* ]]; then
            echo "build-example.sh: the condition of $component holds a ', which msibuild's query cannot carry" >&2
            exit 1
        fi
        msibuild "$work/kiveu-example.msi" \
            -q "UPDATE Component SET Condition = '$condition' WHERE Component = '$component'"
    done <"$work/conditions"
fi
mv "$work/kiveu-example.msi" "$output"

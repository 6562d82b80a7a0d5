#!/usr/bin/env bash
# Checks a release folder as someone who adopts it would: SHA256SUMS lists
# every zip and jar there and each verifies with `sha256sum -c`; CHANGELOG.md
# has a section for the version the header gives; and each zip's kiveu.dll,
# with the zip's own header, is what its major version promises
# (tests/compatibility/abi-MAJOR.txt), checked by that width's compiler.
#
#   check_release.sh DIST_DIR
set -euo pipefail
dist="$(realpath "$1")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "release check: $*" >&2; exit 1; }
version="$(sed -n -E 's/^#define KIV_LIB_VERSION_(MAJOR|MINOR|PATCH|TWEAK) ([0-9]+)$/\2/p' "$source_dir/include/kiveu.h" | paste -sd.)"

[ -f "$dist/SHA256SUMS" ] || fail "$dist has no SHA256SUMS"
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
listed="$(awk '{ sub(/^\*/, "", $2); print $2 }' "$dist/SHA256SUMS" | sort)"
present="$(cd "$dist" && ls -- *.zip *.jar | sort)"
[ "$listed" = "$present" ] || fail "SHA256SUMS lists $(echo $listed), the release holds $(echo $present)"
for expected in "kiveu-$version-win32.zip" "kiveu-$version-win64.zip" "kiveu-$version-all.jar" "kiveu-$version-sources.jar"; do
    grep -qxF "$expected" <<<"$present" || fail "the release has no $expected"
done
# A changed byte is refused.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$dist/SHA256SUMS" "$dist/kiveu-$version-all.jar" "$work/"
printf 'X' | dd of="$work/kiveu-$version-all.jar" bs=1 seek=100 conv=notrunc status=none
grep -F "kiveu-$version-all.jar" "$dist/SHA256SUMS" >"$work/one"
! (cd "$work" && sha256sum --check --quiet one >/dev/null 2>&1) || fail "a changed jar still verifies"
echo "release check: SHA256SUMS verifies the $(wc -l <"$dist/SHA256SUMS") files of the release"

grep -q -E "^## $version( |$)" "$source_dir/CHANGELOG.md" || fail "CHANGELOG.md has no section for $version"

for bits in 32 64; do
    case "$bits" in
        32) triple=i686-w64-mingw32 ;;
        64) triple=x86_64-w64-mingw32 ;;
    esac
    (cd "$work" && cmake -E tar xf "$dist/kiveu-$version-win$bits.zip")
    root="$work/kiveu-$version-win$bits"
    cmake -DLIBRARY="$root/bin/kiveu.dll" -DINCLUDE_DIR="$root/include" -DOBJDUMP=$triple-objdump -DNM=$triple-nm \
        -DC_COMPILER=$triple-gcc -DJNI=ON -DWORK_DIR="$work/compatibility-$bits" \
        -P "$source_dir/tests/compatibility/check_compatibility.cmake" || fail "the win$bits zip breaks its promise"
done
echo "release check: the release holds what it promises"

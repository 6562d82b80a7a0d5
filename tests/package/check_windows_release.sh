#!/usr/bin/env bash
# Unpacks a Windows release zip (-win32 or -win64) and checks it as its
# users will meet it: the layout, with no symbolic link; README.txt in CR LF,
# naming only what the zip holds, and the pages in docs/ linking only to
# what it holds; kiveu.dll and kivtool.exe stripped, with ASLR and NX (and
# high-entropy ASLR on x64); kiveu.dll importing only system DLLs and
# exporting exactly kiveu.def; kivtool.exe checking the sample database; a
# C program built by Microsoft's toolchain rules (clang for the MSVC target,
# lld-link) through the zip's CMake package, which must give it kiveu.lib,
# and one by mingw (libkiveu.dll.a); the MSI example installed as README.txt
# says and in every case of its own; and, in the 32-bit zip, the NSIS
# example installer, built with makensis and run silently for a present
# key, an absent one and a missing database. All programs run under wine of
# the zip's width, in a wine prefix of the check's own.
#
#   check_windows_release.sh ZIP WORK_DIR
set -euo pipefail
zip="$(realpath "$1")"
work="$2"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "release check: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
(cd "$work" && cmake -E tar xf "$zip")
name="$(basename "$zip" .zip)"
root="$work/$name"
[ -d "$root" ] || fail "the zip holds no folder $name"
case "$name" in
    *-win32)
        bits=32 triple=i686-w64-mingw32 msvc=i686-pc-windows-msvc machine=i386 wine=wine arch=win32
        flags="DYNAMIC_BASE NX_COMPAT" nsis=examples/nsis/kiveu-example.nsi ;;
    *-win64)
        bits=64 triple=x86_64-w64-mingw32 msvc=x86_64-pc-windows-msvc machine=i386:x86-64
        wine=/usr/lib/wine/wine64 arch=win64 flags="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA" nsis= ;;
    *) fail "$name is neither -win32 nor -win64" ;;
esac
links="$(cd "$root" && find . -type l)"
[ -z "$links" ] || fail "the zip holds symbolic links, which Windows unpacks as text files: $links"

# The layout: these files, and beside them only the CMake package.
pages="docs/windows.html docs/java.html docs/kivtool.html docs/file-reading.html docs/compatibility.html docs/changelog.html"
version="${name#kiveu-}"
version="${version%-win*}"
for file in bin/kiveu.dll bin/kivtool.exe bin/kiveu_msi.dll examples/msi/kiveu-example.wxs \
    examples/msi/kiveu_custom_action.c examples/msi/kiveu_msi.def examples/msi/build-example.sh \
    examples/msi/kiveu-example.msi examples/msi/products.sif examples/msi/product.txt examples/msi/many-seats.txt \
    lib/kiveu.lib lib/libkiveu.dll.a lib/kiveu.def include/kiveu.h share/java/kiveu-$version.jar \
    share/java/kiveu-$version-all.jar examples/lookup_product.c examples/products.json examples/products.sif $nsis \
    $pages README.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$root/$file" ] || fail "the zip has no $file"
done
# The MSI example's script runs as it stands where wixl is, on Linux.
[ -x "$root/examples/msi/build-example.sh" ] || fail "examples/msi/build-example.sh is not executable in the zip"
extra="$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v -E '^(bin/(kiveu\.dll|kivtool\.exe|kiveu_msi\.dll)|examples/msi/(kiveu-example\.(wxs|msi)|kiveu_custom_action\.c|kiveu_msi\.def|build-example\.sh|products\.sif|product\.txt|many-seats\.txt)|lib/(kiveu\.lib|libkiveu\.dll\.a|kiveu\.def)|lib/cmake/kiveu/[^/]+\.cmake|include/kiveu\.h|share/java/kiveu-[.0-9]+(-all)?\.jar|examples/(lookup_product\.c|products\.(json|sif)|nsis/kiveu-example\.nsi)|docs/[a-z-]+\.html|README\.txt|THIRD-PARTY-NOTICES\.txt)$' || true)"
[ -z "$extra" ] || fail "the zip holds what it should not: $extra"
cmp "$root/examples/products.sif" "$root/examples/msi/products.sif" || fail "the MSI example's database is not the sample's"

# README.txt, for Notepad: CR LF at the end of every line.
if tr -d '\r' <"$root/README.txt" | cmp -s - "$root/README.txt"; then fail "README.txt has no CR LF line ends"; fi
[ "$(grep -c $'\r$' "$root/README.txt")" = "$(wc -l <"$root/README.txt")" ] || fail "README.txt mixes LF and CR LF"
# Every path README.txt names is in the zip: a name with a backslash, from
# the zip's root or one of its folders, or a file name, anywhere in it. A
# name a command of the same block writes (-o, -out, /l*v, copy) needs not
# be there.
readme_paths() { awk -f "$source_dir/tests/package/readme_paths.awk" "$root/README.txt"; }
folders="$(cd "$root" && find . -type d | sed 's|^\./\{0,1\}||')"
while IFS= read -r named; do
    path="${named//\\//}"
    found=0
    if [[ "$path" == */* ]]; then
        while IFS= read -r folder; do
            candidate="$(realpath -m "$root/${folder:+$folder/}$path")"
            [[ "$candidate" == "$root"* ]] && [ -e "$candidate" ] && { found=1; break; }
        done <<<"$folders"
    else
        [ -n "$(find "$root" -name "$path" -print -quit)" ] && found=1
    fi
    ((found)) || fail "README.txt names $named, which the zip does not hold"
done < <(readme_paths | sort -u)
[ "$(readme_paths | wc -l)" -gt 30 ] || fail "README.txt names only $(readme_paths | wc -l) paths: the check reads it wrongly"
# The pages link only to what the zip holds.
for page in $pages; do
    while IFS= read -r link; do
        [ -e "$(dirname "$root/$page")/${link%%#*}" ] || fail "$page links to $link, which the zip does not hold"
    done < <(grep -o -E 'href="[^"#:]+' "$root/$page" | sed 's/^href="//')
    grep -q '<table>' "$root/docs/windows.html" || fail "docs/windows.html shows no table: the page is not rendered"
done

# The one export list: src/kiveu.def, on x64 without the @N decorations.
if [ "$bits" = 32 ]; then
    cmp "$root/lib/kiveu.def" "$source_dir/src/kiveu.def" || fail "lib/kiveu.def is not src/kiveu.def"
else
    sed -E 's/@[0-9]+$//' "$source_dir/src/kiveu.def" | cmp - "$root/lib/kiveu.def" ||
        fail "lib/kiveu.def is not src/kiveu.def without decorations"
fi
[ "$bits" = 64 ] || [ "$(find "$root/examples" -name '*.nsi')" != "" ] || fail "the 32-bit zip has no NSIS example"
# The Windows users' README names this zip's width; the notices name each
# library linked in.
grep -q "for $bits-bit Windows" "$root/README.txt" || fail "README.txt does not name $bits-bit Windows"
for library in libstdc++ libgcc winpthreads "mingw-w64 runtime" "GCC Runtime Library Exception"; do
    grep -q "$library" "$root/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt does not name $library"
done
[ "$bits" = 32 ] || [ ! -d "$root/examples/nsis" ] || fail "the 64-bit zip holds the NSIS example, which cannot load it"

# Stripped, system DLLs only, exactly the exports of kiveu.def.
objdump=$triple-objdump
for binary in bin/kiveu.dll bin/kivtool.exe bin/kiveu_msi.dll; do
    "$objdump" -f "$root/$binary" | grep -q "file format pei-$([ "$bits" = 32 ] && echo i386 || echo x86-64)" ||
        fail "$binary is not a $bits-bit program"
    if "$objdump" -h "$root/$binary" | grep -q '\.debug'; then fail "$binary carries debug sections"; fi
    if "$objdump" -t "$root/$binary" | grep -q '^\['; then fail "$binary carries a symbol table"; fi
    characteristics="$("$objdump" -p "$root/$binary" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')"
    for flag in $flags; do
        grep -qw "$flag" <<<"$characteristics" || fail "$binary lacks $flag"
    done
done
cmake -DOBJDUMP="$objdump" -DDLL="$root/bin/kiveu.dll" -P "$source_dir/tests/windows/check_imports.cmake"
cmake -DOBJDUMP="$objdump" -DDLL="$root/bin/kiveu_msi.dll" -DALSO=msi.dll -P "$source_dir/tests/windows/check_imports.cmake"
cmake -DOBJDUMP="$objdump" -DNM=$triple-nm -DDLL="$root/bin/kiveu.dll" -DDEF="$source_dir/src/kiveu.def" \
    -DJNI=ON -P "$source_dir/tests/package/check_exports.cmake"
echo "release check: kiveu.dll is $(stat -c %s "$root/bin/kiveu.dll") bytes, kivtool.exe $(stat -c %s "$root/bin/kivtool.exe")"

export WINEPREFIX="$work/wine-prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || fail "wineboot"
windows() { local path="${1//\//\\}"; printf 'Z:%s' "$path"; }

# kivtool.exe from the zip writes the sample database.
run="$work/run"
mkdir -p "$run"
cp "$root/bin/kiveu.dll" "$run/"
"$wine" "$root/bin/kivtool.exe" build "$(windows "$root/examples/products.json")" -o "$(windows "$run/products.sif")" \
    >/dev/null || fail "kivtool.exe build"
"$wine" "$root/bin/kivtool.exe" check --strict "$(windows "$run/products.sif")" >/dev/null || fail "kivtool.exe check"
cmp "$run/products.sif" "$root/examples/products.sif" || fail "examples/products.sif is not what kivtool.exe builds from products.json"

# Microsoft's rules: a project of a Visual Studio user's, configured by
# CMake with clang for the MSVC target and lld-link, finds the zip's CMake
# package, which gives it kiveu.lib, and a kernel32.lib made here (there is
# no Windows SDK). The program calls every C export.
if [ "$bits" = 32 ]; then
    cp "$source_dir/tests/windows/kernel32.def" "$run/kernel32.def"
else
    sed -E 's/@[0-9]+$//' "$source_dir/tests/windows/kernel32.def" >"$run/kernel32.def"   # x64 names carry no @N
fi
llvm-dlltool -m $machine -k -d "$run/kernel32.def" -l "$run/kernel32.lib"
consumer="$work/msvc-consumer"
cmake -S "$source_dir/tests/windows/msvc_consumer_project" -B "$consumer" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/tests/windows/msvc_consumer_project/toolchain.cmake" \
    -DKIV_MSVC_TARGET=$msvc -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root" \
    -DCMAKE_C_STANDARD_LIBRARIES="$run/kernel32.lib" >"$work/msvc-consumer.log" 2>&1 ||
    fail "the Microsoft-target consumer does not configure: $(tail -n 20 "$work/msvc-consumer.log")"
link="$(cd "$consumer" && ninja -t commands msvc_consumer.exe | tail -n 1)"
[[ "$link" == *"$root/lib/kiveu.lib"* && "$link" != *libkiveu.dll.a* ]] ||
    fail "find_package(kiveu) gives Microsoft's linker no kiveu.lib: $link"
cmake --build "$consumer" >>"$work/msvc-consumer.log" 2>&1 ||
    fail "the Microsoft-target consumer does not build: $(tail -n 20 "$work/msvc-consumer.log")"
cp "$consumer/msvc_consumer.exe" "$run/"
cp "$run/products.sif" "$run/продукты-製品.sif"  # the wide entry's name
(cd "$run" && "$wine" msvc_consumer.exe) || fail "the Microsoft-target consumer failed its checks"

# mingw: the C example against libkiveu.dll.a.
$triple-gcc -std=c99 -Wall -Wextra -Werror -I"$root/include" "$root/examples/lookup_product.c" \
    -L"$root/lib" -lkiveu -o "$run/lookup_product.exe"
(cd "$run" && "$wine" lookup_product.exe products.sif 2001 >/dev/null) || fail "the mingw-built example"

# Signing, with a certificate made here: the zip's DLLs, EXE and MSI signed
# by scripts/sign-windows.sh (a PKCS#12 file and its password from a file),
# each signature verified against that certificate and refused against
# another, a changed byte refused, and the signed DLL and MSI still working.
signing="$work/signing"
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=kiveu release check" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null ||
    fail "openssl could not make the test certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=someone else" \
    -keyout "$signing/other-key.pem" -out "$signing/other.pem" 2>/dev/null
printf 'release-check-password\n' >"$signing/password"
openssl pkcs12 -export -in "$signing/cert.pem" -inkey "$signing/key.pem" -out "$signing/cert.p12" \
    -passout "file:$signing/password"
for file in bin/kiveu.dll bin/kivtool.exe bin/kiveu_msi.dll examples/msi/kiveu-example.msi; do
    cp "$root/$file" "$signing/$(basename "$file")"
done
(cd "$signing" && KIV_SIGN_PKCS12="$signing/cert.p12" KIV_SIGN_PASSWORD_FILE="$signing/password" \
    "$source_dir/scripts/sign-windows.sh" kiveu.dll kivtool.exe kiveu_msi.dll kiveu-example.msi) >/dev/null ||
    fail "sign-windows.sh"
for file in kiveu.dll kivtool.exe kiveu_msi.dll kiveu-example.msi; do
    osslsigncode verify -CAfile "$signing/cert.pem" -in "$signing/$file" >/dev/null 2>&1 ||
        fail "the signature of $file does not verify"
    ! osslsigncode verify -CAfile "$signing/other.pem" -in "$signing/$file" >/dev/null 2>&1 ||
        fail "the signature of $file verifies against another certificate"
done
cp "$signing/kiveu.dll" "$signing/changed.dll"
printf 'X' | dd of="$signing/changed.dll" bs=1 seek=4096 conv=notrunc status=none
! osslsigncode verify -CAfile "$signing/cert.pem" -in "$signing/changed.dll" >/dev/null 2>&1 ||
    fail "a signed DLL with a changed byte still verifies"
cp "$signing/kiveu.dll" "$run/kiveu.dll"
(cd "$run" && "$wine" msvc_consumer.exe >/dev/null) || fail "the signed kiveu.dll does not answer"
echo "release check: signed and verified, a changed byte refused"

# The zip's own example MSI, signed, installed and removed in every case.
bash "$source_dir/tests/windows/msi_example.sh" "$root/bin/kiveu_msi.dll" "$root/bin/kivtool.exe" \
    "$root/examples/msi" "$root/examples/products.json" "$work/msi" "$([ "$bits" = 64 ] && echo x64 || echo x86)" \
    "$signing/kiveu-example.msi" || fail "the signed example MSI"

# The MSI example as README.txt gives it: its command, from the zip's
# folder in wine's command prompt, installs with the database beside the
# package; the log names the result; the uninstall README.txt gives removes
# what it installed.
readme="$(tr -d '\r' <"$root/README.txt")"
install_line="$(grep -m 1 'msiexec /i' <<<"$readme" | sed 's/^ *//')"
uninstall_line="$(grep -o -m 1 'msiexec /x [^ ]*\.msi /q[a-z]*' <<<"$readme")"
[ -n "$install_line" ] && [ -n "$uninstall_line" ] || fail "README.txt gives no msiexec command to install and remove the example"
(cd "$root" && "$wine" cmd /c "$install_line") >/dev/null 2>&1 || fail "README.txt's command failed: $install_line"
wineserver -w
log="$(tr -d '\r' <"$root/examples/msi/install.log")"
grep -q -F "kiveu: key=1002 path=$(windows "$root/examples/msi/products.sif") result=0 KIV_OK" <<<"$log" ||
    fail "the install log of README.txt's command does not name the result: $(grep -a kiveu <<<"$log")"
installed="$WINEPREFIX/drive_c/Program Files/kiveu-example"
[ -f "$installed/product.txt" ] && [ -f "$installed/many-seats.txt" ] ||
    fail "README.txt's command did not install the example for 25 seats"
(cd "$root/examples/msi" && "$wine" cmd /c "$uninstall_line") >/dev/null 2>&1 || fail "README.txt's uninstall failed"
wineserver -w
[ ! -e "$installed" ] || fail "README.txt's uninstall left $installed"
rm -f "$root/examples/msi/install.log"
echo "release check: the MSI example as README.txt gives it"

if [ "$bits" = 64 ]; then
    wineserver -k || true
    echo "release check: all pass"
    exit 0
fi

# The NSIS example, built from where the zip puts it (it finds ../../bin/kiveu.dll).
(cd "$root/examples/nsis" && makensis -V2 -DOUTFILE="$run/kiveu-example.exe" kiveu-example.nsi) || fail "makensis"
installer() {
    local key="$1" database="$2" log="$3" status=0
    wine "$run/kiveu-example.exe" /S "/KEY=$key" "/DB=$(windows "$database")" "/LOG=$(windows "$log")" || status=$?
    echo "$status"
}
[ "$(installer 2001 "$run/products.sif" "$run/present.log")" = 0 ] || fail "the installer failed for key 2001"
expected="kiveu 1.6.0.2 (1.60x2, EndUser, Release)
key=2001
result=0 KIV_OK
productIdentifier=411
productRevision=1
seatNumber=1
expirationType=1
expirationValue=30"
[ "$(tr -d '\r' < "$run/present.log")" = "$expected" ] || fail "the installer's log for key 2001: $(cat "$run/present.log")"
[ "$(installer 42 "$run/products.sif" "$run/absent.log")" = 16 ] || fail "the installer did not stop with 16 for key 42"
grep -q '^result=16 KIV_ERR_NOT_FOUND' "$run/absent.log" || fail "the log for key 42: $(cat "$run/absent.log")"
! grep -q productIdentifier "$run/absent.log" || fail "the installer went on after 16"
# A database in a folder no ANSI code page spells, reached through the wide entry.
mkdir -p "$run/продукты-製品"
cp "$run/products.sif" "$run/продукты-製品/products.sif"
[ "$(installer 2001 "$run/продукты-製品/products.sif" "$run/wide.log")" = 0 ] ||
    fail "the installer failed for a database under a Cyrillic and CJK folder"
[ "$(tr -d '\r' < "$run/wide.log")" = "$expected" ] || fail "the installer's log for the Cyrillic and CJK folder: $(cat "$run/wide.log")"
[ "$(installer 1 "$run/missing.sif" "$run/missing.log")" = 12 ] || fail "the installer did not stop with 12 without a database"
grep -q '^result=12 KIV_ERR_OPEN' "$run/missing.log" || fail "the log without a database: $(cat "$run/missing.log")"
# A key that is not a whole decimal 32-bit integer: a usage error, no lookup.
for key in 12x 0x10 2147483648 ""; do
    [ "$(installer "$key" "$run/products.sif" "$run/usage.log")" = 2 ] || fail "the installer took the key '$key'"
    grep -q '^usage:' "$run/usage.log" && ! grep -q '^result=' "$run/usage.log" ||
        fail "the log for the key '$key': $(cat "$run/usage.log")"
done
wineserver -k || true
echo "release check: all pass"

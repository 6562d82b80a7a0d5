#!/usr/bin/env bash
# Usage: scripts/install-deps.sh [--list] PART...
#
# Installs the Debian packages that the named parts of the build need.
# As root it installs what is missing with apt-get; otherwise it names the
# missing packages and the command that installs them, and fails. With
# --list it prints the parts' packages, one a line, and installs nothing.
#
# The parts: build tool test coverage bench sanitize java m32 windows
# windows64 release web python aarch64 aarch64-bench.
# scripts/dependencies.txt says which program of the build and the tests
# comes from which part.
#
# Takes seconds when everything is there; on a fresh machine a few minutes
# a part (all of them: about 10).
set -euo pipefail
source "$(dirname "$0")/lib/usage.bash"

packages_for() {
    case "$1" in
        build) echo "cmake ninja-build g++ gcc make pkg-config" ;;
        tool) echo "libcli11-dev nlohmann-json3-dev" ;;
        test) echo "libgtest-dev libgmock-dev strace" ;;
        coverage) echo "gcovr" ;;
        bench) echo "libbenchmark-dev time" ;;
        sanitize) echo "clang libclang-rt-14-dev" ;;
        java) echo "openjdk-17-jdk-headless junit5" ;;
        m32) echo "g++-multilib googletest openjdk-17-jdk-headless:i386" ;;
        windows) echo "g++-mingw-w64-i686 googletest wine wine32:i386 libcli11-dev nlohmann-json3-dev wixl msitools" ;;
        windows64) echo "g++-mingw-w64-x86-64 googletest wine wine64 libcli11-dev nlohmann-json3-dev wixl msitools" ;;
        release) echo "nsis clang lld llvm osslsigncode openssl cmark-gfm" ;;
        web) echo "emscripten chromium nodejs npm" ;;
        # 64-bit ARM Linux: clang and lld over Debian's cross sysroot (never
        # g++-aarch64-linux-gnu, which Debian will not install beside
        # gcc-multilib), the suites under qemu, the Java ones on Debian's arm64 JVM.
        aarch64) echo "clang lld libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross binutils-aarch64-linux-gnu qemu-user openjdk-17-jdk-headless junit5 openjdk-17-jre-headless:arm64" ;;
        # Google Benchmark for the ARM benchmarks (docs/benchmarks.md).
        aarch64-bench) echo "libbenchmark-dev:arm64" ;;
        # The i386 and arm64 Pythons' own files are unpacked by the tests;
        # these are the libraries they and their ctypes load.
        python) echo "python3 python3-venv python3-pip python3-build python3-pytest python3-setuptools python3-wheel libexpat1:i386 zlib1g:i386 libffi8:i386 libexpat1:arm64 zlib1g:arm64 libffi8:arm64" ;;
        *) return 1 ;;
    esac
}

list=0
parts=()
for argument in "$@"; do
    case "$argument" in
        -h | --help) usage_help; exit 0 ;;
        --list) list=1 ;;
        -*) usage_error "unknown option '$argument'" ;;
        *) packages_for "$argument" >/dev/null || usage_error "unknown part '$argument'"
           parts+=("$argument") ;;
    esac
done
((${#parts[@]} > 0)) || usage_error "no PART named"

wanted=()
for part in "${parts[@]}"; do
    read -r -a packages <<<"$(packages_for "$part")"
    wanted+=("${packages[@]}")
done
if ((list)); then
    printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'
    exit 0
fi

# A name without an architecture means the machine's own, or an
# architecture-independent package, or one an installed package provides
# (a Node.js from elsewhere than Debian carries npm itself).
installed() {
    local name="$1" candidates=("$1")
    [[ "$name" == *:* ]] || candidates=("$name:$(dpkg --print-architecture)" "$name:all")
    for candidate in "${candidates[@]}"; do
        [[ "$(dpkg-query -W -f='${db:Status-Status}' "$candidate" 2>/dev/null || true)" == "installed" ]] && return 0
    done
    [[ "$name" != *:* ]] && dpkg-query -W -f='${db:Status-Status}\t${Provides}\n' 2>/dev/null |
        awk -F '\t' -v name="$name" '$1 == "installed" {
            n = split($2, provided, /, */)
            for (i = 1; i <= n; ++i) { sub(/ .*/, "", provided[i]); if (provided[i] == name) found = 1 }
        } END { exit !found }'
}

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

# The other architectures the missing packages are of (i386, arm64).
foreign=()
for package in "${missing[@]}"; do
    if [[ "$package" == *:* ]]; then
        architecture="${package##*:}"
        [[ " ${foreign[*]} " == *" $architecture "* ]] || foreign+=("$architecture")
    fi
done

if [[ "$(id -u)" != "0" ]]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    for architecture in "${foreign[@]}"; do
        echo "  dpkg --add-architecture $architecture && apt-get update" >&2
    done
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi

for architecture in "${foreign[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        dpkg --add-architecture "$architecture"
    fi
done
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"

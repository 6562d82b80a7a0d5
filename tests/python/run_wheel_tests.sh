#!/usr/bin/env bash
# Installs a wheel as a user does, offline, and runs this folder's tests
# against it, from outside the tree:
#   host   into a fresh venv of Debian's Python (--system-site-packages, for
#          Debian's pytest), with pip --no-index
#   i386   with Debian's 32-bit Python unpacked beside this machine's
#          (unpack_debian_python.sh), pip --no-index --target a folder of its own
#   arm64  the same with Debian's arm64 Python, run by qemu-aarch64
# The interpreter's width and machine are checked against the wheel's before
# a test runs.
#
#   run_wheel_tests.sh WHEEL WORK_DIR host|i386|arm64 [PYTHON_FOLDER]
set -euo pipefail
wheel="$(realpath "$1")" work="$(realpath -m "$2")" kind="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work/venv" "$work/site" "$work/run"
mkdir -p "$work/run"
pip_quiet=(--no-index --no-deps --quiet --disable-pip-version-check)
# The tests are imported from the tree, which gets no __pycache__ of theirs.
export PYTHONDONTWRITEBYTECODE=1
case "$kind" in
    host)
        /usr/bin/python3 -m venv --system-site-packages "$work/venv"
        python=("$work/venv/bin/python")
        "${python[@]}" -m pip install "${pip_quiet[@]}" "$wheel" ;;
    i386 | arm64)
        python=("$("$here/unpack_debian_python.sh" "$kind" "$4")")
        if [ "$kind" = arm64 ]; then
            # The tests start the package's command line with the same
            # interpreter, and so under the same emulator.
            python=(qemu-aarch64 "${python[@]}")
            export KIVEU_TEST_EMULATOR=qemu-aarch64
        fi
        # Debian's pip and pytest are pure Python: the other architecture's
        # interpreter runs them from the system's folder.
        debian="$(/usr/bin/python3 -c 'import os, pytest; print(os.path.dirname(os.path.dirname(pytest.__file__)))')"
        PYTHONPATH="$debian" "${python[@]}" -m pip install "${pip_quiet[@]}" \
            --root-user-action=ignore --target "$work/site" "$wheel"
        export PYTHONPATH="$work/site:$debian" ;;
    *) echo "run_wheel_tests.sh: unknown kind '$kind'" >&2; exit 2 ;;
esac
# The pointer width and the machine the kernel reports to the interpreter
# (a 32-bit process on this 64-bit kernel is told x86_64).
case "$kind" in
    host) expected="64 x86_64" ;;
    i386) expected="32 x86_64" ;;
    arm64) expected="64 aarch64" ;;
esac
"${python[@]}" -c "import platform, struct, sys
found = f'{struct.calcsize(\"P\") * 8} {platform.machine()}'
print(sys.version.split()[0], found)
sys.exit(found != '$expected')"
cd "$work/run"
exec "${python[@]}" -m pytest -p no:cacheprovider --rootdir="$here" -q "$here"

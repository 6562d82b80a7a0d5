#!/usr/bin/env bash
# Installs a wheel as a user does, offline, and runs this folder's tests
# against it, from outside the tree:
#   host   into a fresh venv of Debian's Python (--system-site-packages, for
#          Debian's pytest), with pip --no-index
#   i386   with Debian's 32-bit Python unpacked beside this machine's
#          (unpack_i386_python.sh), pip --no-index --target a folder of its own
# The interpreter's width is checked against the wheel's before a test runs.
#
#   run_wheel_tests.sh WHEEL WORK_DIR host|i386 [I386_PYTHON_FOLDER]
set -euo pipefail
wheel="$(realpath "$1")" work="$(realpath -m "$2")" kind="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work/venv" "$work/site" "$work/run"
mkdir -p "$work/run"
pip_quiet=(--no-index --no-deps --quiet --disable-pip-version-check)
case "$kind" in
    host)
        /usr/bin/python3 -m venv --system-site-packages "$work/venv"
        python="$work/venv/bin/python"
        "$python" -m pip install "${pip_quiet[@]}" "$wheel"
        width=64 ;;
    i386)
        python="$("$here/unpack_i386_python.sh" "$4")"
        # Debian's pip and pytest are pure Python: the 32-bit interpreter
        # runs them from the system's folder.
        debian="$(/usr/bin/python3 -c 'import os, pytest; print(os.path.dirname(os.path.dirname(pytest.__file__)))')"
        PYTHONPATH="$debian" "$python" -m pip install "${pip_quiet[@]}" \
            --root-user-action=ignore --target "$work/site" "$wheel"
        export PYTHONPATH="$work/site:$debian"
        width=32 ;;
    *) echo "run_wheel_tests.sh: unknown kind '$kind'" >&2; exit 2 ;;
esac
"$python" -c "import struct, sys; bits = struct.calcsize('P') * 8; print(sys.version.split()[0], bits, 'bit'); sys.exit(bits != $width)"
cd "$work/run"
exec "$python" -m pytest -p no:cacheprovider --rootdir="$here" -q "$here"

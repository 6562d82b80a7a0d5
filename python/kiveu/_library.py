"""Finding and loading the native library, and binding its functions."""

from __future__ import annotations

import ctypes
import sys
from pathlib import Path

from . import _abi

WINDOWS = sys.platform == "win32"
# A wheel carries the library here; an install from the sdist uses the
# system's (an installed kiveu: libkiveu.so.1 on the loader's path, or
# kiveu.dll beside the program or in a system folder).
_BUNDLED = Path(__file__).with_name("_lib") / ("kiveu.dll" if WINDOWS else "libkiveu.so")
_SYSTEM = "kiveu.dll" if WINDOWS else "libkiveu.so.1"


def _load() -> ctypes.CDLL:
    faults = _abi.layout_faults()
    if faults:
        raise ImportError("kiveu: the records as declared here do not match kiveu.h: " + "; ".join(faults))
    where = str(_BUNDLED) if _BUNDLED.is_file() else _SYSTEM
    try:
        library = ctypes.CDLL(where)
    except OSError as error:
        raise ImportError(f"kiveu: cannot load the native library {where}: {error}") from error
    for name, result, arguments, only_windows in _abi.FUNCTIONS:
        if only_windows and not WINDOWS:
            continue
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


library = _load()

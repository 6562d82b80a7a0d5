"""kiveu: product information from SIF databases, the library build's
description, and the reversible digit cipher, through the native kiveu
library.

    >>> import kiveu
    >>> info = kiveu.lookup("products.sif", 2001)
    >>> info.product_identifier
    411
"""

from __future__ import annotations

import ctypes
import operator
import os
from typing import Union

from . import _abi
from ._errors import (
    KivBadArgumentError,
    KivBufferError,
    KivError,
    KivMagicError,
    KivNoMemoryError,
    KivNotFoundError,
    KivOpenError,
    KivReadError,
    KivVersionError,
    error_for,
)
from ._library import WINDOWS, library as _lib
from ._records import ProductInfo, Version
from ._version import __version__

__all__ = [
    "KivBadArgumentError", "KivBufferError", "KivError", "KivMagicError", "KivNoMemoryError",
    "KivNotFoundError", "KivOpenError", "KivReadError", "KivVersionError", "ProductInfo", "Version",
    "__version__", "decrypt", "default_product_info", "encrypt", "lookup", "lookup_in_memory", "version",
]

# Shown, and pickled, under the package's name: kiveu.KivNotFoundError.
for _public in (KivError, KivBufferError, KivOpenError, KivReadError, KivMagicError, KivVersionError,
                KivNotFoundError, KivNoMemoryError, KivBadArgumentError, ProductInfo, Version):
    _public.__module__ = __name__
del _public

StrOrBytesPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# Any object with the buffer protocol is taken; these are the usual ones.
BytesLike = Union[bytes, bytearray, memoryview]

_KEY_LOWEST = -(2**31)
_KEY_HIGHEST = 2**31 - 1
_IMAGE_LARGEST = 2**31 - 1


def _name_of(code: int) -> str:
    return _lib.kiv_result_name(code).decode("ascii", "replace")


def _key_of(key: int) -> int:
    key = operator.index(key)
    if not _KEY_LOWEST <= key <= _KEY_HIGHEST:
        raise OverflowError(f"key {key} is not a 32-bit signed integer")
    return key


def _info_of(record: _abi.InstallerProductInfo) -> ProductInfo:
    return ProductInfo(*_abi.PRODUCT_INFO_LAYOUT.unpack_from(record))


def lookup(path: StrOrBytesPath, key: int) -> ProductInfo:
    """The record of the first entry carrying `key` in the SIF file at `path`.

    The whole file is read at each call. Raises a KivError subclass when the
    file cannot be opened or read, is not a sound SIF image up to the entry,
    or has no entry with the key; ValueError for a path with a NUL in it,
    OverflowError for a key outside -2**31 .. 2**31-1."""
    key = _key_of(key)
    record = _abi.InstallerProductInfo()
    named = os.fspath(path)
    if WINDOWS:
        wide = os.fsdecode(named)
        if "\0" in wide:
            raise ValueError("path: embedded null character")
        code = _lib.kivInst_getKivProductInfoW(key, wide, record)
    else:
        narrow = os.fsencode(named)
        if b"\0" in narrow:
            raise ValueError("path: embedded null byte")
        code = _lib.kivInst_getKivProductInfo(key, narrow, record)
    if code != 0:
        raise error_for(code, _name_of, file=os.fsdecode(named), key=key)
    return _info_of(record)


def lookup_in_memory(data: BytesLike, key: int) -> ProductInfo:
    """As lookup, on a SIF image in memory: bytes, bytearray, memoryview or any
    buffer. bytes and writable buffers are read where they lie; another
    read-only or non-contiguous buffer is copied once. Raises OverflowError
    for an image over 2147483647 bytes, which the library cannot be given."""
    key = _key_of(key)
    view = None if isinstance(data, bytes) else memoryview(data)
    length = len(data) if view is None else view.nbytes
    # Refused before any copy is made of it.
    if length > _IMAGE_LARGEST:
        raise OverflowError(f"the image is {length} bytes; the library takes at most {_IMAGE_LARGEST}")
    image: object = data
    if view is not None:
        if view.readonly or not view.c_contiguous:
            image = view.tobytes()
        else:
            image = (ctypes.c_char * length).from_buffer(view)
    record = _abi.InstallerProductInfo()
    code = _lib.kivInst_getKivProductInfoInMem(key, image, length, record)
    if code != 0:
        raise error_for(code, _name_of, key=key)
    return _info_of(record)


def default_product_info() -> ProductInfo:
    """The record every lookup starts from, as the library gives it."""
    record = _abi.InstallerProductInfo()
    _lib.kivInst_InstallerProductInfo_constructor(record)
    return _info_of(record)


def _text_of(field: bytes) -> str:
    return field.decode("utf-8", "replace")


def version() -> Version:
    """The library build's description."""
    record = _abi.KivVersion()
    code = _lib.GetKivVersion(record)
    if code != 0:
        raise error_for(code, _name_of)
    return Version(
        record.structureSize,
        _text_of(record.productName),
        tuple(record.productVersion),  # type: ignore[arg-type]
        _text_of(record.productVersionString),
        _text_of(record.originalFileName),
        _text_of(record.internalName),
        tuple(record.fileVersion),  # type: ignore[arg-type]
        record.fileBuildType,
        _text_of(record.fileVersionString),
        _text_of(record.locale),
        _text_of(record.companyName),
        _text_of(record.description),
        _text_of(record.copyright),
    )


def _new_handle() -> ctypes.c_void_p:
    handle = ctypes.c_void_p()
    code = _lib.kiv_init(0, ctypes.byref(handle))
    if code != 0:
        raise error_for(code, _name_of)
    return handle


# The cipher is served through a handle; the library keeps no state in it,
# so one made at import serves every call and every thread.
_handle = _new_handle()


def _refused(digits: str) -> KivError:
    # Made only when the digits are refused: a call that succeeds names nothing.
    return error_for(18, _name_of, meaning=f"the cipher takes 0 to {_abi.MAX_DIGITS} decimal digits, "
                     f"not {digits[:40]!r}{'...' if len(digits) > 40 else ''}")


def _cipher(kind: int, digits: str) -> str:
    if not isinstance(digits, str):
        raise TypeError(f"digits must be str, not {type(digits).__name__}")
    try:
        raw = digits.encode("ascii")
    except UnicodeEncodeError:
        raise _refused(digits) from None
    buffer = ctypes.create_string_buffer(raw, len(raw))
    request = _abi.CipherRequest(0, kind, _abi.DigitBuffer(ctypes.cast(buffer, ctypes.c_char_p), len(raw)))
    code = _lib.kiv_info(_handle, request)
    if code == 18:
        raise _refused(digits)
    if code != 0:
        raise error_for(code, _name_of)
    return buffer.raw.decode("ascii")


def encrypt(digits: str) -> str:
    """`digits` (0 to 24 of '0'-'9') through the cipher. Raises
    KivBadArgumentError for anything else."""
    return _cipher(_abi.INFO_ENCRYPT, digits)


def decrypt(digits: str) -> str:
    """The inverse of encrypt: decrypt(encrypt(d)) == d."""
    return _cipher(_abi.INFO_DECRYPT, digits)

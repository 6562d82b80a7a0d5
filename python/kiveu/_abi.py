"""The library's records and functions as ctypes declares them.

Nothing here loads the library: the declarations are checked against the
header's layout at import, and the Windows wheels are checked against the
DLL's exports without running it.
"""

from __future__ import annotations

import ctypes
import struct
from typing import Dict, List, Tuple

PRODUCT_INFO_SIZE = 92
VERSION_SIZE = 2096
VERSION_TEXT_SIZE = 256
VERSION_LOCALE_SIZE = 8
MAX_DIGITS = 24
INFO_ENCRYPT = 3
INFO_DECRYPT = 4

_Bitmap = ctypes.c_uint8 * 8


class InstallerProductInfo(ctypes.Structure):
    """One product configuration: 92 bytes, members on their natural alignment."""

    _fields_ = [
        ("structureSize", ctypes.c_int32),
        ("productIdentifier", ctypes.c_int16),
        ("productRevision", ctypes.c_int32),
        ("productPlatformsControlValue", ctypes.c_int16),
        ("productPlatformsBitmap", _Bitmap),
        ("productLocalesControlValue", ctypes.c_int16),
        ("productLocalesBitmap", _Bitmap),
        ("defaultProductLocaleControlValue", ctypes.c_int16),
        ("defaultProductLocaleBitmap", _Bitmap),
        ("seatNumber", ctypes.c_int32),
        ("productAttributesControlValue", ctypes.c_int16),
        ("productAttributesBitmap", _Bitmap),
        ("deliveryMethodsControlValue", ctypes.c_int16),
        ("deliveryMethodsBitmap", _Bitmap),
        ("expirationType", ctypes.c_int16),
        ("expirationValue", ctypes.c_int32),
        ("customerAttributesControlValue", ctypes.c_int16),
        ("customerAttributesBitmap", _Bitmap),
        ("customerIdentifier", ctypes.c_int16),
        ("oemIdentifier", ctypes.c_int16),
        ("oemRelease", ctypes.c_int16),
    ]


_Text = ctypes.c_char * VERSION_TEXT_SIZE
_Numbers = ctypes.c_int32 * 4


class KivVersion(ctypes.Structure):
    """The build's description: 2096 bytes with no gaps."""

    _fields_ = [
        ("structureSize", ctypes.c_int32),
        ("productName", _Text),
        ("productVersion", _Numbers),
        ("productVersionString", _Text),
        ("originalFileName", _Text),
        ("internalName", _Text),
        ("fileVersion", _Numbers),
        ("fileBuildType", ctypes.c_int32),
        ("fileVersionString", _Text),
        ("locale", ctypes.c_char * VERSION_LOCALE_SIZE),
        ("companyName", _Text),
        ("description", _Text),
        ("copyright", _Text),
    ]


class DigitBuffer(ctypes.Structure):
    _fields_ = [("digits", ctypes.c_char_p), ("count", ctypes.c_int32)]


class CipherRequest(ctypes.Structure):
    """A KivInfoRequest of a cipher kind: the library reads only the header and
    the payload member the kind names, so the version member need not be there."""

    _fields_ = [("reserved", ctypes.c_int32), ("kind", ctypes.c_int32), ("digits", DigitBuffer)]


# The record's bytes as one unpack: bitmaps as little-endian 64-bit numbers,
# the alignment gaps skipped.
PRODUCT_INFO_LAYOUT = struct.Struct("<ih2xihQhQhQ2xihQhQh2xihQhhh")

# What kiveu.h asserts of each record, on every target.
HEADER_SIZES: Dict[str, int] = {"InstallerProductInfo": 92, "KivVersion": 2096}
HEADER_OFFSETS: Dict[str, Dict[str, int]] = {
    "InstallerProductInfo": {
        "structureSize": 0, "productIdentifier": 4, "productRevision": 8,
        "productPlatformsControlValue": 12, "productPlatformsBitmap": 14,
        "productLocalesControlValue": 22, "productLocalesBitmap": 24,
        "defaultProductLocaleControlValue": 32, "defaultProductLocaleBitmap": 34,
        "seatNumber": 44, "productAttributesControlValue": 48, "productAttributesBitmap": 50,
        "deliveryMethodsControlValue": 58, "deliveryMethodsBitmap": 60,
        "expirationType": 68, "expirationValue": 72,
        "customerAttributesControlValue": 76, "customerAttributesBitmap": 78,
        "customerIdentifier": 86, "oemIdentifier": 88, "oemRelease": 90,
    },
    "KivVersion": {
        "structureSize": 0, "productName": 4, "productVersion": 260,
        "productVersionString": 276, "originalFileName": 532, "internalName": 788,
        "fileVersion": 1044, "fileBuildType": 1060, "fileVersionString": 1064,
        "locale": 1320, "companyName": 1328, "description": 1584, "copyright": 1840,
    },
}

_RECORDS = {"InstallerProductInfo": InstallerProductInfo, "KivVersion": KivVersion}


def layout_faults() -> List[str]:
    """Every place where a ctypes record differs from the header's layout."""
    faults = []
    for name, record in _RECORDS.items():
        if ctypes.sizeof(record) != HEADER_SIZES[name]:
            faults.append(f"{name} is {ctypes.sizeof(record)} bytes, not {HEADER_SIZES[name]}")
        declared = [field[0] for field in record._fields_]
        if declared != list(HEADER_OFFSETS[name]):
            faults.append(f"{name}'s members are not the header's, in its order")
        for member, offset in HEADER_OFFSETS[name].items():
            at = getattr(record, member).offset if member in declared else None
            if at != offset:
                faults.append(f"{name}.{member} is at {at}, not {offset}")
    if PRODUCT_INFO_LAYOUT.size != PRODUCT_INFO_SIZE:
        faults.append(f"the record's unpack covers {PRODUCT_INFO_LAYOUT.size} bytes, not 92")
    if CipherRequest.digits.offset != 8:
        faults.append("a request's payload is not right after its kind")
    return faults


_Result = ctypes.c_int32
_ProductInfoPointer = ctypes.POINTER(InstallerProductInfo)

# Each function the package calls: (name, result type, argument types), and
# whether only Windows has it. The same table binds the functions and checks
# the Windows DLLs' exports.
FUNCTIONS: List[Tuple[str, object, List[object], bool]] = [
    ("kiv_result_name", ctypes.c_char_p, [_Result], False),
    ("kivInst_InstallerProductInfo_constructor", _ProductInfoPointer, [_ProductInfoPointer], False),
    ("kivInst_getKivProductInfo", _Result, [ctypes.c_int32, ctypes.c_char_p, _ProductInfoPointer], False),
    ("kivInst_getKivProductInfoW", _Result, [ctypes.c_int32, ctypes.c_wchar_p, _ProductInfoPointer], True),
    ("kivInst_getKivProductInfoInMem", _Result,
     [ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, _ProductInfoPointer], False),
    ("GetKivVersion", _Result, [ctypes.POINTER(KivVersion)], False),
    ("kiv_init", _Result, [ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p)], False),
    ("kiv_info", _Result, [ctypes.c_void_p, ctypes.POINTER(CipherRequest)], False),
]


def function_names(windows: bool) -> List[str]:
    return [name for name, _, _, only_windows in FUNCTIONS if windows or not only_windows]

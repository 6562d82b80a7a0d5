"""What the library's records hold, as Python values."""

from __future__ import annotations

import dataclasses
from typing import Tuple


@dataclasses.dataclass(frozen=True)
class ProductInfo:
    """One product configuration. Integers are the stored values (a 16-bit
    0xFFFF is -1); each bitmap is its 8 stored bytes read as a little-endian
    unsigned 64-bit number."""

    structure_size: int
    product_identifier: int
    product_revision: int
    product_platforms_control_value: int
    product_platforms_bitmap: int
    product_locales_control_value: int
    product_locales_bitmap: int
    default_product_locale_control_value: int
    default_product_locale_bitmap: int
    seat_number: int
    product_attributes_control_value: int
    product_attributes_bitmap: int
    delivery_methods_control_value: int
    delivery_methods_bitmap: int
    expiration_type: int
    expiration_value: int
    customer_attributes_control_value: int
    customer_attributes_bitmap: int
    customer_identifier: int
    oem_identifier: int
    oem_release: int


@dataclasses.dataclass(frozen=True)
class Version:
    """The library build's description. Texts are the field's bytes up to its
    first NUL, read as UTF-8 (a byte that is not UTF-8 becomes U+FFFD)."""

    structure_size: int
    product_name: str
    product_version: Tuple[int, int, int, int]
    product_version_string: str
    original_file_name: str
    internal_name: str
    file_version: Tuple[int, int, int, int]
    file_build_type: int
    file_version_string: str
    locale: str
    company_name: str
    description: str
    copyright: str

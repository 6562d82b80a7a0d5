import re

import pytest

import kiveu
from conftest import SOURCE, kivtool


def test_the_defaults_are_the_librarys():
    assert kiveu.default_product_info() == kiveu.ProductInfo(
        92, 0, -16, 0, 0, 0, 0, 0, 0, -16, 0, 0, 0, 0, 0, -16, 0, 0, 0, 0, 0)


def test_the_version_is_the_builds_and_the_packages():
    header = (SOURCE / "include" / "kiveu.h").read_text()
    parts = tuple(int(re.search(rf"#define KIV_LIB_VERSION_{p} (\d+)", header).group(1))
                  for p in ("MAJOR", "MINOR", "PATCH", "TWEAK"))
    version = kiveu.version()
    assert version.structure_size == 2096
    assert version.product_version == version.file_version == parts
    assert kiveu.__version__ == ".".join(map(str, parts))
    # Every field as kivtool shows it.
    shown = dict(line.split(": ", 1) for line in kivtool("version").stdout.decode().splitlines())
    assert shown == {
        "structureSize": "2096", "productName": version.product_name,
        "productVersion": ".".join(map(str, version.product_version)),
        "productVersionString": version.product_version_string,
        "originalFileName": version.original_file_name, "internalName": version.internal_name,
        "fileVersion": ".".join(map(str, version.file_version)), "fileBuildType": str(version.file_build_type),
        "fileVersionString": version.file_version_string, "locale": version.locale,
        "companyName": version.company_name, "description": version.description, "copyright": version.copyright,
    }


@pytest.mark.parametrize("digits", ["", "0", "9", "4711200915", "000000000000000000000000",
                                    "999999999999999999999999", "012345678901234567890123", "10" * 7])
def test_the_cipher_both_ways_as_kivtool_gives_it(digits):
    encrypted = kiveu.encrypt(digits)
    assert encrypted == kivtool("encrypt", digits).stdout.decode().strip()
    assert kiveu.decrypt(encrypted) == digits
    assert kiveu.decrypt(digits) == kivtool("decrypt", digits).stdout.decode().strip()
    assert kiveu.encrypt(kiveu.decrypt(digits)) == digits


@pytest.mark.parametrize("digits", ["1" * 25, "12a4", " 1", "1 ", "-1", "+1", "١٢", "１", "1\0", "\xff"])
def test_the_cipher_refuses_what_is_not_0_to_24_digits(digits):
    for cipher in (kiveu.encrypt, kiveu.decrypt):
        with pytest.raises(kiveu.KivBadArgumentError) as raised:
            cipher(digits)
        assert (raised.value.code, raised.value.name) == (18, "KIV_ERR_BAD_ARGUMENT")
        assert isinstance(raised.value, ValueError)


def test_the_cipher_takes_only_text():
    for wrong in (b"123", 123, None, ["1"]):
        with pytest.raises(TypeError):
            kiveu.encrypt(wrong)  # type: ignore[arg-type]

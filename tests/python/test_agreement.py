# What the package declares, held against the tree's header and the library's
# own list of result codes, so that neither can change alone.
import ast
import importlib.resources
import re
from pathlib import Path

import kiveu
from kiveu import _abi, _errors
from conftest import SOURCE


def test_the_records_are_laid_out_as_the_header_asserts():
    header = (SOURCE / "include" / "kiveu.h").read_text()
    asserted = {}
    for record, member, offset in re.findall(
            r"KIV_STATIC_ASSERT\(offsetof\((InstallerProductInfo|KivVersion), (\w+)\) == (\d+)", header):
        asserted.setdefault(record, {})[member] = int(offset)
    assert asserted == _abi.HEADER_OFFSETS
    sizes = dict(re.findall(r"KIV_STATIC_ASSERT\(sizeof\((InstallerProductInfo|KivVersion)\) == (\d+)", header))
    assert {name: int(size) for name, size in sizes.items()} == _abi.HEADER_SIZES
    assert _abi.layout_faults() == []


def test_a_record_declared_otherwise_is_found_at_import(monkeypatch):
    monkeypatch.setitem(_abi.HEADER_OFFSETS["InstallerProductInfo"], "seatNumber", 42)
    assert _abi.layout_faults() == ["InstallerProductInfo.seatNumber is at 44, not 42"]
    monkeypatch.setitem(_abi.HEADER_SIZES, "KivVersion", 2092)
    assert "KivVersion is 2096 bytes, not 2092" in _abi.layout_faults()


def test_each_result_code_has_its_class_name_and_meaning():
    listed = (SOURCE / "src" / "common" / "result_codes.hpp").read_text()
    codes = dict(re.findall(r"#define (KIV_\w+) (\d+)", (SOURCE / "include" / "kiveu.h").read_text()))
    meanings = {int(codes[name]): meaning for name, meaning in re.findall(r'X\((KIV_\w+), "([^"]*)"\)', listed)}
    assert meanings == _errors.MEANINGS
    for code, name in ((int(value), name) for name, value in codes.items() if name.startswith("KIV_ERR_")):
        error = _errors.error_for(code, kiveu._name_of)
        assert error.name == name and error.code == code
        words = name[len("KIV_ERR_"):].title().replace("_", "")
        assert type(error).__name__ == f"Kiv{words}Error"
    unknown = _errors.error_for(99, kiveu._name_of)
    assert type(unknown) is kiveu.KivError and unknown.name == "unknown result code"


def test_the_package_is_typed_and_its_sources_are_python_3_8():
    package = importlib.resources.files("kiveu")
    assert package.joinpath("py.typed").is_file()
    for source in Path(str(package)).glob("*.py"):
        ast.parse(source.read_text(), filename=str(source), feature_version=(3, 8))

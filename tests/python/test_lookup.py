import array
import dataclasses
import mmap
import os
import pickle
from pathlib import Path

import pytest

import kiveu
from conftest import random_entries, records_of


def every_form_of(path: Path):
    """The one image as every kind of argument the lookups take."""
    data = path.read_bytes()
    doubled = array.array("B", bytes(b for byte in data for b in (byte, 0)))
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        yield "path as str", lambda key: kiveu.lookup(str(path), key)
        yield "path as bytes", lambda key: kiveu.lookup(os.fsencode(path), key)
        yield "path as PathLike", lambda key: kiveu.lookup(path, key)
        yield "bytes", lambda key: kiveu.lookup_in_memory(data, key)
        yield "bytearray", lambda key: kiveu.lookup_in_memory(bytearray(data), key)
        yield "memoryview of bytes", lambda key: kiveu.lookup_in_memory(memoryview(data), key)
        yield "read-only mmap", lambda key: kiveu.lookup_in_memory(mapped, key)
        yield "strided view", lambda key: kiveu.lookup_in_memory(memoryview(doubled)[::2], key)


def test_every_form_of_lookup_gives_each_record_as_kivtool_reads_it(build_image):
    path = build_image(random_entries(60, seed=20270103))
    expected = records_of(path.read_bytes())
    for form, look in every_form_of(path):
        for record in expected:
            info = look(record["key"])
            assert isinstance(info, kiveu.ProductInfo)
            assert dataclasses.asdict(info) == {k: v for k, v in record.items() if k != "key"}, form


def test_the_first_entry_of_a_repeated_key_wins(build_image):
    path = build_image([{"key": 5, "productIdentifier": 1}, {"key": 7, "productIdentifier": 2},
                        {"key": 5, "productIdentifier": 3}, {"key": 7, "productIdentifier": 4}])
    for key, identifier in ((5, 1), (7, 2)):
        assert kiveu.lookup(path, key).product_identifier == identifier
        assert kiveu.lookup_in_memory(path.read_bytes(), key).product_identifier == identifier


def test_a_record_is_frozen(sample):
    info = kiveu.lookup(sample, 2001)
    with pytest.raises(dataclasses.FrozenInstanceError):
        info.seat_number = 5  # type: ignore[misc]


def damaged(image: bytes, how: str) -> bytes:
    if how == "empty":
        return b""
    if how == "inside the header":
        return image[:31]
    if how == "inside an entry":
        return image[:32 + 50]
    if how == "not the magic":
        return b"X" + image[1:]
    if how == "a format word":
        return image[:16] + (2).to_bytes(4, "little") + image[20:]
    if how == "a zero length":
        return image[:32] + bytes(4) + image[36:]
    return image


FAILURES = [
    # how the image is changed, key, exception, code, name
    ("empty", 1001, kiveu.KivBufferError, 4, "KIV_ERR_BUFFER"),
    ("inside the header", 1001, kiveu.KivBufferError, 4, "KIV_ERR_BUFFER"),
    ("inside an entry", 1001, kiveu.KivBufferError, 4, "KIV_ERR_BUFFER"),
    ("a zero length", 1001, kiveu.KivBufferError, 4, "KIV_ERR_BUFFER"),
    ("not the magic", 1001, kiveu.KivMagicError, 14, "KIV_ERR_MAGIC"),
    ("a format word", 1001, kiveu.KivVersionError, 15, "KIV_ERR_VERSION"),
    ("nothing", 42, kiveu.KivNotFoundError, 16, "KIV_ERR_NOT_FOUND"),
    ("nothing", -(2**31), kiveu.KivNotFoundError, 16, "KIV_ERR_NOT_FOUND"),
]


@pytest.mark.parametrize("how,key,error,code,name", FAILURES)
def test_each_failure_raises_its_exception_from_a_file_and_from_memory(sample, tmp_path, how, key, error, code, name):
    image = damaged(sample.read_bytes(), how)
    path = tmp_path / "damaged.sif"
    path.write_bytes(image)
    for look in (lambda: kiveu.lookup(path, key), lambda: kiveu.lookup_in_memory(image, key)):
        with pytest.raises(error) as raised:
            look()
        assert type(raised.value) is error and isinstance(raised.value, kiveu.KivError)
        assert (raised.value.code, raised.value.name) == (code, name)
        assert str(raised.value).startswith(f"{name} ({code}): ")
        # As a process pool hands it back to its caller.
        copy = pickle.loads(pickle.dumps(raised.value))
        assert (type(copy), copy.code, copy.name, str(copy)) == (error, code, name, str(raised.value))
    if error is kiveu.KivNotFoundError:
        assert isinstance(raised.value, LookupError)
        assert str(raised.value) == f"{name} ({code}): no entry carries key {key}"


def test_a_file_that_cannot_be_opened_names_itself(tmp_path):
    for missing in (tmp_path / "none.sif", tmp_path):
        with pytest.raises(kiveu.KivOpenError) as raised:
            kiveu.lookup(missing, 1001)
        assert raised.value.code == 12 and str(missing) in str(raised.value)


def test_arguments_the_library_cannot_be_given_are_refused_before_the_call(sample, tmp_path):
    data = sample.read_bytes()
    for key in (2**31, -(2**31) - 1, 2**64):
        with pytest.raises(OverflowError):
            kiveu.lookup(sample, key)
        with pytest.raises(OverflowError):
            kiveu.lookup_in_memory(data, key)
    for key in ("2001", 2001.0, None):
        with pytest.raises(TypeError):
            kiveu.lookup(sample, key)  # type: ignore[arg-type]
    for data_argument in ("text", 2001, None):
        with pytest.raises(TypeError):
            kiveu.lookup_in_memory(data_argument, 2001)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        kiveu.lookup(2001, 2001)  # type: ignore[arg-type]
    # A NUL would cut the name short and open another file: here "cut".
    (tmp_path / "cut").write_bytes(data)
    for named in (str(tmp_path / "cut") + "\0.sif", os.fsencode(tmp_path / "cut") + b"\0.sif"):
        with pytest.raises(ValueError):
            kiveu.lookup(named, 2001)


def test_the_largest_and_smallest_keys_are_found(build_image):
    path = build_image([{"key": 2**31 - 1, "seatNumber": 1}, {"key": -(2**31), "seatNumber": 2}])
    assert kiveu.lookup(path, 2**31 - 1).seat_number == 1
    assert kiveu.lookup_in_memory(path.read_bytes(), -(2**31)).seat_number == 2


def test_a_name_of_any_characters_opens(sample, tmp_path):
    named = tmp_path / "prodüct – 製品.sif"
    named.write_bytes(sample.read_bytes())
    assert kiveu.lookup(named, 2001) == kiveu.lookup(sample, 2001)

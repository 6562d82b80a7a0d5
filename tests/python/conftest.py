# The package under test is the one installed from a wheel, never python/ of
# the tree: these tests are run from outside it, with kivtool (the native
# build) as the oracle for what every record holds.
import json
import os
import random
import re
import subprocess
from pathlib import Path
from typing import Callable, List

import pytest

SOURCE = Path(os.environ["KIVEU_TEST_SOURCE_DIR"])
KIVTOOL = os.environ["KIVEU_TEST_KIVTOOL"]


def kivtool(*arguments: str, stdin: bytes = b"") -> subprocess.CompletedProcess:
    return subprocess.run([KIVTOOL, *arguments], input=stdin, capture_output=True, check=False)


def snake(name: str) -> str:
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def records_of(image: bytes) -> List[dict]:
    """Each entry's key and record as kivtool reads them, under the package's
    names, bitmaps unsigned."""
    done = kivtool("dump", "--json", "-", stdin=image)
    assert done.returncode == 0, done.stderr
    entries = []
    for entry in json.loads(done.stdout):
        record = {snake(k): v for k, v in entry.items() if k not in ("index", "offset", "length")}
        for name in record:
            if name.endswith("bitmap"):
                record[name] &= 2**64 - 1
        entries.append(record)
    return entries


def random_entries(count: int, seed: int) -> list:
    """Entries whose every field takes values across its whole range, the
    extremes often, so that a member read at the wrong width or sign shows."""
    generator = random.Random(seed)

    def value(bits: int, signed: bool = True) -> int:
        low, high = (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if signed else (0, 2**bits - 1)
        return generator.choice([low, high, -1 if signed else high, 0, 1, generator.randint(low, high)])

    entries = []
    for index in range(count):
        entry = {"key": index * 7 - 100}
        for name in ("productIdentifier", "productPlatformsControlValue", "productLocalesControlValue",
                     "defaultProductLocaleControlValue", "productAttributesControlValue",
                     "deliveryMethodsControlValue", "expirationType", "customerAttributesControlValue",
                     "customerIdentifier", "oemIdentifier", "oemRelease"):
            entry[name] = value(16)
        for name in ("productRevision", "seatNumber", "expirationValue"):
            entry[name] = value(32)
        for name in ("productPlatformsBitmap", "productLocalesBitmap", "defaultProductLocaleBitmap",
                     "productAttributesBitmap", "deliveryMethodsBitmap", "customerAttributesBitmap"):
            entry[name] = f"0x{value(64, signed=False):016x}"
        entries.append(entry)
    return entries


@pytest.fixture(scope="session")
def build_image(tmp_path_factory) -> Callable[[list], Path]:
    """Writes entries (kivtool build's JSON) to a SIF file of their own."""
    folder = tmp_path_factory.mktemp("images")
    count = 0

    def build(entries: list) -> Path:
        nonlocal count
        count += 1
        path = folder / f"image{count}.sif"
        done = kivtool("build", "-", "-o", str(path), stdin=json.dumps(entries).encode())
        assert done.returncode == 0, done.stderr
        return path

    return build


@pytest.fixture(scope="session")
def sample(build_image) -> Path:
    return build_image(json.loads((SOURCE / "examples" / "products.json").read_text()))

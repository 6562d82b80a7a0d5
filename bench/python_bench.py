"""The Python package's lookups beside their floor, in one process.

The floor is what the goal names: the C lookup plus an empty ctypes call.
Both are measured here through ctypes, the way the package calls them:
  - bare: kivInst_getKivProductInfoInMem (or kivInst_getKivProductInfo)
    called through ctypes with every argument made beforehand;
  - refused: the same call on an empty image, which the library refuses at
    its first check: what ctypes itself costs for such a call;
  - C lookup = bare - refused;
  - empty call: kiv_result_name(0) through ctypes, a call that does nothing
    but a switch.
floor = C lookup + empty call; ratio = the package's call / floor.
Images hold N entries of the usual length (94 bytes); the key looked up is
the last entry's, so every lookup walks the whole image. Medians of 9
rounds; run it with the package's sources on PYTHONPATH and the release
build's libkiveu.so.1 on LD_LIBRARY_PATH (scripts/bench.sh does).
"""

import ctypes
import os
import statistics
import struct
import sys
import tempfile
import timeit

import kiveu
from kiveu import _abi
from kiveu._library import library

MAGIC = b"Tarvo KIV SIF   "


def image_of(count: int) -> bytes:
    header = MAGIC + struct.pack("<4i", 1, 0, 0, 0)
    fields = struct.pack("<ih", 92, 7) + bytes(80)
    return header + b"".join(struct.pack("<ii", 94, key) + fields for key in range(count))


def per_call(statement, rounds: int = 9) -> float:
    number, _ = timeit.Timer(statement).autorange()
    number = max(number, 5)
    return statistics.median(t / number for t in timeit.Timer(statement).repeat(rounds, number)) * 1e9


def main() -> None:
    record = _abi.InstallerProductInfo()
    empty_call = per_call(lambda: library.kiv_result_name(0))
    memory = library.kivInst_getKivProductInfoInMem
    refused = per_call(lambda: memory(1, b"", 0, record))
    print(f"empty ctypes call: {empty_call:,.0f} ns; a refused lookup call: {refused:,.0f} ns\n")
    print(f"| lookup | N | package ns | bare ctypes ns | C lookup ns | floor ns | ratio |")
    print(f"|---|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for count in (6, 100, 10_000, 1_000_000):
            data = image_of(count)
            key = count - 1
            length = len(data)
            path = os.path.join(folder, f"{count}.sif")
            with open(path, "wb") as file:
                file.write(data)
            raw_path = os.fsencode(path)
            rows = [
                ("memory", lambda: kiveu.lookup_in_memory(data, key), lambda: memory(key, data, length, record)),
                ("file", lambda: kiveu.lookup(path, key),
                 lambda: library.kivInst_getKivProductInfo(key, raw_path, record)),
            ]
            for name, package, bare in rows:
                assert package() == kiveu.lookup_in_memory(data, key)
                ours, floor_call = per_call(package), per_call(bare)
                c_lookup = max(floor_call - refused, 0.0)
                floor = c_lookup + empty_call
                print(f"| {name} | {count:,} | {ours:,.0f} | {floor_call:,.0f} | {c_lookup:,.0f} | {floor:,.0f} "
                      f"| {ours / floor:.2f} |")
    sys.stdout.flush()


if __name__ == "__main__":
    main()

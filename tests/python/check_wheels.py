"""What can be checked of the wheels without running them, the Windows ones
above all (no Windows Python is reachable here): each wheel's tag, that its
RECORD lists exactly its files with their true hashes, that its native
library is of the tag's machine, and for Windows that the DLL exports every
function the package binds. And that the sdist holds the sources and no
library.

    check_wheels.py DIST_DIR VERSION OBJDUMP
"""

import base64
import hashlib
import importlib.util
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

SOURCES = ["__init__.py", "__main__.py", "_abi.py", "_errors.py", "_library.py", "_records.py", "_version.py",
           "py.typed"]
# platform: (library, machine: ELF e_machine or PE Machine)
PLATFORMS = {
    "linux_x86_64": ("libkiveu.so", 0x3E),
    "linux_i686": ("libkiveu.so", 0x03),
    "linux_aarch64": ("libkiveu.so", 0xB7),
    "win32": ("kiveu.dll", 0x14C),
    "win_amd64": ("kiveu.dll", 0x8664),
}


def machine_of(library: bytes) -> int:
    if library[:4] == b"\x7fELF":
        return int.from_bytes(library[18:20], "little")
    if library[:2] == b"MZ":
        pe = int.from_bytes(library[0x3C:0x40], "little")
        if library[pe:pe + 4] == b"PE\0\0":
            return int.from_bytes(library[pe + 4:pe + 6], "little")
    return -1


def exports_of(dll: bytes, objdump: str) -> set:
    with tempfile.NamedTemporaryFile(suffix=".dll") as file:
        file.write(dll)
        file.flush()
        table = subprocess.run([objdump, "-p", file.name], capture_output=True, text=True, check=True).stdout
    names = table.split("[Ordinal/Name Pointer] Table", 1)[-1]
    return set(re.findall(r"^\s*\[\s*\d+\] (\S+)$", names, re.MULTILINE))


def bound_functions(wheel: zipfile.ZipFile, windows: bool) -> list:
    # The package's own table of what it binds, read from the wheel without
    # loading the package (which would load its library).
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "_abi.py"
        path.write_bytes(wheel.read("kiveu/_abi.py"))
        found = importlib.util.spec_from_file_location("kiveu_abi_of_wheel", path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        return module.function_names(windows)


def check_wheel(path: Path, version: str, platform: str, objdump: str) -> list:
    faults = []
    library, machine = PLATFORMS[platform]
    info = f"kiveu-{version}.dist-info"
    with zipfile.ZipFile(path) as wheel:
        names = set(wheel.namelist())
        expected = {f"kiveu/{name}" for name in SOURCES} | {f"kiveu/_lib/{library}"} | {
            f"{info}/{name}" for name in ("METADATA", "WHEEL", "top_level.txt", "RECORD")}
        if names != expected:
            faults.append(f"files {sorted(names ^ expected)} are extra or missing")
        metadata = wheel.read(f"{info}/WHEEL").decode()
        if f"Tag: py3-none-{platform}" not in metadata.splitlines() or "Root-Is-Purelib: false" not in metadata:
            faults.append(f"WHEEL says {metadata!r}")
        if f"\nVersion: {version}\n" not in wheel.read(f"{info}/METADATA").decode():
            faults.append("METADATA does not give the version")
        recorded = {}
        for line in wheel.read(f"{info}/RECORD").decode().splitlines():
            name, digest, size = line.rsplit(",", 2)
            recorded[name] = (digest, size)
        for name in names - {f"{info}/RECORD"}:
            data = wheel.read(name)
            digest = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            if recorded.get(name) != (digest, str(len(data))):
                faults.append(f"RECORD's line for {name} does not match it")
        if set(recorded) != names:
            faults.append("RECORD does not list exactly the wheel's files")
        native = wheel.read(f"kiveu/_lib/{library}") if f"kiveu/_lib/{library}" in names else b""
        if machine_of(native) != machine:
            faults.append(f"the library is for machine {machine_of(native):#x}, not {machine:#x}")
        if platform.startswith("win"):
            missing = set(bound_functions(wheel, windows=True)) - exports_of(native, objdump)
            if missing:
                faults.append(f"the DLL does not export {sorted(missing)}")
    return faults


def check_sdist(path: Path, version: str) -> list:
    root = f"kiveu-{version}"
    with tarfile.open(path) as sdist:
        names = set(sdist.getnames())
    needed = {f"{root}/{name}" for name in ("pyproject.toml", "setup.py", "README.md", "PKG-INFO")} | {
        f"{root}/kiveu/{name}" for name in SOURCES}
    faults = [f"the sdist lacks {name}" for name in sorted(needed - names)]
    faults += [f"the sdist carries {name}" for name in sorted(names) if "/kiveu/_lib/" in name + "/"]
    return faults


def main() -> int:
    dist, version, objdump = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    faults = []
    for platform in PLATFORMS:
        wheel = dist / f"kiveu-{version}-py3-none-{platform}.whl"
        found = check_wheel(wheel, version, platform, objdump) if wheel.is_file() else ["not built"]
        faults += [f"{wheel.name}: {fault}" for fault in found]
        print(f"{wheel.name}: {'ok' if not found else 'FAULTY'}")
    sdist = dist / f"kiveu-{version}.tar.gz"
    found = check_sdist(sdist, version) if sdist.is_file() else ["not built"]
    faults += [f"{sdist.name}: {fault}" for fault in found]
    print(f"{sdist.name}: {'ok' if not found else 'FAULTY'}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

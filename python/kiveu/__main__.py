"""python -m kiveu lookup FILE KEY: one record, shown as kivtool's lookup shows it."""

from __future__ import annotations

import argparse
import os
import re
import sys
from typing import List, Optional

from . import KivError, _abi, lookup, lookup_in_memory

_DECIMAL = re.compile(r"[+-]?[0-9]+")


def _key(text: str) -> int:
    # As kivtool takes a key: ASCII digits with an optional sign, nothing else.
    if not _DECIMAL.fullmatch(text):
        raise argparse.ArgumentTypeError(f'must be a decimal integer (digits with an optional sign), not "{text}"')
    value = int(text)
    if not -(2**31) <= value <= 2**31 - 1:
        raise argparse.ArgumentTypeError(f'must be from -2147483648 to 2147483647, not "{text}"')
    return value


def record_lines(values: List[int]) -> List[str]:
    """The record's fields under the C names, each bitmap in hex and by its stored bytes."""
    lines = []
    for (name, _), value in zip(_abi.InstallerProductInfo._fields_, values):
        shown = str(value)
        if name.endswith("Bitmap"):
            stored = " ".join(f"{byte:02x}" for byte in value.to_bytes(8, "little"))
            shown = f"0x{value:016x}  (bytes {stored})"
        lines.append(f"{name + ':':<34}{shown}")
    return lines


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m kiveu", description="The kiveu library from Python.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    command = commands.add_parser("lookup", help="look a key up in a SIF file",
                                  description="Look a key up in a SIF file through the library.")
    command.add_argument("file", metavar="FILE", help="the SIF file (- reads standard input: the memory lookup)")
    command.add_argument("key", metavar="KEY", type=_key, help="the installerScenarioKey: a decimal 32-bit integer")
    options = parser.parse_args(arguments)
    try:
        if options.file == "-":
            info = lookup_in_memory(sys.stdin.buffer.read(), options.key)
        else:
            info = lookup(options.file, options.key)
    except KivError as error:
        print(f"kiveu: error: {error}", file=sys.stderr)
        return 1
    try:
        print("\n".join(record_lines(list(vars(info).values()))))
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader went away (| head): quietly, as a program ended by SIGPIPE.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 141
    return 0


if __name__ == "__main__":
    sys.exit(main())

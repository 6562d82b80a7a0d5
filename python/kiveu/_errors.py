"""The library's failures as exceptions, one class a result code."""

from __future__ import annotations

from typing import Callable, Dict, Optional, Type

# What each code means for a lookup of {key} in {file}, as kivtool says it.
MEANINGS: Dict[int, str] = {
    0: "success",
    4: "{file} ends inside its header or inside an entry",
    12: "cannot read the status of {file} or open it",
    13: "fewer bytes could be read from {file} than its size",
    14: "{file} does not start with the SIF magic",
    15: "the header's format words of {file} are not 1, 0, 0",
    16: "no entry carries key {key}",
    17: "out of memory, or {file} is larger than 2147483647 bytes",
    18: "a handle, record or request is missing, or a digit string is refused",
}


class KivError(Exception):
    """A call of the library failed: `code` is its result code, `name` the
    code's name ("KIV_ERR_NOT_FOUND"), and the message says what it means."""

    code: int
    name: str

    def __init__(self, code: int, name: str, message: str) -> None:
        super().__init__(f"{name} ({code}): {message}")
        self.code = code
        self.name = name
        self._message = message

    def __reduce__(self):  # type: ignore[override]
        # Made again from its parts, so that it survives pickling (a process
        # pool handing it back to its caller).
        return (type(self), (self.code, self.name, self._message))


class KivBufferError(KivError):
    """KIV_ERR_BUFFER: the image ends inside its header or an entry."""


class KivOpenError(KivError):
    """KIV_ERR_OPEN: the file's status cannot be read, or it cannot be opened."""


class KivReadError(KivError):
    """KIV_ERR_READ: the file yields fewer bytes than its size."""


class KivMagicError(KivError):
    """KIV_ERR_MAGIC: the image does not start with the SIF magic."""


class KivVersionError(KivError):
    """KIV_ERR_VERSION: the header's format words are not 1, 0, 0."""


class KivNotFoundError(KivError, LookupError):
    """KIV_ERR_NOT_FOUND: no entry carries the key."""


class KivNoMemoryError(KivError, MemoryError):
    """KIV_ERR_NO_MEMORY: an allocation failed, or the file is over 2 GiB."""


class KivBadArgumentError(KivError, ValueError):
    """KIV_ERR_BAD_ARGUMENT: a digit string the cipher refuses, for one."""


ERROR_CLASSES: Dict[int, Type[KivError]] = {
    4: KivBufferError,
    12: KivOpenError,
    13: KivReadError,
    14: KivMagicError,
    15: KivVersionError,
    16: KivNotFoundError,
    17: KivNoMemoryError,
    18: KivBadArgumentError,
}


def error_for(code: int, name_of: Callable[[int], str], file: str = "the image",
              key: Optional[int] = None, meaning: Optional[str] = None) -> KivError:
    """The exception for a failed call's result code; a code the library does
    not document gives KivError itself."""
    if meaning is None:
        meaning = MEANINGS.get(code, "the call failed").replace("{file}", file).replace("{key}", str(key))
    return ERROR_CLASSES.get(code, KivError)(code, name_of(code), meaning)

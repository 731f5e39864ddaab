"""Errors the package raises for the library's result codes.

A code keeps one broad meaning, which the layer that answers it sharpens: -6
is an address past the device's memory in a page read and a name not in the
directory in a file operation. Every error names the meaning that applies to
the operation that failed; the texts are those the `ravo` tool prints, listed
in the user guide's list of result codes (docs/result-codes.md).
"""

from __future__ import annotations

import enum
from typing import Dict, Optional, Type

from ravo._texts import LAYER_TEXTS, RESULT_TEXTS


class Layer(enum.Enum):
    """Which part of the library answered a code."""

    SESSION = "session"  # starting a session on a port
    NETWORK = "network"  # search, selection, pages
    FILES = "files"  # the file structure
    JOB = "job"  # program jobs and add-files


# The texts are those of the ravo tool, generated into ravo._texts: every
# meaning of each code, and the part of a code's text that applies in a layer.
LAYER_MEANINGS: Dict[Layer, Dict[int, str]] = {Layer(name): texts for name, texts in LAYER_TEXTS.items()}


def meaning(code: int, layer: Layer) -> str:
    """The text of code as the layer means it."""
    return LAYER_MEANINGS[layer].get(code) or RESULT_TEXTS.get(code) or "unknown result"


class Error(Exception):
    """An operation failed. `code` is the library's result, or for a refusal
    before the device is touched the code the library gives the same fault
    (None where it has none); `operation` says in words what was being done,
    `meaning` what the code means for it."""

    def __init__(self, code: Optional[int], operation: str, meaning_text: str, detail: Optional[str] = None) -> None:
        self.code = code
        self.operation = operation
        self.meaning = meaning_text
        self.detail = detail
        text = f"{operation} failed: {meaning_text}" + ("" if code is None else f" ({code})")
        super().__init__(text + (f": {detail}" if detail else ""))


class NotFound(Error):
    """No file or directory of that name."""


class Exists(Error):
    """The name exists already."""


class NoSpace(Error):
    """Not enough free pages on the device."""


class Protected(Error):
    """The file is protected by its attribute."""


class NotEmpty(Error):
    """The directory still holds entries."""


class InvalidName(Error):
    """A name, extension or path the file structure cannot hold."""


class NotFormatted(Error):
    """The device holds no readable file structure (format it first)."""


class BusError(Error):
    """The port, the bus or a transfer failed."""


class NoDevice(Error):
    """The device is not on the bus."""


class Unsupported(Error):
    """The device or the port's driver cannot do this (memory type, family,
    driver module)."""


class ProgramJobError(Error):
    """An EPROM change without its program job, or a program job that failed."""


class Terminated(Error):
    """The add-file is terminated and cannot grow."""


class SessionError(Error):
    """The session is no longer valid (another session took the port)."""


_BY_CODE: Dict[int, Type[Error]] = {
    -2: Unsupported,
    -9: Unsupported,
    -13: ProgramJobError,
    -14: InvalidName,
    -15: Protected,
    -18: NotFound,
    -19: NotEmpty,
    -20: InvalidName,
    -21: ProgramJobError,
    -22: ProgramJobError,
    -24: Terminated,
    -200: SessionError,
    -201: Unsupported,
}
_FILE_CLASSES: Dict[int, Type[Error]] = {-3: NotFormatted, -6: NotFound, -7: Exists, -10: NoSpace}
_BY_LAYER: Dict[Layer, Dict[int, Type[Error]]] = {
    Layer.SESSION: {0: BusError, -1: BusError},
    Layer.NETWORK: {},
    Layer.FILES: _FILE_CLASSES,
    Layer.JOB: {**_FILE_CLASSES, -9: NoDevice},
}
_TRANSFER_CODES = {-1, -3, -4, -5, -6, -7, -8, -10, -11, -12, -17}


def error_class(code: int, layer: Layer) -> Type[Error]:
    """The class of error a code raises in a layer."""
    special = _BY_LAYER[layer].get(code) or _BY_CODE.get(code)
    if special is not None:
        return special
    return BusError if code in _TRANSFER_CODES else Error


def error_for(code: int, operation: str, layer: Layer, detail: Optional[str] = None) -> Error:
    return error_class(code, layer)(code, operation, meaning(code, layer), detail)


def check(result: int, operation: str, layer: Layer, lowest: int = 0) -> int:
    """result when it is at least `lowest`, else raises the error for it."""
    if result < lowest:
        raise error_for(result, operation, layer)
    return result

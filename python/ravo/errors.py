"""Errors the package raises, as the client library sorts failures.

A failure is a result code of the library with the layer that answered it,
or a cause found by looking at the port, the bus or the device. Both give a
kind (not found, exists, no space, a device that left ...), and the kind
gives the error's class; the texts and the kinds are generated from the
client library's tables (ravo._texts), so the package says what the `ravo`
tool and the mount say (docs/result-codes.md lists them). Every failure is
a ravo.Error; NotFound, Exists, NoSpace, Protected and NotEmpty are the
matching OSErrors too (with their errno), the refused arguments ValueErrors.
"""

from __future__ import annotations

import enum
import errno
from typing import Any, Dict, Optional, Type

from ravo._texts import (CATEGORIES, CAUSE_CATEGORIES, CAUSE_TEXTS, LAYER_TEXTS, REFUSAL_CODES,
                         RESULT_TEXTS)


class Layer(enum.Enum):
    """Which part of the library answered a code."""

    SESSION = "session"  # starting a session on a port
    NETWORK = "network"  # search, selection, pages
    FILES = "files"  # the file structure
    JOB = "job"  # program jobs and add-files


_REASON_FIRST = "{reason}; "

# Every meaning of each code, and the part of a code's text that applies in a layer.
LAYER_MEANINGS: Dict[Layer, Dict[int, str]] = {Layer(name): texts for name, texts in LAYER_TEXTS.items()}


def meaning(code: int, layer: Layer) -> str:
    """The text of code as the layer means it."""
    return LAYER_MEANINGS[layer].get(code) or RESULT_TEXTS.get(code) or "unknown result"


def category_of(code: int, layer: Layer) -> str:
    """The kind of failure of code where layer answered it ("notFound", ...)."""
    if code > 0:
        return "none"
    return CATEGORIES.get(layer.value, {}).get(code) or CATEGORIES["any"].get(code) or "other"


def cause_text(cause: str, **fields: object) -> str:
    """The text of a cause the client names, its fields filled in. A text
    that begins with what the failure said ("{reason}; ...") begins after it
    when no reason is given: an Error shows its meaning apart."""
    text = CAUSE_TEXTS[cause]
    if "reason" not in fields and text.startswith(_REASON_FIRST):
        text = text[len(_REASON_FIRST):]
    for name, value in fields.items():
        text = text.replace("{" + name + "}", str(value))
    return text


class Error(Exception):
    """An operation failed. `code` is the library's result, or for a refusal
    before the device is touched the code the library gives the same fault
    (None where it has none); `operation` says in words what was being done,
    `meaning` what the code means for it, `detail` the cause found beyond
    the code where there is one (`cause` names it, as the lists of
    docs/result-codes.md do), and `category` the kind of failure. When a
    program job's run was cut part-way, `job` is the job (ravo.ProgramJob:
    `job.resume()` programs the rest); otherwise it is None."""

    errno_value: Optional[int] = None  # the errno of the classes that are OSErrors as well

    def __init__(self, code: Optional[int], operation: str, meaning_text: str, detail: Optional[str] = None,
                 category: Optional[str] = None, cause: Optional[str] = None) -> None:
        text = f"{operation} failed: {meaning_text}" + ("" if code is None else f" ({code})")
        self._text = text + (f": {detail}" if detail else "")
        super().__init__(self._text)
        if isinstance(self, OSError):
            self.errno = self.errno_value
            self.strerror = self._text
        self.code = code
        self.operation = operation
        self.meaning = meaning_text
        self.detail = detail
        self.category = category or "other"
        self.cause = cause
        self.job: Optional[Any] = None

    def __str__(self) -> str:
        return self._text


class InvalidArgument(Error, ValueError):
    """An argument refused before any device is touched: a registration
    number, a family code, a name or path, content no file can hold."""


class NotFound(Error, FileNotFoundError):
    """No file, directory or page of that name."""

    errno_value = errno.ENOENT


class Exists(Error, FileExistsError):
    """The name exists already."""

    errno_value = errno.EEXIST


class NoSpace(Error, OSError):
    """Not enough free pages on the device."""

    errno_value = errno.ENOSPC


class Protected(Error, PermissionError):
    """The file is protected by its attribute."""

    errno_value = errno.EACCES


class NotEmpty(Error, OSError):
    """The directory still holds entries."""

    errno_value = errno.ENOTEMPTY


class InvalidName(InvalidArgument):
    """A name, extension or path the file structure cannot hold."""


class NotFormatted(Error):
    """The device holds no readable file structure (format it first)."""


class BusError(Error):
    """The port, the adapter or a transfer failed."""


class NoDevice(Error):
    """The device is not on the bus."""


class DeviceLeft(NoDevice):
    """The device went away: it no longer answers on the bus."""


class Unsupported(Error):
    """The device or the port's driver cannot do this (memory type, family,
    driver module, adapter)."""


class ProgramJobError(Error):
    """An EPROM change without its program job, or a program job that failed."""


class Terminated(Error):
    """The add-file is terminated and cannot grow."""


class SessionError(Error):
    """The session is no longer valid: the bus is closed, or another session
    took the port."""


# Each kind of failure raises its class.
CLASS_OF_CATEGORY: Dict[str, Type[Error]] = {
    "notFound": NotFound,
    "exists": Exists,
    "noSpace": NoSpace,
    "protected": Protected,
    "notEmpty": NotEmpty,
    "notFormatted": NotFormatted,
    "noDevice": NoDevice,
    "deviceLeft": DeviceLeft,
    "busError": BusError,
    "unsupported": Unsupported,
    "badArgument": InvalidName,
    "tooLong": InvalidName,
    "readOnly": ProgramJobError,
    "terminated": Terminated,
    "sessionLost": SessionError,
    "programFailed": ProgramJobError,
    "deviceChanged": ProgramJobError,
    "other": Error,
}


def error_class(code: int, layer: Layer) -> Type[Error]:
    """The class of error a code raises in a layer."""
    return CLASS_OF_CATEGORY.get(category_of(code, layer), Error)


def error_for(code: int, operation: str, layer: Layer, detail: Optional[str] = None) -> Error:
    category = category_of(code, layer)
    return CLASS_OF_CATEGORY.get(category, Error)(code, operation, meaning(code, layer), detail, category)


def explained(error: Error, cause: str, **fields: object) -> Error:
    """The error with the cause found after the failure, of the kind the cause gives."""
    category = CAUSE_CATEGORIES[cause]
    if category == "none":
        category = error.category
    return CLASS_OF_CATEGORY.get(category, Error)(error.code, error.operation, error.meaning,
                                                  cause_text(cause, **fields), category, cause)


def added(error: Error, cause: str, **fields: object) -> Error:
    """The error with the text of a cause after the detail it has: the same
    class and kind, telling more."""
    text = cause_text(cause, **fields)
    detail = f"{error.detail}; {text}" if error.detail else text
    return type(error)(error.code, error.operation, error.meaning, detail, error.category, error.cause or cause)


def refusal(cause: str, operation: str, **fields: object) -> Error:
    """A failure the client names by its cause alone, before or without a code."""
    category = CAUSE_CATEGORIES[cause]
    text = cause_text(cause, **fields)
    return CLASS_OF_CATEGORY.get(category, Error)(None, operation, text, None, category, cause)


def argument_refused(cause: str, operation: str, **fields: object) -> Error:
    """An argument refused before any device is touched: with the library's
    code for the same fault where it has one (an invalid name, a path too
    deep ...), else an InvalidArgument (a registration number, a family
    code) named by its cause alone."""
    text = cause_text(cause, **fields)
    category = CAUSE_CATEGORIES[cause]
    code = REFUSAL_CODES.get(cause)
    if code is None:
        return InvalidArgument(None, operation, text, None, category, cause)
    return CLASS_OF_CATEGORY.get(category, Error)(code, operation, meaning(code, Layer.FILES), text, category, cause)


def check(result: int, operation: str, layer: Layer, lowest: int = 0) -> int:
    """result when it is at least `lowest`, else raises the error for it."""
    if result < lowest:
        raise error_for(result, operation, layer)
    return result

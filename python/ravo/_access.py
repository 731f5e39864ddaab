"""What every operation on a device shares: the bus's lock with the device
current, and the error for a failed call with the cause the bus shows, as
the client library's session explains a failure (client/session.cpp)."""

from __future__ import annotations

import contextlib
import ctypes
from typing import TYPE_CHECKING, Iterator, Optional, Tuple

from ravo import _records as rec
from ravo._texts import CATEGORIES
from ravo._vocabulary import HOLDS_FILE_STRUCTURE, MEMORY_TYPE_TEXTS
from ravo.errors import Error, Layer, error_for, explained

if TYPE_CHECKING:
    from ravo.bus import Bus


def bytes_pointer(buffer: "ctypes.Array[ctypes.c_uint8]") -> "ctypes._Pointer[ctypes.c_uint8]":
    """The buffer as the uint8_t pointer the library takes."""
    return ctypes.cast(buffer, ctypes.POINTER(ctypes.c_uint8))


def is_transfer_failure(code: int) -> bool:
    """A code with which a transfer to a device can fail: a device that no
    longer answers explains any of them."""
    return CATEGORIES["any"].get(code) == "busError"


class DeviceAccess:
    """A device by its registration number on a bus."""

    memory_type: Optional[int] = None  # set by Device

    def __init__(self, bus: "Bus", rom: bytes) -> None:
        self.bus = bus
        self.rom = bytes(rom)

    @property
    def rom_text(self) -> str:
        """The registration number as 16 hex digits, family code first."""
        return self.rom.hex().upper()

    def __eq__(self, other: object) -> bool:
        return isinstance(other, DeviceAccess) and other.bus is self.bus and other.rom == self.rom

    def __hash__(self) -> int:
        return hash(self.rom)

    @contextlib.contextmanager
    def _current(self, operation: str) -> Iterator[None]:
        """Holds the bus's lock with this device current."""
        with self.bus._lock:
            self.bus._refuse_when_closed(operation)
            self.bus._refuse_during_job(operation, self)
            self.bus.select(self.rom)
            yield

    def _answers(self) -> bool:
        return self.bus._call("RavoStrongAccess") != 0

    def _fail(self, code: int, operation: str, layer: Layer) -> Error:
        """The error for a failed call, with the cause the bus and the device show."""
        error = error_for(code, operation, layer)
        if is_transfer_failure(code) and not self._answers():
            return explained(error, "deviceLeft", rom=self.rom_text)
        if layer not in (Layer.FILES, Layer.JOB):
            return error
        # Whatever the file structure answered, a memory that cannot hold one is why.
        if self.memory_type is not None and self.memory_type not in HOLDS_FILE_STRUCTURE:
            return explained(error, "noFileStructure", rom=self.rom_text, type=self.memory_type,
                             kind=MEMORY_TYPE_TEXTS.get(self.memory_type, "unknown"))
        if code == rec.E_NO_JOB:
            return explained(error, "needsProgramJob")
        if code == rec.E_UNSUPPORTED:
            return explained(error, "notFormatted", rom=self.rom_text)
        if code == rec.E_PATH:
            return explained(error, "directoryNotFound")
        return error

    def _check(self, result: int, operation: str, layer: Layer = Layer.FILES, lowest: int = 0) -> int:
        if result < lowest:
            raise self._fail(result, operation, layer)
        return result

    def _change_directory(self, directories: Tuple[bytes, ...], operation: str) -> None:
        path = rec.DirectoryPath()
        path.count = len(directories)
        path.origin = ord("\\")
        for index, name in enumerate(directories):
            path.names[index][:] = list(name)
        self._check(self.bus._call("RavoChangeDirectory", 0, ctypes.byref(path)), operation, lowest=1)

    def _require_done(self, result: int, operation: str, layer: Layer = Layer.FILES) -> None:
        self._check(result, operation, layer, 1)

"""What every operation on a device shares: the bus's lock with the device
current, and the error for a failed call."""

from __future__ import annotations

import contextlib
import ctypes
from typing import TYPE_CHECKING, Iterator, Tuple

from ravo import _records as rec
from ravo.errors import BusError, Error, Layer, NoDevice, error_for

if TYPE_CHECKING:
    from ravo.bus import Bus


def bytes_pointer(buffer: "ctypes.Array[ctypes.c_uint8]") -> "ctypes._Pointer[ctypes.c_uint8]":
    """The buffer as the uint8_t pointer the library takes."""
    return ctypes.cast(buffer, ctypes.POINTER(ctypes.c_uint8))


class DeviceAccess:
    """A device by its registration number on a bus."""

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
            self.bus._refuse_during_job(operation, self)
            self.bus.select(self.rom)
            yield

    def _fail(self, code: int, operation: str, layer: Layer) -> Error:
        """The error for a failed call; a transfer failure of a device that no
        longer answers on the bus is NoDevice."""
        error = error_for(code, operation, layer)
        transfer_failed = isinstance(error, BusError) or code == 0
        if transfer_failed and self.bus._call("RavoStrongAccess") == 0:
            return NoDevice(code, operation, error.meaning, f"{self.rom_text} does not answer on the bus")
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

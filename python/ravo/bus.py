"""A session on one port of the bus, and the search for its devices."""

from __future__ import annotations

import contextlib
import ctypes
import os
import threading
import weakref
from types import TracebackType
from typing import TYPE_CHECKING, Dict, Iterator, List, Optional, Set, Type, Union

from ravo import _records as rec
from ravo._diagnosis import no_adapter_path, port_open_cause
from ravo._library import library
from ravo._vocabulary import HIGHEST_PORT, HIGHEST_PORT_TYPE, PORT_TYPE_FAST, PORT_TYPE_SERIAL
from ravo.device import Device
from ravo.errors import BusError, Layer, ProgramJobError, argument_refused, check, error_for, refusal
from ravo.jobs import ProgramJob

if TYPE_CHECKING:
    from ravo.watch import Watch

FAST_PORT_TYPE = PORT_TYPE_FAST  # the fast serial driver, used when it loads
_ROM_DIGITS = 16
_CRC8 = 0  # the CRC-8 kind of RavoCRC

# Starting a session reads RAVO_COM<n> from the environment: one start at a time.
_start_lock = threading.Lock()


def library_version() -> str:
    """The library's version text."""
    text = ctypes.create_string_buffer(64)
    library().Get_Version(text)
    return text.value.decode("ascii", "replace")


def driver_version(port_type: int) -> Optional[str]:
    """The version text of the driver module for port_type, or None when it
    does not load."""
    text = ctypes.create_string_buffer(256)
    if library().RavoGetTypeVersion(port_type, text) != 1:
        return None
    return text.value.decode("ascii", "replace")


def default_port_type() -> int:
    """The port type a Bus uses when none is given: the fast serial driver
    (block programming, one exchange per search bit) when it loads, else the
    serial driver, as the tool chooses."""
    return PORT_TYPE_FAST if driver_version(PORT_TYPE_FAST) is not None else PORT_TYPE_SERIAL


def _port_text(port: int, port_type: int) -> str:
    return f"port {port} (type {port_type})"


def _family_code(family: object, operation: str) -> int:
    """A family code as an int, or as the tool takes one: two hex digits,
    "0x" before them allowed (client/rom_numbers.cpp)."""
    if isinstance(family, str):
        digits = family[2:] if len(family) > 2 and family[:2] in ("0x", "0X") else family
        if not 1 <= len(digits) <= 2 or any(c not in "0123456789abcdefABCDEF" for c in digits):
            raise argument_refused("familyCode", operation, text=family)
        return int(digits, 16)
    code = _integer(family, "the family code")
    if not 0 <= code <= 0xFF:
        raise argument_refused("familyCode", operation, text=str(code))
    return code


PortOrDevice = Union[int, str, "os.PathLike[str]", None]

# The live Bus of each port in this process: a second session on a port
# would silently end the first.
_buses_of_ports: Dict[int, "weakref.ReferenceType[Bus]"] = {}


def _holder_of(port: int) -> Optional["Bus"]:
    """The open Bus of this process on port, if any (called under _start_lock)."""
    reference = _buses_of_ports.get(port)
    holder = reference() if reference is not None else None
    return holder if holder is not None and not holder.closed else None


def _free_port() -> int:
    """The lowest port from 1 on that no open Bus holds."""
    for port in range(1, HIGHEST_PORT + 1):
        if _holder_of(port) is None:
            return port
    return 1


def _integer(value: object, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    return value


@contextlib.contextmanager
def _port_pointed_at(port: int, device: Optional[str]) -> Iterator[None]:
    """RAVO_COM<port> names device while the session starts (the library
    reads it when it opens the port), then is as it was."""
    if device is None:
        yield
        return
    variable = f"RAVO_COM{port}"
    before = os.environ.get(variable)
    os.environ[variable] = device
    try:
        yield
    finally:
        if before is None:
            del os.environ[variable]
        else:
            os.environ[variable] = before


class Bus:
    """A session on one port, as a context manager:

        with ravo.Bus("/dev/ttyUSB0") as bus:
            for device in bus.devices():
                print(device.rom_text, device.description)

    The first argument is the tty or virtual-bus socket that serves the port
    (as `device=`), or the port number (as `port=`, 0 to 15). With a device
    and no port, the lowest port from 1 that no open Bus holds is used;
    RAVO_COM<port> names the device while the session starts and is
    restored afterwards. Without a device the port is found as the library
    finds it (RAVO_COM<n>, else /dev/ttyS<n-1>; port 1 by default).
    `port_type` defaults to default_port_type().

    A Bus serialises its calls, so threads may share it; separate Bus objects
    on separate ports work in parallel, and a second Bus on a port an open
    one holds is refused. A port that cannot be used, or on which no adapter
    answers, raises BusError naming the cause.
    """

    def __init__(self, port_or_device: PortOrDevice = None, port_type: Optional[int] = None,
                 device: Union[str, "os.PathLike[str]", None] = None, *, port: Optional[int] = None) -> None:
        if isinstance(port_or_device, (str, os.PathLike)):
            if device is not None:
                raise TypeError("Bus() takes the device as its first argument or as device=, not both")
            device = port_or_device
        elif port_or_device is not None:
            if port is not None:
                raise TypeError("Bus() takes the port as its first argument or as port=, not both")
            port = _integer(port_or_device, "the port")
        if port is not None and not 0 <= _integer(port, "the port") <= HIGHEST_PORT:
            raise ValueError(f"port {port} is not a port number from 0 to {HIGHEST_PORT}")
        if port_type is not None and not 0 <= _integer(port_type, "the port type") <= HIGHEST_PORT_TYPE:
            raise ValueError(f"port type {port_type} is not a number from 0 to {HIGHEST_PORT_TYPE}")
        path = None if device is None else os.fspath(device)
        if isinstance(path, bytes):
            raise TypeError("the device must be a str or a path, not bytes")
        self._lib = library()
        self.port_type = default_port_type() if port_type is None else port_type
        self._lock = threading.RLock()
        self._state = ctypes.create_string_buffer(rec.STATE_SIZE_WITH_JOBS)
        self._job_device: Optional[Device] = None
        self._cut_jobs: Dict[bytes, ProgramJob] = {}  # by device: jobs cut part-way, until resumed
        self._handle = 0
        with _start_lock:
            self.port = (_free_port() if path is not None else 1) if port is None else port
            self._start(path)
            _buses_of_ports[self.port] = weakref.ref(self)

    def _start(self, path: Optional[str]) -> None:
        """Starts the session (called under _start_lock)."""
        operation = f"starting a session on {_port_text(self.port, self.port_type)}"
        if _holder_of(self.port) is not None:
            raise refusal("portHeld", operation, port=self.port)
        with _port_pointed_at(self.port, path):
            handle = self._lib.RavoExtendedStartSession(self.port, self.port_type, None)
            if handle == rec.E_NO_DRIVER:
                raise error_for(handle, operation, Layer.SESSION)
            if handle <= 0:
                raise error_for(handle, operation, Layer.SESSION, port_open_cause(self.port))
            # The driver looks for its adapter as the session starts.
            if self._lib.RavoPortSetup(handle) == 0:
                self._lib.RavoEndSession(handle)
                raise refusal("noAdapter", operation, path=no_adapter_path(self.port))
        self._handle = handle

    # --- life of the session -------------------------------------------

    def __enter__(self) -> "Bus":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def close(self) -> None:
        """Ends the session; later calls raise SessionError ("the bus is
        closed"). Closing twice is harmless. Program jobs cut part-way that
        were not saved are lost with it."""
        with self._lock:
            if self._handle:
                self._lib.RavoEndSession(self._handle)
                self._handle = 0

    @property
    def closed(self) -> bool:
        return self._handle == 0

    def _refuse_when_closed(self, operation: str) -> None:
        if not self._handle:
            raise refusal("busClosed", operation)

    def _call(self, function: str, *arguments: object) -> int:
        """Calls a library operation that takes the session handle and the
        state buffer first, under the bus's lock."""
        with self._lock:
            self._refuse_when_closed(f"calling {function}")
            result: int = getattr(self._lib, function)(self._handle, self._state, *arguments)
            return result

    # --- devices --------------------------------------------------------

    def devices(self, family: Union[int, str, None] = None, alarm: bool = False) -> List[Device]:
        """The devices on the bus, in search order: all of them, those of one
        family code (an int, or two hex digits as the tool takes them: "06",
        "0x06"), or those in an alarm condition."""
        operation = "searching the bus"
        code = None if family is None else _family_code(family, operation)
        if not isinstance(alarm, bool):
            raise TypeError(f"alarm must be a bool, not {type(alarm).__name__}")
        if code is not None and alarm:
            raise ValueError("devices() takes a family or alarm=True, not both")
        with self._lock:
            self._refuse_when_closed(operation)
            self._refuse_during_job(operation)
            return [Device._found(self, rom) for rom in self._search(code, alarm)]

    def device(self, rom: Union[str, bytes]) -> Device:
        """The device whose registration number is rom (bytes, or hex text:
        the whole number or a unique prefix, family code first). A whole
        number is checked with one pass of the bus; a prefix searches it."""
        if not isinstance(rom, (str, bytes, bytearray)):
            raise TypeError(f"the registration number must be hex text or bytes, not {type(rom).__name__}")
        pattern = rom.hex().upper() if isinstance(rom, (bytes, bytearray)) else rom.upper()
        if not pattern or len(pattern) > _ROM_DIGITS or any(c not in "0123456789ABCDEF" for c in pattern):
            raise argument_refused("romPattern", "finding a device", text=rom if isinstance(rom, str) else repr(rom))
        operation = f"finding device {pattern}"
        if len(pattern) == _ROM_DIGITS:
            with self._lock:
                self._refuse_when_closed(operation)
                self._refuse_during_job(operation)
                number = bytes.fromhex(pattern)
                digits = (ctypes.c_uint8 * 7)(*number[:7])
                if self._lib.RavoCRC(7, digits, 0, _CRC8) == number[7]:
                    self.select(number)
                    present = self._call("RavoStrongAccess")
                    if present == rec.OK:
                        return Device._found(self, number)
                    check(present, operation, Layer.NETWORK)
                raise refusal("noSuchDevice", operation, pattern=pattern)
        found = [device for device in self.devices() if device.rom_text.startswith(pattern)]
        if not found:
            raise refusal("noSuchDevice", operation, pattern=pattern)
        if len(found) > 1:
            raise argument_refused("romNotUnique", operation, pattern=pattern,
                                   numbers="".join(" " + device.rom_text for device in found))
        return found[0]

    def _refuse_during_job(self, operation: str, device: Optional[object] = None) -> None:
        """Inside a program job only its own device may be used: making another
        device current ends the job."""
        if self._job_device is not None and self._job_device != device:
            raise ProgramJobError(None, operation, f"the program job for {self._job_device.rom_text} is open",
                                  "using another device would end it")

    def _search(self, family: Optional[int], alarm: bool) -> List[bytes]:
        if alarm:
            result = self._call("RavoFirstAlarm")
        elif family is not None:
            check(self._call("RavoFamilySearchSetup", family), "setting up the family search", Layer.NETWORK, 1)
            result = self._call("RavoNext")
        else:
            result = self._call("RavoFirst")
        # As the client's session searches (client/session.cpp): a number
        # found a second time ends the list.
        found: List[bytes] = []
        seen: Set[bytes] = set()
        while result == 1:
            rom = self.current_rom()
            if family is not None and rom[0] != family:
                break
            if rom in seen:
                break
            seen.add(rom)
            found.append(rom)
            result = self._call("RavoNextAlarm" if alarm else "RavoNext")
        check(result, "searching the bus", Layer.NETWORK)
        return found

    def watch(self, interval: float = 0.05, family: Optional[int] = None, alarm: bool = False,
              timeout: Optional[float] = None, missing_passes: int = 2) -> "Watch":
        """The devices arriving and leaving, as ravo.Event(kind, device,
        time), for `for` or `async for`: a first pass gives a "present" event
        per device, later passes "arrived", "left" and, with `alarm`,
        "alarm" and "alarm-cleared" (ravo.watch says by which rules).
        `interval` seconds pass between passes; `family` watches one family;
        `timeout` ends the watch after that many seconds. Leaving the loop
        ends it."""
        from ravo.watch import Watch, Watcher
        return Watch(Watcher(self, family, alarm, missing_passes), interval, timeout)

    def current_rom(self) -> bytes:
        """The registration number of the port's current device."""
        elements = (ctypes.c_int16 * 8)()
        check(self._call("RavoRom", elements), "reading the current registration number", Layer.NETWORK, 1)
        return bytes(e & 0xFF for e in elements)

    def select(self, rom: bytes) -> None:
        """Makes rom the port's current device (no bus traffic)."""
        elements = (ctypes.c_int16 * 8)(*rom)
        check(self._call("RavoRom", elements), f"making {rom.hex().upper()} the current device", Layer.NETWORK, 1)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<ravo.Bus {_port_text(self.port, self.port_type)} {state}>"


__all__ = ["Bus", "BusError", "default_port_type", "driver_version", "library_version"]

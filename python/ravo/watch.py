"""Watching the bus: devices arriving, leaving, and starting or stopping to
signal their alarm, by the rules of the client library's watcher
(client/include/ravo_client/watch_rules.h), which this module follows in its
own words; both are held to the case file tests/client/cases/watch.json.

    with ravo.Bus(port=1) as bus:
        for event in bus.watch(interval=0.05, alarm=True):
            print(event.kind, event.device.rom_text, event.time)

    async for event in bus.watch(timeout=10):   # the passes run in a thread
        ...

The rules, in short: a device found by a pass's listing is reported
("present" in the first pass, "arrived" later) only when it also answers a
pass along its own number right after the listing, so a bit error or a
device that touched the bus only while the listing ran gives nothing; a
short touch gives no event, or "arrived" and, in the pass that misses it,
"left". Every search pass that should have found a present device and did
not counts: the listing, and the pass along its own number that follows
while the count is below `missing_passes`; with the default of 2 a device
that left is reported by the first pass that misses it. Alarms change when
the conditional search says so and a conditional pass along the number
confirms it; a device that arrives signalling its alarm gets "alarm" after
"arrived", one that leaves gets no "alarm-cleared". A pass's events come as
"left", then "present" or "arrived", then "alarm-cleared", then "alarm",
each by registration number.
"""

from __future__ import annotations

import asyncio
import ctypes
import time
from dataclasses import dataclass
from datetime import datetime, timezone
from typing import (TYPE_CHECKING, AsyncIterator, Callable, Dict, Iterable, Iterator, List, Optional, Set, Tuple)

from ravo import _records as rec
from ravo._diagnosis import no_adapter_path
from ravo.device import Device
from ravo.errors import Error, Layer, check, error_for, meaning, refusal

if TYPE_CHECKING:
    from ravo.bus import Bus

PRESENT, ARRIVED, LEFT, ALARM, ALARM_CLEARED = "present", "arrived", "left", "alarm", "alarm-cleared"
KINDS = (PRESENT, ARRIVED, LEFT, ALARM, ALARM_CLEARED)
_RANK = {LEFT: 0, PRESENT: 1, ARRIVED: 1, ALARM_CLEARED: 2, ALARM: 3}
_PORT_NUMBER_BITS = 0x0F  # the handle's low bits name the port
_RESET_ANSWERS = (0, 1, 2)  # nobody there, or a device answered: the port works


@dataclass(frozen=True)
class Event:
    """What a pass saw: `kind` is one of KINDS, `device` the Device it
    concerns, `time` (UTC) when that pass had looked."""

    kind: str
    device: Device
    time: datetime


AnswersAlong = Callable[[bytes], bool]


class WatchRules:
    """The rules alone: what one pass's listings, and looks along single
    numbers, make of the devices present so far."""

    def __init__(self, missing_passes: int = 2, alarm: bool = False, family: Optional[int] = None) -> None:
        if missing_passes < 1:
            raise ValueError("a departure needs at least one pass without the device")
        self.missing_passes = missing_passes
        self.alarm = alarm
        self.family = family
        self._first = True
        self._present: Dict[bytes, List[int]] = {}  # number -> [alarm (0 or 1), passes in a row without it]

    def present(self) -> List[Tuple[bytes, bool]]:
        """The devices considered present now, by number, with their alarm."""
        return [(rom, bool(state[0])) for rom, state in sorted(self._present.items())]

    def _watched(self, rom: bytes) -> bool:
        return self.family is None or rom[0] == self.family

    def conclude(self, listed: Iterable[bytes], alarmed: Iterable[bytes], answers: AnswersAlong,
                 alarm_answers: AnswersAlong) -> List[Tuple[str, bytes, bool]]:
        """The events of one pass as (kind, number, alarm after the pass)."""
        found: Set[bytes] = {bytes(rom) for rom in listed if self._watched(rom)}
        in_alarm: Set[bytes] = {bytes(rom) for rom in alarmed if self._watched(rom)}
        changes: List[Tuple[str, bytes, bool]] = []
        for rom in sorted(self._present):
            state = self._present[rom]
            if rom in found:
                state[1] = 0
            else:
                state[1] += 1
                if state[1] < self.missing_passes:
                    state[1] = 0 if answers(rom) else state[1] + 1
                if state[1] >= self.missing_passes:
                    changes.append((LEFT, rom, bool(state[0])))
                    del self._present[rom]
                    continue
            if state[1] == 0 and self.alarm and (rom in in_alarm) != bool(state[0]):
                confirmed = alarm_answers(rom)
                if confirmed != bool(state[0]):
                    state[0] = int(confirmed)
                    changes.append((ALARM if confirmed else ALARM_CLEARED, rom, confirmed))
        for rom in sorted(found):
            if rom in self._present or not answers(rom):
                continue
            signalling = self.alarm and rom in in_alarm and alarm_answers(rom)
            changes.append((PRESENT if self._first else ARRIVED, rom, signalling))
            if signalling:
                changes.append((ALARM, rom, True))
            self._present[rom] = [int(signalling), 0]
        self._first = False
        changes.sort(key=lambda change: (_RANK[change[0]], change[1]))
        return changes


class Watcher:
    """One pass at a time on a Bus, with a state buffer of its own: the
    bus's current device, its search and an open program job stay as they
    were, and the bus's lock is held for the length of a pass only, so other
    threads' operations run between passes. A port that stops working raises
    BusError; the watcher makes sure of the port before it reports a device
    as gone."""

    def __init__(self, bus: "Bus", family: Optional[int] = None, alarm: bool = False,
                 missing_passes: int = 2) -> None:
        if family is not None and not 0 <= family <= 0xFF:
            raise ValueError(f"family code {family} is not a byte")
        self.bus = bus
        self.rules = WatchRules(missing_passes, alarm, family)
        self._state = ctypes.create_string_buffer(rec.STATE_SIZE)
        self._devices: Dict[bytes, Device] = {}

    def _call(self, function: str, *arguments: object) -> int:
        if not self.bus._handle:
            raise Error(rec.E_SESSION, f"calling {function}", meaning(rec.E_SESSION, Layer.NETWORK),
                        "the bus is closed", "sessionLost")
        result: int = getattr(self.bus._lib, function)(self.bus._handle, self._state, *arguments)
        return result

    def _current(self, rom: bytes, operation: str) -> None:
        check(self._call("RavoRom", (ctypes.c_int16 * 8)(*rom)), operation, Layer.NETWORK, 1)

    def _list(self, alarm: bool) -> List[bytes]:
        # As the client lists the bus (client/session.cpp): a number found a
        # second time ends the list.
        found: List[bytes] = []
        result = self._call("RavoFirstAlarm" if alarm else "RavoFirst")
        while result == 1:
            elements = (ctypes.c_int16 * 8)()
            check(self._call("RavoRom", elements), "reading the current registration number", Layer.NETWORK, 1)
            rom = bytes(e & 0xFF for e in elements)
            if rom in found:
                break
            found.append(rom)
            result = self._call("RavoNextAlarm" if alarm else "RavoNext")
        check(result, "searching the bus", Layer.NETWORK)
        return found

    def _answers_along(self, rom: bytes, access: str) -> bool:
        operation = f"looking for {rom.hex().upper()}"
        self._current(rom, operation)
        return check(self._call(access), operation, Layer.NETWORK) == 1

    def _make_sure_port_works(self, listed: List[bytes]) -> None:
        # A port that no longer answers lists nothing, as an empty bus does.
        if listed and all(rom in listed for rom, _ in self.rules.present()):
            return
        reset = self.bus._lib.RavoTouchReset(self.bus._handle)
        if reset in _RESET_ANSWERS:
            return
        if reset < 0:
            raise error_for(reset, "watching the bus", Layer.NETWORK)
        raise refusal("noAdapter", "watching the bus", path=no_adapter_path(self.bus._handle & _PORT_NUMBER_BITS))

    def _described(self, rom: bytes) -> Device:
        device = self._devices.get(rom)
        if device is None:
            self._current(rom, f"describing {rom.hex().upper()}")
            record = rec.FamilySpec()
            known = self._call("RavoGetFamilySpec", ctypes.byref(record)) == 1
            device = self._devices[rom] = Device(self.bus, rom, record if known else None)
        return device

    def run_pass(self) -> List[Event]:
        """Relists the bus now and returns the events of this pass; the first
        pass gives a "present" event per device found."""
        with self.bus._lock:
            listed = self._list(alarm=False)
            alarmed = self._list(alarm=True) if self.rules.alarm else []
            self._make_sure_port_works(listed)
            changes = self.rules.conclude(listed, alarmed,
                                          lambda rom: self._answers_along(rom, "RavoStrongAccess"),
                                          lambda rom: self._answers_along(rom, "RavoStrongAlarmAccess"))
            now = datetime.now(timezone.utc)
            events = [Event(kind, self._described(rom), now) for kind, rom, _ in changes]
        for kind, rom, _ in changes:
            if kind == LEFT:
                self._devices.pop(rom, None)
        return events

    def present(self) -> List[Device]:
        """The devices considered present now, by number."""
        return [self._devices[rom] for rom, _ in self.rules.present()]


class Watch:
    """The events of a watch, pass after pass with `interval` seconds
    between them, for `for` (the passes run in the iterating thread) or
    `async for` (each pass runs in a thread of its own, the pause is an
    asyncio sleep). Leaving the loop ends the watch; with `timeout` it ends
    by itself that many seconds after it started."""

    def __init__(self, watcher: Watcher, interval: float, timeout: Optional[float]) -> None:
        if interval < 0:
            raise ValueError(f"interval {interval} is negative")
        if timeout is not None and timeout <= 0:
            raise ValueError(f"timeout {timeout} is not a positive number of seconds")
        self.watcher = watcher
        self.interval = interval
        self.timeout = timeout

    def _pause(self, deadline: Optional[float]) -> Optional[float]:
        """The pause before the next pass, None once the time is up."""
        if deadline is None:
            return self.interval
        left = deadline - time.monotonic()
        return None if left <= 0 else min(self.interval, left)

    def __iter__(self) -> Iterator[Event]:
        deadline = None if self.timeout is None else time.monotonic() + self.timeout
        while True:
            yield from self.watcher.run_pass()
            pause = self._pause(deadline)
            if pause is None:
                return
            time.sleep(pause)
            if self._pause(deadline) is None:
                return

    async def _events(self) -> AsyncIterator[Event]:
        deadline = None if self.timeout is None else time.monotonic() + self.timeout
        while True:
            for event in await asyncio.to_thread(self.watcher.run_pass):
                yield event
            pause = self._pause(deadline)
            if pause is None:
                return
            await asyncio.sleep(pause)
            if self._pause(deadline) is None:
                return

    def __aiter__(self) -> AsyncIterator[Event]:
        return self._events()


__all__ = ["ALARM", "ALARM_CLEARED", "ARRIVED", "Event", "KINDS", "LEFT", "PRESENT", "Watch", "WatchRules", "Watcher"]

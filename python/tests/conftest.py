"""Shared helpers of the package's tests: bus descriptions, device bytes
built from the format rules, and a bus opened on a virtual bus."""

from __future__ import annotations

import itertools
from typing import Any, Dict, Iterator, List, Optional, Tuple

import pytest

import ravo
from ravo.sim import VirtualBus

pytest_plugins = ["ravo.pytest_plugin", "pytester"]

PAGE = 32


_serials = itertools.count(1)


def rom(family: int) -> str:
    """A registration number of 14 hex digits (trelsim adds the CRC-8) that no
    other test uses, so that a failure names its own test's device."""
    return f"{family:02X}{next(_serials):012X}"


def crc8(data: bytes) -> int:
    """The bus's CRC-8 (x^8 + x^5 + x^4 + 1, least significant bit first)."""
    crc = 0
    for byte in data:
        for _ in range(8):
            mix = (crc ^ byte) & 1
            crc >>= 1
            if mix:
                crc ^= 0x8C
            byte >>= 1
    return crc


def full_number(digits: str) -> str:
    """16 hex digits: 14 and their CRC-8."""
    return digits.upper() + f"{crc8(bytes.fromhex(digits)):02X}"


def crc16(data: bytes, seed: int) -> int:
    """The bus's CRC-16 (x^16 + x^15 + x^2 + 1, least significant bit first)."""
    crc = seed
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def packet(page: int, data: bytes) -> bytes:
    """A packet: length, data, the inverted CRC-16 seeded with the page number
    (low byte first)."""
    body = bytes([len(data)]) + data
    check = crc16(body, page) ^ 0xFFFF
    return body + bytes([check & 0xFF, check >> 8])


def packet_page(page: int, data: bytes) -> bytes:
    """A page holding one packet, the rest of it erased."""
    return packet(page, data).ljust(PAGE, b"\xff")


def directory_entry(name: bytes, extension: int, start: int, pages: int) -> bytes:
    return name.ljust(4) + bytes([extension, start, pages])


BusOpener = Any


@pytest.fixture(autouse=True)
def private_state_home(tmp_path_factory: Any, monkeypatch: Any) -> None:
    """Program jobs kept where the tool keeps them (XDG_STATE_HOME) go to a
    directory of the test's own."""
    monkeypatch.setenv("XDG_STATE_HOME", str(tmp_path_factory.mktemp("state")))


@pytest.fixture
def open_bus(virtual_bus: Any) -> Iterator[BusOpener]:
    """open_bus(devices, adapter="programmer", port=1, port_type=None) ->
    (VirtualBus, Bus): a virtual bus with these device descriptions and a Bus
    on it (the default driver unless port_type names one)."""
    buses: List[ravo.Bus] = []

    def open_(devices: List[Dict[str, Any]], adapter: str = "programmer", port: int = 1,
              port_type: Optional[int] = None) -> Tuple[VirtualBus, ravo.Bus]:
        virtual = virtual_bus({"adapter": adapter, "devices": devices})
        bus = ravo.Bus(port=port, port_type=port_type, device=virtual.path)
        buses.append(bus)
        return virtual, bus

    yield open_
    for bus in buses:
        bus.close()


def packet_programming() -> bool:
    """True when the default port type's driver programs whole packets, which
    program jobs need."""
    return ravo.default_port_type() != 1

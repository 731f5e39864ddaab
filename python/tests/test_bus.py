"""What a Bus takes: a device path first or a port, family codes as an int
or hex text, arguments of the wrong type refused as TypeErrors; the
environment it leaves as it found it; refused arguments as ravo.Errors."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

import ravo
from conftest import rom


def test_the_device_path_comes_first_or_by_name(virtual_bus, monkeypatch):
    monkeypatch.delenv("RAVO_COM1", raising=False)
    monkeypatch.delenv("RAVO_COM3", raising=False)
    number = rom(0x06)
    virtual = virtual_bus({"devices": [{"rom": number}]})
    for make, port in [(lambda: ravo.Bus(virtual.path), 1),
                       (lambda: ravo.Bus(device=virtual.path), 1),
                       (lambda: ravo.Bus(Path(virtual.path), port=3), 3),
                       (lambda: ravo.Bus(port=3, device=virtual.path), 3)]:
        with make() as bus:
            assert bus.port == port
            assert [device.rom_text[:14] for device in bus.devices()] == [number]
            assert f"RAVO_COM{port}" not in os.environ  # named for the start only
        assert f"RAVO_COM{port}" not in os.environ


def test_a_device_without_a_port_takes_a_port_no_bus_holds(virtual_bus):
    first, second = (virtual_bus({"devices": [{"rom": rom(0x06)}]}) for _ in range(2))
    with ravo.Bus(first.path) as one, ravo.Bus(second.path) as other:
        assert (one.port, other.port) == (1, 2)
        assert one.devices()[0].rom != other.devices()[0].rom


def test_the_environment_is_restored_after_a_failed_start(tmp_path, monkeypatch):
    monkeypatch.setenv("RAVO_COM1", "/dev/ttyUSB9")
    with pytest.raises(ravo.BusError):
        ravo.Bus(tmp_path / "missing", port=1)
    assert os.environ["RAVO_COM1"] == "/dev/ttyUSB9"


def test_family_codes_as_the_tool_takes_them(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}, {"rom": rom(0x0C)}, {"rom": rom(0x06)}])
    sixes = [device.rom for device in bus.devices() if device.family == 0x06]
    for family in (0x06, 6, "06", "6", "0x06", "0X06"):
        assert [device.rom for device in bus.devices(family=family)] == sixes, family
    for family in ("", "0x", "106", "g6", "0x106", 256, -1):
        with pytest.raises(ravo.InvalidArgument) as refused:
            bus.devices(family=family)
        assert "is not two hex digits" in str(refused.value), family


def test_arguments_of_the_wrong_type_are_type_errors(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = bus.device("06")
    device.format()
    for call in (lambda: bus.devices(family=True), lambda: bus.devices(family=6.0), lambda: bus.devices(alarm=1),
                 lambda: bus.device(6), lambda: device.write_file("/A.1", 100),
                 lambda: device.write_file("/A.1", "text"), lambda: device.write_file(b"/A.1", b"x"),
                 lambda: device.complete_append("/LOG.100", 3), lambda: ravo.Bus(port=True),
                 lambda: ravo.Bus(1.0), lambda: ravo.Bus(1, port=2), lambda: ravo.Bus(b"/dev/ttyUSB0")):
        with pytest.raises(TypeError):
            call()
    assert device.listdir() == []
    device.write_file("/A.1", bytearray(b"bytes-like"))
    device.write_file("/B.1", memoryview(b"also"))
    assert [device.read_file(path) for path in ("/A.1", "/B.1")] == [b"bytes-like", b"also"]


def test_refused_registration_numbers_are_ravo_errors(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}, {"rom": rom(0x06)}])
    for pattern, text in [("06", "registration number 06 is not unique: "),
                          ("XY", "registration number 'XY' is not 1 to 16 hex digits")]:
        with pytest.raises(ravo.InvalidArgument) as refused:
            bus.device(pattern)
        assert isinstance(refused.value, ravo.Error) and isinstance(refused.value, ValueError)
        assert text in str(refused.value)

"""ravo.sim.VirtualBus and the pytest fixture that offers it."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

import ravo
from ravo import sim
from conftest import packet, rom

EMPTY_ROOT = packet(0, b"\xaa\x00\x80\x01\x00\x00\x00\x00")  # only page 0 used, no entries


def test_bus_from_a_file_is_served_and_saved_aside(virtual_bus, tmp_path):
    number = rom(0x06)
    description = tmp_path / "bus.json"
    description.write_text(json.dumps({"devices": [{"rom": number}]}))
    before = description.read_text()
    virtual = virtual_bus(description)
    with ravo.Bus(device=virtual.path) as bus:
        bus.device(number).format()
    result = virtual.stop()
    assert not virtual.running
    assert result.device(number).memory[:len(EMPTY_ROOT)] == EMPTY_ROOT
    assert result.devices[0].rom.startswith(number)
    assert result.stats["resets"] > 0 and result.stats["characters"] > 0
    assert description.read_text() == before  # trelsim worked on a copy
    assert virtual.stop() is result


def test_with_block_serves_a_description_given_as_a_dict():
    number = rom(0x1A)
    with sim.VirtualBus({"devices": [{"rom": number, "counters": {"3": 9}, "alarm": True}]}) as virtual:
        with ravo.Bus(device=virtual.path) as bus:
            assert [d.rom_text[:14] for d in bus.devices(alarm=True)] == [number]
            assert bus.devices(family=0x06) == []
    saved = virtual.result.devices[0]
    assert (saved.counters, saved.alarm) == ({3: 9}, True)


def test_bad_description_names_the_field(virtual_bus):
    with pytest.raises(sim.SimulatorError) as failed:
        virtual_bus({"devices": [{"memory": "00"}]})
    assert "devices[0].rom" in str(failed.value)


def test_trelsim_not_found_names_the_places_tried(monkeypatch):
    monkeypatch.setenv(sim.PROGRAM_VARIABLE, "/nonexistent/trelsim")
    monkeypatch.setenv("PATH", "/nonexistent")
    monkeypatch.setattr(sim, "installed_dir", lambda kind: "/installed/bin")
    with pytest.raises(sim.SimulatorError) as failed:
        sim.find_trelsim()
    for place in ("/nonexistent/trelsim", "/installed/bin/trelsim", "on PATH"):
        assert place in str(failed.value)


def trelsim_takes(option: str) -> bool:
    usage = subprocess.run([sim.find_trelsim(), "--help"], capture_output=True, text=True).stdout
    return option in usage


@pytest.mark.skipif(not trelsim_takes("--latency"), reason="this trelsim has no --latency option")
def test_latency_is_passed_to_trelsim(virtual_bus):
    number = rom(0x06)
    virtual = virtual_bus({"devices": [{"rom": number}]}, latency=0)
    assert "--latency" in virtual._command("trelsim", "bus.json", "saved.json")
    with ravo.Bus(device=virtual.path) as bus:
        assert [d.rom_text[:14] for d in bus.devices()] == [number]


def test_realtime_bus_serves_the_search(virtual_bus):
    number = rom(0x01)
    virtual = virtual_bus({"devices": [{"rom": number}]}, realtime=True)
    with ravo.Bus(device=virtual.path) as bus:
        assert [d.rom_text[:14] for d in bus.devices()] == [number]


def test_every_device_of_a_bus_larger_than_256_is_listed(open_bus):
    numbers = [rom(0x01) for _ in range(301)]
    _, bus = open_bus([{"rom": number} for number in numbers])
    assert sorted(d.rom_text[:14] for d in bus.devices()) == sorted(numbers)


USERS_TESTS = '''
import ravo

previous = []

def test_uses_the_fixture(virtual_bus):
    virtual = virtual_bus({"devices": [{"rom": "0100000000CAFE"}]})
    with ravo.Bus(device=virtual.path) as bus:
        assert len(bus.devices()) == 1
    previous.append(virtual)  # left running: the fixture stops it

def test_fixture_stopped_the_bus():
    assert previous and not previous[0].running
'''


def test_plugin_in_a_users_test_session(pytester, monkeypatch):
    package_dir = str(Path(ravo.__file__).resolve().parents[1])
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(filter(None, [package_dir, os.environ.get("PYTHONPATH")])))
    pytester.makepyfile(test_user=USERS_TESTS)
    outcome = pytester.runpytest_subprocess("-p", "ravo.pytest_plugin", "-p", "no:cacheprovider")
    outcome.assert_outcomes(passed=2)


def test_devices_come_go_and_raise_their_alarm(virtual_bus):
    first, second = rom(0x0C), rom(0x06)
    virtual = virtual_bus({"devices": [{"rom": first}]})
    with ravo.Bus(device=virtual.path) as bus:
        assert virtual.attach({"rom": second, "memory": "C0FFEE"}).startswith(second)
        assert sorted(d.rom_text[:14] for d in bus.devices()) == sorted([first, second])
        assert bus.device(second).read_page(0)[:3] == b"\xc0\xff\xee"
        virtual.set_alarm(second)
        assert [d.rom_text[:14] for d in bus.devices(alarm=True)] == [second]
        virtual.set_alarm(second, on=False)
        assert bus.devices(alarm=True) == []
        virtual.detach(first)
        assert [d.rom_text[:14] for d in bus.devices()] == [second]
        for refused, field in (({"memory": "00"}, "device.rom: missing"),
                               ({"rom": second}, "is already on the bus")):
            with pytest.raises(sim.SimulatorError) as failed:
                virtual.attach(refused)
            assert field in str(failed.value)
        with pytest.raises(sim.SimulatorError) as failed:
            virtual.detach(first)
        assert "no device" in str(failed.value)
        assert [d.rom_text[:14] for d in bus.devices()] == [second]
    assert [device.rom[:14] for device in virtual.stop().devices] == [second]


def test_save_writes_the_file_back_and_holds_its_lock(tmp_path):
    number = rom(0x06)
    description = tmp_path / "bus.json"
    description.write_text(json.dumps({"devices": [{"rom": number}]}))
    with sim.VirtualBus(description, save=True) as virtual:
        with ravo.Bus(device=virtual.path) as bus:
            bus.device(number).format()
        with pytest.raises(sim.SimulatorError) as failed:
            sim.VirtualBus(description, save=True, wait=False).start()
        assert f"the bus description is in use by process {virtual._process.pid}" in str(failed.value)
    saved = json.loads(description.read_text())
    assert bytes.fromhex(saved["devices"][0]["memory"])[:len(EMPTY_ROOT)] == EMPTY_ROOT
    with pytest.raises(ValueError):
        sim.VirtualBus({"devices": []}, save=True)

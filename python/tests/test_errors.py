"""Every refusal raises its own error class with the meaning that applies."""

from __future__ import annotations

import errno
import re
from pathlib import Path

import pytest

import ravo
from ravo.errors import LAYER_MEANINGS, RESULT_TEXTS
from conftest import full_number, rom

GUIDE_CODES = Path(__file__).resolve().parents[2] / "docs" / "result-codes.md"


def guide_texts() -> dict:
    """The guide's table: | code | name | meaning |."""
    row = re.compile(r"^\|\s*(-?\d+)\s*\|\s*`?[A-Z_]*`?\s*\|\s*(.+?)\s*\|\s*$")
    return {int(m[1]): m[2] for m in map(row.match, GUIDE_CODES.read_text().splitlines()) if m}


@pytest.mark.skipif(not GUIDE_CODES.exists(), reason="the source tree's guide is not here")
def test_meanings_are_the_guides_texts_or_parts_of_them():
    texts = guide_texts()
    assert RESULT_TEXTS == texts
    for layer, meanings in LAYER_MEANINGS.items():
        for code, text in meanings.items():
            # A failed session start answers 0 (RavoExtendedStartSession) or -1
            # (RavoStartSession): the same fault, which -1's text names.
            assert text in texts[-1 if code == 0 else code], (layer, code, text)


def formatted_device(bus, prefix):
    device = bus.device(prefix)
    device.format()
    return device


def fill(device):
    device.write_file("/HAVE.1", b"content")
    device.mkdir("/FULL")
    device.write_file("/FULL/ONE.1", b"one")
    device.write_file("/SAFE.1", b"kept")
    device.set_protected("/SAFE.1")


def enter_program_job(device):
    with device.program_job():
        pass


REFUSALS = [
    # (case, action on a formatted 16-page device holding fill()'s files, error class, code, meaning)
    ("missing file", lambda d: d.read_file("/NONE.1"), ravo.NotFound, -6, "name not in the directory"),
    ("missing directory", lambda d: d.listdir("/NOPE"), ravo.NotFound, -18, "bad directory path"),
    ("file exists", lambda d: d.write_file("/HAVE.1", b"x"), ravo.Exists, -7, "name already exists"),
    ("directory exists", lambda d: d.mkdir("/FULL"), ravo.Exists, -7, "name already exists"),
    ("too big", lambda d: d.write_file("/BIG.1", bytes(13 * 28)), ravo.NoSpace, -10, "not enough free pages"),
    ("protected", lambda d: d.remove("/SAFE.1"), ravo.Protected, -15, "file protected by its attribute"),
    ("not empty", lambda d: d.rmdir("/FULL"), ravo.NotEmpty, -19, "directory not empty"),
    ("bad name", lambda d: d.write_file("/AB0.1", b"x"), ravo.InvalidName, -14, "name or extension invalid"),
    ("bad extension", lambda d: d.read_file("/HAVE.102"), ravo.InvalidName, -14, "name or extension invalid"),
    ("too deep", lambda d: d.mkdir("/" + "/".join("ABCDEFGHIJK")), ravo.InvalidName, -20, "directory too deep"),
    ("counter file on NVRAM", lambda d: d.write_file("/CNT.101", b"x"), ravo.Unsupported, -2, "access not allowed"),
    ("program job on NVRAM", lambda d: enter_program_job(d), ravo.Unsupported, None,
     "has memory type 1 (NVRAM), which changes without a program job"),
]


# The classes that are OSErrors too, with the errno the mount answers.
OS_ERRORS = {ravo.NotFound: (FileNotFoundError, errno.ENOENT), ravo.Exists: (FileExistsError, errno.EEXIST),
             ravo.NoSpace: (OSError, errno.ENOSPC), ravo.Protected: (PermissionError, errno.EACCES),
             ravo.NotEmpty: (OSError, errno.ENOTEMPTY)}


@pytest.mark.parametrize("action, error_class, code, text", [case[1:] for case in REFUSALS],
                         ids=[case[0] for case in REFUSALS])
def test_refusals_of_the_file_structure(open_bus, action, error_class, code, text):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = formatted_device(bus, "06")
    fill(device)
    with pytest.raises(error_class) as refused:
        action(device)
    assert refused.value.code == code
    assert text in refused.value.meaning
    if error_class in OS_ERRORS:
        base, number = OS_ERRORS[error_class]
        assert isinstance(refused.value, base) and refused.value.errno == number
        assert str(refused.value).startswith(refused.value.operation)  # no "[Errno n]" before it
    else:
        assert not isinstance(refused.value, OSError)
    # Nothing changed on the device.
    assert [e.name for e in device.listdir()] == ["HAVE.1", "FULL", "SAFE.1"]


def test_blank_device_is_not_formatted(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    with pytest.raises(ravo.NotFormatted) as refused:
        bus.device("06").listdir()
    assert refused.value.code == -3 and refused.value.meaning == "structure damaged or unreadable"


def test_device_not_on_the_bus(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    with pytest.raises(ravo.NoDevice):
        bus.device("77")


def test_device_that_leaves_the_bus(open_bus):
    _, bus = open_bus([{"rom": rom(0x06), "faults": {"leaveAfterSlots": 3000}}])
    device = bus.device("06")
    with pytest.raises(ravo.DeviceLeft) as gone:
        for _ in range(100):
            device.read_page(1)
    assert isinstance(gone.value, ravo.NoDevice)
    assert gone.value.detail == f"{device.rom_text} left the bus: it no longer answers"


def test_port_without_an_adapter_names_it(virtual_bus):
    virtual = virtual_bus({"adapter": "none", "devices": [{"rom": rom(0x06)}]})
    with pytest.raises(ravo.BusError) as failed:
        ravo.Bus(device=virtual.path)
    assert str(failed.value).endswith(
        f"failed: no adapter answered on {virtual.path}: is one plugged in, and is this its port?")


def test_port_without_its_device_file_names_it(tmp_path):
    missing = tmp_path / "ttyUSB7"
    with pytest.raises(ravo.BusError) as failed:
        ravo.Bus(device=missing)
    assert f"{missing} does not exist; name the port's device" in str(failed.value)
    assert failed.value.code == 0 and failed.value.category == "busError"


def test_a_second_bus_on_a_held_port_is_refused(open_bus):
    virtual, first = open_bus([{"rom": rom(0x06)}])
    device = first.device("06")
    with pytest.raises(ravo.BusError) as refused:
        ravo.Bus(port=1, device=virtual.path)
    assert str(refused.value).endswith(
        "failed: port 1 is held by another ravo.Bus of this process; close that one first")
    assert device.exists("/") and not first.closed
    first.close()
    with ravo.Bus(port=1, device=virtual.path) as second:
        assert [d.rom for d in second.devices()] == [device.rom]


def test_session_taken_over_by_another(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = bus.device("06")
    # Another user of the library in this process starts a session on the port.
    lib = ravo._library.library()
    handle = lib.RavoExtendedStartSession(bus.port, bus.port_type, None)
    try:
        with pytest.raises(ravo.SessionError):
            device.listdir()
    finally:
        lib.RavoEndSession(handle)


def test_a_closed_bus_refuses_every_use(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = bus.device("06")
    bus.close()
    for use in (bus.devices, lambda: bus.device("06"), device.listdir, lambda: device.read_page(0),
                lambda: device.write_file("/A.1", b"x")):
        with pytest.raises(ravo.SessionError) as refused:
            use()
        assert str(refused.value).endswith("failed: the bus is closed")


def test_device_without_memory(open_bus):
    _, bus = open_bus([{"rom": rom(0x01)}])
    device = bus.device("01")
    assert (device.memory_type, device.has_file_structure) == (0, False)
    with pytest.raises(ravo.Unsupported):
        device.read_memory()
    with pytest.raises(ravo.Unsupported):
        device.listdir()


def test_eprom_write_without_a_job_names_program_job(open_bus):
    _, bus = open_bus([{"rom": rom(0x13)}])
    with pytest.raises(ravo.ProgramJobError) as refused:
        bus.device("13").format()
    assert refused.value.meaning == "EPROM device written without a program job for it"
    assert refused.value.detail == "EPROM devices change only inside a program job: with device.program_job(): ..."


def test_blank_names_are_refused_as_invalid_names(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = formatted_device(bus, "06")
    for path in ("/ .1", "/    .1", "/   /A.1"):
        with pytest.raises(ravo.InvalidName) as refused:
            device.write_file(path, b"x")
        assert refused.value.code == -14
        assert refused.value.detail.startswith("name or extension invalid: ")
    assert device.listdir() == []


def test_a_whole_number_is_checked_with_one_pass(virtual_bus):
    description = {"adapter": "passive", "devices": [{"rom": rom(0x06)} for _ in range(5)]}

    def resets(action):
        """The resets the bus saw for a session and the action in it."""
        virtual = virtual_bus(description)
        with ravo.Bus(device=virtual.path) as bus:
            result = action(bus)
        return virtual.stop().stats["resets"], result

    _, found = resets(lambda bus: [device.rom_text for device in bus.devices()])
    third = found[2]
    miscoded = third[:-2] + ("00" if third[-2:] != "00" else "01")
    absent = full_number(rom(0x06))

    def whole(bus):
        assert bus.device(third).rom_text == third
        with pytest.raises(ravo.NoDevice) as missing:
            bus.device(miscoded)
        assert str(missing.value).endswith(f"failed: no device {miscoded} on the bus")
        with pytest.raises(ravo.NoDevice) as gone:
            bus.device(absent)
        assert str(gone.value).endswith(f"failed: no device {absent} on the bus")

    alone, _ = resets(lambda bus: None)
    with_whole, _ = resets(whole)
    with_prefix, _ = resets(lambda bus: bus.device(third[:15]))
    # One pass along each whole number, present or not; none for a number
    # whose check code is wrong; a pass per device for a prefix, which
    # searches.
    assert with_whole - alone == 2
    assert with_prefix - alone >= len(found)

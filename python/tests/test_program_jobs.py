"""Program jobs whose run is cut part-way: the error carries the job, which
resumes on the same Bus or, kept in a file, on a new one or with `ravo
resume`; a file that is not the device's kept job is refused, and a job the
device changed under is discarded."""

from __future__ import annotations

import os
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import pytest

import ravo
from conftest import packet_page, packet_programming, rom

pytestmark = pytest.mark.skipif(
    not packet_programming(), reason="program jobs need a driver module that programs whole packets (port type 5)")

CONTENT = bytes(range(60))  # three pages
STATE_BYTES = 11532  # RAVO_STATE_SIZE_WITH_JOBS


def formatted_eprom(number: str, faults: dict = None) -> dict:
    """A 16-page EPROM device (family 13) with an empty root: the page bitmap
    in status page 8, where only page 0 is marked used (bit 0)."""
    device = {"rom": number, "memory": packet_page(0, b"\xaa\x00\x00\x00\x00\x08\x01\x00").hex(),
              "status": (b"\xff" * 64 + b"\xfe").hex()}
    if faults:
        device["faults"] = faults
    return device


def change(device: ravo.Device) -> None:
    with device.program_job():
        device.mkdir("/SUB")
        device.write_file("/SUB/A.1", CONTENT)


def failing_first_pulses() -> dict:
    """The first pulses program nothing: the run's first packet fails after
    all its tries, and later pulses program as they should."""
    return {"unprogrammableMask": 0xFF, "unprogrammablePulses": 12}


def cut_job(open_bus):
    """A bus whose device's first run failed: (virtual bus, bus, device, the job)."""
    virtual, bus = open_bus([formatted_eprom(rom(0x13), failing_first_pulses())])
    device = bus.device("13")
    with pytest.raises(ravo.ProgramJobError) as cut:
        change(device)
    assert cut.value.job is not None
    return virtual, bus, device, cut.value.job


def test_a_failed_run_resumes_on_the_same_bus(open_bus):
    _, bus, device, job = cut_job(open_bus)
    assert job.rom == device.rom and not job.finished
    # The job waits: no other job on the device, while the bus serves the rest.
    with pytest.raises(ravo.ProgramJobError) as refused:
        change(device)
    assert "has a program job that was cut part-way: finish it with device.resume_job()" in str(refused.value)
    assert device.listdir() == []
    device.resume_job()
    assert job.finished
    assert device.read_file("/SUB/A.1") == CONTENT
    with pytest.raises(ravo.ProgramJobError):
        job.resume()


def test_a_discarded_job_leaves_the_device_as_the_run_left_it(open_bus, tmp_path):
    _, bus, device, job = cut_job(open_bus)
    saved = Path(job.save(tmp_path / "kept.job"))
    job.discard()
    assert job.finished and not saved.exists()
    with device.program_job():
        device.write_file("/NEW.1", b"new")
    assert [entry.name for entry in device.listdir()] == ["NEW.1"]


def kept_file(number: bytes, state: bytes) -> bytes:
    """A kept job's file by the format: "RAVOJOB1", the byte order, 3 zero
    bytes, the buffer's length, the device, the buffer's CRC-32, 4 zero
    bytes, the buffer."""
    order = b"L" if sys.byteorder == "little" else b"B"
    return (b"RAVOJOB1" + order + bytes(3) + struct.pack("<I", len(state)) + number +
            struct.pack("<I", zlib.crc32(state)) + bytes(4) + state)


def test_a_run_cut_part_way_resumes_on_a_new_bus_from_its_file(virtual_bus, tmp_path):
    number = rom(0x13)

    def characters(faults=None, work=None):
        """The serial characters a session (and the change in it) takes: one a slot and a few a reset."""
        virtual = virtual_bus({"adapter": "programmer", "devices": [formatted_eprom(number, faults)]})
        with ravo.Bus(device=virtual.path) as bus:
            if work:
                work(bus.device("13"))
        return virtual.stop().stats["characters"]

    opening, whole = characters(), characters(work=change)
    # The device leaves three quarters of the way: in the run, which takes most of the slots.
    cut_at = whole - (whole - opening) // 4
    virtual = virtual_bus({"adapter": "programmer", "devices": [formatted_eprom(number, {"leaveAfterSlots": cut_at})]})
    with ravo.Bus(device=virtual.path) as bus:
        device = bus.device("13")
        with pytest.raises(ravo.DeviceLeft) as cut:
            change(device)
        assert cut.value.detail == (f"{device.rom_text} left the bus: it no longer answers; the structure on the "
                                    "device is whole, with part of the changes at most; the job is kept: "
                                    "error.job.resume() programs the rest, job.save() keeps it in a file")
        path = tmp_path / "kept.job"
        assert cut.value.job.save(path) == str(path)
    saved = virtual.stop()
    assert saved.devices[0].memory != bytes.fromhex(formatted_eprom(number)["memory"])  # part of it programmed
    data = path.read_bytes()
    assert data == kept_file(device.rom, data[32:]) and len(data) == 32 + STATE_BYTES
    assert data[32 + 2500:32 + 2508] == device.rom and data[32] != 0
    assert os.stat(path).st_mode & 0o777 == 0o600

    # The device is back, on another bus.
    description = saved.description
    del description["devices"][0]["faults"]
    back = virtual_bus(description)
    with ravo.Bus(device=back.path) as bus:
        device = bus.device("13")
        device.resume_job(path)
        assert device.read_file("/SUB/A.1") == CONTENT
    assert not path.exists()


def test_files_that_are_not_the_devices_kept_job_are_refused(open_bus, tmp_path):
    _, bus, device, job = cut_job(open_bus)
    kept = Path(job.save(tmp_path / "kept.job"))
    other = tmp_path / "other.job"
    other.write_bytes(kept.read_bytes()[:-1] + bytes([kept.read_bytes()[-1] ^ 1]))
    with pytest.raises(ravo.Error) as damaged:
        device.resume_job(other)
    assert str(damaged.value).endswith(f"{other} is not a program job kept on this kind of machine, or it is damaged")
    assert other.exists()

    _, second = open_bus([formatted_eprom(rom(0x13))], port=2)
    stranger = second.device("13")
    with pytest.raises(ravo.Error) as foreign:
        stranger.resume_job(kept)
    assert str(foreign.value).endswith(f"{kept} holds the kept job of {device.rom_text}, not of {stranger.rom_text}")
    with pytest.raises(ravo.NotFound) as missing:
        stranger.resume_job(tmp_path / "none.job")
    assert f"no program job of {stranger.rom_text} is kept" in str(missing.value)
    assert kept.exists() and not job.finished


def test_a_job_the_device_changed_under_is_discarded(virtual_bus, tmp_path):
    number = rom(0x13)
    path = tmp_path / "kept.job"
    virtual = virtual_bus({"adapter": "programmer", "devices": [formatted_eprom(number, failing_first_pulses())]})
    with ravo.Bus(device=virtual.path) as bus:
        with pytest.raises(ravo.ProgramJobError) as cut:
            change(bus.device("13"))
        cut.value.job.save(path)
    # Another program changes the device before the job is resumed.
    with ravo.Bus(device=virtual.path) as bus:
        device = bus.device("13")
        with device.program_job():
            device.write_file("/OTH.1", b"other")
        with pytest.raises(ravo.ProgramJobError) as changed:
            device.resume_job(path)
        assert changed.value.code == -23
        assert str(changed.value).endswith("(-23): the job is discarded: make the changes again")
        assert [entry.name for entry in device.listdir()] == ["OTH.1"]
    assert not path.exists()


@pytest.mark.skipif(not os.environ.get("RAVO_TOOL"), reason="RAVO_TOOL names no ravo tool")
def test_a_job_python_kept_is_finished_by_ravo_resume(open_bus, tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_STATE_HOME", str(tmp_path / "state"))
    virtual, bus, device, job = cut_job(open_bus)
    assert job.save() == str(tmp_path / "state" / "ravo" / f"{device.rom_text}.job") == ravo.kept_job_path(device.rom)
    assert (tmp_path / "state" / "ravo").stat().st_mode & 0o777 == 0o700
    bus.close()
    resumed = subprocess.run([os.environ["RAVO_TOOL"], "--device", virtual.path, "resume", "13"],
                             capture_output=True, text=True)
    assert resumed.returncode == 0, resumed.stderr
    assert resumed.stdout == f"{device.rom_text}: finished the kept program job\n"
    assert not Path(ravo.kept_job_path(device.rom)).exists()
    with ravo.Bus(device=virtual.path) as again:
        assert again.device("13").read_file("/SUB/A.1") == CONTENT


@pytest.mark.skipif(not os.environ.get("RAVO_TOOL"), reason="RAVO_TOOL names no ravo tool")
def test_a_job_the_tool_kept_is_finished_by_python(virtual_bus, tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_STATE_HOME", str(tmp_path / "state"))
    virtual = virtual_bus({"adapter": "programmer", "devices": [formatted_eprom(rom(0x13), failing_first_pulses())]})
    cut = subprocess.run([os.environ["RAVO_TOOL"], "--device", virtual.path, "mkdir", "13", "/SUB"],
                         capture_output=True, text=True)
    assert cut.returncode == 1 and 'run "ravo resume 13' in cut.stderr, cut.stderr
    with ravo.Bus(device=virtual.path) as bus:
        device = bus.device("13")
        kept = Path(ravo.kept_job_path(device.rom))
        assert kept.exists()
        with pytest.raises(ravo.ProgramJobError):  # the kept job comes first
            change(device)
        device.resume_job()
        assert [entry.name for entry in device.listdir()] == ["SUB"]
    assert not kept.exists()

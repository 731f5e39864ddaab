"""ravo.remote.Gateway against `ravo gateway` on a virtual bus, behind a
mosquitto broker the test starts on a free loopback port with its own
configuration: the device and file methods answer what the device memory
holds by the format rules, failures raise the classes a local Bus raises,
and the gateway's events come in order."""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
import time
from typing import Any, Iterator, Tuple

import pytest

import ravo
from conftest import directory_entry, packet_page, rom

remote = pytest.importorskip("ravo.remote")
pytest.importorskip("paho.mqtt.client")

MOSQUITTO = os.environ.get("RAVO_MOSQUITTO") or shutil.which("mosquitto") or "/usr/sbin/mosquitto"
TOOL = os.environ.get("RAVO_TOOL", "")
pytestmark = pytest.mark.skipif(not os.path.exists(MOSQUITTO) or not os.path.exists(TOOL),
                                reason="needs mosquitto and the ravo tool (RAVO_TOOL)")

INFO = bytes(range(0x20, 0x20 + 40))  # two pages of a file


def nvram(serial_rom: str) -> dict:
    """A 16-page NVRAM device by the format rules: the root (bitmap in its
    header: pages 0 to 2 in use) holding INFO.1 on pages 1 and 2."""
    root = bytes([0xAA, 0x00, 0x80, 0x07, 0, 0, 0]) + directory_entry(b"INFO", 1, 1, 2) + b"\x00"
    pages = packet_page(0, root) + packet_page(1, INFO[:28] + b"\x02") + packet_page(2, INFO[28:] + b"\x00")
    return {"rom": serial_rom, "memory": pages.hex()}


@pytest.fixture
def broker(tmp_path: Any) -> Iterator[int]:
    """A mosquitto on 127.0.0.1 at a port held free for it."""
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 0))
    port = holder.getsockname()[1]
    config = tmp_path / "mosquitto.conf"
    config.write_text(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n"
                      + ("user root\n" if os.geteuid() == 0 else ""))
    process = subprocess.Popen([MOSQUITTO, "-c", str(config)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
                break
            except OSError:
                time.sleep(0.02)
        yield port
    finally:
        process.terminate()
        process.wait(10)
        holder.close()


@pytest.fixture
def gateway(broker: int, virtual_bus: Any) -> Iterator[Tuple[Any, Any, str]]:
    """(Gateway, VirtualBus, the NVRAM device's number): `ravo gateway`
    with writes allowed on a bus of an NVRAM device and one of its number
    alone."""
    device = rom(0x06)
    virtual = virtual_bus({"adapter": "programmer", "devices": [nvram(device), {"rom": rom(0x01)}]})
    process = subprocess.Popen([TOOL, "--device", virtual.path, "gateway", "--broker", f"mqtt://127.0.0.1:{broker}",
                                "--name", "py", "--allow-writes", "--interval", "50"], stderr=subprocess.DEVNULL)
    try:
        connected = None
        for _ in range(100):
            try:
                connected = remote.Gateway(f"mqtt://127.0.0.1:{broker}/ravo/py")
                if len(connected.devices()) == 2:
                    break
                connected.close()
            except remote.GatewayUnavailable:
                pass
            time.sleep(0.05)
        assert connected is not None
        yield connected, virtual, device
        connected.close()
    finally:
        process.terminate()
        assert process.wait(10) == 0


def test_files_read_and_change_as_the_device_holds_them(gateway: Tuple[Any, Any, str]) -> None:
    connected, virtual, number = gateway
    device = connected.device(number[:6])
    assert device.rom_text.startswith(number)
    assert (device.family, device.memory_type, device.page_count, device.has_file_structure) == (0x06, 1, 16, True)
    assert [(e.name, e.start_page, e.page_count, e.size) for e in device.listdir("/")] == [("INFO.1", 1, 2, 40)]
    assert device.read_file("/info.1") == INFO
    assert device.free_pages() == 13
    assert device.read_page(1) == packet_page(1, INFO[:28] + b"\x02")

    device.write_file("/NOTE.2", b"a note")
    device.mkdir("/SUB")
    device.write_file("/SUB/A.1", b"inner")
    assert device.rename("/SUB/A.1", "B.3") == "/SUB/B.3"
    device.write_file("/INFO.1", b"replaced", replace=True)
    assert {e.path: e.size for e in device.listdir("/")} == {"/INFO.1": 8, "/NOTE.2": 6, "/SUB": None}
    assert device.stat("/SUB/B.3").size == 5
    device.remove("/SUB/B.3")
    device.rmdir("/SUB")
    assert not device.exists("/SUB/B.3")

    # What the device holds, by the format rules: the root is a chain of
    # packets, 7-byte entries after the first one's 7-byte header, each
    # packet's last byte the next page; INFO.1's first page is a packet of
    # its contents and the continuation byte 0.
    memory = virtual.stop().device(device.rom_text).memory.ljust(16 * 32, b"\xff")
    entries, page, header = {}, 0, 7
    while True:
        data = memory[page * 32 + 1:page * 32 + 1 + memory[page * 32]]
        entries.update({data[i:i + 4]: data[i + 4:i + 7] for i in range(header, len(data) - 1, 7)})
        page, header = data[-1], 0
        if page == 0:
            break
    assert set(entries) == {b"INFO", b"NOTE"}
    start = entries[b"INFO"][1]
    page = memory[start * 32:(start + 1) * 32]
    assert page[0] == 9 and page[1:10] == b"replaced\x00"


def test_failures_raise_the_classes_a_local_bus_raises(gateway: Tuple[Any, Any, str]) -> None:
    connected, _, number = gateway
    device = connected.device(number)
    with pytest.raises(ravo.NotFound) as missing:
        device.read_file("/GONE.1")
    assert "name not in the directory" in str(missing.value)
    assert missing.value.category == "notFound"
    with pytest.raises(ravo.Exists):
        device.write_file("/INFO.1", b"x")
    with pytest.raises(ravo.InvalidName):
        device.read_file("/TOOLONG.1")
    with pytest.raises(ravo.NoDevice):
        connected.device("77")
    with pytest.raises(ravo.Unsupported):
        connected.devices(family=0x01)[0].listdir("/")


def test_events_come_in_order(gateway: Tuple[Any, Any, str]) -> None:
    connected, virtual, _ = gateway
    later = rom(0x06)
    virtual.attach(nvram(later))
    for _ in range(100):
        if len(connected.devices()) == 3:
            break
        time.sleep(0.05)
    virtual.detach(later)
    seen = []
    for event in connected.events(timeout=5):
        if event.rom_text.startswith(later):
            seen.append((event.kind, event.rom_text[:14]))
        if seen and event.kind == "left":
            break
    assert seen == [("arrived", later), ("left", later)]


def test_a_gateway_that_is_not_there_is_said_so(broker: int) -> None:
    with pytest.raises(remote.GatewayUnavailable) as unavailable:
        remote.Gateway(f"mqtt://127.0.0.1:{broker}/ravo/nowhere")
    assert "no gateway ravo/nowhere" in str(unavailable.value)
    with pytest.raises(ValueError):
        remote.Gateway(f"mqtt://user:secret@127.0.0.1:{broker}/ravo/py")

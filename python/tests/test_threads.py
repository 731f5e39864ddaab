"""Threads on buses: a Bus serialises its calls; separate buses on separate
ports work at the same time."""

from __future__ import annotations

import threading

import ravo
from conftest import rom

ROUNDS = 15


def write_read_remove(device: ravo.Device, tag: int, failures: list) -> None:
    try:
        for round_ in range(ROUNDS):
            content = bytes([tag, round_]) * 20
            device.write_file(f"/T{tag}.{round_}", content)
            assert device.read_file(f"/T{tag}.{round_}") == content
            assert [e.name for e in device.listdir()] == [f"T{tag}.{round_}"]
            device.remove(f"/T{tag}.{round_}")
    except BaseException as error:  # reported by the test's thread
        failures.append(error)


def run_together(*work) -> list:
    failures: list = []
    threads = [threading.Thread(target=write_read_remove, args=(*args, failures)) for args in work]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures


def test_two_threads_on_two_buses(open_bus):
    buses = [open_bus([{"rom": rom(0x06)}], port=port)[1] for port in (1, 2)]
    devices = [bus.devices()[0] for bus in buses]
    for device in devices:
        device.format()
    assert run_together((devices[0], 1), (devices[1], 2)) == []
    assert [bus.port for bus in buses] == [1, 2]


def test_two_threads_share_one_bus(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}, {"rom": rom(0x0A)}])
    devices = bus.devices()
    for device in devices:
        device.format()
    assert run_together((devices[0], 1), (devices[1], 2)) == []

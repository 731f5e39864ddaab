"""A pytest plugin with the virtual bus as a fixture.

A pip install enables it by itself (`-p no:ravo.pytest_plugin` leaves it
out); without one, enable it with `pytest -p ravo.pytest_plugin` or with
`pytest_plugins = ["ravo.pytest_plugin"]` in a conftest.py. Enabled in more
than one of these ways it is still one plugin. Then:

    def test_my_script(virtual_bus):
        virtual = virtual_bus("tests/bus.json")
        with ravo.Bus(device=virtual.path) as bus:
            run_my_script(bus)
        assert virtual.stop().device("06").memory.startswith(b"\\x08\\xaa")
"""

from __future__ import annotations

from typing import Callable, Iterator, List, Optional, Union

import pytest

from ravo.sim import Description, VirtualBus

VirtualBusFactory = Callable[..., VirtualBus]


@pytest.fixture
def virtual_bus() -> Iterator[VirtualBusFactory]:
    """Starts virtual buses: call it with a description (a path or a dict)
    and trelsim's options (latency=, realtime=); it returns the running
    VirtualBus. Every bus still running at the end of the test is stopped."""
    started: List[VirtualBus] = []

    def start(description: Description, latency: Optional[Union[int, float, str]] = None,
              realtime: bool = False) -> VirtualBus:
        virtual = VirtualBus(description, latency=latency, realtime=realtime)
        virtual.start()
        started.append(virtual)
        return virtual

    yield start
    for virtual in started:
        if virtual.running:
            virtual.stop()


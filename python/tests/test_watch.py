"""Bus.watch() and the watcher under it: the rules against the client
library's case file (tests/client/cases/watch.json), the shared scenario of
devices coming and going (cases/watch_scenario.json) pass by pass and
through the iterator, the async form, the end of a watch, and the bus's own
state (a program job included) left alone between passes."""

from __future__ import annotations

import asyncio
import json
from datetime import datetime, timedelta, timezone
from pathlib import Path
from typing import Any, Dict, Iterator, List, Tuple

import pytest

import ravo
from ravo.watch import WatchRules, Watcher
from conftest import full_number, packet_programming, rom

CASES = Path(__file__).resolve().parents[2] / "tests" / "client" / "cases"
pytestmark = pytest.mark.skipif(not CASES.exists(), reason="the source tree's case files are not here")


def case_file(name: str) -> Dict[str, Any]:
    return json.loads((CASES / name).read_text(encoding="utf-8"))


# --- the rules ----------------------------------------------------------------

RULE_CASES = case_file("watch.json") if CASES.exists() else {"cases": [], "devices": {}}


@pytest.mark.parametrize("case", RULE_CASES["cases"], ids=lambda case: case["name"])
def test_rules_give_the_events_of_the_case_file(case):
    devices = {name: bytes.fromhex(text) for name, text in RULE_CASES["devices"].items()}
    names = {number: name for name, number in devices.items()}
    options = case.get("options", {})
    family = int(options["family"], 16) if "family" in options else None
    rules = WatchRules(options.get("missingPasses", 2), options.get("alarm", False), family)
    for number, step in enumerate(case["passes"], 1):
        listed = [devices[name] for name in step["listed"]]
        alarmed = [devices[name] for name in step.get("alarmed", [])]
        answering = {devices[name] for name in step["answering"]} if "answering" in step else set(listed)
        alarm_answering = ({devices[name] for name in step["alarmAnswering"]} if "alarmAnswering" in step
                           else set(alarmed))
        looked: List[bytes] = []

        def answers(number: bytes) -> bool:
            looked.append(number)
            return number in answering

        changes = rules.conclude(listed, alarmed, answers, lambda number: number in alarm_answering)
        assert [f"{kind} {names[number]}" for kind, number, _ in changes] == step["events"], f"pass {number}"
        if "looked" in step:
            assert [names[number] for number in sorted(looked)] == step["looked"], f"pass {number}"


def test_rules_need_one_pass_at_least():
    with pytest.raises(ValueError):
        WatchRules(0)


# --- the scenario ---------------------------------------------------------------

class Scenario:
    """cases/watch_scenario.json: its devices by name (a group expanded into
    its devices in order of number) and its steps."""

    def __init__(self) -> None:
        file = case_file("watch_scenario.json")
        self.devices: Dict[str, List[Dict[str, Any]]] = {}
        self.descriptions: Dict[str, str] = {}
        for name, entry in file["devices"].items():
            self.descriptions[name] = entry["description"]
            if "device" in entry:
                self.devices[name] = [entry["device"]]
            else:
                family, count = int(entry["group"]["family"], 16), entry["group"]["count"]
                numbers = [bytes([family]) + serial.to_bytes(6, "little") for serial in range(1, count + 1)]
                self.devices[name] = [{"rom": number.hex().upper()} for number in sorted(numbers)]
        self.start = file["start"]
        self.steps = file["steps"]

    def number(self, device: Dict[str, Any]) -> str:
        return full_number(device["rom"])

    def bus(self) -> Dict[str, Any]:
        return {"devices": [device for name in self.start for device in self.devices[name]]}

    def expected(self, step: Dict[str, Any]) -> List[str]:
        lines = []
        for event in step["events"]:
            kind, name = event.split(" ")
            lines += [f"{kind} {self.number(device)} {self.descriptions[name]}" for device in self.devices[name]]
        return lines

    def apply(self, virtual: Any, step: Dict[str, Any]) -> None:
        """The step's changes through trelsim's control socket; a departure
        part way through a pass is a plain detach here."""
        for change in step["do"]:
            if "attach" in change:
                for device in self.devices[change["attach"]]:
                    virtual.attach(device)
            elif "detach" in change:
                for device in self.devices[change["detach"]]:
                    virtual.detach(device["rom"])
            else:
                for device in self.devices[change["alarm"]]:
                    virtual.set_alarm(device["rom"], change["on"])


def line(event: ravo.Event) -> str:
    device = event.device
    description = f"{device.kind} ({device.part})" if device.known else "family not known"
    return f"{event.kind} {device.rom_text} {description}"


@pytest.fixture
def scenario_bus(virtual_bus) -> Iterator[Tuple[Scenario, Any, ravo.Bus]]:
    scenario = Scenario()
    virtual = virtual_bus(scenario.bus())
    with ravo.Bus(device=virtual.path) as bus:
        yield scenario, virtual, bus


def test_scenario_pass_by_pass(scenario_bus):
    scenario, virtual, bus = scenario_bus
    watcher = Watcher(bus, alarm=True)
    for number, step in enumerate(scenario.steps, 1):
        scenario.apply(virtual, step)
        before = datetime.now(timezone.utc)
        events = watcher.run_pass()
        assert [line(event) for event in events] == scenario.expected(step), f"step {number}"
        assert all(before <= event.time <= datetime.now(timezone.utc) for event in events)
    assert watcher.run_pass() == []
    assert [device.rom_text for device in watcher.present()] == [scenario.number(scenario.devices["A"][0])]


def test_scenario_through_the_iterator(scenario_bus):
    scenario, virtual, bus = scenario_bus
    # The iterator runs the next pass only when asked for the next event, so
    # each step's changes are all made before the pass that sees them.
    events = iter(bus.watch(interval=0.01, alarm=True, timeout=300))
    for number, step in enumerate(scenario.steps, 1):
        scenario.apply(virtual, step)
        expected = scenario.expected(step)
        assert [line(next(events)) for _ in expected] == expected, f"step {number}"


def test_async_watch_and_its_end(virtual_bus):
    first, second = rom(0x06), rom(0x0C)
    virtual = virtual_bus({"devices": [{"rom": first}]})

    async def watch(bus: ravo.Bus) -> List[str]:
        seen = []
        async for event in bus.watch(interval=0.01, timeout=60):
            seen.append(f"{event.kind} {event.device.rom_text[:14]}")
            if event.kind == "present":
                virtual.attach({"rom": second})
            else:
                break
        return seen

    with ravo.Bus(device=virtual.path) as bus:
        assert asyncio.run(watch(bus)) == [f"present {first}", f"arrived {second}"]
        # The watch ended with the loop; the bus goes on as before.
        assert len(bus.devices()) == 2


def test_watch_ends_after_its_timeout(virtual_bus):
    number = rom(0x06)
    virtual = virtual_bus({"devices": [{"rom": number}]})
    with ravo.Bus(device=virtual.path) as bus:
        started = datetime.now(timezone.utc)
        events = list(bus.watch(interval=0.01, timeout=0.3))
        assert [(event.kind, event.device.rom_text[:14]) for event in events] == [("present", number)]
        assert datetime.now(timezone.utc) - started < timedelta(seconds=30)
        with pytest.raises(ValueError):
            bus.watch(interval=-1)
        with pytest.raises(ValueError):
            bus.watch(family=0x100)


@pytest.mark.skipif(not packet_programming(), reason="program jobs need packet programming (port type 5)")
def test_passes_between_the_steps_of_a_program_job_leave_it_open(virtual_bus):
    eprom, other = rom(0x13), rom(0x06)
    virtual = virtual_bus({"adapter": "programmer", "devices": [{"rom": eprom}, {"rom": other}]})
    with ravo.Bus(device=virtual.path) as bus:
        watcher = Watcher(bus)
        device = bus.device(eprom)
        with device.program_job():
            device.format()
            device.write_file("/A.1", b"first")
            assert len(watcher.run_pass()) == 2
            virtual.detach(other)
            assert [event.kind for event in watcher.run_pass()] == ["left"]
            device.write_file("/B.1", b"second")
        assert device.read_file("/A.1") == b"first" and device.read_file("/B.1") == b"second"


def test_a_port_that_stops_answering_raises(virtual_bus):
    virtual = virtual_bus({"devices": [{"rom": rom(0x06)}]})
    with ravo.Bus(device=virtual.path) as bus:
        watcher = Watcher(bus)
        assert len(watcher.run_pass()) == 1
        virtual.stop()
        with pytest.raises(ravo.BusError) as failed:
            watcher.run_pass()
        assert "no adapter answered" in str(failed.value)

"""The package's smoke row of the table of EPROM changes that every front
end makes the same way (tests/support/eprom_scenarios.h; the client's tests
run it whole): a file of an EPROM device replaced in one program job, the
device afterwards as the format rules lay it out. The rows come from the
case file tests/client/cases/eprom_changes.json, which the C++ tests hold
to the table."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from conftest import packet_programming, rom

CASES = Path(__file__).resolve().parents[2] / "tests" / "client" / "cases"
pytestmark = [
    pytest.mark.skipif(not CASES.exists(), reason="the source tree's case files are not here"),
    pytest.mark.skipif(not packet_programming(),
                       reason="program jobs need a driver module that programs whole packets (port type 5)"),
]


def row(name: str) -> dict:
    rows = json.loads((CASES / "eprom_changes.json").read_text(encoding="utf-8"))["rows"]
    return next(r for r in rows if r["name"] == name)


def test_a_replacement_is_programmed_as_the_table_lays_it_out(open_bus):
    change = row("ReplaceAFile")
    virtual, bus = open_bus([{"rom": rom(int(change["family"], 16)), **change["before"]}])
    device = bus.device(change["family"])
    with device.program_job():
        device.write_file(change["path"], bytes.fromhex(change["content"]), replace=True)
    bus.close()
    saved = virtual.stop().devices[0]
    assert saved.memory.rstrip(b"\xff").hex() == change["after"]["memory"]
    assert saved.status.rstrip(b"\xff").hex() == change["after"]["status"]

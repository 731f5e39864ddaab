"""The example scripts of examples/python on the example bus."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples" / "python"
DEMO_BUS = SOURCE / "examples" / "demo-bus.json"

pytestmark = pytest.mark.skipif(not EXAMPLES.exists(), reason="not in the source tree")


def run(script: str, *arguments: str) -> str:
    package = str(Path(__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package, os.environ.get("PYTHONPATH")])))
    done = subprocess.run([sys.executable, str(EXAMPLES / script), *arguments], env=environment,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_listing_shows_every_device_and_file():
    listing = run("list_devices.py", "--virtual", str(DEMO_BUS))
    assert listing.count("\n") >= 5
    for text in ("06A1B2C3D4E5F63C", "/LOGS/", "/LOGS/DAY1.1", "/LOG.100", "add-file"):
        assert text in listing


def test_copy_to_a_device_and_back(tmp_path):
    bus = tmp_path / "bus.json"
    shutil.copyfile(DEMO_BUS, bus)
    note = tmp_path / "note.txt"
    note.write_bytes(b"a note\n")
    run("copy_file.py", str(note), "0C:/NOTE.1", "--virtual", str(bus), "--save")
    back = tmp_path / "back.txt"
    run("copy_file.py", "0C:/NOTE.1", str(back), "--virtual", str(bus))
    assert back.read_bytes() == b"a note\n"
    assert DEMO_BUS.read_bytes() != bus.read_bytes()

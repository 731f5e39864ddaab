#!/usr/bin/env python3
"""Copies a file between the host and a device, or between two devices.

    copy_file.py SOURCE TARGET [--port N] [--device PATH] [--virtual BUS.json [--save]]

A place on a device is ROM:/SUB/NAME.EXT, ROM being the registration number
or a unique prefix of it; anything else is a host file. On an EPROM device the
copy runs as a program job. With --virtual and --save the description file
keeps what the copy changed.
"""

import argparse
import contextlib
import json
import os
import sys
import tempfile
from pathlib import Path
from typing import Optional, Tuple

import ravo
import ravo.sim


def save_description(path: str, description: dict) -> None:
    """Replaces the description file (a link's target) by a new file written
    beside it, so that a failed save leaves the old one and nothing planted
    at a temporary name is followed."""
    target = os.path.realpath(path)
    descriptor, temporary = tempfile.mkstemp(prefix=".save-", dir=os.path.dirname(target))
    try:
        with os.fdopen(descriptor, "w") as out:
            out.write(json.dumps(description, indent=2) + "\n")
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, os.stat(target).st_mode & 0o7777)
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(temporary)
        raise


def device_place(text: str) -> Optional[Tuple[str, str]]:
    """(rom, path) for ROM:/PATH, None for a host file."""
    rom, colon, path = text.partition(":")
    if colon and path.startswith("/") and rom and all(c in "0123456789abcdefABCDEF" for c in rom):
        return rom, path
    return None


def read(bus: ravo.Bus, place: str) -> bytes:
    on_device = device_place(place)
    if on_device is None:
        return Path(place).read_bytes()
    rom, path = on_device
    return bus.device(rom).read_file(path)


def write(bus: ravo.Bus, place: str, data: bytes) -> None:
    on_device = device_place(place)
    if on_device is None:
        Path(place).write_bytes(data)
        return
    rom, path = on_device
    device = bus.device(rom)
    job = device.program_job() if device.is_eprom else contextlib.nullcontext()
    with job:
        device.write_file(path, data)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--port", type=int, default=1)
    parser.add_argument("--device", help="tty or virtual-bus socket that serves the port")
    parser.add_argument("--virtual", help="bus description to serve with trelsim for this run")
    parser.add_argument("--save", action="store_true", help="with --virtual: write the devices back to it")
    arguments = parser.parse_args()
    if arguments.save and not arguments.virtual:
        parser.error("--save needs --virtual")
    virtual = ravo.sim.VirtualBus(arguments.virtual) if arguments.virtual else None
    with contextlib.ExitStack() as stack:
        device_path = stack.enter_context(virtual).path if virtual else arguments.device
        with ravo.Bus(port=arguments.port, device=device_path) as bus:
            data = read(bus, arguments.source)
            write(bus, arguments.target, data)
    if virtual and arguments.save:
        assert virtual.result is not None
        save_description(arguments.virtual, virtual.result.description)
    print(f"copied {len(data)} bytes from {arguments.source} to {arguments.target}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ravo.Error, ravo.sim.SimulatorError, ravo.LibraryNotFound, OSError) as error:
        print(f"copy_file: {error}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/env python3
"""Lists the devices on a bus and the files of every device that holds a
file structure.

    list_devices.py [--port N] [--device PATH]
    list_devices.py --virtual BUS.json      (serves the description with trelsim)
"""

import argparse
import contextlib
import sys

import ravo
import ravo.sim


def print_files(device: ravo.Device) -> None:
    try:
        for directory, _, files in device.walk():
            if directory != "/":
                print(f"    {directory}/")
            for entry in files:
                print(f"    {entry.path:<24} {entry.kind:<13} {entry.page_count} pages")
    except ravo.NotFormatted:
        print("    (not formatted)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1)
    parser.add_argument("--device", help="tty or virtual-bus socket that serves the port")
    parser.add_argument("--virtual", help="bus description to serve with trelsim for this run")
    arguments = parser.parse_args()
    with contextlib.ExitStack() as stack:
        device_path = arguments.device
        if arguments.virtual:
            device_path = stack.enter_context(ravo.sim.VirtualBus(arguments.virtual)).path
        bus = stack.enter_context(ravo.Bus(port=arguments.port, device=device_path))
        for device in bus.devices():
            print(f"{device.rom_text}  {device.description or 'family not known'}")
            if device.has_file_structure:
                print_files(device)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ravo.Error, ravo.sim.SimulatorError, ravo.LibraryNotFound) as error:
        print(f"list_devices: {error}", file=sys.stderr)
        sys.exit(1)

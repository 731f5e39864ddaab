"""Devices, memory and files on a Trel bus, through libravoapi.so.

    import ravo

    with ravo.Bus("/dev/ttyUSB0") as bus:
        for device in bus.devices():
            print(device.rom_text, device.description)
            if device.has_file_structure:
                for entry in device.listdir("/"):
                    print("   ", entry.path, entry.kind)

The library is found through RAVO_LIBRARY, then the library installed with
this package, then the loader's search path. `ravo.sim.VirtualBus` serves a
virtual bus for tests; `ravo.pytest_plugin` offers it as a fixture.
`bus.watch()` reports devices arriving and leaving as `ravo.Event`s.
"""

__version__ = "3.11.8"  # the project's version

from ravo._kept_jobs import kept_job_path
from ravo._library import LibraryNotFound, library_path
from ravo.bus import Bus, default_port_type, driver_version, library_version
from ravo.device import Device, FileInfo
from ravo.errors import (BusError, DeviceLeft, Error, Exists, InvalidArgument, InvalidName, Layer, NoDevice, NoSpace,
                         NotEmpty, NotFormatted, NotFound, ProgramJobError, Protected, SessionError, Terminated,
                         Unsupported)
from ravo.jobs import ProgramJob
from ravo.watch import Event

__all__ = [
    "Bus", "Device", "Event", "FileInfo", "LibraryNotFound", "Layer", "ProgramJob",
    "default_port_type", "driver_version", "kept_job_path", "library_path", "library_version",
    "Error", "BusError", "DeviceLeft", "Exists", "InvalidArgument", "InvalidName", "NoDevice", "NoSpace", "NotEmpty",
    "NotFormatted", "NotFound", "ProgramJobError", "Protected", "SessionError", "Terminated", "Unsupported",
]

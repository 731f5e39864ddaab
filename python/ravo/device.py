"""A device on the bus: its family, its memory, and program jobs for EPROM
devices; the file operations come from FileStructure."""

from __future__ import annotations

import contextlib
import ctypes
import os
from typing import TYPE_CHECKING, Iterator, Optional

from ravo import _records as rec
from ravo._access import bytes_pointer
from ravo._vocabulary import (EPROM_MEMORY, HOLDS_FILE_STRUCTURE, MEMORY_TYPE_TEXTS, ONE_ADDRESS_BYTE_MEMORY,
                              STREAMED_MEMORY)
from ravo._kept_jobs import kept_job_path
from ravo.errors import Error, Layer, ProgramJobError, explained, meaning, refusal
from ravo.files import FileInfo, FileStructure
from ravo.jobs import PathText, ProgramJob, close_job, run_job

if TYPE_CHECKING:
    from ravo.bus import Bus

_PAGE_BUFFER = 64  # the page read stores up to 41 bytes
_READ_MEMORY_COMMAND = 0xF0


class Device(FileStructure):
    """A device found on a Bus. Every operation makes it the port's current
    device first, under the bus's lock.

    Paths are taken as the `ravo` tool takes them: /SUB/NAME.EXT from the
    root, names of 1 to 4 characters, EXT a number (0 to 99 files, 100
    add-files, 101 counter files). On EPROM devices (memory types 2 to 4)
    every change runs inside `with device.program_job():`; the other types
    take changes without one.
    """

    def __init__(self, bus: "Bus", rom: bytes, record: Optional[rec.FamilySpec]) -> None:
        super().__init__(bus, rom)
        description = record.description.decode("ascii", "replace") if record else ""
        fields = (description.split(",", 2) + ["", ""])[:3]
        self.part: str = fields[0]  # part number, as the family table has it
        self.variant: str = fields[1]
        self.kind: str = fields[2]  # what the device is
        self.known = record is not None  # the family table describes the family
        self.page_count = int(record.pageCount) if record else 0
        self.page_length = int(record.pageLength) if record else 0
        self.status_page_count = int(record.statusPageCount) if record else 0
        self.status_page_length = int(record.statusPageLength) if record else 0
        self.memory_type = int(record.memoryType) if record else 0  # 0 to 9

    @classmethod
    def _found(cls, bus: "Bus", rom: bytes) -> "Device":
        """The device rom with its family record (called with the bus locked)."""
        bus.select(rom)
        record = rec.FamilySpec()
        known = bus._call("RavoGetFamilySpec", ctypes.byref(record)) == 1
        return cls(bus, rom, record if known else None)

    # --- what the device is ---------------------------------------------

    @property
    def family(self) -> int:
        return self.rom[0]

    @property
    def description(self) -> str:
        """What the family table says the device is ("" for an unknown family)."""
        return self.kind

    @property
    def can_hold_files(self) -> bool:
        """Whether the family's memory can hold a file structure (types 1 to
        8: 9 has 8-byte pages that are only read)."""
        return self.memory_type in HOLDS_FILE_STRUCTURE

    @property
    def has_file_structure(self) -> bool:
        """Whether the device holds a readable file structure now: False for
        an erased or damaged one, and for a memory that cannot hold one. It
        reads the root directory; a device that left raises."""
        if not self.can_hold_files:
            return False
        operation = f"reading the root directory of {self.rom_text}"
        with self._current(operation):
            try:
                self._entries((), operation)
            except Error as error:
                if error.category == "notFormatted":
                    return False
                raise
        return True

    @property
    def is_eprom(self) -> bool:
        return self.memory_type in EPROM_MEMORY

    def __repr__(self) -> str:
        return f"<ravo.Device {self.rom_text} {self.description or 'family not known'}>"

    # --- memory -------------------------------------------------------------

    def read_page(self, page: int, status: bool = False) -> bytes:
        """The bytes of one data page, or of one status-memory page of an
        EPROM device (as stored: a redirected page is not followed)."""
        return self._read_pages(page, page, status)

    def read_memory(self, status: bool = False) -> bytes:
        """The whole data memory (or status memory), page after page."""
        count = self.status_page_count if status else self.page_count
        if count == 0:
            raise refusal("noStatusMemory" if status else "noDataMemory", f"reading the memory of {self.rom_text}")
        return self._read_pages(0, count - 1, status)

    def _read_pages(self, first: int, last: int, status: bool) -> bytes:
        count = self.status_page_count if status else self.page_count
        memory = "status page" if status else "page"
        operation = f"reading {memory} {first} of {self.rom_text}"
        if not 0 <= first <= last < count:
            raise Error(rec.E_TRANSFER, operation, meaning(rec.E_TRANSFER, Layer.NETWORK),
                        f"the device has {count} {memory}s", "notFound")
        with self._current(operation):
            if not status and self.memory_type in STREAMED_MEMORY:
                return self._read_streamed(first, last, operation)
            length = self.status_page_length if status else self.page_length
            pages = []
            for page in range(first, last + 1):
                buffer = (ctypes.c_uint8 * _PAGE_BUFFER)()
                self._check(self.bus._call("RavoExtendedReadPage", page, bytes_pointer(buffer), 1 if status else 0),
                            f"reading {memory} {page} of {self.rom_text}", Layer.NETWORK, 1)
                pages.append(bytes(buffer[:length]))
            return b"".join(pages)

    def _read_streamed(self, first: int, last: int, operation: str) -> bytes:
        """Memory types without a page read: the plain read command streams
        from the address on."""
        self._check(self.bus._call("RavoAccess"), f"selecting {self.rom_text}", Layer.NETWORK, 1)
        address = first * self.page_length
        command = [_READ_MEMORY_COMMAND, address & 0xFF]
        if self.memory_type != ONE_ADDRESS_BYTE_MEMORY:
            command.append(address >> 8)
        lib, handle = self.bus._lib, self.bus._handle
        block = (ctypes.c_uint8 * len(command))(*command)
        self._check(lib.RavoBlockStream(handle, block, len(command)), operation, Layer.NETWORK)
        pages = []
        for page in range(first, last + 1):
            data = (ctypes.c_uint8 * self.page_length)(*([0xFF] * self.page_length))
            self._check(lib.RavoBlockStream(handle, data, self.page_length),
                        f"reading page {page} of {self.rom_text}", Layer.NETWORK)
            pages.append(bytes(data))
        return b"".join(pages)

    # --- program jobs -----------------------------------------------------

    @contextlib.contextmanager
    def program_job(self) -> Iterator["Device"]:
        """Collects the changes to an EPROM device and programs them in one
        run when the block ends; an exception in the block discards them and
        nothing is programmed. The bus stays locked for the whole block, and
        other devices on the bus cannot be used inside it.

        A run cut part-way (the device left, a transfer failed) raises the
        error of the failure with the job as `error.job`: the structure on
        the device is whole, and `error.job.resume()` (or
        `device.resume_job()`) programs the rest; `error.job.save()` keeps
        it in a file. Until then the device takes no other program job."""
        operation = f"starting a program job for {self.rom_text}"
        if not self.is_eprom:
            raise refusal("noJobNeeded", operation, rom=self.rom_text, type=self.memory_type,
                          kind=MEMORY_TYPE_TEXTS.get(self.memory_type, "unknown"))
        with self._current(operation):
            if self.bus._job_device is not None:
                raise ProgramJobError(None, operation, "a program job is already open")
            self._refuse_while_kept(operation)
            self._require_done(self.bus._call("RavoCreateProgramJob"), operation, Layer.JOB)
            self.bus._job_device = self
            try:
                self._require_packet_programming(operation)
                yield self
            except BaseException:
                close_job(self)
                raise
            run_job(self, f"programming the changes into {self.rom_text}", None)

    def resume_job(self, path: Optional[PathText] = None) -> None:
        """Programs the rest of a program job whose run was cut part-way: the
        one this bus holds for the device (`error.job`), else the one kept in
        `path` (`job.save(path)`), else the one kept where `job.save()` and
        the `ravo` tool keep it. A file that is not a kept job of this device
        is refused; the file is removed once the job is done."""
        with self.bus._lock:
            job = self.bus._cut_jobs.get(self.rom) if path is None else None
            if job is None:
                job = ProgramJob._load(self, path)
                # The job of the file takes the place of one this bus held.
                held = self.bus._cut_jobs.pop(self.rom, None)
                if held is not None:
                    held.finished = True
                self.bus._cut_jobs[self.rom] = job
            job.resume()

    def _refuse_while_kept(self, operation: str) -> None:
        """A new job would make a job cut earlier one that can never run."""
        if self.rom in self.bus._cut_jobs:
            raise refusal("jobPendingHere", operation, rom=self.rom_text)
        file = kept_job_path(self.rom)
        if file is not None and os.path.exists(file):
            raise refusal("jobPending", operation, rom=self.rom_text, file=file)

    def _probe(self) -> int:
        """RavoProgramBlock with no bytes programs nothing and touches no bus:
        -201 when the driver cannot program whole packets, another failure
        when its adapter cannot give programming pulses."""
        bits_per_pass = ctypes.c_int16(8)
        probe = (ctypes.c_uint8 * 1)(0xFF)
        return self.bus._call("RavoProgramBlock", bytes_pointer(probe), 0, 0, ctypes.byref(bits_per_pass))

    def _adapter_cannot_program(self) -> bool:
        """A powered adapter (kind 1) has no programming level, a passive one
        that keeps echoing with RTS dropped (kind 0, variant 0) no voltage."""
        record = rec.AdapterRecord()
        if self.bus._lib.RavoGetAdapterSpec(self.bus._handle, ctypes.byref(record)) != rec.OK:
            return False
        return record.kind == 1 or (record.kind == 0 and record.variant == 0)

    def _programming_refusal(self, packets: bool) -> Optional[str]:
        """Why a job that needs whole packets (or single bytes only) cannot be
        programmed through this port, as the client library finds it."""
        probe = self._probe()
        if probe == rec.E_SESSION:
            return None
        if probe == rec.E_NO_DRIVER and packets:
            return "noPacketProgramming"
        if (probe < 0 and probe != rec.E_NO_DRIVER) or self._adapter_cannot_program():
            return "noProgrammingPulses"
        return None

    def _require_packet_programming(self, operation: str) -> None:
        """A program job writes whole packets; a driver module without that
        entry would stop the run half way."""
        if self._probe() == rec.E_NO_DRIVER:
            raise explained(self._fail(rec.E_NO_DRIVER, operation, Layer.JOB), "noPacketProgramming")


__all__ = ["Device", "FileInfo"]

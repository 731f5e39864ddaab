"""Program jobs whose run was cut part-way, and the run of a program job.

A run that fails with the job still open (the device left, a transfer
failed) leaves the device's structure whole, with part of the job's changes
at most, and the job ready to program the rest. The package never drops
such a job: the error carries it as `error.job`, the Bus keeps it for
`device.resume_job()` as long as the Bus is open, and `job.save()` keeps it
in a file for another Bus or process, or for `ravo resume ROM` (the file's
format and place are the client library's: ravo._kept_jobs).

A run refused because the device changed since the job read it (-23)
programmed nothing and can never succeed: the job is discarded, its file
removed, and the error says the changes must be made again.
"""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Optional, Union

from ravo import _kept_jobs
from ravo import _records as rec
from ravo.errors import Error, Layer, ProgramJobError, added, explained, refusal

if TYPE_CHECKING:
    from ravo.device import Device

PathText = Union[str, "os.PathLike[str]"]


class ProgramJob:
    """A program job cut part-way. `device` is its device, `path` the file
    that keeps it (None until save()); `finished` is True once it is
    programmed whole or discarded."""

    def __init__(self, device: "Device", state: bytes, path: Optional[str] = None) -> None:
        self.device = device
        self.path = path
        self.finished = False
        self._state = state

    @property
    def rom(self) -> bytes:
        return self.device.rom

    @property
    def rom_text(self) -> str:
        return self.device.rom_text

    def resume(self) -> None:
        """Programs the rest of the job. Cut again, it raises with the job
        (kept up to date, in its file too); refused because the device
        changed, it is discarded."""
        operation = f"programming the rest of the kept job into {self.rom_text}"
        bus = self.device.bus
        with self.device._current(operation):
            if self.finished:
                raise ProgramJobError(None, operation, "the job is programmed or discarded already")
            ctypes.memmove(bus._state, self._state, rec.STATE_SIZE_WITH_JOBS)
            # Making the job's device current keeps its job open.
            bus.select(self.rom)
            run_job(self.device, operation, self)

    def save(self, path: Optional[PathText] = None) -> str:
        """Keeps the job in a file (by default where `ravo resume ROM` looks
        for it) and answers its path; from then on the file follows the job:
        rewritten when a resume is cut again, removed when the job is done."""
        operation = f"keeping the program job of {self.rom_text}"
        file = os.fspath(path) if path is not None else _kept_jobs.kept_job_path(self.rom)
        if file is None:
            raise refusal("outputFailed", operation, reason="neither XDG_STATE_HOME nor a home directory is known")
        with self.device.bus._lock:
            if self.finished:
                raise ProgramJobError(None, operation, "the job is programmed or discarded already")
            _kept_jobs.write(file, self.rom, self._state)
            self.path = file
        return file

    def discard(self) -> None:
        """Drops the job and its file: the device keeps what was programmed,
        the rest of the changes are lost."""
        with self.device.bus._lock:
            self._end()

    def _cut(self, state: bytes) -> Optional[Error]:
        """The run was cut again: the job as it left it; the failure to update
        its file, if that failed."""
        self._state = state
        self.device.bus._cut_jobs[self.rom] = self
        if self.path is None:
            return None
        try:
            _kept_jobs.write(self.path, self.rom, state)
        except Error as failure:
            return failure
        return None

    def _end(self) -> None:
        self.finished = True
        if self.device.bus._cut_jobs.get(self.rom) is self:
            del self.device.bus._cut_jobs[self.rom]
        if self.path is not None:
            _kept_jobs.remove(self.path)

    @classmethod
    def _load(cls, device: "Device", path: Optional[PathText]) -> "ProgramJob":
        file = os.fspath(path) if path is not None else _kept_jobs.kept_job_path(device.rom)
        state = _kept_jobs.read(file, device.rom) if file is not None else None
        if state is None:
            raise refusal("noKeptJob", f"resuming the program job of {device.rom_text}", rom=device.rom_text,
                          file=file or "~/.local/state/ravo")
        return cls(device, state, file)

    def __repr__(self) -> str:
        state = "finished" if self.finished else "cut part-way"
        return f"<ravo.ProgramJob {self.rom_text} {state}>"


def close_job(device: "Device") -> None:
    """Clearing the header of the state buffer closes whatever job it holds."""
    device.bus._job_device = None
    ctypes.memset(device.bus._state, 0, rec.STATE_SIZE)


def run_job(device: "Device", operation: str, job: Optional[ProgramJob]) -> None:
    """Programs the job open in the bus's state buffer, the device current and
    the bus locked; `job` is the kept job being resumed, None for a new one."""
    bus = device.bus
    result = bus._call("RavoDoProgramJob")
    # Taken at once: explaining a failure talks to the bus.
    state = bus._state.raw
    if result == rec.OK:
        close_job(device)
        if job is not None:
            job._end()
        return
    error = device._fail(result, operation, Layer.JOB)
    if result == rec.E_CHANGED:
        close_job(device)
        if job is not None:
            job._end()
        raise added(error, "jobChanged")
    if result == rec.E_JOB:
        cause = device._programming_refusal(packets=True)
        if cause is not None:
            # Refused before its first byte: a resumed job stays as it was.
            close_job(device)
            raise explained(error, cause)
    close_job(device)
    if state[0] == 0:  # byte 0: whether a job is open
        raise error
    job = job or ProgramJob(device, state)
    not_saved = job._cut(state)
    raised = added(error, "jobKeptHere")
    if not_saved is not None:
        raised = added(raised, "outputFailed", reason=f"the job's file was not updated: {not_saved.meaning}")
    raised.job = job
    raise raised


__all__ = ["ProgramJob"]

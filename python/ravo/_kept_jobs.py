"""Files that keep a program job whose run was cut part-way, in the format
and at the place of the client library (client/include/ravo_client/
job_keeping.h), so that `ravo resume ROM` finishes a job Python kept and
the package finishes one the tool kept.

The file: 32 bytes of header, then the whole state buffer (11532 bytes).
    0-7    b"RAVOJOB1"
    8      the byte order of the buffer's numbers: b"L" little-endian, b"B" big-endian
    9-11   0
    12-15  the buffer's length, 11532, least significant byte first
    16-23  the job's device, bus order (the buffer holds it at 2500-2507 too)
    24-27  CRC-32 of the buffer (zlib's), least significant byte first
    28-31  0
    32-    the state buffer; its byte 0 is not 0 (a job is open)
The place: $XDG_STATE_HOME/ravo/ROM.job (an absolute XDG_STATE_HOME only),
else ~/.local/state/ravo/ROM.job; the directory owner-only, the file too.
"""

from __future__ import annotations

import os
import struct
import sys
import tempfile
import zlib
from typing import Optional

from ravo._records import STATE_SIZE, STATE_SIZE_WITH_JOBS
from ravo.errors import refusal

_MAGIC = b"RAVOJOB1"
_HEADER = struct.Struct("<8sc3xI8sI4x")
_ORDER = b"L" if sys.byteorder == "little" else b"B"
_FILE_BYTES = _HEADER.size + STATE_SIZE_WITH_JOBS


def kept_job_path(rom: bytes) -> Optional[str]:
    """Where the cut job of the device rom is kept, or would be; None when
    neither XDG_STATE_HOME nor a home directory is known."""
    state = os.environ.get("XDG_STATE_HOME", "")
    if not os.path.isabs(state):
        home = os.path.expanduser("~")
        if not os.path.isabs(home):
            return None
        state = os.path.join(home, ".local", "state")
    return os.path.join(state, "ravo", rom.hex().upper() + ".job")


def encode(rom: bytes, state: bytes) -> bytes:
    return _HEADER.pack(_MAGIC, _ORDER, len(state), rom, zlib.crc32(state)) + state


def decode(data: bytes, path: str, rom: bytes) -> bytes:
    """The state buffer a kept file holds, checked to be a whole job of rom."""
    operation = f"reading the kept job {path}"
    if len(data) != _FILE_BYTES:
        raise refusal("notAKeptJob", operation, file=path)
    magic, order, length, kept_rom, crc = _HEADER.unpack_from(data)
    state = data[_HEADER.size:]
    if (magic != _MAGIC or order != _ORDER or length != STATE_SIZE_WITH_JOBS or crc != zlib.crc32(state)
            or state[0] == 0 or state[STATE_SIZE:STATE_SIZE + 8] != kept_rom):
        raise refusal("notAKeptJob", operation, file=path)
    if kept_rom != rom:
        raise refusal("keptJobOfAnotherDevice", operation, file=path, other=kept_rom.hex().upper(),
                      rom=rom.hex().upper())
    return state


def read(path: str, rom: bytes) -> Optional[bytes]:
    """The state buffer kept in path; None when there is no such file."""
    try:
        with open(path, "rb") as kept:
            data = kept.read(_FILE_BYTES + 1)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise refusal("outputFailed", f"reading the kept job {path}", reason=f"{path}: {error.strerror}") from error
    return decode(data, path, rom)


def write(path: str, rom: bytes, state: bytes) -> None:
    """Replaces the file whole: written under a temporary name in its
    directory, then renamed over it."""
    directory = os.path.dirname(os.path.abspath(path))
    try:
        _make_directories(directory)
        handle, temporary = tempfile.mkstemp(prefix=os.path.basename(path) + ".", dir=directory)  # owner-only
        try:
            with os.fdopen(handle, "wb") as kept:
                kept.write(encode(rom, state))
                kept.flush()
                os.fsync(kept.fileno())
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
    except OSError as error:
        raise refusal("outputFailed", f"keeping the program job in {path}",
                      reason=f"{error.filename or path}: {error.strerror}") from error


def _make_directories(directory: str) -> None:
    """Every missing directory of the path, owner-only."""
    missing = []
    while directory and not os.path.isdir(directory):
        missing.append(directory)
        directory = os.path.dirname(directory)
    for path in reversed(missing):
        os.mkdir(path, 0o700)


def remove(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


__all__ = ["decode", "encode", "kept_job_path", "read", "remove", "write"]

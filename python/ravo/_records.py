"""The records of ravoapi.h as ctypes structures, and the sizes and limits
the package needs from the header."""

import ctypes

STATE_SIZE_WITH_JOBS = 11532  # RAVO_STATE_SIZE_WITH_JOBS: header, port records and the job area
MAX_DEPTH = 10  # RAVO_MAX_DEPTH
PORT_TYPE_SERIAL = 1  # RAVO_PORT_TYPE_SERIAL
FILE_DELIVERED = 204  # RAVO_FILE_DELIVERED


class FileEntry(ctypes.Structure):
    """The 40-byte record of the file operations."""

    _fields_ = [
        ("name", ctypes.c_uint8 * 4),
        ("extension", ctypes.c_uint8),
        ("startPage", ctypes.c_uint8),
        ("pageCount", ctypes.c_uint8),
        ("attribute", ctypes.c_uint8),
        ("bitmap", ctypes.c_uint8 * 32),
    ]


class DirectoryPath(ctypes.Structure):
    _fields_ = [
        ("count", ctypes.c_uint8),
        ("origin", ctypes.c_uint8),
        ("names", (ctypes.c_uint8 * 4) * 255),
    ]


class FamilyProperties(ctypes.Structure):
    _fields_ = [
        ("unused", ctypes.c_uint8),
        ("maxPage", ctypes.c_uint8),
        ("memoryType", ctypes.c_uint8),
        ("bitmapPage", ctypes.c_uint8),
        ("maxStatusPage", ctypes.c_uint8),
        ("overdriveCapable", ctypes.c_uint8),
    ]


class FamilySpec(ctypes.Structure):
    _fields_ = [
        ("pageCount", ctypes.c_uint16),
        ("pageLength", ctypes.c_uint16),
        ("statusPageCount", ctypes.c_uint16),
        ("statusPageLength", ctypes.c_uint16),
        ("overdriveCapable", ctypes.c_uint16),
        ("memoryType", ctypes.c_uint16),
        ("reserved", ctypes.c_uint8 * 52),
        ("description", ctypes.c_char * 50),
    ]


assert ctypes.sizeof(FileEntry) == 40
assert ctypes.sizeof(DirectoryPath) == 2 + 255 * 4
assert ctypes.sizeof(FamilyProperties) == 6
assert ctypes.sizeof(FamilySpec) == 114

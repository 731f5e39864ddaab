"""The records and constants of ravoapi.h as ctypes structures, generated from the
header by "cmake --build build --target result-texts"."""

import ctypes

STATE_SIZE = 2500  # RAVO_STATE_SIZE: the header and the port records
STATE_SIZE_WITH_JOBS = 11532  # RAVO_STATE_SIZE_WITH_JOBS: and the job area
MAX_DEPTH = 10  # RAVO_MAX_DEPTH
PORT_TYPE_SERIAL = 1  # RAVO_PORT_TYPE_SERIAL

# The result codes.
OK = 1
FILE_DELIVERED = 204
E_PORT = -1
E_FAMILY = -2
E_UNSUPPORTED = -3
E_TRANSFER = -4
E_TOO_LONG = -5
E_ADDRESS = -6
E_CHECK = -7
E_BLOCK = -8
E_NOT_SERVED = -9
E_REDIRECTED = -10
E_PROGRAM = -11
E_SLOT = -12
E_JOB = -13
E_NAME = -14
E_PROTECTED = -15
E_FILE_HANDLE = -16
E_PACKET = -17
E_PATH = -18
E_NOT_EMPTY = -19
E_TOO_DEEP = -20
E_NO_JOB = -21
E_PLACEMENT = -22
E_CHANGED = -23
E_TERMINATED = -24
E_SHORTED = -25
E_ADAPTER = -26
E_SESSION = -200
E_NO_DRIVER = -201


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
    """A directory path for RavoChangeDirectory."""

    _fields_ = [
        ("count", ctypes.c_uint8),
        ("origin", ctypes.c_uint8),
        ("names", (ctypes.c_uint8 * 4) * 255),
    ]


class FamilyProperties(ctypes.Structure):
    """Family properties filled by GetFamilySpec."""

    _fields_ = [
        ("unused", ctypes.c_uint8),
        ("maxPage", ctypes.c_uint8),
        ("memoryType", ctypes.c_uint8),
        ("bitmapPage", ctypes.c_uint8),
        ("maxStatusPage", ctypes.c_uint8),
        ("overdriveCapable", ctypes.c_uint8),
    ]


class FamilySpec(ctypes.Structure):
    """Family description filled by RavoGetFamilySpec."""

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


class AdapterRecord(ctypes.Structure):
    """Adapter identification filled by RavoGetAdapterSpec."""

    _fields_ = [
        ("zero", ctypes.c_uint16),
        ("kind", ctypes.c_uint16),
        ("variant", ctypes.c_uint16),
        ("abilities", ctypes.c_uint16),
        ("lineRate", ctypes.c_uint32),
        ("reserved", ctypes.c_uint8 * 52),
        ("text", ctypes.c_char * 28),
    ]


assert ctypes.sizeof(FileEntry) == 40
assert ctypes.sizeof(DirectoryPath) == 1022
assert ctypes.sizeof(FamilyProperties) == 6
assert ctypes.sizeof(FamilySpec) == 114
assert ctypes.sizeof(AdapterRecord) == 92

"""What the package knows of devices and their file structure, generated from the
client's rules (client/vocabulary.cpp, client/file_rules.cpp) by
"cmake --build build --target result-texts"."""

from typing import Dict, FrozenSet, Tuple

# Memory types, and the groups they fall in.
HIGHEST_MEMORY_TYPE = 9
HOLDS_FILE_STRUCTURE: FrozenSet[int] = frozenset({1, 2, 3, 4, 5, 6, 7, 8})
WRITABLE_MEMORY: FrozenSet[int] = frozenset({1, 5, 6, 7, 8})
EPROM_MEMORY: FrozenSet[int] = frozenset({2, 3, 4})
PAGE_COUNTERS: FrozenSet[int] = frozenset({6})
# Read with the plain memory read command, which streams from the address on.
STREAMED_MEMORY: FrozenSet[int] = frozenset({1, 5, 7})
ONE_ADDRESS_BYTE_MEMORY = 5
MEMORY_TYPE_TEXTS: Dict[int, str] = {
    0: "no memory",
    1: "NVRAM",
    2: "EPROM, CRC-8",
    3: "EPROM, CRC-16",
    4: "EPROM, CRC-16, small",
    5: "single-page NVRAM",
    6: "NVRAM with page counters",
    7: "EEPROM",
    8: "EEPROM, 256 pages",
    9: "8-byte pages, read only",
}

# Extensions and the kinds of entry.
HIGHEST_ORDINARY_EXTENSION = 99
ADD_FILE_EXTENSION = 100
COUNTER_FILE_EXTENSION = 101
HIGHEST_FILE_EXTENSION = 101
DIRECTORY_EXTENSION = 127
FILE_KIND = "file"
KIND_TEXTS: Dict[int, str] = {
    100: "add-file",
    101: "counter file",
    127: "directory",
}

# Pages and the largest file.
PAGE_BYTES = 32
PAGE_CONTENT_BYTES = 28
MOST_PAGES = 256
MAX_FILE_BYTES = 7168
COUNTER_FILE_BYTES = 28

# Names.
NAME_LENGTH = 4
NAME_SYMBOLS = " !#$%&'-@^_`{}~"
# Names for the new contents of a replaced file, in the order they are tried.
TEMPORARY_NAMES: Tuple[bytes, ...] = (
    b"~NEW",
    b"~N11",
    b"~N12",
    b"~N13",
    b"~N14",
    b"~N15",
    b"~N16",
    b"~N17",
    b"~N18",
    b"~N19",
    b"~N21",
    b"~N22",
    b"~N23",
    b"~N24",
    b"~N25",
    b"~N26",
    b"~N27",
    b"~N28",
    b"~N29",
    b"~N31",
    b"~N32",
    b"~N33",
    b"~N34",
    b"~N35",
    b"~N36",
    b"~N37",
    b"~N38",
    b"~N39",
    b"~N41",
    b"~N42",
    b"~N43",
    b"~N44",
    b"~N45",
    b"~N46",
    b"~N47",
    b"~N48",
    b"~N49",
    b"~N51",
    b"~N52",
    b"~N53",
    b"~N54",
    b"~N55",
    b"~N56",
    b"~N57",
    b"~N58",
    b"~N59",
    b"~N61",
    b"~N62",
    b"~N63",
    b"~N64",
    b"~N65",
    b"~N66",
    b"~N67",
    b"~N68",
    b"~N69",
    b"~N71",
    b"~N72",
    b"~N73",
    b"~N74",
    b"~N75",
    b"~N76",
    b"~N77",
    b"~N78",
    b"~N79",
    b"~N81",
    b"~N82",
    b"~N83",
    b"~N84",
    b"~N85",
    b"~N86",
    b"~N87",
    b"~N88",
    b"~N89",
    b"~N91",
    b"~N92",
    b"~N93",
    b"~N94",
    b"~N95",
    b"~N96",
    b"~N97",
    b"~N98",
    b"~N99",
)

# Ports and their types.
HIGHEST_PORT = 15
HIGHEST_PORT_TYPE = 15
PORT_TYPE_SERIAL = 1
PORT_TYPE_FAST = 5
DRIVER_NAMES: Dict[int, str] = {
    1: "ravoser",
    5: "ravoact",
}

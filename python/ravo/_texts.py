"""The texts of the library's result codes, generated from the ravo tool's table
(tools/ravo/result_texts.cpp) by "cmake --build build --target result-texts"."""

from typing import Dict

# Every meaning of each code.
RESULT_TEXTS: Dict[int, str] = {
    1: "done",
    0: "not found, not done or no",
    204: "a directory record was delivered",
    -1: "port not set up, no session could be started, or a check failed below",
    -2: "family not known, current number unreadable, or access not allowed",
    -3: "operation not supported, or structure damaged or unreadable",
    -4: "page beyond the device, transfer failed or bad packet; buffer too short",
    -5: "packet too long, or all open-file records in use",
    -6: "address past the memory, or name not in the directory",
    -7: "check code or echo wrong, or name already exists",
    -8: "block longer than 1024 bytes, or file handle not open",
    -9: "memory type not served, no current number, or device refused",
    -10: "page redirected, or not enough free pages",
    -11: "EPROM byte cannot take the value, or packet write failed",
    -12: "slot characters not echoed, or write to a file opened for reading",
    -13: "bad kind or operation, no job area, or programming failed",
    -14: "name or extension invalid",
    -15: "file protected by its attribute",
    -16: "file handle not 0 to 3, or not open",
    -17: "port not set up or another packet failure",
    -18: "bad directory path",
    -19: "directory not empty",
    -20: "directory too deep",
    -21: "EPROM device written without a program job for it",
    -22: "a page of the program job cannot be placed",
    -24: "add-file already terminated",
    -25: "the bus is shorted",
    -26: "the adapter stopped answering, and did not answer a master reset either",
    -200: "session not valid, or no port record in the state buffer",
    -201: "no driver module for the port type, or entry missing",
}

# The part of a code's text that applies in a layer, by the layer's name.
LAYER_TEXTS: Dict[str, Dict[int, str]] = {
    "session": {
        0: "no session could be started",
        -1: "no session could be started",
    },
    "network": {
        -1: "port not set up",
        -3: "operation not supported",
        -4: "page beyond the device, transfer failed or bad packet",
        -5: "packet too long",
        -6: "address past the memory",
        -7: "check code or echo wrong",
        -8: "block longer than 1024 bytes",
        -10: "page redirected",
        -11: "EPROM byte cannot take the value",
        -12: "slot characters not echoed",
    },
    "files": {
        -1: "a check failed below",
        -3: "structure damaged or unreadable",
        -4: "buffer too short",
        -5: "all open-file records in use",
        -6: "name not in the directory",
        -7: "name already exists",
        -8: "file handle not open",
        -10: "not enough free pages",
        -11: "packet write failed",
        -12: "write to a file opened for reading",
    },
    "job": {
        -1: "a check failed below",
        -3: "structure damaged or unreadable",
        -4: "buffer too short",
        -5: "all open-file records in use",
        -6: "name not in the directory",
        -7: "name already exists",
        -8: "file handle not open",
        -10: "not enough free pages",
        -11: "packet write failed",
        -12: "write to a file opened for reading",
        -9: "no current number",
    },
}

"""Finding and loading libravoapi.so, with the argument and result types of
every function the package calls."""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import List, Optional

from ravo import _records as rec

LIBRARY_NAME = "libravoapi.so"
LIBRARY_VARIABLE = "RAVO_LIBRARY"
INSTALLED_DIRS_FILE = "installed_dirs.txt"  # written by cmake --install

_loaded: Optional[ctypes.CDLL] = None
_loaded_path: Optional[str] = None
_load_lock = threading.Lock()


class LibraryNotFound(OSError):
    """No libravoapi.so could be loaded; the message lists every place tried."""


def installed_dir(kind: str) -> Optional[str]:
    """Where `cmake --install` put the library ("library") or trelsim
    ("programs") together with this package; None for a package used from
    the source tree or installed by pip."""
    try:
        lines = (Path(__file__).parent / INSTALLED_DIRS_FILE).read_text(encoding="utf-8").splitlines()
    except OSError:
        return None
    for line in lines:
        key, _, value = line.partition(" ")
        if key == kind and value:
            return value
    return None


def _candidates() -> List[str]:
    """Where the library is looked for, in order."""
    found: List[str] = []
    configured = os.environ.get(LIBRARY_VARIABLE)
    if configured:
        found.append(configured)
    installed = installed_dir("library")
    if installed:
        found.append(str(Path(installed) / LIBRARY_NAME))
    # A bare name: the dynamic loader's own search path.
    found.append(LIBRARY_NAME)
    return found


def _declare(lib: ctypes.CDLL) -> None:
    i16, i32, vp = ctypes.c_int16, ctypes.c_int32, ctypes.c_void_p
    u8p, i16p = ctypes.POINTER(ctypes.c_uint8), ctypes.POINTER(ctypes.c_int16)
    entry = ctypes.POINTER(rec.FileEntry)
    signatures = {
        "Get_Version": [ctypes.c_char_p],
        "RavoExtendedStartSession": [i16, i16, vp],
        "RavoEndSession": [i32],
        "RavoGetTypeVersion": [i16, ctypes.c_char_p],
        "RavoPortSetup": [i32],
        "RavoGetAdapterSpec": [i32, ctypes.POINTER(rec.AdapterRecord)],
        "RavoCRC": [i16, u8p, ctypes.c_uint16, i16],
        "RavoBlockStream": [i32, u8p, i16],
        "RavoFirst": [i32, vp],
        "RavoNext": [i32, vp],
        "RavoFirstAlarm": [i32, vp],
        "RavoNextAlarm": [i32, vp],
        "RavoFamilySearchSetup": [i32, vp, i16],
        "RavoRom": [i32, vp, i16p],
        "RavoAccess": [i32, vp],
        "RavoStrongAccess": [i32, vp],
        "RavoStrongAlarmAccess": [i32, vp],
        "RavoTouchReset": [i32],
        "GetFamilySpec": [i32, vp, ctypes.POINTER(rec.FamilyProperties)],
        "RavoGetFamilySpec": [i32, vp, ctypes.POINTER(rec.FamilySpec)],
        "RavoExtendedReadPage": [i32, vp, i16, u8p, i16],
        "RavoProgramBlock": [i32, vp, u8p, i16, i16, i16p],
        "RavoFormat": [i32, vp],
        "RavoOpenFile": [i32, vp, entry],
        "RavoReadFile": [i32, vp, i16, u8p, i16],
        "RavoCloseFile": [i32, vp, i16],
        "RavoFirstFile": [i32, vp, entry],
        "RavoNextFile": [i32, vp, entry],
        "RavoChangeDirectory": [i32, vp, i16, ctypes.POINTER(rec.DirectoryPath)],
        "RavoCreateFile": [i32, vp, i16p, entry],
        "RavoWriteFile": [i32, vp, i16, u8p, i16],
        "RavoDeleteFile": [i32, vp, entry],
        "RavoDirectoryMR": [i32, vp, i16, u8p],
        "RavoReNameFile": [i32, vp, i16, entry],
        "RavoAttribute": [i32, vp, i16, entry],
        "RavoCreateProgramJob": [i32, vp],
        "RavoDoProgramJob": [i32, vp],
        "RavoWriteAddFile": [i32, vp, i16, i16, i16, u8p, i16],
        "RavoTerminateAddFile": [i32, vp, entry],
    }
    for name, arguments in signatures.items():
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = i32


def _mapped_path(candidate: str) -> str:
    """The file the loader mapped for candidate (a bare name resolves to a path)."""
    if os.sep in candidate:
        return os.path.realpath(candidate)
    try:
        with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                path = line.rstrip("\n").split(maxsplit=5)[-1]
                if os.path.basename(path).startswith(candidate):
                    return path
    except OSError:
        pass
    return candidate


def library() -> ctypes.CDLL:
    """The loaded library, loaded on first use.

    Tried in order: the file that RAVO_LIBRARY names, the library installed
    with this package, and libravoapi.so on the loader's search path.
    """
    global _loaded, _loaded_path
    with _load_lock:
        if _loaded is not None:
            return _loaded
        failures = []
        for candidate in _candidates():
            try:
                lib = ctypes.CDLL(candidate)
            except OSError as error:
                failures.append(f"  {candidate}: {error}")
                continue
            _declare(lib)
            _loaded, _loaded_path = lib, _mapped_path(candidate)
            return lib
        raise LibraryNotFound(
            f"{LIBRARY_NAME} could not be loaded; tried:\n" + "\n".join(failures) +
            f"\nSet {LIBRARY_VARIABLE} to the library's path (for a build tree: build/lib/{LIBRARY_NAME}).")


def library_path() -> str:
    """Where the loaded library came from (loads it first)."""
    library()
    assert _loaded_path is not None
    return _loaded_path

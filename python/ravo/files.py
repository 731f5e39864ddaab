"""The file structure kept in a device's memory: paths as the `ravo` tool
takes them (/SUB/NAME.EXT), directories, files, add-files and counter files."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Callable, Iterator, List, Tuple

from ravo import _records as rec
from ravo import paths
from ravo._access import DeviceAccess, bytes_pointer
from ravo.errors import InvalidName, Layer, NoSpace, NotFound, meaning

PAGE_CONTENT = 28  # content bytes a page of a file holds
MAX_FILE_BYTES = 256 * PAGE_CONTENT
COUNTER_BYTES = 8  # follow a counter file's content when it is read
_MAX_LISTING = 2048  # a directory of a 256-page device holds about a thousand entries

_KINDS = {paths.DIRECTORY_EXTENSION: "directory", paths.ADD_FILE_EXTENSION: "add-file",
          paths.COUNTER_FILE_EXTENSION: "counter file"}


@dataclass(frozen=True)
class FileInfo:
    """An entry of a directory."""

    path: str  # /SUB/NAME.EXT
    name: str  # NAME.EXT, or NAME for a directory
    extension: int  # 0-99 files, 100 add-file, 101 counter file, 127 directory
    start_page: int
    page_count: int  # 0 for a directory, and for an add-file that is not yet terminated
    attribute: int  # 0; 1 protected file; 2 flagged directory

    @property
    def kind(self) -> str:
        """One of: file, add-file, counter file, directory."""
        return _KINDS.get(self.extension, "file")

    @property
    def is_dir(self) -> bool:
        return self.extension == paths.DIRECTORY_EXTENSION

    @property
    def protected(self) -> bool:
        return self.attribute != 0


def _join(directory: str, name: str) -> str:
    return (directory.rstrip("/") or "") + "/" + name


def _entry(name: bytes, extension: int) -> rec.FileEntry:
    entry = rec.FileEntry()
    entry.name[:] = list(name)
    entry.extension = extension
    return entry


def _is_dot_record(entry: rec.FileEntry) -> bool:
    return entry.extension == paths.DIRECTORY_EXTENSION and bytes(entry.name) in (b".   ", b"..  ")



class FileStructure(DeviceAccess):
    """The file operations of a device."""

    page_count: int  # set by Device

    # --- reading the file structure -----------------------------------------

    def listdir(self, path: str = "/") -> List[FileInfo]:
        """The entries of a directory (without "." and "..")."""
        directory = paths.parse_directory_path(path, f"listing {path}")
        operation = f"listing {path}"
        with self._current(operation):
            names = directory.directories if directory.name is None else directory.directories + (directory.name,)
            return self._list(names, "/" if directory.is_root else path.rstrip("/"), operation)

    def _list(self, directories: Tuple[bytes, ...], text: str, operation: str) -> List[FileInfo]:
        self._change_directory(directories, operation)
        entries: List[FileInfo] = []
        entry = rec.FileEntry()
        result = self._check(self.bus._call("RavoFirstFile", ctypes.byref(entry)), operation)
        while result > 0 and len(entries) < _MAX_LISTING:
            if not _is_dot_record(entry):
                name = paths.entry_text(bytes(entry.name), entry.extension)
                entries.append(FileInfo(_join(text, name), name, entry.extension, entry.startPage,
                                        entry.pageCount, entry.attribute))
            result = self._check(self.bus._call("RavoNextFile", ctypes.byref(entry)), operation)
        return entries

    def walk(self, top: str = "/") -> Iterator[Tuple[str, List[FileInfo], List[FileInfo]]]:
        """Like os.walk: (directory path, its directories, its files) for top
        and every directory below it, top first."""
        entries = self.listdir(top)
        directories = [entry for entry in entries if entry.is_dir]
        yield (top, directories, [entry for entry in entries if not entry.is_dir])
        for directory in directories:
            yield from self.walk(directory.path)

    def stat(self, path: str) -> FileInfo:
        """The entry of a file or directory."""
        parsed = paths.parse_path(path, f"looking up {path}")
        if parsed.is_root:
            return FileInfo("/", "", paths.DIRECTORY_EXTENSION, 0, 0, 0)
        assert parsed.name is not None
        extension = paths.DIRECTORY_EXTENSION if parsed.extension is None else parsed.extension
        wanted = paths.entry_text(parsed.name, extension)
        operation = f"looking up {path}"
        with self._current(operation):
            parent = "/" + "/".join(paths.name_text(name) for name in parsed.directories)
            for entry in self._list(parsed.directories, parent, operation):
                if entry.name == wanted and entry.extension == extension:
                    return entry
        raise NotFound(-6, operation, meaning(-6, Layer.FILES))

    def exists(self, path: str) -> bool:
        try:
            self.stat(path)
        except NotFound:
            return False
        return True

    def read_file(self, path: str) -> bytes:
        """The content of a file. An add-file that is not yet terminated reads
        up to its last byte that is not 0xFF (the erased value)."""
        data, _ = self._read_with_counter(path)
        return data

    def read_counter(self, path: str) -> int:
        """The page counter of a counter file (extension 101)."""
        parsed = paths.parse_file_path(path, f"reading {path}")
        if parsed.extension != paths.COUNTER_FILE_EXTENSION:
            raise InvalidName(-14, f"reading the counter of {path}", meaning(-14, Layer.FILES),
                              "only counter files (extension 101) have a counter")
        _, counter = self._read_with_counter(path)
        return int.from_bytes(counter[:4], "little")

    def _read_with_counter(self, path: str) -> Tuple[bytes, bytes]:
        operation = f"reading {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None and parsed.extension is not None
        with self._current(operation):
            self._change_directory(parsed.directories, operation)
            entry = _entry(parsed.name, parsed.extension)
            handle = self._check(self.bus._call("RavoOpenFile", ctypes.byref(entry)), f"opening {path}")
            buffer = (ctypes.c_uint8 * (MAX_FILE_BYTES + COUNTER_BYTES))()
            length = self.bus._call("RavoReadFile", handle, bytes_pointer(buffer), len(buffer))
            self.bus._call("RavoCloseFile", handle)
            self._check(length, operation)
            data = bytes(buffer[:length])
            counter = bytes(buffer[length:length + COUNTER_BYTES])
            if parsed.extension == paths.ADD_FILE_EXTENSION and self._is_open_add_file(parsed):
                data = data.rstrip(b"\xff")
            return data, counter

    def _is_open_add_file(self, parsed: paths.DevicePath) -> bool:
        """An add-file grows while its entry counts no pages."""
        assert parsed.name is not None and parsed.extension is not None
        wanted = paths.entry_text(parsed.name, parsed.extension)
        for entry in self._list(parsed.directories, parsed.text, f"reading {parsed.text}"):
            if entry.name == wanted:
                return entry.page_count == 0
        return False

    def free_pages(self) -> int:
        """Pages the page bitmap marks free."""
        operation = f"reading the page bitmap of {self.rom_text}"
        with self._current(operation):
            self._change_directory((), operation)
            entry = rec.FileEntry()
            entry.bitmap[:] = [0xFF] * 32
            self._check(self.bus._call("RavoFirstFile", ctypes.byref(entry)), operation)
            bitmap = bytes(entry.bitmap)
        used = sum(bitmap[page // 8] >> (page % 8) & 1 for page in range(self.page_count))
        return self.page_count - used

    # --- changing the file structure ------------------------------------------

    def _change(self, operation: str, directories: Tuple[bytes, ...], work: Callable[[], None]) -> None:
        """Runs work in the directory, with this device current."""
        with self._current(operation):
            self._change_directory(directories, operation)
            work()

    def _change_once(self, operation: str, directories: Tuple[bytes, ...], function: str, *arguments: object) -> None:
        """A change made by one call that answers 1 when done."""
        self._change(operation, directories,
                     lambda: self._require_done(self.bus._call(function, *arguments), operation))

    def write_file(self, path: str, data: bytes) -> None:
        """Writes a new file (the name must not exist yet). A counter file
        (extension 101) holds at most 28 bytes."""
        operation = f"writing {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None and parsed.extension is not None
        if parsed.extension == paths.ADD_FILE_EXTENSION:
            raise InvalidName(-14, operation, meaning(-14, Layer.FILES), f"'{path}' is an add-file: use append()")
        data = bytes(data)
        if len(data) > MAX_FILE_BYTES:
            raise NoSpace(-10, operation, meaning(-10, Layer.FILES),
                          f"{len(data)} bytes are more than a file can hold ({MAX_FILE_BYTES})")
        name, extension = parsed.name, parsed.extension

        def work() -> None:
            entry = _entry(name, extension)
            room = ctypes.c_int16(0)
            handle = self._check(self.bus._call("RavoCreateFile", ctypes.byref(room), ctypes.byref(entry)),
                                 f"creating {path}")
            content = (ctypes.c_uint8 * max(len(data), 1))(*data)
            written = self.bus._call("RavoWriteFile", handle, bytes_pointer(content), len(data))
            if written < 0:
                self.bus._call("RavoCloseFile", handle)
            self._check(written, operation)

        self._change(operation, parsed.directories, work)

    def append(self, path: str, data: bytes) -> None:
        """Appends to an add-file (extension 100) of an EPROM device, making it
        on the first append. Trailing 0xFF bytes cannot be told from erased
        positions, so the next append writes over them."""
        operation = f"appending to {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None
        if parsed.extension != paths.ADD_FILE_EXTENSION:
            raise InvalidName(-14, operation, meaning(-14, Layer.FILES), f"'{path}' is not an add-file (extension 100)")
        data = bytes(data)
        if not data or len(data) > MAX_FILE_BYTES:
            raise ValueError(f"append takes 1 to {MAX_FILE_BYTES} bytes, not {len(data)}")
        name = parsed.name

        def work() -> None:
            entry = _entry(name, paths.ADD_FILE_EXTENSION)
            handle = self.bus._call("RavoOpenFile", ctypes.byref(entry))
            if handle == -6:  # not there yet: the first append makes it
                room = ctypes.c_int16(0)
                entry = _entry(name, paths.ADD_FILE_EXTENSION)
                handle = self.bus._call("RavoCreateFile", ctypes.byref(room), ctypes.byref(entry))
            self._check(handle, f"opening {path}", Layer.JOB)
            content = (ctypes.c_uint8 * len(data))(*data)
            written = self.bus._call("RavoWriteAddFile", handle, 1, 0, bytes_pointer(content), len(data))
            self.bus._call("RavoCloseFile", handle)
            self._check(written, operation, Layer.JOB)

        self._change(operation, parsed.directories, work)

    def terminate(self, path: str) -> None:
        """Ends the growth of an add-file for good: from then on it reads like
        any other file."""
        operation = f"terminating {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None and parsed.extension is not None
        entry = _entry(parsed.name, parsed.extension)
        self._change(operation, parsed.directories,
                     lambda: self._require_done(self.bus._call("RavoTerminateAddFile", ctypes.byref(entry)),
                                                operation, Layer.JOB))

    def remove(self, path: str) -> None:
        """Removes a file."""
        operation = f"removing {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None and parsed.extension is not None
        entry = _entry(parsed.name, parsed.extension)
        self._change_once(operation, parsed.directories, "RavoDeleteFile", ctypes.byref(entry))

    def mkdir(self, path: str) -> None:
        """Makes a directory (its parent must exist)."""
        self._make_or_remove_directory(path, make=True)

    def rmdir(self, path: str) -> None:
        """Removes an empty directory."""
        self._make_or_remove_directory(path, make=False)

    def _make_or_remove_directory(self, path: str, make: bool) -> None:
        operation = f"{'making' if make else 'removing'} directory {path}"
        parsed = paths.parse_directory_path(path, operation)
        if parsed.is_root:
            raise InvalidName(-18, operation, meaning(-18, Layer.FILES), "the root directory is not made or removed")
        assert parsed.name is not None
        name = (ctypes.c_uint8 * 4)(*parsed.name)
        self._change_once(operation, parsed.directories, "RavoDirectoryMR", 0 if make else 1, name)

    def rename(self, path: str, new_name: str) -> None:
        """Gives a file a new NAME.EXT in its directory. An add-file keeps
        extension 100, and no other file can take it."""
        operation = f"renaming {path} to {new_name}"
        parsed = paths.parse_file_path(path, operation)
        if "/" in new_name:
            raise InvalidName(-14, operation, meaning(-14, Layer.FILES), "the new name is a bare NAME.EXT")
        renamed = paths.parse_file_path(new_name, operation)
        assert parsed.name is not None and parsed.extension is not None
        assert renamed.name is not None and renamed.extension is not None
        old, new = _entry(parsed.name, parsed.extension), _entry(renamed.name, renamed.extension)

        def work() -> None:
            handle = self._check(self.bus._call("RavoOpenFile", ctypes.byref(old)), f"opening {path}")
            result = self.bus._call("RavoReNameFile", handle, ctypes.byref(new))
            if result != 1:
                self.bus._call("RavoCloseFile", handle)
            self._require_done(result, operation)

        self._change(operation, parsed.directories, work)

    def set_protected(self, path: str, protected: bool = True) -> None:
        """Sets or clears the attribute of a file (protected from removal) or
        of a directory (flagged)."""
        operation = f"{'setting' if protected else 'clearing'} the attribute of {path}"
        parsed = paths.parse_path(path, operation)
        if parsed.is_root:
            raise InvalidName(-14, operation, meaning(-14, Layer.FILES), "the root directory has no attribute")
        assert parsed.name is not None
        is_directory = parsed.extension is None
        extension = paths.DIRECTORY_EXTENSION if is_directory else parsed.extension
        assert extension is not None
        attribute = (2 if is_directory else 1) if protected else 0
        entry = _entry(parsed.name, extension)
        self._change_once(operation, parsed.directories, "RavoAttribute", attribute, ctypes.byref(entry))

    def format(self) -> None:
        """Lays down an empty file structure: every file on the device is lost."""
        operation = f"formatting {self.rom_text}"
        with self._current(operation):
            self._require_done(self.bus._call("RavoFormat"), operation)

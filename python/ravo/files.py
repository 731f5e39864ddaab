"""The file structure kept in a device's memory: paths as the `ravo` tool
takes them (/SUB/NAME.EXT), directories, files, add-files and counter files.
The operations follow the client library's (client/files.cpp): a listing
reads each file once for its exact size, a replacement writes the new
contents under a temporary name before the old file gives way, and an
append cut short can be completed."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Callable, Iterator, List, Optional, Tuple

from ravo import _records as rec
from ravo import paths
from ravo._access import DeviceAccess, bytes_pointer
from ravo._rules import choose_temporary_name, free_pages_of, resume_from
from ravo._vocabulary import (ADD_FILE_EXTENSION, COUNTER_FILE_BYTES, COUNTER_FILE_EXTENSION, DIRECTORY_EXTENSION,
                              FILE_KIND, KIND_TEXTS, MAX_FILE_BYTES, PAGE_CONTENT_BYTES)
from ravo.errors import Error, InvalidName, Layer, argument_refused, error_for, explained, meaning, refusal

COUNTER_BYTES = 8  # follow a counter file's content when it is read
_MAX_LISTING = 2048  # a directory of a 256-page device holds about a thousand entries
_ERASED = 0xFF
_AT_OFFSET, _APPEND = 0, 1  # modes of RavoWriteAddFile: ANDed in at an offset; after the last byte
_PROTECTED_FILE, _FLAGGED_DIRECTORY = 1, 2

PAGE_CONTENT = PAGE_CONTENT_BYTES  # content bytes a page of a file holds, as the package has named it


@dataclass(frozen=True)
class FileInfo:
    """An entry of a directory."""

    path: str  # /SUB/NAME.EXT
    name: str  # NAME.EXT, or NAME for a directory
    extension: int  # 0-99 files, 100 add-file, 101 counter file, 127 directory
    start_page: int
    page_count: int  # 0 for a directory, and for an add-file that is not yet terminated
    attribute: int  # 0; 1 protected file; 2 flagged directory
    size: Optional[int] = None  # a file's content bytes; None for a directory or a file that does not read
    counter: Optional[int] = None  # a counter file's page counter

    @property
    def kind(self) -> str:
        """One of: file, add-file, counter file, directory."""
        return KIND_TEXTS.get(self.extension, FILE_KIND)

    @property
    def is_dir(self) -> bool:
        return self.extension == DIRECTORY_EXTENSION

    @property
    def protected(self) -> bool:
        return self.attribute != 0


def _entry(name: bytes, extension: int) -> rec.FileEntry:
    entry = rec.FileEntry()
    entry.name[:] = list(name)
    entry.extension = extension
    return entry


def _is_dot_record(entry: rec.FileEntry) -> bool:
    return entry.extension == DIRECTORY_EXTENSION and bytes(entry.name) in (b".   ", b"..  ")


def _is_open_add_file(entry: rec.FileEntry) -> bool:
    """An add-file grows while its entry counts no pages."""
    return entry.extension == ADD_FILE_EXTENSION and entry.pageCount == 0


def _names(entry: rec.FileEntry, name: bytes, extension: int) -> bool:
    """The library compares names without the case of the stored name."""
    return entry.extension == extension and bytes(entry.name).upper() == name


def _bytes_of(data: object) -> bytes:
    """File content: bytes or another bytes-like object (an int would make
    that many zero bytes, a str has no one encoding)."""
    try:
        return bytes(memoryview(data))  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"the content must be bytes or another bytes-like object, not {type(data).__name__}") from None


def _check_write(path: paths.DevicePath, size: int, operation: str) -> None:
    if path.extension == ADD_FILE_EXTENSION:
        raise argument_refused("useAppend", operation, path=path.text)
    most = COUNTER_FILE_BYTES if path.extension == COUNTER_FILE_EXTENSION else MAX_FILE_BYTES
    if size > most:
        raise argument_refused("fileTooLong", operation, size=size, most=most)


def _check_append(path: paths.DevicePath, size: int, operation: str) -> None:
    if path.extension != ADD_FILE_EXTENSION:
        raise argument_refused("notAnAddFile", operation, path=path.text, extension=ADD_FILE_EXTENSION)
    if size == 0:
        raise argument_refused("nothingToAppend", operation, path=path.text)
    if size > MAX_FILE_BYTES:
        raise argument_refused("fileTooLong", operation, size=size, most=MAX_FILE_BYTES)


def _check_rename(path: paths.DevicePath, new_name: paths.DevicePath, operation: str) -> None:
    for kept, cause in ((ADD_FILE_EXTENSION, "addFileKeepsExtension"),
                        (COUNTER_FILE_EXTENSION, "counterFileKeepsExtension")):
        if (path.extension == kept) != (new_name.extension == kept):
            raise argument_refused(cause, operation, extension=kept)


class FileStructure(DeviceAccess):
    """The file operations of a device."""

    page_count: int  # set by Device

    # --- reading the file structure -----------------------------------------

    def _entries(self, directories: Tuple[bytes, ...], operation: str) -> List[rec.FileEntry]:
        """The entries of a directory, made current, without "." and ".."."""
        self._change_directory(directories, operation)
        entries: List[rec.FileEntry] = []
        entry = rec.FileEntry()
        result = self._check(self.bus._call("RavoFirstFile", ctypes.byref(entry)), operation)
        while result > 0 and len(entries) < _MAX_LISTING:
            if not _is_dot_record(entry):
                entries.append(rec.FileEntry.from_buffer_copy(entry))
            result = self._check(self.bus._call("RavoNextFile", ctypes.byref(entry)), operation)
        return entries

    def _info(self, directory: str, entry: rec.FileEntry) -> FileInfo:
        """The entry with what reading its file tells: its size and counter.
        A file that does not read keeps no size; a device that is gone fails."""
        name = paths.entry_text(bytes(entry.name), entry.extension)
        size: Optional[int] = None
        counter: Optional[int] = None
        path = paths.join(directory, name)
        if entry.extension != DIRECTORY_EXTENSION:
            try:
                data, counted = self._content(bytes(entry.name), entry.extension, _is_open_add_file(entry), path)
                size = len(data)
                if entry.extension == COUNTER_FILE_EXTENSION:
                    counter = int.from_bytes(counted[:4], "little")
            except Error:
                if not self._answers():
                    raise
        return FileInfo(path, name, entry.extension, entry.startPage, entry.pageCount, entry.attribute, size, counter)

    def listdir(self, path: str = "/") -> List[FileInfo]:
        """The entries of a directory (without "." and ".."), each file with
        its size."""
        operation = f"listing {path}"
        directory = paths.parse_directory_path(path, operation)
        with self._current(operation):
            return [self._info(directory.text, entry) for entry in self._entries(directory.components, operation)]

    def walk(self, top: str = "/") -> Iterator[Tuple[str, List[FileInfo], List[FileInfo]]]:
        """Like os.walk: (directory path, its directories, its files) for top
        and every directory below it, top first."""
        entries = self.listdir(top)
        directories = [entry for entry in entries if entry.is_dir]
        yield (top, directories, [entry for entry in entries if not entry.is_dir])
        for directory in directories:
            yield from self.walk(directory.path)

    def _find(self, parsed: paths.DevicePath, operation: str) -> Optional[rec.FileEntry]:
        assert parsed.name is not None
        extension = DIRECTORY_EXTENSION if parsed.extension is None else parsed.extension
        for entry in self._entries(parsed.directories, operation):
            if _names(entry, parsed.name, extension):
                return entry
        return None

    def stat(self, path: str) -> FileInfo:
        """The entry of a file or directory, a file with its size."""
        operation = f"looking up {path}"
        parsed = paths.parse_path(path, operation)
        if parsed.is_root:
            return FileInfo("/", "", DIRECTORY_EXTENSION, 0, 0, 0)
        with self._current(operation):
            entry = self._find(parsed, operation)
            if entry is None:
                raise error_for(rec.E_ADDRESS, operation, Layer.FILES)
            return self._info(parsed.parent_text, entry)

    def exists(self, path: str) -> bool:
        operation = f"looking up {path}"
        parsed = paths.parse_path(path, operation)
        if parsed.is_root:
            return True
        with self._current(operation):
            try:
                return self._find(parsed, operation) is not None
            except Error as error:
                if error.category == "notFound":
                    return False
                raise

    def _content(self, name: bytes, extension: int, open_add_file: bool, text: str) -> Tuple[bytes, bytes]:
        """A file of the current directory read whole, and the counter bytes after it."""
        entry = _entry(name, extension)
        handle = self._check(self.bus._call("RavoOpenFile", ctypes.byref(entry)), f"opening {text}")
        buffer = (ctypes.c_uint8 * (MAX_FILE_BYTES + COUNTER_BYTES))()
        length = self.bus._call("RavoReadFile", handle, bytes_pointer(buffer), len(buffer))
        self.bus._call("RavoCloseFile", handle)
        self._check(length, f"reading {text}")
        data = bytes(buffer[:length])
        counter = bytes(buffer[length:length + COUNTER_BYTES])
        if open_add_file:
            data = data.rstrip(bytes([_ERASED]))
        return data, counter

    def _read_with_counter(self, path: str) -> Tuple[bytes, bytes]:
        operation = f"reading {path}"
        parsed = paths.parse_file_path(path, operation)
        assert parsed.name is not None and parsed.extension is not None
        with self._current(operation):
            found = self._find(parsed, operation)
            return self._content(parsed.name, parsed.extension, found is not None and _is_open_add_file(found),
                                 parsed.text)

    def read_file(self, path: str) -> bytes:
        """The content of a file. An add-file that is not yet terminated reads
        up to its last byte that is not 0xFF (the erased value)."""
        data, _ = self._read_with_counter(path)
        return data

    def read_counter(self, path: str) -> int:
        """The page counter of a counter file (extension 101)."""
        operation = f"reading the counter of {path}"
        parsed = paths.parse_file_path(path, operation)
        if parsed.extension != COUNTER_FILE_EXTENSION:
            raise InvalidName(rec.E_NAME, operation, meaning(rec.E_NAME, Layer.FILES),
                              f"only counter files (extension {COUNTER_FILE_EXTENSION}) have a counter", "badArgument")
        _, counter = self._read_with_counter(path)
        return int.from_bytes(counter[:4], "little")

    def free_pages(self) -> int:
        """Pages the page bitmap marks free."""
        operation = f"reading the page bitmap of {self.rom_text}"
        with self._current(operation):
            self._change_directory((), operation)
            entry = rec.FileEntry()
            entry.bitmap[:] = [0xFF] * 32
            self._check(self.bus._call("RavoFirstFile", ctypes.byref(entry)), operation)
            return free_pages_of(bytes(entry.bitmap), self.page_count)

    # --- changing the file structure ------------------------------------------

    def _in_job(self) -> bool:
        return self.bus._job_device is self

    def _change(self, operation: str, directories: Tuple[bytes, ...], work: Callable[[], None]) -> None:
        """Runs work in the directory, with this device current."""
        with self._current(operation):
            self._change_directory(directories, operation)
            work()

    def _change_once(self, operation: str, directories: Tuple[bytes, ...], function: str, *arguments: object) -> None:
        """A change made by one call that answers 1 when done."""
        self._change(operation, directories,
                     lambda: self._require_done(self.bus._call(function, *arguments), operation))

    def _write_new(self, name: bytes, extension: int, data: bytes, text: str) -> None:
        """A file of the current directory that does not exist yet, written whole."""
        entry = _entry(name, extension)
        room = ctypes.c_int16(0)
        handle = self._check(self.bus._call("RavoCreateFile", ctypes.byref(room), ctypes.byref(entry)),
                             f"creating {text}")
        content = (ctypes.c_uint8 * max(len(data), 1))(*data)
        written = self.bus._call("RavoWriteFile", handle, bytes_pointer(content), len(data))
        if written < 0:
            self.bus._call("RavoCloseFile", handle)
        self._check(written, f"writing {len(data)} bytes to {text}")

    def _rename(self, name: bytes, extension: int, new_name: bytes, new_extension: int, text: str,
                new_text: str) -> None:
        old = _entry(name, extension)
        handle = self._check(self.bus._call("RavoOpenFile", ctypes.byref(old)), f"opening {text}")
        new = _entry(new_name, new_extension)
        result = self.bus._call("RavoReNameFile", handle, ctypes.byref(new))
        if result != rec.OK:
            self.bus._call("RavoCloseFile", handle)
        self._require_done(result, f"renaming {text} to {new_text}")

    def _replace(self, parsed: paths.DevicePath, old: rec.FileEntry, entries: List[rec.FileEntry],
                 data: bytes) -> None:
        """The new contents under a temporary name, then the old file removed,
        then the temporary name changed: a cut leaves the old file, or both,
        or the new contents under the temporary name. In a program job nothing
        is programmed before all three are done."""
        assert parsed.name is not None and parsed.extension is not None
        operation = f"replacing {parsed.text}"
        if old.attribute == _PROTECTED_FILE:
            raise self._fail(rec.E_PROTECTED, operation, Layer.FILES)
        temporary = choose_temporary_name(((bytes(e.name), e.extension) for e in entries), parsed.extension)
        if temporary is None:
            raise refusal("noTemporaryName", operation, directory=parsed.parent_text)
        temporary_text = paths.join(parsed.parent_text, paths.entry_text(temporary, parsed.extension))
        # Until the old entry is removed, a failure leaves the old file alone.
        self._write_new(temporary, parsed.extension, data, temporary_text)
        named = _entry(parsed.name, parsed.extension)
        removed = self.bus._call("RavoDeleteFile", ctypes.byref(named))
        if removed != rec.OK:
            if not self._in_job():
                written = _entry(temporary, parsed.extension)
                self.bus._call("RavoDeleteFile", ctypes.byref(written))
            self._require_done(removed, f"removing the old {parsed.text}")
        try:
            self._rename(temporary, parsed.extension, parsed.name, parsed.extension, temporary_text, parsed.text)
        except Error as error:
            if self._in_job():
                raise
            raise explained(error, "replacedUnderTemporaryName", path=parsed.text,
                            temporary=temporary_text) from error

    def write_file(self, path: str, data: bytes, replace: bool = False) -> None:
        """Writes a file whole. A name that exists is refused (Exists), unless
        replace is set: then the file is replaced safely, its old contents
        readable until the new ones are complete, and without room for both
        nothing changes (NoSpace). A counter file (extension 101) holds at
        most 28 bytes."""
        operation = f"writing {path}"
        parsed = paths.parse_file_path(path, operation)
        data = _bytes_of(data)
        _check_write(parsed, len(data), operation)
        assert parsed.name is not None and parsed.extension is not None
        name, extension = parsed.name, parsed.extension

        def work() -> None:
            entries = self._entries(parsed.directories, operation) if replace else []
            old = next((entry for entry in entries if _names(entry, name, extension)), None)
            if old is None:
                self._write_new(name, extension, data, parsed.text)
            else:
                self._replace(parsed, old, entries, data)

        self._change(operation, parsed.directories, work)

    def _append_into(self, name: bytes, data: bytes, text: str, mode: int = _APPEND, offset: int = 0) -> None:
        entry = _entry(name, ADD_FILE_EXTENSION)
        handle = self.bus._call("RavoOpenFile", ctypes.byref(entry))
        if handle == rec.E_ADDRESS and mode == _APPEND:  # not there yet: the first append makes it
            room = ctypes.c_int16(0)
            entry = _entry(name, ADD_FILE_EXTENSION)
            handle = self.bus._call("RavoCreateFile", ctypes.byref(room), ctypes.byref(entry))
        self._check(handle, f"opening {text}", Layer.JOB)
        content = (ctypes.c_uint8 * len(data))(*data)
        written = self.bus._call("RavoWriteAddFile", handle, mode, offset, bytes_pointer(content), len(data))
        self.bus._call("RavoCloseFile", handle)
        self._check(written, f"appending {len(data)} bytes to {text}", Layer.JOB)

    def append(self, path: str, data: bytes) -> None:
        """Appends to an add-file (extension 100) of an EPROM device, making it
        on the first append. Trailing 0xFF bytes cannot be told from erased
        positions, so the next append writes over them."""
        operation = f"appending to {path}"
        parsed = paths.parse_file_path(path, operation)
        data = _bytes_of(data)
        _check_append(parsed, len(data), operation)
        assert parsed.name is not None
        name = parsed.name
        self._change(operation, parsed.directories, lambda: self._append_into(name, data, parsed.text))

    def complete_append(self, path: str, content: bytes) -> None:
        """After an append that failed part way: makes the add-file hold
        `content` (what it held before and the bytes appended), writing only
        what the device lacks and completing a byte left half programmed."""
        operation = f"completing the append to {path}"
        parsed = paths.parse_file_path(path, operation)
        content = _bytes_of(content)
        _check_append(parsed, len(content), operation)
        assert parsed.name is not None
        name = parsed.name

        def work() -> None:
            existing = next((e for e in self._entries(parsed.directories, operation)
                             if _names(e, name, ADD_FILE_EXTENSION)), None)
            held = b"" if existing is None else self._content(name, ADD_FILE_EXTENSION,
                                                              _is_open_add_file(existing), parsed.text)[0]
            start = resume_from(held, content)
            if start is None:
                raise refusal("addFileDiffers", operation)
            if start == len(content):
                return
            if existing is None:
                self._append_into(name, content[start:], parsed.text)
            else:
                self._append_into(name, content[start:], parsed.text, _AT_OFFSET, start)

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
            raise argument_refused("rootAlwaysExists" if make else "rootNotRemoved", operation)
        assert parsed.name is not None
        name = (ctypes.c_uint8 * 4)(*parsed.name)
        self._change_once(operation, parsed.directories, "RavoDirectoryMR", 0 if make else 1, name)

    def rename(self, path: str, new_name: str) -> str:
        """Gives a file a new NAME.EXT in its directory; the path it has
        afterwards. An add-file keeps extension 100, a counter file 101, and
        no other file can take them."""
        operation = f"renaming {path} to {new_name}"
        parsed = paths.parse_file_path(path, operation)
        new = paths.parse_file_name(new_name, operation)
        _check_rename(parsed, new, operation)
        after = paths.renamed(parsed, new)
        assert parsed.name is not None and parsed.extension is not None
        assert new.name is not None and new.extension is not None
        name, extension, to_name, to_extension = parsed.name, parsed.extension, new.name, new.extension
        self._change(operation, parsed.directories,
                     lambda: self._rename(name, extension, to_name, to_extension, parsed.text, after.text))
        return after.text

    def set_protected(self, path: str, protected: bool = True) -> None:
        """Sets or clears the attribute of a file (protected from removal) or
        of a directory (flagged)."""
        operation = f"{'setting' if protected else 'clearing'} the attribute of {path}"
        parsed = paths.parse_path(path, operation)
        if parsed.is_root:
            raise argument_refused("rootHasNoAttribute", operation)
        assert parsed.name is not None
        is_directory = parsed.extension is None
        extension = DIRECTORY_EXTENSION if is_directory else parsed.extension
        assert extension is not None
        attribute = (_FLAGGED_DIRECTORY if is_directory else _PROTECTED_FILE) if protected else 0
        entry = _entry(parsed.name, extension)
        self._change_once(operation, parsed.directories, "RavoAttribute", attribute, ctypes.byref(entry))

    def format(self) -> None:
        """Lays down an empty file structure: every file on the device is lost."""
        operation = f"formatting {self.rom_text}"
        with self._current(operation):
            self._require_done(self.bus._call("RavoFormat"), operation)

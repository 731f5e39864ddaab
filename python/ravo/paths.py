"""Paths of files and directories on a device: /SUB/NAME.EXT from the root,
each name 1 to 4 characters, EXT the numeric extension (0 to 99 files, 100
add-files, 101 counter files). Checked before any device is touched, by the
rules of the client library's paths (client/device_path.cpp), which the
tool and the mount follow too: the same table of paths (tests/client/cases)
is taken and refused alike.

The lenient form (the default, the tool's) takes names in either case, a
relative path from the root, spaces after a name and one slash after a
directory (not after a file); the canonical form (the mount's) only the text
the device shows. An extension is a number without zeros before it in both.
"""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import List, Optional, Tuple

from ravo import _vocabulary
from ravo._records import MAX_DEPTH
from ravo._vocabulary import DIRECTORY_EXTENSION, HIGHEST_FILE_EXTENSION, NAME_LENGTH, NAME_SYMBOLS
from ravo.errors import argument_refused

# Named here as the package always has; the numbers are the client's vocabulary.
ADD_FILE_EXTENSION = _vocabulary.ADD_FILE_EXTENSION
COUNTER_FILE_EXTENSION = _vocabulary.COUNTER_FILE_EXTENSION

_MOST_EXTENSION_DIGITS = 3
_NAME_BYTES = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz123456789" + NAME_SYMBOLS.encode("ascii"))


class PathForm(enum.Enum):
    LENIENT = "lenient"
    CANONICAL = "canonical"


@dataclass(frozen=True)
class DevicePath:
    """A parsed path. `text` is the path as the device shows it; `name` is
    None for the root; `extension` is None for a directory."""

    text: str
    directories: Tuple[bytes, ...]
    name: Optional[bytes]
    extension: Optional[int]

    @property
    def is_root(self) -> bool:
        return self.name is None

    @property
    def components(self) -> Tuple[bytes, ...]:
        """A directory's names from the root, itself included."""
        return self.directories if self.name is None else self.directories + (self.name,)

    @property
    def parent_text(self) -> str:
        """The text of the directory that holds the last component."""
        return "/" + "/".join(name_text(name) for name in self.directories)


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "surrogateescape")


def is_valid_name(name: bytes) -> bool:
    """Whether 4 stored bytes make a name the structure holds: each a name
    character (letters in upper case), not all of them spaces."""
    return (len(name) == NAME_LENGTH and all(b in _NAME_BYTES and not 0x61 <= b <= 0x7A for b in name)
            and name != b" " * NAME_LENGTH)


def _parse_name(text: bytes, path: str, operation: str) -> bytes:
    if not 1 <= len(text) <= NAME_LENGTH:
        raise argument_refused("nameLength", operation, name=_text(text), path=path)
    for byte in text:
        if byte not in _NAME_BYTES:
            raise argument_refused("nameCharacter", operation, name=_text(text), character=_text(bytes([byte])),
                                   symbols=NAME_SYMBOLS, path=path)
    name = text.upper().ljust(NAME_LENGTH)
    if not is_valid_name(name):
        raise argument_refused("blankName", operation, path=path)
    return name


def _parse_extension(text: bytes, path: str, operation: str) -> int:
    plain = len(text) == 1 or not text.startswith(b"0")
    if not (text.isdigit() and plain and len(text) <= _MOST_EXTENSION_DIGITS and int(text) <= HIGHEST_FILE_EXTENSION):
        raise argument_refused("badExtension", operation, highest=HIGHEST_FILE_EXTENSION, path=path)
    return int(text)


def _components(path: bytes) -> List[bytes]:
    inner = path[1:] if path.startswith(b"/") else path
    if inner == b"":
        return []
    parts = inner.split(b"/")
    # One trailing slash ("/SUB/") names the directory itself.
    if len(parts) > 1 and parts[-1] == b"":
        parts.pop()
    return parts


def _shown(directories: Tuple[bytes, ...], name: Optional[bytes], extension: Optional[int]) -> str:
    if name is None:
        return "/"
    parts = [name_text(directory) for directory in directories]
    parts.append(entry_text(name, DIRECTORY_EXTENSION if extension is None else extension))
    return "/" + "/".join(parts)


def _parse_lenient(path: str, operation: str) -> DevicePath:
    if not isinstance(path, str):
        raise TypeError(f"a path must be a str, not {type(path).__name__}")
    parts = _components(path.encode("utf-8", "surrogateescape"))
    if not parts:
        return DevicePath("/", (), None, None)
    if len(parts) > MAX_DEPTH + 1:
        raise argument_refused("pathTooDeep", operation, path=path)
    directories = tuple(_parse_name(part, path, operation) for part in parts[:-1])
    last, dot, extension = parts[-1].partition(b".")
    name = _parse_name(last, path, operation)
    number = _parse_extension(extension, path, operation) if dot else None
    # Only a directory takes the trailing slash.
    if number is not None and len(path) > 1 and path.endswith("/"):
        raise argument_refused("slashAfterFile", operation, path=path)
    return DevicePath(_shown(directories, name, number), directories, name, number)


def _require_form(path: str, shown: str, form: PathForm, operation: str) -> None:
    if form == PathForm.CANONICAL and path != shown:
        raise argument_refused("notCanonical", operation, shown=shown, path=path)


def parse_path(path: str, operation: str, form: PathForm = PathForm.LENIENT) -> DevicePath:
    """Any path: the root, a directory or a file."""
    parsed = _parse_lenient(path, operation)
    _require_form(path, parsed.text, form, operation)
    return parsed


def parse_file_path(path: str, operation: str, form: PathForm = PathForm.LENIENT) -> DevicePath:
    """A file: the last component carries an extension."""
    parsed = parse_path(path, operation, form)
    if parsed.extension is None:
        raise argument_refused("notFilePath", operation, highest=HIGHEST_FILE_EXTENSION, path=path)
    return parsed


def parse_directory_path(path: str, operation: str, form: PathForm = PathForm.LENIENT) -> DevicePath:
    """A directory (no extension); "/" is the root."""
    parsed = parse_path(path, operation, form)
    if parsed.is_root:
        return parsed
    if parsed.extension is not None:
        raise argument_refused("notDirectoryPath", operation, path=path)
    if len(parsed.directories) + 1 > MAX_DEPTH:
        raise argument_refused("pathTooDeep", operation, path=path)
    return parsed


def parse_file_name(name: str, operation: str, form: PathForm = PathForm.LENIENT) -> DevicePath:
    """A bare NAME.EXT, the new name of a rename."""
    if "/" in name:
        raise argument_refused("notBareName", operation, path=name)
    parsed = _parse_lenient(name, operation)
    if parsed.extension is None or parsed.name is None:
        raise argument_refused("notFilePath", operation, highest=HIGHEST_FILE_EXTENSION, path=name)
    _require_form(name, entry_text(parsed.name, parsed.extension), form, operation)
    return parsed


def renamed(path: DevicePath, new_name: DevicePath) -> DevicePath:
    """The same path with another last component, in the same directory."""
    return DevicePath(_shown(path.directories, new_name.name, new_name.extension), path.directories,
                      new_name.name, new_name.extension)


def child(directory: DevicePath, name: bytes, extension: int) -> DevicePath:
    """The path of an entry listed in a directory, as it is stored."""
    text = join(directory.text, entry_text(name, extension))
    return DevicePath(text, directory.components, name, None if extension == DIRECTORY_EXTENSION else extension)


def name_text(name: bytes) -> str:
    """A stored name without its padding; unprintable bytes as '?'."""
    return "".join(chr(b) if 32 <= b < 127 else "?" for b in name).rstrip(" ")


def entry_text(name: bytes, extension: int) -> str:
    """NAME.EXT, or NAME for a directory."""
    text = name_text(name)
    return text if extension == DIRECTORY_EXTENSION else f"{text}.{extension}"


def join(directory: str, entry: str) -> str:
    """/SUB/NAME.EXT of an entry in the directory whose text is `directory`."""
    return ("" if directory == "/" else directory) + "/" + entry

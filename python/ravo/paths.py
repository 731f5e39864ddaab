"""Paths of files and directories on a device: /SUB/NAME.EXT from the root,
each name 1 to 4 characters, EXT the numeric extension (0 to 99 files, 100
add-files, 101 counter files). Checked before any device is touched."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Tuple

from ravo._records import MAX_DEPTH
from ravo.errors import InvalidName, meaning, Layer

DIRECTORY_EXTENSION = 127
ADD_FILE_EXTENSION = 100
COUNTER_FILE_EXTENSION = 101

# Name characters besides letters and the digits 1 to 9.
_NAME_SYMBOLS = " !#$%&'-@^_`{}~"
_NAME_CODE = -14  # the library's code for a bad name or extension
_DEPTH_CODE = -20  # and for a directory too deep


@dataclass(frozen=True)
class DevicePath:
    """A parsed path. `name` is None for the root; `extension` is None for a
    directory."""

    text: str
    directories: Tuple[bytes, ...]
    name: Optional[bytes]
    extension: Optional[int]

    @property
    def is_root(self) -> bool:
        return self.name is None


def _refuse(operation: str, detail: str, code: int = _NAME_CODE) -> InvalidName:
    return InvalidName(code, operation, meaning(code, Layer.FILES), detail)


def _is_name_character(character: str) -> bool:
    return ("A" <= character.upper() <= "Z" and character.isascii()) or "1" <= character <= "9" or (
        character in _NAME_SYMBOLS)


def parse_name(text: str, path: str, operation: str) -> bytes:
    """A name as stored: upper case, padded with spaces to 4 bytes."""
    if not 1 <= len(text) <= 4:
        raise _refuse(operation, f"'{text}' in '{path}' is not a name of 1 to 4 characters")
    for character in text:
        if not _is_name_character(character):
            raise _refuse(operation, f"'{text}' in '{path}' holds '{character}', which names cannot have "
                          f"(letters, digits 1-9 and \"{_NAME_SYMBOLS}\" are allowed)")
    return text.upper().ljust(4).encode("ascii")


def _parse_extension(text: str, path: str, operation: str) -> int:
    if not (text.isascii() and text.isdigit() and len(text) <= 3 and int(text) <= COUNTER_FILE_EXTENSION):
        raise _refuse(operation, f"the extension of '{path}' is not a number from 0 to {COUNTER_FILE_EXTENSION}")
    return int(text)


def _components(path: str) -> List[str]:
    inner = path[1:] if path.startswith("/") else path
    if inner == "":
        return []
    parts = inner.split("/")
    # One trailing slash ("/SUB/") names the directory itself.
    if len(parts) > 1 and parts[-1] == "":
        parts.pop()
    return parts


def parse_path(path: str, operation: str) -> DevicePath:
    """Any path: the root, a directory or a file."""
    parts = _components(path)
    if not parts:
        return DevicePath(path, (), None, None)
    if len(parts) > MAX_DEPTH + 1:
        raise _refuse(operation, f"'{path}' is deeper than the file structure allows", _DEPTH_CODE)
    directories = tuple(parse_name(part, path, operation) for part in parts[:-1])
    last, dot, extension = parts[-1].partition(".")
    name = parse_name(last, path, operation)
    return DevicePath(path, directories, name, _parse_extension(extension, path, operation) if dot else None)


def parse_file_path(path: str, operation: str) -> DevicePath:
    """A file: the last component carries an extension."""
    parsed = parse_path(path, operation)
    if parsed.extension is None:
        raise _refuse(operation, f"'{path}' is not a file path (NAME.EXT, EXT a number from 0 to "
                      f"{COUNTER_FILE_EXTENSION})")
    return parsed


def parse_directory_path(path: str, operation: str) -> DevicePath:
    """A directory (no extension); "/" is the root."""
    parsed = parse_path(path, operation)
    if parsed.extension is not None:
        raise _refuse(operation, f"'{path}' is not a directory path (directories have no extension)")
    if len(parsed.directories) + (0 if parsed.is_root else 1) > MAX_DEPTH:
        raise _refuse(operation, f"'{path}' is deeper than the file structure allows", _DEPTH_CODE)
    return parsed


def name_text(name: bytes) -> str:
    """A stored name without its padding; unprintable bytes as '?'."""
    return "".join(chr(b) if 32 <= b < 127 else "?" for b in name).rstrip(" ")


def entry_text(name: bytes, extension: int) -> str:
    """NAME.EXT, or NAME for a directory."""
    text = name_text(name)
    return text if extension == DIRECTORY_EXTENSION else f"{text}.{extension}"

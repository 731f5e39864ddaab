"""The rules of the file changes that take more than one library call, as the
client library has them (client/file_rules.cpp) and held to the same table
(tests/client/cases/file_rules.json): the temporary name a file's new
contents are written under before the old file gives way, where an append
cut short resumes, and the free pages a page bitmap leaves."""

from __future__ import annotations

from typing import Iterable, Optional, Tuple

from ravo._vocabulary import TEMPORARY_NAMES


def choose_temporary_name(entries: Iterable[Tuple[bytes, int]], extension: int) -> Optional[bytes]:
    """The first temporary name that no entry (stored name, extension) holds
    with this extension; None when every one is taken."""
    taken = {name for name, entry_extension in entries if entry_extension == extension}
    for candidate in TEMPORARY_NAMES:
        if candidate not in taken:
            return candidate
    return None


def resume_from(on_device: bytes, intended: bytes) -> Optional[int]:
    """Where an append resumes: the first byte the device does not hold as
    intended; None when the device holds bytes the intended content cannot
    come from (more bytes, or a bit programmed that the intended byte keeps,
    as programming only clears bits)."""
    if len(on_device) > len(intended):
        return None
    same = 0
    while same < len(on_device) and on_device[same] == intended[same]:
        same += 1
    for held, wanted in zip(on_device[same:], intended[same:]):
        if held & wanted != wanted:
            return None
    return same


def free_pages_of(bitmap: bytes, page_count: int) -> int:
    """Pages 0 to page_count - 1 that the page bitmap marks free."""
    return sum(1 for page in range(min(page_count, len(bitmap) * 8)) if not bitmap[page // 8] >> (page % 8) & 1)

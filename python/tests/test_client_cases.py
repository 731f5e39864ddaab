"""The package's rules against the client library's case files
(tests/client/cases), which the C++ tests read too: paths in both forms,
the bytes of names, what each memory type is, the kinds of failure, the
temporary names of a replacement and where an append resumes."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from ravo import _vocabulary as vocabulary
from ravo import paths
from ravo._rules import choose_temporary_name, resume_from
from ravo._texts import CAUSE_CATEGORIES
from ravo.errors import Error, Layer, category_of

CASES = Path(__file__).resolve().parents[2] / "tests" / "client" / "cases"
pytestmark = pytest.mark.skipif(not CASES.exists(), reason="the source tree's case files are not here")


def cases(name: str) -> dict:
    return json.loads((CASES / name).read_text(encoding="utf-8"))


def outcome(kind: str, path: str, form: paths.PathForm) -> str:
    parsers = {"file": paths.parse_file_path, "directory": paths.parse_directory_path,
               "name": paths.parse_file_name, "path": paths.parse_path}
    try:
        return parsers[kind](path, "parsing", form).text
    except Error as refused:
        return str(refused.cause)


@pytest.mark.parametrize("case", cases("paths.json")["cases"] if CASES.exists() else [],
                         ids=lambda c: f"{c['as']}:{c['path']!r}")
def test_paths_are_taken_and_refused_as_the_table_says(case):
    assert outcome(case["as"], case["path"], paths.PathForm.LENIENT) == case["lenient"]
    assert outcome(case["as"], case["path"], paths.PathForm.CANONICAL) == case["canonical"]


def test_name_bytes():
    names = cases("names.json")
    accepted = names["pathCharacters"]
    for byte in range(1, 128):
        character = chr(byte)
        if character in "/.":  # what separates the parts of a path
            continue
        taken = outcome("file", f"/A{character}.1", paths.PathForm.LENIENT)
        assert taken.startswith("/") == (character in accepted), (byte, taken)
    for stored in names["stored"]:
        assert paths.is_valid_name(stored["name"].encode("ascii")) == stored["valid"], stored


def test_memory_types_and_extensions():
    table = cases("vocabulary.json")
    for row in table["memoryTypes"]:
        memory_type = row["type"]
        assert (memory_type in vocabulary.HOLDS_FILE_STRUCTURE) == row["holdsFiles"], row
        assert (memory_type in vocabulary.WRITABLE_MEMORY) == row["writable"], row
        assert (memory_type in vocabulary.EPROM_MEMORY) == row["eprom"], row
        assert (memory_type in vocabulary.PAGE_COUNTERS) == row["counters"], row
    for row in table["extensions"]:
        assert vocabulary.KIND_TEXTS.get(row["extension"], vocabulary.FILE_KIND) == row["kind"], row
        most = (vocabulary.COUNTER_FILE_BYTES if row["extension"] == vocabulary.COUNTER_FILE_EXTENSION
                else vocabulary.MAX_FILE_BYTES)
        assert most == row["maxBytes"], row


def test_kinds_of_failure():
    table = cases("categories.json")
    for row in table["codes"]:
        assert category_of(row["code"], Layer(row["layer"])) == row["kind"], row
    for row in table["causes"]:
        assert CAUSE_CATEGORIES[row["cause"]] == row["kind"], row


def test_temporary_names():
    for row in cases("file_rules.json")["temporaryNames"]:
        entries = []
        for text in row["entries"]:
            parsed = paths.parse_file_path("/" + text, "test")
            entries.append((parsed.name, parsed.extension))
        if row.get("allTaken"):
            entries += [(name, row["extension"]) for name in vocabulary.TEMPORARY_NAMES]
        chosen = choose_temporary_name(entries, row["extension"])
        expected = row["chosen"]
        assert chosen == (None if expected is None else expected.encode("ascii").ljust(4)), row


def test_append_resumes():
    for row in cases("file_rules.json")["resume"]:
        assert resume_from(bytes.fromhex(row["onDevice"]), bytes.fromhex(row["intended"])) == row["from"], row

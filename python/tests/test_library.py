"""Finding the library."""

from __future__ import annotations

import ctypes
import os
import subprocess
import sys
from pathlib import Path

import pytest

import ravo

PACKAGE_DIR = Path(ravo.__file__).resolve().parents[1]


def loader_finds_the_library() -> bool:
    try:
        ctypes.CDLL("libravoapi.so")
    except OSError:
        return False
    return True


def test_the_library_that_ravo_library_names_is_loaded():
    configured = os.environ.get("RAVO_LIBRARY")
    if not configured:
        pytest.skip("RAVO_LIBRARY is not set")
    assert ravo.library_path() == os.path.realpath(configured)
    assert ravo.library_version()


@pytest.mark.skipif(loader_finds_the_library(), reason="the loader finds an installed library")
def test_missing_library_names_the_places_tried(tmp_path):
    environment = dict(os.environ, RAVO_LIBRARY=str(tmp_path / "libravoapi.so"), PYTHONPATH=str(PACKAGE_DIR))
    run = subprocess.run([sys.executable, "-c", "import ravo; ravo.library_version()"], env=environment,
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert "LibraryNotFound" in run.stderr
    assert f"{tmp_path / 'libravoapi.so'}:" in run.stderr  # the variable's file
    assert "  libravoapi.so:" in run.stderr  # and the loader's search path


def test_package_version_is_the_projects():
    top = PACKAGE_DIR.parent / "CMakeLists.txt"
    if not top.exists():
        pytest.skip("not in the source tree")
    assert f"project(ravo VERSION {ravo.__version__} " in top.read_text()

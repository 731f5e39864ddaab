"""The build backend of the ravo package (PEP 517, with PEP 660 editable
installs): it writes the wheel and the source archive with the standard
library alone, so `python3 -m pip install ./python` works offline in any
virtual environment, without setuptools or wheel.

pip runs it from the source tree (pyproject.toml: backend-path) and gives
it the directories to write into; it writes nothing into the tree.
"""

import base64
import hashlib
import io
import os
import re
import sys
import tarfile
import time
import zipfile

sys.dont_write_bytecode = True


def _forget_own_bytecode():
    """Importing this module wrote its bytecode into the source tree before
    the module ran; nothing of a build stays there."""
    cached = globals().get("__cached__")
    if cached and os.path.isfile(cached):
        try:
            os.remove(cached)
            os.rmdir(os.path.dirname(cached))
        except OSError:
            pass


_forget_own_bytecode()

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # python/
NAME = "ravo"
SUMMARY = "Devices, memory and files on a Trel bus, through libravoapi.so"
REQUIRES_PYTHON = ">=3.9"
LICENSE = "see the ravo project"
CLASSIFIERS = ("Operating System :: POSIX :: Linux", "Typing :: Typed")
# The pytest plugin, under its module's name: enabled as well through
# pytest_plugins or -p, it is then one plugin, not two.
ENTRY_POINTS = "[pytest11]\nravo.pytest_plugin = ravo.pytest_plugin\n"
TAG = "py3-none-any"


def _version():
    text = _read_text(os.path.join(SOURCE, NAME, "__init__.py"))
    found = re.search(r'^__version__ = "([^"]+)"', text, re.MULTILINE)
    if found is None:
        raise RuntimeError("ravo/__init__.py holds no __version__")
    return found.group(1)


def _read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def _package_files():
    """The package as installed: its modules and py.typed, by the name they
    take in site-packages."""
    directory = os.path.join(SOURCE, NAME)
    names = sorted(name for name in os.listdir(directory) if name.endswith(".py") or name == "py.typed")
    return [(f"{NAME}/{name}", os.path.join(directory, name)) for name in names]


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _metadata():
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {_version()}",
        f"Summary: {SUMMARY}",
        f"License: {LICENSE}",
        f"Requires-Python: {REQUIRES_PYTHON}",
    ]
    lines += [f"Classifier: {classifier}" for classifier in CLASSIFIERS]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + _read_text(os.path.join(SOURCE, "README.md"))


def _wheel_file():
    return f"Wheel-Version: 1.0\nGenerator: ravo_build\nRoot-Is-Purelib: true\nTag: {TAG}\n"


def _metadata_files():
    info = _dist_info()
    return [(f"{info}/METADATA", _metadata().encode("utf-8")),
            (f"{info}/WHEEL", _wheel_file().encode("utf-8")),
            (f"{info}/entry_points.txt", ENTRY_POINTS.encode("utf-8")),
            (f"{info}/top_level.txt", f"{NAME}\n".encode("utf-8"))]


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{name},sha256={digest},{len(data)}"


_EARLIEST = 315532800  # 1980-01-01, the first time a zip member can hold


def _epoch():
    """The time stamp of every member: SOURCE_DATE_EPOCH when set, so that a
    build can be repeated byte for byte."""
    return max(int(os.environ.get("SOURCE_DATE_EPOCH", _EARLIEST)), _EARLIEST)


def _date_time():
    return time.gmtime(_epoch())[:6]


def _write_wheel(wheel_directory, members):
    """A wheel of (name, bytes) members and their RECORD; its file name."""
    wheel = f"{NAME}-{_version()}-{TAG}.whl"
    record_name = f"{_dist_info()}/RECORD"
    members = list(members) + _metadata_files()
    record = "\n".join([_record_line(name, data) for name, data in members] + [f"{record_name},,"]) + "\n"
    members.append((record_name, record.encode("utf-8")))
    path = os.path.join(wheel_directory, wheel)
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, _date_time())
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    os.replace(path + ".part", path)
    return wheel


def _read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


# --- the hooks pip calls ------------------------------------------------------


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    for name, data in _metadata_files():
        target = os.path.join(metadata_directory, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)
    return _dist_info()


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(name, _read_bytes(path)) for name, path in _package_files()])


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel whose one file points the interpreter at the source tree."""
    return _write_wheel(wheel_directory, [(f"_{NAME}_editable.pth", (SOURCE + "\n").encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    files = [("pyproject.toml", os.path.join(SOURCE, "pyproject.toml")),
             ("README.md", os.path.join(SOURCE, "README.md")),
             ("build_backend/ravo_build.py", os.path.abspath(__file__))] + _package_files()
    archive_name = f"{base}.tar.gz"
    path = os.path.join(sdist_directory, archive_name)
    with tarfile.open(path + ".part", "w:gz", format=tarfile.PAX_FORMAT) as archive:
        members = [(name, _read_bytes(source)) for name, source in files]
        members.append(("PKG-INFO", _metadata().encode("utf-8")))
        for name, data in members:
            info = tarfile.TarInfo(f"{base}/{name}")
            info.size = len(data)
            info.mtime = _epoch()
            info.mode = 0o644
            archive.addfile(info, io.BytesIO(data))
    os.replace(path + ".part", path)
    return archive_name

"""Installing the package as the documentation says: the one pip command the
READMEs and the guide give, run offline in a fresh virtual environment, and
its pytest plugin enabled through the entry point the install makes and a
conftest.py at once."""

from __future__ import annotations

import importlib.util
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path
from typing import Dict, List, Set

import pytest

TOP = Path(__file__).resolve().parents[2]
PYTHON_DIR = TOP / "python"
DOCUMENTS = [TOP / "README.md", PYTHON_DIR / "README.md", TOP / "docs" / "guide.md"]
pytestmark = pytest.mark.skipif(not (PYTHON_DIR / "build_backend").is_dir(), reason="not run from the source tree")

INSTALL = re.compile(r"^\s*(python3 -m pip install \S+)\s*$", re.MULTILINE)


def documented_install() -> str:
    """The install command, the same in every document that gives it."""
    commands = {document.name: INSTALL.findall(document.read_text(encoding="utf-8")) for document in DOCUMENTS}
    found = {command for listed in commands.values() for command in listed}
    assert len(found) == 1 and all(commands.values()), commands
    return found.pop()


def tree_files() -> Set[str]:
    return {str(path.relative_to(PYTHON_DIR)) for path in PYTHON_DIR.rglob("*")}


def without_the_tree(environment: Dict[str, str]) -> Dict[str, str]:
    """The environment of a user's shell: no package from the source tree,
    no package index, nothing of this machine's pip configuration, and
    bytecode written as an interpreter writes it by default."""
    clean = {key: value for key, value in environment.items()
             if key not in ("PYTHONPATH", "PYTHONDONTWRITEBYTECODE") and not key.startswith("PIP_")}
    clean.update(PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1")
    return clean


def test_the_documented_install_works_offline_in_a_fresh_environment(tmp_path):
    if importlib.util.find_spec("ensurepip") is None and not os.environ.get("CI"):
        pytest.skip("this interpreter cannot make virtual environments (Debian: python3-venv)")
    command = documented_install()
    environment = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", str(environment)], check=True)
    shell = without_the_tree(dict(os.environ))
    # What activating the environment does.
    shell.update(VIRTUAL_ENV=str(environment), PATH=f"{environment / 'bin'}{os.pathsep}{shell.get('PATH', '')}")
    before = tree_files()
    installed = subprocess.run(command, shell=True, cwd=TOP, env=shell, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    assert tree_files() == before, "the install left files in the source tree"

    probe = ("import importlib.metadata, ravo; print(ravo.__file__); print(ravo.library_version()); "
             "print(sorted(e.name for e in importlib.metadata.entry_points(group='pytest11')))")
    imported = subprocess.run(["python3", "-c", probe], cwd=tmp_path, env=shell, capture_output=True, text=True)
    assert imported.returncode == 0, imported.stderr
    package, version, plugins = imported.stdout.splitlines()
    assert Path(package).is_relative_to(environment)
    assert version
    assert plugins == "['ravo.pytest_plugin']"


def build_backend():
    sys.path.insert(0, str(PYTHON_DIR / "build_backend"))
    try:
        import ravo_build
    finally:
        sys.path.pop(0)
    return ravo_build


USERS_CONFTEST = 'pytest_plugins = ["ravo.pytest_plugin"]\n'
USERS_TEST = '''
def test_the_fixture_is_there(virtual_bus):
    assert callable(virtual_bus)
'''


@pytest.mark.parametrize("options", [[], ["-p", "ravo.pytest_plugin"]], ids=["entry point", "and -p"])
def test_the_plugin_enabled_twice_is_one_plugin(pytester, monkeypatch, tmp_path, options):
    # The package as a wheel installs it: its files and the entry point.
    site = tmp_path / "site"
    wheel = build_backend().build_wheel(str(tmp_path))
    with zipfile.ZipFile(tmp_path / wheel) as archive:
        archive.extractall(site)
    monkeypatch.setenv("PYTHONPATH", str(site))
    pytester.makeconftest(USERS_CONFTEST)
    pytester.makepyfile(test_user=USERS_TEST)
    arguments: List[str] = options + ["-p", "no:cacheprovider"]
    pytester.runpytest_subprocess(*arguments).assert_outcomes(passed=1)

"""The virtual bus for tests: `trelsim` serving a bus description on a
private socket.

    with ravo.sim.VirtualBus("bus.json") as virtual:
        with ravo.Bus(device=virtual.path) as bus:
            ...
            virtual.attach({"rom": "0C102030405060", "memory": "08AA"})   # a device arrives
            virtual.detach("0C102030405060")                             # and leaves
    virtual.result.devices[0].memory   # what the devices hold at the end

trelsim is found through RAVO_TRELSIM, then next to the library installed
with this package, then on PATH.
"""

from __future__ import annotations

import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path
from types import TracebackType
from typing import Any, Dict, List, Mapping, Optional, Type, Union

from ravo._library import installed_dir

PROGRAM_VARIABLE = "RAVO_TRELSIM"
PROGRAM_NAME = "trelsim"
_READY_SECONDS = 30.0
_STOP_SECONDS = 30.0

Description = Union[str, "os.PathLike[str]", Mapping[str, Any]]


class SimulatorError(RuntimeError):
    """trelsim could not be found, did not start, or failed."""


@dataclass(frozen=True)
class SavedDevice:
    """A device as the virtual bus left it."""

    rom: str  # 16 hex digits, family code first
    memory: bytes  # data memory from address 0; what it leaves out at the end reads 0xFF
    status: bytes  # status memory of EPROM devices, its erased end left out likewise
    counters: Dict[int, int]  # page -> counter, for devices with page counters
    alarm: bool


@dataclass(frozen=True)
class SimResult:
    """What a stopped virtual bus returns."""

    description: Dict[str, Any]  # the bus description as saved at the end
    devices: List[SavedDevice]
    stats: Dict[str, int] = field(default_factory=dict)  # line statistics: characters, resets, lineTimeNs, ...

    def device(self, rom: str) -> SavedDevice:
        """The saved device whose number starts with rom."""
        for device in self.devices:
            if device.rom.startswith(rom.upper()):
                return device
        raise KeyError(rom)


def find_trelsim() -> str:
    """The trelsim program to run; SimulatorError names the places tried."""
    tried = []
    configured = os.environ.get(PROGRAM_VARIABLE)
    if configured:
        if os.access(configured, os.X_OK):
            return configured
        tried.append(f"{PROGRAM_VARIABLE}={configured}")
    installed = installed_dir("programs")
    if installed:
        candidate = os.path.join(installed, PROGRAM_NAME)
        if os.access(candidate, os.X_OK):
            return candidate
        tried.append(candidate)
    on_path = shutil.which(PROGRAM_NAME)
    if on_path:
        return on_path
    tried.append(f"{PROGRAM_NAME} on PATH")
    raise SimulatorError(f"{PROGRAM_NAME} not found; tried: " + ", ".join(tried) +
                         f". Set {PROGRAM_VARIABLE} to its path (for a build tree: build/bin/{PROGRAM_NAME}).")


def _saved_device(entry: Mapping[str, Any]) -> SavedDevice:
    return SavedDevice(entry["rom"], bytes.fromhex(entry.get("memory", "")), bytes.fromhex(entry.get("status", "")),
                       {int(page): value for page, value in entry.get("counters", {}).items()},
                       bool(entry.get("alarm", False)))


def _stats(lines: List[str]) -> Dict[str, int]:
    stats = {}
    for line in lines:
        words = line.split()
        if len(words) == 3 and words[0] == "stat" and words[2].isdigit():
            stats[words[1]] = int(words[2])
    return stats


class VirtualBus:
    """A virtual bus served by trelsim for as long as it runs.

    `description` is the path of a bus description (JSON) or the description
    itself as a dict; trelsim works on a copy, so the file is not changed,
    unless `save` is true: then trelsim serves the file itself and writes the
    devices back to it when stopped, holding the file's lock from start to
    stop, as `ravo --virtual --save` does. Another saving run on the same file
    is waited for (trelsim says so on its standard error after a second), or
    with `wait` false makes start() fail at once. `latency` is passed to
    trelsim's --latency option, `realtime` paces the echoes like the real
    line. start() (or entering the `with` block) serves the bus; stop() (or
    leaving it) ends it and returns the SimResult, which stays in `result`.

    While it runs, attach(), detach() and set_alarm() make devices come, go
    and raise their alarm, through trelsim's control socket; a refused
    request raises SimulatorError naming the field and changes nothing.
    """

    def __init__(self, description: Description, latency: Optional[Union[int, float, str]] = None,
                 realtime: bool = False, save: bool = False, wait: bool = True) -> None:
        if save and isinstance(description, Mapping):
            raise ValueError("save=True needs the path of a description file, not a dict")
        self._description = description
        self.latency = latency
        self.realtime = realtime
        self.save = save
        self.wait = wait
        self.result: Optional[SimResult] = None
        self._directory: Optional[str] = None
        self._process: Optional["subprocess.Popen[str]"] = None
        self._lines: "queue.Queue[Optional[str]]" = queue.Queue()
        self._reader: Optional[threading.Thread] = None
        self._control: Optional[socket.socket] = None
        self._control_lock = threading.Lock()

    @property
    def path(self) -> str:
        """The socket to give Bus(device=...)."""
        if self._directory is None:
            raise SimulatorError("the virtual bus is not running")
        return os.path.join(self._directory, "port.sock")

    @property
    def running(self) -> bool:
        return self._process is not None

    @property
    def _control_path(self) -> str:
        return os.path.join(os.path.dirname(self.path), "control.sock")

    def _command(self, program: str, bus: str, saved: str) -> List[str]:
        command = [program, "--bus", bus, "--socket", self.path, "--control", self._control_path]
        if self.save:
            command.append("--save")
            if not self.wait:
                command.append("--no-wait")
        else:
            command += ["--save", saved]
        if self.realtime:
            command.append("--realtime")
        if self.latency is not None:
            command += ["--latency", str(self.latency)]
        return command

    def _write_description(self, target: str) -> None:
        if isinstance(self._description, Mapping):
            Path(target).write_text(json.dumps(self._description), encoding="utf-8")
        else:
            shutil.copyfile(os.fspath(self._description), target)

    def _read_lines(self) -> None:
        assert self._process is not None and self._process.stdout is not None
        for line in self._process.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def start(self) -> "VirtualBus":
        if self._process is not None:
            raise SimulatorError("the virtual bus is already running")
        program = find_trelsim()
        # A private directory, so that no other user can put a socket in its place.
        self._directory = tempfile.mkdtemp(prefix="ravo-bus.")
        try:
            if self.save:
                bus = os.fspath(self._description)  # type: ignore[arg-type]
            else:
                bus = os.path.join(self._directory, "bus.json")
                self._write_description(bus)
            self._process = subprocess.Popen(self._command(program, bus, os.path.join(self._directory, "saved.json")),
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self._reader = threading.Thread(target=self._read_lines, daemon=True)
            self._reader.start()
            self._wait_until_ready()
        except BaseException:
            self._end_process(check=False)
            self._remove_directory()
            raise
        return self

    def _wait_until_ready(self) -> None:
        while True:
            try:
                line = self._lines.get(timeout=_READY_SECONDS)
            except queue.Empty:
                raise SimulatorError(f"trelsim did not get ready in {_READY_SECONDS:.0f} s") from None
            if line == "ready":
                return
            if line is None:
                assert self._process is not None and self._process.stderr is not None
                status = self._process.wait()
                message = self._process.stderr.read().strip()
                raise SimulatorError(f"trelsim ended with status {status}: {message}")

    def _request(self, request: Mapping[str, Any]) -> Dict[str, Any]:
        """Sends one request to trelsim's control socket and returns its
        answer; SimulatorError when trelsim refuses it."""
        if self._process is None:
            raise SimulatorError("the virtual bus is not running")
        with self._control_lock:
            if self._control is None:
                self._control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self._control.connect(self._control_path)
            self._control.sendall(json.dumps(request).encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = self._control.recv(65536)
                if not chunk:
                    raise SimulatorError("trelsim closed its control socket")
                answer += chunk
        reply: Dict[str, Any] = json.loads(answer)
        if "error" in reply:
            raise SimulatorError(f"trelsim refused to {request['op']}: {reply['error']}")
        return reply

    def attach(self, device: Mapping[str, Any]) -> str:
        """Puts a device on the bus, given as the description's "devices"
        hold one ({"rom": ..., "memory": ..., ...}); it answers from the next
        reset. Returns its registration number (16 hex digits)."""
        return str(self._request({"op": "attach", "device": dict(device)})["rom"])

    def detach(self, rom: str) -> None:
        """Takes the device with this number (14 or 16 hex digits) off the
        bus at once, as if pulled off it in the middle of what it was doing."""
        self._request({"op": "detach", "rom": rom})

    def set_alarm(self, rom: str, on: bool = True) -> None:
        """Raises (or clears) the alarm of the device with this number."""
        self._request({"op": "alarm", "rom": rom, "on": on})

    def _end_process(self, check: bool = True) -> List[str]:
        """Stops trelsim and returns what it printed after "ready"; with check,
        a failure of trelsim raises SimulatorError."""
        with self._control_lock:
            if self._control is not None:
                self._control.close()
                self._control = None
        process, self._process = self._process, None
        if process is None:
            return []
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=_STOP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if self._reader is not None:
            self._reader.join()
        lines = []
        while not self._lines.empty():
            line = self._lines.get()
            if line is not None:
                lines.append(line)
        status = process.returncode
        errors = process.stderr.read().strip() if process.stderr else ""
        for stream in (process.stdout, process.stderr):
            if stream is not None:
                stream.close()
        if check and status not in (0, -signal.SIGTERM):
            raise SimulatorError(f"trelsim ended with status {status}: {errors}")
        return lines

    def _remove_directory(self) -> None:
        if self._directory is not None:
            shutil.rmtree(self._directory, ignore_errors=True)
            self._directory = None

    def stop(self) -> SimResult:
        """Ends the virtual bus and returns the devices as it left them and the
        line statistics."""
        if self._process is None:
            if self.result is None:
                raise SimulatorError("the virtual bus was not started")
            return self.result
        try:
            lines = self._end_process()
            assert self._directory is not None
            written = self._description if self.save else os.path.join(self._directory, "saved.json")
            saved = json.loads(Path(written).read_text(encoding="utf-8"))  # type: ignore[arg-type]
        finally:
            self._remove_directory()
        self.result = SimResult(saved, [_saved_device(entry) for entry in saved.get("devices", [])], _stats(lines))
        return self.result

    def __enter__(self) -> "VirtualBus":
        return self.start()

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        if self._process is not None:
            self.stop()


__all__ = ["SavedDevice", "SimResult", "SimulatorError", "VirtualBus", "find_trelsim"]

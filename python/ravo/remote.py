"""A bus on another host, through the `ravo gateway` that serves it.

    from ravo.remote import Gateway

    with Gateway("mqtt://broker.example/ravo/door-1") as gateway:
        for device in gateway.devices():
            print(device.rom_text, device.description)
        data = gateway.device("06").read_file("/INFO.1")

`Gateway` offers the device and file methods of `ravo.Bus` over the
gateway's MQTT requests (paho-mqtt, MQTT 5): each request goes to
PREFIX/NAME/request/OP with the client's own response topic and the
request's id as its correlation data, so its answer comes to this client
alone. A failure raises the `ravo.Error` class of its category, with the
gateway's cause text, as the same operation on a local `ravo.Bus` does;
paths and device numbers are checked here first, by the package's own
rules. The gateway's own refusals (a change on a gateway without
--allow-writes, a full queue, a request past its deadline) raise
`GatewayRefused`. Events come from `Gateway.events()`.
"""

from __future__ import annotations

import base64
import itertools
import json
import os
import queue
import threading
import uuid
from dataclasses import dataclass
from types import TracebackType
from typing import Any, Dict, Iterator, List, Optional, Type, Union
from urllib.parse import urlsplit

from ravo import errors, paths
from ravo._vocabulary import EPROM_MEMORY, HOLDS_FILE_STRUCTURE
from ravo.files import FileInfo

try:
    import paho.mqtt.client as _mqtt
    from paho.mqtt.packettypes import PacketTypes as _PacketTypes
    from paho.mqtt.properties import Properties as _Properties
except ImportError:  # pragma: no cover - the package works without it, Gateway does not
    _mqtt = None

_ROM_DIGITS = 16
_HEX = "0123456789ABCDEF"
# Connections and the gateway's retained state wait this long at most.
_CONNECT_SECONDS = 5.0
_STATE_SECONDS = 2.0
# Longer than the gateway's own deadline (10 s), which answers a timeout itself.
_ANSWER_SECONDS = 15.0


class GatewayRefused(errors.Error):
    """The gateway refused the request itself: category "notAllowed" (a change
    on a gateway started without --allow-writes), "busy" (too many requests
    wait), "timeout" (no result within its deadline, or no answer at all)."""


class GatewayUnavailable(errors.BusError):
    """No connection to the broker, or no gateway of that name is online."""


@dataclass(frozen=True)
class Event:
    """A change on the gateway's bus: "present", "arrived", "left", "alarm"
    or "alarm-cleared"; `seq` counts the gateway's events from 1."""

    seq: int
    time: str
    kind: str
    rom_text: str
    device: Dict[str, Any]


def _error(error: Dict[str, Any], operation: str) -> errors.Error:
    category = str(error.get("category", "other"))
    code = error.get("code") if isinstance(error.get("code"), int) else None
    what = error.get("what") or operation
    text = str(error.get("text", ""))
    if category in ("notAllowed", "busy", "timeout"):
        return GatewayRefused(code, what, text, None, category)
    return errors.CLASS_OF_CATEGORY.get(category, errors.Error)(code, what, text, None, category)


def _parse_url(url: str) -> Dict[str, Any]:
    parts = urlsplit(url)
    if parts.scheme not in ("mqtt", "mqtts"):
        raise ValueError(f"{url}: give mqtt://HOST[:PORT]/PREFIX/NAME or mqtts://...")
    if parts.username is not None or parts.password is not None:
        raise ValueError("credentials do not belong in the URL; give username and password")
    root = parts.path.strip("/")
    if not parts.hostname or "/" not in root:
        raise ValueError(f"{url}: give mqtt://HOST[:PORT]/PREFIX/NAME, the gateway's topic prefix and name")
    for segment in root.split("/"):
        if not segment or len(segment) > 64 or any(not (c.isalnum() and c.isascii()) and c not in "._-" for c in segment):
            raise ValueError(f"{url}: the topic names hold only A-Z, a-z, 0-9, '.', '_' and '-'")
    tls = parts.scheme == "mqtts"
    return {"host": parts.hostname, "port": parts.port or (8883 if tls else 1883), "tls": tls, "root": root}


class Gateway:
    """The bus behind the gateway at mqtt://HOST[:PORT]/PREFIX/NAME
    (mqtts:// for TLS, checked against tls_ca or the system's CAs)."""

    def __init__(self, url: str, username: Optional[str] = None, password: Optional[str] = None,
                 tls_ca: Optional[str] = None, timeout: float = _ANSWER_SECONDS) -> None:
        if _mqtt is None:
            raise ImportError("ravo.remote needs paho-mqtt (Debian: python3-paho-mqtt)")
        settings = _parse_url(url)
        self.root: str = settings["root"]
        self._timeout = timeout
        self._address = f"{settings['host']}:{settings['port']}"
        self._client_id = f"ravo-python-{os.getpid()}-{uuid.uuid4().hex[:12]}"
        self._responses = f"{self.root}/response/client/{self._client_id}"
        self._lock = threading.Condition()
        self._answers: Dict[str, Optional[Dict[str, Any]]] = {}
        self._ids = itertools.count(1)
        self._state: Optional[str] = None
        self._connected: Optional[int] = None
        self._events: "queue.Queue[Event]" = queue.Queue()
        self._present: Optional[List[Dict[str, Any]]] = None

        client = _mqtt.Client(client_id=self._client_id, protocol=_mqtt.MQTTv5)
        if username is not None:
            client.username_pw_set(username, password)
        if settings["tls"]:
            client.tls_set(ca_certs=tls_ca)
        client.on_connect = self._on_connect
        client.on_message = self._on_message
        self._client = client
        try:
            client.connect(settings["host"], settings["port"], keepalive=30)
        except OSError as error:
            raise GatewayUnavailable(None, f"connecting to the broker at {self._address}", str(error), None,
                                     "busError") from None
        client.loop_start()
        with self._lock:
            self._lock.wait_for(lambda: self._connected is not None, _CONNECT_SECONDS)
            if self._connected != 0:
                self.close()
                raise GatewayUnavailable(None, f"connecting to the broker at {self._address}",
                                         "no answer" if self._connected is None else f"refused ({self._connected})",
                                         None, "busError")
            self._lock.wait_for(lambda: self._state is not None, _STATE_SECONDS)
            state = self._state
        if state != "online":
            self.close()
            text = f"no gateway {self.root} is known to the broker" if state is None else f"the gateway is {state}"
            raise GatewayUnavailable(None, f"reaching {self.root}", text, None, "busError")

    # --- the connection ------------------------------------------------------

    def _on_connect(self, client: Any, userdata: Any, flags: Any, reason: Any, properties: Any = None) -> None:
        code = reason.value if hasattr(reason, "value") else int(reason)
        if code == 0:
            client.subscribe([(self._responses, 1), (f"{self.root}/state", 1), (f"{self.root}/event", 1)])
        with self._lock:
            self._connected = code
            self._lock.notify_all()

    def _on_message(self, client: Any, userdata: Any, message: Any) -> None:
        if message.topic == f"{self.root}/state":
            with self._lock:
                self._state = message.payload.decode("utf-8", "replace")
                self._lock.notify_all()
            return
        try:
            payload = json.loads(message.payload)
        except ValueError:
            return
        if not isinstance(payload, dict):
            return
        if message.topic == f"{self.root}/event":
            self._events.put(Event(int(payload.get("seq", 0)), str(payload.get("time", "")),
                                   str(payload.get("event", "")), str(payload.get("rom", "")),
                                   payload.get("device") or {}))
            return
        correlation = getattr(message.properties, "CorrelationData", None)
        if message.topic != self._responses or correlation is None:
            return
        key = bytes(correlation).decode("ascii", "replace")
        with self._lock:
            if key in self._answers and self._answers[key] is None:
                self._answers[key] = payload
                self._lock.notify_all()

    def close(self) -> None:
        self._client.loop_stop()
        self._client.disconnect()

    def __enter__(self) -> "Gateway":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<ravo.remote.Gateway {self.root} at {self._address}>"

    def ask(self, operation: str, **fields: Any) -> Dict[str, Any]:
        """One request: the answer's fields, or the error it carries raised."""
        key = str(next(self._ids))
        request = dict(fields, id=key)
        properties = _Properties(_PacketTypes.PUBLISH)
        properties.ResponseTopic = self._responses
        properties.CorrelationData = key.encode("ascii")
        with self._lock:
            self._answers[key] = None
        self._client.publish(f"{self.root}/request/{operation}", json.dumps(request), qos=1, properties=properties)
        with self._lock:
            self._lock.wait_for(lambda: self._answers[key] is not None, self._timeout)
            answer = self._answers.pop(key)
        what = f"the request {operation} to the gateway {self.root}"
        if answer is None:
            raise GatewayRefused(None, what, f"no answer within {self._timeout:g} s", None, "timeout")
        if isinstance(answer.get("error"), dict):
            raise _error(answer["error"], what)
        answer.pop("id", None)
        return answer

    # --- devices -------------------------------------------------------------

    def devices(self, family: Optional[int] = None, alarm: bool = False) -> List["RemoteDevice"]:
        """The devices on the gateway's bus, in search order: all of them,
        those of one family code, or those in an alarm condition."""
        if family is not None and alarm:
            raise ValueError("devices() takes a family or alarm, not both")
        if family is not None and not 0 <= family <= 0xFF:
            raise ValueError(f"family code {family} is not a byte")
        listed = self.ask("list")["devices"]
        return [RemoteDevice(self, record) for record in listed
                if (family is None or int(record["family"], 16) == family) and (not alarm or record["alarm"])]

    def device(self, rom: Union[str, bytes]) -> "RemoteDevice":
        """The device whose registration number is rom (bytes, or hex text:
        the whole number or a unique prefix, family code first)."""
        pattern = rom.hex().upper() if isinstance(rom, (bytes, bytearray)) else rom.upper()
        if not pattern or len(pattern) > _ROM_DIGITS or any(c not in _HEX for c in pattern):
            raise errors.argument_refused("romPattern", "finding a device",
                                          text=rom if isinstance(rom, str) else repr(rom))
        operation = f"finding device {pattern}"
        found = [device for device in self.devices() if device.rom_text.startswith(pattern)]
        if not found:
            raise errors.refusal("noSuchDevice", operation, pattern=pattern)
        if len(found) > 1:
            raise errors.argument_refused("romNotUnique", operation, pattern=pattern,
                                          numbers="".join(" " + device.rom_text for device in found))
        return found[0]

    def events(self, timeout: Optional[float] = None) -> Iterator[Event]:
        """The gateway's events from the connection on, in their order; ends
        when none comes within timeout (None: waits for ever)."""
        while True:
            try:
                yield self._events.get(timeout=timeout)
            except queue.Empty:
                return


class RemoteDevice:
    """A device on a gateway's bus, with the device and file methods of
    `ravo.Device` that travel as requests."""

    def __init__(self, gateway: Gateway, record: Dict[str, Any]) -> None:
        self.gateway = gateway
        self.rom_text: str = record["rom"]
        self.rom: bytes = bytes.fromhex(self.rom_text)
        self.known: bool = record.get("known", True)
        self.part: str = record.get("part", "")
        self.variant: str = record.get("variant", "")
        self.kind: str = record.get("kind", "")
        self.memory_type: int = record.get("memoryType", 0)
        self.page_count: int = record.get("pages", 0)
        self.page_length: int = record.get("pageLength", 0)
        self.status_page_count: int = record.get("statusPages", 0)
        self.status_page_length: int = record.get("statusPageLength", 0)
        self.alarm: bool = record.get("alarm", False)

    @property
    def family(self) -> int:
        return self.rom[0]

    @property
    def description(self) -> str:
        return self.kind

    @property
    def has_file_structure(self) -> bool:
        return self.memory_type in HOLDS_FILE_STRUCTURE

    @property
    def is_eprom(self) -> bool:
        return self.memory_type in EPROM_MEMORY

    def __repr__(self) -> str:
        return f"<ravo.remote.RemoteDevice {self.rom_text} on {self.gateway.root}>"

    def _ask(self, operation: str, **fields: Any) -> Dict[str, Any]:
        return self.gateway.ask(operation, device=self.rom_text, **fields)

    # --- memory --------------------------------------------------------------

    def read_page(self, page: int, status: bool = False) -> bytes:
        """The bytes of one data page, or of one status-memory page."""
        return self._pages(page, 1, status)

    def read_memory(self, status: bool = False) -> bytes:
        """The whole data memory (or status memory), page after page."""
        count = self.status_page_count if status else self.page_count
        if count == 0:
            raise errors.refusal("noStatusMemory" if status else "noDataMemory",
                                 f"reading the memory of {self.rom_text}")
        return self._pages(0, count, status)

    def _pages(self, first: int, count: int, status: bool) -> bytes:
        answer = self._ask("dump", first=first, count=count, status=status)
        return b"".join(base64.b64decode(page["data"]) for page in answer["pages"])

    # --- files -----------------------------------------------------------------

    def free_pages(self) -> int:
        """The pages the page bitmap marks free."""
        free = self._ask("info").get("freePages")
        if free is None:
            raise errors.refusal("notFormatted", f"reading the free pages of {self.rom_text}", rom=self.rom_text)
        return int(free)

    def listdir(self, path: str = "/") -> List[FileInfo]:
        """The entries of a directory, with each file's size."""
        directory = paths.parse_directory_path(path, f"listing {path}")
        answer = self._ask("ls", path=directory.text)
        return [_file_info(directory.text, entry) for entry in answer["entries"]]

    def walk(self, top: str = "/") -> Iterator[tuple]:
        """(directory, subdirectories, files) from top down, as os.walk."""
        entries = self.listdir(top)
        directories = [entry for entry in entries if entry.is_dir]
        yield top, directories, [entry for entry in entries if not entry.is_dir]
        for directory in directories:
            yield from self.walk(directory.path)

    def stat(self, path: str) -> FileInfo:
        parsed = paths.parse_path(path, f"finding {path}")
        entry = self._ask("stat", path=parsed.text)["entry"]
        return _file_info(parsed.parent_text, entry)

    def exists(self, path: str) -> bool:
        try:
            self.stat(path)
        except errors.NotFound:
            return False
        return True

    def read_file(self, path: str) -> bytes:
        parsed = paths.parse_file_path(path, f"reading {path}")
        return base64.b64decode(self._ask("read", path=parsed.text)["data"])

    def read_counter(self, path: str) -> int:
        parsed = paths.parse_file_path(path, f"reading {path}")
        counter = self._ask("read", path=parsed.text).get("counter")
        if counter is None:
            raise ValueError(f"{parsed.text} is not a counter file")
        return int(counter)

    def write_file(self, path: str, data: bytes, replace: bool = False) -> None:
        """A new file; with replace an existing one is replaced safely (the old
        contents stay whole until the new ones are)."""
        parsed = paths.parse_file_path(path, f"writing {path}")
        self._ask("write", path=parsed.text, data=base64.b64encode(bytes(data)).decode("ascii"), replace=replace)

    def append(self, path: str, data: bytes) -> None:
        parsed = paths.parse_file_path(path, f"appending to {path}")
        self._ask("append", path=parsed.text, data=base64.b64encode(bytes(data)).decode("ascii"))

    def remove(self, path: str) -> None:
        parsed = paths.parse_file_path(path, f"removing {path}")
        self._ask("remove", path=parsed.text)

    def mkdir(self, path: str) -> None:
        parsed = paths.parse_directory_path(path, f"making {path}")
        self._ask("mkdir", path=parsed.text)

    def rmdir(self, path: str) -> None:
        parsed = paths.parse_directory_path(path, f"removing {path}")
        self._ask("rmdir", path=parsed.text)

    def rename(self, path: str, new_name: str) -> str:
        """Renames within the directory; the path the file has afterwards."""
        parsed = paths.parse_file_path(path, f"renaming {path}")
        new = paths.parse_file_name(new_name, f"renaming {path}")
        self._ask("rename", path=parsed.text, to=new.text.lstrip("/"))
        return paths.renamed(parsed, new).text

    def format(self) -> None:
        """Lays down an empty file structure, losing every file."""
        self._ask("format", confirm=self.rom_text)


def _file_info(directory: str, entry: Dict[str, Any]) -> FileInfo:
    return FileInfo(path=paths.join(directory, entry["name"]), name=entry["name"], extension=entry["extension"],
                    start_page=entry["startPage"], page_count=entry["pages"], attribute=entry["attribute"],
                    size=entry.get("size"), counter=entry.get("counter"))

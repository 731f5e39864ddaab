"""Why a port could not be used, found out after the library failed to start
a session on it: the path the port resolves to and the system's reason. The
rules and texts of the client library's port diagnosis
(client/port_diagnosis.cpp), so that the package names the same cause as
the `ravo` tool: a missing device file, a port another program holds, a
virtual bus that no one serves, a port without an adapter."""

from __future__ import annotations

import errno
import fcntl
import grp
import os
import pwd
import select
import socket
import stat
from typing import Tuple

from ravo.errors import cause_text

_REFUSAL_WAIT_SECONDS = 1.5  # the longest a busy virtual bus takes to turn a newcomer away


def port_path(port: int) -> str:
    """The path of serial port n by the rule the library follows: RAVO_COM<n>
    when set and not empty, else /dev/ttyS<n-1>; empty for port 0 without
    RAVO_COM0."""
    configured = os.environ.get(f"RAVO_COM{port}")
    if configured:
        return configured
    return f"/dev/ttyS{port - 1}" if port >= 1 else ""


def _other(path: str, reason: str) -> str:
    return cause_text("portNotOpened", path=path, reason=reason)


def _passing(path: str) -> str:
    return _other(path, "it opened when tried again, so try the command again")


def _permission(path: str, info: os.stat_result) -> str:
    group_may_use = info.st_mode & (stat.S_IRGRP | stat.S_IWGRP) == (stat.S_IRGRP | stat.S_IWGRP) and info.st_gid != 0
    if not group_may_use:
        try:
            owner = pwd.getpwuid(info.st_uid).pw_name
        except KeyError:
            owner = str(info.st_uid)
        return cause_text("permissionDeniedOwner", path=path, owner=owner)
    try:
        group = grp.getgrgid(info.st_gid).gr_name
    except KeyError:
        group = str(info.st_gid)
    return cause_text("permissionDenied", path=path, group=group)


def _holder(device: int) -> Tuple[str, str]:
    """The first other process with the character device open: its pid and
    program name; empty when none can be seen."""
    try:
        processes = os.listdir("/proc")
    except OSError:
        return "", ""
    for pid in processes:
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.stat(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if stat.S_ISCHR(target.st_mode) and target.st_rdev == device:
                try:
                    with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
                        return pid, comm.readline().rstrip("\n")
                except OSError:
                    return pid, ""
    return "", ""


def _busy(path: str, info: os.stat_result) -> str:
    pid, program = _holder(info.st_rdev)
    if not pid:
        return cause_text("portBusy", path=path)
    return cause_text("portBusyHolder", path=path, pid=pid, program=program)


def _device(path: str, info: os.stat_result) -> str:
    """Opens the device as the serial layer does and takes its lock for a moment."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        if error.errno in (errno.EACCES, errno.EPERM):
            return _permission(path, info)
        if error.errno == errno.EBUSY:
            return _busy(path, info)
        return _other(path, os.strerror(error.errno or errno.EIO))
    try:
        if not os.isatty(fd):
            return cause_text("notATty", path=path)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            return _busy(path, info) if error.errno == errno.EWOULDBLOCK else _other(path, os.strerror(error.errno))
        fcntl.flock(fd, fcntl.LOCK_UN)
        return _passing(path)
    finally:
        os.close(fd)


def _turned_away(client: socket.socket) -> bool:
    """A virtual bus that serves another client answers a newcomer with a
    refusal and hangs up; a free one takes it as its client and says nothing."""
    while True:
        ready, _, _ = select.select([client], [], [], _REFUSAL_WAIT_SECONDS)
        if not ready:
            return False
        try:
            if not client.recv(64):
                return True
        except ConnectionResetError:
            return True
        except OSError:
            return False


def _socket(path: str, info: os.stat_result) -> str:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        try:
            client.connect(path)
        except OSError as error:
            if error.errno in (errno.EACCES, errno.EPERM):
                return _permission(path, info)
            if error.errno == errno.ECONNREFUSED:
                return cause_text("noVirtualBus", path=path)
            return _other(path, os.strerror(error.errno or errno.EIO))
        if _turned_away(client):
            return cause_text("virtualBusBusy", path=path)
    return _passing(path)


def port_open_cause(port: int) -> str:
    """The cause of a failed session start on port n."""
    path = port_path(port)
    if not path:
        return cause_text("noPortPath", port=port)
    try:
        info = os.stat(path)
    except (FileNotFoundError, NotADirectoryError):
        return cause_text("noSuchFile", path=path, port=port)
    except OSError as error:
        return _other(path, os.strerror(error.errno or errno.EIO))
    if stat.S_ISSOCK(info.st_mode):
        return _socket(path, info)
    if stat.S_ISCHR(info.st_mode):
        return _device(path, info)
    return cause_text("notTtyOrSocket", path=path)


def no_adapter_path(port: int) -> str:
    """How the cause of a silent adapter names the port."""
    return port_path(port) or f"port {port}"

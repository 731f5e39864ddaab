"""The file structure through the package on every memory type that holds
one, on virtual buses."""

from __future__ import annotations

import pytest

import ravo
from conftest import PAGE, directory_entry, packet, packet_page, packet_programming, rom

# Families of 16 pages whose memory is written without a program job:
# NVRAM, NVRAM with page counters, EEPROM, EEPROM of 256-page addressing.
# The EEPROM types copy under the strong pull-up of a "powered" adapter.
WRITABLE = [pytest.param(0x06, 1, id="type1"), pytest.param(0x1A, 6, id="type6"),
            pytest.param(0x23, 7, id="type7"), pytest.param(0x21, 8, id="type8")]
# EPROM families: (family, memory type, pages, page of the bitmap in status memory).
EPROM = [pytest.param(0x09, 2, 4, 0, id="type2"), pytest.param(0x13, 3, 16, 8, id="type3"),
         pytest.param(0x12, 4, 4, 0, id="type4")]
needs_packet_programming = pytest.mark.skipif(
    not packet_programming(), reason="program jobs need a driver module that programs whole packets (port type 5)")

SIXTY_BYTES = bytes(range(60))  # three pages: 28 + 28 + 4 bytes


def exercise_file_structure(device: ravo.Device) -> None:
    """Makes, reads, renames, protects and removes files and a directory on
    a formatted 16-page device, leaving only /TOP.2 in page 5."""
    assert device.listdir() == []
    assert device.free_pages() == 15
    device.mkdir("/SUB")  # page 1
    device.write_file("/SUB/DATA.1", SIXTY_BYTES)  # pages 2 to 4
    device.write_file("/TOP.2", b"")  # page 5
    assert [(e.name, e.kind) for e in device.listdir("/")] == [("SUB", "directory"), ("TOP.2", "file")]
    data = device.stat("/sub/data.1")
    assert (data.path, data.start_page, data.page_count, data.protected) == ("/SUB/DATA.1", 2, 3, False)
    assert [(top, [d.name for d in dirs], [f.name for f in files]) for top, dirs, files in device.walk()] == [
        ("/", ["SUB"], ["TOP.2"]), ("/SUB", [], ["DATA.1"])]
    assert device.read_file("/SUB/DATA.1") == SIXTY_BYTES
    assert device.read_file("/TOP.2") == b""
    assert device.free_pages() == 10

    device.rename("/SUB/DATA.1", "INFO.3")
    assert [e.name for e in device.listdir("/SUB/")] == ["INFO.3"]
    device.set_protected("/SUB/INFO.3")
    assert device.stat("/SUB/INFO.3").protected
    with pytest.raises(ravo.Protected):
        device.remove("/SUB/INFO.3")
    device.set_protected("/SUB/INFO.3", False)
    device.remove("/SUB/INFO.3")
    device.rmdir("/SUB")
    assert not device.exists("/SUB")
    assert [e.name for e in device.listdir()] == ["TOP.2"]
    assert device.free_pages() == 14


def root_with_top_file(bitmap_bytes: bytes) -> bytes:
    """Page 0 after exercise_file_structure: the root header with the page
    bitmap (pages 0 and 5 used) and the entry TOP.2 (start 5, 1 page)."""
    header = b"\xaa\x00\x80" + bitmap_bytes + b"\x00\x00"
    return packet(0, header + directory_entry(b"TOP", 2, 5, 1) + b"\x00")


@pytest.mark.parametrize("family, memory_type", WRITABLE)
def test_file_structure_on_writable_memory(open_bus, family, memory_type):
    virtual, bus = open_bus([{"rom": rom(family)}], adapter="powered")
    device = bus.device(f"{family:02X}")
    assert (device.memory_type, device.page_count, device.can_hold_files) == (memory_type, 16, True)
    # Erased: it can hold files, but holds no structure yet.
    assert not device.has_file_structure
    with pytest.raises(ravo.NotFormatted):
        device.listdir()
    device.format()
    assert device.has_file_structure
    exercise_file_structure(device)
    bus.close()
    memory = virtual.stop().devices[0].memory
    root = root_with_top_file(b"\x21\x00")
    assert memory[:len(root)] == root  # what follows the packet is not part of it


def test_single_page_memory_holds_only_the_root(open_bus):
    _, bus = open_bus([{"rom": rom(0x14)}], adapter="powered")
    device = bus.device("14")
    device.format()
    assert (device.memory_type, device.listdir(), device.free_pages()) == (5, [], 0)
    with pytest.raises(ravo.NoSpace):
        device.write_file("/A.1", b"x")
    root = packet(0, b"\xaa\x00\x80\x01\x00\x00\x00\x00")
    assert device.read_memory()[:len(root)] == root


def test_counter_file_reads_the_page_counter(open_bus):
    # On a 16-page device counter files take the top four pages, 12 first.
    _, bus = open_bus([{"rom": rom(0x1A), "counters": {"12": 41}}, {"rom": rom(0x06)}])
    counting, plain = bus.device("1A"), bus.device("06")
    for device in (counting, plain):
        device.format()
    counting.write_file("/CNT.101", b"visits")
    assert counting.stat("/CNT.101").start_page == 12
    assert counting.read_file("/CNT.101") == b"visits"
    assert counting.read_counter("/CNT.101") == 42  # the device counted the write of its page
    with pytest.raises(ravo.Unsupported):
        plain.write_file("/CNT.101", b"visits")


def test_memory_reads_whole_pages(open_bus):
    _, bus = open_bus([{"rom": rom(0x06), "memory": "00112233"}, {"rom": rom(0x1A), "memory": "44"}])
    for prefix, first_bytes in (("06", b"\x00\x11\x22\x33\xff"), ("1A", b"\x44\xff")):
        device = bus.device(prefix)
        memory = device.read_memory()
        assert len(memory) == 16 * 32 and memory.startswith(first_bytes)
        assert device.read_page(15) == memory[15 * 32:]
    with pytest.raises(ravo.Error) as refused:
        bus.device("06").read_page(16)
    assert refused.value.code == -4 and "page beyond the device" in str(refused.value)


def eprom_with_one_file(family: int, memory_type: int, pages: int, bitmap_page: int) -> dict:
    """An EPROM device as programmed by a program job: the root in page 0 with
    READ.1 in page 1, and the used marks of pages 0 and 1 in status memory
    (programmed bits read 0)."""
    status_pages = 1  # ceil(ceil(pages / 8) / 8) for every EPROM family
    root = packet_page(0, b"\xaa\x00\x00\x00\x00" + bytes([bitmap_page, status_pages]) +
                       directory_entry(b"READ", 1, 1, 1) + b"\x00")
    content = packet_page(1, b"programmed once" + b"\x00")
    if memory_type == 3:
        # Used marks from status address 64 on: one bit a page, 0 = used.
        status = b"\xff" * 64 + b"\xfc"
    else:
        # Status byte 0: bits 0-3 write protection, bits 4-7 used marks.
        status = b"\xcf"
    assert pages >= 2
    return {"rom": rom(family), "memory": (root + content).hex(), "status": status.hex()}


@pytest.mark.parametrize("family, memory_type, pages, bitmap_page", EPROM)
def test_eprom_file_structure_reads_without_a_job(open_bus, family, memory_type, pages, bitmap_page):
    _, bus = open_bus([eprom_with_one_file(family, memory_type, pages, bitmap_page)])
    device = bus.device(f"{family:02X}")
    assert (device.memory_type, device.is_eprom, device.page_count) == (memory_type, True, pages)
    assert [(e.name, e.start_page) for e in device.listdir()] == [("READ.1", 1)]
    assert device.read_file("/READ.1") == b"programmed once"
    assert device.free_pages() == pages - 2
    with pytest.raises(ravo.ProgramJobError) as refused:
        device.write_file("/NEW.1", b"x")
    assert refused.value.code == -21


def test_program_job_needs_a_driver_that_programs_packets(open_bus):
    # The serial driver of port type 1 programs single bytes only.
    virtual, bus = open_bus([eprom_with_one_file(0x13, 3, 16, 8)], port_type=1)
    device = bus.device("13")
    with pytest.raises(ravo.Unsupported) as refused:
        with device.program_job():
            device.write_file("/NEW.1", b"x")
    assert refused.value.code == -201
    assert "cannot program whole packets" in str(refused.value)
    bus.close()
    saved = virtual.stop().devices[0]
    # Nothing programmed: the memory as it was (a save leaves out erased bytes at the end).
    assert saved.memory.rstrip(b"\xff") == bytes.fromhex(eprom_with_one_file(0x13, 3, 16, 8)["memory"]).rstrip(b"\xff")


@needs_packet_programming
@pytest.mark.parametrize("family, memory_type, pages, bitmap_page", EPROM)
def test_eprom_changes_run_as_one_program_job(open_bus, family, memory_type, pages, bitmap_page):
    _, bus = open_bus([{"rom": rom(family)}])
    device = bus.device(f"{family:02X}")
    with device.program_job():
        device.format()
        device.mkdir("/SUB")
        device.write_file("/SUB/A.1", b"first")
        assert device.read_file("/SUB/A.1") == b"first"  # answered from the job
    assert device.read_file("/SUB/A.1") == b"first"
    if pages < 8:
        return  # root, directory and file fill three of four pages; an add-file needs two more
    with device.program_job():
        device.append("/LOG.100", b"boot 1\n")
    with device.program_job():
        device.append("/LOG.100", b"boot 2\n")
    assert device.read_file("/LOG.100") == b"boot 1\nboot 2\n"
    with device.program_job():
        device.terminate("/LOG.100")
    assert device.stat("/LOG.100").page_count == 1
    with pytest.raises(ravo.Terminated):
        with device.program_job():
            device.append("/LOG.100", b"boot 3\n")


@needs_packet_programming
def test_program_job_discarded_on_an_exception(open_bus):
    virtual, bus = open_bus([eprom_with_one_file(0x13, 3, 16, 8), {"rom": rom(0x06)}])
    device = bus.device("13")
    with pytest.raises(KeyError):
        with device.program_job():
            device.write_file("/NEW.1", b"never programmed")
            with pytest.raises(ravo.ProgramJobError):
                bus.device("06").listdir()  # another device would end the job
            raise KeyError("stop")
    assert [e.name for e in device.listdir()] == ["READ.1"]
    bus.close()
    saved = virtual.stop().device("13")
    expected = eprom_with_one_file(0x13, 3, 16, 8)
    assert saved.memory.rstrip(b"\xff") == bytes.fromhex(expected["memory"]).rstrip(b"\xff")
    assert saved.status.rstrip(b"\xff") == bytes.fromhex(expected["status"]).rstrip(b"\xff")


def test_listings_give_each_file_its_exact_size(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}, {"rom": rom(0x1A), "counters": {"12": 7}}])
    device, counting = bus.device("06"), bus.device("1A")
    device.format()
    counting.format()
    contents = {"/E.1": b"", "/ONE.2": bytes(28), "/TWO.3": bytes(29), "/SUB/SIX.4": SIXTY_BYTES}
    device.mkdir("/SUB")
    for path, content in contents.items():
        device.write_file(path, content)
    listed = {entry.path: entry.size for top, dirs, files in device.walk() for entry in dirs + files}
    assert listed == {"/E.1": 0, "/ONE.2": 28, "/TWO.3": 29, "/SUB": None, "/SUB/SIX.4": 60}
    assert device.stat("/sub/six.4").size == 60
    counting.write_file("/CNT.101", b"visits")
    entry = counting.stat("/CNT.101")
    assert (entry.size, entry.counter) == (6, 8)  # the device counted the write of its page


def test_a_replacement_keeps_the_old_file_until_the_new_one_is_whole(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = bus.device("06")
    device.format()
    device.write_file("/DATA.1", b"old")
    with pytest.raises(ravo.Exists):
        device.write_file("/DATA.1", b"new")
    device.write_file("/DATA.1", SIXTY_BYTES, replace=True)
    assert device.read_file("/DATA.1") == SIXTY_BYTES
    assert [entry.name for entry in device.listdir()] == ["DATA.1"]
    # 16 pages: the root and the old file's 3 leave 12, too few for 13 new ones beside them.
    memory = device.read_memory()
    with pytest.raises(ravo.NoSpace):
        device.write_file("/DATA.1", bytes(13 * 28), replace=True)
    assert device.read_memory() == memory
    device.set_protected("/DATA.1")
    with pytest.raises(ravo.Protected):
        device.write_file("/DATA.1", b"x", replace=True)
    assert device.read_memory()[32:] == memory[32:]
    device.write_file("/NEW.1", b"n", replace=True)  # a missing file is simply written
    assert device.read_file("/NEW.1") == b"n"


def test_rename_answers_the_path_the_file_has_afterwards(open_bus):
    _, bus = open_bus([{"rom": rom(0x06)}])
    device = bus.device("06")
    device.format()
    device.mkdir("/SUB")
    device.write_file("/SUB/B.1", b"b")
    assert device.rename("/SUB/B.1", "c.1") == "/SUB/C.1"
    assert device.read_file("/SUB/C.1") == b"b"


@needs_packet_programming
def test_an_append_cut_short_is_completed(open_bus):
    # An open add-file as a cut append leaves it: "boot 1\nbo" and then a byte
    # on its way to "o" (0x6F) with one bit still to clear (0x7F).
    held = b"boot 1\nbo\x7f"
    root = packet_page(0, b"\xaa\x00\x00\x00\x00\x08\x01" + directory_entry(b"LOG", 100, 1, 0) + b"\x00")
    raw = (b"\xff" + held).ljust(PAGE, b"\xff")
    status = b"\xff" * 64 + b"\xfc"  # pages 0 and 1 used (0 bits)
    _, bus = open_bus([{"rom": rom(0x13), "memory": (root + raw).hex(), "status": status.hex()}])
    device = bus.device("13")
    assert device.read_file("/LOG.100") == held
    intended = b"boot 1\nboot 2\n"
    with device.program_job():
        device.complete_append("/LOG.100", intended)
    assert device.read_file("/LOG.100") == intended
    with pytest.raises(ravo.Error) as refused:
        with device.program_job():
            device.complete_append("/LOG.100", b"other")
    assert "holds bytes other than those written to it" in str(refused.value)


@needs_packet_programming
def test_a_program_job_through_an_adapter_without_pulses_names_it(open_bus):
    virtual, bus = open_bus([eprom_with_one_file(0x13, 3, 16, 8)], adapter="powered")
    device = bus.device("13")
    with pytest.raises(ravo.Unsupported) as refused:
        with device.program_job():
            device.write_file("/NEW.1", b"x")
    assert refused.value.detail == ("the port's adapter cannot give programming pulses, so nothing was programmed; "
                                    "use an adapter with a programming voltage")
    bus.close()
    saved = virtual.stop().devices[0]
    assert saved.memory.rstrip(b"\xff") == bytes.fromhex(eprom_with_one_file(0x13, 3, 16, 8)["memory"]).rstrip(b"\xff")

// Reads and writes that must not mix devices or times: a chained read that
// meets a cached page, a cache older than the session, a file handle read
// while another device is current, a rename seen from another directory, and
// an add-file whose termination is still pending in the program job. Each
// sequence ends with the devices' memory compared with the format rules.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/families.h"
#include "tests/support/eprom_image.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

constexpr uint8_t kSmallNvram = testcommon::kNvram16;
constexpr size_t kX = 0;
constexpr size_t kY = 1;

// A directory entry: name, extension, start page, page count.
Bytes EntryBytes(const char *name, uint8_t extension, uint8_t start, uint8_t pages) {
    return {static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]), static_cast<uint8_t>(name[2]),
            static_cast<uint8_t>(name[3]), extension, start, pages};
}

// The root packet of a 16-page device: header with the bitmap of pages 0 to
// 15 in bytes 3 and 4, the entries, continuation 0.
Bytes Root(uint16_t usedPages, const std::vector<Bytes> &entries) {
    Bytes root{0xAA, 0x00, 0x80, static_cast<uint8_t>(usedPages), static_cast<uint8_t>(usedPages >> 8), 0, 0};
    for (const Bytes &entry : entries) root.insert(root.end(), entry.begin(), entry.end());
    root.push_back(0);
    return root;
}

// A file page: its content bytes, then the continuation.
Bytes ChainPage(const Bytes &content, size_t from, size_t count, uint8_t next) {
    Bytes data(content.begin() + static_cast<long>(from), content.begin() + static_cast<long>(from + count));
    data.push_back(next);
    return data;
}

// The first bytes of a device page, as long as the packet of data is.
Bytes StoredPacket(const VirtualDevice &bus, size_t device, int page, size_t dataLength) {
    const Bytes whole = bus.page(page, device);
    return Bytes(whole.begin(), whole.begin() + static_cast<long>(dataLength + 3));
}

void ExpectPacket(const VirtualDevice &bus, size_t device, int page, const Bytes &data) {
    EXPECT_EQ(StoredPacket(bus, device, page, data.size()), PacketBytes(page, data))
        << "device " << device << " page " << page;
}

// Two formatted 16-page devices. X: F.1 (10 bytes, page 1) and H.1 (40
// bytes, pages 2 and 3). Y: G.1 (40 bytes, pages 1 and 2) and K.1 (10 bytes,
// page 3). Nothing of them is in the page cache yet.
struct TwoDevices {
    const Bytes f = Pattern(10, 1), h = Pattern(40, 2), g = Pattern(40, 3), k = Pattern(10, 4);
    trelsim::DeviceSpec x = DeviceOf(kSmallNvram, MemoryWithPackets(16, {
        {0, Root(0x000F, {EntryBytes("F   ", 1, 1, 1), EntryBytes("H   ", 1, 2, 2)})},
        {1, ChainPage(f, 0, 10, 0)}, {2, ChainPage(h, 0, 28, 3)}, {3, ChainPage(h, 28, 12, 0)}}));
    trelsim::DeviceSpec y = DeviceOf(kSmallNvram, MemoryWithPackets(16, {
        {0, Root(0x000F, {EntryBytes("G   ", 1, 1, 2), EntryBytes("K   ", 1, 3, 1)})},
        {1, ChainPage(g, 0, 28, 2)}, {2, ChainPage(g, 28, 12, 0)}, {3, ChainPage(k, 0, 10, 0)}}));
    VirtualDevice bus{std::vector<trelsim::DeviceSpec>{x, y}};
};

// The second page of G follows a page that came from the cache: the read
// must address Y again rather than go on with what X sent last (page 2 of X
// follows the page of F that X sent last). A chain read wrongly would also
// free the wrong pages when G is deleted, and the next file would overwrite K.
TEST(ChainedRead, PageAfterACachedPageIsReadFromItsOwnDevice) {
    TwoDevices devices;
    VirtualDevice &bus = devices.bus;
    bus.makeCurrent(kY);
    ASSERT_EQ(ReadWholeFile(bus, "G   ", 1, 10).code, RAVO_E_TRANSFER) << "page 1 of G read and cached";
    bus.makeCurrent(kX);
    ASSERT_EQ(ReadWholeFile(bus, "F   ", 1).content, devices.f);

    bus.makeCurrent(kY);
    const ReadResult g = ReadWholeFile(bus, "G   ", 1);
    EXPECT_EQ(g.code, 40);
    EXPECT_EQ(g.content, devices.g);

    FileEntry entry = Entry("G   ", 1);
    ASSERT_EQ(RavoDeleteFile(bus.session(), bus.state(), &entry), 1);
    const Bytes n = Pattern(60, 5);
    ASSERT_EQ(WriteNewFile(bus, "N   ", 1, n), 60);
    ExpectPacket(bus, kY, 0, Root(0x001F, {EntryBytes("K   ", 1, 3, 1), EntryBytes("N   ", 1, 1, 3)}));
    ExpectPacket(bus, kY, 1, ChainPage(n, 0, 28, 2));
    ExpectPacket(bus, kY, 2, ChainPage(n, 28, 28, 4));
    ExpectPacket(bus, kY, 3, ChainPage(devices.k, 0, 10, 0));
    ExpectPacket(bus, kY, 4, ChainPage(n, 56, 4, 0));
    EXPECT_EQ(ReadWholeFile(bus, "K   ", 1).content, devices.k);
    EXPECT_EQ(bus.memory(kX), devices.x.memory);
}

// A handle belongs to the device it was opened on: while another device is
// current every operation on it answers -9 and changes nothing; with its own
// device current again it works. Once the port's file operations have gone
// on to another device, the handles of the device they left answer -9 until
// they are closed.
TEST(FileHandles, HandleOfAnotherDeviceIsRefused) {
    TwoDevices devices;
    VirtualDevice &bus = devices.bus;
    const int32_t s = bus.session();
    bus.makeCurrent(kX);
    FileEntry f = Entry("F   ", 1);
    const int32_t opened = RavoOpenFile(s, bus.state(), &f);
    ASSERT_GE(opened, 0);
    FileEntry made = Entry("NEW ", 1);
    int16_t room = 0;
    const int32_t created = RavoCreateFile(s, bus.state(), &room, &made);
    ASSERT_GE(created, 0);
    const auto read = static_cast<int16_t>(opened), write = static_cast<int16_t>(created);

    bus.makeCurrent(kY);
    Bytes out(100, 0xEE);
    const Bytes data = Pattern(20, 6);
    FileEntry renamed = Entry("MOVE", 1);
    EXPECT_EQ(RavoReadFile(s, bus.state(), read, out.data(), 100), RAVO_E_NOT_SERVED);
    EXPECT_EQ(out, Bytes(100, 0xEE));
    EXPECT_EQ(RavoWriteFile(s, bus.state(), write, data.data(), 20), RAVO_E_NOT_SERVED);
    EXPECT_EQ(RavoReNameFile(s, bus.state(), read, &renamed), RAVO_E_NOT_SERVED);
    EXPECT_EQ(bus.memory(kY), devices.y.memory);
    EXPECT_EQ(bus.memory(kX), devices.x.memory);

    bus.makeCurrent(kX);
    ASSERT_EQ(RavoReadFile(s, bus.state(), read, out.data(), 100), 10);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), devices.f);
    ASSERT_EQ(RavoWriteFile(s, bus.state(), write, data.data(), 20), 20);
    ExpectPacket(bus, kX, 0, Root(0x001F, {EntryBytes("F   ", 1, 1, 1), EntryBytes("H   ", 1, 2, 2),
                                           EntryBytes("NEW ", 1, 4, 1)}));
    ExpectPacket(bus, kX, 4, ChainPage(data, 0, 20, 0));

    bus.makeCurrent(kY);
    EXPECT_EQ(Listing(bus), (std::vector<std::string>{"G   .1", "K   .1"}));
    bus.makeCurrent(kX);
    EXPECT_EQ(RavoReadFile(s, bus.state(), read, out.data(), 100), RAVO_E_NOT_SERVED);
    EXPECT_EQ(RavoCloseFile(s, bus.state(), read), 1);
    EXPECT_EQ(ReadWholeFile(bus, "F   ", 1).content, devices.f);
}

// Writes the file onto the device as another program would, with its own
// page cache and state buffer; 0 when the write answered its length.
int WriteFromOtherProgram(const trelsim::Rom &rom, const char *name, const Bytes &content) {
    return RunInOtherProcess([&] {
        uint8_t state[RAVO_STATE_SIZE] = {};
        const int32_t s = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = rom[i];
        if (s <= 0 || RavoRom(s, state, number) != 1) return 1;
        FileEntry entry = Entry(name, 1);
        int16_t room = 0;
        const int32_t h = RavoCreateFile(s, state, &room, &entry);
        const int32_t r = h < 0 ? h
                                : RavoWriteFile(s, state, static_cast<int16_t>(h), content.data(),
                                                static_cast<int16_t>(content.size()));
        RavoEndSession(s);
        return r == static_cast<int32_t>(content.size()) ? 0 : 1;
    });
}

// The port was let go between two sessions and another program wrote B.1:
// the next session's write must see it, not the root and bitmap this
// program read before.
TEST(PageCache, WriteOfANewSessionSeesWhatAnotherProgramWrote) {
    VirtualDevice device(DeviceOf(kSmallNvram));
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const Bytes a = Pattern(10, 7), b = Pattern(12, 8), c = Pattern(14, 9);
    ASSERT_EQ(WriteNewFile(device, "A   ", 1, a), 10);
    ASSERT_EQ(Listing(device), std::vector<std::string>{"A   .1"});
    device.endSession();

    ASSERT_EQ(WriteFromOtherProgram(device.rom(), "B   ", b), 0);

    device.startSession();
    device.makeCurrent(0);
    ASSERT_EQ(WriteNewFile(device, "C   ", 1, c), 14);
    ExpectPacket(device, 0, 0, Root(0x000F, {EntryBytes("A   ", 1, 1, 1), EntryBytes("B   ", 1, 2, 1),
                                             EntryBytes("C   ", 1, 3, 1)}));
    ExpectPacket(device, 0, 1, ChainPage(a, 0, 10, 0));
    ExpectPacket(device, 0, 2, ChainPage(b, 0, 12, 0));
    ExpectPacket(device, 0, 3, ChainPage(c, 0, 14, 0));
}

// A handle keeps naming its entry while another directory is current: the
// new name is checked in the directory that holds the entry.
TEST(Rename, NewNameIsCheckedInTheDirectoryOfTheEntry) {
    VirtualDevice device(DeviceOf(kSmallNvram));
    const int32_t s = device.session();
    ASSERT_EQ(RavoFormat(s, device.state()), 1);
    const Bytes p = Pattern(10, 10), r = Pattern(3, 12);
    ASSERT_EQ(WriteNewFile(device, "P   ", 1, p), 10);
    ASSERT_EQ(WriteNewFile(device, "Q   ", 1, Pattern(5, 11)), 5);
    uint8_t sub[4] = {'S', 'U', 'B', ' '};
    ASSERT_EQ(RavoDirectoryMR(s, device.state(), 0, sub), 1);
    DirectoryPath intoSub{1, '\\', {{'S', 'U', 'B', ' '}}};
    DirectoryPath toRoot{0, '\\', {}};
    ASSERT_EQ(RavoChangeDirectory(s, device.state(), 0, &intoSub), 1);
    ASSERT_EQ(WriteNewFile(device, "R   ", 1, r), 3);

    struct Case {
        const char *name;
        DirectoryPath *openIn;
        DirectoryPath *renameFrom;
        const char *newName;
        int32_t answer;
    };
    const Case cases[] = {
        {"P   ", &toRoot, &intoSub, "Q   ", RAVO_E_CHECK},  // the root holds Q
        {"P   ", &toRoot, &intoSub, "R   ", 1},             // only SUB holds R
        {"R   ", &intoSub, &toRoot, "Q   ", 1},             // only the root holds Q
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + c.newName);
        ASSERT_EQ(RavoChangeDirectory(s, device.state(), 0, c.openIn), 1);
        FileEntry entry = Entry(c.name, 1);
        const int32_t h = RavoOpenFile(s, device.state(), &entry);
        ASSERT_GE(h, 0);
        ASSERT_EQ(RavoChangeDirectory(s, device.state(), 0, c.renameFrom), 1);
        FileEntry renamed = Entry(c.newName, 1);
        EXPECT_EQ(RavoReNameFile(s, device.state(), static_cast<int16_t>(h), &renamed), c.answer);
        EXPECT_EQ(RavoCloseFile(s, device.state(), static_cast<int16_t>(h)), RAVO_E_FILE_HANDLE);
    }
    const uint16_t used = 0x001F;  // root, P, Q, SUB, R
    ExpectPacket(device, 0, 0, Root(used, {EntryBytes("R   ", 1, 1, 1), EntryBytes("Q   ", 1, 2, 1),
                                           EntryBytes("SUB ", 127, 3, 0)}));
    Bytes subPacket{0xAA, 0x00, 'R', 'O', 'O', 'T', 0};
    const Bytes q = EntryBytes("Q   ", 1, 4, 1);
    subPacket.insert(subPacket.end(), q.begin(), q.end());
    subPacket.push_back(0);
    ExpectPacket(device, 0, 3, subPacket);
    ASSERT_EQ(RavoChangeDirectory(s, device.state(), 0, &toRoot), 1);
    EXPECT_EQ(ReadWholeFile(device, "R   ", 1).content, p);
    ASSERT_EQ(RavoChangeDirectory(s, device.state(), 0, &intoSub), 1);
    EXPECT_EQ(ReadWholeFile(device, "Q   ", 1).content, r);
}

// An add-file terminated in the open program job reads as the job will leave
// it: every page a 29-byte packet of its 28 content bytes (0xFF where nothing
// was written) and its link, 0 on the last page. Nothing is programmed yet.
TEST(AddFile, PendingTerminationReadsAsTheJobWillLeaveIt) {
    constexpr uint8_t kEprom = testcommon::kEprom16;
    const Bytes content = Pattern(30, 13);
    jobtest::EpromImage image = jobtest::EpromImage::Formatted(kEprom);
    image.putPacket(0, image.root(jobtest::DirectoryEntry("LOGS", 100, 1, 0)));
    image.putBytes(1, 1, Bytes(content.begin(), content.begin() + 28));
    image.putBytes(1, 29, {2});
    image.putBytes(2, 1, Bytes(content.begin() + 28, content.end()));
    image.markUsed(1);
    image.markUsed(2);
    const trelsim::Rom rom = UniqueRom(kEprom);
    VirtualDevice device(image.device(rom));
    const Bytes before = device.memory();

    Bytes expected = content;
    expected.resize(56, 0xFF);
    ASSERT_EQ(RavoCreateProgramJob(device.session(), device.state()), 1);
    ASSERT_EQ(ReadWholeFile(device, "LOGS", 100).content, expected) << "open: 28 bytes of each raw page";
    FileEntry entry = Entry("LOGS", 100);
    ASSERT_EQ(RavoOpenFile(device.session(), device.state(), &entry), 0);
    const int32_t second = RavoOpenFile(device.session(), device.state(), &entry);
    ASSERT_EQ(second, 1);
    ASSERT_EQ(RavoTerminateAddFile(device.session(), device.state(), &entry), 1) << "closes record 0";
    const uint8_t more = 'M';
    EXPECT_EQ(RavoWriteAddFile(device.session(), device.state(), static_cast<int16_t>(second), 1, 0, &more, 1),
              RAVO_E_TERMINATED)
        << "its pages are terminated in the job";

    const ReadResult read = ReadWholeFile(device, "LOGS", 100);
    EXPECT_EQ(read.code, 56);
    EXPECT_EQ(read.content, expected);
    FileEntry listed{};
    ASSERT_EQ(RavoFirstFile(device.session(), device.state(), &listed), RAVO_FILE_DELIVERED);
    EXPECT_EQ(listed.pageCount, 2);
    EXPECT_EQ(device.memory(), before);
}

}  // namespace
}  // namespace filestruct_test

// The client's file structure on virtual buses: listings with each file's
// exact size, the safe replacement (cut at every point of it, and without
// room for both files), an append cut short and completed, and a device
// that leaves named as gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "client_bus.h"
#include "ravo_client/errors.h"
#include "ravo_client/files.h"
#include "tests/common/bytes.h"
#include "tests/common/families.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"
#include "tests/common/unique_rom.h"

namespace clienttest {
namespace {

using namespace ravo_client;
using testcommon::PacketBytes;

using testcommon::kNvram16;
using testcommon::kEprom16;

using testcommon::Joined;
using testcommon::Text;

Bytes Entry(const char *name, uint8_t extension, uint8_t start, uint8_t pages) {
    return Joined({Text(name), {extension, start, pages}});
}

// Pages of 32 bytes: each packet from byte 0 of its page, the rest erased.
Bytes Pages(const std::vector<Bytes> &packets) {
    Bytes memory;
    for (const Bytes &packet : packets) {
        Bytes page = packet;
        page.resize(32, 0xFF);
        memory = Joined({memory, page});
    }
    return memory;
}

DevicePath Path(const std::string &text) { return ParsePath(text); }

TEST(ClientFiles, AListingGivesEachFileItsExactSize) {
    const Bytes full = testcommon::Pattern(28, 1), over = testcommon::Pattern(29, 2);
    // A.1 empty on page 1, B.2 of 28 bytes on page 2, C.3 of 29 on pages 3 and 4.
    const Bytes root = Joined({{0xAA, 0x00, 0x80, 0x1F, 0x00, 0x00, 0x00}, Entry("A   ", 1, 1, 1), Entry("B   ", 2, 2, 1),
                               Entry("C   ", 3, 3, 2), {0}});
    const Bytes memory = Pages({PacketBytes(0, root), PacketBytes(1, {0}), PacketBytes(2, Joined({full, {0}})),
                                PacketBytes(3, Joined({testcommon::Slice(over, 0, 28), {4}})),
                                PacketBytes(4, {over.back(), 0})});
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, memory)}, trelsim::AdapterModel::Passive));
    const DirectoryListing listing = FileStructure(bus.session()).list(ClientRom(rom), Path("/"));
    std::map<std::string, std::size_t> sizes;
    for (const ListingEntry &listed : listing.entries) sizes[listed.path] = listed.size.value_or(9999);
    EXPECT_EQ(sizes, (std::map<std::string, std::size_t>{{"/A.1", 0}, {"/B.2", 28}, {"/C.3", 29}}));
    const std::optional<ListingEntry> found = FileStructure(bus.session()).find(ClientRom(rom), Path("/c.3"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, std::optional<std::size_t>(29));
    EXPECT_FALSE(FileStructure(bus.session()).find(ClientRom(rom), Path("/D.3")));
}

const Bytes kOld = testcommon::Pattern(30, 1);
const Bytes kNew = testcommon::Pattern(70, 2);

struct Replacement {
    bool reported = false;              // the replacement answered success
    std::map<std::string, Bytes> files;  // as a new session reads them afterwards
    uint64_t slots = 0;                  // time slots the replacement took
};

// A formatted device holding F.1 (kOld), replaced by kNew while the device
// leaves the bus `cut` slots after the replacement began (-1: it stays).
Replacement Replace(int64_t cut) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, FormattedSmallRoot())}, trelsim::AdapterModel::Passive));
    FileStructure(bus.session()).write(ClientRom(rom), Path("/F.1"), kOld, WriteMode::New);
    Replacement result;
    bus.leaveAfter(rom, cut);
    const uint64_t before = bus.slots();
    try {
        FileStructure(bus.session()).write(ClientRom(rom), Path("/F.1"), kNew, WriteMode::Replace);
        result.reported = true;
    } catch (const OperationFailed &) {
    }
    result.slots = bus.slots() - before;
    bus.leaveAfter(rom, -1);
    FileStructure files(bus.restart());
    for (const ListingEntry &listed : files.list(ClientRom(rom), Path("/")).entries) {
        result.files[listed.path] = files.read(ClientRom(rom), Path(listed.path)).bytes;
    }
    return result;
}

// The old file, the new one, or the new contents under a temporary name
// beside the old file or alone.
bool IsOneOfTheOutcomes(const std::map<std::string, Bytes> &files) {
    using Files = std::map<std::string, Bytes>;
    if (files == Files{{"/F.1", kOld}} || files == Files{{"/F.1", kNew}}) return true;
    auto other = std::find_if(files.begin(), files.end(), [](const auto &file) { return file.first != "/F.1"; });
    if (other == files.end() || other->second != kNew) return false;
    return files.size() == 1 || (files.size() == 2 && files.count("/F.1") && files.at("/F.1") == kOld);
}

TEST(ClientFiles, AReplacementCutAnywhereLeavesTheOldOrTheNewContents) {
    const Replacement whole = Replace(-1);
    ASSERT_TRUE(whole.reported);
    ASSERT_EQ(whole.files, (std::map<std::string, Bytes>{{"/F.1", kNew}}));
    constexpr int kCuts = 30;
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(whole.slots) / kCuts);
    for (int64_t cut = step / 2; cut < static_cast<int64_t>(whole.slots); cut += step) {
        const Replacement cutShort = Replace(cut);
        std::string seen;
        for (const auto &[path, content] : cutShort.files) seen += path + (content == kOld ? "(old) " : content == kNew ? "(new) " : "(other) ");
        EXPECT_TRUE(IsOneOfTheOutcomes(cutShort.files)) << "cut after " << cut << " slots: " << seen;
        if (cutShort.reported) {
            EXPECT_EQ(cutShort.files, (std::map<std::string, Bytes>{{"/F.1", kNew}})) << cut;
        }
    }
}

// 16 pages: the root and 10 pages of the old file leave 5 free, too few for
// 6 new pages beside the old ones (though enough once the old are gone).
TEST(ClientFiles, AReplacementWithoutRoomForBothChangesNothing) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, FormattedSmallRoot())}, trelsim::AdapterModel::Passive));
    FileStructure files(bus.session());
    const Bytes old = testcommon::Pattern(10 * 28, 3), replacement = testcommon::Pattern(6 * 28, 4);
    files.write(ClientRom(rom), Path("/BIG.1"), old, WriteMode::New);
    const Bytes before = bus.memory(rom);
    try {
        files.write(ClientRom(rom), Path("/BIG.1"), replacement, WriteMode::Replace);
        ADD_FAILURE() << "replaced without room for both";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::NoSpace) << failure.what() << ": " << failure.causeText();
    }
    EXPECT_EQ(bus.memory(rom), before);
    EXPECT_EQ(files.read(ClientRom(rom), Path("/BIG.1")).bytes, old);
    // Without --force the name is taken.
    try {
        files.write(ClientRom(rom), Path("/BIG.1"), replacement, WriteMode::New);
        ADD_FAILURE() << "a new file over an old one";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::Exists);
    }
}

TEST(ClientFiles, AProtectedFileIsNotReplaced) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, FormattedSmallRoot())}, trelsim::AdapterModel::Passive));
    FileStructure files(bus.session());
    files.write(ClientRom(rom), Path("/KEEP.1"), kOld, WriteMode::New);
    files.setAttribute(ClientRom(rom), Path("/KEEP.1"), true);
    const Bytes before = bus.memory(rom);
    try {
        files.write(ClientRom(rom), Path("/KEEP.1"), kNew, WriteMode::Replace);
        ADD_FAILURE() << "a protected file replaced";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::Protected);
    }
    EXPECT_EQ(bus.memory(rom), before);
}

TEST(ClientFiles, ARenameAnswersThePathTheFileHasAfterIt) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, FormattedSmallRoot())}, trelsim::AdapterModel::Passive));
    FileStructure files(bus.session());
    files.makeDirectory(ClientRom(rom), Path("/SUB"));
    files.write(ClientRom(rom), Path("/SUB/B.1"), kOld, WriteMode::New);
    const DevicePath renamed = files.rename(ClientRom(rom), Path("/SUB/B.1"), ParseFileName("c.1"));
    EXPECT_EQ(renamed.text, "/SUB/C.1");
    EXPECT_EQ(files.read(ClientRom(rom), renamed).bytes, kOld);
}

const Bytes kLogged = Text("boot 1\n");
const Bytes kAdded = testcommon::Pattern(40, 5);

// An EPROM device with the add-file /LOG.100 holding kLogged, to which kAdded
// is appended while the device leaves the bus `cut` slots after the append
// began (-1: it stays); then a new session completes the append. The slots
// the append took.
uint64_t AppendCutAndCompleted(int64_t cut) {
    const trelsim::Rom rom = testcommon::UniqueRom(kEprom16);
    ClientBus bus(Bus({Device(rom)}, trelsim::AdapterModel::Programmer));
    const Rom device = ClientRom(rom);
    {
        FileStructure files(bus.session());
        files.format(device, [](const FormatPlan &) { return true; });
        files.append(device, Path("/LOG.100"), kLogged);
    }
    bus.leaveAfter(rom, cut);
    const uint64_t before = bus.slots();
    try {
        FileStructure(bus.session()).append(device, Path("/LOG.100"), kAdded);
    } catch (const OperationFailed &) {
    }
    const uint64_t slots = bus.slots() - before;
    bus.leaveAfter(rom, -1);
    FileStructure files(bus.restart());
    const Bytes intended = Joined({kLogged, kAdded});
    files.completeAppend(device, Path("/LOG.100"), intended);
    EXPECT_EQ(files.read(device, Path("/LOG.100")).bytes, intended);
    // Complete already: nothing more is written.
    const Bytes memory = bus.memory(rom), status = bus.status(rom);
    files.completeAppend(device, Path("/LOG.100"), intended);
    EXPECT_EQ(bus.memory(rom), memory);
    EXPECT_EQ(bus.status(rom), status);
    return slots;
}

// Wherever the append stopped, the completion makes the add-file hold what
// it was meant to, a byte left half programmed included.
TEST(ClientFiles, AnAppendCutShortIsCompleted) {
    const uint64_t whole = AppendCutAndCompleted(-1);
    ASSERT_GT(whole, 0u);
    constexpr int kCuts = 12;
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(whole) / kCuts);
    for (int64_t cut = step / 2; cut < static_cast<int64_t>(whole); cut += step) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " slots");
        AppendCutAndCompleted(cut);
    }
}

TEST(ClientFiles, ADeviceThatLeavesIsNamedAsGone) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(rom, FormattedSmallRoot())}, trelsim::AdapterModel::Passive));
    FileStructure files(bus.session());
    files.write(ClientRom(rom), Path("/A.1"), kNew, WriteMode::New);
    bus.leaveAfter(rom, 0);
    try {
        FileStructure(bus.restart()).read(ClientRom(rom), Path("/A.1"));
        ADD_FAILURE() << "read from a device that left";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::DeviceLeft);
        EXPECT_EQ(failure.causeText(), RomText(ClientRom(rom)) + " left the bus: it no longer answers");
    }
}

}  // namespace
}  // namespace clienttest

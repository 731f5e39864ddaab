// ravo mount end to end: a real mount on a virtual bus, driven by plain
// programs as any user would (cp, cat, cmp, ls, mkdir, mv, rm, chmod, stat,
// getfattr), and the devices read back through the library after the
// unmount.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/eprom_image.h"
#include "mount_fixture.h"
#include "tests/common/families.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/unique_rom.h"

namespace mounttest {
namespace {

using testcommon::PacketBytes;
using testcommon::UniqueRom;

using testcommon::kCounters;
using testcommon::kEprom16;
using testcommon::kNvram256;
using testcommon::kRomOnly;
constexpr int kPage = 32;
constexpr int16_t kFastType = 5;

// The bytes rise by 7 and wrap at 256, so neighbouring 28-byte pages differ and a swapped page
// shows up in a comparison. The seed shifts the start: seed 1 gives 31, 38, 45, and seed 2 gives
// 62, 69, 76.
Bytes Content(int length, uint8_t seed) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
    return bytes;
}


// A formatted 256-page device: the root names the bitmap file in pages 1
// and 2 (28 bitmap bytes and the continuation, then the last 4 bytes).
Bytes Formatted256() {
    Bytes memory;
    PutPage(memory, 0, PacketBytes(0, {0xAA, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00}));
    Bytes first(29, 0x00);
    first[0] = 0x07;  // pages 0, 1 and 2 used
    first[28] = 0x02;
    PutPage(memory, 1, PacketBytes(1, first));
    // The four bitmap bytes cover pages 224 to 255, since the 28 before them cover 28 * 8 = 224
    // pages. The fifth byte is the 0 that ends the chain.
    PutPage(memory, 2, PacketBytes(2, {0, 0, 0, 0, 0}));
    return memory;
}

using MountTest = MountFixture;

// On the passive adapter and on the active one.
class MountOnAdapterTest : public MountFixture, public ::testing::WithParamInterface<trelsim::AdapterModel> {};

INSTANTIATE_TEST_SUITE_P(Adapters, MountOnAdapterTest,
                         ::testing::Values(trelsim::AdapterModel::Passive, trelsim::AdapterModel::Active),
                         [](const auto &info) { return std::string(trelsim::AdapterModelName(info.param)); });

TEST_P(MountOnAdapterTest, FilesGoInAndComeOutWhole) {
    trelsim::Rom small = UniqueRom(kNvram16), large = UniqueRom(kNvram256);
    Start(Bus({Device(small, Formatted16()), Device(large, Formatted256())}, GetParam()));
    const Bytes sixty = Content(60, 1), big = Content(5000, 2);
    Copy(Local("sixty", sixty), At(small, "DATA.1"));
    Copy(Local("big", big), At(large, "BIG.5"));
    Copy(Local("empty", {}), At(large, "NONE.0"));

    for (const auto &[local, mounted] : {std::pair{"sixty", At(small, "DATA.1")}, std::pair{"big", At(large, "BIG.5")},
                                         std::pair{"empty", At(large, "NONE.0")}}) {
        ToolRun compared = RunProgram({"cmp", bus_->directory() + "/" + local, mounted});
        EXPECT_EQ(compared.status, 0) << local << ": " << compared.out << compared.err;
    }
    EXPECT_EQ(Stdout({"stat", "-c", "%s %A", At(small, "DATA.1")}), "60 -rw-r--r--\n");
    EXPECT_NE(Stdout({"ls", "-l", At(large)}).find(" 5000 "), std::string::npos);
    EXPECT_EQ(Stdout({"ls", At(large)}), "BIG.5\nNONE.0\n");
    Unmount();

    // 60 bytes in pages 1, 2, 3 (28, 28 and 4 bytes, each packet ending in
    // the next page), then the root with the entry and pages 0 to 3 used.
    Bytes memory = bus_->memory(small, 4 * kPage);
    Bytes expected;
    PutPage(expected, 0,
            PacketBytes(0, {0xAA, 0x00, 0x80, 0x0F, 0x00, 0x00, 0x00, 'D', 'A', 'T', 'A', 1, 1, 3, 0x00}));
    for (int page = 1; page <= 3; ++page) {
        Bytes data(sixty.begin() + 28 * (page - 1), sixty.begin() + std::min(60, 28 * page));
        data.push_back(page < 3 ? static_cast<uint8_t>(page + 1) : 0);
        PutPage(expected, page, PacketBytes(page, data));
    }
    for (int page = 0; page <= 3; ++page) {
        Bytes stored(memory.begin() + page * kPage, memory.begin() + page * kPage + kPage);
        Bytes wanted(expected.begin() + page * kPage, expected.begin() + page * kPage + kPage);
        // Bytes after a packet keep whatever they held; compare the packets.
        std::size_t length = wanted[0] + 3;
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + length), Bytes(wanted.begin(), wanted.begin() + length))
            << "page " << page;
    }
    LibraryView view(bus_->socket(), GetParam() == trelsim::AdapterModel::Active ? kFastType : RAVO_PORT_TYPE_SERIAL);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view.files(small), (std::map<std::string, Bytes>{{"DATA.1", sixty}}));
    EXPECT_EQ(view.files(large), (std::map<std::string, Bytes>{{"BIG.5", big}, {"NONE.0", {}}}));
}

// A file copied onto an EPROM device through the active adapter is
// programmed: the device's memory and status memory then read it back.
TEST_F(MountTest, EpromProgramsOnTheActiveAdapter) {
    trelsim::Rom eprom = UniqueRom(kEprom16);
    trelsim::BusDescription description =
        Bus({trelsim::DeviceDescription{jobtest::EpromImage::Formatted(kEprom16).device(eprom), {}}},
            trelsim::AdapterModel::Active);
    description.active.programmingVoltage = true;
    Start(description);
    const Bytes note = Text("through the active adapter");  // one page: at most 28 bytes
    Copy(Local("note", note), At(eprom, "NOTE.1"));
    Unmount();
    const jobtest::EpromImage image = jobtest::ImageOf(bus_->server().snapshot().devices.at(0).deviceSpec);
    // The file's packet in a page of its own, that page marked used.
    Bytes data = note;
    data.push_back(0);  // no continuation
    bool found = false;
    for (int page = 1; page < image.pages && !found; ++page) {
        const Bytes packet = PacketBytes(page, data);
        const Bytes stored = image.page(page);
        found = std::equal(packet.begin(), packet.end(), stored.begin()) && image.used(page);
    }
    EXPECT_TRUE(found) << "no used page holds the file's packet";
    LibraryView view(bus_->socket(), kFastType);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view.files(eprom), (std::map<std::string, Bytes>{{"NOTE.1", note}}));
}

TEST_F(MountTest, ChangingAFileReplacesItWhole) {
    trelsim::Rom rom = UniqueRom(kNvram16);
    Start(Bus({Device(rom, Formatted16())}));
    // The old content takes 2 pages and the new one 3. With the 5 bytes of the tail it is 75 bytes
    // and still 3 pages, so the free count below is 16 - 1 - 3 = 12. Pages left behind by an
    // earlier version would lower it.
    const Bytes old = Content(30, 3), replacement = Content(70, 4), tail = Text("-tail");
    Copy(Local("old", old), At(rom, "LOG.1"));
    Copy(Local("new", replacement), At(rom, "LOG.1"));
    EXPECT_EQ(RunProgram({"cmp", bus_->directory() + "/new", At(rom, "LOG.1")}).status, 0);
    // Written at the end without truncating: the device gets the whole file again.
    ToolRun appended = RunProgram({"dd", "if=" + Local("tail", tail), "of=" + At(rom, "LOG.1"), "bs=1", "seek=70",
                            "conv=notrunc", "status=none"});
    ASSERT_EQ(appended.status, 0) << appended.err;
    // Root and 3 pages of content: the old file's pages are free again.
    EXPECT_EQ(Stdout({"stat", "-f", "-c", "%S %b %f", At(rom)}), "32 16 12\n");
    Unmount();

    // The tail went in at offset 70, right behind the replacement, so the file must be the two
    // joined, with nothing left of the first content.
    Bytes whole = replacement;
    whole.insert(whole.end(), tail.begin(), tail.end());
    LibraryView view(bus_->socket());
    EXPECT_EQ(view.files(rom), (std::map<std::string, Bytes>{{"LOG.1", whole}}));
}

TEST_F(MountTest, DirectoriesRenamesAndAttributes) {
    trelsim::Rom rom = UniqueRom(kNvram256);
    Start(Bus({Device(rom, Formatted256())}));
    const Bytes content = Content(40, 5);
    ASSERT_EQ(RunProgram({"mkdir", At(rom, "SUB")}).status, 0);
    Copy(Local("a", content), At(rom, "SUB/A.1"));
    // Within one directory this is a plain rename; the content stays where it is and the name and
    // extension change.
    ASSERT_EQ(RunProgram({"mv", At(rom, "SUB/A.1"), At(rom, "SUB/B.2")}).status, 0);
    EXPECT_EQ(Stdout({"ls", At(rom, "SUB")}), "B.2\n");
    // Into another directory: the structure cannot move an entry, mv copies it.
    ToolRun moved = RunProgram({"mv", At(rom, "SUB/B.2"), At(rom, "C.3")});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(Stdout({"ls", At(rom)}), "C.3\nSUB\n");

    // Taking the write permission away makes the entry read-only, which shows as mode 444 for a
    // file and 555 for a directory.
    ASSERT_EQ(RunProgram({"chmod", "a-w", At(rom, "C.3")}).status, 0);
    EXPECT_EQ(Stdout({"stat", "-c", "%a", At(rom, "C.3")}), "444\n");
    ASSERT_EQ(RunProgram({"chmod", "a-w", At(rom, "SUB")}).status, 0);
    EXPECT_EQ(Stdout({"stat", "-c", "%a", At(rom, "SUB")}), "555\n");
    ASSERT_EQ(RunProgram({"chmod", "u+w", At(rom, "SUB")}).status, 0);
    // rmdir refuses a directory that still has entries, so its success also shows that mv removed
    // B.2 after copying it.
    ASSERT_EQ(RunProgram({"rmdir", At(rom, "SUB")}).status, 0);
    Unmount();

    LibraryView view(bus_->socket());
    EXPECT_EQ(view.files(rom), (std::map<std::string, Bytes>{{"C.3", content}}));
    // The chmod on C.3 is stored on the device, so the library still finds the attribute when the
    // mount is gone.
    EXPECT_EQ(view.attributes(rom), (std::map<std::string, int>{{"C.3", 1}}));
}

// A file still open with unwritten contents, renamed over another: the
// contents go first under the old name, then the other file goes and the
// name follows.
TEST_F(MountTest, RenameOfAnOpenFileOverAnother) {
    trelsim::Rom rom = UniqueRom(kNvram16);
    Start(Bus({Device(rom, Formatted16())}));
    const Bytes unwritten = Content(20, 6), other = Content(10, 7);
    Copy(Local("other", other), At(rom, "B.1"));
    // System calls take the place of cp here, because cp would close the file, and the rename has
    // to meet one that is open with its contents not yet on the device.
    int file = ::open(At(rom, "A.1").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << std::strerror(errno);
    EXPECT_EQ(::write(file, unwritten.data(), unwritten.size()), static_cast<ssize_t>(unwritten.size()));
    EXPECT_EQ(::rename(At(rom, "A.1").c_str(), At(rom, "B.1").c_str()), 0) << std::strerror(errno);
    // The descriptor was opened under the name A.1, which is gone by now; closing it must still
    // succeed and must not bring that name back.
    EXPECT_EQ(::close(file), 0) << std::strerror(errno);
    EXPECT_EQ(Stdout({"ls", At(rom)}), "B.1\n");
    Unmount();

    LibraryView view(bus_->socket());
    // B.1 must hold the 20 bytes written through the open file, not the 10 it had before.
    EXPECT_EQ(view.files(rom), (std::map<std::string, Bytes>{{"B.1", unwritten}}));
}

// Each row: a command that must fail, and the text of the errno it must get.
struct Refusal {
    std::vector<std::string> command;
    std::string message;
};

TEST_F(MountTest, RefusalsAreTheirErrnoAndChangeNothing) {
    trelsim::Rom rom = UniqueRom(kNvram16);
    trelsim::DeviceDescription eprom = DemoDevice(kEprom16);
    Start(Bus({Device(rom, Formatted16()), eprom}), true);
    const Bytes small = Content(10, 6);
    std::string local = Local("small", small);
    std::string tooBig = Local("big", Content(1000, 7));  // 14 free pages hold 392 bytes
    ASSERT_EQ(RunProgram({"mkdir", At(rom, "FULL")}).status, 0);
    Copy(local, At(rom, "FULL/A.1"));
    Copy(local, At(rom, "P.1"));
    ASSERT_EQ(RunProgram({"chmod", "a-w", At(rom, "P.1")}).status, 0);

    // Files under names the device cannot hold are kept in memory (the
    // temporary-name tests); directories under such names are refused.
    const std::vector<Refusal> refusals = {
        {{"mkdir", At(rom, "LONGER")}, "File name too long"},
        {{"mkdir", At(rom, "ab")}, "Invalid argument"},             // lower case
        {{"mkdir", At(rom, "A0")}, "Invalid argument"},             // digit 0
        {{"mkdir", At(rom, "SUB.1")}, "Invalid argument"},          // directories have no extension
        {{"mkdir", At(rom, "FULL")}, "File exists"},
        {{"rm", At(rom, "NONE.1")}, "No such file or directory"},
        {{"cat", At(rom, "FULL/NONE.1")}, "No such file or directory"},
        {{"rmdir", At(rom, "FULL")}, "Directory not empty"},
        {{"rm", "-f", At(rom, "P.1")}, "Permission denied"},
        {{"cp", local, At(rom, "P.1")}, "Permission denied"},
        {{"cp", tooBig, At(rom, "BIG.1")}, "No space left on device"},
        {{"cp", local, At(eprom.deviceSpec.rom, "NEW.1")}, "Read-only file system"},
        {{"cp", local, At(rom, ".ravo/memory")}, "Read-only file system"},
    };
    for (const Refusal &refusal : refusals) {
        ToolRun run = RunProgram(refusal.command);
        EXPECT_NE(run.status, 0) << refusal.command.back();
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << refusal.command.back() << ": " << run.err;
    }
    Unmount();

    LibraryView view(bus_->socket());
    EXPECT_EQ(view.files(rom), (std::map<std::string, Bytes>{{"FULL/", {}}, {"P.1", small}}));
    EXPECT_EQ(view.files(rom, {"FULL"}), (std::map<std::string, Bytes>{{"A.1", small}}));
}

TEST_F(MountTest, DevicesShowTheirRecordMemoryAndSpace) {
    trelsim::Rom nvram = UniqueRom(kNvram16), plain = UniqueRom(kRomOnly), blank = UniqueRom(kNvram256);
    trelsim::Rom foreign = UniqueRom(kNvram16);
    trelsim::DeviceDescription eprom = DemoDevice(kEprom16);
    // A root whose one entry, written elsewhere, holds a slash in its name,
    // shown escaped:
    // bitmap 03 (pages 0 and 1), entry A/B , extension 1, page 1, 1 page.
    Bytes foreignMemory;
    PutPage(foreignMemory, 0, PacketBytes(0, {0xAA, 0x00, 0x80, 0x03, 0, 0, 0, 'A', '/', 'B', ' ', 1, 1, 1, 0x00}));
    PutPage(foreignMemory, 1, PacketBytes(1, {'x', 0x00}));
    Start(Bus({Device(nvram, Formatted16()), Device(plain), Device(blank), eprom, Device(foreign, foreignMemory)}));
    EXPECT_EQ(Stdout({"ls", At(foreign)}), "A+2FB.1\n");
    Copy(Local("small", Content(10, 8)), At(nvram, "F.1"));

    std::vector<std::string> names;
    for (const trelsim::Rom &rom : {nvram, plain, blank, foreign, eprom.deviceSpec.rom}) names.push_back(RomText(rom));
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string &name : names) listing += name + "\n";
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), listing);
    // Without a file structure, nothing but the raw view.
    EXPECT_EQ(Stdout({"ls", "-A", At(plain)}), ".ravo\n");
    EXPECT_EQ(Stdout({"ls", "-A", At(blank)}), ".ravo\n");
    EXPECT_EQ(Stdout({"ls", At(plain, ".ravo")}), "family.json\n");
    EXPECT_EQ(Stdout({"ls", At(eprom.deviceSpec.rom, ".ravo")}), "family.json\nmemory\nstatus\n");

    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.rom", At(nvram)}), RomText(nvram));
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.family", At(nvram)}), "06");
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.free", At(nvram)}), "14");
    std::string description = Stdout({"getfattr", "--only-values", "-n", "user.ravo.description", At(nvram)});
    EXPECT_NE(description.find("NVRAM"), std::string::npos) << description;
    EXPECT_EQ(Stdout({"stat", "-f", "-c", "%S %b %f", At(nvram)}), "32 16 14\n");

    nlohmann::json family = nlohmann::json::parse(Stdout({"cat", At(nvram, ".ravo/family.json")}));
    EXPECT_EQ(family["rom"], RomText(nvram));
    EXPECT_EQ(family["pages"], 16);
    std::string memory = Stdout({"cat", At(nvram, ".ravo/memory")});
    Bytes stored = bus_->memory(nvram, 16 * kPage);
    EXPECT_EQ(Bytes(memory.begin(), memory.end()), stored);
    std::string status = Stdout({"cat", At(eprom.deviceSpec.rom, ".ravo/status")});
    Bytes expectedStatus = eprom.deviceSpec.status;
    expectedStatus.resize(status.size(), 0xFF);
    EXPECT_EQ(Bytes(status.begin(), status.end()), expectedStatus);
}

TEST_F(MountTest, AddFilesAndCounterFilesReadAsFiles) {
    trelsim::DeviceDescription eprom = DemoDevice(kEprom16), counters = DemoDevice(kCounters);
    // True selects the serial driver, so the append at the end of the test must be refused while
    // reading works.
    Start(Bus({eprom, counters}), true);
    // The demo's open add-file holds two lines; its counter file a word, on a
    // page whose counter stands at 41.
    EXPECT_EQ(Stdout({"cat", At(eprom.deviceSpec.rom, "LOG.100")}), "boot 1\nboot 2\n");
    EXPECT_EQ(Stdout({"cat", At(counters.deviceSpec.rom, "CNT.101")}), "visits");
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.counter", At(counters.deviceSpec.rom, "CNT.101")}),
              "41");
    // This port's driver cannot program: EPROM devices are read-only.
    ToolRun append = RunProgram({"dd", "if=" + Local("more", Text("boot 3\n")), "of=" + At(eprom.deviceSpec.rom, "LOG.100"),
                          "oflag=append", "conv=notrunc", "status=none"});
    EXPECT_NE(append.err.find("Read-only file system"), std::string::npos) << append.err;
}

TEST_F(MountTest, EightReadersAtOnceGetExactBytes) {
    trelsim::Rom rom = UniqueRom(kNvram256);
    Start(Bus({Device(rom, Formatted256())}));
    constexpr int kReaders = 8;
    std::vector<Bytes> contents;
    for (int i = 0; i < kReaders; ++i) {
        // Lengths run from 400 to 400 + 37 * 7 = 659 bytes, 15 to 24 pages, and the seeds differ
        // too, so bytes that reach the wrong reader cannot go unnoticed. Even 8 files of 24 pages,
        // 192 in all, fit on the device.
        contents.push_back(Content(400 + 37 * i, static_cast<uint8_t>(10 + i)));
        // Numbering starts at 1, because the digit 0 is not allowed in a name.
        Copy(Local("f" + std::to_string(i), contents.back()), At(rom, "F" + std::to_string(i + 1) + ".1"));
    }
    // Sized before the threads start: each writes to its own element and the vector does not move,
    // so no lock is needed.
    std::vector<ToolRun> runs(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] { runs[i] = RunProgram({"cat", At(rom, "F" + std::to_string(i + 1) + ".1")}); });
    }
    // The results may be read only after the joins, when no thread writes to them any more.
    for (std::thread &reader : readers) reader.join();
    for (int i = 0; i < kReaders; ++i) {
        EXPECT_EQ(runs[i].status, 0) << runs[i].err;
        EXPECT_EQ(Bytes(runs[i].out.begin(), runs[i].out.end()), contents[i]) << "reader " << i;
    }
}

TEST_F(MountTest, FollowsDevicesLeavingAndComingBack) {
    trelsim::Rom leaving = UniqueRom(kNvram16), staying = UniqueRom(kNvram16);
    Start(Bus({Device(leaving, Formatted16()), Device(staying, Formatted16())}));
    Copy(Local("a", Content(20, 9)), At(leaving, "A.1"));
    bus_->setPresent(leaving, false);

    // Writing reaches the bus, which no longer answers for the device.
    ToolRun written = RunProgram({"cp", bus_->directory() + "/a", At(leaving, "B.1")});
    EXPECT_NE(written.err.find("No such file or directory"), std::string::npos) << written.err;
    // The log names the cause, as the tool does, not the code's broadest meaning.
    EXPECT_NE(bus_->mountLog().find(RomText(leaving) + " left the bus"), std::string::npos) << bus_->mountLog();
    EXPECT_EQ(bus_->mountLog().find("EPROM byte"), std::string::npos) << bus_->mountLog();
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), RomText(staying) + "\n");
    EXPECT_NE(RunProgram({"cat", At(leaving, "A.1")}).err.find("No such file or directory"), std::string::npos);
    EXPECT_NE(RunProgram({"ls", At(leaving)}).err.find("No such file or directory"), std::string::npos);

    bus_->setPresent(leaving, true);
    EXPECT_NE(Stdout({"ls", bus_->mountpoint()}).find(RomText(leaving)), std::string::npos);
    EXPECT_EQ(Stdout({"ls", At(leaving)}), "A.1\n");
}

// A registration number the mount has not met is selected directly, by one
// pass along it, without waiting for the next search; one that does not
// answer is not there.
TEST_F(MountTest, AnUnknownNumberIsSelectedDirectly) {
    trelsim::Rom arriving = UniqueRom(kNvram16), absent = UniqueRom(kNvram16);
    bus_ = std::make_unique<MountedBus>(Bus({Device(arriving, Formatted16())}));
    bus_->setPresent(arriving, false);
    ASSERT_TRUE(bus_->mount({"-o", "rescan=3600"}));
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), "");
    bus_->setPresent(arriving, true);
    Copy(Local("a", Content(5, 1)), At(arriving, "A.1"));
    EXPECT_EQ(Stdout({"ls", At(arriving)}), "A.1\n");
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), RomText(arriving) + "\n") << "listed until the next search";
    EXPECT_NE(RunProgram({"ls", At(absent)}).err.find("No such file or directory"), std::string::npos);
}

TEST_F(MountTest, SignalsEndTheMountCleanly) {
    // Each signal needs a mount of its own, since the first one ends the process.
    for (int signal : {SIGINT, SIGTERM}) {
        trelsim::Rom rom = UniqueRom(kNvram16);
        Start(Bus({Device(rom, Formatted16())}));
        Copy(Local("a", Content(5, 1)), At(rom, "A.1"));
        ::kill(bus_->mountProcess(), signal);
        // An exit status of 0 means that the tool handled the signal and ended by itself, instead
        // of being killed by it.
        EXPECT_EQ(bus_->waitForExit(), 0) << bus_->mountLog();
        EXPECT_FALSE(IsMountpoint(bus_->mountpoint())) << "signal " << signal;
        // The port is free again, and the file is on the device.
        LibraryView view(bus_->socket());
        EXPECT_EQ(view.files(rom), (std::map<std::string, Bytes>{{"A.1", Content(5, 1)}}));
        // Takes this round's bus down before the next signal starts another.
        bus_.reset();
    }
}

TEST_F(MountTest, InTheBackgroundReturnsOnceMounted) {
    trelsim::Rom rom = UniqueRom(kNvram16);
    // The bus is made without Start, because here the tool is run directly, without the option
    // that keeps it in the foreground.
    bus_ = std::make_unique<MountedBus>(Bus({Device(rom, Formatted16())}));
    ToolRun started = RunProgram({RAVO_TOOL_PATH, "--device", bus_->socket(), "mount", bus_->mountpoint()});
    ASSERT_EQ(started.status, 0) << started.err;
    // Checked once and without waiting: the command may return only when the mount is there.
    ASSERT_TRUE(IsMountpoint(bus_->mountpoint()));
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), RomText(rom) + "\n");
    // The background process is not a child that the test could wait for, so its end has to be
    // seen from the port, by trying to open it.
    ASSERT_EQ(RunProgram({"fusermount3", "-u", bus_->mountpoint()}).status, 0);
    // The mount lets go of the port once it has ended its session.
    bool released = false;
    // 200 tries with 50 ms between them allow about 10 seconds; the loop stops at the first view
    // that opens.
    for (int attempt = 0; attempt < 200 && !released; ++attempt) {
        LibraryView view(bus_->socket());
        released = view.ok();
        if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(released);
}

TEST_F(MountTest, VirtualBusIsSavedAtTheUnmount) {
    trelsim::Rom rom = UniqueRom(kNvram16);
    // This bus has no devices and serves for its directory and mount point. The device comes from
    // the description file, which the mount opens in place of a port.
    bus_ = std::make_unique<MountedBus>(Bus({}));
    std::string description = bus_->directory() + "/bus.json";
    trelsim::SaveBusDescription(Bus({Device(rom, Formatted16())}), description);
    ASSERT_TRUE(bus_->mount({}, {"--virtual", description, "--save"}));
    Copy(Local("a", Text("saved\n")), At(rom, "KEPT.1"));
    // Saving happens at the unmount, so the file must not be read before this.
    Unmount();
    // A second run of the tool loads the description afresh, so the content can come only from
    // what was saved.
    ToolRun shown = RunTool({"--virtual", description, "cat", RomText(rom), "/KEPT.1"});
    EXPECT_EQ(shown.out, "saved\n") << shown.err;
}

TEST_F(MountTest, RefusesBadArgumentsBeforeMounting) {
    bus_ = std::make_unique<MountedBus>(Bus({}));
    // These messages are the tool's own words, not errno texts, and the rows leave out the
    // program, which RunTool supplies.
    const std::vector<Refusal> refusals = {
        {{"mount", bus_->directory() + "/none"}, "is not a directory"},
        {{"mount", bus_->mountpoint(), "-o", "rescan=soon"}, "is not a number of seconds"},
    };
    for (const Refusal &refusal : refusals) {
        // The port option goes in front of the subcommand, as in the other calls of the tool.
        std::vector<std::string> args = {"--device", bus_->socket()};
        args.insert(args.end(), refusal.command.begin(), refusal.command.end());
        ToolRun run = RunTool(args);
        // Status 2 marks wrong arguments. The mount point is looked at after both rows, including
        // the one that names another directory.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
        EXPECT_FALSE(IsMountpoint(bus_->mountpoint()));
    }
}

}  // namespace
}  // namespace mounttest

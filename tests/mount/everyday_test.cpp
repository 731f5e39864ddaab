// Everyday programs on the mount: editors and copy tools that write a
// temporary file and rename it onto the real name, shells that ignore what
// close answers, counter files, the stacked mount, and devices whose
// structure is damaged or holds names written elsewhere. The devices are
// read back after the unmount and compared with what the format rules lay
// out.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

#include "mount_fixture.h"
#include "tests/common/bytes.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/unique_rom.h"

namespace mounttest {
namespace {

using testcommon::PacketBytes;
using testcommon::UniqueRom;

// A directory entry: name (4 bytes), extension, start page, page count.
Bytes Entry(const std::string &name, uint8_t extension, uint8_t start, uint8_t pages) {
    Bytes entry(name.begin(), name.end());
    entry.resize(4, ' ');
    entry.insert(entry.end(), {extension, start, pages});
    return entry;
}

// The root of a 16-page device with its bitmap in the header (pages 0-7 in
// the first byte, 8-15 in the second), the entries, and the continuation.
Bytes Root16(uint8_t low, uint8_t high, const Bytes &entries, uint8_t continuation = 0) {
    Bytes data = {0xAA, 0x00, 0x80, low, high, 0x00, 0x00};
    data.insert(data.end(), entries.begin(), entries.end());
    data.push_back(continuation);
    return PacketBytes(0, data);
}

// A file's one page: content and the continuation 0.
Bytes FilePage(int page, const Bytes &content) {
    Bytes data = content;
    data.push_back(0);
    return PacketBytes(page, data);
}

using testcommon::Joined;

// The packet at the start of the page, as long as its length byte says.
Bytes PacketAt(const Bytes &memory, int page) {
    auto start = memory.begin() + page * kPage;
    return Bytes(start, start + *start + 3);
}

// "{device}" in an argument stands for the device's path in the mount, "{local}" for a local file.
std::vector<std::string> Filled(std::vector<std::string> command, const std::string &device, const std::string &local) {
    for (std::string &argument : command) {
        for (const auto &[token, value] : {std::pair<std::string, std::string>{"{device}", device}, {"{local}", local}}) {
            for (std::size_t at = argument.find(token); at != std::string::npos; at = argument.find(token)) {
                argument.replace(at, token.size(), value);
            }
        }
    }
    return command;
}

std::vector<std::string> SortedLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class EverydayTest : public MountFixture {
  protected:
    // One device of 16 pages with this memory.
    void StartWith(const Bytes &memory, const std::vector<std::string> &options = {"-o", "rescan=0"},
                   const std::string &base = "/tmp") {
        rom_ = UniqueRom(kNvram16);
        bus_ = std::make_unique<MountedBus>(Bus({Device(rom_, memory)}), base);
        ASSERT_TRUE(bus_->mount(options));
    }
    std::string Path(const std::string &relative = "") const { return At(rom_, relative); }
    ToolRun Run(const std::vector<std::string> &command, const Bytes &local = {}) {
        return RunProgram(Filled(command, Path(), Local("local", local)));
    }
    Bytes Memory() { return bus_->memory(rom_, 16 * kPage); }

    trelsim::Rom rom_{};
};

// DATA.2 in page 1, the only file.
const Bytes kOldLine = Text("old line\n");
Bytes WithData() {
    Bytes memory;
    PutPage(memory, 0, Root16(0x03, 0x00, Entry("DATA", 2, 1, 1)));
    PutPage(memory, 1, FilePage(1, kOldLine));
    return memory;
}

// A program that writes a file under a name the device cannot hold and
// renames it onto DATA.2, with what DATA.2 must hold afterwards.
struct Replacing {
    const char *name;
    const char *program;  // skipped where it is not installed
    std::vector<std::string> command;
    Bytes local;
    Bytes after;
    const char *leftInMemory;  // a name still held at the unmount, or ""
};

const char kPython[] = R"(import os, sys, tempfile
with tempfile.NamedTemporaryFile(dir=sys.argv[1], delete=False) as f:
    f.write(b"from python\n")
    f.flush()
    os.replace(f.name, os.path.join(sys.argv[1], "DATA.2"))
)";

const Replacing kReplacing[] = {
    {"SedInPlace", "sed", {"sed", "-i", "s/old/newer/", "{device}/DATA.2"}, {}, Text("newer line\n"), ""},
    // The source directory has the device directory's mode, so that rsync -a leaves it.
    {"Rsync", "rsync", {"sh", "-c", "mkdir -m 755 {local}.d && cp {local} {local}.d/DATA.2 && rsync -a {local}.d/ {device}/"},
     Text("from rsync, longer\n"), Text("from rsync, longer\n"), ""},
    {"PythonTemporaryFileAndReplace", "python3", {"python3", "-c", kPython, "{device}"}, {}, Text("from python\n"), ""},
    // --clean: the default settings, the backup made by renaming the file
    // (its swap file is kept in memory too).
    {"Vim", "vim", {"vim", "--clean", "-es", "-c", "%s/old/vim/", "-c", "wq", "{device}/DATA.2"}, {},
     Text("vim line\n"), ""},
    {"CpWithABackup", "cp", {"cp", "--backup=simple", "{local}", "{device}/DATA.2"}, Text("copied\n"), Text("copied\n"),
     "DATA.2~"},
};

void PrintTo(const Replacing &replacing, std::ostream *out) { *out << replacing.name; }

class ReplacedThroughATemporaryName : public EverydayTest, public ::testing::WithParamInterface<Replacing> {};

// The new contents go to the lowest free page (2) while the old ones still
// hold page 1; the root then holds DATA.2 on page 2 alone, page 1 free.
TEST_P(ReplacedThroughATemporaryName, TheDeviceHoldsTheNewFile) {
    const Replacing &replacing = GetParam();
    if (!OnPath(replacing.program)) {
        GTEST_SKIP() << replacing.program << " is not installed (tools/install-deps.sh --tests installs it)";
    }
    // Away from /tmp, where vim makes no backup.
    StartWith(WithData(), {"-o", "rescan=0"}, "/var/tmp");
    ToolRun run = Run(replacing.command, replacing.local);
    ASSERT_EQ(run.status, 0) << run.out << run.err << bus_->mountLog();
    EXPECT_EQ(Stdout({"cat", Path("DATA.2")}), std::string(replacing.after.begin(), replacing.after.end()));
    std::vector<std::string> listed = {".ravo", "DATA.2"};
    if (*replacing.leftInMemory) listed.push_back(replacing.leftInMemory);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(SortedLines(Stdout({"ls", "-A", Path()})), listed);
    Unmount();

    Bytes memory = Memory();
    EXPECT_EQ(PacketAt(memory, 0), Root16(0x05, 0x00, Entry("DATA", 2, 2, 1)));
    EXPECT_EQ(PacketAt(memory, 2), FilePage(2, replacing.after));
    if (*replacing.leftInMemory) {
        EXPECT_NE(bus_->mountLog().find(std::string(replacing.leftInMemory) + ": dropped at the unmount"),
                  std::string::npos)
            << bus_->mountLog();
    }
}

std::string ReplacingName(const ::testing::TestParamInfo<Replacing> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Programs, ReplacedThroughATemporaryName, ::testing::ValuesIn(kReplacing), ReplacingName);

using TemporaryNames = EverydayTest;

// Held in memory and shown like any file until renamed onto a name the
// device can hold; never renamed, dropped at the unmount with a word.
TEST_F(TemporaryNames, AreWrittenByTheRenameOnly) {
    StartWith(WithData());
    const Bytes content = Text("kept for a while\n");
    Copy(Local("content", content), Path("hostname"));
    Copy(Local("content", content), Path("notes.txt"));
    EXPECT_EQ(SortedLines(Stdout({"ls", Path()})), (std::vector<std::string>{"DATA.2", "hostname", "notes.txt"}));
    EXPECT_EQ(Stdout({"cat", Path("hostname")}), "kept for a while\n");
    Bytes untouched = WithData();
    untouched.resize(16 * kPage, 0xFF);
    EXPECT_EQ(Memory(), untouched) << "nothing written yet";
    ASSERT_EQ(RunProgram({"mv", Path("hostname"), Path("HOST.1")}).status, 0) << bus_->mountLog();
    Unmount();

    LibraryView view(bus_->socket());
    EXPECT_EQ(view.files(rom_), (std::map<std::string, Bytes>{{"DATA.2", kOldLine}, {"HOST.1", content}}));
    EXPECT_NE(bus_->mountLog().find("notes.txt: dropped at the unmount"), std::string::npos) << bus_->mountLog();
}

// A device file renamed onto a temporary name stays on the device: renamed
// back it is as it was; the temporary file removed, it goes.
TEST_F(TemporaryNames, AFileRenamedOntoOneStaysOnTheDeviceUntilRemoved) {
    StartWith(WithData());
    const Bytes before = Memory();
    ASSERT_EQ(RunProgram({"mv", Path("DATA.2"), Path("data.bak")}).status, 0) << bus_->mountLog();
    EXPECT_EQ(Stdout({"ls", Path()}), "data.bak\n");
    EXPECT_EQ(Stdout({"cat", Path("data.bak")}), "old line\n");
    ASSERT_EQ(RunProgram({"mv", Path("data.bak"), Path("DATA.2")}).status, 0) << bus_->mountLog();
    EXPECT_EQ(Memory(), before) << "renamed back: nothing written";
    EXPECT_EQ(Stdout({"ls", Path()}), "DATA.2\n");

    ASSERT_EQ(RunProgram({"mv", Path("DATA.2"), Path("gone.tmp")}).status, 0);
    ASSERT_EQ(RunProgram({"rm", Path("gone.tmp")}).status, 0) << bus_->mountLog();
    EXPECT_EQ(Stdout({"ls", Path()}), "");
    Unmount();
    LibraryView view(bus_->socket());
    EXPECT_EQ(view.files(rom_), (std::map<std::string, Bytes>{}));
}

TEST_F(TemporaryNames, TakeNoMoreMemoryThanTheBound) {
    StartWith(WithData(), {"-o", "rescan=0,temporary=100"});
    EXPECT_NE(Run({"cp", "{local}", "{device}/big.tmp"}, Bytes(101, 'b')).err.find("No space left on device"),
              std::string::npos);
    ASSERT_EQ(Run({"cp", "{local}", "{device}/full.tmp"}, Bytes(100, 'f')).status, 0) << bus_->mountLog();
    EXPECT_NE(RunProgram({"touch", Path("more.tmp")}).err.find("No space left on device"), std::string::npos);
    ASSERT_EQ(RunProgram({"rm", Path("full.tmp"), Path("big.tmp")}).status, 0);
    EXPECT_EQ(RunProgram({"touch", Path("more.tmp")}).status, 0) << bus_->mountLog();
}

// A write the device has no room for answers ENOSPC when it is made, so
// that a shell reports it; nothing of the file is written, and the same
// attempt made again answers the same.
struct NoRoom {
    const char *name;
    Bytes (*memory)();
    std::string command;
};

// A.1 in pages 1 and 2; every page used but those of the high bitmap byte's 0 bits.
Bytes WithTwoPageFile(uint8_t bitmapHigh, const Bytes &moreEntries = {}) {
    Bytes memory;
    PutPage(memory, 0, Root16(0xFF, bitmapHigh, Joined({Entry("A", 1, 1, 2), moreEntries})));
    PutPage(memory, 1, PacketBytes(1, Joined({Bytes(28, 'a'), {2}})));
    PutPage(memory, 2, FilePage(2, Text("aa")));
    return memory;
}

Bytes Full() { return WithTwoPageFile(0xFF); }
Bytes OnePageFree() { return WithTwoPageFile(0x7F); }
// The root's first packet holds three entries: a fourth needs a page of its own.
Bytes FullDirectoryOnePageFree() {
    Bytes memory = WithTwoPageFile(0x7F, Joined({Entry("B", 1, 3, 1), Entry("C", 1, 4, 1)}));
    PutPage(memory, 3, FilePage(3, Text("b")));
    PutPage(memory, 4, FilePage(4, Text("c")));
    return memory;
}

const NoRoom kNoRoom[] = {
    {"NewFileOnAFullDevice", Full, "echo x > {device}/ZZ.1"},
    {"TwoPagesWhereOneIsFree", OnePageFree, "head -c 30 /dev/zero > {device}/ZZ.1"},
    // Replacing A.1 (pages 1 and 2) needs two free pages, as its old
    // contents stay until the new ones are written.
    {"ReplacementNeedsRoomForBoth", OnePageFree, "head -c 30 /dev/zero > {device}/A.1"},
    {"NewEntryInAFullDirectory", FullDirectoryOnePageFree, "echo x > {device}/ZZ.1"},
};

void PrintTo(const NoRoom &room, std::ostream *out) { *out << room.name; }

class RefusedWrite : public EverydayTest, public ::testing::WithParamInterface<NoRoom> {};

TEST_P(RefusedWrite, TheShellReportsItAndNothingChanges) {
    const NoRoom &room = GetParam();
    StartWith(room.memory());
    const Bytes before = Memory();
    const std::string listed = Stdout({"ls", Path()});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ToolRun run = Run({"sh", "-c", room.command});
        EXPECT_NE(run.status, 0) << "attempt " << attempt;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << "attempt " << attempt << ": " << run.err;
    }
    EXPECT_EQ(Stdout({"ls", Path()}), listed);
    EXPECT_EQ(Memory(), before);
    EXPECT_NE(bus_->mountLog().find("not enough free pages"), std::string::npos) << bus_->mountLog();
}

std::string NoRoomName(const ::testing::TestParamInfo<NoRoom> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Devices, RefusedWrite, ::testing::ValuesIn(kNoRoom), NoRoomName);

// The errno of each step, twice in a row: a refused create leaves nothing
// that the next lookup or create would meet.
const char kCreateTwice[] = R"(import errno, os, sys
for attempt in (1, 2):
    try:
        fd = os.open(sys.argv[1], os.O_CREAT | os.O_WRONLY | os.O_TRUNC, 0o644)
        try:
            os.write(fd, sys.argv[2].encode())
            step = "closed"
        except OSError as error:
            step = "write " + errno.errorcode[error.errno]
        try:
            os.close(fd)
        except OSError as error:
            step += ", close " + errno.errorcode[error.errno]
    except OSError as error:
        step = "open " + errno.errorcode[error.errno]
    print(step, os.path.exists(sys.argv[1]))
)";

TEST_F(RefusedWrite, ARefusedCreateLeavesNothingBehind) {
    StartWith(Full());
    EXPECT_EQ(Stdout({"python3", "-c", kCreateTwice, Path("ZZ.1"), "x"}), "open ENOSPC False\nopen ENOSPC False\n");
    bus_.reset();
    StartWith(OnePageFree());
    EXPECT_EQ(Stdout({"python3", "-c", kCreateTwice, Path("ZZ.1"), std::string(30, 'z')}),
              "write ENOSPC, close ENOSPC False\nwrite ENOSPC, close ENOSPC False\n");
}

// Counter files are read-only in the mount: every way of writing one is
// refused before anything changes, and the file keeps its page and counter.
TEST_F(EverydayTest, CounterFilesAreNeverLostToAWrite) {
    trelsim::DeviceDescription counters = DemoDevice(kCounters);
    Start(Bus({counters}));
    rom_ = counters.deviceSpec.rom;
    const Bytes before = bus_->memory(rom_, 16 * kPage);
    const std::vector<std::vector<std::string>> writes = {
        {"sh", "-c", "echo new > {device}/CNT.101"},
        {"dd", "if={local}", "of={device}/CNT.101", "conv=notrunc", "status=none"},
        {"truncate", "-s", "0", "{device}/CNT.101"},
        {"sed", "-i", "s/visits/hits/", "{device}/CNT.101"},
        {"python3", "-c", "open('{device}/CNT.101', 'r+b')"},
        {"cp", "{local}", "{device}/CNT.101"},
    };
    for (const std::vector<std::string> &write : writes) {
        ToolRun run = Run(write, Text("new"));
        EXPECT_NE(run.status, 0) << write[0];
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << write[0] << ": " << run.err;
    }
    EXPECT_EQ(Stdout({"cat", Path("CNT.101")}), "visits");
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.counter", Path("CNT.101")}), "41");
    EXPECT_EQ(bus_->memory(rom_, 16 * kPage), before);
    // A new counter file is the library's own write.
    ASSERT_EQ(Run({"cp", "{local}", "{device}/NEW.101"}, Text("fresh")).status, 0) << bus_->mountLog();
    EXPECT_EQ(Stdout({"cat", Path("NEW.101")}), "fresh");
}

// A directory whose entry leads back to a page of a directory above it is
// unreadable, and nothing below it changes the device.
struct Loop {
    const char *name;
    Bytes (*memory)();
    const char *inside;  // a path that goes through the loop
};

// /SUB names page 0, the root itself.
Bytes SubdirectoryIsTheRoot() {
    Bytes memory;
    PutPage(memory, 0, Root16(0x03, 0x00, Joined({Entry("SUB", 127, 0, 0), Entry("A", 1, 1, 1)})));
    PutPage(memory, 1, FilePage(1, Text("a")));
    return memory;
}

// /SUB (page 1) holds INNR, which names /SUB's own page, or the root's.
Bytes InnerDirectoryLeadsTo(uint8_t page) {
    Bytes memory;
    PutPage(memory, 0, Root16(0x07, 0x00, Joined({Entry("SUB", 127, 1, 0), Entry("A", 1, 2, 1)})));
    PutPage(memory, 1, PacketBytes(1, Joined({{0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, Entry("INNR", 127, page, 0), {0}})));
    PutPage(memory, 2, FilePage(2, Text("a")));
    return memory;
}

const Loop kLoops[] = {
    {"SubdirectoryIsTheRoot", SubdirectoryIsTheRoot, "SUB"},
    {"InnerDirectoryIsItsParent", [] { return InnerDirectoryLeadsTo(1); }, "SUB/INNR"},
    {"InnerDirectoryIsTheRoot", [] { return InnerDirectoryLeadsTo(0); }, "SUB/INNR"},
};

void PrintTo(const Loop &loop, std::ostream *out) { *out << loop.name; }

class DirectoryLoop : public EverydayTest, public ::testing::WithParamInterface<Loop> {};

TEST_P(DirectoryLoop, IsUnreadableAndChangesNothing) {
    StartWith(GetParam().memory());
    const Bytes before = Memory();
    const std::string inside = Path(GetParam().inside);
    EXPECT_NE(RunProgram({"ls", inside}).err.find("Input/output error"), std::string::npos);
    EXPECT_NE(RunProgram({"rm", "-rf", Path("SUB")}).status, 0);
    EXPECT_NE(RunProgram({"rm", inside + "/A.1"}).status, 0);
    EXPECT_NE(Run({"cp", "{local}", inside + "/B.1"}, Text("b")).status, 0);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(Stdout({"cat", Path("A.1")}), "a");
    EXPECT_NE(bus_->mountLog().find("leads back to page"), std::string::npos) << bus_->mountLog();
}

std::string LoopName(const ::testing::TestParamInfo<Loop> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Images, DirectoryLoop, ::testing::ValuesIn(kLoops), LoopName);

// Entries written elsewhere under names the name rules refuse are listed
// under escaped names and read; one of them alone no longer hides the rest.
TEST_F(EverydayTest, EntriesWithRefusedNamesAreListedAndRead) {
    Bytes memory;
    // Three entries in the root's first packet, two more in page 6.
    Bytes first = Joined({Entry("GOOD", 1, 1, 1), Entry("    ", 1, 2, 1), Bytes{0, 0, 0, 0, 1, 3, 1}});
    PutPage(memory, 0, Root16(0x7F, 0x00, first, 6));
    PutPage(memory, 6, PacketBytes(6, Joined({Entry("A/B", 1, 4, 1), Entry("AB*", 1, 5, 1), {0}})));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"GOOD.1", "good"}, {"+20+20+20+20.1", "spaces"}, {"+00+00+00+00.1", "zeros"},
        {"A+2FB.1", "slash"}, {"AB+2A.1", "star"}};
    for (int page = 1; page <= 5; ++page) {
        PutPage(memory, page, FilePage(page, Text(files[static_cast<std::size_t>(page - 1)].second)));
    }
    StartWith(memory);
    std::vector<std::string> names = {".ravo"};
    for (const auto &[name, content] : files) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(SortedLines(Stdout({"ls", "-A", Path()})), names) << bus_->mountLog();
    for (const auto &[name, content] : files) EXPECT_EQ(Stdout({"cat", Path(name)}), content) << name;
}

// A mount point that holds a mount already is refused, as a busy port is,
// and the mount on it goes on serving.
TEST_F(EverydayTest, AStackedMountIsRefused) {
    StartWith(Formatted16());
    const std::string description = bus_->directory() + "/other.json";
    trelsim::SaveBusDescription(Bus({Device(UniqueRom(kNvram16), Formatted16())}), description);
    ToolRun second = RunTool({"--virtual", description, "mount", bus_->mountpoint()});
    if (second.status == 0) RunProgram({"fusermount3", "-u", bus_->mountpoint()});  // the stacked one
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("already holds a mount"), std::string::npos) << second.err;
    EXPECT_EQ(Stdout({"ls", bus_->mountpoint()}), RomText(rom_) + "\n");
}

}  // namespace
}  // namespace mounttest

// The ravo tool end to end: each case runs the tool on a virtual bus inside
// it (--virtual) and checks its output, its exit status and, through --save,
// the device memory it left.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/common/bytes.h"
#include "tests/common/packet_bytes.h"
#include "tests/support/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kNvram16[] = "06A1B2C3D4E5F6";   // 16 pages, bitmap in the root header
constexpr char kNvram256[] = "0C102030405060";  // 256 pages

using testcommon::PacketBytes;

Bytes Join(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using testcommon::Text;

// Bytes as a bus description holds them: two hex digits each.
std::string Hex(const Bytes &bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        text += "0123456789ABCDEF"[byte >> 4];
        text += "0123456789ABCDEF"[byte & 15];
    }
    return text;
}

// Data memory whose page p holds the packet of data[p].
Bytes MemoryOfPackets(const std::vector<Bytes> &data) {
    Bytes memory;
    for (std::size_t page = 0; page < data.size(); ++page) {
        memory.resize(32 * page, 0xFF);
        const Bytes packet = PacketBytes(static_cast<int>(page), data[page]);
        memory.insert(memory.end(), packet.begin(), packet.end());
    }
    return memory;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char directory[] = "/tmp/ravo-tool-test.XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        directory_ = directory;
        bus_ = directory_ + "/bus.json";
    }
    void TearDown() override {
        std::remove(bus_.c_str());
        rmdir(directory_.c_str());
    }

    void UseBlankBus() {
        std::ofstream(bus_) << R"({"adapter": "passive", "devices": [{"rom": ")" << kNvram16 << R"("}, {"rom": ")"
                            << kNvram256 << R"("}]})";
    }
    void UseDemoBus() { std::ofstream(bus_) << ReadFile(RAVO_SOURCE_DIR "/examples/demo-bus.json"); }

    // The tool on the test's bus, saving the devices afterwards.
    ToolRun Ravo(std::vector<std::string> args, const std::string &input = "") {
        args.insert(args.begin(), {"--virtual", bus_, "--save"});
        return RunTool(args, input);
    }

    void Format(const char *rom) { ASSERT_EQ(Ravo({"--yes", "format", rom}).status, 0); }

    // Data memory of the device whose number starts with rom, as saved.
    Bytes Memory(const std::string &rom, std::size_t size = 512) { return Saved(rom, "memory", size); }
    // Its status memory, as saved.
    Bytes Status(const std::string &rom, std::size_t size) { return Saved(rom, "status", size); }

    // A memory field of the saved description, erased (0xFF) past what it holds.
    Bytes Saved(const std::string &rom, const char *field, std::size_t size) {
        nlohmann::json bus = nlohmann::json::parse(ReadFile(bus_));
        for (const auto &device : bus["devices"]) {
            std::string number = device["rom"];
            if (number.compare(0, rom.size(), rom) != 0) continue;
            Bytes memory(size, 0xFF);
            std::string hex = device.value(field, "");
            for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < size; i += 2) {
                memory[i / 2] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            return memory;
        }
        ADD_FAILURE() << "no device " << rom << " in " << bus_;
        return {};
    }

    Bytes Page(const std::string &rom, int page) {
        Bytes memory = Memory(rom);
        return Bytes(memory.begin() + 32 * page, memory.begin() + 32 * page + 32);
    }

    std::string directory_;
    std::string bus_;
};

// The first bytes of a page, as many as expected has.
Bytes Prefix(const Bytes &page, const Bytes &expected) { return Bytes(page.begin(), page.begin() + expected.size()); }

TEST_F(ToolTest, ListShowsEveryDeviceOfTheDemoBus) {
    UseDemoBus();
    ToolRun text = Ravo({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char *rom : {"06A1B2C3D4E5F63C", "0C102030405060CD", "1A0F1E2D3C4B5A1F", "13665544332211CD",
                            "01ABCDEF012345C2"}) {
        EXPECT_NE(text.out.find(rom), std::string::npos) << rom;
    }
    ToolRun family = Ravo({"--json", "list", "--family", "13"});
    ASSERT_EQ(family.status, 0) << family.err;
    nlohmann::json devices = nlohmann::json::parse(family.out)["devices"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["rom"], "13665544332211CD");
    EXPECT_EQ(Ravo({"list", "--alarm"}).out, "no devices found\n");
}

TEST_F(ToolTest, PutWritesTheFileInTheDeviceFormat) {
    UseBlankBus();
    Format(kNvram16);
    EXPECT_EQ(Prefix(Page(kNvram16, 0), PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0})),
              PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0}));

    Bytes content;
    for (int i = 0; i < 60; ++i) content.push_back(static_cast<uint8_t>(i * 7));
    ToolRun put = Ravo({"put", "06", "/DATA.1", "-"}, std::string(content.begin(), content.end()));
    ASSERT_EQ(put.status, 0) << put.err;

    // 60 bytes take pages 1, 2, 3 (28 + 28 + 4), each ending in the next page's number.
    Bytes page1 = PacketBytes(1, Join(Bytes(content.begin(), content.begin() + 28), {2}));
    Bytes page2 = PacketBytes(2, Join(Bytes(content.begin() + 28, content.begin() + 56), {3}));
    Bytes page3 = PacketBytes(3, Join(Bytes(content.begin() + 56, content.end()), {0}));
    // The root header carries the bitmap: pages 0 to 3 in use.
    Bytes root = PacketBytes(0, Join({0xAA, 0x00, 0x80, 0x0F, 0, 0, 0}, Join(Text("DATA"), {1, 1, 3, 0})));
    EXPECT_EQ(Prefix(Page(kNvram16, 0), root), root);
    EXPECT_EQ(Prefix(Page(kNvram16, 1), page1), page1);
    EXPECT_EQ(Prefix(Page(kNvram16, 2), page2), page2);
    EXPECT_EQ(Prefix(Page(kNvram16, 3), page3), page3);
}

TEST_F(ToolTest, CatGivesBackWhatPutWrote) {
    UseBlankBus();
    Format(kNvram256);
    const std::string binary("\x00\xFF\x10 text\n\xFE", 10);
    const std::string longer(300, 'x');
    ASSERT_EQ(Ravo({"mkdir", "0C", "/SUB"}).status, 0);
    struct Case {
        const char *path;
        std::string content;
    } cases[] = {{"/BIN.7", binary}, {"/SUB/LONG.1", longer}, {"/EMPT.0", ""}};
    for (const Case &c : cases) {
        ToolRun put = Ravo({"put", "0C", c.path}, c.content);
        ASSERT_EQ(put.status, 0) << c.path << ": " << put.err;
        ToolRun cat = Ravo({"cat", "0C", c.path});
        ASSERT_EQ(cat.status, 0) << c.path << ": " << cat.err;
        EXPECT_EQ(cat.out, c.content) << c.path;
    }
}

// The example bus's EPROM device (memory type 3, 16 pages, a programming
// adapter) through the default driver: every change runs as a program job,
// and what was written reads back byte for byte.
TEST_F(ToolTest, EpromChangesThroughTheDefaultDriver) {
    UseDemoBus();
    ToolRun version = Ravo({"version"});
    ASSERT_EQ(version.status, 0) << version.err;
    EXPECT_NE(version.out.find("type     5 (ravoact)"), std::string::npos) << version.out;

    std::string note;
    for (int i = 0; i < 40; ++i) note.push_back(static_cast<char>(0x80 + 3 * i));
    const std::string memo = "ravo on EPROM\n";
    auto step = [&](std::vector<std::string> args, const std::string &input = "") {
        ToolRun run = Ravo(args, input);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        return run.out;
    };
    step({"put", "13", "/NOTE.1"}, note);
    EXPECT_EQ(step({"cat", "13", "/NOTE.1"}), note);
    // 40 bytes in the lowest free pages 2 and 3 (page 1 holds the add-file).
    const Bytes first(note.begin(), note.begin() + 28), second(note.begin() + 28, note.end());
    EXPECT_EQ(Prefix(Page("13", 2), PacketBytes(2, Join(first, {3}))), PacketBytes(2, Join(first, {3})));
    EXPECT_EQ(Prefix(Page("13", 3), PacketBytes(3, Join(second, {0}))), PacketBytes(3, Join(second, {0})));

    step({"mkdir", "13", "/DOCS"});
    step({"put", "13", "/DOCS/MEMO.2"}, memo);
    EXPECT_EQ(step({"cat", "13", "/DOCS/MEMO.2"}), memo);
    step({"mv", "13", "/NOTE.1", "KEEP.1"});
    EXPECT_EQ(step({"cat", "13", "/KEEP.1"}), note);
    step({"rm", "13", "/DOCS/MEMO.2"});
    nlohmann::json docs = nlohmann::json::parse(step({"--json", "ls", "13", "/DOCS"}));
    EXPECT_TRUE(docs["entries"].is_array() && docs["entries"].empty()) << docs.dump();
    EXPECT_NE(Ravo({"cat", "13", "/NOTE.1"}).status, 0);

    step({"--yes", "format", "13"});
    nlohmann::json root = nlohmann::json::parse(step({"--json", "ls", "13", "/"}));
    EXPECT_TRUE(root["entries"].is_array() && root["entries"].empty()) << root.dump();
    step({"put", "13", "/NEW.1"}, memo);
    EXPECT_EQ(step({"cat", "13", "/NEW.1"}), memo);
}

TEST_F(ToolTest, DirectoryRenameAndAttributeCommands) {
    UseBlankBus();
    Format(kNvram16);
    for (std::vector<std::string> step : {std::vector<std::string>{"mkdir", "06", "/LOGS"},
                                          {"put", "06", "/LOGS/DAY1.1", "-"},
                                          {"mv", "06", "/LOGS/DAY1.1", "DAY2.3"},
                                          {"protect", "06", "/LOGS/DAY2.3"},
                                          {"protect", "06", "/LOGS"}}) {
        ToolRun run = Ravo(step, "log");
        ASSERT_EQ(run.status, 0) << step[0] << ": " << run.err;
    }
    ToolRun tree = Ravo({"--json", "tree", "06"});
    ASSERT_EQ(tree.status, 0) << tree.err;
    nlohmann::json root = nlohmann::json::parse(tree.out)["entries"];
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0]["name"], "LOGS");
    EXPECT_EQ(root[0]["attribute"], 2);
    ASSERT_EQ(root[0]["entries"].size(), 1u);
    EXPECT_EQ(root[0]["entries"][0]["name"], "DAY2.3");
    EXPECT_EQ(root[0]["entries"][0]["attribute"], 1);

    for (std::vector<std::string> step : {std::vector<std::string>{"unprotect", "06", "/LOGS/DAY2.3"},
                                          {"rm", "06", "/LOGS/DAY2.3"},
                                          {"rmdir", "06", "/LOGS"}}) {
        ToolRun run = Ravo(step);
        ASSERT_EQ(run.status, 0) << step[0] << ": " << run.err;
    }
    // Everything gone: the root header marks page 0 alone again.
    Bytes empty = PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0});
    EXPECT_EQ(Prefix(Page(kNvram16, 0), empty), empty);
}

TEST_F(ToolTest, DumpShowsTheStoredPage) {
    UseDemoBus();
    ToolRun dump = Ravo({"--json", "dump", "06", "--pages", "0-1"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    nlohmann::json pages = nlohmann::json::parse(dump.out)["pages"];
    ASSERT_EQ(pages.size(), 2u);
    Bytes memory = Memory("06");
    std::string expected;
    for (int i = 0; i < 32; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", memory[32 + i]);
        expected += hex;
    }
    EXPECT_EQ(pages[1]["page"], 1);
    EXPECT_EQ(pages[1]["bytes"], expected);
}

// Operations that fail on a device: exit status 1, one line naming the
// meaning that applies or the cause the tool found, and nothing changed.
TEST_F(ToolTest, FailedOperationsNameTheirCause) {
    std::ofstream(bus_) << R"({"adapter": "passive", "devices": [{"rom": ")" << kNvram16 << R"("}, {"rom": ")"
                        << kNvram256 << R"("}, {"rom": "01ABCDEF012345"}, {"rom": "20A1B2C3D4E5F6"}]})";
    Format(kNvram16);
    ASSERT_EQ(Ravo({"put", "06", "/KEEP.1", "-"}, "kept").status, 0);
    ASSERT_EQ(Ravo({"protect", "06", "/KEEP.1"}).status, 0);
    ASSERT_EQ(Ravo({"mkdir", "06", "/FULL"}).status, 0);
    ASSERT_EQ(Ravo({"put", "06", "/FULL/ONE.1", "-"}, "1").status, 0);
    const Bytes before = Memory("06");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"cat", "06", "/NONE.1"}, "opening /NONE.1 failed: name not in the directory (-6)"},
        {{"put", "06", "/KEEP.1", "-"}, "creating /KEEP.1 failed: name already exists (-7)"},
        {{"mkdir", "06", "/FULL"}, "making directory /FULL failed: name already exists (-7)"},
        {{"put", "06", "/BIG.1", "-"}, "failed: not enough free pages (-10)"},
        {{"rm", "06", "/KEEP.1"}, "removing /KEEP.1 failed: file protected by its attribute (-15)"},
        {{"rmdir", "06", "/FULL"}, "removing directory /FULL failed: directory not empty (-19)"},
        {{"ls", "06", "/NONE"}, "changing to the directory of /NONE failed: directory not found (-18)"},
        {{"ls", "0C"}, "listing / failed: no file structure on 0C102030405060CD: it is not formatted or its structure "
                       "is damaged; \"ravo format 0C102030405060CD\" lays down an empty one"},
        {{"ls", "01"}, "01ABCDEF012345C2 has memory type 0 (no memory), which holds no file structure (-2)"},
        {{"put", "20", "/A.1", "-"}, "has memory type 9 (8-byte pages, read only), which holds no file structure"},
        {{"dump", "01"}, "dumping 01ABCDEF012345C2 failed: the device has no data memory"},
        {{"dump", "06", "--status"}, "failed: the device has no status memory"},
        {{"dump", "06", "--pages", "0-16"}, "failed: page 16 is beyond the device's data memory (pages 0 to 15)"},
        {{"info", "77"}, "finding device 77 failed: no device 77 on the bus"},
    };
    for (const Case &c : cases) {
        ToolRun run = Ravo(c.args, c.args[1] == "06" && c.args[2] == "/BIG.1" ? std::string(16 * 28, 'x') : "x");
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(Memory("06"), before);
    }
}

// Through an adapter that gives no programming pulses, an EPROM change names
// the adapter as the cause, with either driver, and changes nothing.
TEST_F(ToolTest, EpromChangesThroughAnAdapterWithoutPulsesNameIt) {
    constexpr std::size_t kMemoryBytes = 16 * 32;
    constexpr std::size_t kStatusBytes = 34 * 8;
    const std::vector<std::vector<std::string>> cases = {{"--type", "1", "append", "13", "/LOG.100", "-"},
                                                         {"--type", "5", "put", "13", "/EP.1", "-"}};
    for (const std::vector<std::string> &args : cases) {
        nlohmann::json bus = nlohmann::json::parse(ReadFile(RAVO_SOURCE_DIR "/examples/demo-bus.json"));
        bus["adapter"] = "powered";
        std::ofstream(bus_) << bus.dump();
        const Bytes memory = Memory("13", kMemoryBytes);
        const Bytes status = Status("13", kStatusBytes);
        ToolRun run = Ravo(args, "boot 3\n");
        SCOPED_TRACE(args[1] + " " + args[2]);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("failed: the port's adapter cannot give programming pulses, so nothing was programmed"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(Memory("13", kMemoryBytes), memory);
        EXPECT_EQ(Status("13", kStatusBytes), status);
    }
}

// A device that leaves the bus during a command is named as gone.
TEST_F(ToolTest, DeviceThatLeavesTheBusIsNamed) {
    nlohmann::json bus = nlohmann::json::parse(ReadFile(RAVO_SOURCE_DIR "/examples/demo-bus.json"));
    bus["devices"] = {bus["devices"][0]};
    bus["devices"][0]["faults"] = {{"leaveAfterSlots", 1000}};
    std::ofstream(bus_) << bus.dump();
    ToolRun run = RunTool({"--virtual", bus_, "cat", "06", "/INFO.1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("failed: 06A1B2C3D4E5F63C left the bus: it no longer answers"), std::string::npos)
        << run.err;
}

// What the tool says of a change names the path as the device stores it,
// counts in words, and tells that a directory's flag protects nothing.
TEST_F(ToolTest, ReportsOfChangesAndListings) {
    UseDemoBus();
    EXPECT_EQ(Ravo({"put", "06", "/note.1", "-"}, "x").out, "06A1B2C3D4E5F63C: wrote 1 byte to /NOTE.1\n");
    EXPECT_EQ(Ravo({"protect", "06", "/logs"}).out,
              "06A1B2C3D4E5F63C: set the flag of directory /LOGS (a directory's flag protects nothing)\n");

    // ls shows every file's size and a counter's value, and no line ends in a space.
    struct Listing {
        const char *rom;
        const char *name;
        const char *details;
        const char *key;
        int value;
    } listings[] = {{"13", "LOG.100", "LOG.100  add-file  14 ", "size", 14},
                    {"1A", "CNT.101", "counter 41", "counter", 41},
                    {"06", "INFO.1", "INFO.1  file       112 ", "size", 112}};
    for (const Listing &l : listings) {
        ToolRun ls = Ravo({"ls", l.rom});
        ASSERT_EQ(ls.status, 0) << ls.err;
        EXPECT_NE(ls.out.find(l.details), std::string::npos) << ls.out;
        EXPECT_EQ(ls.out.find(" \n"), std::string::npos) << ls.out;
        nlohmann::json entry = nlohmann::json::parse(Ravo({"--json", "ls", l.rom}).out)["entries"][0];
        EXPECT_EQ(entry["name"], l.name);
        EXPECT_EQ(entry[l.key], l.value);
    }
    // 16 pages, of which the four files and the subdirectory take 9 and the
    // root 2: its first packet holds three entries, NOTE.1 went to a second.
    EXPECT_EQ(nlohmann::json::parse(Ravo({"--json", "info", "06"}).out)["freePages"], 5);
    EXPECT_NE(Ravo({"info", "06"}).out.find("free pages    5\n"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(Ravo({"--json", "info", "01"}).out)["freePages"].is_null());

    // A tree that cannot be read prints nothing on standard output.
    UseBlankBus();
    ToolRun tree = Ravo({"tree", "06"});
    EXPECT_EQ(tree.status, 1);
    EXPECT_EQ(tree.out, "");
}

// put --force replaces a file whole, and only where both fit; without it an
// existing name is refused. Either refusal leaves the device as it was.
TEST_F(ToolTest, PutForceReplacesAFileWhereBothFit) {
    UseBlankBus();
    Format(kNvram16);
    ASSERT_EQ(Ravo({"put", "06", "/DATA.1", "-"}, std::string(60, 'a')).status, 0);
    ToolRun refused = Ravo({"put", "06", "/DATA.1", "-"}, "b");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("creating /DATA.1 failed: name already exists (-7)"), std::string::npos) << refused.err;
    ToolRun replaced = Ravo({"put", "--force", "06", "/DATA.1", "-"}, std::string(100, 'b'));
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(Ravo({"cat", "06", "/DATA.1"}).out, std::string(100, 'b'));
    const nlohmann::json root = nlohmann::json::parse(Ravo({"--json", "ls", "06"}).out)["entries"];
    ASSERT_EQ(root.size(), 1u) << root.dump();
    EXPECT_EQ(root[0]["size"], 100);
    // 16 pages: the root and DATA.1's 4 leave 11, too few for 12 new ones beside them.
    const Bytes before = Memory("06");
    ToolRun tooBig = Ravo({"put", "--force", "06", "/DATA.1", "-"}, std::string(12 * 28, 'c'));
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_NE(tooBig.err.find("not enough free pages (-10)"), std::string::npos) << tooBig.err;
    EXPECT_EQ(Memory("06"), before);
    // A missing file is simply written.
    EXPECT_EQ(Ravo({"put", "--force", "06", "/NEW.1", "-"}, "n").status, 0);
}

// mv renames within the file's directory and says where the file is now.
TEST_F(ToolTest, MvReportsThePathTheFileHasAfterwards) {
    UseBlankBus();
    Format(kNvram16);
    ASSERT_EQ(Ravo({"mkdir", "06", "/SUB"}).status, 0);
    ASSERT_EQ(Ravo({"put", "06", "/SUB/B.1", "-"}, "b").status, 0);
    EXPECT_EQ(Ravo({"mv", "06", "/SUB/B.1", "c.1"}).out, "06A1B2C3D4E5F63C: renamed /SUB/B.1 to /SUB/C.1\n");
    const nlohmann::json moved = nlohmann::json::parse(Ravo({"--json", "mv", "06", "/SUB/C.1", "D.1"}).out);
    EXPECT_EQ(moved["path"], "/SUB/C.1");
    EXPECT_EQ(moved["newPath"], "/SUB/D.1");
    EXPECT_EQ(moved["newName"], "D.1");
    EXPECT_EQ(Ravo({"cat", "06", "/SUB/D.1"}).out, "b");
}

// Formatting the EPROM device names what stays lost: its used pages. The
// example device uses pages 0 and 1 (the root and the add-file); the new
// root takes one more.
TEST_F(ToolTest, EpromFormatNamesThePagesLeft) {
    UseDemoBus();
    ToolRun format = Ravo({"--json", "--yes", "format", "13"});
    ASSERT_EQ(format.status, 0) << format.err;
    const nlohmann::json report = nlohmann::json::parse(format.out);
    EXPECT_EQ(report["freePages"], 13);
    EXPECT_EQ(report["eprom"], "EPROM: the pages used so far stay used; 13 pages will be left");
    EXPECT_TRUE(nlohmann::json::parse(Ravo({"--json", "ls", "13"}).out)["entries"].empty());
}

// A name of spaces only is refused before the device is touched, in the
// words of the library's refusal of a bad name.
TEST_F(ToolTest, BlankNamesAreRefusedAsInvalidNames) {
    UseDemoBus();
    const Bytes before = Memory("06");
    for (const char *path : {"/ .1", "/    .1", "/   /A.1"}) {
        ToolRun run = Ravo({"put", "06", path, "-"}, "x");
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_EQ(run.err.rfind("ravo: name or extension invalid: ", 0), 0u) << run.err;
    }
    EXPECT_EQ(Memory("06"), before);
}

// The example bus's EPROM device through port type 1, whose driver programs
// single bytes only: every change either succeeds or is refused with data
// and status memory as they were.
TEST_F(ToolTest, EpromChangesThroughTheSerialDriverSucceedOrChangeNothing) {
    constexpr char kEprom[] = "13";
    constexpr std::size_t kMemoryBytes = 16 * 32;
    constexpr std::size_t kStatusBytes = 34 * 8;
    const char kRefusal[] = "cannot program whole packets, so nothing was programmed; use port type 5 (--type 5";
    enum Outcome { Done, Refused, Failed };
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
    } cases[] = {
        {{"append", kEprom, "/LOG.100", "-"}, Done},
        {{"unprotect", kEprom, "/LOG.100"}, Done},  // nothing to change
        {{"put", kEprom, "/EP.1", "-"}, Refused},
        {{"append", kEprom, "/NEW.100", "-"}, Refused},
        {{"rm", kEprom, "/LOG.100"}, Refused},
        {{"mkdir", kEprom, "/SUB"}, Refused},
        {{"mv", kEprom, "/LOG.100", "OLD.100"}, Refused},
        {{"protect", kEprom, "/LOG.100"}, Refused},
        {{"--yes", "format", kEprom}, Refused},
        {{"rmdir", kEprom, "/SUB"}, Failed},  // no such directory
    };
    for (const Case &c : cases) {
        UseDemoBus();
        const Bytes memory = Memory(kEprom, kMemoryBytes);
        const Bytes status = Status(kEprom, kStatusBytes);
        std::vector<std::string> args = {"--type", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = Ravo(args, "boot 3\n");
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() > 2 ? 2 : 1] + ": " + run.err);
        EXPECT_EQ(run.status, c.outcome == Done ? 0 : 1);
        if (c.outcome == Done) continue;
        EXPECT_EQ(Memory(kEprom, kMemoryBytes), memory);
        EXPECT_EQ(Status(kEprom, kStatusBytes), status);
        EXPECT_EQ(run.err.find(kRefusal) != std::string::npos, c.outcome == Refused);
    }
    UseDemoBus();
    ASSERT_EQ(Ravo({"--type", "1", "append", kEprom, "/LOG.100", "-"}, "boot 3\n").status, 0);
    EXPECT_EQ(Ravo({"--type", "1", "cat", kEprom, "/LOG.100"}).out, "boot 1\nboot 2\nboot 3\n");
}

// Bad input: exit status 2, one line on stderr, and no device changed.
TEST_F(ToolTest, RefusesBadInputWithoutTouchingTheDevices) {
    UseDemoBus();
    const Bytes before = Memory("06");
    const std::vector<std::vector<std::string>> cases = {
        {"info", "ZZ"},                                  // not hex
        {"info", "06A1B2C3D4E5F63C00"},                  // longer than a number
        {"info", "0"},                                   // more than one device matches
        {"list", "--family", "123"},                     // not a family code
        {"list", "--alarm", "--family", "06"},           // two searches at once
        {"put", "06", "/TOOLONG.1", "-"},                // name of more than 4 characters
        {"put", "06", "/A0.1", "-"},                     // digit 0 is not a name character
        {"put", "06", "/DATA", "-"},                     // a file needs an extension
        {"put", "06", "/DATA.102", "-"},                 // extension out of range
        {"put", "06", "/DATA.1", "/nonexistent/file"},   // unreadable local file
        {"put", "06", "/LOG.100", "-"},                  // add-files grow by append only
        {"append", "13", "/INFO.1", "-"},                // not an add-file
        {"mkdir", "06", "/"},                            // the root exists
        {"mkdir", "06", "/A/B/C/D/E/F/G/H/I/J/K"},       // deeper than the structure holds
        {"mv", "06", "/INFO.1", "/LOGS/INFO.1"},         // renaming cannot move
        {"mv", "1A", "/CNT.101", "CNT.5"},               // a counter file keeps its extension
        {"mv", "06", "/INFO.1", "CNT.101"},              // and no other file takes it
        {"--quiet", "--progress", "list"},               // opposite wishes
        {"format", "06"},                                // no terminal and no --yes
        {"dump", "06", "--pages", "5-2"},                // range ends before it starts
        {"--port", "16", "list"},                        // no such port
        {"frobnicate"},                                  // no such command
    };
    for (const std::vector<std::string> &args : cases) {
        std::string text;
        for (const std::string &arg : args) text += arg + " ";
        ToolRun run = Ravo(args, "data");
        EXPECT_EQ(run.status, 2) << text << run.err;
        EXPECT_FALSE(run.err.empty()) << text;
        EXPECT_EQ(Memory("06"), before) << text;
    }
    EXPECT_EQ(RunTool({"--save", "list"}).status, 2);
    EXPECT_EQ(RunTool({"--virtual", bus_, "--device", "/dev/null", "list"}).status, 2);
    // An empty path must not leave the port where it was.
    EXPECT_EQ(RunTool({"--device", "", "list"}).status, 2);
    EXPECT_EQ(RunTool({"--virtual", "", "list"}).status, 2);
}

// However many devices the bus has, each is listed and can be named (the
// tool once stopped at 256).
TEST_F(ToolTest, EveryDeviceOfALargeBusIsListedAndNamed) {
    constexpr int kDevices = 260;
    nlohmann::json bus = {{"devices", nlohmann::json::array()}};
    char rom[15];
    for (int i = 0; i < kDevices; ++i) {
        std::snprintf(rom, sizeof rom, "01%012X", i + 1);
        bus["devices"].push_back({{"rom", rom}});
    }
    std::ofstream(bus_) << bus.dump();
    ToolRun list = Ravo({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out)["devices"].size(), static_cast<std::size_t>(kDevices));
    ToolRun info = Ravo({"info", rom});
    EXPECT_EQ(info.status, 0) << info.err;
}

// A command that changes nothing leaves the description byte for byte as
// it was, whatever its layout; one that changes a device saves memory
// without its erased end.
TEST_F(ToolTest, SaveRewritesTheDescriptionOnlyForAChange) {
    const std::string text = R"({"devices": [{"rom": ")" + std::string(kNvram16) + R"(", "memory": "AAFF"}]})";
    std::ofstream(bus_) << text;
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"list"}, {"info", kNvram16}, {"dump", kNvram16}}) {
        ToolRun run = Ravo(command);
        EXPECT_EQ(run.status, 0) << command[0] << run.err;
        EXPECT_EQ(ReadFile(bus_), text) << command[0];
    }
    Format(kNvram16);
    const std::string memory = nlohmann::json::parse(ReadFile(bus_))["devices"][0]["memory"];
    EXPECT_NE(memory.substr(memory.size() - 2), "FF") << memory;
}

}  // namespace

// check: exit status 0 for a sound structure and 3 while problems remain;
// --repair frees leaked pages on NVRAM, and leaves EPROM used marks and
// damaged structures as they are.
TEST_F(ToolTest, CheckReportsProblemsAndRepairsLeaks) {
    // A formatted 16-page device whose bitmap also marks pages 5 and 6.
    const Bytes formatted = PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0});
    const Bytes leaky = PacketBytes(0, {0xAA, 0x00, 0x80, 0x61, 0, 0, 0, 0});
    // /DATA.1 on page 1 whose packet no longer checks.
    Bytes damaged = PacketBytes(0, Join({0xAA, 0x00, 0x80, 0x63, 0, 0, 0}, Join(Text("DATA"), {1, 1, 1, 0})));
    const Bytes file = PacketBytes(1, Join(Text("abc"), {0}));
    Bytes broken = file;
    broken[2] ^= 0x01;
    // An EPROM device formatted (its bitmap from status page 8 on), whose
    // used marks (status bytes from 64 on, 0 bits) give pages 0 and 1.
    const Bytes epromRoot = PacketBytes(0, {0xAA, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00});
    Bytes epromStatus(64, 0xFF);
    epromStatus.push_back(0xFC);
    auto bus = [&](const Bytes &root, const Bytes &page1) {
        Bytes memory = root;
        memory.resize(32, 0xFF);
        memory.insert(memory.end(), page1.begin(), page1.end());
        std::ofstream(bus_) << R"({"devices": [{"rom": ")" << kNvram16 << R"(", "memory": ")" << Hex(memory)
                            << R"("}, {"rom": "13665544332211", "memory": ")" << Hex(epromRoot) << R"(", "status": ")"
                            << Hex(epromStatus) << R"("}]})";
    };

    bus(formatted, {});
    ToolRun sound = Ravo({"check", "06"});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(sound.out.find("1 directory, 0 files; 1 of 16 pages marked used\nsound\n"), std::string::npos)
        << sound.out;

    bus(leaky, {});
    ToolRun found = Ravo({"check", "06"});
    EXPECT_EQ(found.status, 3);
    EXPECT_NE(found.out.find("leaked: 2 pages marked used that nothing reaches: 5-6\nproblems remain\n"),
              std::string::npos)
        << found.out;
    ToolRun repaired = Ravo({"--json", "check", "06", "--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    const nlohmann::json document = nlohmann::json::parse(repaired.out);
    EXPECT_EQ(document["leaked"], nlohmann::json::array({5, 6}));
    EXPECT_EQ(document["repair"], nlohmann::json({{"freed", 2}, {"writes", 1}}));
    EXPECT_TRUE(document["sound"]);
    EXPECT_EQ(Prefix(Page(kNvram16, 0), formatted), formatted);

    bus(damaged, broken);
    ToolRun refused = Ravo({"check", "06", "--repair"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("page 1 (/DATA.1): the packet does not read"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("not repaired: the structure is damaged"), std::string::npos) << refused.out;
    EXPECT_EQ(Prefix(Page(kNvram16, 0), damaged), damaged);

    // The EPROM device's status byte 8 marks page 1 used as well as page 0.
    ToolRun eprom = Ravo({"--json", "check", "13", "--repair"});
    EXPECT_EQ(eprom.status, 3);
    const nlohmann::json epromDocument = nlohmann::json::parse(eprom.out);
    EXPECT_EQ(epromDocument["leaked"], nlohmann::json::array({1}));
    EXPECT_TRUE(epromDocument["repair"].contains("refused"));
}

// On EPROM the pages a removal leaves used are spent, not problems: after rm
// on the example bus's EPROM device the check still exits 0.
TEST_F(ToolTest, CheckCountsWhatAnEpromRemovalSpent) {
    UseDemoBus();
    ASSERT_EQ(Ravo({"rm", "13", "/LOG.100"}).status, 0);
    ToolRun text = Ravo({"check", "13"});
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("spent: 1 page that removals, replacements and cut program jobs left used"),
              std::string::npos)
        << text.out;
    const nlohmann::json document = nlohmann::json::parse(Ravo({"--json", "check", "13"}).out);
    EXPECT_EQ(document["spent"], nlohmann::json::array({1}));
    EXPECT_EQ(document["problems"], nlohmann::json::array());
    EXPECT_TRUE(document["sound"]);
}

// A move of /DATA.1 into /SUB cut between its two redirections leaves the
// file listed twice; --repair takes out the entry the move was taking out,
// in a program job.
TEST_F(ToolTest, CheckRepairTakesOutTheCopyACutMoveLeft) {
    const Bytes header = {0xAA, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01};  // an EPROM root: bitmap in status page 8
    const Bytes subHeader = {0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00};
    const Bytes sub = Join(Text("SUB "), {127, 1, 0});
    const Bytes data = Join(Text("DATA"), {1, 2, 1});
    const Bytes rootWithout = Join(Join(header, sub), {0});
    // The root before the move, /SUB before and after it, the file, and the
    // root the move had ready.
    const Bytes memory = MemoryOfPackets({Join(Join(Join(header, sub), data), {0}), Join(subHeader, {0}),
                                          Join(Text("moved"), {0}), Join(Join(subHeader, data), {0}), rootWithout});
    Bytes status(34 * 8, 0xFF);
    status[64] = 0xE0;       // pages 0 to 4 used
    status[256 + 1] = 0xFC;  // page 1 (/SUB) redirected to page 3
    std::ofstream(bus_) << R"({"adapter": "programmer", "devices": [{"rom": "13665544332211", "memory": ")"
                        << Hex(memory) << R"(", "status": ")" << Hex(status) << R"("}]})";

    ToolRun found = Ravo({"check", "13"});
    EXPECT_EQ(found.status, 3);
    EXPECT_NE(found.out.find("page 2 (/SUB/DATA.1): listed twice: /DATA.1 starts here too; a move cut short was "
                             "taking out /DATA.1 (--repair takes it out)"),
              std::string::npos)
        << found.out;
    ToolRun repaired = Ravo({"check", "13", "--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
    EXPECT_NE(repaired.out.find("repaired: took out 1 copy\nsound\n"), std::string::npos) << repaired.out;
    // The root without the copy went to page 5, the lowest free one, and
    // page 0 is redirected there.
    EXPECT_EQ(Prefix(Page("13", 5), PacketBytes(5, rootWithout)), PacketBytes(5, rootWithout));
    const Bytes after = Status("13", 34 * 8);
    EXPECT_EQ(after[256], 0xFA);
    EXPECT_EQ(after[64], 0xC0);
}

// Entries whose names the library refuses, as another writer or damage
// leaves them: the listing still shows the directory, and the check reports
// each, its name byte by byte.
TEST_F(ToolTest, CheckReportsNamesTheLibraryRefusesAndLsStillLists) {
    // The root (pages 0 to 3 used): "    ".1 on page 1, four 0 bytes .2 on
    // page 2, GOOD.3 on page 3.
    const Bytes root = Join({0xAA, 0x00, 0x80, 0x0F, 0, 0, 0},
                            Join(Join(Join(Text("    "), {1, 1, 1}), Bytes{0, 0, 0, 0, 2, 2, 1}),
                                 Join(Text("GOOD"), {3, 3, 1, 0})));
    const Bytes file = Join(Text("x"), {0});
    std::ofstream(bus_) << R"({"devices": [{"rom": ")" << kNvram16 << R"(", "memory": ")"
                        << Hex(MemoryOfPackets({root, file, file, file})) << R"("}]})";

    ToolRun listed = Ravo({"--json", "ls", "06"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("GOOD"), std::string::npos) << listed.out;
    ToolRun checked = Ravo({"--json", "check", "06"});
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    const nlohmann::json problems = nlohmann::json::parse(checked.out)["problems"];
    EXPECT_EQ(problems, nlohmann::json::parse(R"([
        {"kind": "badName", "page": 1, "owner": "/\\x20\\x20\\x20\\x20.1"},
        {"kind": "badName", "page": 2, "owner": "/\\x00\\x00\\x00\\x00.2"}])"));
}

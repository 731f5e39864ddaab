// Directory chains and the current directory: a new directory page when the
// first packet is full, its unlinking, subdirectories to the depth limit,
// "." and ".." in listings, relative and absolute paths.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

// Reads exactly four characters, so shorter names must be padded with spaces by the caller.
Bytes EntryBytes(const char *name, uint8_t extension, uint8_t start, uint8_t pages) {
    return {static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]), static_cast<uint8_t>(name[2]),
            static_cast<uint8_t>(name[3]), extension, start, pages};
}

// Only the first bitmap byte varies, which covers pages 0 to 7, the lowest bit standing for page
// 0. Tests using this helper must not occupy a page above 7.
Bytes RootPacket(uint8_t bitmapByte, std::initializer_list<Bytes> entries, uint8_t link) {
    Bytes data{0xAA, 0x00, 0x80, bitmapByte, 0x00, 0x00, 0x00};
    for (const Bytes &entry : entries) data.insert(data.end(), entry.begin(), entry.end());
    data.push_back(link);
    return data;
}

// The first byte counts the data; the length byte itself and two check bytes add 3. Whatever an
// earlier, longer packet left behind in the page is cut off and not compared.
Bytes PacketIn(const VirtualDevice &device, int page) {
    const Bytes bytes = device.page(page);
    return Bytes(bytes.begin(), bytes.begin() + bytes[0] + 3);
}

// Each test gets a fixture of its own, and so a freshly formatted device whose current directory
// is the root.
class SixteenPageDevice : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(RavoFormat(device.session(), device.state()), 1); }

    // Operation 0 makes the directory and 1 removes it. The four name bytes are passed without a
    // terminator, so name needs at least four characters.
    int32_t makeDirectory(const char *name, int16_t operation = 0) {
        uint8_t bytes[4];
        std::memcpy(bytes, name, 4);
        return RavoDirectoryMR(device.session(), device.state(), operation, bytes);
    }

    // An origin of '\\' starts at the root and '.' at the current directory. Operation 0 sets the
    // directory; currentPath uses operation 1 to read it back.
    int32_t changeDirectory(uint8_t origin, std::initializer_list<const char *> names) {
        DirectoryPath path{};
        path.origin = origin;
        for (const char *name : names) std::memcpy(path.names[path.count++], name, 4);
        return RavoChangeDirectory(device.session(), device.state(), 0, &path);
    }

    DirectoryPath currentPath() {
        DirectoryPath path{};
        EXPECT_EQ(RavoChangeDirectory(device.session(), device.state(), 1, &path), 1);
        return path;
    }

    VirtualDevice device{DeviceOf(0x06)};
};

TEST_F(SixteenPageDevice, FourthEntryOpensADirectoryPageThatItsDeletionUnlinks) {
    // An empty file still takes one page, so these three occupy pages 1 to 3 and fill the root's
    // three entry places.
    for (const char *name : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(WriteNewFile(device, name, 1, {}), 0);
    ASSERT_EQ(WriteNewFile(device, "DDDD", 1, {}), 0);
    // Content in page 4, the new directory page 5: its 8-byte packet holds
    // the entry and link 0; the full root links to it.
    const Bytes fullRoot = RootPacket(0x3F, {EntryBytes("AAAA", 1, 1, 1), EntryBytes("BBBB", 1, 2, 1),
                                             EntryBytes("CCCC", 1, 3, 1)}, 5);
    // 0x3F marks pages 0 to 5: the root, four files and the new directory page.
    EXPECT_EQ(PacketIn(device, 0), PacketBytes(0, fullRoot));
    EXPECT_EQ(PacketIn(device, 5), PacketBytes(5, {'D', 'D', 'D', 'D', 1, 4, 1, 0}));
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"AAAA.1", "BBBB.1", "CCCC.1", "DDDD.1"}));

    FileEntry last = Entry("DDDD", 1);
    ASSERT_EQ(RavoDeleteFile(device.session(), device.state(), &last), 1);
    // Deleting DDDD empties the directory page, so pages 4 and 5 both come back: the bitmap falls
    // from 0x3F to 0x0F and the root's link returns to 0.
    EXPECT_EQ(PacketIn(device, 0), PacketBytes(0, RootPacket(0x0F, {EntryBytes("AAAA", 1, 1, 1), EntryBytes("BBBB", 1, 2, 1),
                                                               EntryBytes("CCCC", 1, 3, 1)}, 0)));

    // A deletion in the first packet closes the gap; the next entry fills it.
    FileEntry middle = Entry("BBBB", 1);
    ASSERT_EQ(RavoDeleteFile(device.session(), device.state(), &middle), 1);
    ASSERT_EQ(WriteNewFile(device, "EEEE", 1, {}), 0);
    // BBBB gave back page 2 (bitmap 0x0B), and EEEE takes it (0x0F again). CCCC moves up one place
    // in the packet but keeps its start page 3, since only entries move, not content.
    EXPECT_EQ(PacketIn(device, 0), PacketBytes(0, RootPacket(0x0F, {EntryBytes("AAAA", 1, 1, 1), EntryBytes("CCCC", 1, 3, 1),
                                                               EntryBytes("EEEE", 1, 2, 1)}, 0)));
}

TEST_F(SixteenPageDevice, SubdirectoriesToTheDepthLimit) {
    const char *levels[] = {"L1  ", "L2  ", "L3  ", "L4  ", "L5  ", "L6  ", "L7  ", "L8  ", "L9  ", "LX  "};
    // Entering each directory right after making it nests the next one inside it; without that
    // step all ten would be siblings in the root.
    for (const char *name : levels) {
        ASSERT_EQ(makeDirectory(name), 1) << name;
        ASSERT_EQ(changeDirectory('.', {name}), 1) << name;
    }
    EXPECT_EQ(makeDirectory("LY  "), RAVO_E_TOO_DEEP);
    DirectoryPath path = currentPath();
    ASSERT_EQ(path.count, 10);
    EXPECT_EQ(path.origin, '\\');
    // Names run from the root downwards, so index 9 is the deepest level.
    EXPECT_EQ(std::memcmp(path.names[9], "LX  ", 4), 0);

    // Eleven levels are refused and change nothing.
    ASSERT_EQ(changeDirectory('\\', {"L1  ", "L2  ", "L3  "}), 1);
    ASSERT_EQ(makeDirectory("X   "), 1);
    EXPECT_EQ(changeDirectory('.', {"..  ", "..  ", "L3  ", "L4  ", "L5  ", "L6  ", "L7  ", "L8  ", "L9  ", "LX  ",
                                    "LY  "}),
              RAVO_E_PATH);
    // A refused path must leave the current directory as it was: three levels were set above and
    // three are still reported.
    EXPECT_EQ(currentPath().count, 3);
}

TEST_F(SixteenPageDevice, DotRecordsAndPaths) {
    ASSERT_EQ(makeDirectory("SUB "), 1);
    ASSERT_EQ(makeDirectory("ALT "), 1);
    ASSERT_EQ(changeDirectory('\\', {"sub "}), 1) << "path names are matched in upper case";
    ASSERT_EQ(WriteNewFile(device, "IN  ", 3, Pattern(5)), 5);
    FileEntry self{};
    ASSERT_EQ(RavoFirstFile(device.session(), device.state(), &self), RAVO_FILE_DELIVERED);
    EXPECT_EQ(NameOf(self), ".   .127");
    // SUB was the first directory made on the fresh device, so its own page is 1; its parent entry
    // names the root, page 0.
    EXPECT_EQ(self.startPage, 1);
    FileEntry parent{};
    ASSERT_EQ(RavoNextFile(device.session(), device.state(), &parent), 1);
    EXPECT_EQ(NameOf(parent), "..  .127");
    EXPECT_EQ(parent.startPage, 0);
    EXPECT_EQ(Listing(device), (std::vector<std::string>{".   .127", "..  .127", "IN  .3"}));

    // From SUB: up, then into ALT; ". " changes nothing.
    ASSERT_EQ(changeDirectory('.', {"..  ", ".   ", "ALT "}), 1);
    DirectoryPath path = currentPath();
    // The path comes back resolved: the three steps up, stay and down leave the single level ALT.
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(std::memcmp(path.names[0], "ALT ", 4), 0);
    EXPECT_EQ(changeDirectory('.', {"NONE"}), RAVO_E_PATH);
    ASSERT_EQ(changeDirectory('\\', {}), 1);
    EXPECT_EQ(currentPath().count, 0);
    EXPECT_EQ(changeDirectory('.', {"..  "}), RAVO_E_PATH) << "no parent above the root";
    // The root lists no "." and ".." entries, unlike a subdirectory.
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"SUB .127", "ALT .127"}));

    // SUB still holds IN, so it cannot be removed, and a second directory of that name is refused
    // as well. ALT has no entries of its own and can go. All three calls rely on the root being
    // current.
    EXPECT_EQ(makeDirectory("SUB ", 1), RAVO_E_NOT_EMPTY);
    EXPECT_EQ(makeDirectory("SUB "), RAVO_E_CHECK);
    ASSERT_EQ(makeDirectory("ALT ", 1), 1);
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"SUB .127"}));
}

}  // namespace
}  // namespace filestruct_test

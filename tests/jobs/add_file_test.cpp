// Add-files on a memory type 3 device: raw pages that grow byte by byte in
// program jobs, and their termination into ordinary packets.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/families.h"
#include "tests/support/job_bus.h"

namespace jobtest {
namespace {

constexpr uint8_t kFamily = testcommon::kEprom16;

// An open add-file page: byte 0 erased, content from byte 1, the link at byte
// 29, the check bytes erased.
Bytes RawPage(const Bytes &content, uint8_t link) {
    Bytes page(kPageSize, 0xFF);
    std::copy(content.begin(), content.end(), page.begin() + 1);
    page[29] = link;
    return page;
}

// The 29-byte packet a terminated page becomes: its bytes 1 to 29.
Bytes Terminated(const Bytes &raw, uint8_t link) {
    Bytes data(raw.begin() + 1, raw.begin() + 30);
    data[28] = link;
    return data;
}

Bytes Slice(const Bytes &bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AddFileTest : public JobBusTest {
  protected:
    // A formatted device holding the open add-file LOGS in pages 1 (and 2).
    EpromImage withOpenFile(const Bytes &first, uint8_t link = 0xFF, const Bytes &second = {}) {
        EpromImage image = EpromImage::Formatted(kFamily);
        image.putPacket(0, image.root(DirectoryEntry("LOGS", 100, 1, 0)));
        image.putBytes(1, 0, RawPage(first, link));
        image.markUsed(1);
        if (link != 0xFF) {
            image.putBytes(link, 0, RawPage(second, 0xFF));
            image.markUsed(link);
        }
        addEprom(image);
        return image;
    }

    void expectDevice(const EpromImage &expected) { EXPECT_EQ(Differences(expected, deviceImage()), ""); }
};

TEST_F(AddFileTest, AppendsFillTheLastPageAndLinkANewOne) {
    addEprom(EpromImage::Formatted(kFamily));
    const Bytes first = Pattern(20, 1);
    ASSERT_EQ(createJob(), 1);
    const int16_t file = createAddFile("LOGS");
    ASSERT_GE(file, 0);
    ASSERT_EQ(append(file, first), 20);
    ASSERT_EQ(runJob(), 1);

    EpromImage expected = EpromImage::Formatted(kFamily);
    expected.putBytes(1, 0, RawPage(first, 0xFF));
    expected.markUsed(1);
    expected.putPacket(2, expected.root(DirectoryEntry("LOGS", 100, 1, 0)));
    expected.redirect(0, 2);
    expected.markUsed(2);
    expectDevice(expected);

    // 30 more bytes: positions 21 to 28 of page 1, then 22 on a new page 3.
    const Bytes more = Pattern(30, 90);
    ASSERT_EQ(createJob(), 1);
    const int16_t again = openFile("LOGS", 100);
    ASSERT_GE(again, 0);
    ASSERT_EQ(append(again, more), 30);
    ASSERT_EQ(runJob(), 1);
    expected.putBytes(1, 0, RawPage(Concat(first, Slice(more, 0, 8)), 3));
    expected.putBytes(3, 0, RawPage(Slice(more, 8, 22), 0xFF));
    expected.markUsed(3);
    expectDevice(expected);

    // An open add-file reads as 28 raw bytes per page.
    Bytes content = Concat(first, more);
    content.resize(56, 0xFF);
    EXPECT_EQ(readFile("LOGS", 100), content);
}

TEST_F(AddFileTest, PositionedWriteAndsIntoTheRecordedByte) {
    withOpenFile({0x11, 0x3C});
    ASSERT_EQ(createJob(), 1);
    const int16_t file = openFile("LOGS", 100);
    ASSERT_EQ(append(file, {0xF0}, 0, 1), 1);
    ASSERT_EQ(append(file, {0x0F}, 0, 0), 1);
    ASSERT_EQ(runJob(), 1);
    EXPECT_EQ(deviceImage().page(1), RawPage({0x01, 0x30}, 0xFF));
}

TEST_F(AddFileTest, WritesPastTheLastPage) {
    addEprom(EpromImage::Formatted(kFamily));
    ASSERT_EQ(createJob(), 1);
    const int16_t file = createAddFile("LOGS");
    // Offset 60 of a new file: page 0 and 1 of the chain stay erased, the
    // bytes land at positions 5 to 9 of the third page.
    ASSERT_EQ(append(file, Text("ABCDE"), 0, 60), 5);
    // Mode 2 beyond the last page starts a page of its own after it.
    ASSERT_EQ(append(file, Text("XY"), 2, 500), 2);
    ASSERT_EQ(runJob(), 1);

    EpromImage expected = EpromImage::Formatted(kFamily);
    expected.putBytes(1, 0, RawPage({}, 2));
    expected.putBytes(2, 0, RawPage({}, 3));
    expected.putBytes(3, 0, RawPage(Concat(Bytes(4, 0xFF), Text("ABCDE")), 4));
    expected.putBytes(4, 0, RawPage(Text("XY"), 0xFF));
    expected.putPacket(5, expected.root(DirectoryEntry("LOGS", 100, 1, 0)));
    expected.redirect(0, 5);
    for (uint8_t page : {1, 2, 3, 4, 5}) expected.markUsed(page);
    expectDevice(expected);
}

TEST_F(AddFileTest, TerminationTurnsEveryPageIntoAPacket) {
    const Bytes first = Pattern(28, 7);
    const Bytes second = Pattern(5, 60);
    const EpromImage image = withOpenFile(first, 2, second);
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(terminate("LOGS"), 1);
    EXPECT_EQ(Differences(image, deviceImage()), "") << "termination programs nothing by itself";
    ASSERT_EQ(runJob(), 1);

    EpromImage expected = image;
    expected.putPacket(1, Terminated(RawPage(first, 2), 2));
    expected.putPacket(2, Terminated(RawPage(second, 0xFF), 0));
    expected.putPacket(3, expected.root(DirectoryEntry("LOGS", 100, 1, 2)));
    expected.redirect(0, 3);
    expected.markUsed(3);
    expectDevice(expected);

    Bytes content = Concat(first, second);
    content.resize(56, 0xFF);
    EXPECT_EQ(readFile("LOGS", 100), content);
    ASSERT_EQ(createJob(), 1);
    EXPECT_EQ(append(openFile("LOGS", 100), {1}), RAVO_E_TERMINATED);
    EXPECT_EQ(terminate("LOGS"), RAVO_E_TERMINATED);
}

TEST_F(AddFileTest, TerminationKeepsBytesAppendedInTheSameJob) {
    const Bytes first = Pattern(3, 1);
    const EpromImage image = withOpenFile(first);
    const Bytes more = Pattern(30, 40);  // 25 on page 1, 5 on a new page 2
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(openFile("LOGS", 100), more), 30);
    ASSERT_EQ(terminate("LOGS"), 1);
    ASSERT_EQ(runJob(), 1);

    EpromImage expected = image;
    expected.putPacket(1, Terminated(RawPage(Concat(first, Slice(more, 0, 25)), 2), 2));
    expected.putPacket(2, Terminated(RawPage(Slice(more, 25, 5), 0xFF), 0));
    expected.markUsed(2);
    expected.putPacket(3, expected.root(DirectoryEntry("LOGS", 100, 1, 2)));
    expected.redirect(0, 3);
    expected.markUsed(3);
    expectDevice(expected);
    Bytes content = Concat(first, more);
    content.resize(56, 0xFF);
    EXPECT_EQ(readFile("LOGS", 100), content);
}

TEST_F(AddFileTest, AppendThatRunsOutOfRoomLeavesTheJobAsBefore) {
    EpromImage image = EpromImage::Formatted(0x09);  // 4 pages
    image.putPacket(0, image.root(DirectoryEntry("LOGS", 100, 1, 0)));
    image.markUsed(1);
    addEprom(image);
    ASSERT_EQ(createJob(), 1);
    const int16_t logs = openFile("LOGS", 100);
    ASSERT_EQ(append(logs, Text("A")), 1);
    const ravo::JobArea before = job();
    // Pages 1, 2 and 3 take 84 bytes; the rest finds no page.
    EXPECT_EQ(append(logs, Pattern(100, 1)), RAVO_E_REDIRECTED);
    EXPECT_EQ(std::memcmp(&before, &job(), sizeof before), 0) << "no link, byte or used page of the failed call";
    EXPECT_EQ(append(logs, Pattern(83, 2)), 83) << "pages 2 and 3 are still free for LOGS";
}

// The file operations count the pages of the content, not those the run
// needs to move packets that are already on the device: the run finds out
// before it programs anything.
TEST_F(AddFileTest, JobWithoutRoomToMoveItsDirectoryChangesNothing) {
    // SUB's packet on page 2; pages 1 and 3 to 15 are free, 392 bytes.
    const EpromImage image = EpromImage::WithSubdirectory(kFamily, "SUB ", 2);
    addEprom(image);
    ASSERT_EQ(createJob(), 1);
    enterSubdirectory("SUB ");
    ASSERT_EQ(append(createAddFile("LOGS"), Pattern(392, 4)), 392);  // every free page; SUB's packet must move

    EXPECT_EQ(runJob(), RAVO_E_REDIRECTED);
    EXPECT_TRUE(jobOpen());
    expectDevice(image);
}

TEST_F(AddFileTest, AddFileTakingTheLastPagesChangesNothing) {
    // Memory type 4, 4 pages: the root redirected to page 2, pages 1 and 3
    // free. The new add-file takes both; the root then has nowhere to go.
    EpromImage image = EpromImage::Formatted(0x12);
    image.putPacket(2, image.root());
    image.redirect(0, 2);
    image.markUsed(2);
    addEprom(image);
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(createAddFile("LOGS"), Pattern(56, 1)), 56);

    EXPECT_EQ(runJob(), RAVO_E_REDIRECTED);
    expectDevice(image);
}

TEST_F(AddFileTest, RefusedWritesLeaveTheJobAsItWas) {
    withOpenFile({1, 2, 3});
    const int16_t logs = openFile("LOGS", 100);
    const uint8_t one = 1;
    EXPECT_EQ(RavoWriteAddFile(handle_, state(), logs, 1, 0, &one, 1), RAVO_E_NO_JOB);

    ASSERT_EQ(createJob(), 1);
    FileEntry plain{{'P', 'L', 'A', 'N'}, 1, 0, 0, 0, {}};
    int16_t room = 0;
    const int16_t other = static_cast<int16_t>(RavoCreateFile(handle_, state(), &room, &plain));
    ASSERT_GE(other, 0);
    struct Case {
        const char *what;
        int16_t file;
        int16_t length;
        int32_t expected;
    };
    const Case cases[] = {
        {"length 0", logs, 0, 0},
        {"negative length", logs, -3, RAVO_E_TRANSFER},
        {"handle outside 0 to 3", 9, 1, RAVO_E_FILE_HANDLE},
        {"handle not in use", 3, 1, RAVO_E_BLOCK},
        {"not an add-file", other, 1, RAVO_E_JOB},
    };
    const Bytes data(8, 0x55);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before(state(), state() + RAVO_STATE_SIZE_WITH_JOBS);
        EXPECT_EQ(RavoWriteAddFile(handle_, state(), c.file, 1, 0, data.data(), c.length), c.expected);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), state()));
    }
}

}  // namespace
}  // namespace jobtest

// Program jobs on the virtual bus's EPROM devices: what a run programs into
// data and status memory, where it relocates packets, and how it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/job_bus.h"

namespace jobtest {
namespace {

const Bytes kContent = Text("HELLO EPROM");  // one page: 11 bytes and the continuation

Bytes WithContinuation(Bytes content, uint8_t next) {
    content.push_back(next);
    return content;
}

// The root full with AAAA, BBBB and CCCC (pages 1, 4, 5); its continuation,
// page 3, holds the later entries (files on pages 6 on). Every file's one
// page holds the digit of its page number.
EpromImage FullRootThenPage3(const std::vector<const char *> &later) {
    EpromImage image = EpromImage::Formatted(0x13);
    Bytes entries;
    for (const Bytes &entry : {DirectoryEntry("AAAA", 1, 1, 1), DirectoryEntry("BBBB", 1, 4, 1),
                               DirectoryEntry("CCCC", 1, 5, 1)}) {
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    image.putPacket(0, image.root(entries, 3));
    std::vector<uint8_t> pages = {1, 4, 5};
    Bytes laterEntries;
    for (const char *name : later) {
        pages.push_back(static_cast<uint8_t>(pages.back() + 1));
        const Bytes entry = DirectoryEntry(name, 1, pages.back(), 1);
        laterEntries.insert(laterEntries.end(), entry.begin(), entry.end());
    }
    image.putPacket(3, WithContinuation(laterEntries, 0));
    image.markUsed(3);
    for (uint8_t page : pages) {
        image.putPacket(page, {static_cast<uint8_t>('0' + page), 0});
        image.markUsed(page);
    }
    return image;
}

class ProgramJobTest : public JobBusTest {
  protected:
    void expectDevice(const EpromImage &expected) {
        EXPECT_EQ(Differences(expected, deviceImage()), "");
    }
};

struct FamilyCase {
    const char *name;
    uint8_t family;
};

class EveryEpromType : public ProgramJobTest, public ::testing::WithParamInterface<FamilyCase> {};

// Format in one job, a file in the next: in-place packets with the check code
// seeded by their page, used marks, and the root moved off its used page.
TEST_P(EveryEpromType, FormatThenWriteAFile) {
    const uint8_t family = GetParam().family;
    addEprom(EpromImage(family));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(RavoFormat(handle_, state()), 1);
    ASSERT_EQ(runJob(), 1);
    EXPECT_FALSE(jobOpen());
    EpromImage expected = EpromImage::Formatted(family);
    expectDevice(expected);

    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, kContent), static_cast<int32_t>(kContent.size()));
    ASSERT_EQ(runJob(), 1);
    expected.putPacket(1, WithContinuation(kContent, 0));
    expected.markUsed(1);
    expected.putPacket(2, expected.root(DirectoryEntry("DATA", 1, 1, 1)));
    expected.redirect(0, 2);
    expected.markUsed(2);
    expectDevice(expected);
    EXPECT_EQ(readFile("DATA", 1), kContent);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryEpromType,
                         ::testing::Values(FamilyCase{"type2", 0x09}, FamilyCase{"type4", 0x12},
                                           FamilyCase{"type3", 0x13}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramJobTest, FileDeletedInTheSameJobIsNeverProgrammed) {
    addEprom(EpromImage::Formatted(0x13));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("GONE", 1, Pattern(40, 3)), 40);
    ASSERT_EQ(deleteFile("GONE", 1), 1);
    ASSERT_EQ(runJob(), 1);

    // Only the rewritten root is left; it takes the lowest free page, 1.
    EpromImage expected = EpromImage::Formatted(0x13);
    expected.putPacket(1, expected.root());
    expected.redirect(0, 1);
    expected.markUsed(1);
    expectDevice(expected);
    FileEntry entry{};
    EXPECT_EQ(RavoFirstFile(handle_, state(), &entry), 0);
}

TEST_F(ProgramJobTest, PageUsedBehindTheJobsBackStopsBeforeAnythingIsProgrammed) {
    addEprom(EpromImage::Formatted(0x09));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, Pattern(40, 1)), 40);  // pages 1 and 2, and the root
    // Page 3 becomes used on the device behind the job's back.
    int16_t bitsPerPass = 8;
    ASSERT_EQ(RavoProgramByte(handle_, state(), 0x7F, 0, 1, &bitsPerPass, 1), 1);

    EXPECT_EQ(runJob(), RAVO_E_CHANGED);
    EXPECT_TRUE(jobOpen());
    EpromImage expected = EpromImage::Formatted(0x09);
    expected.markUsed(3);
    expectDevice(expected);
}

TEST_F(ProgramJobTest, PacketsAvoidProtectedPages) {
    EpromImage image = EpromImage::Formatted(0x13);
    image.writeProtect(1);
    image.protectRedirection(2);
    addEprom(image);
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, kContent), static_cast<int32_t>(kContent.size()));  // into page 1
    ASSERT_EQ(runJob(), 1);

    // The root goes past pending page 1 and page 2 (its redirection byte is
    // protected) to 3; the file's packet leaves write-protected page 1 for 4.
    EpromImage expected = image;
    expected.putPacket(3, expected.root(DirectoryEntry("DATA", 1, 1, 1)));
    expected.redirect(0, 3);
    expected.markUsed(3);
    expected.putPacket(4, WithContinuation(kContent, 0));
    expected.redirect(1, 4);
    expected.markUsed(1);
    expected.markUsed(4);
    expectDevice(expected);
    EXPECT_EQ(readFile("DATA", 1), kContent);
}

TEST_F(ProgramJobTest, PacketMovedToTheFreePageBelowIsProgrammedInTheSameRun) {
    // Page 2 is the only free page below D's directory packet.
    const EpromImage image = FullRootThenPage3({"DDDD"});
    addEprom(image);

    ASSERT_EQ(createJob(), 1);
    FileEntry d{{'D', 'D', 'D', 'D'}, 1, 0, 0, 0, {}};
    ASSERT_EQ(RavoAttribute(handle_, state(), 1, &d), 1);
    ASSERT_EQ(runJob(), 1);

    EpromImage expected = image;
    expected.putPacket(2, WithContinuation(DirectoryEntry("DDDD", 0x80 | 1, 6, 1), 0));
    expected.markUsed(2);
    expected.redirect(3, 2);
    expectDevice(expected);
    EXPECT_FALSE(jobOpen());
}

// The last entry of a directory packet that an earlier job moved is taken
// out by unlinking the packet; the link names the page as it was written.
TEST_F(ProgramJobTest, EntryOfAMovedDirectoryPacketCanBeDeleted) {
    addEprom(FullRootThenPage3({"DDDD", "EEEE"}));

    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(deleteFile("EEEE", 1), 1);
    ASSERT_EQ(runJob(), 1);  // page 3's packet moves to page 2

    ASSERT_EQ(createJob(), 1);
    EXPECT_EQ(deleteFile("DDDD", 1), 1);
    EXPECT_EQ(writeFile("DDDD", 1, kContent), static_cast<int32_t>(kContent.size())) << "the name is free again";
    ASSERT_EQ(runJob(), 1);
    EXPECT_EQ(readFile("DDDD", 1), kContent);
    EXPECT_EQ(readFile("AAAA", 1), Bytes{'1'});
}

TEST_F(ProgramJobTest, PageRedirectedToAPendingPageIsRefusedBeforeAnythingIsProgrammed) {
    EpromImage image = EpromImage::Formatted(0x13);
    image.redirect(1, 2);
    addEprom(image);
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, Pattern(40, 5)), 40);  // pages 1 and 2

    EXPECT_EQ(runJob(), RAVO_E_PLACEMENT);
    EXPECT_TRUE(jobOpen());
    expectDevice(image);
}

TEST_F(ProgramJobTest, RunThatFailsPartWayResumes) {
    addEprom(EpromImage::Formatted(0x13));
    ASSERT_EQ(createJob(), 1);
    const Bytes content = Pattern(40, 9);
    ASSERT_EQ(writeFile("DATA", 1, content), 40);
    const Bytes first = WithContinuation(Bytes(content.begin(), content.begin() + 28), 2);
    const Bytes second = WithContinuation(Bytes(content.begin() + 28, content.end()), 0);

    // The new root goes to page 3 first; the file's first page then fails
    // after 10 of its bytes. Page 0 still leads to the old, empty root.
    FailProgramBlockCall(1, 10);
    EXPECT_EQ(runJob(), RAVO_E_PORT);
    EXPECT_TRUE(jobOpen());
    EpromImage expected = EpromImage::Formatted(0x13);
    expected.putPacket(3, expected.root(DirectoryEntry("DATA", 1, 1, 2)));
    expected.markUsed(3);
    const Bytes packet1 = PacketBytes(1, first);
    expected.putBytes(1, 0, Bytes(packet1.begin(), packet1.begin() + 10));
    expectDevice(expected);
    // The page being programmed keeps its image but is read from the device;
    // the root, which the job read (bit 6), waits for its redirection.
    EXPECT_EQ(job().jobPages[1].status, 0x81);
    EXPECT_EQ(job().jobPages[0].status, 0x42);
    EXPECT_EQ(job().jobPages[3].status, 0);

    ASSERT_EQ(runJob(), 1);
    expected.putPacket(1, first);
    expected.markUsed(1);
    expected.putPacket(2, second);
    expected.markUsed(2);
    expected.redirect(0, 3);
    expectDevice(expected);
    EXPECT_EQ(readFile("DATA", 1), content);
}

int32_t CannotGivePulses(int32_t, void *, uint8_t *, int16_t, int16_t, int16_t *) { return RAVO_E_UNSUPPORTED; }

TEST_F(ProgramJobTest, PortThatCannotGivePulsesIsRefusedBeforeAnythingChanges) {
    addEprom(EpromImage::Formatted(0x13));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, kContent), static_cast<int32_t>(kContent.size()));
    control_.setProgramBlock(&CannotGivePulses);
    const ravo::JobArea pending = job();

    EXPECT_EQ(runJob(), RAVO_E_JOB);
    EXPECT_TRUE(jobOpen());
    EXPECT_EQ(std::memcmp(&pending, &job(), sizeof pending), 0) << "job records changed";
    expectDevice(EpromImage::Formatted(0x13));
}

struct OtherDeviceCase {
    const char *name;
    bool bySearch;  // else by RavoRom, and back to the job's device
};

class JobEndedByAnotherDevice : public ProgramJobTest, public ::testing::WithParamInterface<OtherDeviceCase> {};

TEST_P(JobEndedByAnotherDevice, RunAnswersNoJob) {
    const trelsim::Rom other = UniqueRom(0x09);
    add(EpromImage::Formatted(0x09).device(other));
    addEprom(EpromImage::Formatted(0x13));
    const trelsim::Rom mine = current();
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("DATA", 1, kContent), static_cast<int32_t>(kContent.size()));

    if (GetParam().bySearch) {
        ASSERT_EQ(RavoFirst(handle_, state()), 1);
        if (current() != other) {
            ASSERT_EQ(RavoNext(handle_, state()), 1);
        }
        ASSERT_EQ(current(), other);
    } else {
        makeCurrent(other);
        makeCurrent(mine);
    }
    EXPECT_EQ(runJob(), RAVO_E_NO_JOB);
    EXPECT_FALSE(jobOpen());
    makeCurrent(mine);
    expectDevice(EpromImage::Formatted(0x13));
}

INSTANTIATE_TEST_SUITE_P(Ways, JobEndedByAnotherDevice,
                         ::testing::Values(OtherDeviceCase{"search", true}, OtherDeviceCase{"rom", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramJobTest, JobOnlyForEpromDevices) {
    trelsim::DeviceSpec memory;
    memory.rom = UniqueRom(0x08);
    add(memory);
    makeCurrent(memory.rom);
    EXPECT_EQ(createJob(), RAVO_E_FAMILY);
    EXPECT_FALSE(jobOpen());
    EXPECT_EQ(runJob(), RAVO_E_NO_JOB);
}

}  // namespace
}  // namespace jobtest

// EPROM devices with a program job filled by the test: every write lands in
// the job area, reads of those pages are answered from it, and the device
// itself is not touched.
#include <gtest/gtest.h>

#include <cstring>

#include "dispatch/state_layout.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

using ravo::JobArea;
using ravo::kJobAreaOffset;

JobArea &JobOf(VirtualDevice &device) { return *reinterpret_cast<JobArea *>(device.stateBytes() + kJobAreaOffset); }

// Opens a job for the device as the job operations do: its number, the
// device's bitmap (all free on a new device), nothing pending.
void OpenJob(VirtualDevice &device) {
    JobArea &job = JobOf(device);
    std::memset(&job, 0, sizeof job);
    std::memcpy(job.jobRom, device.rom().data(), 8);
    device.stateBytes()[0] = 1;  // jobActive
}

Bytes Image(const JobArea &job, int page) {
    const ravo::JobPageRecord &record = job.jobPages[page];
    return Bytes(record.image, record.image + record.length);
}

struct EpromCase {
    const char *label;
    uint8_t family;
    uint8_t bitmapPage;   // root header byte 5
    uint8_t statusPages;  // root header byte 6
};

class EpromJob : public ::testing::TestWithParam<EpromCase> {};

TEST_P(EpromJob, FormatWriteReadDeleteStayInTheJob) {
    const EpromCase &c = GetParam();
    VirtualDevice device(DeviceOf(c.family));
    const Bytes untouched = device.memory();
    EXPECT_EQ(RavoFormat(device.session(), device.state()), RAVO_E_NO_JOB);

    OpenJob(device);
    JobArea &job = JobOf(device);
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const Bytes root{0xAA, 0x00, 0x00, 0x00, 0x00, c.bitmapPage, c.statusPages, 0x00};
    EXPECT_EQ(job.jobPages[0].status, 1);
    EXPECT_EQ(Image(job, 0), root);
    EXPECT_EQ(job.jobBitmap[0], 0x01);

    const Bytes content = Pattern(30);
    ASSERT_EQ(WriteNewFile(device, "JOBF", 4, content), 30);
    EXPECT_EQ(job.jobBitmap[0], 0x07) << "pages 1 and 2 hold the content";
    Bytes first(content.begin(), content.begin() + 28);
    first.push_back(2);
    EXPECT_EQ(Image(job, 1), first);
    EXPECT_EQ(Image(job, 2), (Bytes{content[28], content[29], 0}));
    EXPECT_EQ(Listing(device), std::vector<std::string>{"JOBF.4"});
    EXPECT_EQ(ReadWholeFile(device, "JOBF", 4).content, content);

    FileEntry entry = Entry("JOBF", 4);
    ASSERT_EQ(RavoDeleteFile(device.session(), device.state(), &entry), 1);
    EXPECT_EQ(job.jobPages[1].status, 0) << "a pending page is dropped when freed";
    EXPECT_EQ(job.jobPages[2].status, 0);
    EXPECT_EQ(job.jobBitmap[0], 0x01);
    EXPECT_EQ(Image(job, 0), root);
    EXPECT_EQ(device.memory(), untouched);

    device.stateBytes()[0] = 0;
    EXPECT_EQ(WriteNewFile(device, "LATE", 1, {}), RAVO_E_NO_JOB);
}

INSTANTIATE_TEST_SUITE_P(EachEpromType, EpromJob,
                         ::testing::Values(EpromCase{"CrcEight4Pages", 0x09, 0, 1},
                                           EpromCase{"StatusPages64", 0x0B, 8, 1},
                                           EpromCase{"CrcSixteen4Pages", 0x12, 0, 1}),
                         [](const auto &info) { return std::string(info.param.label); });

// An add-file still growing (extension 100, page count 0) is a raw page
// chain: bytes 1 to 28 of each page, byte 29 the link (0xFF at the end).
// Its pages pending in the job are read from the job images.
TEST(EpromJobRawChain, OpenAddFileReadsFromTheJobImages) {
    VirtualDevice device(DeviceOf(0x0B));
    OpenJob(device);
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    JobArea &job = JobOf(device);

    ravo::JobPageRecord &root = job.jobPages[0];
    const uint8_t entry[7] = {'A', 'D', 'D', ' ', 100, 1, 0};
    std::memmove(root.image + 7 + 7, root.image + 7, 1);
    std::memcpy(root.image + 7, entry, 7);
    root.length = 15;
    ravo::JobPageRecord &page = job.jobPages[1];
    page.status = 3;
    const Bytes content = Pattern(28, 6);
    std::memcpy(page.image, content.data(), 28);
    page.image[28] = 0xFF;
    job.jobBitmap[0] |= 0x02;  // added in this job: free when the job began

    EXPECT_EQ(ReadWholeFile(device, "ADD ", 100).content, content);
    EXPECT_EQ(ReadWholeFile(device, "ADD ", 100, 27).code, RAVO_E_TRANSFER);
    FileEntry addFile = Entry("ADD ", 100);
    ASSERT_EQ(RavoDeleteFile(device.session(), device.state(), &addFile), 1);
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(job.jobBitmap[0], 0x01);
}

}  // namespace
}  // namespace filestruct_test

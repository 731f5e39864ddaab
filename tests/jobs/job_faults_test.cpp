// Program jobs beside a failure inside the job, beside another program's job
// on the same device, kept across sessions, and after a cut termination.
// What the device holds afterwards is judged from its memory alone, decoded
// by the format rules (memory_decoder.h).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/common/families.h"
#include "tests/support/job_bus.h"
#include "tests/support/memory_decoder.h"

namespace jobtest {
namespace {

constexpr uint8_t kType3 = testcommon::kEprom16;

using Files = std::map<std::string, Bytes>;

// Raw content of an open add-file: 28 bytes a page, erased where unwritten.
Bytes RawContent(const Bytes &written, size_t pages) {
    Bytes content(28 * pages, 0xFF);
    std::copy(written.begin(), written.end(), content.begin());
    return content;
}

Bytes Joined(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class JobFaultsTest : public JobBusTest {
  protected:
    Decoded decoded() const { return Decode(deviceImage()); }

    // Ends the session and starts another on a fresh buffer that holds a
    // copy of the kept one, as a program that saved its buffer would.
    void resumeInNewSession(const std::vector<uint8_t> &kept) {
        RavoEndSession(handle_);
        std::memset(state(), 0xA5, RAVO_STATE_SIZE_WITH_JOBS);
        handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
        ASSERT_NE(handle_, 0);
        std::memcpy(state(), kept.data(), kept.size());
    }

    std::vector<uint8_t> keepBuffer() { return {state(), state() + RAVO_STATE_SIZE_WITH_JOBS}; }

    // Another program: its own session and buffer, a job that writes a file.
    void otherProgramWrites(const char *name, const Bytes &content) {
        RavoEndSession(handle_);
        std::vector<uint8_t> other = keepBuffer();
        std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
        handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
        ASSERT_NE(handle_, 0);
        makeCurrent(device_->rom());
        ASSERT_EQ(createJob(), 1);
        ASSERT_EQ(writeFile(name, 1, content), static_cast<int32_t>(content.size()));
        ASSERT_EQ(runJob(), 1);
        RavoEndSession(handle_);
        handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
        ASSERT_NE(handle_, 0);
    }
};

// The device leaves while an append goes past a page boundary; the job goes
// on with a directory, the device comes back and the job runs. The append
// left nothing behind: no link to a page that the job's bitmap kept free,
// which the run would give to the moved root as well.
TEST_F(JobFaultsTest, AppendFailingPastAPageBoundaryLeavesNothingInTheJob) {
    addEprom(EpromImage::WithOpenAddFile(kType3, "LOG ", Pattern(20, 1)));
    ASSERT_EQ(createJob(), 1);
    const int16_t log = openFile("LOG ", 100);
    ASSERT_EQ(append(log, Pattern(5, 2)), 5);  // LOG's page is now in the job
    const ravo::JobArea before = job();
    device_->faults().leaveAfterSlots = 0;
    EXPECT_EQ(append(log, Pattern(10, 3)), RAVO_E_PORT) << "the new page cannot be read";
    EXPECT_EQ(std::memcmp(&before, &job(), sizeof before), 0) << "the job is as before the failed append";
    device_->faults() = trelsim::DeviceFaults{};
    uint8_t name[4] = {'S', 'U', 'B', ' '};
    ASSERT_EQ(RavoDirectoryMR(handle_, state(), 0, name), 1);
    ASSERT_EQ(runJob(), 1);

    Decoded seen = decoded();
    EXPECT_TRUE(seen.faults.empty()) << Describe(seen);
    const Bytes log25 = Joined(Pattern(20, 1), Pattern(5, 2));
    EXPECT_EQ(seen.files, (Files{{"/LOG .100", RawContent(log25, 1)}, {"/SUB /", {}}})) << Describe(seen);

    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(openFile("LOG ", 100), Pattern(10, 4)), 10);
    ASSERT_EQ(runJob(), 1);
    seen = decoded();
    EXPECT_TRUE(seen.faults.empty()) << "a further append lands in its own page: " << Describe(seen);
    EXPECT_EQ(seen.files["/LOG .100"], RawContent(Joined(log25, Pattern(10, 4)), 2));
    EXPECT_EQ(seen.files.count("/SUB /"), 1u);
}

// Program A makes a job and keeps its buffer over the end of its session;
// program B writes a file in a job of its own. A's run must not bring back
// the root A read: it answers that the device changed, and programs nothing.
TEST_F(JobFaultsTest, JobOfAnotherProgramInBetweenIsNotUndone) {
    addEprom(EpromImage::Formatted(kType3));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("HA  ", 1, Pattern(10, 1)), 10);
    const std::vector<uint8_t> kept = keepBuffer();

    otherProgramWrites("HB  ", Pattern(10, 2));
    const EpromImage afterB = deviceImage();
    resumeInNewSession(kept);
    EXPECT_EQ(runJob(), RAVO_E_CHANGED);
    EXPECT_EQ(Differences(afterB, deviceImage()), "") << "nothing programmed";
    EXPECT_TRUE(jobOpen());

    // Made again in a new job, both files are there.
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("HA  ", 1, Pattern(10, 1)), 10);
    ASSERT_EQ(runJob(), 1);
    const Decoded seen = decoded();
    EXPECT_TRUE(seen.faults.empty()) << Describe(seen);
    EXPECT_EQ(seen.files, (Files{{"/HA  .1", Pattern(10, 1)}, {"/HB  .1", Pattern(10, 2)}})) << Describe(seen);
}

// The same with an add-file that both programs append to within its page:
// no used mark changes, the page's bytes do.
TEST_F(JobFaultsTest, AppendOfAnotherProgramInBetweenIsNotOverwritten) {
    addEprom(EpromImage::WithOpenAddFile(kType3, "LOG ", Pattern(10, 1)));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(openFile("LOG ", 100), Pattern(5, 2)), 5);
    const std::vector<uint8_t> kept = keepBuffer();

    RavoEndSession(handle_);
    std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
    handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
    makeCurrent(device_->rom());
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(openFile("LOG ", 100), Pattern(5, 3)), 5);
    ASSERT_EQ(runJob(), 1);
    const EpromImage afterB = deviceImage();

    resumeInNewSession(kept);
    EXPECT_EQ(runJob(), RAVO_E_CHANGED);
    EXPECT_EQ(Differences(afterB, deviceImage()), "") << "nothing programmed";
}

// A run that stops part-way, its buffer kept over the end of the session and
// used in a new one by a fresh program, completes the job. (Where a cut
// between the directories of a job leaves them, the sweeps show.)
TEST_F(JobFaultsTest, KeptJobStoppedPartWayCompletesInANewSession) {
    addEprom(EpromImage::WithSubdirectory(kType3, "SUB ", 1));
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(writeFile("X   ", 1, Pattern(40, 1)), 40);
    enterSubdirectory("SUB ");
    ASSERT_EQ(writeFile("Y   ", 1, Pattern(10, 2)), 10);
    FailProgramBlockCall(2, 3);
    EXPECT_EQ(runJob(), RAVO_E_PORT);
    FailProgramBlockCall(-1, 0);
    ASSERT_TRUE(jobOpen());

    resumeInNewSession(keepBuffer());
    ASSERT_EQ(runJob(), 1);
    const Decoded seen = decoded();
    EXPECT_TRUE(seen.faults.empty()) << Describe(seen);
    EXPECT_EQ(seen.files, (Files{{"/X   .1", Pattern(40, 1)}, {"/SUB /", {}}, {"/SUB /Y   .1", Pattern(10, 2)}}))
        << Describe(seen);
}

// A termination cut after some pages became packets, with the entry still
// open: the file reads, takes appends in the pages still open and is
// terminated again by a new job.
TEST_F(JobFaultsTest, HalfTerminatedAddFileReadsAppendsAndTerminatesAgain) {
    EpromImage image = EpromImage::Formatted(kType3);
    image.putPacket(0, image.root(DirectoryEntry("LOG ", 100, 1, 0)));
    Bytes first = Pattern(28, 1);
    first.push_back(2);  // links to page 2
    image.putPacket(1, first);
    image.markUsed(1);
    image.putBytes(2, 1, Pattern(10, 2));
    image.markUsed(2);
    addEprom(image);

    const Bytes content = RawContent(Joined(Pattern(28, 1), Pattern(10, 2)), 2);
    EXPECT_EQ(readFile("LOG ", 100), content);
    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(append(openFile("LOG ", 100), Pattern(5, 3)), 5);
    ASSERT_EQ(runJob(), 1);
    const Bytes grown = RawContent(Joined(Joined(Pattern(28, 1), Pattern(10, 2)), Pattern(5, 3)), 2);
    EXPECT_EQ(readFile("LOG ", 100), grown);

    ASSERT_EQ(createJob(), 1);
    ASSERT_EQ(terminate("LOG "), 1);
    ASSERT_EQ(runJob(), 1);
    const Decoded seen = decoded();
    EXPECT_TRUE(seen.faults.empty()) << Describe(seen);
    EXPECT_EQ(seen.files, (Files{{"/LOG .100", grown}})) << Describe(seen);
}

}  // namespace
}  // namespace jobtest

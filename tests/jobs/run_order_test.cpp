// The order in which a run programs: new pages first, then changes to pages
// the structure already reaches, redirections last. Whatever the order, a
// completed run leaves the bytes of the plain one-pass order; a run stopped
// part-way leaves the structure as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/families.h"
#include "tests/support/job_bus.h"
#include "one_pass_run.h"

namespace jobtest {
namespace {

constexpr uint8_t kType3 = testcommon::kEprom16;

class RunOrderTest;
using JobStep = std::function<void(RunOrderTest &)>;

struct OrderCase {
    const char *name;
    std::function<EpromImage()> device;
    JobStep prepare;  // an earlier job, run to its end before the one compared
    JobStep job;
};

void PrintTo(const OrderCase &c, std::ostream *out) { *out << c.name; }

class RunOrderTest : public JobBusTest, public ::testing::WithParamInterface<OrderCase> {
  public:
    using JobBusTest::append;
    using JobBusTest::createAddFile;
    using JobBusTest::deleteFile;
    using JobBusTest::terminate;
    using JobBusTest::writeFile;

    int32_t session() const { return handle_; }
    uint8_t *buffer() { return state(); }

    // Runs step inside a job of its own, to its end.
    void inJob(const JobStep &step) {
        ASSERT_EQ(createJob(), 1);
        step(*this);
        ASSERT_EQ(runJob(), 1);
    }

    // The library's result, and the one-pass result from the same job.
    void compareWithOnePass(const OrderCase &c) {
        addEprom(c.device());
        if (c.prepare) inJob(c.prepare);
        const EpromImage before = deviceImage();
        ASSERT_EQ(createJob(), 1);
        c.job(*this);
        const ravo::JobArea pending = job();
        ASSERT_EQ(runJob(), 1);
        EXPECT_FALSE(jobOpen());
        EXPECT_EQ(Differences(OnePassResult(before, pending), deviceImage()), "");
    }
};

TEST_P(RunOrderTest, EndsWithTheBytesOfTheOnePassOrder) { compareWithOnePass(GetParam()); }

FileEntry Entry(const char *name, uint8_t extension) {
    FileEntry entry{};
    std::memcpy(entry.name, name, 4);
    entry.extension = extension;
    return entry;
}

JobStep Write(const char *name, int length, uint8_t seed = 1) {
    return [=](RunOrderTest &t) { EXPECT_EQ(t.writeFile(name, 1, Pattern(length, seed)), length); };
}

JobStep Then(JobStep first, JobStep second) {
    return [=](RunOrderTest &t) {
        first(t);
        second(t);
    };
}

JobStep Protect(const char *name) {
    return [=](RunOrderTest &t) {
        FileEntry entry = Entry(name, 1);
        EXPECT_EQ(RavoAttribute(t.session(), t.buffer(), 1, &entry), 1);
    };
}

JobStep Delete(const char *name) { return [=](RunOrderTest &t) { EXPECT_EQ(t.deleteFile(name, 1), 1); }; }

JobStep MakeDirectory(const char *name) {
    return [=](RunOrderTest &t) {
        uint8_t bytes[4];
        std::memcpy(bytes, name, 4);
        EXPECT_EQ(RavoDirectoryMR(t.session(), t.buffer(), 0, bytes), 1);
    };
}

JobStep Append(const char *name, int length, uint8_t seed) {
    return [=](RunOrderTest &t) {
        FileEntry entry = Entry(name, 100);
        int32_t file = RavoOpenFile(t.session(), t.buffer(), &entry);
        if (file == RAVO_E_ADDRESS) file = t.createAddFile(name);
        ASSERT_GE(file, 0);
        EXPECT_EQ(t.append(static_cast<int16_t>(file), Pattern(length, seed)), length);
        RavoCloseFile(t.session(), t.buffer(), static_cast<int16_t>(file));
    };
}

JobStep Terminate(const char *name) { return [=](RunOrderTest &t) { EXPECT_EQ(t.terminate(name), 1); }; }

EpromImage Formatted(uint8_t family) { return EpromImage::Formatted(family); }

EpromImage WithWriteProtectedPage() {
    EpromImage image = EpromImage::Formatted(kType3);
    image.writeProtect(2);
    return image;
}

const OrderCase kCases[] = {
    {"RootRewrite", [] { return Formatted(kType3); }, Write("KEEP", 20), Protect("KEEP")},
    {"NewFileOfOnePage", [] { return Formatted(kType3); }, {}, Write("NEW ", 20)},
    {"NewFileOfTwoPages", [] { return Formatted(kType3); }, {}, Write("NEW ", 50)},
    {"NewFileOfThreePages", [] { return Formatted(kType3); }, {}, Write("NEW ", 80)},
    {"NewFileOfFourPages", [] { return Formatted(kType3); }, {}, Write("NEW ", 110)},
    {"TwoFilesInOneJob", [] { return Formatted(kType3); }, {}, Then(Write("ONE ", 30), Write("TWO ", 60, 4))},
    {"FileDeletion", [] { return Formatted(kType3); }, Then(Write("KEEP", 20), Write("GONE", 40, 2)),
     Delete("GONE")},
    {"Directory", [] { return Formatted(kType3); }, {}, Then(MakeDirectory("SUB "), Write("NEW ", 30))},
    {"AddFileAppend", [] { return Formatted(kType3); }, Append("LOGS", 20, 5), Append("LOGS", 30, 6)},
    {"AddFileTermination", [] { return Formatted(kType3); }, Append("LOGS", 40, 7), Terminate("LOGS")},
    {"RootAlreadyRedirected", [] { return Formatted(kType3); }, Write("ONE ", 20), Write("TWO ", 40, 3)},
    {"WriteProtectedPage", WithWriteProtectedPage, {}, Write("NEW ", 50)},
    {"SmallType2", [] { return Formatted(0x09); }, {}, Write("NEW ", 20)},
    {"SmallType4", [] { return Formatted(0x12); }, {}, Write("NEW ", 20)},
};

INSTANTIATE_TEST_SUITE_P(Jobs, RunOrderTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

class StoppedRunTest : public RunOrderTest {
  protected:
    // The root's files and their contents as the device alone shows them:
    // a fresh state buffer, nothing cached. The job's state comes back after.
    std::map<std::string, Bytes> deviceFiles() {
        const std::vector<uint8_t> saved(state(), state() + RAVO_STATE_SIZE_WITH_JOBS);
        const trelsim::Rom rom = current();
        std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
        makeCurrent(rom);
        std::map<std::string, Bytes> files;
        FileEntry entry{};
        int32_t r = RavoFirstFile(handle_, state(), &entry);
        EXPECT_EQ(r, RAVO_FILE_DELIVERED) << "the root does not read";
        for (; r == RAVO_FILE_DELIVERED || r == 1; r = RavoNextFile(handle_, state(), &entry)) {
            const std::string name(reinterpret_cast<const char *>(entry.name), 4);
            int32_t code = 0;
            files[name] = readFile(name.c_str(), entry.extension, &code);
            EXPECT_GE(code, 0) << name << " does not read";
        }
        std::copy(saved.begin(), saved.end(), state());
        return files;
    }
};

// Stopped at its first packet, a run has changed nothing the structure
// reaches; run again, it completes the job.
TEST_F(StoppedRunTest, StoppedAtTheFirstPacketTheStructureIsAsBefore) {
    addEprom(EpromImage::Formatted(kType3));
    inJob(Write("KEEP", 30));
    ASSERT_EQ(createJob(), 1);
    Write("NEW ", 40, 2)(*this);
    FailProgramBlockCall(0, 0);
    EXPECT_EQ(runJob(), RAVO_E_PORT);
    EXPECT_EQ(deviceFiles(), (std::map<std::string, Bytes>{{"KEEP", Pattern(30, 1)}}));

    ASSERT_EQ(runJob(), 1);
    EXPECT_EQ(deviceFiles(), (std::map<std::string, Bytes>{{"KEEP", Pattern(30, 1)}, {"NEW ", Pattern(40, 2)}}));
}

// After a stopped run the job goes on: its file operations see the moved
// root, and no new page is laid over one the run has chosen.
TEST_F(StoppedRunTest, FileOperationsAfterAStoppedRunKeepOffItsPages) {
    addEprom(EpromImage::Formatted(kType3));
    ASSERT_EQ(createJob(), 1);
    Write("ONE ", 40, 1)(*this);  // pages 1 and 2, the new root on page 3
    FailProgramBlockCall(1, 0);   // after the root, before the file
    EXPECT_EQ(runJob(), RAVO_E_PORT);
    Write("TWO ", 20, 2)(*this);
    ASSERT_EQ(runJob(), 1);
    EXPECT_EQ(deviceFiles(), (std::map<std::string, Bytes>{{"ONE ", Pattern(40, 1)}, {"TWO ", Pattern(20, 2)}}));
}

// A run that resumes a stopped one never takes a page that one programmed.
TEST_F(StoppedRunTest, ResumedRunKnowsThePagesProgrammedBefore) {
    // SUB's packet lies on page 5, above the pages its new file will take.
    addEprom(EpromImage::WithSubdirectory(kType3, "SUB ", 5));
    ASSERT_EQ(createJob(), 1);
    enterSubdirectory("SUB ");
    Write("FILE", 40, 3)(*this);  // pages 1 and 2; SUB's packet moves
    FailProgramBlockCall(1, 5);   // page 1 done, page 2 stopped
    EXPECT_EQ(runJob(), RAVO_E_PORT);
    ASSERT_EQ(runJob(), 1);
    EXPECT_EQ(readFile("FILE", 1), Pattern(40, 3));
}

}  // namespace
}  // namespace jobtest

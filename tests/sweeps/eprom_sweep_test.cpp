// Program jobs on an EPROM device whose root an earlier job has already
// redirected, cut at every transfer of their run in turn: every reset (each
// programmed byte is a transaction of its own), every block and every
// programming pulse, by each kind of fault: the device leaving the bus, power
// failing before or after a pulse, an echo dropped or flipped.
//
// After every cut the device's memory alone shows a root directory that
// reads, with every file readable and either as it was before the job or as
// the job leaves it (an add-file being appended to may hold part of the new
// bytes): a cut may leave pages that nothing reaches, never a reachable page
// that reads blank or fails its check. Running the same job again completes
// the change; so does a new job making the same change, where a change can
// be made twice.
#include <gtest/gtest.h>

#include <functional>

#include "structure_check.h"
#include "sweep_fixture.h"
#include "tests/common/families.h"
#include "tests/support/memory_decoder.h"

namespace sweeps {
namespace {

using jobtest::Pattern;

constexpr uint8_t kFamily = testcommon::kEprom16;
const Bytes kKeep = Pattern(40, 1);
const Bytes kOld = Pattern(20, 2);
const Bytes kNew = Pattern(40, 3);
const Bytes kLogs = Pattern(20, 4);
const Bytes kMore = Pattern(20, 5);  // appended: fills LOGS's page and goes on in a new one
const std::string kLogsName = "LOGS.100";

class EpromSweepTest;
using Change = std::function<int32_t(EpromSweepTest &)>;

struct EpromSweep {
    const char *name;
    Change change;                     // the file operations of the job
    std::function<View(View)> after;   // the root as the completed job leaves it
    bool repeatable;                   // a new job can make the change once more after a cut
};

void PrintTo(const EpromSweep &sweep, std::ostream *out) { *out << sweep.name; }

const FaultKind kCuts[] = {FaultKind::LeavesAtStart,         FaultKind::LeavesMidway,
                           FaultKind::PowerFailsBeforePulse, FaultKind::PowerFailsAfterPulse,
                           FaultKind::DroppedEcho,           FaultKind::FlippedLowBit};

// LOGS as the raw chain of an open add-file reads: 28 bytes a page, erased
// where nothing was written.
Bytes RawContent(const Bytes &written, size_t pages) {
    Bytes content(28 * pages, 0xFF);
    std::copy(written.begin(), written.end(), content.begin());
    return content;
}

// An add-file cut while growing: each byte as it was or as the job leaves it.
bool PartlyGrown(const Bytes &seen, const Bytes &was, const Bytes &will) {
    if (seen.size() != was.size() && seen.size() != will.size()) return false;
    for (size_t i = 0; i < seen.size(); ++i) {
        const uint8_t before = i < was.size() ? was[i] : 0xFF;
        if (seen[i] != before && seen[i] != will[i]) return false;
    }
    return true;
}

class EpromSweepTest : public SweepFixture, public ::testing::WithParamInterface<EpromSweep> {
  public:
    using SweepFixture::append;
    using SweepFixture::createAddFile;
    using SweepFixture::deleteFile;
    using SweepFixture::openFile;
    using SweepFixture::terminate;

  protected:
    // KEEP.1 (2 pages), OLD.2 and the open add-file LOGS.100 written by one
    // job: the root has moved off page 0.
    trelsim::DeviceSpec prepared() {
        trelsim::DeviceSpec blank;
        blank.rom[0] = kFamily;
        attach(jobtest::EpromImage::Formatted(kFamily).device(blank.rom));
        EXPECT_EQ(createJob(), 1);
        EXPECT_EQ(write("KEEP", 1, kKeep), 40);
        EXPECT_EQ(write("OLD ", 2, kOld), 20);
        EXPECT_EQ(append(createAddFile("LOGS"), kLogs), 20);
        EXPECT_EQ(runJob(), 1);
        return device_->snapshot();
    }

    // Opens a job on a copy of start, makes the change and runs the job with
    // the fault armed. The run's answer; `used` gets the transfers it made.
    int32_t cutRun(const trelsim::DeviceSpec &start, const FaultKind *kind, int64_t at, Counts *used) {
        attach(start);
        EXPECT_EQ(createJob(), 1);
        EXPECT_GE(GetParam().change(*this), 0) << "making the change";
        const Counts before = counts();
        if (kind != nullptr) arm(*kind, at);
        const int32_t result = runJob();
        disarm();
        if (used != nullptr) *used = counts() - before;
        return result;
    }

    // What a cut left: the structure reads, and shows the files as they were
    // or as the job leaves them.
    static std::string judgeCut(const View &seen, const View &was, const View &will) {
        if (seen.code != 0) return "structure does not read (" + std::to_string(seen.code) + ")";
        if (seen.files == was.files && seen.pageCounts == was.pageCounts) return "";
        if (seen.files == will.files && seen.pageCounts == will.pageCounts) return "";
        View growing = seen;
        const auto logs = seen.files.find(kLogsName);
        if (logs != seen.files.end() && PartlyGrown(logs->second, was.files.at(kLogsName), will.files.at(kLogsName))) {
            growing.files[kLogsName] = was.files.at(kLogsName);
            if (growing.files == was.files && growing.pageCounts == was.pageCounts) return "";
        }
        return "a mixture of before and after";
    }

    static std::string judgeDone(const char *how, int32_t result, const View &seen, const View &will) {
        if (result != 1) return std::string(how) + " answered " + std::to_string(result);
        if (seen.code != 0 || seen.files != will.files || seen.pageCounts != will.pageCounts) {
            return std::string(how) + " did not leave the device as the job does: " + Describe(seen);
        }
        return "";
    }

    // Everything a cut at `at` must allow: its device as left, the same job
    // run again, and (for a repeatable change) a new job on the device left.
    std::string afterCut(const trelsim::DeviceSpec &start, FaultKind kind, int64_t at, const View &was,
                         const View &will) {
        const int32_t result = cutRun(start, &kind, at, nullptr);
        const trelsim::DeviceSpec left = device_->snapshot();
        const int32_t resumed = result == 1 ? 1 : runJob();
        const trelsim::DeviceSpec finished = device_->snapshot();

        const View leftView = deviceView(left);
        std::string verdict = judgeCut(leftView, was, will);
        if (verdict.empty()) verdict = judgeDone("running the job again", resumed, deviceView(finished), will);
        const bool changeMade = leftView.files == will.files && leftView.pageCounts == will.pageCounts;
        if (verdict.empty() && GetParam().repeatable && !changeMade) {
            attach(left);
            EXPECT_EQ(createJob(), 1);
            const int32_t changed = GetParam().change(*this);
            const int32_t redone = changed < 0 ? changed : runJob();
            verdict = judgeDone("a new job", redone, deviceView(device_->snapshot()), will);
        }
        if (verdict.empty()) return "";
        return std::string(NameOf(kind)) + " at " + std::to_string(at) + ": run answered " + std::to_string(result) +
               "; " + verdict + "\n  left: " + Describe(leftView);
    }
};

TEST_P(EpromSweepTest, EveryCutLeavesTheStructureWhole) {
    const trelsim::DeviceSpec start = prepared();
    const View was = deviceView(start);
    ASSERT_EQ(was.code, 0);
    ASSERT_EQ(was.files.size(), 3u) << Describe(was);
    const View will = GetParam().after(was);

    Counts total;
    ASSERT_EQ(cutRun(start, nullptr, 0, &total), 1);
    ASSERT_EQ(judgeDone("the job", 1, deviceView(device_->snapshot()), will), "");
    ASSERT_GT(total.pulses, 0);

    for (const FaultKind kind : kCuts) {
        int failures = 0;
        for (int64_t at = 0; at < total.pointsFor(kind) && failures < 3; ++at) {
            const std::string verdict = afterCut(start, kind, at, was, will);
            if (verdict.empty()) continue;
            ++failures;
            ADD_FAILURE() << GetParam().name << ", " << verdict;
        }
    }
}

View With(View view, const std::string &name, const Bytes &content, int pages) {
    view.files[name] = content;
    view.pageCounts[name] = pages;
    return view;
}

View Without(View view, const std::string &name) {
    view.files.erase(name);
    view.pageCounts.erase(name);
    return view;
}

int32_t PutNew(EpromSweepTest &t) { return t.write("NEW ", 3, kNew); }
int32_t DeleteOld(EpromSweepTest &t) { return t.deleteFile("OLD ", 2); }
int32_t MakeDirectory(EpromSweepTest &t) { return t.directory(0, "SUB "); }

int32_t RenameOld(EpromSweepTest &t) {
    FileEntry entry = Entry("RENA", 4);
    return RavoReNameFile(t.session(), t.buffer(), t.openFile("OLD ", 2), &entry);
}

int32_t AppendToLogs(EpromSweepTest &t) { return t.append(t.openFile("LOGS", 100), kMore); }
int32_t TerminateLogs(EpromSweepTest &t) { return t.terminate("LOGS"); }

int32_t PutNewAndDeleteOld(EpromSweepTest &t) {
    const int32_t put = PutNew(t);
    return put < 0 ? put : DeleteOld(t);
}

Bytes Grown() {
    Bytes content = kLogs;
    content.insert(content.end(), kMore.begin(), kMore.end());
    return content;
}

const EpromSweep kSweeps[] = {
    {"PutFile", PutNew, [](View v) { return With(v, "NEW .3", kNew, 2); }, true},
    {"DeleteFile", DeleteOld, [](View v) { return Without(v, "OLD .2"); }, true},
    {"MakeDirectory", MakeDirectory, [](View v) { return With(v, "SUB .127", {}, 0); }, true},
    {"RenameFile", RenameOld, [](View v) { return With(Without(v, "OLD .2"), "RENA.4", kOld, 1); }, true},
    {"PutAndDeleteInOneJob", PutNewAndDeleteOld,
     [](View v) { return Without(With(v, "NEW .3", kNew, 2), "OLD .2"); }, true},
    {"AppendToAddFile", AppendToLogs, [](View v) { return With(v, kLogsName, RawContent(Grown(), 2), 0); }, false},
    // A termination cut half-way is made again by a new job: the job may be lost.
    {"TerminateAddFile", TerminateLogs, [](View v) { return With(v, kLogsName, RawContent(kLogs, 1), 1); }, true},
};

INSTANTIATE_TEST_SUITE_P(Jobs, EpromSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const auto &info) { return std::string(info.param.name); });

// Jobs across directories, appends that fail part-way inside a job and jobs
// kept across sessions, on memory types 2, 3 and 4, cut at every transfer of
// their run. Every cut is judged from the device's memory alone, decoded by
// the format rules (memory_decoder.h): the structure reads, no page is
// reached twice, every reached page is marked used; every file is as before
// the job or as the job leaves it, a file the job moves between directories
// is in one of them at least, and a file the job keeps is still there. The
// same state buffer, run again, completes the job, and the structure check
// then finds nothing but spent pages.
using Files = std::map<std::string, Bytes>;
using jobtest::Decode;
using jobtest::Decoded;

class DecodedSweepTest;
using Step = std::function<int32_t(DecodedSweepTest &)>;

struct DecodedSweep {
    const char *name;
    uint8_t family;
    Step prepare;  // a first job on the formatted device, run to its end
    Step change;   // the operations of the job that is cut
    std::function<Files(Files)> after;
    std::vector<std::pair<std::string, std::string>> moves;  // from, to
    bool heldAcrossSessions;  // the buffer is kept and the session ended before the run, and before its resumption
};

void PrintTo(const DecodedSweep &sweep, std::ostream *out) { *out << sweep.name; }

class DecodedSweepTest : public SweepFixture, public ::testing::WithParamInterface<DecodedSweep> {
  public:
    using SweepFixture::append;
    using SweepFixture::createAddFile;
    using SweepFixture::deleteFile;
    using SweepFixture::enterSubdirectory;
    using SweepFixture::openFile;

    // Appends bytes to the open add-file, with the device leaving the bus
    // when the append reads the page it takes past the boundary (its last
    // transfer); the device comes back and the append is made again.
    int32_t appendCutAtTheNewPage(const char *name, const Bytes &bytes) {
        const int16_t file = openFile(name, 100);
        if (file < 0) return file;
        const std::vector<uint8_t> job(buffer() + RAVO_STATE_SIZE, buffer() + RAVO_STATE_SIZE_WITH_JOBS);
        const Counts before = counts();
        if (append(file, bytes) != static_cast<int32_t>(bytes.size())) return -1000;
        const int64_t resets = (counts() - before).resets;
        std::copy(job.begin(), job.end(), buffer() + RAVO_STATE_SIZE);  // the job as before that append
        arm(FaultKind::LeavesAtStart, resets - 1);
        const int32_t failed = append(file, bytes);
        disarm();
        if (failed >= 0) return -1001;
        return append(file, bytes);
    }

    void enterRoot() {
        DirectoryPath path{};
        path.origin = '\\';
        ASSERT_EQ(RavoChangeDirectory(handle_, buffer(), 0, &path), 1);
    }

    // Ends the session and goes on in a new one with a copy of the buffer,
    // as another process that kept it would.
    void keepAcrossSessions() {
        const std::vector<uint8_t> kept(buffer(), buffer() + RAVO_STATE_SIZE_WITH_JOBS);
        RavoEndSession(handle_);
        std::fill(buffer(), buffer() + RAVO_STATE_SIZE_WITH_JOBS, 0xA5);
        handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
        ASSERT_NE(handle_, 0);
        std::copy(kept.begin(), kept.end(), buffer());
    }

  protected:
    trelsim::DeviceSpec prepared() {
        trelsim::DeviceSpec blank;
        blank.rom[0] = GetParam().family;
        attach(jobtest::EpromImage::Formatted(GetParam().family).device(blank.rom));
        if (GetParam().prepare) {
            EXPECT_EQ(createJob(), 1);
            EXPECT_GE(GetParam().prepare(*this), 0) << "preparing";
            EXPECT_EQ(runJob(), 1);
        }
        return device_->snapshot();
    }

    int32_t cutRun(const trelsim::DeviceSpec &start, const FaultKind *kind, int64_t at, Counts *used) {
        attach(start);
        EXPECT_EQ(createJob(), 1);
        EXPECT_GE(GetParam().change(*this), 0) << "making the change";
        if (GetParam().heldAcrossSessions) keepAcrossSessions();
        const Counts before = counts();
        if (kind != nullptr) arm(*kind, at);
        const int32_t result = runJob();
        disarm();
        if (used != nullptr) *used = counts() - before;
        return result;
    }

    std::string judgeCut(const Decoded &seen, const Files &was, const Files &will) const {
        if (!seen.faults.empty()) return "the memory breaks the format: " + jobtest::Describe(seen);
        for (const auto &[name, content] : seen.files) {
            const auto before = was.find(name);
            const auto after = will.find(name);
            const bool asBefore = before != was.end() && before->second == content;
            const bool asAfter = after != will.end() && after->second == content;
            const bool growing = before != was.end() && after != will.end() &&
                                 before->second.size() <= after->second.size() &&
                                 PartlyGrown(content, before->second, after->second);
            if (!asBefore && !asAfter && !growing) return name + " is neither as before nor as after";
        }
        for (const auto &[name, content] : was) {
            if (will.count(name) != 0 && seen.files.count(name) == 0) return name + " is lost";
        }
        for (const auto &[from, to] : GetParam().moves) {
            if (seen.files.count(from) == 0 && seen.files.count(to) == 0) return from + " is in neither place";
        }
        return "";
    }

    // The structure check on the device the resumed run finished: whatever the
    // cut left (a file listed in both directories of a move, say) the run has
    // completed; only pages spent for good remain.
    std::string checkFinished() {
        const ravo_check::Report found = ravo_check::CheckStructure(session(), buffer());
        if (found.failure != 0) return "the check could not read the device (" + std::to_string(found.failure) + ")";
        if (found.problems.empty()) return "";
        const ravo_check::Problem &problem = found.problems.front();
        return "after the run was resumed the check finds a problem of kind " +
               std::to_string(static_cast<int>(problem.kind)) + " at page " + std::to_string(problem.page);
    }

    std::string afterCut(const trelsim::DeviceSpec &start, FaultKind kind, int64_t at, const Files &was,
                         const Files &will) {
        const int32_t result = cutRun(start, &kind, at, nullptr);
        const Decoded left = Decode(jobtest::ImageOf(device_->snapshot()));
        if (GetParam().heldAcrossSessions && result != 1) keepAcrossSessions();
        const int32_t resumed = result == 1 ? 1 : runJob();
        const Decoded finished = Decode(jobtest::ImageOf(device_->snapshot()));
        std::string verdict = judgeCut(left, was, will);
        if (verdict.empty() && resumed != 1) verdict = "running the job again answered " + std::to_string(resumed);
        if (verdict.empty() && (!finished.faults.empty() || finished.files != will)) {
            verdict = "running the job again left\n" + jobtest::Describe(finished);
        }
        if (verdict.empty()) verdict = checkFinished();
        if (verdict.empty()) return "";
        return std::string(NameOf(kind)) + " at " + std::to_string(at) + ": run answered " + std::to_string(result) +
               "; " + verdict + "\n  left:\n" + jobtest::Describe(left);
    }
};

TEST_P(DecodedSweepTest, EveryCutLeavesEveryFileInPlace) {
    const trelsim::DeviceSpec start = prepared();
    const Decoded was = Decode(jobtest::ImageOf(start));
    ASSERT_TRUE(was.faults.empty()) << jobtest::Describe(was);
    const Files will = GetParam().after(was.files);

    Counts total;
    ASSERT_EQ(cutRun(start, nullptr, 0, &total), 1);
    const Decoded done = Decode(jobtest::ImageOf(device_->snapshot()));
    ASSERT_TRUE(done.faults.empty()) << jobtest::Describe(done);
    ASSERT_EQ(done.files, will) << jobtest::Describe(done);
    ASSERT_GT(total.pulses, 0);

    for (const FaultKind kind : kCuts) {
        int failures = 0;
        for (int64_t at = 0; at < total.pointsFor(kind) && failures < 3; ++at) {
            const std::string verdict = afterCut(start, kind, at, was.files, will);
            if (verdict.empty()) continue;
            ++failures;
            ADD_FAILURE() << GetParam().name << ", " << verdict;
        }
    }
}

constexpr uint8_t kType2 = testcommon::kEpromType2;
constexpr uint8_t kType3 = testcommon::kEprom16;
constexpr uint8_t kType4 = testcommon::kEpromType4;
const Bytes kY = Pattern(30, 6);
const Bytes kX = Pattern(10, 7);
const Bytes kLog = Pattern(20, 8);
const Bytes kTail = Pattern(20, 9);  // appended: fills LOG's page and goes on in a new one

Bytes Joined(const Bytes &a, const Bytes &b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

int32_t Both(int32_t first, const std::function<int32_t()> &second) { return first < 0 ? first : second(); }

int32_t SubdirectoryAndY(DecodedSweepTest &t) {
    return Both(t.directory(0, "SUB "), [&] { return t.write("Y   ", 1, kY); });
}

// Writes /SUB/Y.1 and removes /Y.1.
int32_t MoveY(DecodedSweepTest &t) {
    t.enterSubdirectory("SUB ");
    const int32_t written = t.write("Y   ", 1, kY);
    t.enterRoot();
    return Both(written, [&] { return t.deleteFile("Y   ", 1); });
}

// SUB on page 1 holding Y.1; the root moves to page 3.
int32_t SubdirectoryHoldingY(DecodedSweepTest &t) {
    const int32_t made = t.directory(0, "SUB ");
    if (made < 0) return made;
    t.enterSubdirectory("SUB ");
    const int32_t written = t.write("Y   ", 1, kY);
    t.enterRoot();
    return written;
}

// Writes /Y.1 and removes /SUB/Y.1.
int32_t MoveYUp(DecodedSweepTest &t) {
    const int32_t written = t.write("Y   ", 1, kY);
    t.enterSubdirectory("SUB ");
    const int32_t removed = t.deleteFile("Y   ", 1);
    t.enterRoot();
    return written < 0 ? written : removed;
}

// Writes /X.1 and /SUB/Y.1.
int32_t TwoDirectories(DecodedSweepTest &t) {
    const int32_t x = t.write("X   ", 1, kX);
    t.enterSubdirectory("SUB ");
    const int32_t y = t.write("Y   ", 1, kY);
    t.enterRoot();
    return x < 0 ? x : y;
}

int32_t Subdirectory(DecodedSweepTest &t) { return t.directory(0, "SUB "); }
int32_t NewLog(DecodedSweepTest &t) { return t.append(t.createAddFile("LOG "), kLog); }
int32_t PutX(DecodedSweepTest &t) { return t.write("X   ", 1, kX); }

// The append fails part-way, the job goes on: a directory, the append again.
int32_t AppendCutThenMakeDirectory(DecodedSweepTest &t) {
    return Both(t.appendCutAtTheNewPage("LOG ", kTail), [&] { return t.directory(0, "SUB "); });
}

int32_t AppendCutThenGoOn(DecodedSweepTest &t) { return t.appendCutAtTheNewPage("LOG ", kTail); }

Files With(Files files, const std::string &name, const Bytes &content) {
    files[name] = content;
    return files;
}

Bytes RawLog(const Bytes &written, size_t pages) { return RawContent(written, pages); }

const DecodedSweep kDecodedSweeps[] = {
    {"MoveIntoSubdirectory", kType3, SubdirectoryAndY, MoveY,
     [](Files f) {
         f.erase("/Y   .1");
         return With(f, "/SUB /Y   .1", kY);
     },
     {{"/Y   .1", "/SUB /Y   .1"}}, false},
    // The directory that loses the file has the lower page here.
    {"MoveOutOfSubdirectory", kType3, SubdirectoryHoldingY, MoveYUp,
     [](Files f) {
         f.erase("/SUB /Y   .1");
         return With(f, "/Y   .1", kY);
     },
     {{"/SUB /Y   .1", "/Y   .1"}}, false},
    {"TwoDirectories", kType3, Subdirectory, TwoDirectories,
     [](Files f) { return With(With(f, "/X   .1", kX), "/SUB /Y   .1", kY); }, {}, false},
    {"AppendCutInsideTheJobType3", kType3, NewLog, AppendCutThenMakeDirectory,
     [](Files f) { return With(With(f, "/LOG .100", RawLog(Joined(kLog, kTail), 2)), "/SUB /", {}); }, {}, false},
    {"AppendCutInsideTheJobType2", kType2, NewLog, AppendCutThenGoOn,
     [](Files f) { return With(f, "/LOG .100", RawLog(Joined(kLog, kTail), 2)); }, {}, false},
    {"AppendCutInsideTheJobType4", kType4, NewLog, AppendCutThenGoOn,
     [](Files f) { return With(f, "/LOG .100", RawLog(Joined(kLog, kTail), 2)); }, {}, false},
    {"HeldAcrossSessionsType3", kType3, Subdirectory, TwoDirectories,
     [](Files f) { return With(With(f, "/X   .1", kX), "/SUB /Y   .1", kY); }, {}, true},
    {"HeldAcrossSessionsType2", kType2, nullptr, PutX, [](Files f) { return With(f, "/X   .1", kX); }, {}, true},
    {"HeldAcrossSessionsType4", kType4, nullptr, PutX, [](Files f) { return With(f, "/X   .1", kX); }, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Jobs, DecodedSweepTest, ::testing::ValuesIn(kDecodedSweeps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sweeps

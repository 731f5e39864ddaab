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

#include "sweep_fixture.h"

namespace sweeps {
namespace {

using jobtest::Pattern;

constexpr uint8_t kFamily = 0x13;  // 16 pages, memory type 3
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
    {"TerminateAddFile", TerminateLogs, [](View v) { return With(v, kLogsName, RawContent(kLogs, 1), 1); }, false},
};

INSTANTIATE_TEST_SUITE_P(Jobs, EpromSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sweeps

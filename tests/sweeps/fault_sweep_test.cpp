// Each structure-changing operation interrupted at every device transfer in
// turn, by every kind of fault the virtual bus can inject: a block whose
// echo stops half-way, a flipped bit in what comes back, the device leaving
// the bus at the start of a transaction or in the middle of one, and power
// failing while the device copies its scratchpad into memory.
//
// After every interruption the operation has answered a failure code, or
// success with the full result; the directory still reads; and what it
// shows is the device either as it was before the call or as a successful
// call leaves it, never a mixture, never changed files. The view is taken
// twice: through the library with its page cache still warm, and from the
// device's memory alone under a new registration number. The structure
// check then finds nothing but pages marked used that nothing reaches
// (leaked), and frees them without changing a file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "structure_check.h"
#include "sweep_fixture.h"
#include "tests/common/families.h"

namespace sweeps {
namespace {

using jobtest::Pattern;

constexpr uint8_t kNvramFamily = testcommon::kNvram64;
constexpr uint8_t kEpromFamily = testcommon::kEprom16;
const Bytes kKeep = Pattern(60, 1);
const Bytes kOld = Pattern(30, 2);
const Bytes kNew = Pattern(70, 3);

class FaultSweepTest;
using Step = std::function<int32_t(FaultSweepTest &)>;

struct Sweep {
    const char *name;
    uint8_t family;
    Step prepare;                              // before the operation, faults off
    Step operation;                            // the call that is interrupted
    int32_t success;                           // what it answers when nothing went wrong
    std::function<Contents(Contents)> after;   // the root as a successful call leaves it
    bool mayLeaveUnformatted = false;          // an interrupted format
    bool resumable = false;                    // a failed call may be repeated and then succeeds
    bool leaksWhenCut = false;                 // an interruption can leave pages marked used for nothing
};

void PrintTo(const Sweep &sweep, std::ostream *out) { *out << sweep.name; }

class FaultSweepTest : public SweepFixture, public ::testing::WithParamInterface<Sweep> {
  public:
    int16_t file = -1;

  protected:
    trelsim::DeviceSpec before(uint8_t family) {
        trelsim::DeviceSpec blank;
        blank.rom[0] = family;
        if (family == kEpromFamily) {
            attach(jobtest::EpromImage::Formatted(family).device(blank.rom));
            EXPECT_EQ(createJob(), 1);
        } else {
            attach(blank);
            EXPECT_EQ(RavoFormat(handle_, state()), 1);
        }
        EXPECT_EQ(writeFile("KEEP", 1, kKeep), 60);
        EXPECT_EQ(writeFile("OLD ", 2, kOld), 30);
        if (family == kEpromFamily) {
            EXPECT_EQ(runJob(), 1);
        } else {
            EXPECT_EQ(directory(0, "SUB "), 1);
        }
        return device_->snapshot();
    }

    // Prepares a copy of `deviceSpec`, runs the operation with the fault armed and
    // returns its answer; `used` gets the transfers it made.
    int32_t runFaulted(const Sweep &sweep, const trelsim::DeviceSpec &deviceSpec, const FaultKind *kind, int64_t at,
                       Counts *used) {
        attach(deviceSpec);
        file = -1;
        EXPECT_GE(sweep.prepare(*this), 0) << "preparing " << sweep.name;
        const Counts start = counts();
        if (kind != nullptr) arm(*kind, at);
        const int32_t result = sweep.operation(*this);
        disarm();
        if (used != nullptr) *used = counts() - start;
        return result;
    }

    // A failed call left the device as it was or as a successful call leaves
    // it; a successful one, with its full result.
    std::string judge(const Sweep &sweep, int32_t result, const View &seen, const Contents &was,
                      const Contents &will) {
        const bool unformatted = sweep.mayLeaveUnformatted && seen.code == RAVO_E_UNSUPPORTED;
        if (seen.code != 0 && !unformatted) return "structure does not read";
        if (result >= 0) {
            if (result != sweep.success) return "answered " + std::to_string(result);
            if (unformatted || seen.files != will) return "success, but the device is not as the call leaves it";
            return "";
        }
        if (unformatted || seen.files == was || seen.files == will) return "";
        return "failure left a mixture of before and after";
    }

    struct Leaks {
        int interruptions = 0;
        int most = 0;
    };

    // The structure check of the device as the interruption left it (the
    // current device): nothing but leaked pages; on NVRAM a repair frees
    // them and changes no file.
    std::string checkAndRepair(const View &seen, Leaks &leaks) {
        const ravo_check::Report found = ravo_check::CheckStructure(handle_, state());
        for (const auto &problem : found.problems)
            if (problem.kind != ravo_check::ProblemKind::Leaked)
                return "the check finds damage of kind " + std::to_string(static_cast<int>(problem.kind)) +
                       " at page " + std::to_string(problem.page);
        if (found.leaked.empty()) return "";
        ++leaks.interruptions;
        leaks.most = std::max(leaks.most, static_cast<int>(found.leaked.size()));
        if (!found.repairable()) return "";
        if (ravo_check::RepairLeaks(handle_, state(), found).failure != 0) return "the repair failed";
        if (!ravo_check::CheckStructure(handle_, state()).sound()) return "the repair left problems";
        if (view().files != seen.files) return "the repair changed the files";
        return "";
    }
};

// Each kind of fault at every transfer the operation makes, in turn.
TEST_P(FaultSweepTest, EveryTransferInTurn) {
    const Sweep &sweep = GetParam();
    const trelsim::DeviceSpec start = before(sweep.family);
    attach(start);
    const Contents was = view().files;
    const Contents will = sweep.after(was);
    ASSERT_EQ(was.size(), sweep.family == kEpromFamily ? 2u : 3u) << Describe(view());

    Counts total;
    ASSERT_EQ(runFaulted(sweep, start, nullptr, 0, &total), sweep.success);
    ASSERT_GT(total.blocks, 0);
    ASSERT_EQ(view().files, will);

    const FaultKind kinds[] = {FaultKind::DroppedEcho,   FaultKind::FlippedLowBit, FaultKind::FlippedHighBit,
                               FaultKind::LeavesAtStart, FaultKind::LeavesMidway,  FaultKind::PowerFailsInCopy};
    Leaks leaks;
    for (const FaultKind kind : kinds) {
        const int64_t points = total.pointsFor(kind);
        int failures = 0;
        for (int64_t at = 0; at < points && failures < 3; ++at) {
            const int32_t result = runFaulted(sweep, start, &kind, at, nullptr);
            const trelsim::DeviceSpec left = device_->snapshot();
            int32_t resumed = 0;
            if (sweep.resumable && result < 0) resumed = sweep.operation(*this);
            std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
            makeCurrent(left.rom);
            const View cached = view();
            const View stored = deviceView(sweep.resumable ? device_->snapshot() : left);
            std::string verdict = judge(sweep, sweep.resumable && result < 0 ? resumed : result, cached, was, will);
            if (verdict.empty()) verdict = judge(sweep, result, stored, was, will);
            if (sweep.resumable && result < 0 && verdict.empty() && stored.files != will)
                verdict = "a repeated call did not finish the work";
            if (verdict.empty() && !(sweep.mayLeaveUnformatted && stored.code != 0))
                verdict = checkAndRepair(stored, leaks);
            if (verdict.empty()) continue;
            ++failures;
            ADD_FAILURE() << sweep.name << ", " << NameOf(kind) << " at transfer " << at << " of " << points
                          << ": answered " << result << (sweep.resumable ? ", repeated " + std::to_string(resumed) : "")
                          << "; " << verdict << "\n  library view: " << Describe(cached)
                          << "\n  device view:  " << Describe(stored);
        }
    }
    RecordProperty("interruptions_that_leaked", leaks.interruptions);
    RecordProperty("most_pages_leaked", leaks.most);
    if (sweep.leaksWhenCut) {
        EXPECT_GT(leaks.interruptions, 0) << "no interruption between the directory and the bitmap write";
    }
}

Contents With(Contents files, const std::string &name, const Bytes &content) {
    files[name] = content;
    return files;
}

Contents Without(Contents files, const std::string &name) {
    files.erase(name);
    return files;
}

int32_t None(FaultSweepTest &) { return 0; }

int32_t CreateNew(FaultSweepTest &t) {
    FileEntry entry = Entry("NEW ", 3);
    int16_t room = 0;
    t.file = static_cast<int16_t>(RavoCreateFile(t.session(), t.buffer(), &room, &entry));
    return t.file;
}

int32_t WriteNew(FaultSweepTest &t) {
    return RavoWriteFile(t.session(), t.buffer(), t.file, kNew.data(), static_cast<int16_t>(kNew.size()));
}

int32_t OpenOld(FaultSweepTest &t) {
    FileEntry entry = Entry("OLD ", 2);
    t.file = static_cast<int16_t>(RavoOpenFile(t.session(), t.buffer(), &entry));
    return t.file;
}

int32_t RenameOld(FaultSweepTest &t) {
    FileEntry entry = Entry("RENA", 4);
    return RavoReNameFile(t.session(), t.buffer(), t.file, &entry);
}

int32_t DeleteOld(FaultSweepTest &t) {
    FileEntry entry = Entry("OLD ", 2);
    return RavoDeleteFile(t.session(), t.buffer(), &entry);
}

int32_t JobWithNewFile(FaultSweepTest &t) {
    const int32_t job = RavoCreateProgramJob(t.session(), t.buffer());
    if (job != 1) return job < 0 ? job : -1;
    return t.write("NEW ", 3, kNew);
}

int32_t RunJob(FaultSweepTest &t) { return RavoDoProgramJob(t.session(), t.buffer()); }

const Sweep kSweeps[] = {
    {"WriteFile", kNvramFamily, CreateNew, WriteNew, 70,
     [](Contents c) { return With(c, "NEW .3", kNew); }, false, false, true},
    {"DeleteFile", kNvramFamily, None, DeleteOld, 1, [](Contents c) { return Without(c, "OLD .2"); }, false, false,
     true},
    {"MakeDirectory", kNvramFamily, None, [](FaultSweepTest &t) { return t.directory(0, "NDIR"); }, 1,
     [](Contents c) { return With(c, "NDIR.127", {}); }, false, false, true},
    {"RemoveDirectory", kNvramFamily, None, [](FaultSweepTest &t) { return t.directory(1, "SUB "); }, 1,
     [](Contents c) { return Without(c, "SUB .127"); }, false, false, true},
    {"ReNameFile", kNvramFamily, OpenOld, RenameOld, 1,
     [](Contents c) { return With(Without(c, "OLD .2"), "RENA.4", kOld); }},
    {"Format", kNvramFamily, None, [](FaultSweepTest &t) { return RavoFormat(t.session(), t.buffer()); }, 1,
     [](Contents) { return Contents{}; }, true},
    {"DoProgramJob", kEpromFamily, JobWithNewFile, RunJob, 1,
     [](Contents c) { return With(c, "NEW .3", kNew); }, false, true},
};

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sweeps

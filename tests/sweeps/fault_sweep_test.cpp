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
// device's memory alone under a new registration number.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "fault_trigger.h"
#include "job_bus.h"
#include "tests/common/file_entry.h"

namespace sweeps {
namespace {

using jobtest::Bytes;
using jobtest::Pattern;
using testcommon::Entry;
using testcommon::NameOf;

constexpr uint8_t kNvramFamily = 0x0A;  // 64 pages: root, bitmap file, files
constexpr uint8_t kEpromFamily = 0x13;  // 16 pages, bitmap in status memory
constexpr uint8_t kDirectory = 127;
const Bytes kKeep = Pattern(60, 1);
const Bytes kOld = Pattern(30, 2);
const Bytes kNew = Pattern(70, 3);

// What the root directory shows: "NAME.ext" -> content (directories: empty).
using Contents = std::map<std::string, Bytes>;

struct View {
    int32_t code = 0;  // 0, or the failure of the listing or of a read
    Contents files;
};

std::string Describe(const View &view) {
    std::ostringstream text;
    if (view.code != 0) text << "failure " << view.code << "; ";
    for (const auto &[name, content] : view.files) text << name << "(" << content.size() << ") ";
    return text.str();
}

enum class FaultKind { DroppedEcho, FlippedLowBit, FlippedHighBit, LeavesAtStart, LeavesMidway, PowerFailsInCopy };

const char *NameOf(FaultKind kind) {
    switch (kind) {
        case FaultKind::DroppedEcho: return "dropped echo";
        case FaultKind::FlippedLowBit: return "flipped bit 0 of byte 12";
        case FaultKind::FlippedHighBit: return "flipped bit 7 of byte 20";
        case FaultKind::LeavesAtStart: return "device leaves at the reset";
        case FaultKind::LeavesMidway: return "device leaves after 12 bytes";
        case FaultKind::PowerFailsInCopy: return "power fails during the next copy";
    }
    return "?";
}

// Faults aimed at the n-th block transfer; the others at the n-th reset.
bool CountsBlocks(FaultKind kind) {
    return kind == FaultKind::DroppedEcho || kind == FaultKind::FlippedLowBit || kind == FaultKind::FlippedHighBit;
}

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
};

void PrintTo(const Sweep &sweep, std::ostream *out) { *out << sweep.name; }

struct Counts {
    int64_t blocks = 0;
    int64_t resets = 0;
};

class FaultSweepTest : public jobtest::JobBusTest, public ::testing::WithParamInterface<Sweep> {
  public:
    int16_t file = -1;

    int32_t session() const { return handle_; }
    uint8_t *buffer() { return state(); }
    int32_t write(const char *name, uint8_t extension, const Bytes &content) {
        return writeFile(name, extension, content);
    }
    int32_t directory(int16_t operation, const char *name) {
        uint8_t bytes[4];
        std::memcpy(bytes, name, 4);
        return RavoDirectoryMR(handle_, state(), operation, bytes);
    }

  protected:
    // Puts the device alone on the bus, made current, with a fresh state buffer.
    FaultTrigger &attach(trelsim::DeviceSpec deviceSpec) {
        deviceSpec.rom = jobtest::UniqueRom(deviceSpec.rom[0]);
        bus_.devices().clear();
        auto trigger = std::make_unique<FaultTrigger>(trelsim::MakeDevice(deviceSpec));
        trigger_ = trigger.get();
        device_ = &trigger_->model();
        bus_.attach(std::move(trigger));
        std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
        makeCurrent(deviceSpec.rom);
        return *trigger_;
    }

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

    View view() {
        View result;
        FileEntry entry{};
        int32_t r = RavoFirstFile(handle_, state(), &entry);
        if (r != RAVO_FILE_DELIVERED && r != 0) result.code = r;
        for (bool more = r == RAVO_FILE_DELIVERED; more; more = (r = RavoNextFile(handle_, state(), &entry)) == 1) {
            Bytes content;
            if ((entry.extension & 0x7F) != kDirectory) {
                int32_t code = 0;
                content = readFile(reinterpret_cast<const char *>(entry.name), entry.extension, &code);
                if (code < 0) result.code = code;
            }
            result.files[NameOf(entry)] = content;
        }
        if (r < 0) result.code = r;
        return result;
    }

    // The device's memory alone: a copy under a new number, nothing cached.
    View deviceView(const trelsim::DeviceSpec &deviceSpec) {
        attach(deviceSpec);
        return view();
    }

    void arm(FaultKind kind, int64_t at) {
        switch (kind) {
            case FaultKind::DroppedEcho:
                control_.failBlock(static_cast<int>(at), 10, RAVO_E_SLOT);
                return;
            case FaultKind::FlippedLowBit:
                control_.flipBlockBits(static_cast<int>(at), 12, 0x01);
                return;
            case FaultKind::FlippedHighBit:
                control_.flipBlockBits(static_cast<int>(at), 20, 0x80);
                return;
            case FaultKind::LeavesAtStart:
                trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().leaveAfterSlots = 0; });
                return;
            case FaultKind::LeavesMidway:
                trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().leaveAfterSlots = 8 * 12; });
                return;
            case FaultKind::PowerFailsInCopy:
                trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().copyPowerFailPrefix = 5; });
                return;
        }
    }

    void disarm() {
        control_.failBlock(-1, 0, 0);
        control_.flipBlockBits(-1, 0, 0);
        trigger_->armAtReset(-1, {});
        trigger_->model().faults() = trelsim::DeviceFaults{};
    }

    // Prepares a copy of `deviceSpec`, runs the operation with the fault armed and
    // returns its answer; `used` gets the transfers it made.
    int32_t runFaulted(const Sweep &sweep, const trelsim::DeviceSpec &deviceSpec, const FaultKind *kind, int64_t at,
                       Counts *used) {
        attach(deviceSpec);
        file = -1;
        EXPECT_GE(sweep.prepare(*this), 0) << "preparing " << sweep.name;
        const int64_t blocks = calls("RavoBlockStream");
        const int64_t resets = trigger_->resets();
        if (kind != nullptr) arm(*kind, at);
        const int32_t result = sweep.operation(*this);
        disarm();
        if (used != nullptr) *used = Counts{calls("RavoBlockStream") - blocks, trigger_->resets() - resets};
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

    FaultTrigger *trigger_ = nullptr;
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
    for (const FaultKind kind : kinds) {
        const int64_t points = CountsBlocks(kind) ? total.blocks : total.resets;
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
            if (verdict.empty()) continue;
            ++failures;
            ADD_FAILURE() << sweep.name << ", " << NameOf(kind) << " at transfer " << at << " of " << points
                          << ": answered " << result << (sweep.resumable ? ", repeated " + std::to_string(resumed) : "")
                          << "; " << verdict << "\n  library view: " << Describe(cached)
                          << "\n  device view:  " << Describe(stored);
        }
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
     [](Contents c) { return With(c, "NEW .3", kNew); }},
    {"DeleteFile", kNvramFamily, None, DeleteOld, 1, [](Contents c) { return Without(c, "OLD .2"); }},
    {"MakeDirectory", kNvramFamily, None, [](FaultSweepTest &t) { return t.directory(0, "NDIR"); }, 1,
     [](Contents c) { return With(c, "NDIR.127", {}); }},
    {"RemoveDirectory", kNvramFamily, None, [](FaultSweepTest &t) { return t.directory(1, "SUB "); }, 1,
     [](Contents c) { return Without(c, "SUB .127"); }},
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

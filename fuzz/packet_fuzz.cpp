// Fuzz target: the input is what the devices send. Byte 0 picks the family
// (and so the memory type), byte 1 the page; the rest answers every read
// slot of the fuzz block driver. The target reads data and status pages,
// reads a packet, writes one (reading back the scratchpad or the programmed
// bytes) and programs an EPROM byte; then it searches the bus every way
// there is (all devices, alarms, a family, skipping a family, saving and
// restoring the search) and selects the device every way there is (plain,
// overdrive, presence tests, auto-overdrive), with every caller buffer
// fenced by guard bytes.
#include <dlfcn.h>

#include <cstdint>

#include "block_driver/block_control.h"
#include "families.h"
#include "guarded.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "tests/common/test_driver_module.h"

namespace {

constexpr int16_t kPortType = 5;
constexpr int16_t kPageBuffer = 41;
constexpr int16_t kPacketMaximum = 29;

FuzzBlockAnswersFn Answers() {
    static FuzzBlockAnswersFn answers = [] {
        void *module = testcommon::OpenTestDriverModule();
        if (module == nullptr) fuzz::Broken(dlerror());
        void *entry = dlsym(module, "FuzzBlockAnswers");
        if (entry == nullptr) fuzz::Broken("the driver is not the fuzz block driver");
        return reinterpret_cast<FuzzBlockAnswersFn>(entry);
    }();
    return answers;
}

void ReadPages(int32_t handle, fuzz::Guarded &state, int16_t page) {
    for (int16_t mode = 0; mode <= 1; ++mode) {
        fuzz::Guarded buffer(kPageBuffer);
        const int32_t r = RavoExtendedReadPage(handle, state.data(), page, buffer.data(), mode);
        if (r > kPageBuffer) fuzz::Broken("page longer than the buffer");
        buffer.check("page buffer");
    }
}

void ReadPacket(int32_t handle, fuzz::Guarded &state, int16_t page, int16_t maximum) {
    fuzz::Guarded buffer(static_cast<size_t>(maximum));
    const int32_t r = RavoReadPacket(handle, state.data(), page, buffer.data(), maximum);
    if (r > maximum) fuzz::Broken("packet longer than the caller's maximum");
    buffer.check("packet buffer");
}

// A search that keeps finding devices is bounded here: a noisy bus may
// answer with ever new numbers, but each costs input.
constexpr int kSearchBound = 300;

using SearchFn = int32_t (*)(int32_t, void *);

void Search(int32_t handle, fuzz::Guarded &state, SearchFn first, SearchFn next) {
    for (int32_t r = first(handle, state.data()), n = 0; r == 1 && n < kSearchBound; ++n)
        r = next(handle, state.data());
    state.check("state buffer");
}

void ReadCurrentNumber(int32_t handle, fuzz::Guarded &state) {
    fuzz::Guarded number(8 * sizeof(int16_t));
    RavoRom(handle, state.data(), reinterpret_cast<int16_t *>(number.data()));
    number.check("registration number");
}

void SearchAndSelect(int32_t handle, fuzz::Guarded &state, uint8_t family) {
    Search(handle, state, RavoFirst, RavoNext);
    Search(handle, state, RavoFirstAlarm, RavoNextAlarm);
    RavoFamilySearchSetup(handle, state.data(), family);
    RavoNext(handle, state.data());
    RavoSkipFamily(handle, state.data());
    RavoNext(handle, state.data());
    fuzz::Guarded saved(sizeof(RavoSearchStateRecord));
    auto *record = reinterpret_cast<RavoSearchStateRecord *>(saved.data());
    RavoSearchState(handle, state.data(), 1, record);
    RavoNext(handle, state.data());
    RavoSearchState(handle, state.data(), 0, record);
    saved.check("search state record");
    ReadCurrentNumber(handle, state);

    RavoAccess(handle, state.data());
    RavoStrongAccess(handle, state.data());
    RavoStrongAlarmAccess(handle, state.data());
    RavoOverAccess(handle, state.data());
    RavoAutoOverDrive(handle, state.data(), 1);
    RavoAccess(handle, state.data());
    RavoAccess(handle, state.data());
    RavoAutoOverDrive(handle, state.data(), 0);
    ReadCurrentNumber(handle, state);
    state.check("state buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint8_t family = fuzz::FamilyPicked(data[0]);
    const auto page = static_cast<int16_t>(data[1]);
    Answers()(data + 2, size - 2);

    fuzz::Guarded state(RAVO_STATE_SIZE_WITH_JOBS);
    const int32_t handle = RavoExtendedStartSession(1, kPortType, nullptr);
    if (handle == 0) fuzz::Broken("no session on the block driver");
    int16_t number[8] = {family, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0};
    uint8_t rom[7];
    for (int i = 0; i < 7; ++i) rom[i] = static_cast<uint8_t>(number[i]);
    number[7] = trelsim::RomCrc8(rom, 7);
    RavoRom(handle, state.data(), number);

    ReadPages(handle, state, page);
    ReadPacket(handle, state, page, kPacketMaximum);
    ReadPacket(handle, state, page, 3);
    const uint8_t packet[20] = {'P', 'A', 'C', 'K', 'E', 'T', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    RavoWritePacket(handle, state.data(), page, packet, sizeof packet);
    int16_t bits = 0;
    RavoProgramByte(handle, state.data(), 0x3C, static_cast<int16_t>(page * 32 + 5), 0, &bits, 0);
    RavoProgramByte(handle, state.data(), 0x7F, 1, 1, &bits, 0);
    SearchAndSelect(handle, state, family);

    RavoEndSession(handle);
    state.check("state buffer");
    return 0;
}

// Fuzz target: the input scripts what the serial adapter echoes (see
// line_driver/line_backend.cpp). Through ravoapi and the serial driver's own
// code the target runs the set-up, the device search, selection at both
// speeds, page and packet reads and writes, byte and bit transfers, the
// strong pull-up and EPROM byte programming, with every caller buffer fenced
// by guard bytes.
#include <dlfcn.h>

#include <cstdint>

#include "guarded.h"
#include "line_driver/line_control.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "tests/common/test_driver_module.h"

namespace {

constexpr int16_t kPortType = 5;
// Changed echoes can make one device look like many; the walk stops here.
constexpr int kSearchBound = 64;

FuzzLineStartFn StartLine() {
    static FuzzLineStartFn start = [] {
        void *module = testcommon::OpenTestDriverModule();
        if (module == nullptr) fuzz::Broken(dlerror());
        void *entry = dlsym(module, "FuzzLineStart");
        if (entry == nullptr) fuzz::Broken("the driver is not the fuzz line driver");
        return reinterpret_cast<FuzzLineStartFn>(entry);
    }();
    return start;
}

// A number the search reports found must carry a good CRC-8.
void CheckFoundNumber(int32_t handle, void *state) {
    int16_t number[8] = {};
    if (RavoRom(handle, state, number) != 1) fuzz::Broken("no current number after a search found one");
    uint8_t rom[8];
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(number[i]);
    if (trelsim::RomCrc8(rom, 7) != rom[7]) fuzz::Broken("search found a number with a bad CRC-8");
}

void Transfers(int32_t handle, fuzz::Guarded &state) {
    void *s = state.data();
    fuzz::Guarded page(41);
    RavoExtendedReadPage(handle, s, 0, page.data(), 0);
    RavoExtendedReadPage(handle, s, 0, page.data(), 1);
    page.check("page buffer");

    const uint8_t data[12] = {'F', 'U', 'Z', 'Z', 1, 2, 3, 4, 5, 6, 7, 8};
    RavoWritePacket(handle, s, 1, data, sizeof data);
    fuzz::Guarded packet(29);
    const int32_t length = RavoReadPacket(handle, s, 1, packet.data(), 29);
    if (length > 29) fuzz::Broken("packet longer than the buffer");
    packet.check("packet buffer");

    int16_t bits = 0;
    RavoProgramByte(handle, s, 0x5A, 3, 0, &bits, 0);

    fuzz::Guarded block(40, 0xFF);
    block.data()[0] = 0xCC;
    block.data()[1] = 0x33;
    RavoBlockStream(handle, block.data(), 40);
    block.check("block");
    RavoTouchByte(handle, 0xFF);
    RavoTouchBit(handle, 1);
    RavoTrelLevel(handle, 0, 1, 0);
    RavoTrelLevel(handle, 0, 0, 0);
    state.check("state buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    StartLine()(data, size);
    fuzz::Guarded state(RAVO_STATE_SIZE_WITH_JOBS);
    const int32_t handle = RavoExtendedStartSession(1, kPortType, nullptr);
    if (handle == 0) return 0;
    void *s = state.data();
    RavoSetup(handle);
    int found = 0;
    for (int32_t r = RavoFirst(handle, s); r == 1 && found < kSearchBound; r = RavoNext(handle, s)) {
        ++found;
        CheckFoundNumber(handle, s);
    }
    RavoFirst(handle, s);
    if (RavoAccess(handle, s) == 1) Transfers(handle, state);
    if (RavoOverAccess(handle, s) == 1) Transfers(handle, state);
    RavoAutoOverDrive(handle, s, 0);
    RavoStrongAccess(handle, s);
    fuzz::Guarded adapter(sizeof(RavoAdapterRecord));
    RavoGetAdapterSpec(handle, reinterpret_cast<RavoAdapterRecord *>(adapter.data()));
    adapter.check("adapter record");
    RavoEndSession(handle);
    state.check("state buffer");
    return 0;
}

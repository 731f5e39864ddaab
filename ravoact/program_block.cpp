// RavoProgramBlock: a packet programmed into EPROM data memory byte after
// byte, each byte in the passes by which RavoProgramByte programs one, and
// only the bytes that do not hold their value yet.
#include "ravo_driver.h"
#include "ravoact/eprom_device.h"
#include "ravoact/bus_dispatch.h"
#include "trel/eprom_passes.h"

namespace ravo::act {
namespace {

constexpr int16_t kDefaultBitsPerPass = 2;
// How often the page is read when its check codes come back wrong.
constexpr int kPageReads = 3;

int16_t ReadPage(int32_t session, const EpromDevice &device, int page, uint8_t out[kPageBytes]) {
    int16_t read = RAVO_E_CHECK;
    for (int attempt = 0; attempt < kPageReads && read == RAVO_E_CHECK; ++attempt)
        read = ReadEpromPage(session, device, page, out);
    return read;
}

// RAVO_E_PROGRAM when a byte needs a 1 where the device holds 0.
int16_t CheckTakes(const uint8_t *bytes, const uint8_t *held, int count) {
    for (int i = 0; i < count; ++i)
        if ((bytes[i] & ~held[i]) != 0) return RAVO_E_PROGRAM;
    return RAVO_OK;
}

// Programs the bytes that differ; the number programmed, or a failure.
int16_t ProgramDiffering(int32_t session, const EpromDevice &device, const uint8_t *bytes, const uint8_t *held,
                         int count, uint16_t address, int16_t &bitsPerPass) {
    int16_t programmed = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == held[i]) continue;
        const uint16_t where = static_cast<uint16_t>(address + i);
        const int32_t done = ProgramByPasses(bytes[i], held[i], true, bitsPerPass, 0, [&](uint8_t pending) {
            return ProgramEpromPass(session, device, where, pending);
        });
        if (done != RAVO_OK) return static_cast<int16_t>(done);
        ++programmed;
    }
    return programmed;
}

int16_t ProgramBlock(int32_t session, void *state, const uint8_t *bytes, int16_t count, int16_t address,
                     int16_t *bitsPerPass) {
    const int16_t allowed = CanProgram(session);
    if (allowed != RAVO_OK) return allowed;
    // The capability probe: nothing goes on the bus.
    if (count == 0) return 0;
    if (bytes == nullptr || count < 0) return RAVO_E_TRANSFER;
    EpromDevice device{};
    const int16_t found = CurrentEprom(session, state, device);
    if (found != RAVO_OK) return found;
    if (address < 0 || address + count > device.pages * kPageBytes) return RAVO_E_ADDRESS;
    const int page = address / kPageBytes, offset = address % kPageBytes;
    // One page at a time: a block that runs past its page's end is refused.
    if (offset + count > kPageBytes) return RAVO_E_TRANSFER;

    int16_t ownBits = kDefaultBitsPerPass;
    int16_t &bits = bitsPerPass != nullptr ? *bitsPerPass : ownBits;
    if (!ValidBitsPerPass(bits)) bits = kDefaultBitsPerPass;

    uint8_t held[kPageBytes];
    const int16_t read = ReadPage(session, device, page, held);
    if (read != RAVO_OK) return read;
    const int16_t takes = CheckTakes(bytes, held + offset, count);
    if (takes != RAVO_OK) return takes;
    const int16_t programmed = ProgramDiffering(session, device, bytes, held + offset, count,
                                                static_cast<uint16_t>(address), bits);
    if (programmed < 0) return programmed;

    // The whole packet as the device now holds it.
    const int16_t reread = ReadPage(session, device, page, held);
    if (reread != RAVO_OK) return reread;
    for (int i = 0; i < count; ++i)
        if (held[offset + i] != bytes[i]) return RAVO_E_TRANSFER;
    return programmed;
}

}  // namespace
}  // namespace ravo::act

extern "C" RAVO_API int32_t RavoProgramBlock(int32_t session, void *state, uint8_t *bytes, int16_t count,
                                             int16_t address, int16_t *bitsPerPass) {
    return ravo::act::ProgramBlock(session, state, bytes, count, address, bitsPerPass);
}

/*
 * Decides how many slot characters one block write carries, from how late earlier echoes came
 * back. NoteExchange keeps a port's smallest lag, and once even that reaches kConverterLagUs, both
 * ChunkCharacters and ShrinkChunkAfterFailure turn from the module-wide chunk to the port's own.
 * ForgetExchanges puts the port back to unknown, which counts as no converter.
 */
#include "ravoser/bus/port_chunks.h"

#include "platform/tick.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

// Line time of one character at the slot rate (10 bits), in nanoseconds.
constexpr uint64_t kCharacterNs = 10ull * 1000000000ull / kSlotBaud;

bool BehindConverter(const PortBusState &state) {
    return state.quickestLagUs != kLagUnknown && state.quickestLagUs >= kConverterLagUs;
}

int16_t Halved(int characters) {
    const int half = characters / 2;
    return static_cast<int16_t>(half < kMinChunkSize ? kMinChunkSize : half);
}

}  // namespace

int ChunkCharacters(int port) {
    const PortBusState &state = BusStateOf(port);
    if (Settings().chunksFitPorts && BehindConverter(state)) return state.converterChunk;
    return Settings().chunkSize;
}

void NoteExchange(int port, int characters, uint64_t startUs) {
    if (!Settings().chunksFitPorts) return;
    const uint64_t tookUs = platform::TickMicroseconds() - startUs;
    // At 115200 baud a character takes 86,805 ns, so 8 of them make 694 us; an exchange of 1,500
    // us then lags by 806 us.
    const uint64_t lineUs = static_cast<uint64_t>(characters) * kCharacterNs / 1000;
    const uint64_t lagUs = tookUs > lineUs ? tookUs - lineUs : 0;
    PortBusState &state = BusStateOf(port);
    // With the minimum kept, one slow exchange cannot mark a port that has answered quickly
    // before.
    if (lagUs < state.quickestLagUs) state.quickestLagUs = static_cast<uint32_t>(lagUs < kLagUnknown ? lagUs : kLagUnknown - 1);
}

void ShrinkChunkAfterFailure(int port, int characters) {
    PortBusState &state = BusStateOf(port);
    if (Settings().chunksFitPorts && BehindConverter(state)) state.converterChunk = Halved(characters);
    else Settings().chunkSize = Halved(characters);
}

void ForgetExchanges(int port) {
    PortBusState &state = BusStateOf(port);
    state.quickestLagUs = kLagUnknown;
    state.converterChunk = kConverterChunk;
}

void FitChunksToPorts() { Settings().chunksFitPorts = true; }

}  // namespace ravo::ser

// What the bus primitives keep: per-port levels, speed and adapter kind, and
// the module-wide reset method, pattern table and block chunk size.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/serial/serial_backend.h"
#include "ravo_driver.h"

namespace ravo::ser {

using platform::serial::kPortCount;

enum ResetMethod : int16_t { kResetByBaud = 0, kResetByBreak = 1 };

// Kind 0 adapters have no strong pull-up, kind 1 adapters no programming level.
constexpr int16_t kAdapterWithoutPullup = 0;
constexpr int16_t kAdapterWithoutProgramLevel = 1;

constexpr uint32_t kLagUnknown = 0xFFFFFFFF;
// Eight characters per byte of the longest block: a block in one exchange.
constexpr int16_t kConverterChunk = 8 * RAVO_MAX_BLOCK_LENGTH;

struct PortBusState {
    uint8_t setUp = 0;
    int16_t busLevel = RAVO_LEVEL_NORMAL;
    int16_t primedKind = RAVO_PRIMED_NOW;
    int16_t primedLevel = RAVO_LEVEL_NORMAL;
    int16_t speed = RAVO_SPEED_NORMAL;
    int16_t adapterKind = kAdapterWithoutPullup;
    // Set when the adapter echoed only with RTS dropped. Kept per port and
    // found anew at every set-up, so that an adapter seen once does not decide
    // how another one (on this port later, or on another port) is reported.
    int16_t rtsLow = 0;
    // The smallest lag of an echo behind its line time seen since set-up,
    // and the chunk that block writes carry behind a converter
    // (ravoser/bus/port_chunks.h).
    uint32_t quickestLagUs = kLagUnknown;
    int16_t converterChunk = kConverterChunk;
};

// Characters of one speed's time slots and the mask of the sampled echo bit.
// Four bytes with the spare one, so that a row is read and replaced whole
// without a lock.
struct alignas(4) PatternRow {
    uint8_t oneSlot;
    uint8_t zeroSlot;
    uint8_t echoMask;
    uint8_t spare = 0;
};

constexpr int16_t kSpeedCodes = RAVO_SPEED_FLEXIBLE + 1;
constexpr int16_t kInitialChunkSize = 256;
constexpr int16_t kMinChunkSize = 8;
// Largest chunk RavoLine accepts; the block's character buffer holds it plus
// the seven characters by which the last byte may overrun it.
constexpr int16_t kMaxChunkSize = 1024;

// Shared by every port: sessions on different ports, in different threads,
// read and change them at the same time.
struct DriverSettings {
    std::atomic<int16_t> resetMethod{kResetByBreak};
    std::atomic<PatternRow> pattern[kSpeedCodes] = {PatternRow{0xFF, 0x00, 0x02}, PatternRow{0x00, 0x00, 0x00},
                                                    PatternRow{0xFF, 0xC0, 0x02}};
    std::atomic<int16_t> chunkSize{kInitialChunkSize};
    // Set by the fast driver at load: chunks fit each port (port_chunks.h).
    std::atomic<bool> chunksFitPorts{false};
};
static_assert(std::atomic<PatternRow>::is_always_lock_free && std::atomic<int16_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// State of port (0 to 15).
PortBusState &BusStateOf(int port);
DriverSettings &Settings();

// Restores every table to its state at load (unit tests).
void ResetBusStateForTests();

// A byte goes over the bus as eight bit slots, least significant bit first.
constexpr int kSlotsPerByte = 8;

// The character that makes a slot for bit (0 or 1) at the port's speed, and
// the bit that the echo of such a slot read.
uint8_t SlotCharacter(int port, int bit);
int SampledBit(int port, uint8_t echo);

}  // namespace ravo::ser

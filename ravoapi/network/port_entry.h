// The checks every network entry makes before it touches the bus, and the
// small reads of the current device that most of them need.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "ravoapi.h"

namespace ravo {

constexpr int32_t kDone = 1;

// The port record of a usable port: no record or an invalid session gives
// -200, a port that is not set up -1 (when asked to test it); else 1 with
// *record set.
int32_t EnterPort(int32_t handle, void *buffer, PortRecord **record, bool testPortSetup = true);

// The current number through the exported RavoRom (read mode); RavoRom's answer.
int32_t ReadCurrentRom(int32_t handle, void *buffer, uint8_t rom[8]);

// Page addressing bytes: data page p starts at 32p, status page s at 8s.
inline uint8_t PageTa1(int page) { return static_cast<uint8_t>((page % 8) * 32); }
inline uint8_t PageTa2(int page) { return static_cast<uint8_t>(page / 8); }
inline uint8_t StatusA1(int page) { return static_cast<uint8_t>((8 * page) & 0xFF); }
inline uint8_t StatusA2(int page) { return static_cast<uint8_t>(page / 32); }

inline bool IsEpromType(int memoryType) { return memoryType >= 2 && memoryType <= 4; }

}  // namespace ravo

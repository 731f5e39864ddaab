// Reading a chain of packets (a file or a directory) page by page through
// the continuation bytes, in calls that may be repeated after a failed page.
#pragma once

#include <cstdint>

namespace ravo {

constexpr int16_t kChainRestart = 1;
constexpr int16_t kChainContinue = 0;
constexpr int16_t kChainNoStore = -1;

// Reads the chain from first (restart 1) or goes on where the last call
// stopped (restart 0). Content goes to out unless length is kChainNoStore.
// pageCount is the chain's length as its directory entry gives it (0 when
// not known): a read that continues the device's output learns from it how
// many pages may follow, so that consecutive ones can be read ahead.
// On memory types 1, 6, 7, 8, and with dropJob for pages pending in the
// program job, each page is freed in bitmap. Total bytes when the chain
// ends; RAVO_E_FAMILY this page failed, call again with restart 0;
// RAVO_E_UNSUPPORTED chain damaged or unreadable; RAVO_E_TRANSFER out too
// short; RAVO_E_PORT, RAVO_E_PACKET, RAVO_E_SESSION (also when the family
// can no longer be read).
int32_t ChainedRead(int32_t handle, void *buffer, uint8_t *out, uint8_t first, int16_t restart, int16_t length,
                    uint8_t *bitmap, bool dropJob, uint8_t pageCount = 0);

// ChainedRead from the first page, repeated with restart 0 while it answers
// RAVO_E_FAMILY.
int32_t ReadWholeChain(int32_t handle, void *buffer, uint8_t *out, uint8_t first, int16_t length,
                       uint8_t *bitmap, bool dropJob, uint8_t pageCount = 0);

}  // namespace ravo

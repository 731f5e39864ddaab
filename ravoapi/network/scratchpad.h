// The two per-page steps of a packet write through the device's scratchpad.
#pragma once

#include <cstdint>

namespace ravo {

// Writes a page image (1 to 32 bytes from byte 0 of the page) into the
// scratchpad and verifies it; the port's crc16Acc is kept. RAVO_OK,
// RAVO_E_TRANSFER, RAVO_E_CHECK, RAVO_E_NOT_SERVED, RAVO_E_SESSION or a
// negative transfer result.
int32_t WriteScratchpadVerified(int32_t handle, void *buffer, const uint8_t *image, uint8_t page, int length);

// Has the device copy the scratchpad into the page and confirms the copy.
// RAVO_OK, RAVO_E_TRANSFER, RAVO_E_CHECK, RAVO_E_NOT_SERVED, RAVO_E_SESSION
// or a negative transfer result.
int32_t CommitScratchpad(int32_t handle, void *buffer, uint8_t page, int length);

}  // namespace ravo

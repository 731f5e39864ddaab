// A bus transfer built in a fixed array: the selection prefix, a memory
// command and its read bytes, sent in one block.
#pragma once

#include <cstdint>

#include "ravoapi.h"
#include "trel/commands.h"

namespace ravo {

// Longest layout: prefix 9, command 3 and the 42 bytes of a 40-byte page
// with its check code; room to spare.
constexpr int kTransferCapacity = 64;

class TransferBlock {
  public:
    // Appending past the capacity marks the block as overflowed; send()
    // then refuses it, so nothing beyond the array is ever touched.
    void append(uint8_t byte) {
        if (length_ < kTransferCapacity) bytes_[length_++] = byte;
        else overflowed_ = true;
    }
    void appendRepeated(uint8_t byte, int count) {
        for (int i = 0; i < count; ++i) append(byte);
    }
    void appendBytes(const uint8_t *bytes, int count) {
        for (int i = 0; i < count; ++i) append(bytes[i]);
    }
    void dropLast() {
        if (length_ > 0) --length_;
    }
    // Starts with the match command and the number: the transfer selects with
    // its own reset.
    void startSelected(const uint8_t rom[kRomBytes]) {
        clear();
        append(kMatchRom);
        appendBytes(rom, kRomBytes);
        withReset_ = true;
    }
    // Starts empty: the device is already selected or still talking.
    void startContinued() {
        clear();
        withReset_ = false;
    }

    // RavoBlockIO when the block carries its own selection, else RavoBlockStream.
    int32_t send(int32_t handle) {
        if (overflowed_) return RAVO_E_BLOCK;
        return withReset_ ? RavoBlockIO(handle, bytes_, length_) : RavoBlockStream(handle, bytes_, length_);
    }

    uint8_t at(int position) const { return position >= 0 && position < length_ ? bytes_[position] : 0xFF; }
    int length() const { return length_; }
    const uint8_t *data() const { return bytes_; }

  private:
    void clear() {
        length_ = 0;
        overflowed_ = false;
    }

    uint8_t bytes_[kTransferCapacity] = {};
    int16_t length_ = 0;
    bool withReset_ = false;
    bool overflowed_ = false;
};

// Starts a memory command's block for the current device. In auto-overdrive
// mode at normal speed, for an overdrive-capable family, the device is
// selected first through RavoAccess and the block starts empty; otherwise
// the block starts with the match command and the number. RAVO_OK, or
// RAVO_E_TRANSFER when RavoAccess fails.
int32_t SelectionPrefix(int32_t handle, void *buffer, uint8_t autoOverdrive, uint8_t overdriveCapable,
                        const uint8_t rom[kRomBytes], TransferBlock &block);

}  // namespace ravo

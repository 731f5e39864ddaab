// Turns the slot stream that an adapter puts on the bus into readable trace
// lines: resets and presence, ROM commands with the registration number,
// memory commands, named as the addressed device's family takes them, with
// their address and the number of bytes that followed, and programming pulses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trelsim {

using TraceSink = std::function<void(const std::string &)>;

class SlotTracer {
  public:
    void setSink(TraceSink sink) { sink_ = std::move(sink); }
    bool enabled() const { return static_cast<bool>(sink_); }

    // A reset pulse; `cause` says what made it (a long character, a break).
    void onReset(bool presence, const char *cause);
    // One slot: the bit the host sent and the level the bus carried.
    void onSlot(int hostBit, int level);
    void onProgramPulse();
    void note(const std::string &line);

  private:
    enum class Phase { Idle, RomCommand, RomNumber, Search, Memory };

    void finishMemoryCommand();
    void onRomCommand(uint8_t command);
    void onMemoryByte(uint8_t hostByte);

    TraceSink sink_;
    Phase phase_ = Phase::Idle;
    uint8_t romCommand_ = 0;
    // Bits of the byte or number being collected.
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    int searchSlot_ = 0;  // 0, 1: the two read slots, 2: the host's chosen bit
    // Memory phase: command, address and the bytes after them.
    int memoryBytes_ = 0;
    uint8_t memoryCommand_ = 0;
    uint16_t memoryAddress_ = 0;
    // Family code of the device the last number command addressed; -1 when
    // it addressed none by number.
    int family_ = -1;
};

}  // namespace trelsim

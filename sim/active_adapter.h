// The active adapter: a bus master chip behind the serial line that makes
// the time slots itself. The host sends it commands and data bytes at the
// chip's serial rate and gets at most one answer byte per byte (two for a
// single bit with strong pull-up). The model keeps the chip's state (modes,
// escaping, configuration, rate, accelerator, pulses) from the tables of
// sim/active_adapter_table.h, and its time on a line clock of its own: each
// character arrives at the host's rate after the one before it, the chip
// carries out one byte while it can hold one more, and an answer leaves when
// the bus action that made it ends. A write starts when the line is free and
// the host has the answers it read before it; a byte that arrives while the
// chip is busy and its buffer full is lost. Characters at a rate other than
// the chip's are read as a UART would read them; a break is a master reset.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/trelsim_protocol.h"
#include "sim/active_adapter_table.h"
#include "sim/bus.h"
#include "sim/slot_tracer.h"
#include "sim/echo.h"
#include "sim/uart_line.h"

namespace trelsim {


// What a bus description can say about the chip.
struct ActiveOptions {
    int revision = chip::kDefaultRevision;  // bits 4..2 of the reset answer
    bool programmingVoltage = false;        // the 12 V supply; bit 5 of the reset answer
    uint32_t powerOnRate = 9600;            // the serial rate after a master reset
    bool operator==(const ActiveOptions &other) const {
        return revision == other.revision && programmingVoltage == other.programmingVoltage &&
               powerOnRate == other.powerOnRate;
    }
};

// Counts of the chip's work, beside the line statistics.
struct ChipStats {
    uint64_t commands = 0;   // bytes taken in Command Mode (the timing byte included)
    uint64_t dataBytes = 0;  // Data-Mode bytes put on the bus (search bytes included)
    uint64_t answers = 0;
    uint64_t busNs[3] = {};  // bus time at standard, flexible and overdrive speed
    uint64_t masterResets = 0;
    uint64_t garbled = 0;   // characters read at a rate other than the one they were sent at
    uint64_t overruns = 0;  // bytes lost to a full receive buffer
};

// What an injected fault does while one host character is carried out.
struct CharacterFaults {
    bool shorted = false;  // the bus is held low: resets answer a short, slots read 0
    bool drop = false;     // its answers are lost
    uint8_t flip = 0;      // its answers come back with these bits inverted
    bool breakBefore = false;  // the line breaks just before it: a master reset
};

class ActiveChip {
  public:
    using Clock = std::chrono::steady_clock;

    ActiveChip(const ActiveOptions &options, Bus &bus, protocol::Stats &stats, SlotTracer &tracer, TraceSink &sink);

    // Characters the host wrote at hostBaud, back to back; faults[i] for
    // character i. Returns the answers as the host's UART reads them.
    std::vector<Echo> receive(const uint8_t *chars, std::size_t count, uint32_t hostBaud,
                              const std::vector<CharacterFaults> &faults);
    // The host held its transmit line low this long.
    void lineBreak(uint64_t heldNs);
    // The host read `count` answers; `waitedOut` when its read ended on its
    // time-out, so that it has waited for everything the chip was doing.
    void answersTaken(std::size_t count, bool waitedOut);
    // The host dropped the answers it had not read.
    void answersDropped();
    // Power comes with the port: a master reset.
    void powerOn();

    const ChipStats &stats() const { return chipStats_; }
    uint32_t rate() const { return rate_; }
    bool dataMode() const { return dataMode_; }

  private:
    struct Outgoing {
        uint8_t value;
        uint64_t endNs;
        uint64_t bitNs;
    };
    struct Held {
        uint8_t value;
        uint64_t arrivalNs;
        CharacterFaults faults;
    };

    void masterReset(const char *cause);
    void take(uint8_t byte, uint64_t arrivalNs, const CharacterFaults &faults);
    void execute(uint8_t byte, uint64_t startNs, const CharacterFaults &faults);
    void command(uint8_t byte, uint64_t startNs);
    void dataByte(uint8_t byte, uint64_t startNs);
    void configuration(uint8_t byte, uint64_t startNs);
    void busReset(uint8_t byte, uint64_t startNs);
    void singleBit(uint8_t byte, uint64_t startNs);
    void pulse(uint8_t byte, uint64_t startNs);
    void endInfinitePulse(uint64_t atNs);
    void timedPullup(uint64_t ns);
    uint8_t busByte(uint8_t value, uint64_t startNs);
    uint8_t searchByte(uint8_t value, uint64_t startNs);
    int slot(int bit);
    uint64_t slotNs(int bit) const;
    void setSpeed(int field);
    void spend(uint64_t ns);
    void answer(uint8_t value, uint64_t readyNs);
    void applyPendingRate(uint64_t atNs);
    void trace(const std::string &line);

    ActiveOptions options_;
    Bus &bus_;
    protocol::Stats &stats_;
    SlotTracer &tracer_;
    TraceSink &sink_;
    ChipStats chipStats_;

    // Chip state (reset by a master reset).
    bool calibrated_ = false;
    bool dataMode_ = false;
    bool pendingE3_ = false;
    bool accelerator_ = false;
    bool acceleratorError_ = false;
    bool armed_ = false;
    chip::BusSpeed speed_ = chip::BusSpeed::Standard;
    int config_[chip::kParameters] = {};
    uint32_t rate_ = 9600;
    std::optional<uint32_t> pendingRate_;  // a rate write, in force once its echo is out
    uint64_t pendingRateAtNs_ = 0;

    // An infinite pulse runs until F1; a byte that came meanwhile waits.
    bool infinitePulse_ = false;
    uint8_t pulseCommand_ = 0;
    bool pulseIsPullup_ = false;
    uint64_t pulseStartNs_ = 0;
    Clock::time_point pulseStartReal_{};
    std::optional<Held> held_;

    // The line clock (ns): where the host is, where each direction is free,
    // when the chip ends what it is doing and when the last byte started.
    uint64_t hostNs_ = 0;
    uint64_t receiveFreeNs_ = 0;
    uint64_t sendFreeNs_ = 0;
    uint64_t busyUntilNs_ = 0;
    uint64_t lastStartNs_ = 0;
    uint64_t countedUntilNs_ = 0;
    CharacterFaults current_;
    std::vector<Outgoing> outgoing_;  // the answers of the write being received
    std::deque<uint64_t> unread_;     // when each answer the host has not read reached it
};

}  // namespace trelsim

// The adapter on the serial port, at the level of characters: what each
// character sent at a line speed does on the bus and what comes back as its
// echo, the break state and the modem lines DTR, RTS and DSR.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/trelsim_protocol.h"
#include "sim/active_adapter.h"
#include "sim/bus.h"
#include "sim/echo.h"
#include "sim/slot_tracer.h"

namespace trelsim {

enum class AdapterModel {
    Passive,        // echoes while DTR is asserted; no DSR; cannot program
    Programmer,     // echoes with DTR and RTS asserted; RTS dropped is the programming voltage
    Powered,        // echoes while DTR is asserted; DSR follows RTS; RTS is the strong pull-up
    PoweredRtsLow,  // echoes with DTR asserted and RTS dropped; RTS is the strong pull-up
    Active,         // the bus master chip (sim/active_adapter.h); no echo, answers of its own
    None,           // nothing on the port
};

// The model named in a bus description ("passive", "programmer", "powered",
// "powered-rts-low", "active", "none"); nothing for an unknown name.
std::optional<AdapterModel> ParseAdapterModel(const std::string &name);
const char *AdapterModelName(AdapterModel model);

// An echo fault aimed at one written character: `atCharacter` counts the
// characters written from the moment of injection (0 = the next one).
enum class EchoFaultKind {
    FlipBits,  // the echo comes back with `flipMask` bits inverted
    Drop,      // no echo for the character (a short read)
    HeldLow,   // the bus is held low: the echo is 0x00 and no device sees the slot
               // (active adapter: resets answer a short, slots read 0)
    Break,     // active adapter only: the line breaks just before the character, a master reset
};

struct EchoFault {
    EchoFaultKind kind = EchoFaultKind::FlipBits;
    uint64_t atCharacter = 0;
    uint8_t flipMask = 0x01;
    uint64_t count = 1;  // consecutive characters affected
};

// Seeded random echo faults, a probability per written character.
struct RandomEchoFaults {
    uint64_t seed = 1;
    double flipRate = 0.0;
    double dropRate = 0.0;
};

class Adapter {
  public:
    using Clock = std::chrono::steady_clock;

    Adapter(AdapterModel model, Bus &bus, protocol::Stats &stats, const ActiveOptions &active = {});
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    AdapterModel model() const { return model_; }

    // 8 data bits, no parity, one stop bit at `baud`; false for anything else.
    bool setLine(uint32_t baud, uint8_t dataBits = 8, uint8_t parity = 0, uint8_t stopBits = 1);
    uint32_t baud() const { return baud_; }

    // Sends the characters at the current line speed; returns their echoes.
    std::vector<Echo> write(const uint8_t *chars, std::size_t count);

    // The break state; releasing it returns what the receiver delivers.
    std::vector<Echo> setBreak(bool on, Clock::time_point now = Clock::now());

    void setModem(bool dtr, bool rts, Clock::time_point now = Clock::now());
    bool dsr() const;
    bool echoing() const;

    // A client opened or closed the port: lines asserted at open; at close
    // the break is released and both lines drop, as a closing port does.
    void portOpened(Clock::time_point now = Clock::now());
    void portClosed(Clock::time_point now = Clock::now());

    // The client read `count` answers (its read ended on its time-out when
    // `waitedOut`), or dropped those it had not read; the active adapter's
    // line clock follows the host by them.
    void answersTaken(std::size_t count, bool waitedOut);
    void answersDropped();
    // The chip's counts; all 0 for the other models.
    ChipStats chipStats() const;

    void injectFault(const EchoFault &fault);
    void setRandomFaults(const RandomEchoFaults &faults);

    // Readable trace lines (resets, commands, pulses, faults).
    void setTrace(TraceSink sink);

  private:
    struct ArmedFault {
        EchoFault fault;
        uint64_t firstCharacter;  // absolute character number
    };

    uint8_t sendCharacter(uint8_t c);
    CharacterFaults faultsOf(uint64_t number);
    std::optional<uint8_t> characterWithFaults(uint64_t number, uint8_t c, uint64_t characterNs);
    void pruneFaults();
    void resetDevices(const char *cause);
    uint64_t bitTimeNs() const { return 1000000000ull / baud_; }
    void endRtsInterval(Clock::time_point now);
    void startRtsInterval(Clock::time_point now);
    void trace(const std::string &line);

    AdapterModel model_;
    Bus &bus_;
    protocol::Stats &stats_;
    SlotTracer tracer_;
    TraceSink sink_;

    uint32_t baud_ = 9600;
    bool dtr_ = true;
    bool rts_ = true;
    bool breakOn_ = false;
    Clock::time_point breakStart_{};
    bool rtsIntervalOpen_ = false;  // a programming pulse or strong pull-up in progress
    Clock::time_point rtsIntervalStart_{};
    uint64_t heldLowNs_ = 0;  // how long an injected held-low bus has lasted
    bool lastPresence_ = false;

    uint64_t charactersWritten_ = 0;
    std::vector<ArmedFault> armed_;
    RandomEchoFaults random_;
    std::mt19937_64 rng_{1};
    std::unique_ptr<ActiveChip> chip_;  // the active adapter's model, for AdapterModel::Active
};

}  // namespace trelsim

// The serial link to an active adapter: what the driver knows of the chip on
// each port, and the one way to talk to it, an exchange. An exchange is a
// list of items (commands for Command Mode, bytes for Data Mode at a speed,
// with or without the search accelerator); the link puts in the mode
// switches, speed selections and doubled E3 bytes the items need, ends a
// pulse still running, sends everything in one write at a line rate at which
// the chip's one-byte receive buffer never overflows, and reads every
// answer. A chip that does not answer in step is reset by a break and set up
// again; the exchange then fails.
#pragma once

#include <cstdint>

#include "ravo_driver.h"

namespace ravo::act {

// What the driver mirrors of the chip's state, derived from the bytes it
// sent the way the chip takes them.
struct ChipMirror {
    bool dataMode = false;
    bool pendingE3 = false;
    bool accelerator = false;
    uint8_t speedField = 0;  // SS of the last reset, single bit or accelerator command
    uint8_t pullupCode = 4;
    uint8_t programCode = 4;
    bool pulseHeld = false;  // a pulse of infinite duration runs until F1
    uint8_t pulseCommand = 0;
};

struct ChipPort {
    bool active = false;  // an active adapter was found when the port was set up
    int revision = 0;
    bool programmingVoltage = false;
    uint32_t rate = 9600;     // the line rate now
    uint32_t maxRate = 9600;  // the fastest rate the chip and the port were seen to take
    ChipMirror mirror;
    int16_t speed = RAVO_SPEED_NORMAL;  // what RavoTrelCom set
    int16_t level = RAVO_LEVEL_NORMAL;  // a level held until F1
    int16_t primedKind = RAVO_PRIMED_NOW;
    int16_t primedLevel = RAVO_LEVEL_NORMAL;
    uint32_t latencyUs = 0;  // what an exchange takes beyond its line time, smoothed
    // A Data-Mode byte that RavoTouchByte answered without sending yet: the
    // search command, which the search accelerator's pass then carries. The
    // next exchange sends it first.
    bool deferred = false;
    uint8_t deferredByte = 0;
    uint8_t deferredSpeed = 0;
};

ChipPort &ChipPortOf(int port);
bool IsChipPort(int32_t session);
void ResetChipPortsForTests();

// One item of an exchange.
enum class ItemKind : uint8_t { Command, Data, Search };
struct ExchangeItem {
    ItemKind kind;
    uint8_t value;
    uint8_t speedField;  // Data and Search items
};

class Exchange {
  public:
    static constexpr int kCapacity = RAVO_MAX_BLOCK_LENGTH + 64;

    void command(uint8_t byte) { add({ItemKind::Command, byte, 0}); }
    void data(uint8_t byte, uint8_t speedField) { add({ItemKind::Data, byte, speedField}); }
    void search(uint8_t byte, uint8_t speedField) { add({ItemKind::Search, byte, speedField}); }
    int items() const { return count_; }
    bool full() const { return overflow_; }
    const ExchangeItem &item(int i) const { return items_[i]; }

  private:
    void add(const ExchangeItem &item) {
        if (count_ < kCapacity) items_[count_++] = item;
        else overflow_ = true;
    }
    ExchangeItem items_[kCapacity];
    int count_ = 0;
    bool overflow_ = false;
};

// Each item's answers, in item order (a single bit with a strong pull-up of
// set duration answers twice; Command Mode switches and the accelerator
// control not at all).
struct ExchangeAnswers {
    uint8_t bytes[Exchange::kCapacity + 8];
    int count = 0;
};

// Carries out the exchange on the session's port: 0, RAVO_E_SLOT when the
// chip answered out of step or not at all and was set up again,
// RAVO_E_ADAPTER when it did not answer that either.
int16_t RunExchange(int32_t session, const Exchange &exchange, ExchangeAnswers &answers);

// Ends a pulse that runs until F1 (a held strong pull-up or programming
// level): 0 or a failure of RunExchange.
int16_t EndHeldPulse(int32_t session);

// Finds an active adapter on the open port: master reset by break, the
// timing byte at 9600 baud, the configuration written and read back, the
// rate raised to 115200 and read back (9600 if that fails), a first reset.
// True when the chip answered; the port's ChipPort is then filled.
bool DetectChip(int32_t session);

// Master reset, timing byte and configuration again, at 9600 baud; true
// when the chip answered.
bool ResyncChip(int32_t session);

}  // namespace ravo::act

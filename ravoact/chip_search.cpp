#include "ravoact/chip_search.h"

#include "ravo_driver.h"
#include "ravoact/chip_bus.h"
#include "ravoact/chip_codes.h"
#include "ravoact/chip_link.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "trel/commands.h"

namespace ravo::act::chip {
namespace {

constexpr int kBits = kRomBits;  // address bits, numbered 1 to 64
constexpr int kPassBytes = kBits / 4;
constexpr int kNoError = kBits + 1;
constexpr int16_t kNoDirection = -1;

// 64 bits, bit n (1 to 64) of a number as the bus sends it.
struct Bits {
    uint8_t bytes[kRomBytes] = {};
    int at(int n) const { return (bytes[(n - 1) / 8] >> ((n - 1) % 8)) & 1; }
    void set(int n, int value) {
        const uint8_t mask = static_cast<uint8_t>(1u << ((n - 1) % 8));
        if (value) bytes[(n - 1) / 8] |= mask;
        else bytes[(n - 1) / 8] &= static_cast<uint8_t>(~mask);
    }
};

enum class Phase : uint8_t { Idle, AfterReset, CommandHeld, InPass };

struct Search {
    Phase phase = Phase::Idle;
    uint8_t command = 0;
    // The pass on the bus: the path taken and where the devices disagreed.
    Bits taken, discrepancy;
    int next = 1;  // the bit whose pair the next step reads
    int errorFrom = kNoError;
    // The last pass the steps followed to its end, for the next pass's directions.
    bool haveLast = false;
    Bits lastTaken;
    int lastZero = 0;
};

Search searches[ser::kPortCount];

Search &SearchOf(int32_t session) { return searches[ser::PortOfSession(session)]; }

// Where the devices disagree, the pass after `last` goes the way it went up
// to its deepest 0 branch, takes 1 there and 0 after it.
Bits NextDirections(const Search &search) {
    Bits wanted;
    if (!search.haveLast) return wanted;
    for (int n = 1; n < search.lastZero; ++n) wanted.set(n, search.lastTaken.at(n));
    if (search.lastZero > 0) wanted.set(search.lastZero, 1);
    return wanted;
}

// Where the pass failed: a bit that no device answered leaves every later
// one taken as 1 with a discrepancy, so does a bit 64 that failed; a bit
// taken as 1 where 0 was asked is such a bit.
int ErrorStart(const Bits &wanted, const Bits &taken, const Bits &discrepancy) {
    int from = kNoError;
    for (int n = 1; n <= kBits && from == kNoError; ++n)
        if (discrepancy.at(n) && taken.at(n) && !wanted.at(n)) from = n;
    if (taken.at(kBits) && discrepancy.at(kBits)) {
        int start = kBits;
        while (start > 1 && taken.at(start - 1) && discrepancy.at(start - 1)) --start;
        if (start < from) from = start;
    }
    return from;
}

// The accelerator's pass with these directions: the held command first, or
// a reset and the command when `fromReset`. 0, or a failure.
int16_t RunPass(int32_t session, Search &search, const Bits &wanted, bool fromReset) {
    const uint8_t speed = SpeedFieldOf(session);
    Exchange exchange;
    if (fromReset) {
        exchange.command(BusReset(speed));
        exchange.data(search.command, speed);
    }
    for (int k = 0; k < kPassBytes; ++k) {
        uint8_t byte = 0;
        for (int j = 0; j < 4; ++j) byte = static_cast<uint8_t>(byte | (wanted.at(4 * k + j + 1) << (2 * j + 1)));
        exchange.search(byte, speed);
    }
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    int first = 0;
    bool present = true;
    if (fromReset) {
        present = IsResetAnswer(answers.bytes[0]) && (ResultOf(answers.bytes[0]) == ResetResult::Presence ||
                                                       ResultOf(answers.bytes[0]) == ResetResult::Alarm);
        first = 2;
    }
    for (int k = 0; k < kPassBytes; ++k) {
        const uint8_t answer = answers.bytes[first + k];
        for (int j = 0; j < 4; ++j) {
            search.taken.set(4 * k + j + 1, (answer >> (2 * j + 1)) & 1);
            search.discrepancy.set(4 * k + j + 1, (answer >> (2 * j)) & 1);
        }
    }
    search.errorFrom = present ? ErrorStart(wanted, search.taken, search.discrepancy) : 1;
    return 0;
}

// The pair the step for bit n reads: 3 where the pass failed, 0 where the
// devices disagreed, else 2 x bit + complement.
int16_t PairAt(const Search &search, int n) {
    if (n >= search.errorFrom) return 3;
    if (search.discrepancy.at(n)) return 0;
    return search.taken.at(n) ? 2 : 1;
}

void Remember(Search &search) {
    search.haveLast = true;
    search.lastTaken = search.taken;
    search.lastZero = 0;
    for (int n = 1; n <= kBits; ++n)
        if (search.discrepancy.at(n) && !search.taken.at(n)) search.lastZero = n;
}

// A direction other than the pass took at bit k: the pass again from a
// reset, the same way up to k, that way at k and 0 after it.
int16_t Redirect(int32_t session, Search &search, int k, int direction) {
    Bits wanted;
    for (int n = 1; n < k; ++n) wanted.set(n, search.taken.at(n));
    wanted.set(k, direction);
    return RunPass(session, search, wanted, true);
}

// Without a pass under way, the step's slots as single bits.
int16_t PlainStep(int32_t session, int16_t direction, int16_t readPair) {
    const uint8_t speed = SpeedFieldOf(session);
    Exchange exchange;
    if (direction != kNoDirection) exchange.command(SingleBit(direction, speed, false));
    if (readPair == 1) {
        exchange.command(SingleBit(1, speed, false));
        exchange.command(SingleBit(1, speed, false));
    }
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    for (int i = 0; i < exchange.items(); ++i)
        if (!AnswersCommand(exchange.item(i).value, answers.bytes[i])) return ResyncChip(session) ? RAVO_E_SLOT : RAVO_E_ADAPTER;
    if (readPair == 0) return 1;
    const int first = exchange.items() - 2;
    return static_cast<int16_t>(2 * BitRead(answers.bytes[first]) + BitRead(answers.bytes[first + 1]));
}

}  // namespace

void NoteReset(int32_t session) { SearchOf(session).phase = Phase::AfterReset; }

void NoteTraffic(int32_t session) {
    Search &search = SearchOf(session);
    search.phase = Phase::Idle;
}

bool DeferSearchCommand(int32_t session, uint8_t byte) {
    Search &search = SearchOf(session);
    if (search.phase != Phase::AfterReset || (byte != kSearchRom && byte != kAlarmSearchRom)) return false;
    ChipPort &chip = ChipPortOf(ser::PortOfSession(session));
    chip.deferred = true;
    chip.deferredByte = byte;
    chip.deferredSpeed = SpeedFieldOf(session);
    search.phase = Phase::CommandHeld;
    search.command = byte;
    return true;
}

void ForgetSearch(int32_t session) { SearchOf(session) = Search{}; }

void ResetSearchesForTests() {
    for (Search &search : searches) search = Search{};
}

int16_t SearchStep(int32_t session, int16_t direction, int16_t readPair) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    Search &search = SearchOf(session);
    if (search.phase == Phase::CommandHeld && direction == kNoDirection && readPair == 1) {
        const int16_t ran = RunPass(session, search, NextDirections(search), false);
        if (ran != 0) {
            search.phase = Phase::Idle;
            return ran;
        }
        search.phase = Phase::InPass;
        search.next = 1;
        return PairAt(search, search.next++);
    }
    if (search.phase != Phase::InPass) {
        NoteTraffic(session);
        return PlainStep(session, direction, readPair);
    }
    const int k = search.next - 1;  // the bit whose direction this step writes
    if (direction == kNoDirection || k < 1) {
        search.phase = Phase::Idle;
        return PlainStep(session, direction, readPair);
    }
    if (direction != search.taken.at(k)) {
        const int16_t ran = Redirect(session, search, k, direction);
        if (ran != 0) {
            search.phase = Phase::Idle;
            return ran;
        }
    }
    if (readPair == 0) {
        search.phase = Phase::Idle;
        if (k == kBits) Remember(search);
        return 1;
    }
    if (search.next > kBits) {
        search.phase = Phase::Idle;
        return PlainStep(session, kNoDirection, readPair);
    }
    return PairAt(search, search.next++);
}

}  // namespace ravo::act::chip

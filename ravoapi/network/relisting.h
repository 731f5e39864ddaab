// What the default search remembers across calls for ports whose driver has
// a search step: for every port the process uses, process-wide, the numbers
// its last complete search found (a search from RavoFirst or RavoFirstAlarm,
// pass after pass, to the last device), however many there were. From them
// it predicts the number the next pass will find, so that the pass can go on
// the bus as one block.
//
// The numbers live in a fixed pool of kRelistingPoolNumbers (128 KiB), taken
// block by block as listings grow and shared by all ports: a port relisting
// a bus of n devices holds 2n at most (the listing and the one being made).
// When the pool runs out, the listings of the port used least recently give
// way; a listing that still finds no room is not kept, and its bus is
// searched bit by bit as before.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "trel/commands.h"

namespace ravo {

// Numbers the relisting memory holds in all: 8,192 devices relisted on one
// port, or 512-device buses on sixteen ports at once.
constexpr int kRelistingPoolNumbers = 16384;

// A block of the whole pass: the command byte, then for each of the 64 bits
// two read slots and the direction slot.
constexpr int kWholePassBytes = 1 + kRomBits * 3 / 8;

// Where a pass starts: the search fields it reads.
struct PassStart {
    uint8_t lastDiscrepancy;
    uint8_t currentRom[kRomBytes];
};
PassStart PassStartOf(const PortRecord &record);

// The number a pass from the record's position would find on a bus that
// holds the numbers the port's last complete search with this command found;
// false when there are none, or none lies on the pass's path.
bool PredictPass(int32_t handle, uint8_t command, const PortRecord &record, uint8_t predicted[kRomBytes]);

// How a pass that ran on the bus ended.
enum class PassOutcome { Found, NotFound, NoDevice };

// Notes a pass that ran on the bus: where it started, how it ended and the
// record it left. Passes that follow each other from a first pass make up a
// listing; a listing that reaches the last device replaces what the port's
// search with this command found before, and so does a first pass that no
// device answered (the bus is empty).
void NotePass(int32_t handle, uint8_t command, const PassStart &start, const PortRecord &after, PassOutcome outcome);

// The branch a pass takes at a discrepancy on bit n (1 to 64): the previous
// number's bit below lastDiscrepancy, 1 at it, 0 beyond.
int DiscrepancyDirection(const PortRecord &record, int n);

// Off: passes are neither predicted nor noted, nor started with their known
// prefix in one block (tests compare with the pass step by step). On at load.
void SetSearchShortcutsForTests(bool enabled);
bool SearchShortcutsEnabled();

}  // namespace ravo

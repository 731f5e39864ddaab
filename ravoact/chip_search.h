// The device search on the active adapter. ravoapi's search sends a reset,
// the search command with RavoTouchByte, then one RavoSearch step per bit;
// on the active adapter the command is held back, and the first step sends
// it with a whole pass of the search accelerator (16 bytes out, 16 back), in
// one exchange. The later steps are answered from that pass. The directions
// the accelerator takes where the devices disagree are chosen before the
// pass, the way the search goes on from the pass before it on this port; a
// step whose direction differs has the pass run again from a reset with that
// direction, so that every step gets what the bus answers on its path.
#pragma once

#include <cstdint>

namespace ravo::act::chip {

// A reset found a device: a search command may follow.
void NoteReset(int32_t session);
// Any other traffic: no pass is under way.
void NoteTraffic(int32_t session);
// Right after a reset that found a device, the search and conditional search
// commands are held back for the pass (true); the byte is then answered as
// it was sent, as on a bus where only the host drives the command's slots.
bool DeferSearchCommand(int32_t session, uint8_t byte);

// A new set-up: nothing is known of the bus's numbers.
void ForgetSearch(int32_t session);

void ResetSearchesForTests();

}  // namespace ravo::act::chip

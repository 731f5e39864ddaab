// Pages of a chain read ahead. When the file structure reads the pages of a
// chain one after the other, a packet read that continues the device's
// output (no reset, no command) may also take the pages that follow in the
// same exchange, as many as the chain is expected to go on: the caller's
// continueRead holds that count, this page included. The pages read ahead
// wait here, per port, and the continued read of exactly the next one takes
// its bytes from here instead of the bus: the bytes the device would send
// then, since its output went on from where the block left it and nothing
// has crossed the port since. A continued read that finds anything else
// (another page asked for, other traffic on the port, another device)
// addresses the device afresh, since the device's output is no longer where
// the caller believes; so a chain that leaves its consecutive pages costs
// only the bytes read ahead, never a wrong page.
//
// Kept to ports whose driver has a search step (port_checks.h). How far it
// reads ahead starts at two pages with every addressed read and doubles each
// time a continued read wants the page after all those read ahead, up to
// what one block carries (1,024 bytes).
#pragma once

#include <cstdint>

#include "trel/commands.h"

namespace ravo {

// True when pages were read ahead that the continued reads have not all
// taken, and this continued read cannot take the next of them (it asks for
// another page or device, or something crossed the port since): the
// device's output is not where the caller believes, and the read must
// address the device afresh.
bool OutputElsewhere(int32_t handle, const uint8_t rom[kRomBytes], int page);

// Copies the page's pageBytes (as the device sent them) to bytes when it is
// the next page read ahead for this device with nothing on the port since;
// false otherwise.
bool TakeReadAhead(int32_t handle, const uint8_t rom[kRomBytes], int page, int pageBytes, uint8_t *bytes);

// How many pages after `page` a continued read from the bus takes along:
// `expected` is the caller's count of pages to come, this one included.
int PagesToReadAhead(int32_t handle, int page, int expected, int maxPage, int pageBytes);

// A continued read from the bus took `pages` pages of pageBytes from
// firstPage on (bytes holds them all); the pages after the first wait for
// the reads to come.
void KeepReadAhead(int32_t handle, const uint8_t rom[kRomBytes], int firstPage, int pages, int pageBytes,
                   const uint8_t *bytes);

// An addressed read: what was read ahead is gone, and reading ahead starts
// over at two pages.
void RestartReadAhead(int32_t handle);

// Off: nothing is read ahead and continued reads go to the bus, page by page
// (tests compare the two).
void SetReadAheadForTests(bool enabled);

}  // namespace ravo

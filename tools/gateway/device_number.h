// Registration numbers as the tool prints and takes them (the client
// library's rom_numbers.h): 16 hex digits in bus order, family code first,
// CRC-8 last; a request may name a device by any unique prefix of that text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bus_result.h"
#include "gateway_bus.h"
#include "ravo_client/rom_numbers.h"

namespace ravo_gateway {

using ravo_client::RomText;

// Two upper-case hex digits.
std::string HexByte(uint8_t value);

// The one device among present whose number starts with pattern (1 to 16 hex
// digits, any case), refused as the tool refuses it: badArgument for another
// pattern or one that several numbers start with, noDevice when none does.
BusResult<Rom> ResolveDevice(const std::string &pattern, const std::vector<Rom> &present);

// Whether a comes before b in the order the bus's search finds devices: bit
// by bit from the first bit on the line (bit 0 of the family code), a 0
// before a 1.
bool InSearchOrder(const Rom &a, const Rom &b);

}  // namespace ravo_gateway

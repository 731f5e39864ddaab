// Registration numbers as the tool prints and takes them: 16 hex digits in
// bus order, family code first, CRC-8 last; a request may name a device by
// any unique prefix of that text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bus_result.h"
#include "gateway_bus.h"

namespace ravo_gateway {

// 16 upper-case hex digits.
std::string RomText(const Rom &rom);
// Two upper-case hex digits.
std::string HexByte(uint8_t value);

// The one device among present whose number starts with pattern (1 to 16 hex
// digits, any case): bad-argument for another pattern or one that several
// numbers start with, no-device when none does.
BusResult<Rom> ResolveDevice(const std::string &pattern, const std::vector<Rom> &present);

}  // namespace ravo_gateway

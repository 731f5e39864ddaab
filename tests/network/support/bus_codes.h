// The bus's check codes and formats as the network tests use them: the
// shared ones written out from their rules, registration numbers, patterns.
#pragma once

#include "tests/common/check_codes.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"
#include "tests/common/rom_numbers.h"

namespace nettest {

using testcommon::MakeRom;
using testcommon::PacketBytes;
using testcommon::Pattern;

// The seed of the network tests' contents where the case names none.
constexpr uint8_t kPatternSeed = 0x11;

}  // namespace nettest

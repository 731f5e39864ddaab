// A minimal host for driving the virtual bus slot by slot in tests, with the
// check codes computed from their definitions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/bus.h"
#include "sim/device_spec.h"
#include "tests/common/check_codes.h"
#include "tests/common/rom_numbers.h"

namespace trelsim::test {

using Bytes = std::vector<uint8_t>;

using testcommon::Crc16;
using testcommon::Crc8;
using testcommon::StoredCrc16;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Serial-number bytes 2 to 6 of the tests' devices: 0x10, 0x20, ..., 0x50.
constexpr uint64_t kSerialTail = 0x504030201000;

// A device of the family whose first serial-number byte is `serial`.
inline DeviceSpec SpecFor(uint8_t family, uint8_t serial = 1) {
    DeviceSpec deviceSpec;
    deviceSpec.rom = testcommon::MakeRom(family, kSerialTail | serial);
    return deviceSpec;
}

// Writes every byte of `out` (0xFF to read) and returns what the bus carried.
inline Bytes Transfer(Bus &bus, const Bytes &out) {
    Bytes in;
    for (uint8_t byte : out) in.push_back(bus.byte(byte));
    return in;
}

inline Bytes Reads(std::size_t count) { return Bytes(count, 0xFF); }

// Reset, select the device with 0x55 and its number, then `out`; returns the
// bytes read back for `out`.
inline Bytes Command(Bus &bus, const Rom &rom, const Bytes &out) {
    bus.reset();
    Transfer(bus, Concat({{0x55}, Bytes(rom.begin(), rom.end())}));
    return Transfer(bus, out);
}

// The bytes of a reply after the first `skip` bytes of the transfer.
inline Bytes Tail(const Bytes &bytes, std::size_t skip) { return Bytes(bytes.begin() + skip, bytes.end()); }

}  // namespace trelsim::test

// A minimal host for driving the virtual bus slot by slot in tests, and the
// check codes computed from their definitions: CRC-8 reflected poly 0x8C
// init 0; CRC-16 reflected poly 0xA001 init 0, stored inverted low byte first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/bus.h"
#include "sim/device_spec.h"

namespace trelsim::test {

using Bytes = std::vector<uint8_t>;

inline uint8_t HostCrc8(const Bytes &bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
        }
    }
    return crc;
}

inline uint16_t HostCrc16(const Bytes &bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint16_t>(crc >> 1);
            if (mix) crc ^= 0xA001;
        }
    }
    return crc;
}

// The two bytes a device sends for a CRC-16 over the given bytes.
inline Bytes StoredCrc16(const Bytes &covered) {
    const uint16_t crc = static_cast<uint16_t>(~HostCrc16(covered));
    return {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Rom MakeRom(uint8_t family, uint8_t serial) {
    Rom rom{family, serial, 0x10, 0x20, 0x30, 0x40, 0x50, 0};
    rom[7] = HostCrc8(Bytes(rom.begin(), rom.begin() + 7));
    return rom;
}

inline DeviceSpec Spec(uint8_t family, uint8_t serial = 1) {
    DeviceSpec spec;
    spec.rom = MakeRom(family, serial);
    return spec;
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

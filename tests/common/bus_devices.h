// Bus descriptions as the tests write them: a device by its number, with
// its data and status memory from address 0, and a bus of devices behind an
// adapter; and the root of a formatted device of 16 pages or fewer, written
// from the format rules (the header with the page bitmap in it, page 0 used).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus_description.h"
#include "tests/common/packet_bytes.h"

namespace testcommon {

inline trelsim::DeviceDescription Device(const trelsim::Rom &rom, const std::vector<uint8_t> &memory = {},
                                         const std::vector<uint8_t> &status = {}) {
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = rom;
    device.deviceSpec.memory = memory;
    device.deviceSpec.status = status;
    return device;
}

inline trelsim::BusDescription Bus(std::vector<trelsim::DeviceDescription> devices,
                                   trelsim::AdapterModel adapter = trelsim::AdapterModel::Passive) {
    trelsim::BusDescription description;
    description.adapter = adapter;
    description.devices = std::move(devices);
    return description;
}

// Header: the directory mark 0xAA 0x00, byte 2 bit 7 set (the bitmap is in
// the header), bytes 3 to 6 the bitmap with page 0 used.
inline std::vector<uint8_t> FormattedSmallRoot() { return PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0}); }

}  // namespace testcommon

// What describes one virtual device: its number, memory contents, counters,
// alarm state and power (read from and written back to a bus description),
// and the faults a test can inject into it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/bus.h"

namespace trelsim {

struct DeviceSpec {
    Rom rom{};                            // bus order, family code first, CRC-8 last
    std::vector<uint8_t> memory;          // data memory from address 0; the rest reads 0xFF
    std::vector<uint8_t> status;          // EPROM status memory from address 0; the rest 0xFF
    std::map<uint8_t, uint32_t> counters; // page -> counter (memory type 6)
    bool alarm = false;
    bool busPowered = false;              // powered from the bus line alone (see sim/device_timing.h)
};

// Faults injected into a device. Counts below 0 mean "not armed".
struct DeviceFaults {
    int64_t leaveAfterSlots = -1;      // the device leaves the bus after this many more slots
    int copyPowerFailPrefix = -1;      // next copy: only this many new bytes land (0 = none)
    uint8_t unprogrammableMask = 0;    // bits a programming pulse leaves at 1
    int unprogrammablePulses = 0;      // pulses that honour the mask (-1 = every pulse)
};

// A device model with its memory functions, built from a description.
class ModelDevice : public Device {
  public:
    // The description as the device now is (memory, status, counters).
    virtual DeviceSpec snapshot() const = 0;
    virtual DeviceFaults &faults() = 0;
    virtual void setAlarm(bool alarm) = 0;
};

// A model of the family's memory type; families without memory, and families
// the table does not know, answer with their number only.
std::unique_ptr<ModelDevice> MakeDevice(const DeviceSpec &deviceSpec);

// Data memory and status memory sizes of a family, in bytes (0 if none).
std::size_t DataMemorySize(uint8_t familyCode);
std::size_t StatusMemorySize(uint8_t familyCode);

}  // namespace trelsim

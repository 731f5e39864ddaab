// The bus description: which adapter sits on the port, the devices on the
// bus with their memory, and the faults to inject; read from and written to
// JSON.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/adapter.h"
#include "sim/device_spec.h"
#include "sim/latency.h"

namespace trelsim {

struct DeviceDescription {
    DeviceSpec deviceSpec;
    DeviceFaults faults;
};

struct BusDescription {
    AdapterModel adapter = AdapterModel::Passive;
    std::vector<DeviceDescription> devices;
    RandomEchoFaults echoFaults;
    LatencySpec latency;
};

// A description that cannot be used; the message names the source and the field.
class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `source` names the text in messages (usually the file name).
BusDescription ParseBusDescription(const std::string &text, const std::string &source);
BusDescription LoadBusDescription(const std::string &path);

// "MS", "MS,JITTER" or "MS,JITTER,SEED", held to the ranges of the
// description's "latency" key.
LatencySpec ParseLatencyOption(const std::string &text);

std::string FormatBusDescription(const BusDescription &description);
// Throws DescriptionError when the file cannot be written.
void SaveBusDescription(const BusDescription &description, const std::string &path);

// The CRC-8 of the bus over the first seven bytes of a registration number.
uint8_t RomCrc8(const uint8_t *bytes, std::size_t count);

}  // namespace trelsim

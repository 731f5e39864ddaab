// The bus description: which adapter sits on the port, the devices on the
// bus with their memory, and the faults to inject; read from and written to
// JSON.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
    ActiveOptions active;  // with adapter "active" only
    std::vector<DeviceDescription> devices;
    RandomEchoFaults echoFaults;
    ConverterLatency latency;
};

// A description that cannot be used; the message names the source and the field.
class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `source` names the text in messages (usually the file name).
BusDescription ParseBusDescription(const std::string &text, const std::string &source);
BusDescription LoadBusDescription(const std::string &path);

// One entry as "devices" holds them, and a registration number as "rom"
// takes it; `field` names the value in messages, which name no source.
DeviceDescription ParseDeviceDescription(const nlohmann::json &entry, const std::string &field);
Rom ParseRom(const nlohmann::json &value, const std::string &field);
// 16 hex digits, family code first.
std::string RomText(const Rom &rom);

// "MS", "MS,JITTER" or "MS,JITTER,SEED", held to the ranges of the
// description's "latency" key.
ConverterLatency ParseLatencyOption(const std::string &text);

// Memory and status memory without their erased (0xFF) ends.
std::string FormatBusDescription(const BusDescription &description);
// Whether the two would be saved alike.
bool DescribeTheSameBus(const BusDescription &a, const BusDescription &b);
// Replaces the file's contents as ReplaceFile (sim/file_replace.h) does;
// throws DescriptionError saying why when it cannot, leaving the file as it was.
void SaveBusDescription(const BusDescription &description, const std::string &path);
// Throws DescriptionError as SaveBusDescription would if the path could not
// be saved to now.
void CheckBusDescriptionSavable(const std::string &path);

// The CRC-8 of the bus over the first seven bytes of a registration number.
uint8_t RomCrc8(const uint8_t *bytes, std::size_t count);

}  // namespace trelsim

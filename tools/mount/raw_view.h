// The raw view of a device, ROM/.ravo: its data memory, its status memory
// and its family record, read-only. No name of the file structure starts
// with a dot, so the directory never meets an entry of the device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_files.h"

namespace ravo_mount {

constexpr char kRawDirectory[] = ".ravo";

// The files the device has, in listing order.
std::vector<std::string> RawFileNames(const DeviceRecord &device);
// The size of a raw file, or nothing when the device has no such file.
std::optional<std::size_t> RawFileSize(const DeviceRecord &device, const std::string &name);
std::vector<uint8_t> ReadRawFile(DeviceFiles &files, const DeviceRecord &device, const std::string &name);

}  // namespace ravo_mount

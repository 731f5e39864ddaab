// The devices the scenarios run on, with their memory as the library itself
// leaves it: formatted and filled through ravoapi on a fast virtual bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_spec.h"
#include "tests/common/families.h"
#include "trel/file_format.h"

namespace ravobench {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kRomOnlyFamily = testcommon::kRomOnly;
constexpr uint8_t kNvram16Pages = testcommon::kNvram16;
constexpr uint8_t kNvram256Pages = testcommon::kNvram256;
constexpr uint8_t kEpromType3 = testcommon::kEprom64;
constexpr int kFileBytesPerPage = ravo::kFilePageContent;

struct FileContent {
    std::string name;  // 4 characters
    Bytes data;
};

// Deterministic content of n bytes.
Bytes Content(int n, uint8_t seed);

// count files of 10 bytes, FAAX, FABX, ... (extension 0).
std::vector<FileContent> SmallFiles(int count);

// A device whose memory reads 0xFF throughout.
trelsim::DeviceSpec BlankDevice(uint8_t family, uint64_t serial);

// The device formatted by RavoFormat, then the files written in order by
// RavoCreateFile and RavoWriteFile into the root directory.
trelsim::DeviceSpec FormattedWithFiles(const trelsim::DeviceSpec &blank, const std::vector<FileContent> &files);

// A formatted EPROM device of memory type 3 on which program jobs can be
// opened; the scenarios use it to empty the page cache.
trelsim::DeviceSpec CacheEmptyingEprom();

// A formatted EPROM device of memory type 3 holding the open add-file "LOGS"
// whose first page starts with `content`.
trelsim::DeviceSpec EpromWithAddFile(uint64_t serial, const Bytes &content);

}  // namespace ravobench

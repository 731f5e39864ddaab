/*
 * Derives the raw files and their sizes from the device record. The listing asks the size function
 * about each candidate, so a file is listed exactly when it has a size. Only reading the two
 * memories goes through DeviceFiles.
 */
#include "raw_view.h"

#include "ravo_client/documents.h"

namespace ravo_mount {

namespace {

constexpr char kRawMemory[] = "memory";
constexpr char kRawStatus[] = "status";
constexpr char kRawFamily[] = "family.json";

std::string FamilyText(const DeviceRecord &device) {
    return FamilyRecordJson(device.rom, device.familySpec, device.properties).dump(2) + "\n";
}

}  // namespace

std::vector<std::string> RawFileNames(const DeviceRecord &device) {
    std::vector<std::string> names;
    for (const char *name : {kRawFamily, kRawMemory, kRawStatus}) {
        if (RawFileSize(device, name)) names.push_back(name);
    }
    return names;
}

std::optional<std::size_t> RawFileSize(const DeviceRecord &device, const std::string &name) {
    if (!device.knownFamily) return std::nullopt;
    const RavoFamilySpec &family = device.familySpec;
    // The count is widened before multiplying, so the product is formed in size_t: 256 pages of 32
    // bytes give 8192.
    if (name == kRawMemory && family.pageCount > 0) return std::size_t{family.pageCount} * family.pageLength;
    if (name == kRawStatus && family.statusPageCount > 0) return std::size_t{family.statusPageCount} * family.statusPageLength;
    if (name == kRawFamily) return FamilyText(device).size();
    return std::nullopt;
}

std::vector<uint8_t> ReadRawFile(DeviceFiles &files, const DeviceRecord &device, const std::string &name) {
    if (name == kRawFamily) {
        std::string text = FamilyText(device);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // A name other than the family record and status reads the data memory, so the name must be
    // one RawFileSize gives a size for.
    return files.readMemory(device, name == kRawStatus);
}

}  // namespace ravo_mount

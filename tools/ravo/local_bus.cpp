#include "bus_access.h"

namespace ravo_tool {

std::vector<ListedDevice> LocalBus::devices(SearchKind kind, uint8_t family) {
    std::vector<ListedDevice> listed;
    for (const Rom &rom : session_.search(kind, family)) {
        session_.makeCurrent(rom);
        listed.push_back({rom, DescribeCurrent(session_)});
    }
    return listed;
}

Rom LocalBus::select(const std::string &pattern) { return session_.select(pattern); }

FamilyRecord LocalBus::family(const Rom &rom) {
    session_.makeCurrent(rom);
    FamilyRecord record;
    record.known = true;
    record.familySpec = session_.familySpec();
    record.properties = session_.familyProperties();
    record.description = SplitDescription(record.familySpec.description);
    return record;
}

std::optional<int> LocalBus::freePages(const Rom &rom) { return FileStructure(session_).freePages(rom); }

DirectoryListing LocalBus::list(const Rom &rom, const DevicePath &directory) {
    return FileStructure(session_).list(rom, directory);
}

FileContent LocalBus::read(const Rom &rom, const DevicePath &file) { return FileStructure(session_).read(rom, file); }

void LocalBus::write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode) {
    FileStructure(session_).write(rom, file, data, mode);
}

void LocalBus::append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data) {
    FileStructure(session_).append(rom, file, data);
}

void LocalBus::remove(const Rom &rom, const DevicePath &file) { FileStructure(session_).remove(rom, file); }

void LocalBus::makeDirectory(const Rom &rom, const DevicePath &directory) {
    FileStructure(session_).makeDirectory(rom, directory);
}

void LocalBus::removeDirectory(const Rom &rom, const DevicePath &directory) {
    FileStructure(session_).removeDirectory(rom, directory);
}

std::vector<PageImage> LocalBus::pages(const Rom &rom, const FamilyRecord &family, int first, int last,
                                       bool status) {
    session_.makeCurrent(rom);
    const RavoFamilySpec &table = family.familySpec;
    return ReadPages(session_, table.memoryType, first, last, status ? table.statusPageLength : table.pageLength,
                     status);
}

}  // namespace ravo_tool

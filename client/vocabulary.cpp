#include "ravo_client/vocabulary.h"

namespace ravo_client {

bool HoldsFileStructure(int memoryType) { return memoryType >= kNvram && memoryType <= kLoggerMemory; }

bool IsWritableMemory(int memoryType) {
    return memoryType == kNvram || (memoryType >= kEepromOnePage && memoryType <= kLoggerMemory);
}

bool IsEpromMemory(int memoryType) { return memoryType >= kEpromCrc8 && memoryType <= kEpromSmall; }

bool HasPageCounters(int memoryType) { return memoryType == kNvramCounters; }

bool CanChangeFiles(int memoryType) { return IsWritableMemory(memoryType) || IsEpromMemory(memoryType); }

bool HasSmallStatus(int memoryType) { return memoryType == kEpromCrc8 || memoryType == kEpromSmall; }

const char *MemoryTypeText(int memoryType) {
    static const char *const kTexts[] = {
        "no memory",         "NVRAM",        "EPROM, CRC-8", "EPROM, CRC-16", "EPROM, CRC-16, small",
        "single-page NVRAM", "NVRAM with page counters",     "EEPROM",        "EEPROM, 256 pages",
        "8-byte pages, read only"};
    return memoryType >= kNoMemory && memoryType <= kHighestMemoryType ? kTexts[memoryType] : "unknown";
}

EntryKind KindOf(int extension) {
    switch (extension) {
    case kDirectoryExtension:
        return EntryKind::Directory;
    case kAddFileExtension:
        return EntryKind::AddFile;
    case kCounterFileExtension:
        return EntryKind::CounterFile;
    default:
        return EntryKind::File;
    }
}

const char *KindText(EntryKind kind) {
    switch (kind) {
    case EntryKind::Directory:
        return "directory";
    case EntryKind::AddFile:
        return "add-file";
    case EntryKind::CounterFile:
        return "counter file";
    case EntryKind::File:
        break;
    }
    return "file";
}

bool ExtensionFits(int extension, int memoryType) {
    if (!HoldsFileStructure(memoryType)) return false;
    if (extension == kAddFileExtension) return IsEpromMemory(memoryType);
    if (extension == kCounterFileExtension) return HasPageCounters(memoryType);
    return true;
}

std::size_t MaxFileBytes(int extension) {
    return extension == kCounterFileExtension ? kCounterFileBytes : kMaxFileBytes;
}

int PagesFor(std::size_t bytes) {
    return bytes == 0 ? 1 : static_cast<int>((bytes + kPageContentBytes - 1) / kPageContentBytes);
}

bool IsNameCharacter(char c) { return ravo::IsNameCharacter(static_cast<uint8_t>(c)); }

int DefaultPortType() {
    char version[64] = {0};
    return RavoGetTypeVersion(kPortTypeFast, version) == RAVO_OK ? kPortTypeFast : kPortTypeSerial;
}

std::string DriverNameOf(int portType) {
    if (portType == kPortTypeSerial) return "ravoser";
    if (portType == kPortTypeFast) return "ravoact";
    return "port type " + std::to_string(portType);
}

}  // namespace ravo_client

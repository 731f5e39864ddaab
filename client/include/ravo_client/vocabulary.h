// The words every front end shares about devices and their file structure:
// the memory types and the groups they fall in, the extensions and the kinds
// of entry they make, the largest file, the characters of names, and the
// port types with the driver taken when none is named. Each rule has its one
// answer here; the Python package's copy is generated from these. The values
// the on-device format fixes (extensions, page sizes, the name characters)
// come from its header, trel/file_format.h, which the library writes by.
//
// Callers rely on:
// - Memory type 9 (8-byte pages read one at a time, no packets) holds no
//   file structure and cannot be written: the library refuses its packet
//   reads and every write to it.
// - A file structure can be changed on writable memory at once, on EPROM
//   only through a program job.
#pragma once

#include <cstddef>
#include <string>

#include "ravoapi.h"
#include "trel/file_format.h"

namespace ravo_client {

// Memory types of the family table (RavoFamilyProperties::memoryType).
constexpr int kNoMemory = 0;          // the number only
constexpr int kNvram = 1;
constexpr int kEpromCrc8 = 2;         // EPROM answering with a CRC-8
constexpr int kEpromPagedStatus = 3;  // EPROM with its bitmap in status pages
constexpr int kEpromSmall = 4;        // four-page EPROM, CRC-16
constexpr int kEepromOnePage = 5;     // one page, one address byte
constexpr int kNvramCounters = 6;     // pages read with their counters
constexpr int kEeprom = 7;
constexpr int kLoggerMemory = 8;      // EEPROM of 256-page addressing
constexpr int kShortPages = 9;        // 8-byte pages, read only
constexpr int kHighestMemoryType = kShortPages;

// Memory that the library reads as packets: it can hold a file structure.
bool HoldsFileStructure(int memoryType);
// Memory whose packets the library writes at once.
bool IsWritableMemory(int memoryType);
// EPROM: programmed once, through a program job.
bool IsEpromMemory(int memoryType);
// Memory whose pages carry a counter: counter files live there.
bool HasPageCounters(int memoryType);
// A file structure that this port may change: writable memory, or EPROM.
bool CanChangeFiles(int memoryType);
// EPROM whose whole status (protection, used marks, redirections) fits in
// status page 0; the others keep one bit per page from the family's bitmap
// page on.
bool HasSmallStatus(int memoryType);
// "NVRAM", "EPROM, CRC-16" and so on; "unknown" outside 0 to 9.
const char *MemoryTypeText(int memoryType);

// Extensions: 0 to 99 ordinary files, 100 add-files (EPROM), 101 counter
// files (memory with page counters), 127 directories.
constexpr int kHighestOrdinaryExtension = ravo::kHighestOrdinaryExtension;
constexpr int kAddFileExtension = ravo::kAddFileExtension;
constexpr int kCounterFileExtension = ravo::kCounterExtension;
constexpr int kHighestFileExtension = kCounterFileExtension;  // the highest a path names
constexpr int kDirectoryExtension = ravo::kDirectoryExtension;

enum class EntryKind { File, AddFile, CounterFile, Directory };

EntryKind KindOf(int extension);
// "file", "add-file", "counter file", "directory".
const char *KindText(EntryKind kind);
// Whether an entry of this extension can exist on the memory type: on
// memory that holds a file structure, add-files on EPROM only, counter
// files only where pages carry counters.
bool ExtensionFits(int extension, int memoryType);

// Pages and the largest file. Every page of a file holds 28 bytes of its
// content; no device has more than 256 pages, and a counter file is one page.
constexpr std::size_t kPageBytes = ravo::kPageBytes;
constexpr std::size_t kPageContentBytes = ravo::kFilePageContent;
constexpr int kMostPages = ravo::kDevicePages;
constexpr std::size_t kMaxFileBytes = kMostPages * kPageContentBytes;
constexpr std::size_t kCounterFileBytes = kPageContentBytes;

// The most content a file of this extension can hold.
std::size_t MaxFileBytes(int extension);
// The pages a file of this many bytes takes: at least one.
int PagesFor(std::size_t bytes);

// Names: 4 bytes as stored, a shorter name padded with spaces. A name byte
// is a letter (stored upper case), a digit 1 to 9, or one of these symbols.
constexpr std::size_t kNameLength = ravo::kNameBytes;
constexpr const char *kNameSymbols = ravo::kNamePunctuation;

bool IsNameCharacter(char c);

// Port numbers and the port types this project ships a driver for.
constexpr int kHighestPort = 15;
constexpr int kHighestPortType = 15;
constexpr int kPortTypeSerial = RAVO_PORT_TYPE_SERIAL;  // ravoser
constexpr int kPortTypeFast = 5;                        // ravoact, which also programs packets

// The port type taken when none is named: the fast driver's when its module
// loads beside the library, else the serial driver's.
int DefaultPortType();
// "ravoser", "ravoact", or "port type N" for a driver this project does not ship.
std::string DriverNameOf(int portType);

}  // namespace ravo_client

// A device's memory as it is stored: raw pages of the data or the status
// memory, the whole memory as one image, and the family record that says
// what the device is. For dump, the mount's raw view and the Python
// package's memory reads.
//
// Callers rely on:
// - Memory types without a page read of their own (1, 5, 7) are read with
//   the plain memory read command, which streams from the address on; the
//   others page by page, with a counter (type 6) or the page a redirection
//   names (types 3, 4) kept beside the bytes.
// - Pages are read from the current device; progress counts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ravoapi.h"

namespace ravo_client {

class Session;

// The memory types read with the plain memory read command (1, 5, 7).
bool ReadsAsStream(int memoryType);

struct PageImage {
    int page = 0;
    std::vector<uint8_t> bytes;
    long counter = -1;      // memory type 6: the page's counter
    int redirectedTo = -1;  // memory types 3 and 4
};

// Pages first to last of the data memory, or of the status memory with
// status set. Throws OperationFailed.
std::vector<PageImage> ReadPages(Session &session, int memoryType, int first, int last, int pageLength, bool status);

// The whole data (or status) memory of the current device, page after
// page; empty for a device without one.
std::vector<uint8_t> ReadMemoryImage(Session &session, bool status);

// "part,variant,kind" as the family table words a device.
struct FamilyDescription {
    std::string part, variant, kind;
};
FamilyDescription SplitDescription(const char *text);

// What the family table says of the current device.
struct FamilyRecord {
    bool known = false;  // the table describes the family
    RavoFamilySpec familySpec{};
    RavoFamilyProperties properties{};
    FamilyDescription description;
};
// Never fails for a family the table lacks: known is false then.
FamilyRecord DescribeCurrent(Session &session);
// The same for the current device of this state buffer of a session.
FamilyRecord DescribeCurrent(int32_t handle, void *state);

// The family in the words of `ravo list`: "8192-byte NVRAM (TB-0CA)", or
// "family not known".
std::string FamilyText(const FamilyRecord &record);

}  // namespace ravo_client

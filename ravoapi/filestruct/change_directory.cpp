// RavoChangeDirectory: reading and setting the port's current directory.
#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/names.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int16_t kReadPath = 1;
constexpr int16_t kSetPath = 0;
constexpr uint8_t kFromRoot = '\\';
constexpr uint8_t kFromCurrent = '.';

// The origin is always the root, so the result can be handed back to set the same directory
// whatever the current one is then.
void ReadPath(const PortRecord &record, DirectoryPath &path) {
    path.count = record.dirDepth;
    path.origin = kFromRoot;
    for (int level = 1; level <= record.dirDepth; ++level) {
        std::memcpy(path.names[level - 1], record.dirPath[level - 1].name, 4);
    }
}

bool IsParent(const uint8_t name[4]) { return name[0] == '.' && name[1] == '.'; }
bool IsSelf(const uint8_t name[4]) { return name[0] == '.' && name[1] == ' '; }

// Resolves path into a working copy and makes it current only when every
// name resolved.
int32_t SetPath(int32_t handle, void *buffer, PortRecord &record, const DirectoryPath &path) {
    DirPathLevel levels[kMaxDirDepth];
    std::memcpy(levels, record.dirPath, sizeof levels);
    // Any origin other than '.' starts at the root. From depth 2, the names ".." and "DATA" go to
    // depth 1, look DATA up in the directory at levels[0].startPage, and store it in levels[1],
    // which gives depth 2 again.
    int depth = path.origin == kFromCurrent ? record.dirDepth : 0;

    for (int i = 0; i < path.count; ++i) {
        const uint8_t *name = path.names[i];
        if (IsParent(name)) {
            if (depth == 0) return RAVO_E_PATH;
            --depth;
            continue;
        }
        if (IsSelf(name)) continue;
        // Must come before the lookup and the store below: at depth 10, levels[depth] would lie
        // past the end of the array.
        if (depth == kMaxDirDepth) return RAVO_E_PATH;
        FileHandle loc{};
        for (int k = 0; k < 4; ++k) loc.name[k] = ToUpperAscii(name[k]);
        loc.extension = kDirectoryExtension;
        // The root directory starts at page 0 and has no level of its own, so depth 1 is
        // levels[0].
        const uint8_t parent = depth == 0 ? 0 : levels[depth - 1].startPage;
        const int32_t r = FindEntry(handle, buffer, parent, loc);
        if (r == RAVO_E_ADDRESS) return RAVO_E_PATH;
        if (r < 0) return r;
        DirPathLevel &level = levels[depth];
        std::memcpy(level.name, loc.name, 4);
        level.startPage = loc.startPage;
        level.attribute = loc.attribute;
        ++depth;
    }
    uint8_t rom[kRomBytes];
    // Read before the record is touched, so a failure here still leaves the old path whole.
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;
    record.dirDepth = static_cast<uint8_t>(depth);
    std::memcpy(record.dirPath, levels, sizeof levels);
    FollowDevice(record, rom);
    return RAVO_OK;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoChangeDirectory(int32_t session, void *state, int16_t operation, DirectoryPath *path) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckRead, props, record);
    if (ready != RAVO_OK) return ready;
    CurrentDirectoryPage(session, state);
    // A null path is refused only after the session and device checks, so their errors take
    // precedence.
    if (path == nullptr) return RAVO_E_PATH;
    if (operation == kReadPath) {
        ReadPath(*record, *path);
        return RAVO_OK;
    }
    if (operation == kSetPath) return SetPath(session, state, *record, *path);
    return RAVO_E_PATH;
}

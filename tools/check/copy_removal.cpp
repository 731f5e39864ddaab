// RemoveDuplicateCopies: the copies of entries listed twice taken out with
// the library's own operations, inside the caller's program job.
#include <cstring>

#include "ravoapi.h"
#include "structure_check.h"
#include "trel/file_format.h"

namespace ravo_check {

namespace {

constexpr int16_t kSetDirectory = 0;
constexpr int16_t kRemoveDirectory = 1;
constexpr uint8_t kFromRoot = '\\';

// Goes from the root through every name but the last, which is the entry itself: A, B, C gives
// count 2 with A and B, and a single name gives count 0, the root. The path must not be empty. The
// library reports success here as 1, and any other result that is not negative becomes
// RAVO_E_PATH.
int32_t EnterDirectoryOf(int32_t session, void *state, const Owner &entry) {
    DirectoryPath path{};
    path.count = static_cast<uint8_t>(entry.path.size() - 1);
    path.origin = kFromRoot;
    for (std::size_t i = 0; i + 1 < entry.path.size(); ++i) std::memcpy(path.names[i], entry.path[i].name.data(), 4);
    const int32_t r = RavoChangeDirectory(session, state, kSetDirectory, &path);
    return r == 1 ? RAVO_OK : (r < 0 ? r : RAVO_E_PATH);
}

// The calls below name only the entry, so its directory must be the current one first.
int32_t RemoveEntry(int32_t session, void *state, const Owner &copy) {
    int32_t r = EnterDirectoryOf(session, state, copy);
    if (r != RAVO_OK) return r;
    FileEntry entry{};
    std::memcpy(entry.name, copy.path.back().name.data(), 4);
    entry.extension = copy.path.back().extension;
    if (copy.role == Owner::Role::Directory) {
        r = RavoDirectoryMR(session, state, kRemoveDirectory, entry.name);
    } else {
        // An entry with the attribute flag set has its attribute changed before deletion, and a
        // failure there leaves the file in place.
        if (copy.entry[ravo::kEntryExtension] & ravo::kAttributeFlag) {
            r = RavoAttribute(session, state, 0, &entry);
            if (r != RAVO_OK) return r;
        }
        r = RavoDeleteFile(session, state, &entry);
    }
    return r == RAVO_OK ? RAVO_OK : (r < 0 ? r : RAVO_E_UNSUPPORTED);
}

void ReturnToRoot(int32_t session, void *state) {
    DirectoryPath root{};
    root.origin = kFromRoot;
    RavoChangeDirectory(session, state, kSetDirectory, &root);
}

}  // namespace

// An unsuitable report is refused before anything changes. Otherwise removal stops at the first
// failure: if the third of four copies fails, removed is 2 and the fourth is untouched.
CopyRemoval RemoveDuplicateCopies(int32_t session, void *state, const Report &report) {
    CopyRemoval removal;
    if (!report.duplicatesRemovable()) {
        removal.failure = RAVO_E_UNSUPPORTED;
        return removal;
    }
    for (const Problem &problem : report.problems) {
        if (problem.kind != ProblemKind::Duplicate || problem.copy < 0 || !problem.copyRemovable) continue;
        const int32_t r = RemoveEntry(session, state, report.owners[static_cast<std::size_t>(problem.copy)]);
        if (r != RAVO_OK) {
            removal.failure = r;
            break;
        }
        ++removal.removed;
    }
    // Also runs after a failure, since RemoveEntry leaves the session in the copy's directory.
    ReturnToRoot(session, state);
    return removal;
}

}  // namespace ravo_check

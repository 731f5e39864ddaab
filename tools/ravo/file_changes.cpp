/*
 * Makes single changes to files in the session's current directory through the library's file
 * calls. Each change builds an entry from name and extension, opens or creates the file and does
 * its one operation on the handle. A failing operation becomes OperationFailed only after the
 * handle has been released. The right device and directory must already be current, since nothing
 * here selects them.
 */
#include "file_changes.h"

#include "errors.h"
#include "output.h"

namespace ravo_tool {

namespace {

// Drops the result of the close, because callers report the write or rename that came before it.
void CloseQuietly(Session &session, int32_t handle) {
    RavoCloseFile(session.handle(), session.state(), static_cast<int16_t>(handle));
}

// Modes of RavoWriteAddFile: at an offset, ANDed in; after the last byte.
constexpr int16_t kAtOffset = 0;
constexpr int16_t kAppend = 1;

// Writes to the open add-file in the mode and closes it; what names the write
// in a failure.
void WriteAddFile(Session &session, int32_t handle, int16_t mode, std::size_t offset, const std::vector<uint8_t> &data,
                  const std::string &what) {
    int32_t written = RavoWriteAddFile(session.handle(), session.state(), static_cast<int16_t>(handle), mode,
                                       static_cast<int16_t>(offset), data.data(), static_cast<int16_t>(data.size()));
    // Closed before the result is checked: Require may throw, and the handle would then stay open.
    CloseQuietly(session, handle);
    Require(written, what, 0, Layer::Job);
}

}  // namespace

void WriteNewFile(Session &session, const Name &name, int extension, const std::vector<uint8_t> &data,
                  const std::string &text) {
    FileEntry entry = MakeEntry(name, extension);
    int16_t room = 0;
    int32_t handle =
        RequireFiles(RavoCreateFile(session.handle(), session.state(), &room, &entry), "creating " + text);
    // data() of an empty vector may be null, so an empty file is written from this byte with
    // length 0.
    uint8_t none = 0;
    int32_t written = RavoWriteFile(session.handle(), session.state(), static_cast<int16_t>(handle),
                                    data.empty() ? &none : data.data(), static_cast<int16_t>(data.size()));
    // Closed here only after a failed write; on success the function counts on the write having
    // ended the handle.
    if (written < 0) CloseQuietly(session, handle);
    RequireFiles(written, "writing " + CountText(static_cast<long>(data.size()), "byte") + " to " + text);
}

Programming AppendToAddFile(Session &session, const Name &name, const std::vector<uint8_t> &data,
                            const std::string &text) {
    FileEntry entry = MakeEntry(name, kAddFileExtension);
    int32_t handle = RavoOpenFile(session.handle(), session.state(), &entry);
    // Has to be settled before handle is overwritten by the create below, which hides whether the
    // file was there.
    const Programming needs = handle == RAVO_E_ADDRESS ? Programming::Packets : Programming::BytesOnly;
    // Other failures of the open skip the create and are thrown by RequireFiles below.
    if (handle == RAVO_E_ADDRESS) {
        // Not there yet: the first append makes the file.
        int16_t room = 0;
        // Built afresh, so that nothing the failed open may have left in entry reaches the create.
        entry = MakeEntry(name, kAddFileExtension);
        handle = RavoCreateFile(session.handle(), session.state(), &room, &entry);
    }
    RequireFiles(handle, "opening " + text);
    WriteAddFile(session, handle, kAppend, 0, data, "appending " + CountText(static_cast<long>(data.size()), "byte") +
                                                        " to " + text);
    return needs;
}

void WriteIntoAddFile(Session &session, const Name &name, std::size_t offset, const std::vector<uint8_t> &data,
                      const std::string &text) {
    // Unlike an append, this never creates the file; a missing one fails as "opening".
    FileEntry entry = MakeEntry(name, kAddFileExtension);
    int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    WriteAddFile(session, handle, kAtOffset, offset, data,
                 "writing " + CountText(static_cast<long>(data.size()), "byte") + " to " + text + " from byte " +
                     std::to_string(offset));
}

void RenameFile(Session &session, const Name &name, int extension, const Name &newName, int newExtension,
                const std::string &text, const std::string &newText) {
    FileEntry entry = MakeEntry(name, extension);
    int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    FileEntry replacement = MakeEntry(newName, newExtension);
    int32_t result = RavoReNameFile(session.handle(), session.state(), static_cast<int16_t>(handle), &replacement);
    // Success is 1, so a result of 0 also closes the handle, and the lowest accepted result below
    // is 1 to match.
    if (result != 1) CloseQuietly(session, handle);
    RequireFiles(result, "renaming " + text + " to " + newText, 1);
}

}  // namespace ravo_tool

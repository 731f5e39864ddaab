/*
 * Carries out file work on the device through the Ravo calls, using the handle and state of the
 * Session. Listing changes the directory first; the other functions take a bare name and no
 * directory, so the caller must have selected the right one beforehand. They open or create a
 * file, do one transfer and turn a bad result into an exception. Where a function closes the file
 * itself, it does so before checking the result, so that a throw does not leave the file open.
 */
#include "ravo_client/file_operations.h"

#include <cstring>

#include "ravo_client/errors.h"
#include "ravo_client/session.h"
#include "ravo_client/vocabulary.h"

namespace ravo_client {

namespace {

// A directory of a 256-page device holds at most about a thousand entries.
constexpr int kMostListed = 2048;
constexpr std::size_t kCounterBytes = 8;  // follow a counter file's content when it is read

// Modes of RavoWriteAddFile: at an offset, ANDed in; after the last byte.
constexpr int16_t kAtOffset = 0;
constexpr int16_t kAppend = 1;
constexpr uint8_t kErased = 0xFF;

std::string BytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Ignores the result of closing, so that a failure of the actual operation is the one reported.
void CloseQuietly(Session &session, int32_t handle) {
    RavoCloseFile(session.handle(), session.state(), static_cast<int16_t>(handle));
}

// Writes to the open add-file in the mode and closes it; what names the write
// in a failure.
void WriteAddFile(Session &session, int32_t handle, int16_t mode, std::size_t offset, const std::vector<uint8_t> &data,
                  const std::string &what) {
    // Offset and length are passed as int16_t, so both must stay at or below 32767.
    const int32_t written =
        RavoWriteAddFile(session.handle(), session.state(), static_cast<int16_t>(handle), mode,
                         static_cast<int16_t>(offset), data.data(), static_cast<int16_t>(data.size()));
    CloseQuietly(session, handle);
    Require(written, what, 0, Layer::Job);
}

}  // namespace

// Compares all four bytes with their padding, so a directory whose name merely begins with a dot
// is still listed.
bool IsDotRecord(const FileEntry &entry) {
    return entry.extension == kDirectoryExtension && entry.name[0] == '.' &&
           (std::memcmp(entry.name, ".   ", 4) == 0 || std::memcmp(entry.name, "..  ", 4) == 0);
}

std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text,
                                     std::array<uint8_t, 32> *bitmap) {
    session.changeDirectory(directories, text);
    std::vector<FileEntry> entries;
    FileEntry entry{};
    int32_t result = RequireFiles(RavoFirstFile(session.handle(), session.state(), &entry), "listing " + text);
    // A positive result means that entry holds a record, and 0 ends the listing. The step limit
    // stops a directory whose records never come to an end.
    for (int step = 0; result > 0 && step < kMostListed; ++step) {
        if (!IsDotRecord(entry)) entries.push_back(entry);
        result = RequireFiles(RavoNextFile(session.handle(), session.state(), &entry), "listing " + text);
    }
    // Every record, and the answer that ends the listing, carries the bitmap.
    if (bitmap) std::memcpy(bitmap->data(), entry.bitmap, bitmap->size());
    return entries;
}

FileContent ReadFileContent(Session &session, const Name &name, int extension, bool openAddFile,
                            const std::string &text) {
    FileEntry entry = MakeEntry(name, extension);
    const int32_t handle =
        RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    // Room for the longest file and the counter bytes that follow a counter file.
    std::vector<uint8_t> buffer(kMaxFileBytes + kCounterBytes, 0);
    int32_t length = RavoReadFile(session.handle(), session.state(), static_cast<int16_t>(handle), buffer.data(),
                                  static_cast<int16_t>(buffer.size()));
    CloseQuietly(session, handle);
    RequireFiles(length, "reading " + text);
    FileContent content;
    if (extension == kCounterFileExtension) {
        // The counter lies directly behind the content and is not part of length. It is read low
        // byte first, so 01 02 00 00 gives 513, and it must be taken before the buffer is cut to
        // length.
        const uint8_t *counter = buffer.data() + length;
        content.counter = counter[0] | (counter[1] << 8) | (counter[2] << 16) |
                          (static_cast<uint32_t>(counter[3]) << 24);
    }
    // Cuts the erased tail of an add-file: 41 FF FF becomes 41. A data byte of 0xFF at the very
    // end cannot be told from erased memory and is cut as well.
    if (openAddFile) {
        while (length > 0 && buffer[static_cast<std::size_t>(length) - 1] == kErased) --length;
    }
    buffer.resize(static_cast<std::size_t>(length));
    content.bytes = std::move(buffer);
    return content;
}

void WriteNewFile(Session &session, const Name &name, int extension, const std::vector<uint8_t> &data,
                  const std::string &text) {
    FileEntry entry = MakeEntry(name, extension);
    int16_t room = 0;
    const int32_t handle =
        RequireFiles(RavoCreateFile(session.handle(), session.state(), &room, &entry), "creating " + text);
    // data() of an empty vector may be null, so an empty file is written with the address of a
    // dummy byte and length 0.
    uint8_t none = 0;
    const int32_t written = RavoWriteFile(session.handle(), session.state(), static_cast<int16_t>(handle),
                                          data.empty() ? &none : data.data(), static_cast<int16_t>(data.size()));
    // The file is closed here just after a failed write; after a successful one no close call is
    // made.
    if (written < 0) CloseQuietly(session, handle);
    RequireFiles(written, "writing " + BytesText(data.size()) + " to " + text);
}

Programming AppendToAddFile(Session &session, const Name &name, const std::vector<uint8_t> &data,
                            const std::string &text) {
    FileEntry entry = MakeEntry(name, kAddFileExtension);
    int32_t handle = RavoOpenFile(session.handle(), session.state(), &entry);
    // Must be decided before handle is overwritten by the create call below. An existing file
    // needs BytesOnly, a new one Packets as well as the entry has to be made.
    const Programming needs = handle == RAVO_E_ADDRESS ? Programming::Packets : Programming::BytesOnly;
    if (handle == RAVO_E_ADDRESS) {
        // Not there yet: the first append makes the file.
        int16_t room = 0;
        // The record is filled in afresh because the failed open was handed a pointer to it.
        entry = MakeEntry(name, kAddFileExtension);
        handle = RavoCreateFile(session.handle(), session.state(), &room, &entry);
    }
    // Checks the open and the create together; an open that failed for another reason than a
    // missing file arrives here unchanged.
    RequireFiles(handle, "opening " + text);
    WriteAddFile(session, handle, kAppend, 0, data, "appending " + BytesText(data.size()) + " to " + text);
    return needs;
}

// Does not create a missing file, unlike AppendToAddFile. Since bytes are ANDed in, bits can only
// be cleared: 3C written over F0 leaves 30.
void WriteIntoAddFile(Session &session, const Name &name, std::size_t offset, const std::vector<uint8_t> &data,
                      const std::string &text) {
    FileEntry entry = MakeEntry(name, kAddFileExtension);
    const int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    WriteAddFile(session, handle, kAtOffset, offset, data,
                 "writing " + BytesText(data.size()) + " to " + text + " from byte " + std::to_string(offset));
}

void RenameFile(Session &session, const Name &name, int extension, const Name &newName, int newExtension,
                const std::string &text, const std::string &newText) {
    FileEntry entry = MakeEntry(name, extension);
    const int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    FileEntry replacement = MakeEntry(newName, newExtension);
    const int32_t result =
        RavoReNameFile(session.handle(), session.state(), static_cast<int16_t>(handle), &replacement);
    if (result != RAVO_OK) CloseQuietly(session, handle);
    // Asks for at least 1, so a result of 0 also counts as a failed rename.
    RequireFiles(result, "renaming " + text + " to " + newText, 1);
}

}  // namespace ravo_client

/*
 * Opens a file of the current directory, reads it into a buffer of the greatest size, closes it
 * and cuts the buffer to the file's content.
 */
#include "file_content.h"

#include "errors.h"
#include "local_file.h"

namespace ravo_tool {

FileContent ReadFileContent(Session &session, const Name &name, int extension, bool openAddFile,
                            const std::string &text) {
    FileEntry entry = MakeEntry(name, extension);
    int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + text);
    // Room for the longest file and the 8 counter bytes that follow a counter file.
    std::vector<uint8_t> buffer(kMaxFileBytes + 8, 0);
    int32_t length = RavoReadFile(session.handle(), session.state(), static_cast<int16_t>(handle), buffer.data(),
                                  static_cast<int16_t>(buffer.size()));
    // Closed before the length is checked, since RequireFiles may throw.
    RavoCloseFile(session.handle(), session.state(), static_cast<int16_t>(handle));
    RequireFiles(length, "reading " + text);
    FileContent content;
    if (extension == kCounterFileExtension) {
        const uint8_t *counter = buffer.data() + length;
        // Least significant byte first: 2C 01 00 00 gives 300. The last byte is widened to
        // unsigned because 80 or more would not fit a signed int after the shift.
        content.counter = counter[0] | (counter[1] << 8) | (counter[2] << 16) | (static_cast<uint32_t>(counter[3]) << 24);
    }
    // A trailing FF counts as erased: 41 FF 42 FF FF gives 41 FF 42.
    if (openAddFile) {
        while (length > 0 && buffer[static_cast<std::size_t>(length) - 1] == 0xFF) --length;
    }
    buffer.resize(static_cast<std::size_t>(length));
    content.bytes = std::move(buffer);
    return content;
}

}  // namespace ravo_tool

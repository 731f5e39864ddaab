// A file's contents while the mount holds them: a copy for a reader; one
// shared buffer per path for the writers of a device file, written to the
// device at flush and fsync; or a file under a name the device cannot hold,
// kept in the mount's memory (temporary_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mount_names.h"
#include "mount_client.h"

namespace ravo_mount {

struct FileBuffer {
    std::string path;
    Rom rom{};
    std::vector<Name> directories;
    EntryName name;                 // device files: the entry's name
    std::vector<uint8_t> bytes;
    std::size_t deviceSize = 0;     // add-files: bytes already on the device
    bool appendFailed = false;      // add-files: the device may hold part of the last append
    bool onDevice = false;          // the entry exists on the device
    bool dirty = false;             // changed since it was written (temporary files: since it was made or parked)
    bool unlinked = false;
    int writers = 0;
    std::string lastFailure;        // why the last change was not written, for the log

    // Temporary files: a name the device cannot hold.
    bool temporary = false;
    bool readOnly = false;           // chmod a-w: protected once it is written to the device
    std::optional<EntryName> parks;  // the device entry of its directory renamed onto this name, hidden meanwhile
};

struct OpenHandle {
    std::shared_ptr<FileBuffer> buffer;
    bool writable = false;
    // A write through this handle was refused (ENOSPC): its flushes report
    // it and write nothing.
    int refusedWrite = 0;
};

}  // namespace ravo_mount

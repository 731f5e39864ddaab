// Files under names the device cannot hold (sed's sedXXXXXX, rsync's
// .NAME.XXXXXX, an editor's NAME~): kept in the mount's memory and seen by
// every program like any file, until a rename onto a name the device can
// hold writes them to it. Removed, they go when their last handle does;
// never renamed, at the unmount. A device file renamed onto such a name
// stays on the device, hidden, until new contents take its name (then the
// temporary file keeps the old contents) or the temporary file is removed
// (then the device file goes too): the temporary file "parks" it. The bytes
// all temporary files hold together are bounded. The caller holds the
// mount's lock.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_buffer.h"

namespace ravo_mount {

constexpr std::size_t kDefaultTemporaryBytes = std::size_t{1} << 20;

class TemporaryFiles {
  public:
    explicit TemporaryFiles(std::size_t limit) : limit_(limit) {}

    std::size_t limit() const { return limit_; }
    // Whether `more` bytes fit within the bound beside those held; a new file
    // fits while the bound is not reached.
    bool fits(std::size_t more) const;

    std::shared_ptr<FileBuffer> find(const std::string &path) const;
    void add(const std::shared_ptr<FileBuffer> &buffer);  // under buffer->path
    std::shared_ptr<FileBuffer> take(const std::string &path);

    // The temporary file that parks the entry name of the directory, or null.
    std::shared_ptr<FileBuffer> parking(const Rom &rom, const std::vector<Name> &directories,
                                        const EntryName &name) const;
    // New contents took the entry's name: whatever parked it keeps its copy
    // and parks nothing.
    void unpark(const Rom &rom, const std::vector<Name> &directories, const EntryName &name);

    // The names held in the directory at the mount path, as listed.
    std::vector<std::string> namesIn(const std::string &directoryPath) const;

    // Everything held, which the set no longer holds (at the unmount).
    std::vector<std::shared_ptr<FileBuffer>> takeAll();

  private:
    std::size_t held() const;

    std::size_t limit_;
    std::map<std::string, std::shared_ptr<FileBuffer>> files_;
};

}  // namespace ravo_mount

/*
 * Keeps the temporary buffers in one map from mount path to shared buffer. Totals, parked entries
 * and directory listings are all found by walking that map, so no second index has to be kept in
 * step with it. A buffer taken out lives on while someone else holds it.
 */
#include "temporary_files.h"

namespace ravo_mount {

namespace {

bool SameName(const EntryName &a, const EntryName &b) { return a.name == b.name && a.extension == b.extension; }

std::string ParentOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::size_t TemporaryFiles::held() const {
    std::size_t bytes = 0;
    for (const auto &[path, buffer] : files_) bytes += buffer->bytes.size();
    return bytes;
}

bool TemporaryFiles::fits(std::size_t more) const {
    const std::size_t bytes = held();
    // Zero asks for a new, empty file, which needs the total below the limit: with a limit of 100
    // and 100 held it is refused, while at 90 held 10 more bytes fit and 11 do not.
    return more == 0 ? bytes < limit_ : bytes + more <= limit_;
}

std::shared_ptr<FileBuffer> TemporaryFiles::find(const std::string &path) const {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second;
}

// The key is a copy of the path at this moment, so a buffer whose path changes has to be taken out
// under the old one and added again. A buffer already under the path is replaced.
void TemporaryFiles::add(const std::shared_ptr<FileBuffer> &buffer) { files_[buffer->path] = buffer; }

std::shared_ptr<FileBuffer> TemporaryFiles::take(const std::string &path) {
    auto found = files_.find(path);
    if (found == files_.end()) return nullptr;
    std::shared_ptr<FileBuffer> buffer = found->second;
    files_.erase(found);
    return buffer;
}

std::shared_ptr<FileBuffer> TemporaryFiles::parking(const Rom &rom, const std::vector<Name> &directories,
                                                    const EntryName &name) const {
    for (const auto &[path, buffer] : files_) {
        if (buffer->parks && buffer->rom == rom && buffer->directories == directories && SameName(*buffer->parks, name)) {
            return buffer;
        }
    }
    return nullptr;
}

// Each pass clears the match it found, so the next search cannot return it and the loop ends once
// nothing parks the name.
void TemporaryFiles::unpark(const Rom &rom, const std::vector<Name> &directories, const EntryName &name) {
    while (std::shared_ptr<FileBuffer> parker = parking(rom, directories, name)) parker->parks.reset();
}

std::vector<std::string> TemporaryFiles::namesIn(const std::string &directoryPath) const {
    std::vector<std::string> names;
    for (const auto &[path, buffer] : files_) {
        if (ParentOf(path) == directoryPath) names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
}

std::vector<std::shared_ptr<FileBuffer>> TemporaryFiles::takeAll() {
    std::vector<std::shared_ptr<FileBuffer>> all;
    for (auto &[path, buffer] : files_) all.push_back(buffer);
    files_.clear();
    return all;
}

}  // namespace ravo_mount

/*
 * Reads a local file or all of standard input into memory, 4096 bytes at a time, and turns a
 * failed open, a failed read or too much data into a UsageError.
 */
#include "local_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace ravo_tool {

std::vector<uint8_t> ReadLocalData(const std::string &path, std::size_t maxBytes) {
    bool fromStdin = path.empty() || path == "-";
    std::FILE *file = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
    std::string name = fromStdin ? "standard input" : "'" + path + "'";
    if (file == nullptr) throw UsageError("cannot read " + name + ": " + std::strerror(errno));
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
        // One chunk past the limit is enough to know the data is too long, so endless input ends
        // here too.
        if (data.size() > maxBytes) break;
    }
    bool failed = std::ferror(file) != 0;
    if (!fromStdin) std::fclose(file);
    if (failed) throw UsageError("cannot read " + name);
    if (data.size() > maxBytes) {
        throw UsageError(name + " is longer than " + std::to_string(maxBytes) + " bytes, more than a file can hold");
    }
    return data;
}

}  // namespace ravo_tool

/*
 * Loads the text of a bus description and parses it into a JSON tree, refusing input that is too
 * large, too deep or ambiguous. Reading and parsing are separate calls, and both test the size, so
 * the parser does not depend on where its text came from. While nlohmann parses, a callback keeps
 * a stack with one entry per open object or array; the depth limit, the repeated-key test and the
 * field names in messages all rest on that stack.
 */
#include "sim/description_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "sim/bus_description.h"

namespace trelsim {

namespace {

using nlohmann::json;

constexpr std::size_t kExcerptLength = 32;

// What a file that is no description is.
const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device file";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Owns one descriptor, so that each return or throw in the reader closes it. Copying is deleted
// because two owners would close the same number twice.
class File {
  public:
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// One open object or array of the text being parsed.
struct Level {
    bool object;
    std::set<std::string> keys;  // of an object, so far
    std::string key;             // of an object, the last one
    long index = -1;             // of an array, the last element
};

// The field a key of the innermost level names, as "devices[2].rom".
std::string FieldOf(const std::vector<Level> &levels, const std::string &key) {
    std::string field;
    // The innermost level is left out, since its key arrives as the argument. With levels object
    // "devices", array at index 2 and an inner object, the key "rom" gives "devices[2].rom".
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        if (levels[i].object)
            field += (field.empty() ? "" : ".") + Excerpt(levels[i].key);
        else
            field += "[" + std::to_string(levels[i].index) + "]";
    }
    return field + (field.empty() ? "" : ".") + Excerpt(key);
}

// nlohmann's parse error (or number overflow) without its prefix, and with
// what it last read cut short.
std::string ParseErrorText(const json::exception &error) {
    std::string text = error.what();
    const std::size_t start = text.find("] ");
    if (start != std::string::npos) text.erase(0, start + 2);
    const std::string marker = "; last read: '";
    const std::size_t lastRead = text.find(marker);
    if (lastRead != std::string::npos) {
        const std::size_t begin = lastRead + marker.size();
        // Searched from the back, as the token may contain quotes itself. With no later quote this
        // finds the marker's own, at begin - 1, and the token becomes empty.
        const std::size_t end = text.rfind('\'');
        const std::string token = end > begin ? text.substr(begin, end - begin) : "";
        text = text.substr(0, begin) + Excerpt(token) + "'";
    }
    return text;
}

[[noreturn]] void ThrowTooLarge(const std::string &source) {
    throw DescriptionError(SourceMessage(source, "larger than " + std::to_string(kMaxDescriptionBytes >> 20) + " MiB"));
}

}  // namespace

std::string Excerpt(const std::string &text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kExcerptLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text.size() > kExcerptLength ? shown + "..." : shown;
}

std::string SourceMessage(const std::string &source, const std::string &what) {
    return source.empty() ? what : source + ": " + what;
}

std::string ReadDescriptionFile(const std::string &path) {
    // Non-blocking, so that a FIFO is refused instead of waited on.
    File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) throw DescriptionError(path + ": cannot be read: " + std::strerror(errno));
    struct stat status;
    // Asked of the open descriptor, not the path, so the file checked is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(file.fd(), &status) != 0) throw DescriptionError(path + ": cannot be read: " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw DescriptionError(path + ": " + KindOf(status.st_mode) + ", not a description");
    if (static_cast<unsigned long long>(status.st_size) > kMaxDescriptionBytes) ThrowTooLarge(path);
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw DescriptionError(path + ": cannot be read: " + std::strerror(errno));
        if (got == 0) return text;
        text.append(chunk, static_cast<std::size_t>(got));
        // The size from fstat can be out of date if the file grows during the read, so the limit
        // is tested again after each chunk. Exactly 16 MiB still passes.
        if (text.size() > kMaxDescriptionBytes) ThrowTooLarge(path);
    }
}

json ParseDescriptionJson(const std::string &text, const std::string &source) {
    if (text.size() > kMaxDescriptionBytes) ThrowTooLarge(source);
    std::vector<Level> levels;
    auto check = [&](int, json::parse_event_t event, json &parsed) {
        using Event = json::parse_event_t;
        const bool element = event == Event::value || event == Event::object_start || event == Event::array_start;
        // Runs before the push below, so a nested object or array counts as an element of its
        // parent. The index starts at -1, which makes the first element 0.
        if (element && !levels.empty() && !levels.back().object) ++levels.back().index;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            levels.push_back(Level{event == Event::object_start, {}, {}, -1});
            // Tested after the push: eight open levels pass, the ninth throws.
            if (levels.size() > kMaxDescriptionDepth)
                throw DescriptionError(
                    SourceMessage(source, "nested deeper than " + std::to_string(kMaxDescriptionDepth) + " levels"));
            break;
        case Event::object_end:
        case Event::array_end: levels.pop_back(); break;
        case Event::key: {
            Level &level = levels.back();
            level.key = parsed.get<std::string>();
            // Without this test the parser would quietly keep just one of the values given for the
            // key.
            if (!level.keys.insert(level.key).second)
                throw DescriptionError(SourceMessage(source, FieldOf(levels, level.key) + ": given twice"));
            break;
        }
        case Event::value: break;
        }
        return true;
    };
    // Catches the base class because an overflowing number such as 1e999 raises out_of_range, not
    // parse_error.
    try {
        return json::parse(text, check);
    } catch (const json::exception &error) {
        throw DescriptionError(SourceMessage(source, "not valid JSON: " + ParseErrorText(error)));
    }
}

}  // namespace trelsim

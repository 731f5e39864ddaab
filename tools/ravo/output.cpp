#include "output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace ravo_tool {

void PrintTable(const Row &header, const std::vector<Row> &rows) {
    std::vector<std::size_t> widths(header.size(), 0);
    auto measure = [&widths](const Row &row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    };
    measure(header);
    for (const Row &row : rows) measure(row);
    auto print = [&widths](const Row &row) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Two spaces separate columns: a 3-character cell in a column 5 wide gets 4. The last
            // cell gets no padding.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    };
    print(header);
    for (const Row &row : rows) print(row);
}

void PrintHexDump(uint32_t address, const uint8_t *bytes, std::size_t count, const std::string &indent) {
    for (std::size_t line = 0; line < count; line += 16) {
        std::string hex, text;
        // Runs to 16 even on a short last line, where blanks replace the missing bytes and keep
        // the text column aligned.
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i == line + 8) hex += " ";
            if (i < count) {
                hex += HexByte(bytes[i]) + " ";
                text += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
            } else {
                hex += "   ";
            }
        }
        std::printf("%s%04X  %s |%s|\n", indent.c_str(), static_cast<unsigned>(address + line), hex.c_str(), text.c_str());
    }
}

std::string HexByte(unsigned value) {
    char text[3];
    // The mask keeps the text to two digits, which with the terminator fill the buffer: 0x1FF
    // gives "FF".
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string HexText(const uint8_t *bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += HexByte(bytes[i]);
    return text;
}

namespace {
bool gJsonLines = false;
}  // namespace

void SetJsonLines(bool lines) { gJsonLines = lines; }

void PrintJson(const nlohmann::json &document) {
    std::printf("%s\n", gJsonLines ? document.dump().c_str() : document.dump(2).c_str());
}


bool FlushOutput() {
    // The reason of the first failure: a later flush finds only the error flag.
    static int firstFailure = 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed) return true;
    if (firstFailure == 0) firstFailure = errno != 0 ? errno : EIO;
    errno = firstFailure;
    return false;
}

}  // namespace ravo_tool

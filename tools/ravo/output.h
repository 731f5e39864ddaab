// Printing: aligned tables and hex dumps for people, one JSON document for
// scripts (--json), or one a line for a command that reports as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ravo_client/result_texts.h"

namespace ravo_tool {

using Row = std::vector<std::string>;

// Columns padded to their widest cell; no line ends in spaces.
void PrintTable(const Row &header, const std::vector<Row> &rows);

// Lines of 16 bytes: address, hex bytes, printable characters.
void PrintHexDump(uint32_t address, const uint8_t *bytes, std::size_t count, const std::string &indent);

// "1 byte", "3 bytes": the client's words for a count.
using ravo_client::CountText;

std::string HexText(const uint8_t *bytes, std::size_t count);
std::string HexByte(unsigned value);

void PrintJson(const nlohmann::json &document);
// With lines on, each document is printed on one line (a command that prints
// one document per event); off, indented over several.
void SetJsonLines(bool lines);

// Standard output flushed; false, with errno set to the reason it first
// failed, when it could not take everything written to it.
bool FlushOutput();

}  // namespace ravo_tool

// A short text for every result code of the library, used in the tool's
// failure messages and listed in the user guide.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravo_tool {

struct ResultText {
    int32_t code;
    const char *name;  // the constant of ravoapi.h, or "" where there is none
    const char *text;
};

// Every code in ascending order of absolute value, results first.
const ResultText *ResultTexts(std::size_t *count);

// The text for code; "unknown result" for a code the table lacks.
const char *ResultTextOf(int32_t code);

// Why a program job was refused before its first byte, and what to use instead.
extern const char kNoPacketProgrammingText[];
extern const char kNoProgrammingPulsesText[];

}  // namespace ravo_tool

#include "device_number.h"

#include <cctype>

namespace ravo_gateway {

std::string HexByte(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string RomText(const Rom &rom) {
    std::string text;
    for (uint8_t byte : rom) text += HexByte(byte);
    return text;
}

BusResult<Rom> ResolveDevice(const std::string &pattern, const std::vector<Rom> &present) {
    if (pattern.empty() || pattern.size() > 16)
        return Refusal(ErrorCategory::BadArgument, "a device is named by 1 to 16 hex digits of its number");
    std::string upper;
    for (char c : pattern) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return Refusal(ErrorCategory::BadArgument, "a device is named by 1 to 16 hex digits of its number");
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::optional<Rom> match;
    for (const Rom &rom : present) {
        if (RomText(rom).compare(0, upper.size(), upper) != 0) continue;
        if (match && *match != rom)
            return Refusal(ErrorCategory::BadArgument, "several devices' numbers start with " + upper);
        match = rom;
    }
    if (!match) return Refusal(ErrorCategory::NoDevice, "no device on the bus has a number starting with " + upper);
    return *match;
}

}  // namespace ravo_gateway

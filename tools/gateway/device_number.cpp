/*
 * Formats a byte as hex, finds the one present device that a number prefix names, with the client
 * library's argument refusals turned into error results, and orders numbers by search order.
 */
#include "device_number.h"

namespace ravo_gateway {

std::string HexByte(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

BusResult<Rom> ResolveDevice(const std::string &pattern, const std::vector<Rom> &present) {
    try {
        const std::string upper = ravo_client::ParseRomPattern(pattern);
        if (std::optional<Rom> match = ravo_client::MatchRom(upper, present)) return *match;
        return ErrorOf(ravo_client::OperationFailed::Refusal("finding device " + upper,
                                                            ravo_client::Cause::NoSuchDevice, {{"pattern", upper}}));
    } catch (const ravo_client::ArgumentRefused &refused) {
        return ErrorOf(refused);
    }
}

bool InSearchOrder(const Rom &a, const Rom &b) {
    for (size_t byte = 0; byte < a.size(); ++byte) {
        if (a[byte] == b[byte]) continue;
        const unsigned differ = static_cast<unsigned>(a[byte] ^ b[byte]);
        // Keeps only the lowest differing bit, the first on the line: 0x10 and 0x01 differ in
        // 0x11, lowest 0x01, clear in 0x10, so 0x10 comes first.
        const unsigned lowest = differ & (~differ + 1);
        return (a[byte] & lowest) == 0;
    }
    return false;
}

}  // namespace ravo_gateway

/*
 * Splits the comma-separated description of a device family into its parts and merges them with
 * the family's numbers into one JSON object for a device.
 */
#include "device_info.h"

#include "output.h"

namespace ravo_tool {

FamilyDescription SplitDescription(const char *text) {
    FamilyDescription out;
    std::string rest = text;
    std::size_t first = rest.find(',');
    // With no comma, substr gets npos and takes the whole text, so "X" becomes the part, with
    // variant and kind left empty.
    out.part = rest.substr(0, first);
    if (first == std::string::npos) return out;
    rest = rest.substr(first + 1);
    std::size_t second = rest.find(',');
    out.variant = rest.substr(0, second);
    // Only two commas separate: "a,b,c,d" gives part "a", variant "b" and kind "c,d".
    if (second != std::string::npos) out.kind = rest.substr(second + 1);
    return out;
}

nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties) {
    FamilyDescription text = SplitDescription(familySpec.description);
    return {{"rom", RomText(rom)},
            {"family", HexByte(rom[0])},
            {"part", text.part},
            {"variant", text.variant},
            {"kind", text.kind},
            {"memoryType", familySpec.memoryType},
            {"pages", familySpec.pageCount},
            {"pageLength", familySpec.pageLength},
            {"statusPages", familySpec.statusPageCount},
            {"statusPageLength", familySpec.statusPageLength},
            {"bitmapPage", properties.bitmapPage},
            {"overdrive", familySpec.overdriveCapable != 0}};
}

}  // namespace ravo_tool

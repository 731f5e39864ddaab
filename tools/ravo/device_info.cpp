/*
 * Builds the JSON family record of a device from its registration number, the specification of its
 * family and the family's properties, with the description split into part, variant and kind.
 */
#include "device_info.h"

#include "output.h"

namespace ravo_tool {

nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties) {
    FamilyDescription text = SplitDescription(familySpec.description);
    // The family is the first byte of the registration number and is not compared with familySpec,
    // so the caller must pass the specification that belongs to this device.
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

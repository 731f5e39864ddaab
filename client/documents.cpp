/*
 * Builds the JSON record of a device's family from its ROM, the figures in the family
 * specification and the bitmap page in the properties.
 */
#include "ravo_client/documents.h"

#include "ravo_client/pages.h"

namespace ravo_client {

nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties) {
    // The specification holds part, variant and kind in one string, so it is split before use. The
    // family is the first two characters of the ROM text.
    FamilyDescription text = SplitDescription(familySpec.description);
    return {{"rom", RomText(rom)},
            {"family", RomText(rom).substr(0, 2)},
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

}  // namespace ravo_client

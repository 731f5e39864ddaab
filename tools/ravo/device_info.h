// A device's family record as the tool shows it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ravoapi.h"
#include "rom_text.h"

namespace ravo_tool {

struct FamilyDescription {
    std::string part, variant, kind;
};

// "part,variant,kind" as the family table words it.
FamilyDescription SplitDescription(const char *text);

// The record that `info --json` prints.
nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties);

}  // namespace ravo_tool

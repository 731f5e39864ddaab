// A device's family record as the tool shows it: the document of
// `info --json`, also the mount's family.json.
#pragma once

#include <nlohmann/json.hpp>

#include "client.h"

namespace ravo_tool {

nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties);

}  // namespace ravo_tool

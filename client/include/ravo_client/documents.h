// The JSON documents the front ends give of what the client reads, so that
// each says it in the same words: the family record of a device, as
// `ravo --json info` prints it and the mount's ROM/.ravo/family.json holds it.
#pragma once

#include <nlohmann/json.hpp>

#include "ravo_client/rom_numbers.h"
#include "ravoapi.h"

namespace ravo_client {

nlohmann::json FamilyRecordJson(const Rom &rom, const RavoFamilySpec &familySpec,
                                const RavoFamilyProperties &properties);

}  // namespace ravo_client

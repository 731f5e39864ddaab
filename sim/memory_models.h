// Makers of the memory models that have no header of their own.
#pragma once

#include <memory>

#include "sim/device_spec.h"
#include "sim/families.h"

namespace trelsim {

std::unique_ptr<ModelDevice> MakeSinglePageDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);
std::unique_ptr<ModelDevice> MakeShortPagesDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);
std::unique_ptr<ModelDevice> MakeEpromDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);

}  // namespace trelsim

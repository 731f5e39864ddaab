// EPROM memory types 2, 3 and 4.
#include "sim/memory_device.h"
#include "sim/memory_models.h"

namespace trelsim {

std::unique_ptr<ModelDevice> MakeEpromDevice(const DeviceSpec &spec, const FamilyInfo &family) {
    return std::make_unique<RomDevice>(spec, family);
}

}  // namespace trelsim

/*
 * Chooses the model class for a device from the memory type of its family, which it looks up by
 * the first ROM byte; types that share a model share a return.
 */
#include <memory>

#include "sim/device_spec.h"
#include "sim/families.h"
#include "sim/memory_models.h"
#include "sim/rom_device.h"
#include "sim/scratchpad_device.h"

namespace trelsim {

std::unique_ptr<ModelDevice> MakeDevice(const DeviceSpec &deviceSpec) {
    const FamilyInfo family = LookupFamily(deviceSpec.rom[0]);
    switch (family.memoryType) {
        case MemoryType::Nvram:
        case MemoryType::CounterPages:
        case MemoryType::Eeprom:
        case MemoryType::EepromPaged:
            return std::make_unique<ScratchpadDevice>(deviceSpec, family);
        case MemoryType::SinglePage:
            return MakeSinglePageDevice(deviceSpec, family);
        case MemoryType::ShortPages:
            return MakeShortPagesDevice(deviceSpec, family);
        case MemoryType::Eprom:
        case MemoryType::EpromLarge:
        case MemoryType::EpromSmall:
            return MakeEpromDevice(deviceSpec, family);
        // Unknown families land here too, as LookupFamily gives them None, so they get a plain
        // RomDevice.
        case MemoryType::None:
            break;
    }
    return std::make_unique<RomDevice>(deviceSpec, family);
}

}  // namespace trelsim

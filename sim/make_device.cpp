#include <memory>

#include "sim/device_spec.h"
#include "sim/families.h"
#include "sim/memory_models.h"
#include "sim/rom_device.h"
#include "sim/scratchpad_device.h"

namespace trelsim {

std::unique_ptr<ModelDevice> MakeDevice(const DeviceSpec &spec) {
    const FamilyInfo family = LookupFamily(spec.rom[0]);
    switch (family.memoryType) {
        case MemoryType::Nvram:
        case MemoryType::CounterPages:
        case MemoryType::Eeprom:
        case MemoryType::EepromPaged:
            return std::make_unique<ScratchpadDevice>(spec, family);
        case MemoryType::SinglePage:
            return MakeSinglePageDevice(spec, family);
        case MemoryType::ShortPages:
            return MakeShortPagesDevice(spec, family);
        case MemoryType::Eprom:
        case MemoryType::EpromLarge:
        case MemoryType::EpromSmall:
            return MakeEpromDevice(spec, family);
        case MemoryType::None:
            break;
    }
    return std::make_unique<RomDevice>(spec, family);
}

}  // namespace trelsim

// Writes the seed corpus of the fuzz targets:
//   seed_maker <corpus directory>
// device_memory/: devices of every family with memory, their file structure
// written out from the format rules (seed_images.h): files, a subdirectory,
// a counter file where the type has counters, open and terminated add-files
// on EPROM types, as [family choice][data memory][status memory]; and, on one
// NVRAM and one EPROM device, entries whose names the library refuses.
// serial_line/: every adapter model with a few devices and clean echoes, and
// some single echo changes.
// packets/: a valid packet for the chosen page as the device's answer.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "families.h"
#include "seed_images.h"
#include "tests/common/packet_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Save(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(uint8_t value) {
    const char *digits = "0123456789abcdef";
    return std::string{digits[value >> 4], digits[value & 15]};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const std::string corpus = argv[1];
    const std::vector<uint8_t> &families = fuzz::FamiliesWithMemory();
    for (size_t choice = 0; choice < families.size(); ++choice) {
        const uint8_t family = families[choice];
        Save(corpus + "/device_memory/structure_" + Hex(family), fuzz::StructureSeed(static_cast<uint8_t>(choice), family));
        if (family == 0x06 || family == 0x13) {  // NVRAM and EPROM of 16 pages
            Save(corpus + "/device_memory/bad_names_" + Hex(family),
                 fuzz::BadNamesSeed(static_cast<uint8_t>(choice), family));
        }
        const Bytes page = testcommon::PacketBytes(2, {'s', 'e', 'e', 'd', ' ', 'p', 'a', 'c', 'k', 'e', 't'});
        Bytes answer{static_cast<uint8_t>(choice), 2};
        answer.insert(answer.end(), page.begin(), page.end());
        Save(corpus + "/packets/packet_page2_" + Hex(family), answer);
    }
    const uint8_t deviceChoices[] = {0, 2, 3, 4, 14};
    for (uint8_t model = 0; model < 5; ++model)
        for (uint8_t device : deviceChoices)
            Save(corpus + "/serial_line/clean_" + Hex(model) + "_" + Hex(device), {model, device});
    // One change each: a flipped presence bit, a dropped echo, an extra byte,
    // a replaced echo, DSR inverted.
    const Bytes changes[] = {{0, 0, 0x10}, {12, 1, 0}, {40, 3, 0x00}, {90, 2, 0x00}, {0, 4, 3}, {200, 0, 0x01}};
    int n = 0;
    for (const Bytes &change : changes) {
        Bytes script{1, 0};
        script.insert(script.end(), change.begin(), change.end());
        Save(corpus + "/serial_line/change_" + std::to_string(n++), script);
    }
    return 0;
}

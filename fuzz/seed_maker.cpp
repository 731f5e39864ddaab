// Writes the seed corpus of the fuzz targets:
//   seed_maker <corpus directory>
// device_memory/: devices of every family with memory, formatted by the file
// structure with files, a subdirectory, a counter file where the type has
// counters and an add-file on EPROM types (through a program job), as
// [family choice][data memory][status memory].
// serial_line/: every adapter model with a few devices and clean echoes, and
// some single echo changes.
// packets/: a valid packet for the chosen page as the device's answer.
// Run with RAVO_TEST_DRIVER_DIR naming the fuzz slot driver's directory.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "families.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/device_spec.h"
#include "slot_driver_client.h"
#include "tests/common/file_entry.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/program_by_bytes.h"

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

void WriteFile(int32_t handle, void *state, const char *name, uint8_t extension, int length) {
    FileEntry entry = testcommon::Entry(name, extension);
    int16_t room = 0;
    const int32_t file = RavoCreateFile(handle, state, &room, &entry);
    if (file < 0) return;
    Bytes content(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) content[i] = static_cast<uint8_t>('a' + i % 26);
    RavoWriteFile(handle, state, static_cast<int16_t>(file), content.data(), static_cast<int16_t>(length));
    RavoCloseFile(handle, state, static_cast<int16_t>(file));
}

// A formatted device with two files and a subdirectory holding one.
Bytes FormattedImage(const SlotDriverControl &control, uint8_t choice, uint8_t family) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = {family, choice, 0x5E, 0xED, 0, 0, 0, 0};
    deviceSpec.rom[7] = trelsim::RomCrc8(deviceSpec.rom.data(), 7);
    trelsim::Bus bus;
    bus.attach(trelsim::MakeDevice(deviceSpec));
    auto *device = static_cast<trelsim::ModelDevice *>(bus.devices()[0].get());
    control.attachBus(&bus);
    control.setProgramBlock(&testcommon::ProgramBlockByBytes);
    std::vector<uint8_t> state(RAVO_STATE_SIZE_WITH_JOBS, 0);
    const int32_t handle = RavoExtendedStartSession(1, 5, nullptr);
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = deviceSpec.rom[i];
    RavoRom(handle, state.data(), number);
    const bool eprom = fuzz::IsEpromFamily(family);
    if (eprom) RavoCreateProgramJob(handle, state.data());
    RavoFormat(handle, state.data());
    WriteFile(handle, state.data(), "NOTE", 1, 40);
    WriteFile(handle, state.data(), "LONG", 2, 100);
    uint8_t directory[4] = {'S', 'U', 'B', ' '};
    if (RavoDirectoryMR(handle, state.data(), 0, directory) == 1) {
        DirectoryPath path{};
        path.count = 1;
        path.origin = '.';
        std::memcpy(path.names[0], directory, 4);
        if (RavoChangeDirectory(handle, state.data(), 0, &path) == 1) WriteFile(handle, state.data(), "INNR", 5, 20);
    }
    WriteFile(handle, state.data(), "CNTR", 101, 6);  // a counter file where the type keeps counters
    if (eprom) {
        FileEntry log{};
        std::memcpy(log.name, "LOGS", 4);
        log.extension = 100;
        int16_t room = 0;
        const int32_t file = RavoCreateFile(handle, state.data(), &room, &log);
        if (file >= 0) {
            const uint8_t entry[12] = {'f', 'i', 'r', 's', 't', ' ', 'r', 'e', 'c', 'o', 'r', 'd'};
            RavoWriteAddFile(handle, state.data(), static_cast<int16_t>(file), 1, 0, entry, sizeof entry);
            RavoCloseFile(handle, state.data(), static_cast<int16_t>(file));
        }
        RavoDoProgramJob(handle, state.data());
    }
    RavoEndSession(handle);
    const trelsim::DeviceSpec now = device->snapshot();
    control.attachBus(nullptr);

    Bytes image{choice};
    Bytes memory = now.memory, status = now.status;
    memory.resize(trelsim::DataMemorySize(family), 0xFF);
    status.resize(trelsim::StatusMemorySize(family), 0xFF);
    image.insert(image.end(), memory.begin(), memory.end());
    image.insert(image.end(), status.begin(), status.end());
    // Trailing erased bytes read as 0xFF anyway: keep the seed small.
    while (image.size() > 1 && image.back() == 0xFF) image.pop_back();
    return image;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const std::string corpus = argv[1];
    const SlotDriverControl control = LoadSlotDriverControl();
    const std::vector<uint8_t> &families = fuzz::FamiliesWithMemory();
    for (size_t choice = 0; choice < families.size(); ++choice) {
        const uint8_t family = families[choice];
        Save(corpus + "/device_memory/formatted_" + Hex(family),
             FormattedImage(control, static_cast<uint8_t>(choice), family));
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

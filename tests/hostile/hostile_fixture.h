// A formatted NVRAM device holding one file, current on a port of the
// slot-level test driver, with a fenced state buffer (checked after every
// test by the fixture it extends).
#pragma once

#include "sim/bus_description.h"
#include "support/slot_bus.h"
#include "tests/common/families.h"
#include "tests/common/file_entry.h"

namespace hostile {

constexpr uint8_t kNvramFamily = testcommon::kNvram16;

using testcommon::Entry;

class HostileTest : public nettest::SlotBusTest {
  protected:
    void SetUp() override {
        nettest::SlotBusTest::SetUp();
        trelsim::DeviceSpec deviceSpec;
        static uint8_t serial = 0;
        deviceSpec.rom = {kNvramFamily, ++serial, 0x0D, 0x57, 0x11, 0, 0, 0};
        deviceSpec.rom[7] = trelsim::RomCrc8(deviceSpec.rom.data(), 7);
        add(deviceSpec);
        makeCurrent(deviceSpec.rom);
        ASSERT_EQ(RavoFormat(handle_, state()), 1);
        FileEntry file = Entry("DATA", 1);
        int16_t room = 0;
        const int32_t created = RavoCreateFile(handle_, state(), &room, &file);
        ASSERT_EQ(created, 0);
        const uint8_t content[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        ASSERT_EQ(RavoWriteFile(handle_, state(), 0, content, sizeof content), 10);
    }

    // Opens DATA.1 for reading; the file handle.
    int16_t openData() {
        FileEntry file = Entry("DATA", 1);
        const int32_t opened = RavoOpenFile(handle_, state(), &file);
        EXPECT_GE(opened, 0);
        return static_cast<int16_t>(opened);
    }
};

}  // namespace hostile

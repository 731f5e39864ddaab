// Sessions of the client on virtual buses: a device named by its whole
// registration number is checked with one pass of the bus, not found by a
// search, and a port without an adapter fails with its cause named.
#include <gtest/gtest.h>

#include "client_bus.h"
#include "ravo_client/errors.h"
#include "tests/common/families.h"
#include "tests/common/unique_rom.h"

namespace clienttest {
namespace {

using namespace ravo_client;

using testcommon::kNvram16;
constexpr int kDevices = 6;

struct Selection {
    std::string outcome;  // the number selected, or the cause of the failure
    uint64_t resets;      // resets the bus saw for it
};

Selection Select(ClientBus &bus, const std::string &pattern) {
    bus.server().resetStats();
    Selection selection;
    try {
        selection.outcome = RomText(bus.session().select(pattern));
    } catch (const OperationFailed &failure) {
        selection.outcome = failure.causeText();
    }
    selection.resets = bus.server().stats().resets;
    return selection;
}

TEST(ClientSession, AWholeNumberIsCheckedByOnePassAndAPrefixSearches) {
    trelsim::BusDescription description;
    std::vector<trelsim::Rom> roms;
    for (int i = 0; i < kDevices; ++i) {
        roms.push_back(testcommon::UniqueRom(kNvram16));
        description.devices.push_back(Device(roms.back()));
    }
    ClientBus bus(description);
    const std::string third = RomText(ClientRom(roms[2]));
    // Absent numbers: one whose check code is right, one whose check code is wrong.
    trelsim::Rom absent = testcommon::UniqueRom(kNvram16);
    const std::string missing = RomText(ClientRom(absent));
    std::string miscoded = missing;
    miscoded.back() = miscoded.back() == '0' ? '1' : '0';

    const Selection whole = Select(bus, third);
    EXPECT_EQ(whole.outcome, third);
    EXPECT_EQ(whole.resets, 1u) << "one targeted pass";

    const Selection prefix = Select(bus, third.substr(0, 15));
    EXPECT_EQ(prefix.outcome, third);
    EXPECT_GE(prefix.resets, static_cast<uint64_t>(kDevices)) << "a search passes the bus once per device";

    const Selection gone = Select(bus, missing);
    EXPECT_EQ(gone.outcome, "no device " + missing + " on the bus");
    EXPECT_EQ(gone.resets, 1u);
    const Selection wrong = Select(bus, miscoded);
    EXPECT_EQ(wrong.outcome, "no device " + miscoded + " on the bus");
    EXPECT_EQ(wrong.resets, 0u) << "no device can have a number whose check code is wrong";
    const Selection none = Select(bus, missing.substr(0, 15));
    EXPECT_EQ(none.outcome, "no device " + missing.substr(0, 15) + " on the bus");
}

// A whole number is confirmed by the one pass along it whatever else is on
// the bus: the device's family, one the family table does not know, an
// alarm; and a number that is not there is not taken for a device that
// shares all but its last bits.
struct WholeNumberCase {
    const char *what;
    uint8_t family;        // the asked-for number's
    bool present;          // on the bus, or only a neighbour of it
    bool alarm;            // the device signals an alarm
    uint8_t othersFamily;  // of the other devices
    int others;
};

constexpr uint8_t kUnknownFamily = 0x7E;  // in no row of the family table

const WholeNumberCase kWholeNumberCases[] = {
    {"among devices of its family", kNvram16, true, false, kNvram16, 5},
    {"the only device of its family", testcommon::kEprom64, true, false, kNvram16, 5},
    {"of a family the table does not know", kUnknownFamily, true, false, kNvram16, 5},
    {"in an alarm condition", kNvram16, true, true, kNvram16, 5},
    {"alone on the bus", testcommon::kRomOnly, true, false, kNvram16, 0},
    {"absent, a device differing in its last serial byte present", kNvram16, false, false, kNvram16, 5},
    {"absent, on a bus without devices", kNvram16, false, false, kNvram16, -1},
};

TEST(ClientSession, AWholeNumberIsFoundByItsPassWhateverElseIsOnTheBus) {
    constexpr uint64_t kLastSerialByte = 0xFFull << 40;
    for (const WholeNumberCase &row : kWholeNumberCases) {
        SCOPED_TRACE(row.what);
        const trelsim::Rom asked = testcommon::UniqueRom(row.family);
        trelsim::BusDescription description;
        for (int i = 0; i < row.others; ++i)
            description.devices.push_back(Device(testcommon::UniqueRom(row.othersFamily)));
        if (row.present) {
            description.devices.push_back(Device(asked));
            description.devices.back().deviceSpec.alarm = row.alarm;
        } else if (row.others >= 0) {
            // The same family and serial number up to its last byte.
            uint64_t serial = 0;
            for (int i = 0; i < 6; ++i) serial |= uint64_t{asked[static_cast<size_t>(1 + i)]} << (8 * i);
            description.devices.push_back(Device(testcommon::MakeRom(row.family, serial ^ kLastSerialByte)));
        }
        ClientBus bus(description);
        const std::string text = RomText(ClientRom(asked));
        const Selection selection = Select(bus, text);
        EXPECT_EQ(selection.outcome, row.present ? text : "no device " + text + " on the bus");
        EXPECT_EQ(selection.resets, 1u) << "one targeted pass";
    }
}

TEST(ClientSession, APortWithoutAnAdapterNamesIt) {
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::None;
    description.devices.push_back(Device(testcommon::UniqueRom(kNvram16)));
    testcommon::TemporaryDirectory directory("ravo-client-test");
    const std::string socket = directory.path() + "/bus.sock";
    testcommon::VirtualPort port(description, socket);
    try {
        Session session(PortChoice{1});
        ADD_FAILURE() << "a session started without an adapter";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.causeText(),
                  "no adapter answered on " + socket + ": is one plugged in, and is this its port?");
        EXPECT_EQ(failure.category(), Category::BusError);
    }
}

}  // namespace
}  // namespace clienttest

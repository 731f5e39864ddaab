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
        EXPECT_EQ(failure.causeText(), "no adapter answered on " + socket + ": is one plugged in, and is this its port?");
        EXPECT_EQ(failure.category(), Category::BusError);
    }
}

}  // namespace
}  // namespace clienttest

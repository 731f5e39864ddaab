// The driver modules end to end: loaded by ravoapi for port type 1 (and the
// fast serial driver, port type 5, for the active adapter), the port a
// virtual bus served on a Unix socket, for every adapter model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"

namespace {

// Runs the library's public calls against a simulated bus server and checks return codes, adapter
// records and the data read back. A VirtualBus starts a server on a fresh socket and puts the
// socket's path in the environment variable of port 2, so it must exist before a session is
// started. The parameterised tests take one row of kModels at a time, with a free bus and with one
// device. The sessions are ended while the bus object is still alive, because its destructor stops
// the server and removes the socket.
constexpr int16_t kPort = 2;

// A device with nothing but its number: family code, serial number, CRC-8.
trelsim::DeviceDescription NumberOnlyDevice() {
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = {0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00};
    // The CRC covers the seven bytes before it, so it is computed after they are set.
    device.deviceSpec.rom[7] = trelsim::RomCrc8(device.deviceSpec.rom.data(), 7);
    return device;
}

constexpr int16_t kFastType = 5;

struct ModelCase {
    const char *name;
    trelsim::AdapterModel model;
    int16_t portType;
    int16_t kind;
    uint16_t variant;
    const char *text;
    // What the adapter answers for the strong pull-up, the programming level,
    // the line held low and the programming pulse.
    int32_t pullup, program, heldLow, pulse;
};

constexpr int32_t kNo = RAVO_E_UNSUPPORTED;

// Run in this order in one process, the DSR variant after the RTS-low one
// shows that an adapter seen earlier does not change how the next is reported.
const ModelCase kModels[] = {
    {"passive", trelsim::AdapterModel::Passive, RAVO_PORT_TYPE_SERIAL, 0, 0, "SERPAS,SERCAB,com", kNo, 3, 2, 1},
    {"programmer", trelsim::AdapterModel::Programmer, RAVO_PORT_TYPE_SERIAL, 0, 1, "SERPROG,,com", kNo, 3, 2, 1},
    {"powered_rts_low", trelsim::AdapterModel::PoweredRtsLow, RAVO_PORT_TYPE_SERIAL, 1, 0, "TRAVEK PX2, ,com", 1, kNo, 2,
     kNo},
    {"powered", trelsim::AdapterModel::Powered, RAVO_PORT_TYPE_SERIAL, 1, 0, "TRAVEK PX3, TRAVEK PX4, com", 1, kNo, 2,
     kNo},
    // Without its programming voltage, as a description has it by default.
    {"active", trelsim::AdapterModel::Active, kFastType, 2, 3, "SERACT R3,,com", 1, kNo, kNo, kNo},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const ModelCase &c, std::ostream *out) { *out << c.name; }

class VirtualBus {
  public:
    VirtualBus(trelsim::AdapterModel model, bool withDevice) {
        trelsim::BusDescription description;
        description.adapter = model;
        if (withDevice) description.devices.push_back(NumberOnlyDevice());
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/ravoser-e2e-XXXXXX";
        dir_ = mkdtemp(dir);
        socket_ = dir_ + "/port.sock";
        server_ = std::make_unique<trelsim::Server>(description);
        server_->listen(socket_);
        server_->start();
        // The last argument makes setenv overwrite: several buses are built in one process, and
        // each must replace the path of the one before.
        setenv(("RAVO_COM" + std::to_string(kPort)).c_str(), socket_.c_str(), 1);
    }
    ~VirtualBus() {
        server_->stop();
        // rmdir removes only an empty directory, so the socket file goes first.
        unlink(socket_.c_str());
        rmdir(dir_.c_str());
    }
    trelsim::Server &server() { return *server_; }

  private:
    std::string dir_;
    std::string socket_;
    std::unique_ptr<trelsim::Server> server_;
};

class AdapterModelTest : public ::testing::TestWithParam<ModelCase> {};

int32_t StartSession(int16_t portType = RAVO_PORT_TYPE_SERIAL) { return RavoExtendedStartSession(kPort, portType, nullptr); }

}  // namespace

TEST_P(AdapterModelTest, FreeBus) {
    const ModelCase &c = GetParam();
    VirtualBus bus(c.model, false);
    const int32_t session = StartSession(c.portType);
    ASSERT_NE(session, 0);
    EXPECT_EQ(session & 0xFF, c.portType * 16 | kPort);
    EXPECT_EQ(RavoPortSetup(session), 1);
    EXPECT_EQ(RavoSetup(session), 1);

    RavoAdapterRecord record;
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(RavoGetAdapterSpec(session, &record), 1);
    EXPECT_EQ(record.zero, 0);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.variant, c.variant);
    EXPECT_STREQ(record.text, c.text);

    EXPECT_EQ(RavoTouchReset(session), 0);
    EXPECT_EQ(RavoTouchBit(session, 1), 1);
    EXPECT_EQ(RavoTouchBit(session, 0), 0);
    EXPECT_EQ(RavoTouchByte(session, 0xFF), 0xFF);
    EXPECT_EQ(RavoTouchByte(session, 0x5A), 0x5A);
    for (int16_t length : {1, 8, 32, 33, 255, 1024}) {
        std::vector<uint8_t> block(length);
        for (int i = 0; i < length; ++i) block[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> sent = block;
        ASSERT_EQ(RavoBlockStream(session, block.data(), length), length);
        EXPECT_EQ(block, sent) << "a free bus reads back what was written";
    }

    // Strong pull-up on kind 1 and the active adapter, programming level and
    // pulse on kind 0.
    EXPECT_EQ(RavoTrelLevel(session, 0, 1, 0), c.pullup);
    EXPECT_EQ(RavoTouchBit(session, 1), 1) << "the next slot ends the level";
    EXPECT_EQ(RavoTrelLevel(session, 1, 0, 0), 0);
    EXPECT_EQ(RavoTrelLevel(session, 0, 3, 0), c.program);
    EXPECT_EQ(RavoTrelLevel(session, 0, 0, 0), 0);
    EXPECT_EQ(RavoTrelLevel(session, 0, 2, 0), c.heldLow);
    EXPECT_EQ(RavoTouchByte(session, 0xFF), 0xFF);
    EXPECT_EQ(RavoProgramPulse(session), c.pulse);
    EXPECT_EQ(RavoTouchReset(session), 0);

    EXPECT_EQ(RavoEndSession(session), 1);
    EXPECT_EQ(RavoValidSession(session), 0);
}

TEST_P(AdapterModelTest, WithADevice) {
    const ModelCase &c = GetParam();
    VirtualBus bus(c.model, true);
    const int32_t session = StartSession(c.portType);
    ASSERT_NE(session, 0);
    ASSERT_EQ(RavoPortSetup(session), 1);

    RavoAdapterRecord record{};
    EXPECT_EQ(RavoGetAdapterSpec(session, &record), 1);
    if (c.portType == RAVO_PORT_TYPE_SERIAL) {
        EXPECT_EQ(record.abilities, 0) << "the serial driver leaves the fields of the fast one alone";
        EXPECT_EQ(record.lineRate, 0u);
    }
    if (c.kind == 0) {
        EXPECT_EQ(record.variant, 2);
        EXPECT_STREQ(record.text, "SERPAS/SERPROG,SERCAB,com");
    } else {
        EXPECT_STREQ(record.text, c.text);
    }

    // Read-number command, then eight read bytes: the device's number.
    EXPECT_EQ(RavoTouchReset(session), 1);
    uint8_t block[9] = {0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(RavoBlockStream(session, block, 9), 9);
    const auto rom = NumberOnlyDevice().deviceSpec.rom;
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 9), std::vector<uint8_t>(rom.begin(), rom.end()));
    // The same by single bytes.
    EXPECT_EQ(RavoTouchReset(session), 1);
    EXPECT_EQ(RavoTouchByte(session, 0x33), 0x33);
    EXPECT_EQ(RavoTouchByte(session, 0xFF), rom[0]);
    EXPECT_EQ(RavoEndSession(session), 1);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, AdapterModelTest, ::testing::ValuesIn(kModels),
                         [](const auto &info) { return std::string(info.param.name); });

// A device is attached here, yet without an adapter it must not be reached: the session starts,
// but the calls that need a set-up port fail.
TEST(NoAdapter, SetUpFindsNothing) {
    VirtualBus bus(trelsim::AdapterModel::None, true);
    const int32_t session = StartSession();
    ASSERT_NE(session, 0) << "the port itself opens";
    EXPECT_EQ(RavoPortSetup(session), 0);
    EXPECT_EQ(RavoSetup(session), 3);
    RavoAdapterRecord record{};
    EXPECT_EQ(RavoGetAdapterSpec(session, &record), RAVO_E_PORT);
    EXPECT_EQ(RavoTouchReset(session), RAVO_E_PORT);
    EXPECT_EQ(RavoEndSession(session), 1);
}

TEST(VirtualPort, OneClientAtATime) {
    VirtualBus bus(trelsim::AdapterModel::Passive, false);
    const int32_t session = StartSession();
    ASSERT_EQ(RavoPortSetup(session), 1);
    // Port 3 names the same socket: the server refuses a second client.
    setenv("RAVO_COM3", getenv(("RAVO_COM" + std::to_string(kPort)).c_str()), 1);
    // The refusal already shows when the session is started. Once the first session has ended, the
    // same call succeeds.
    EXPECT_EQ(RavoExtendedStartSession(3, RAVO_PORT_TYPE_SERIAL, nullptr), 0);
    EXPECT_EQ(RavoEndSession(session), 1);
    const int32_t other = RavoExtendedStartSession(3, RAVO_PORT_TYPE_SERIAL, nullptr);
    EXPECT_NE(other, 0);
    EXPECT_EQ(RavoPortSetup(other), 1);
    EXPECT_EQ(RavoEndSession(other), 1);
    // Later tests in this process must not find port 3 naming a socket that is gone.
    unsetenv("RAVO_COM3");
}

// The version is asked for by port type, so neither a bus nor a session is needed.
TEST(DriverVersion, ThroughTheLibrary) {
    char text[64] = {};
    EXPECT_EQ(RavoGetTypeVersion(RAVO_PORT_TYPE_SERIAL, text), 1);
    EXPECT_STREQ(text, "COM SERPROG V3.11 7/1/99 (RAVOSER.DLL)");
}

// A path that cannot be opened gives no session at all, whereas a missing adapter is noticed only
// at set-up.
TEST(MissingPort, NoSession) {
    setenv("RAVO_COM4", "/nonexistent/port", 1);
    EXPECT_EQ(RavoExtendedStartSession(4, RAVO_PORT_TYPE_SERIAL, nullptr), 0);
    unsetenv("RAVO_COM4");
}

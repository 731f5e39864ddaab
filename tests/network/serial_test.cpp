// End to end through ravoser (port type 1) on the virtual serial port: the
// adapter model and the devices served on a socket by the in-process server.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sim/server.h"
#include "support/slot_bus.h"

namespace nettest {
namespace {

// Checks search, packets, programming and memory copies through a session that reaches its devices
// over a socket. A test describes its devices, start() brings up the server and then opens the
// session on it, makeCurrent() picks a device and the library calls follow. What was written is
// compared with the server's snapshot of device memory, which does not pass through the library.
// Tests that need several adapters call TearDown() and start() again for each case.
constexpr int16_t kSerialPortType = 1;
constexpr int16_t kPort = 1;

class SerialTest : public ::testing::Test {
  protected:
    void start(trelsim::AdapterModel adapter, const std::vector<trelsim::DeviceSpec> &devices) {
        trelsim::BusDescription description;
        description.adapter = adapter;
        for (const auto &deviceSpec : devices) description.devices.push_back({deviceSpec, {}});
        server_ = std::make_unique<trelsim::Server>(description);
        // The process id keeps test processes that run at the same time off each other's socket.
        socket_ = "/tmp/ravo-network-" + std::to_string(getpid()) + ".sock";
        server_->listen(socket_);
        server_->start();
        // Has to be set before the session starts, since port 1 is opened through the path given
        // here; the server already listens by then.
        setenv("RAVO_COM1", socket_.c_str(), 1);
        state_.assign(RAVO_STATE_SIZE_WITH_JOBS, 0);
        handle_ = RavoExtendedStartSession(kPort, kSerialPortType, nullptr);
        ASSERT_NE(handle_, 0);
        // A handle below 0 is a failure as well, so being other than 0 is not enough.
        ASSERT_GT(handle_, 0);
    }

    void TearDown() override {
        // Tests also call this between two cases, and before the first one, when nothing has been
        // started yet. The session ends while the server still answers.
        if (handle_ > 0) RavoEndSession(handle_);
        if (server_) server_->stop();
        unlink(socket_.c_str());
    }

    void makeCurrent(const trelsim::Rom &rom) {
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = rom[i];
        ASSERT_EQ(RavoRom(handle_, state_.data(), number), 1);
    }

    trelsim::Rom current() {
        int16_t number[8] = {};
        EXPECT_EQ(RavoRom(handle_, state_.data(), number), 1);
        trelsim::Rom rom{};
        for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(number[i]);
        return rom;
    }

    static trelsim::DeviceSpec device(uint8_t family, uint64_t serial, uint8_t fill = 0xFF) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = MakeRom(family, serial);
        deviceSpec.memory.assign(trelsim::DataMemorySize(family), fill);
        return deviceSpec;
    }

    // Reads the server's copy of the device, so a write is checked without relying on a library
    // read.
    uint8_t memoryByte(int index, size_t address) {
        return server_->snapshot().devices.at(index).deviceSpec.memory.at(address);
    }

    std::unique_ptr<trelsim::Server> server_;
    std::string socket_;
    std::vector<uint8_t> state_;
    int32_t handle_ = 0;
};

TEST_F(SerialTest, SearchFindsEveryDeviceInTreeOrder) {
    std::vector<trelsim::DeviceSpec> devices;
    for (uint64_t serial : {0x01ull, 0x02ull, 0x800000000000ull, 0x0F0Full}) devices.push_back(device(0x0C, serial));
    devices.push_back(device(0x0B, 0x123456789ABC));
    devices.push_back(device(0x0B, 0x123456789ABD));
    start(trelsim::AdapterModel::Passive, devices);
    auto key = [](const trelsim::Rom &rom) {
        uint64_t k = 0;
        for (int n = 0; n < 64; ++n) k = (k << 1) | ((rom[n / 8] >> (n % 8)) & 1);
        return k;
    };
    std::vector<trelsim::Rom> expected;
    for (const auto &deviceSpec : devices) expected.push_back(deviceSpec.rom);
    std::sort(expected.begin(), expected.end(), [&](auto &a, auto &b) { return key(a) < key(b); });

    std::vector<trelsim::Rom> found;
    // The limit of 10 is above the six devices, so it only matters if the search does not end.
    for (int32_t r = RavoFirst(handle_, state_.data()); r == 1 && found.size() < 10; r = RavoNext(handle_, state_.data()))
        found.push_back(current());
    EXPECT_EQ(found, expected);
}

TEST_F(SerialTest, SelectionAndPacketsRoundTrip) {
    start(trelsim::AdapterModel::Passive, {device(0x0C, 0x42, 0x00), device(0x1A, 0x43, 0x00)});
    for (const uint8_t family : {0x0C, 0x1A}) {
        makeCurrent(MakeRom(family, family == 0x0C ? 0x42 : 0x43));
        EXPECT_EQ(RavoAccess(handle_, state_.data()), 1);
        EXPECT_EQ(RavoStrongAccess(handle_, state_.data()), 1);
        // The empty packet is a success with result 0. The read below offers room for 508 bytes
        // each time, so the length returned has to come from the packet itself.
        for (const int length : {0, 30, 508}) {
            SCOPED_TRACE(std::to_string(family) + " length " + std::to_string(length));
            const auto data = Pattern(length, 0x21);
            ASSERT_EQ(RavoWritePacket(handle_, state_.data(), 0, data.data(), static_cast<int16_t>(length)), length);
            std::vector<uint8_t> out(508);
            ASSERT_EQ(RavoReadPacket(handle_, state_.data(), 0, out.data(), 508), length);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + length), data);
        }
    }
}

TEST_F(SerialTest, ShortEchoIsATransferFailure) {
    auto deviceSpec = device(0x0C, 0x42);
    const auto packet = PacketBytes(0, Pattern(20, kPatternSeed));
    // A valid packet is already stored, so a failed read can come only from the injected fault.
    std::copy(packet.begin(), packet.end(), deviceSpec.memory.begin());
    start(trelsim::AdapterModel::Passive, {deviceSpec});
    makeCurrent(deviceSpec.rom);
    trelsim::EchoFault fault;
    fault.kind = trelsim::EchoFaultKind::Drop;
    // The position counts eight characters to a byte, so 96 characters are twelve bytes' worth of
    // traffic.
    fault.atCharacter = 8 * 12;  // in the page data, after reset, selection and command
    server_->injectEchoFault(fault);
    std::vector<uint8_t> out(20);
    EXPECT_EQ(RavoReadPacket(handle_, state_.data(), 0, out.data(), 20), RAVO_E_TRANSFER);
    EXPECT_EQ(RavoReadPacket(handle_, state_.data(), 0, out.data(), 20), 20) << "the port recovers";
}

TEST_F(SerialTest, EpromProgrammingNeedsAProgrammingAdapter) {
    struct Case {
        trelsim::AdapterModel adapter;
        int32_t expected;
        uint8_t heldAfter;
    };
    for (const Case &c : {Case{trelsim::AdapterModel::Programmer, 1, 0x5A},
                          Case{trelsim::AdapterModel::Passive, RAVO_E_TRANSFER, 0xFF}}) {
        SCOPED_TRACE(trelsim::AdapterModelName(c.adapter));
        TearDown();
        const auto deviceSpec = device(0x0B, 0x99);
        start(c.adapter, {deviceSpec});
        makeCurrent(deviceSpec.rom);
        int16_t bits = 8;
        // 0x5A on an erased byte has four bits to clear. Without a programming adapter the call
        // fails and the byte stays 0xFF.
        EXPECT_EQ(RavoProgramByte(handle_, state_.data(), 0x5A, 70, 0, &bits, 0), c.expected);
        EXPECT_EQ(memoryByte(0, 70), c.heldAfter);
    }
}

// The EEPROM types copy under the strong pull-up: the adapters that have
// one give it, and a device powered from the bus line alone is written; an
// adapter without one refuses before any copy starts, whatever powers the
// device. NVRAM needs no pull-up.
TEST_F(SerialTest, EepromCopiesRunUnderTheStrongPullupOfAdaptersThatHaveOne) {
    struct Case {
        trelsim::AdapterModel adapter;
        uint8_t family;
        bool busPowered;
        int32_t expected;
    };
    // The 20 is the number of data bytes written. The last row keeps the passive adapter and a
    // bus-powered device and changes only the family, which ties the refusal to the EEPROM types.
    const Case cases[] = {
        {trelsim::AdapterModel::Powered, 0x23, true, 20},
        {trelsim::AdapterModel::Powered, 0x21, true, 20},
        {trelsim::AdapterModel::Powered, 0x14, true, 20},
        {trelsim::AdapterModel::PoweredRtsLow, 0x21, true, 20},
        {trelsim::AdapterModel::Passive, 0x23, true, RAVO_E_UNSUPPORTED},
        {trelsim::AdapterModel::Passive, 0x21, false, RAVO_E_UNSUPPORTED},
        {trelsim::AdapterModel::Programmer, 0x14, false, RAVO_E_UNSUPPORTED},
        {trelsim::AdapterModel::Passive, 0x0C, true, 20},
    };
    const auto data = Pattern(20, 0x37);
    const auto packet = PacketBytes(0, data);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(trelsim::AdapterModelName(c.adapter)) + ", family " + std::to_string(c.family) +
                     (c.busPowered ? ", bus-powered" : ""));
        TearDown();
        // The fill of 0x00 differs from the packet, so a copy that did start would show up in the
        // comparison below.
        auto deviceSpec = device(c.family, 0x77, 0x00);
        deviceSpec.busPowered = c.busPowered;
        start(c.adapter, {deviceSpec});
        makeCurrent(deviceSpec.rom);
        EXPECT_EQ(RavoWritePacket(handle_, state_.data(), 0, data.data(), 20), c.expected);
        const auto memory = server_->snapshot().devices.at(0).deviceSpec.memory;
        const std::vector<uint8_t> stored(memory.begin(), memory.begin() + packet.size());
        // A positive result means the packet is stored whole; a refusal must leave each of those
        // bytes at the fill value.
        EXPECT_EQ(stored, c.expected > 0 ? packet : std::vector<uint8_t>(packet.size(), 0x00));
    }
}

}  // namespace
}  // namespace nettest

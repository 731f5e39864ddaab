// The control socket of a served bus: requests that attach, detach, raise an
// alarm, save and list, each answered by one line; every malformed or refused
// line is answered with the field at fault and leaves the bus as it was; a
// device detached in the middle of a read is gone from the line.
#include "sim/control_socket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol_client.h"

namespace trelsim {
namespace {

using test::ControlClient;
using test::ProtocolClient;
using test::SlotBytes;
using test::Slots;
namespace proto = protocol;

// NVRAM of 512 bytes whose first bytes are 11 22 33 ...; the CRC-8 of the
// number is 3C.
constexpr char kNvramRom[] = "06A1B2C3D4E5F63C";

class ControlSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<Server>(ParseBusDescription(
            R"({"devices": [{"rom": "06A1B2C3D4E5F6", "memory": "112233445566778899AABBCCDDEEFF00"}]})", "test"));
        server_->listen(portPath_);
        server_->start();
        control_ = std::make_unique<ControlSocket>(*server_, [this] {
            ++saves_;
            return std::string("/saved/here.json");
        });
        control_->listen(controlPath_);
        control_->start();
    }
    void TearDown() override {
        control_->stop();
        server_->stop();
    }

    std::string busNow() const { return FormatBusDescription(server_->snapshot()); }

    const std::string portPath_ = test::TemporarySocketPath("control-port");
    const std::string controlPath_ = test::TemporarySocketPath("control");
    std::unique_ptr<Server> server_;
    std::unique_ptr<ControlSocket> control_;
    int saves_ = 0;
};

struct Refusal {
    const char *name;
    std::string line;
    const char *error;  // what the answer's error names
};

const Refusal kRefusals[] = {
    {"NotJson", "attach 06", "not valid JSON"},
    {"Empty", "", "not valid JSON"},
    {"TrailingText", R"({"op": "devices"} x)", "not valid JSON"},
    {"NotUtf8", "{\"op\": \"detach\", \"rom\": \"\xC3\x28\"}", "not valid JSON"},
    {"NotAnObject", R"(["attach"])", "a request must be a JSON object"},
    {"NoOp", R"({"rom": "06A1B2C3D4E5F6"})", "op: missing"},
    {"OpNotAString", R"({"op": 3})", "op: must be a string"},
    {"UnknownOp", R"({"op": "explode"})", "op: unknown operation \"explode\""},
    {"RepeatedKey", R"({"op": "detach", "op": "devices"})", "op: given twice"},
    {"TooDeep", R"({"op": "attach", "device": {"rom": [[[[[[[[1]]]]]]]]}})", "nested deeper than 8 levels"},
    {"TooLong", R"({"op": "devices", "pad": ")" + std::string(kMaxControlLine, 'x') + "\"}", "line: longer than 65536"},
    {"UnknownKey", R"({"op": "devices", "all": true})", "all: unknown key"},
    {"AttachWithoutDevice", R"({"op": "attach"})", "device: missing"},
    {"DeviceNotAnObject", R"({"op": "attach", "device": "06A1B2C3D4E5F6"})", "device: must be an object"},
    {"DeviceWithoutRom", R"({"op": "attach", "device": {"memory": "00"}})", "device.rom: missing"},
    {"DeviceRomNotHex", R"({"op": "attach", "device": {"rom": "06A1B2C3D4E5FG"}})", "device.rom: not hex"},
    {"DeviceRomShort", R"({"op": "attach", "device": {"rom": "06A1"}})", "device.rom: must be 14 or 16 hex digits"},
    {"DeviceRomWrongCheck", R"({"op": "attach", "device": {"rom": "0C102030405060CE"}})", "device.rom: 0C102030405060CE: check code"},
    {"DeviceFamilyZero", R"({"op": "attach", "device": {"rom": "00102030405060"}})", "family code 00"},
    {"DeviceMemoryTooLong", R"({"op": "attach", "device": {"rom": "08000000000001", "memory": ")" +
                                std::string(258, '0') + "\"}}", "device.memory: 129 bytes"},
    {"DeviceUnknownKey", R"({"op": "attach", "device": {"rom": "0C102030405060", "colour": 1}})", "device.colour: unknown key"},
    {"DeviceAlreadyOnTheBus", R"({"op": "attach", "device": {"rom": "06A1B2C3D4E5F6"}})",
     "rom: 06A1B2C3D4E5F63C is already on the bus"},
    {"DetachWithoutRom", R"({"op": "detach"})", "rom: missing"},
    {"DetachRomNotAString", R"({"op": "detach", "rom": 6})", "rom: must be a hex string"},
    {"DetachNoSuchDevice", R"({"op": "detach", "rom": "0C102030405060"})", "rom: no device 0C102030405060CD on the bus"},
    {"AlarmWithoutOn", R"({"op": "alarm", "rom": "06A1B2C3D4E5F6"})", "on: missing"},
    {"AlarmOnNotABoolean", R"({"op": "alarm", "rom": "06A1B2C3D4E5F6", "on": 1})", "on: must be true or false"},
    {"AlarmBadRomBeforeOn", R"({"op": "alarm", "rom": "06", "on": true})", "rom: must be 14 or 16 hex digits"},
    {"AlarmNoSuchDevice", R"({"op": "alarm", "rom": "0C102030405060", "on": true})", "rom: no device"},
    {"SaveWithAKey", R"({"op": "save", "path": "/etc/passwd"})", "path: unknown key"},
};

// Each refused line gets one answer line naming the field, and the bus, the
// port and the control connection stay as they were.
TEST_F(ControlSocketTest, MalformedAndRefusedLinesChangeNothing) {
    ControlClient client(controlPath_);
    ASSERT_TRUE(client.connected());
    const std::string before = busNow();
    for (const Refusal &refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        const std::string answer = client.request(refusal.line);
        const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << answer;
        ASSERT_TRUE(parsed.contains("error")) << answer;
        EXPECT_FALSE(parsed.contains("ok"));
        EXPECT_NE(parsed["error"].get<std::string>().find(refusal.error), std::string::npos) << answer;
        EXPECT_EQ(busNow(), before);
    }
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(client.request(R"({"op": "devices"})"), R"({"ok":true,"devices":[{"rom":"06A1B2C3D4E5F63C","alarm":false}]})");
}

// Good lines, several sent at once: each is answered, in order, and acts.
TEST_F(ControlSocketTest, RequestsActAndAreAnsweredInOrder) {
    ControlClient client(controlPath_);
    ASSERT_TRUE(client.send(R"({"op": "attach", "device": {"rom": "0C102030405060", "memory": "0102", "alarm": true}})"
                            "\n"
                            R"({"op": "alarm", "rom": "06A1B2C3D4E5F63C", "on": true})"
                            "\r\n"
                            R"({"op": "save"})"
                            "\n"
                            R"({"op": "devices"})"
                            "\n"));
    EXPECT_EQ(client.answer(), R"({"ok":true,"rom":"0C102030405060CD"})");
    EXPECT_EQ(client.answer(), R"({"ok":true,"rom":"06A1B2C3D4E5F63C","alarm":true})");
    EXPECT_EQ(client.answer(), R"({"ok":true,"path":"/saved/here.json"})");
    EXPECT_EQ(client.answer(), R"({"ok":true,"devices":[{"rom":"06A1B2C3D4E5F63C","alarm":true},)"
                               R"({"rom":"0C102030405060CD","alarm":true}]})");
    EXPECT_EQ(saves_, 1);
    const BusDescription now = server_->snapshot();
    ASSERT_EQ(now.devices.size(), 2u);
    const std::vector<uint8_t> &memory = now.devices[1].deviceSpec.memory;
    ASSERT_GE(memory.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 3), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));

    // The last line, without its end of line.
    ASSERT_TRUE(client.send(R"({"op": "detach", "rom": "06A1B2C3D4E5F6"})"));
    client.endSending();
    EXPECT_EQ(client.answer(), R"({"ok":true,"rom":"06A1B2C3D4E5F63C"})");
    EXPECT_EQ(server_->snapshot().devices.size(), 1u);
}

TEST_F(ControlSocketTest, SocketIsOwnerOnly) {
    struct stat socket;
    ASSERT_EQ(::lstat(controlPath_.c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
}

// A device detached in the middle of a read leaves the line at once: the
// rest of the read is all ones, as from no device, and no device answers the
// next reset. Attached again, it answers from the next reset on.
TEST_F(ControlSocketTest, DeviceDetachedMidReadIsGoneFromTheLine) {
    ProtocolClient port(portPath_);
    ASSERT_EQ(port.hello().status, proto::kStatusDone);
    ControlClient control(controlPath_);
    ASSERT_TRUE(port.resetWithPresence());
    // Match ROM with the number, read memory from address 0.
    port.exchange(Slots({0x55, 0x06, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x3C, 0xF0, 0x00, 0x00}));
    EXPECT_EQ(SlotBytes(port.exchange(Slots({0xFF, 0xFF, 0xFF, 0xFF}))), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    ASSERT_EQ(control.request(R"({"op": "detach", "rom": "06A1B2C3D4E5F6"})"), R"({"ok":true,"rom":"06A1B2C3D4E5F63C"})");
    EXPECT_EQ(SlotBytes(port.exchange(Slots({0xFF, 0xFF, 0xFF, 0xFF}))), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(port.resetWithPresence());

    ASSERT_EQ(control.request(R"({"op": "attach", "device": {"rom": "06A1B2C3D4E5F6", "memory": "55"}})"),
              R"({"ok":true,"rom":"06A1B2C3D4E5F63C"})");
    EXPECT_EQ(SlotBytes(port.exchange(Slots({0xFF}))), (std::vector<uint8_t>{0xFF})) << "it waits for a reset";
    ASSERT_TRUE(port.resetWithPresence());
    port.exchange(Slots({0x55, 0x06, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x3C, 0xF0, 0x00, 0x00}));
    EXPECT_EQ(SlotBytes(port.exchange(Slots({0xFF, 0xFF}))), (std::vector<uint8_t>{0x55, 0xFF}));
}

}  // namespace
}  // namespace trelsim

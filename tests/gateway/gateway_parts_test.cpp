// The gateway's parts that need no broker: broker URLs, topic names, base64,
// the event queue's bound, device prefixes, the password file and the
// home-automation discovery messages.
#include <gtest/gtest.h>

#include <fstream>

#include "base64.h"
#include "broker_url.h"
#include "device_number.h"
#include "discovery.h"
#include "event_queue.h"
#include "fake_bus.h"
#include "password_file.h"
#include "tests/common/temporary_directory.h"
#include "topics.h"

namespace {

using namespace ravo_gateway;

struct UrlCase {
    const char *text;
    bool tls;
    const char *host;
    int port;
    const char *path;
};

TEST(BrokerUrl, TakesTheFormsOfTheDocumentation) {
    const UrlCase cases[] = {
        {"mqtt://localhost", false, "localhost", 1883, ""},
        {"mqtts://broker.example:9000", true, "broker.example", 9000, ""},
        {"mqtts://broker.example", true, "broker.example", 8883, ""},
        {"mqtt://127.0.0.1:1884/", false, "127.0.0.1", 1884, ""},
        {"mqtt://[::1]:1885/ravo/host-1", false, "::1", 1885, "ravo/host-1"},
        {"mqtt://[::1]", false, "::1", 1883, ""},
        {"mqtt://broker/site/ravo/h", false, "broker", 1883, "site/ravo/h"},
    };
    for (const UrlCase &c : cases) {
        SCOPED_TRACE(c.text);
        BusResult<BrokerUrl> url = ParseBrokerUrl(c.text);
        ASSERT_TRUE(url.ok()) << url.error().text;
        EXPECT_EQ(url.value().tls, c.tls);
        EXPECT_EQ(url.value().host, c.host);
        EXPECT_EQ(url.value().port, c.port);
        EXPECT_EQ(url.value().path, c.path);
    }
}

TEST(BrokerUrl, RefusesOtherFormsAndCredentials) {
    const char *refused[] = {"http://broker", "broker:1883", "mqtt://", "mqtt://:1883", "mqtt://host:",
                             "mqtt://host:0", "mqtt://host:65536", "mqtt://host:12a", "mqtt://user:secret@host",
                             "mqtt://[::1", "mqtt://[::1]x", "mqtt://[zz]", "mqtt://ho st", "mqtt://host;rm"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        BusResult<BrokerUrl> url = ParseBrokerUrl(text);
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error().category, ErrorCategory::BadArgument);
        EXPECT_EQ(url.error().text.find("secret"), std::string::npos);
    }
}

TEST(Topics, SegmentsHoldOnlySafeCharacters) {
    EXPECT_TRUE(IsTopicSegment("host1"));
    EXPECT_TRUE(IsTopicSegment("a.b_c-D"));
    EXPECT_TRUE(IsTopicSegment(std::string(64, 'x')));
    const std::string unsafe[] = {"", "a/b", "+", "#", "a b", "a+", "\xC3\xA9", std::string(65, 'x'), std::string("a\0b", 3)};
    for (const std::string &bad : unsafe)
        EXPECT_FALSE(IsTopicSegment(bad)) << bad;
    EXPECT_TRUE(CheckTopicPrefix("ravo").ok());
    EXPECT_TRUE(CheckTopicPrefix("site/floor-2/ravo").ok());
    for (const char *bad : {"", "/ravo", "ravo/", "a//b", "a/+/b", "a/#"}) EXPECT_FALSE(CheckTopicPrefix(bad).ok()) << bad;
    EXPECT_FALSE(CheckTopicPrefix(std::string(129, 'a')).ok());
    EXPECT_FALSE(CheckGatewayName("a/b").ok());
}

TEST(Topics, NameFromHostNameReplacesUnsafeCharacters) {
    EXPECT_EQ(NameFromHostName("host.example.com"), "host.example.com");
    EXPECT_EQ(NameFromHostName("my host#1/+"), "my-host-1--");
    EXPECT_EQ(NameFromHostName(""), "host");
    EXPECT_EQ(NameFromHostName(std::string(100, 'h')), std::string(64, 'h'));
}

TEST(Topics, LayOutTheTreeUnderTheRoot) {
    Topics topics("site/ravo", "h1");
    const Rom rom{0x0C, 0x01, 0, 0, 0, 0, 0, 0xAB};
    EXPECT_EQ(topics.state(), "site/ravo/h1/state");
    EXPECT_EQ(topics.stateDetail(), "site/ravo/h1/state/detail");
    EXPECT_EQ(topics.devices(), "site/ravo/h1/devices");
    EXPECT_EQ(topics.device(rom), "site/ravo/h1/device/0C010000000000AB");
    EXPECT_EQ(topics.event(), "site/ravo/h1/event");
    EXPECT_EQ(topics.requestFilter(), "site/ravo/h1/request/+");
    EXPECT_EQ(topics.request("read"), "site/ravo/h1/request/read");
    EXPECT_EQ(topics.response("read"), "site/ravo/h1/response/read");
    EXPECT_EQ(topics.RequestOperation("site/ravo/h1/request/read"), "read");
    EXPECT_EQ(topics.RequestOperation("site/ravo/h1/request/a/b"), std::nullopt);
    EXPECT_EQ(topics.RequestOperation("site/ravo/h1/request/"), std::nullopt);
    EXPECT_EQ(topics.RequestOperation("site/ravo/h1/response/read"), std::nullopt);
    EXPECT_EQ(topics.RequestOperation("site/ravo/h2/request/read"), std::nullopt);
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto &[plain, coded] : vectors) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Encode(bytes), coded);
        EXPECT_EQ(Base64Decode(coded), bytes) << coded;
    }
}

TEST(Base64, RefusesTextThatIsNotCanonical) {
    for (const char *bad : {"Zg=", "Zg=a", "Z===", "Zh==", "Zm9=", "Zm9v!A==", "=Zg=", "Zg==Zg==", "Zm 9v", "Zm9v\n"})
        EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

TEST(EventQueue, KeepsTheNewestAndCountsTheDropped) {
    EventQueue queue(3);
    for (int i = 1; i <= 5; ++i) queue.Push(std::to_string(i));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(queue.front(), "3");
    queue.pop();
    queue.Push("6");
    EXPECT_EQ(queue.dropped(), 2u);
}

TEST(DeviceNumber, ResolvesAUniquePrefixInAnyCase) {
    const Rom a{0x0C, 0x01, 0, 0, 0, 0, 0, 0xAA};
    const Rom b{0x0C, 0x02, 0, 0, 0, 0, 0, 0xBB};
    const Rom c{0x1A, 0x01, 0, 0, 0, 0, 0, 0xCC};
    const std::vector<Rom> present{a, b, c};
    EXPECT_EQ(ResolveDevice("1a", present).value(), c);
    EXPECT_EQ(ResolveDevice("0C02", present).value(), b);
    EXPECT_EQ(ResolveDevice("0C010000000000AA", present).value(), a);
    EXPECT_EQ(ResolveDevice("0C", present).error().category, ErrorCategory::BadArgument);
    EXPECT_EQ(ResolveDevice("0D", present).error().category, ErrorCategory::NoDevice);
    for (const char *bad : {"", "0x0C", "0C-", "0C010000000000AA0"})
        EXPECT_EQ(ResolveDevice(bad, present).error().category, ErrorCategory::BadArgument) << bad;
}

TEST(PasswordFile, TakesOneLineAndNeverQuotesIt) {
    testcommon::TemporaryDirectory dir("ravo-password");
    auto read = [&](const std::string &contents) {
        std::ofstream(dir.path() + "/password", std::ios::binary) << contents;
        return ReadPasswordFile(dir.path() + "/password");
    };
    EXPECT_EQ(read("s3cret\n").value(), "s3cret");
    EXPECT_EQ(read("s3cret\r\n").value(), "s3cret");
    EXPECT_EQ(read("s3cret").value(), "s3cret");
    for (const std::string &bad : {std::string(""), std::string("\n"), std::string("first\nsecond-line\n"),
                                  std::string(2000, 'p')}) {
        BusResult<std::string> password = read(bad);
        ASSERT_FALSE(password.ok());
        EXPECT_EQ(password.error().text.find("second-line"), std::string::npos);
        EXPECT_EQ(password.error().text.find("ppp"), std::string::npos);
    }
    EXPECT_FALSE(ReadPasswordFile(dir.path() + "/missing").ok());
}

TEST(Discovery, NamesTheGatewayAndEachDeviceThroughIt) {
    Topics topics("ravo", "h1");
    auto gatewayConfig = GatewayDiscovery("disc", topics, "h1", "1.0");
    EXPECT_EQ(gatewayConfig.topic, "disc/binary_sensor/ravo_h1/state/config");
    auto gatewayJson = nlohmann::json::parse(gatewayConfig.payload);
    EXPECT_EQ(gatewayJson["state_topic"], "ravo/h1/state");
    EXPECT_EQ(gatewayJson["payload_on"], "online");
    EXPECT_EQ(gatewayJson["payload_off"], "offline");

    DeviceInfo device = gatewaytest::FakeDevice(0x0C, 7);
    auto deviceConfig = DeviceDiscovery("disc", topics, device);
    EXPECT_EQ(deviceConfig.topic, "disc/binary_sensor/ravo_h1/" + RomText(device.rom) + "/config");
    auto deviceJson = nlohmann::json::parse(deviceConfig.payload);
    EXPECT_EQ(deviceJson["state_topic"], topics.device(device.rom));
    EXPECT_EQ(deviceJson["device_class"], "presence");
    EXPECT_EQ(deviceJson["availability_topic"], "ravo/h1/state");
    EXPECT_EQ(deviceJson["device"]["via_device"], gatewayJson["device"]["identifiers"][0]);
}

}  // namespace

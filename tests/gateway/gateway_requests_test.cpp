// Requests through a real broker to a gateway on a fake bus: every operation,
// every refusal (each answered, nothing changed, the gateway still running),
// MQTT 5 response topics and correlation data, one request at a time on the
// bus, deadlines and a full queue.
#include <gtest/gtest.h>

#include <thread>

#include "base64.h"
#include "device_number.h"
#include "gateway_fixture.h"

namespace gatewaytest {
namespace {

using nlohmann::json;
using ravo_gateway::Bytes;
using ravo_gateway::RomText;

Bytes BytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

class Requests : public GatewayFixture {
  protected:
    const DeviceInfo first = FakeDevice(0x0C, 1);
    const DeviceInfo second = FakeDevice(0x0C, 2);
    const DeviceInfo blank = FakeDevice(0x1A, 3, 8, "fake blank NVRAM");

    void SetUp() override {
        StartBroker();
        if (IsSkipped() || HasFatalFailure()) return;
        bus.Attach(first);
        bus.Attach(second);
        bus.Attach(blank, false);
        bus.PutFile(first.rom, "/INFO.1", BytesOf("hello"));
    }

    // Starts the gateway and waits until it shows the three devices.
    void Start(ravo_gateway::GatewayOptions options) {
        StartGateway(std::move(options));
        ASSERT_TRUE(Watcher().WaitForLatest(Topic("devices"), [](const ReceivedMessage &m) {
            return m.Json().is_array() && m.Json().size() == 3;
        }));
    }
    void Start(bool allowWrites) {
        auto options = Options();
        options.allowWrites = allowWrites;
        Start(options);
    }

    // Publishes a payload as it stands, with the case's name as correlation
    // data, and returns the answer carrying it.
    std::optional<json> Send(const std::string &operation, const std::string &payload, const std::string &label) {
        if (Watcher().Publish(Topic("request/" + operation), payload, false, std::nullopt, label) != 0)
            return std::nullopt;
        auto answer = Watcher().WaitFor([&](const ReceivedMessage &m) {
            return m.topic == Topic("response/" + operation) && m.correlation == label;
        });
        if (!answer) return std::nullopt;
        return answer->Json();
    }

    int AnswersWithId(const json &id) {
        int count = 0;
        for (const ReceivedMessage &m : Watcher().Messages())
            if (m.topic.rfind(Topic("response/"), 0) == 0 && m.Json().is_object() && m.Json()["id"] == id) ++count;
        return count;
    }
};

TEST_F(Requests, EveryOperationIsAnswered) {
    Start(true);
    const std::string a = RomText(first.rom), blankRom = RomText(blank.rom);

    auto list = Request("list", {});
    ASSERT_TRUE(list);
    ASSERT_EQ((*list)["devices"].size(), 3u);
    // In the order of the bus's search, which takes bit 0 of each byte first.
    EXPECT_EQ((*list)["devices"][0]["rom"], RomText(second.rom));
    EXPECT_EQ((*list)["devices"][1]["rom"], a);
    EXPECT_EQ((*list)["devices"][1]["family"], "0C");

    auto info = Request("info", {{"device", "0c01"}});
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["rom"], a);
    EXPECT_EQ((*info)["pages"], 16);
    EXPECT_EQ((*info)["freePages"], 14);  // the root directory and INFO.1
    EXPECT_EQ((*info)["description"], "fake NVRAM");

    auto ls = Request("ls", {{"device", "0C01"}});
    ASSERT_TRUE(ls);
    ASSERT_EQ((*ls)["entries"].size(), 1u);
    EXPECT_EQ((*ls)["entries"][0]["name"], "INFO.1");
    EXPECT_EQ((*ls)["entries"][0]["size"], 5);

    auto stat = Request("stat", {{"device", "0C01"}, {"path", "/INFO.1"}});
    ASSERT_TRUE(stat);
    EXPECT_EQ((*stat)["entry"]["extension"], 1);

    auto read = Request("read", {{"device", "0C01"}, {"path", "/INFO.1"}});
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["data"], "aGVsbG8=");  // "hello"
    EXPECT_EQ((*read)["size"], 5);

    // The fake's memory holds byte i at address i.
    auto dump = Request("dump", {{"device", "0C01"}, {"first", 1}, {"count", 2}});
    ASSERT_TRUE(dump);
    ASSERT_EQ((*dump)["pages"].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        Bytes expected;
        for (int j = 0; j < 32; ++j) expected.push_back(static_cast<uint8_t>((1 + i) * 32 + j));
        EXPECT_EQ((*dump)["pages"][i]["page"], 1 + i);
        EXPECT_EQ(ravo_gateway::Base64Decode((*dump)["pages"][i]["data"]), expected);
    }
    auto wholeDump = Request("dump", {{"device", blankRom}});
    ASSERT_TRUE(wholeDump);
    EXPECT_EQ((*wholeDump)["pages"].size(), 8u);

    auto written = Request("write", {{"device", "0C01"}, {"path", "/NOTE.1"}, {"data", "bm90ZQ=="}});
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["done"], true) << written->dump();
    EXPECT_EQ(bus.File(first.rom, "/NOTE.1"), BytesOf("note"));
    // The retained record follows the change.
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + a),
                                        [](const ReceivedMessage &m) { return m.Json()["freePages"] == 13; }));

    EXPECT_TRUE(Request("append", {{"device", "0C01"}, {"path", "/NOTE.1"}, {"data", "IQ=="}}));
    EXPECT_EQ(bus.File(first.rom, "/NOTE.1"), BytesOf("note!"));
    EXPECT_EQ((*Request("mkdir", {{"device", "0C01"}, {"path", "/SUB"}}))["done"], true);
    EXPECT_EQ((*Request("write", {{"device", "0C01"}, {"path", "/SUB/A.1"}, {"data", ""}}))["done"], true);
    EXPECT_EQ(bus.File(first.rom, "/SUB/A.1"), Bytes{});
    EXPECT_EQ((*Request("rename", {{"device", "0C01"}, {"path", "/NOTE.1"}, {"to", "MEMO.2"}}))["done"], true);
    EXPECT_EQ(bus.File(first.rom, "/MEMO.2"), BytesOf("note!"));
    EXPECT_EQ((*Request("remove", {{"device", "0C01"}, {"path", "/MEMO.2"}}))["done"], true);
    EXPECT_EQ(bus.File(first.rom, "/MEMO.2"), std::nullopt);
    EXPECT_EQ((*Request("mkdir", {{"device", "0C01"}, {"path", "/EMP"}}))["done"], true);
    EXPECT_EQ((*Request("rmdir", {{"device", "0C01"}, {"path", "/EMP"}}))["done"], true);

    // The bus's own errors come through with their category.
    auto unformatted = Request("ls", {{"device", "1A"}});
    ASSERT_TRUE(unformatted);
    EXPECT_EQ((*unformatted)["error"]["category"], "notFormatted");
    EXPECT_EQ((*unformatted)["error"]["code"], nullptr);
    auto missing = Request("read", {{"device", "0C01"}, {"path", "/NONE.1"}});
    EXPECT_EQ((*missing)["error"]["category"], "notFound");

    auto formatted = Request("format", {{"device", "1A"}, {"confirm", blankRom}});
    ASSERT_TRUE(formatted);
    EXPECT_EQ((*formatted)["done"], true) << formatted->dump();
    EXPECT_EQ((*Request("ls", {{"device", "1A"}}))["entries"], json::array());
}

struct Refused {
    const char *name;
    const char *operation;
    std::string payload;
    const char *category;
    json id;  // the id the answer carries
};

TEST_F(Requests, EveryRefusalIsAnsweredAndChangesNothing) {
    Start(true);
    const std::string secondRom = RomText(second.rom), blankRom = RomText(blank.rom);
    auto with = [](json fields) { fields["id"] = 9; return fields.dump(); };
    const Refused cases[] = {
        {"malformed JSON", "read", "{\"id\": 1, ", "badArgument", nullptr},
        {"not an object", "read", "[1, 2]", "badArgument", nullptr},
        {"empty payload", "list", "", "badArgument", nullptr},
        {"no id", "list", "{}", "badArgument", nullptr},
        {"fractional id", "list", "{\"id\": 1.5}", "badArgument", nullptr},
        {"object id", "list", "{\"id\": {\"a\": 1}}", "badArgument", nullptr},
        {"boolean id", "list", "{\"id\": true}", "badArgument", nullptr},
        {"id too long", "list", json{{"id", std::string(257, 'i')}}.dump(), "badArgument", nullptr},
        {"unknown operation", "erase", with({{"device", "0C01"}}), "unsupported", 9},
        {"no device", "read", with({{"path", "/INFO.1"}}), "badArgument", 9},
        {"device not a string", "info", with({{"device", 12}}), "badArgument", 9},
        {"device not hex", "info", with({{"device", "0G"}}), "badArgument", 9},
        {"device too long", "info", with({{"device", std::string(17, '0')}}), "badArgument", 9},
        {"device not on the bus", "info", with({{"device", "FF"}}), "noDevice", 9},
        {"device prefix of two", "info", with({{"device", "0C"}}), "badArgument", 9},
        {"no path", "read", with({{"device", "0C01"}}), "badArgument", 9},
        {"path not a string", "read", with({{"device", "0C01"}, {"path", 5}}), "badArgument", 9},
        {"path with a line end", "read", with({{"device", "0C01"}, {"path", "/A\n.1"}}), "badArgument", 9},
        {"path too long", "read", with({{"device", "0C01"}, {"path", "/" + std::string(300, 'A')}}),
         "badArgument", 9},
        {"path the bus refuses", "read", with({{"device", "0C01"}, {"path", "/TOOLONG.1"}}), "badArgument", 9},
        {"no data", "write", with({{"device", "0C01"}, {"path", "/INFO.1"}}), "badArgument", 9},
        {"data not base64", "write", with({{"device", "0C01"}, {"path", "/INFO.1"}, {"data", "***"}}),
         "badArgument", 9},
        {"data not a string", "append", with({{"device", "0C01"}, {"path", "/INFO.1"}, {"data", {1, 2}}}),
         "badArgument", 9},
        {"write the bus refuses", "write", with({{"device", "0C01"}, {"path", "/../ETC.1"}, {"data", "AA=="}}),
         "badArgument", 9},
        {"dump past the last page", "dump", with({{"device", "0C01"}, {"first", 16}}), "notFound", 9},
        {"dump of no pages", "dump", with({{"device", "0C01"}, {"count", 0}}), "badArgument", 9},
        {"dump from a negative page", "dump", with({{"device", "0C01"}, {"first", -1}}), "badArgument", 9},
        {"dump running past the end", "dump", with({{"device", "0C01"}, {"first", 10}, {"count", 10}}),
         "notFound", 9},
        {"dump count as text", "dump", with({{"device", "0C01"}, {"count", "2"}}), "badArgument", 9},
        {"rename without a new name", "rename", with({{"device", "0C01"}, {"path", "/INFO.1"}}), "badArgument", 9},
        {"format without confirmation", "format", with({{"device", "1A"}}), "badArgument", 9},
        {"format confirmed as another device", "format", with({{"device", "1A"}, {"confirm", secondRom}}),
         "badArgument", 9},
        {"format confirmed by a prefix", "format", with({{"device", "1A"}, {"confirm", "1A"}}), "badArgument", 9},
        {"format confirmed as true", "format", with({{"device", "1A"}, {"confirm", true}}), "badArgument", 9},
        {"payload above 64 KiB", "write",
         with({{"device", "0C01"}, {"path", "/INFO.1"}, {"data", std::string(65536, 'A')}}), "badArgument", nullptr},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = Send(c.operation, c.payload, c.name);
        ASSERT_TRUE(answer) << "no answer";
        EXPECT_EQ((*answer)["id"], c.id);
        EXPECT_EQ((*answer)["error"]["category"], c.category) << answer->dump();
        EXPECT_FALSE((*answer)["error"]["text"].get<std::string>().empty());
    }
    EXPECT_EQ(bus.changes(), 0);
    EXPECT_EQ(bus.File(first.rom, "/INFO.1"), BytesOf("hello"));
    auto list = Request("list", {});
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["devices"].size(), 3u);
}

TEST_F(Requests, ADeeplyNestedFieldIsIgnored) {
    Start(false);
    const std::string nested = std::string(20000, '[') + std::string(20000, ']');
    auto answer = Send("list", "{\"id\": 1, \"extra\": " + nested + "}", "nested");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["devices"].size(), 3u);
}

TEST_F(Requests, ChangesAreRefusedWithoutAllowWrites) {
    Start(false);
    const std::string blankRom = RomText(blank.rom);
    const std::pair<const char *, json> changes[] = {
        {"write", {{"device", "0C01"}, {"path", "/INFO.1"}, {"data", "AA=="}}},
        {"append", {{"device", "0C01"}, {"path", "/INFO.1"}, {"data", "AA=="}}},
        {"remove", {{"device", "0C01"}, {"path", "/INFO.1"}}},
        {"mkdir", {{"device", "0C01"}, {"path", "/SUB"}}},
        {"rmdir", {{"device", "0C01"}, {"path", "/SUB"}}},
        {"rename", {{"device", "0C01"}, {"path", "/INFO.1"}, {"to", "B.1"}}},
        {"format", {{"device", "1A"}, {"confirm", blankRom}}},
    };
    for (const auto &[operation, fields] : changes) {
        SCOPED_TRACE(operation);
        auto answer = Request(operation, fields);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["error"]["category"], "notAllowed");
    }
    EXPECT_EQ(bus.changes(), 0);
    EXPECT_EQ(bus.File(first.rom, "/INFO.1"), BytesOf("hello"));
    EXPECT_EQ((*Request("read", {{"device", "0C01"}, {"path", "/INFO.1"}}))["data"], "aGVsbG8=");
}

TEST_F(Requests, ResponseTopicAndCorrelationDataAreHonoured) {
    Start(false);
    ASSERT_TRUE(Watcher().Subscribe("client/7/#"));
    const std::string correlation("\x00\x01corr\xFF", 7);
    const json request = {{"id", "own-topic"}, {"device", "0C01"}, {"path", "/INFO.1"}};
    ASSERT_EQ(Watcher().Publish(Topic("request/read"), request.dump(), false, "client/7/answers", correlation), 0);
    auto answer = Watcher().WaitFor([](const ReceivedMessage &m) { return m.topic == "client/7/answers"; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->correlation, correlation);
    EXPECT_EQ(answer->Json()["id"], "own-topic");
    EXPECT_EQ(answer->Json()["data"], "aGVsbG8=");

    // A response topic no message can be published to, or one of the
    // gateway's own topics: the answer goes to ROOT/response/<op>.
    for (const char *topic : {"client/#", "ravo/test/state", "ravo/test/device/0C01", "$SYS/x"}) {
        SCOPED_TRACE(topic);
        const json request = {{"id", topic}, {"device", "0C01"}, {"path", "/INFO.1"}};
        ASSERT_EQ(Watcher().Publish(Topic("request/read"), request.dump(), false, std::string(topic)), 0);
        auto fallback = Watcher().WaitFor([&](const ReceivedMessage &m) {
            return m.topic == "ravo/test/response/read" && m.Json()["id"] == topic;
        });
        ASSERT_TRUE(fallback);
        EXPECT_FALSE(fallback->correlation);
    }
    for (const ReceivedMessage &m : Watcher().Messages(Topic("state"))) EXPECT_EQ(m.payload, "online");
    EXPECT_TRUE(Watcher().Messages(Topic("device/0C01")).empty());
    // Answered where asked, and only there.
    EXPECT_EQ(AnswersWithId("own-topic"), 0);
    EXPECT_EQ(Watcher().Messages("client/7/answers").size(), 1u);
}

TEST_F(Requests, RequestsRunOneAtATimeInTheirOrder) {
    Start(false);
    bus.SetDelay(std::chrono::milliseconds(30));
    for (int id = 1; id <= 10; ++id) {
        const json request = {{"id", id}, {"device", "0C01"}, {"path", "/INFO.1"}};
        ASSERT_EQ(Watcher().Publish(Topic("request/read"), request.dump()), 0);
    }
    ASSERT_TRUE(Watcher().WaitFor([](const ReceivedMessage &m) {
        return m.topic == "ravo/test/response/read" && m.Json()["id"] == 10;
    }));
    std::vector<int> order;
    for (const ReceivedMessage &m : Watcher().Messages(Topic("response/read"))) {
        EXPECT_EQ(m.Json()["data"], "aGVsbG8=");
        order.push_back(m.Json()["id"]);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(bus.mostAtOnce(), 1);
}

TEST_F(Requests, AnOverdueRequestIsAnsweredOnceWithATimeout) {
    auto options = Options();
    options.requestDeadline = std::chrono::milliseconds(300);
    Start(options);
    bus.SetDelay(std::chrono::milliseconds(1000));
    // "running" outlives its deadline on the bus, "waiting" in the queue.
    for (const char *id : {"running", "waiting"}) {
        const json request = {{"id", id}, {"device", "0C01"}, {"path", "/INFO.1"}};
        ASSERT_EQ(Watcher().Publish(Topic("request/read"), request.dump()), 0);
    }
    for (const char *id : {"running", "waiting"}) {
        auto answer = Watcher().WaitFor([&](const ReceivedMessage &m) {
            return m.topic == "ravo/test/response/read" && m.Json()["id"] == id;
        });
        ASSERT_TRUE(answer) << id;
        EXPECT_EQ(answer->Json()["error"]["category"], "timeout");
    }
    bus.SetDelay(std::chrono::milliseconds(0));
    // The next request, once the bus is free again, runs after the first
    // one's late result, which is not sent.
    for (int i = 0; i < 300 && !bus.idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto next = Request("read", {{"device", "0C01"}, {"path", "/INFO.1"}});
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["data"], "aGVsbG8=");
    EXPECT_EQ(AnswersWithId("running"), 1);
    EXPECT_EQ(AnswersWithId("waiting"), 1);
}

TEST_F(Requests, RequestsBeyondTheQueueAreAnsweredBusy) {
    auto options = Options();
    options.maxWaitingRequests = 2;
    Start(options);
    bus.SetDelay(std::chrono::milliseconds(200));
    for (int id = 1; id <= 6; ++id) {
        const json request = {{"id", id}, {"device", "0C01"}, {"path", "/INFO.1"}};
        ASSERT_EQ(Watcher().Publish(Topic("request/read"), request.dump()), 0);
    }
    int busy = 0, read = 0;
    for (int id = 1; id <= 6; ++id) {
        auto answer = Watcher().WaitFor([&](const ReceivedMessage &m) {
            return m.topic == "ravo/test/response/read" && m.Json()["id"] == id;
        });
        ASSERT_TRUE(answer) << id;
        if (answer->Json().contains("data")) ++read;
        if (answer->Json()["error"]["category"] == "busy") ++busy;
        EXPECT_EQ(AnswersWithId(id), 1);
    }
    EXPECT_GE(busy, 1);
    EXPECT_EQ(busy + read, 6);
}

}  // namespace
}  // namespace gatewaytest

// The gateway on a real port: ClientBus on a virtual bus served in the
// test's process, behind a real broker. Devices that come, go and raise
// their alarm appear as retained state and as events in order; every
// operation answers what the device memory holds by the format rules
// (nvram_image.h, tests/jobs); the refusals that need the client library
// and the bus answer with the client's categories and texts; a port that
// fails and comes back is reported and used again.
#include <gtest/gtest.h>

#include <thread>

#include "base64.h"
#include "client_bus.h"
#include "device_number.h"
#include "gateway_fixture.h"
#include "served_bus.h"
#include "tests/support/eprom_image.h"
#include "tests/support/memory_decoder.h"

namespace gatewaytest {
namespace {

using nlohmann::json;
using ravo_gateway::Base64Decode;
using ravo_gateway::Base64Encode;
using ravo_gateway::RomText;

// 16 pages of 32 bytes are the 512 bytes of the device description checked below. NvramImage and
// the page loops count in the same pages.
constexpr int kPages = 16;
constexpr size_t kMemory = kPages * 32;

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ from their neighbours, so that a shifted or swapped page shows in a
// comparison. Counting(60, 0x20) runs from 0x20 to 0x5B; past 0xFF the cast wraps to 0.
Bytes Counting(size_t count, uint8_t from) {
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(from + i));
    return bytes;
}

// The objects stand in a chain: the gateway holds a plain pointer to clientBus, and clientBus uses
// the port that served provides. SetUp builds the chain from the served end and TearDown takes it
// down from the gateway's. The gateway itself is started by Start(), which a test calls when its
// watcher is ready.
class VirtualBusGateway : public GatewayFixture {
  protected:
    // The second argument tells devices of one family apart and shows right after the family in
    // the number: nvram begins 0601, blank 0602. The search order expected below follows from
    // these values.
    const trelsim::Rom nvram = MakeRom(0x06, 1);
    const trelsim::Rom blank = MakeRom(0x06, 2);
    const trelsim::Rom eprom = MakeRom(0x13, 3);
    const trelsim::Rom plain = MakeRom(0x01, 4);
    const Bytes info = Counting(60, 0x20);  // three pages
    const Bytes data = Text("hello");
    const Bytes logged = Text("first entry");
    // Data and status memory come from one image, as the two have to agree for the add-file to be
    // open for appending.
    const jobtest::EpromImage epromImage = jobtest::EpromImage::WithOpenAddFile(0x13, "LOG ", Text("first entry"));

    trelsim::BusDescription Description() const {
        trelsim::BusDescription description;
        description.adapter = trelsim::AdapterModel::Programmer;  // EPROM is programmed through it
        // On nvram the root takes page 0, INFO.1 pages 1 to 3 (28 + 28 + 4 bytes) and DATA.2 page
        // 4. blank is erased throughout, so it has no directory header, and plain has no memory at
        // all. The order matters: the append check below finds the EPROM device at index 2.
        description.devices = {Device(nvram, NvramImage(kPages, {{"INFO", 1, info}, {"DATA", 2, data}})),
                               Device(blank, Bytes(kMemory, 0xFF)),
                               Device(eprom, epromImage.memory, epromImage.status), Device(plain, {})};
        return description;
    }

    void SetUp() override {
        StartBroker();
        // A skip or fatal failure inside StartBroker() returns from that function alone, so SetUp
        // has to look for it and stop here.
        if (IsSkipped() || HasFatalFailure()) return;
        // The bus is served first, so that its port is there before a client bus is made for it.
        served = std::make_unique<ServedBus>(Description());
        clientBus = std::make_unique<ravo_gateway::ClientBus>(ravo_client::PortChoice{ServedBus::kPort});
    }
    // The gateway goes first, since it works through the pointer to clientBus; then the client
    // bus, and last the bus whose port it uses.
    void TearDown() override {
        GatewayFixture::TearDown();
        clientBus.reset();
        served.reset();
    }

    // Returns once the retained list shows all four devices, so a test can name them in a request
    // at once. The short interval makes changes on the bus show quickly; a test that wants no
    // second look passes a long one.
    void Start(bool allowWrites = true, std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
        auto options = Options();
        options.allowWrites = allowWrites;
        options.interval = interval;
        StartGateway(options, clientBus.get());
        ASSERT_TRUE(Watcher().WaitForLatest(
            Topic("devices"), [](const ReceivedMessage &m) { return m.Json().size() == 4; }, 10s));
    }

    // With no answer the test is marked failed but goes on with an empty object, whose keys read
    // as null, so the checks after it fail rather than throw.
    json Answer(const std::string &operation, json fields) {
        std::optional<json> answer = Request(operation, std::move(fields));
        EXPECT_TRUE(answer) << operation << ": no answer";
        return answer.value_or(json::object());
    }

    // Reads the served device's bytes directly, past the gateway and the client library, and
    // decodes them by the rules of nvram_image.h. An error shared by the library's reading and
    // writing would still show here.
    DecodedNvram Decoded(const trelsim::Rom &rom) { return DecodeNvram(served->Memory(rom, kMemory)); }

    std::vector<json> Events() {
        std::vector<json> events;
        for (const ReceivedMessage &m : Watcher().Messages(Topic("event"))) events.push_back(m.Json());
        return events;
    }
    bool WaitForEvents(size_t count) {
        return Watcher()
            .WaitFor([&](const ReceivedMessage &m) { return m.topic == Topic("event") && m.Json()["seq"] == count; },
                     10s)
            .has_value();
    }

    std::unique_ptr<ServedBus> served;
    std::unique_ptr<ravo_gateway::ClientBus> clientBus;
};

TEST_F(VirtualBusGateway, DevicesThatComeAndGoAreRetainedStateAndEventsInOrder) {
    // The watcher listens before the start, so that the events of the first look are among those
    // it holds.
    Watcher();
    Start();
    ASSERT_TRUE(WaitForEvents(4));
    const trelsim::Rom later = MakeRom(0x06, 5);
    // From here on each change waits for its event before the next is made. That fixes the order
    // of the events, and an alarm set and cleared between two looks could otherwise pass unseen.
    served->server().attach(Device(later, NvramImage(kPages, {})));
    ASSERT_TRUE(WaitForEvents(5));
    ASSERT_TRUE(served->server().setAlarm(nvram, true));
    ASSERT_TRUE(WaitForEvents(6));
    ASSERT_TRUE(served->server().setAlarm(nvram, false));
    ASSERT_TRUE(WaitForEvents(7));
    ASSERT_TRUE(served->server().detach(plain));
    ASSERT_TRUE(WaitForEvents(8));

    const std::vector<json> events = Events();
    // Four present events from the first look, then one for each of the four changes: arrived,
    // alarm, alarm-cleared and left.
    ASSERT_EQ(events.size(), 8u);
    std::vector<std::string> kinds;
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["seq"], i + 1);
        kinds.push_back(events[i]["event"].get<std::string>() + " " + events[i]["rom"].get<std::string>());
    }
    // The first look finds the four in the order of the bus's search.
    const std::vector<std::string> expected = {
        "present " + RomText(nvram), "present " + RomText(blank),  "present " + RomText(plain),
        "present " + RomText(eprom), "arrived " + RomText(later),  "alarm " + RomText(nvram),
        "alarm-cleared " + RomText(nvram), "left " + RomText(plain),
    };
    // The first four are sorted on both sides and so compared as a set; from the fifth on the
    // order counts, as the waits above fixed it.
    std::vector<std::string> firstLook(kinds.begin(), kinds.begin() + 4), expectedFirst(expected.begin(), expected.begin() + 4);
    std::sort(firstLook.begin(), firstLook.end());
    std::sort(expectedFirst.begin(), expectedFirst.end());
    EXPECT_EQ(firstLook, expectedFirst);
    EXPECT_EQ(std::vector<std::string>(kinds.begin() + 4, kinds.end()),
              std::vector<std::string>(expected.begin() + 4, expected.end()));

    // An arrival carries the device's record as the family table gives it.
    const json &arrived = events[4]["device"];
    EXPECT_EQ(arrived["family"], "06");
    EXPECT_EQ(arrived["memoryType"], 1);
    EXPECT_EQ(arrived["pages"], 16);
    EXPECT_EQ(arrived["description"], "512-byte NVRAM (TB-06A)");
    // What it holds follows in its retained record: its free pages, the root's alone taken.
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + RomText(later)),
                                        [](const ReceivedMessage &m) { return m.Json()["freePages"] == 15; }));

    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + RomText(plain)),
                                        [](const ReceivedMessage &m) { return m.Json()["present"] == false; }));
    // Four again: the arrival made five, and plain has left.
    auto devices = Watcher().WaitForLatest(Topic("devices"), [](const ReceivedMessage &m) { return m.Json().size() == 4; });
    ASSERT_TRUE(devices);
    // Worked out: 0x06 has bit 0 clear and 0x13 has it set, so eprom comes last. Within family 06,
    // number 2 has bit 0 clear and leads; 1 and 5 agree in bits 0 and 1 and differ in bit 2, so
    // nvram comes before later.
    std::vector<std::string> listed;
    for (const json &device : devices->Json()) listed.push_back(device["rom"]);
    // In the order of the bus's search: bit 0 of each byte first, 0 before 1.
    EXPECT_EQ(listed, (std::vector<std::string>{RomText(blank), RomText(nvram), RomText(later), RomText(eprom)}));
}

TEST_F(VirtualBusGateway, AnswersAreWhatTheDeviceMemoryHolds) {
    Start();
    const std::string rom = RomText(nvram);

    json listing = Answer("ls", {{"device", rom}});
    ASSERT_EQ(listing["entries"].size(), 2u) << listing.dump();
    // Compared as a whole object, so a missing or additional key fails as well as a wrong value.
    EXPECT_EQ(listing["entries"][0], (json{{"name", "INFO.1"}, {"kind", "file"}, {"extension", 1}, {"startPage", 1},
                                           {"pages", 3}, {"attribute", 0}, {"size", 60}}));
    EXPECT_EQ(listing["entries"][1]["name"], "DATA.2");
    EXPECT_EQ(listing["entries"][1]["startPage"], 4);
    // The path is given in lower case and still finds DATA.2; the size is that of "hello".
    EXPECT_EQ(Answer("stat", {{"device", rom}, {"path", "/data.2"}})["entry"]["size"], 5);

    json read = Answer("read", {{"device", rom}, {"path", "/INFO.1"}});
    EXPECT_EQ(Base64Decode(read["data"]), info);
    EXPECT_EQ(read["size"], 60);

    // The beginning of the number is enough here: 0601 fits nvram and not blank, whose number
    // begins 0602.
    json device = Answer("info", {{"device", "0601"}});
    EXPECT_EQ(device["rom"], rom);
    EXPECT_EQ(device["freePages"], 11);  // the root, three pages of INFO.1, one of DATA.2
    EXPECT_EQ(device["statusPages"], 0);

    // Pages as stored, data memory and the EPROM's status memory.
    const Bytes memory = served->Memory(nvram, kMemory);
    // Without first and count the dump covers the whole data memory, all 16 pages.
    json dump = Answer("dump", {{"device", rom}});
    ASSERT_EQ(dump["pages"].size(), 16u);
    for (int page = 0; page < kPages; ++page)
        EXPECT_EQ(Base64Decode(dump["pages"][page]["data"]), Bytes(memory.begin() + page * 32, memory.begin() + page * 32 + 32))
            << "page " << page;
    // The four status pages are joined and compared with the first 32 bytes of the image's status
    // memory, so they hold 8 bytes each, unlike the 32 of a data page.
    json status = Answer("dump", {{"device", RomText(eprom)}, {"status", true}, {"first", 0}, {"count", 4}});
    ASSERT_EQ(status["pages"].size(), 4u) << status.dump();
    Bytes statusBytes;
    for (const json &page : status["pages"]) {
        const Bytes bytes = Base64Decode(page["data"]).value();
        statusBytes.insert(statusBytes.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(statusBytes, Bytes(epromImage.status.begin(), epromImage.status.begin() + 32));

    // Changes, each checked in the device memory by the format rules.
    const Bytes note = Counting(40, 0x41);
    // With replace false a write may make a new file; the refusals below show the same flag on a
    // name that is taken. 40 bytes fill one page and part of a second, so the chain is tested too.
    EXPECT_EQ(Answer("write", {{"device", rom}, {"path", "/NOTE.1"}, {"data", Base64Encode(note)}, {"replace", false}})["done"], true);
    const Bytes replaced = Text("replaced contents");
    // Without the replace field the write overwrites the INFO.1 that is there. The new contents
    // are shorter and fit one page instead of three.
    EXPECT_EQ(Answer("write", {{"device", rom}, {"path", "/INFO.1"}, {"data", Base64Encode(replaced)}})["done"], true);
    EXPECT_EQ(Answer("mkdir", {{"device", rom}, {"path", "/SUB"}})["done"], true);
    EXPECT_EQ(Answer("write", {{"device", rom}, {"path", "/SUB/A.1"}, {"data", Base64Encode(data)}})["done"], true);
    // The new name is given without a path: the file stays in its directory and becomes /SUB/B.3.
    EXPECT_EQ(Answer("rename", {{"device", rom}, {"path", "/SUB/A.1"}, {"to", "B.3"}})["done"], true);
    DecodedNvram decoded = Decoded(nvram);
    // The message is evaluated just when the check fails, so front() is not reached with an empty
    // list.
    EXPECT_TRUE(decoded.faults.empty()) << decoded.faults.front();
    // The whole map is compared, so files the changes did not name, such as DATA.2, are shown to
    // be untouched, and nothing else may appear.
    EXPECT_EQ(decoded.files, (std::map<std::string, Bytes>{{"/INFO.1", replaced}, {"/DATA.2", data}, {"/NOTE.1", note},
                                                           {"/SUB/", {}}, {"/SUB/B.3", data}}));

    // The file goes first, so that the directory is empty when it is removed.
    EXPECT_EQ(Answer("remove", {{"device", rom}, {"path", "/SUB/B.3"}})["done"], true);
    EXPECT_EQ(Answer("rmdir", {{"device", rom}, {"path", "/SUB"}})["done"], true);
    decoded = Decoded(nvram);
    EXPECT_EQ(decoded.files, (std::map<std::string, Bytes>{{"/INFO.1", replaced}, {"/DATA.2", data}, {"/NOTE.1", note}}));

    // The add-file of the EPROM device grows by what is appended.
    json appended = Answer("append", {{"device", RomText(eprom)}, {"path", "/LOG.100"}, {"data", Base64Encode(Text(", second"))}});
    EXPECT_EQ(appended["done"], true) << appended.dump();
    // Index 2 is the place of eprom in Description(). This decoder keeps the padding of a name,
    // hence "/LOG .100" below for what the request calls /LOG.100.
    const jobtest::Decoded epromFiles = jobtest::Decode(jobtest::ImageOf(served->server().snapshot().devices[2].deviceSpec));
    EXPECT_TRUE(epromFiles.faults.empty()) << jobtest::Describe(epromFiles);
    // An open add-file is raw pages: what was not written yet reads erased.
    Bytes grown = epromFiles.files.at("/LOG .100");
    while (!grown.empty() && grown.back() == 0xFF) grown.pop_back();
    EXPECT_EQ(grown, Text("first entry, second"));

    // A format leaves the root alone, its bitmap marking page 0.
    EXPECT_EQ(Answer("format", {{"device", rom}, {"confirm", rom}})["done"], true);
    decoded = Decoded(nvram);
    EXPECT_TRUE(decoded.files.empty());
    // The bitmap has 32 bits whatever the size of the device, so the 16 bits beyond this one's
    // pages have to be clear too for the count to be 1.
    ASSERT_EQ(decoded.used.size(), 32u);
    EXPECT_EQ(std::count(decoded.used.begin(), decoded.used.end(), true), 1);
    EXPECT_TRUE(decoded.used[0]);
    // The retained record follows.
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + rom),
                                        [](const ReceivedMessage &m) { return m.Json()["freePages"] == 15; }));
}

// One request the gateway has to refuse, with the error category it answers. Where text is empty,
// the test asks just that some text is there.
struct Refused {
    const char *name;
    const char *operation;
    json fields;
    const char *category;
    const char *text;  // the cause as the tool words it; empty: any
};

TEST_F(VirtualBusGateway, RefusalsOfTheClientAndTheBusChangeNothing) {
    Start();
    const std::string rom = RomText(nvram);
    // Taken before the first case and compared after the last: a refusal that came after part of a
    // write would show as a changed byte.
    const Bytes before = served->Memory(nvram, kMemory);
    // The free-page case: 15 * 28 = 420 bytes need 15 pages, while nvram has 11 free. "AA==" is
    // one zero byte, enough where the refusal does not depend on the contents.
    const Refused cases[] = {
        {"a name of five characters", "read", {{"device", rom}, {"path", "/TOOLNG.1"}}, "tooLong", ""},
        {"a character no name holds", "read", {{"device", rom}, {"path", "/A*B.1"}}, "badArgument", ""},
        {"an extension above 101", "read", {{"device", rom}, {"path", "/DATA.102"}}, "badArgument", ""},
        {"a directory for a file", "write", {{"device", rom}, {"path", "/SUB"}, {"data", "AA=="}}, "badArgument", ""},
        {"the root removed", "rmdir", {{"device", rom}, {"path", "/"}}, "badArgument", ""},
        {"an append to a plain file", "append", {{"device", rom}, {"path", "/DATA.2"}, {"data", "AA=="}}, "badArgument", ""},
        {"a file that is not there", "read", {{"device", rom}, {"path", "/GONE.1"}}, "notFound", "name not in the directory"},
        {"a directory that is not there", "ls", {{"device", rom}, {"path", "/NOPE"}}, "notFound", ""},
        {"a name that is taken", "write", {{"device", rom}, {"path", "/DATA.2"}, {"data", "AA=="}, {"replace", false}},
         "exists", ""},
        {"more than the free pages", "write",
         {{"device", rom}, {"path", "/BIG.1"}, {"data", Base64Encode(Bytes(15 * 28, 1))}}, "noSpace", ""},
        {"a device that is not there", "info", {{"device", "FF"}}, "noDevice", "no device FF on the bus"},
        {"a device of its number alone", "ls", {{"device", RomText(plain)}}, "unsupported", ""},
        {"a device without a file structure", "ls", {{"device", RomText(blank)}}, "notFormatted", ""},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        json answer = Answer(c.operation, c.fields);
        // Fatal, because the lines after it read into the error object.
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_EQ(answer["error"]["category"], c.category) << answer.dump();
        const std::string text = answer["error"]["text"];
        EXPECT_FALSE(text.empty());
        if (*c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
    EXPECT_EQ(served->Memory(nvram, kMemory), before);
}

TEST_F(VirtualBusGateway, ADeviceThatLeftSinceTheLastLookAnswersItLeft) {
    // An interval of ten minutes keeps a second look out of the test. The gateway still lists
    // nvram when it is detached, so the request itself has to find out that it left.
    Start(true, std::chrono::milliseconds(600000));
    ASSERT_TRUE(served->server().detach(nvram));
    json answer = Answer("read", {{"device", RomText(nvram)}, {"path", "/INFO.1"}});
    EXPECT_EQ(answer["error"]["category"], "deviceLeft") << answer.dump();
    EXPECT_FALSE(answer["error"]["what"].get<std::string>().empty());
}

TEST_F(VirtualBusGateway, APortThatFailsIsReportedAndUsedAgain) {
    Watcher();
    Start();
    ASSERT_TRUE(WaitForEvents(4));
    // Takes the port away but keeps the simulated devices: after Serve() below, DATA.2 reads as
    // before.
    served->Stop();
    auto failing = Watcher().WaitForLatest(
        Topic("state/detail"), [](const ReceivedMessage &m) { return m.Json()["port"]["ok"] == false; }, 10s);
    ASSERT_TRUE(failing) << log.All() << [&] { std::string t; for (auto &e : Events()) t += e.dump() + "\n"; return t; }();
    EXPECT_EQ(failing->Json()["port"]["error"]["category"], "busError") << failing->payload;
    // A request during the failure is answered rather than left waiting, with the same category
    // and text as the retained detail shows.
    json refused = Answer("info", {{"device", RomText(nvram)}});
    EXPECT_EQ(refused["error"]["category"], "busError");
    EXPECT_EQ(refused["error"]["text"], failing->Json()["port"]["error"]["text"]);

    // Served again, with one device gone meanwhile.
    served->Serve();
    ASSERT_TRUE(served->server().detach(blank));
    // The gateway finds the port again by itself: neither it nor clientBus is made anew or told of
    // the change.
    ASSERT_TRUE(Watcher().WaitForLatest(
        Topic("state/detail"), [](const ReceivedMessage &m) { return m.Json()["port"]["ok"] == true; }, 10s));
    // The next event is number 5, so the outage raised none, although no device could be reached
    // during it. The one event is for blank, which really left.
    ASSERT_TRUE(WaitForEvents(5));
    EXPECT_EQ(Events()[4]["event"], "left");
    EXPECT_EQ(Events()[4]["rom"], RomText(blank));
    EXPECT_EQ(Base64Decode(Answer("read", {{"device", RomText(nvram)}, {"path", "/DATA.2"}})["data"]), data);
}

}  // namespace
}  // namespace gatewaytest

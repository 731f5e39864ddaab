// The client's rules against the shared case files: paths in both forms,
// the bytes of names, what each memory type is, the kinds of failure, the
// temporary names of a replacement and where an append resumes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/case_file.h"
#include "ravo_client/device_path.h"
#include "ravo_client/errors.h"
#include "ravo_client/file_rules.h"
#include "ravo_client/vocabulary.h"
#include "ravo_client/write_room.h"

namespace {

using namespace ravo_client;

// The text a parser gives, or the name of the cause it refuses with.
std::string Outcome(const std::string &as, const std::string &path, PathForm form) {
    try {
        if (as == "file") return ParseFilePath(path, form).text;
        if (as == "directory") return ParseDirectoryPath(path, form).text;
        if (as == "name") return ParseFileName(path, form).text;
        return ParsePath(path, form).text;
    } catch (const ArgumentRefused &refused) {
        return CauseName(refused.cause());
    }
}

TEST(PathRules, BothFormsTakeAndRefuseTheTablesPaths) {
    const nlohmann::json paths = clienttest::CaseFile("paths.json");
    for (const auto &c : paths["cases"]) {
        const std::string path = c["path"], as = c["as"];
        EXPECT_EQ(Outcome(as, path, PathForm::Lenient), c["lenient"]) << as << " '" << path << "'";
        EXPECT_EQ(Outcome(as, path, PathForm::Canonical), c["canonical"]) << as << " '" << path << "', canonical";
    }
}

TEST(PathRules, RefusalsCarryTheLibrarysCodeForTheFault) {
    struct Case {
        const char *path;
        int32_t code;
        Category category;
    } cases[] = {{"/AB0.1", RAVO_E_NAME, Category::BadArgument},
                 {"/ .1", RAVO_E_NAME, Category::BadArgument},
                 {"/TOOLONG.1", RAVO_E_NAME, Category::TooLong},
                 {"/A/B/C/D/E/F/G/H/I/J/K/L.1", RAVO_E_TOO_DEEP, Category::TooLong}};
    for (const Case &c : cases) {
        try {
            ParseFilePath(c.path);
            ADD_FAILURE() << c.path << " taken";
        } catch (const ArgumentRefused &refused) {
            EXPECT_EQ(refused.code(), c.code) << c.path;
            EXPECT_EQ(refused.category(), c.category) << c.path;
        }
    }
    // A blank name is refused in the words of the library's own refusal.
    try {
        ParseFilePath("/ .1");
    } catch (const ArgumentRefused &refused) {
        EXPECT_EQ(std::string(refused.what()).rfind(ResultTextOf(RAVO_E_NAME), 0), 0u) << refused.what();
    }
}

TEST(NameRules, EveryByteIsTakenOrRefusedAsTheFormatSays) {
    const nlohmann::json names = clienttest::CaseFile("names.json");
    const std::string accepted = names["pathCharacters"];
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_EQ(IsNameCharacter(c), accepted.find(c) != std::string::npos) << byte;
    }
    for (const auto &c : names["stored"]) {
        const std::string text = c["name"];
        Name name;
        std::memcpy(name.data(), text.data(), name.size());
        EXPECT_EQ(IsValidName(name), c["valid"].get<bool>()) << "'" << text << "'";
    }
}

TEST(Vocabulary, EachMemoryTypeIsWhatTheFormatMakesIt) {
    const nlohmann::json vocabulary = clienttest::CaseFile("vocabulary.json");
    for (const auto &c : vocabulary["memoryTypes"]) {
        const int type = c["type"];
        SCOPED_TRACE("memory type " + std::to_string(type));
        EXPECT_EQ(HoldsFileStructure(type), c["holdsFiles"].get<bool>());
        EXPECT_EQ(IsWritableMemory(type), c["writable"].get<bool>());
        EXPECT_EQ(IsEpromMemory(type), c["eprom"].get<bool>());
        EXPECT_EQ(HasPageCounters(type), c["counters"].get<bool>());
        EXPECT_EQ(CanChangeFiles(type), c["writable"].get<bool>() || c["eprom"].get<bool>());
        EXPECT_EQ(HasSmallStatus(type), c["smallStatus"].get<bool>());
    }
    for (const auto &c : vocabulary["extensions"]) {
        const int extension = c["extension"];
        EXPECT_EQ(KindText(KindOf(extension)), c["kind"].get<std::string>()) << extension;
        EXPECT_EQ(MaxFileBytes(extension), c["maxBytes"].get<std::size_t>()) << extension;
        for (int type = kNoMemory; type <= kHighestMemoryType; ++type) {
            const auto &fits = c["fitsOn"];
            const bool listed = std::find(fits.begin(), fits.end(), type) != fits.end();
            EXPECT_EQ(ExtensionFits(extension, type), listed) << extension << " on type " << type;
        }
    }
    for (const auto &c : vocabulary["pages"]) EXPECT_EQ(PagesFor(c["bytes"]), c["pages"].get<int>()) << c["bytes"];
}

Layer LayerNamed(const std::string &name) {
    for (Layer layer : {Layer::Any, Layer::Session, Layer::Network, Layer::Files, Layer::Job}) {
        if (name == LayerName(layer)) return layer;
    }
    ADD_FAILURE() << "no layer " << name;
    return Layer::Any;
}

TEST(ErrorKinds, CodesAndCausesFallInTheTablesKinds) {
    const nlohmann::json kinds = clienttest::CaseFile("categories.json");
    for (const auto &c : kinds["codes"]) {
        EXPECT_EQ(CategoryName(CategoryOf(c["code"].get<int32_t>(), LayerNamed(c["layer"]))), c["kind"].get<std::string>())
            << c["code"] << " in " << c["layer"];
    }
    std::size_t count = 0;
    const CauseEntry *causes = CauseEntries(&count);
    for (const auto &c : kinds["causes"]) {
        const CauseEntry *entry = std::find_if(causes, causes + count, [&](const CauseEntry &e) { return c["cause"] == e.name; });
        ASSERT_NE(entry, causes + count) << c["cause"];
        EXPECT_EQ(CategoryName(CategoryOf(entry->cause)), c["kind"].get<std::string>()) << c["cause"];
    }
}

// The failure's own kind stays where its cause only tells more.
TEST(ErrorKinds, AnExplainedFailureTakesTheKindOfItsCause) {
    OperationFailed failure("reading /A.1", RAVO_E_TRANSFER, Layer::Files);
    EXPECT_EQ(failure.category(), Category::Other);
    failure.explain(Cause::DeviceLeft, {{"rom", "06A1B2C3D4E5F63C"}});
    EXPECT_EQ(failure.category(), Category::DeviceLeft);
    EXPECT_EQ(failure.causeText(), "06A1B2C3D4E5F63C left the bus: it no longer answers");
    failure.explain(Cause::ReplacedUnderTemporaryName, {{"path", "/A.1"}, {"temporary", "/~NEW.1"}});
    EXPECT_EQ(failure.category(), Category::DeviceLeft);
}

std::vector<uint8_t> Hex(const std::string &text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

FileEntry Entry(const std::string &text) {
    const DevicePath path = ParseFilePath("/" + text);
    return MakeEntry(path.name, path.extension);
}

TEST(FileRules, TemporaryNamesAreTheFirstOnesFree) {
    const nlohmann::json rules = clienttest::CaseFile("file_rules.json");
    for (const auto &c : rules["temporaryNames"]) {
        const int extension = c["extension"];
        std::vector<FileEntry> entries;
        for (const auto &name : c["entries"]) entries.push_back(Entry(name));
        if (c.value("allTaken", false)) {
            for (const Name &name : TemporaryNames()) entries.push_back(MakeEntry(name, extension));
        }
        const std::optional<Name> chosen = ChooseTemporaryName(entries, extension);
        if (c["chosen"].is_null()) {
            EXPECT_FALSE(chosen) << c.dump();
        } else {
            ASSERT_TRUE(chosen) << c.dump();
            EXPECT_EQ(NameText(chosen->data()), c["chosen"].get<std::string>()) << c.dump();
            EXPECT_TRUE(IsValidName(*chosen));
        }
    }
}

TEST(FileRules, AnAppendResumesAtTheFirstByteNotHeldAsIntended) {
    const nlohmann::json rules = clienttest::CaseFile("file_rules.json");
    for (const auto &c : rules["resume"]) {
        const std::optional<std::size_t> from = ResumeFrom(Hex(c["onDevice"]), Hex(c["intended"]));
        if (c["from"].is_null()) {
            EXPECT_FALSE(from) << c.dump();
        } else {
            EXPECT_EQ(from, std::optional<std::size_t>(c["from"].get<std::size_t>())) << c.dump();
        }
    }
}

// The pages a write takes, counted from the format rules: 28 content bytes
// a page (at least one), 3 entries in a directory's first packet and 4 in
// each later one, and on EPROM each directory packet a job changes moved to
// a free page once.
TEST(WriteRoom, PagesFollowTheFormatRules) {
    struct Case {
        const char *name;
        WriteRoomQuery query;
        int content, directory;
    };
    auto query = [](std::size_t size, std::size_t entries, bool replaces = false, bool eprom = false,
                    std::size_t packets = 0) {
        WriteRoomQuery q;
        q.size = size;
        q.entriesInDirectory = entries;
        q.replaces = replaces;
        q.eprom = eprom;
        q.directoryPackets = packets;
        return q;
    };
    auto append = [](std::size_t size, std::size_t onDevice, bool exists) {
        WriteRoomQuery q;
        q.eprom = true;
        q.addFile = true;
        q.replaces = exists;
        q.size = size;
        q.onDevice = onDevice;
        return q;
    };
    const Case cases[] = {
        {"an empty file takes a page", query(0, 0), 1, 0},
        {"28 bytes fill one page", query(28, 0), 1, 0},
        {"29 bytes take two", query(29, 0), 2, 0},
        {"a fourth entry needs a packet of its own", query(1, 3), 1, 1},
        {"a fifth one fits the second packet", query(1, 4), 1, 0},
        {"an eighth one needs a third packet", query(1, 7), 1, 1},
        {"a replacement needs room for both versions", query(29, 1, true), 2, 0},
        {"EPROM: a new file moves the directory's packet", query(1, 0, false, true), 1, 1},
        {"EPROM: in a full directory a new packet too", query(1, 3, false, true), 1, 2},
        {"EPROM: a replacement in a directory of one packet moves it once", query(1, 1, true, true, 1), 1, 1},
        {"EPROM: in a longer one two packets may move", query(1, 5, true, true, 2), 1, 2},
        {"EPROM: packets not known count as two", query(1, 1, true, true, 0), 1, 2},
        {"a new add-file", append(3, 0, false), 1, 1},
        {"bytes appended within its last page take none", append(20, 10, true), 0, 0},
        {"bytes appended past it take the new pages", append(60, 20, true), 2, 0},
    };
    for (const Case &c : cases) {
        const WriteRoom room = PagesToWrite(c.query);
        EXPECT_EQ(room.content, c.content) << c.name;
        EXPECT_EQ(room.directory, c.directory) << c.name;
    }
}

}  // namespace

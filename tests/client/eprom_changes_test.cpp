// Changes to an EPROM device through the client: the one table of EPROM
// changes that every front end makes (tests/support/eprom_scenarios.h), each
// row made here as the client makes it. Through the default driver each is
// programmed as the format rules lay it out; through the serial driver,
// which programs single bytes only, each change that needs a packet is
// refused with data and status memory as they were. A format names the
// pages it leaves before anything is programmed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "client_bus.h"
#include "ravo_client/errors.h"
#include "ravo_client/files.h"
#include "tests/common/families.h"
#include "tests/common/unique_rom.h"
#include "tests/support/case_file.h"
#include "tests/support/eprom_scenarios.h"

namespace jobtest {
void PrintTo(const EpromScenario &scenario, std::ostream *out) { *out << scenario.name; }
}  // namespace jobtest

namespace clienttest {
namespace {

using namespace ravo_client;
using jobtest::EpromImage;
using jobtest::EpromScenario;

DevicePath Path(const std::string &text) { return ParsePath(text); }

// How the client makes each change of the table.
using Change = std::function<void(FileStructure &, const Rom &, const Bytes &content)>;

const std::map<std::string, Change> kChanges = {
    {"NewFileOfOnePage",
     [](FileStructure &f, const Rom &r, const Bytes &c) { f.write(r, Path("/DATA.1"), c, WriteMode::New); }},
    {"NewFileOfThreePages",
     [](FileStructure &f, const Rom &r, const Bytes &c) { f.write(r, Path("/DATA.1"), c, WriteMode::New); }},
    {"ReplaceAFile",
     [](FileStructure &f, const Rom &r, const Bytes &c) { f.write(r, Path("/DATA.1"), c, WriteMode::Replace); }},
    {"MakeADirectory", [](FileStructure &f, const Rom &r, const Bytes &) { f.makeDirectory(r, Path("/SUB")); }},
    {"RemoveADirectory", [](FileStructure &f, const Rom &r, const Bytes &) { f.removeDirectory(r, Path("/SUB")); }},
    {"NewFileInASubdirectory",
     [](FileStructure &f, const Rom &r, const Bytes &c) { f.write(r, Path("/SUB/A.1"), c, WriteMode::New); }},
    {"RemoveAFile", [](FileStructure &f, const Rom &r, const Bytes &) { f.remove(r, Path("/DATA.1")); }},
    {"RenameAFile",
     [](FileStructure &f, const Rom &r, const Bytes &) { f.rename(r, Path("/DATA.1"), ParseFileName("NEW.2")); }},
    {"ProtectAFile", [](FileStructure &f, const Rom &r, const Bytes &) { f.setAttribute(r, Path("/DATA.1"), true); }},
    {"AppendToAnAddFile", [](FileStructure &f, const Rom &r, const Bytes &c) { f.append(r, Path("/LOG.100"), c); }},
    {"NewAddFile", [](FileStructure &f, const Rom &r, const Bytes &c) { f.append(r, Path("/LOG.100"), c); }},
};

void MakeChange(FileStructure &files, const Rom &rom, const EpromScenario &scenario) {
    const auto change = kChanges.find(scenario.name);
    ASSERT_NE(change, kChanges.end()) << "no change for " << scenario.name;
    change->second(files, rom, scenario.content);
}

struct EpromBus {
    explicit EpromBus(const EpromImage &image, int portType = kPortTypeNotGiven)
        : rom(testcommon::UniqueRom(image.family)),
          bus(Bus({trelsim::DeviceDescription{image.device(rom), {}}}, trelsim::AdapterModel::Programmer), portType) {}

    EpromImage image() {
        trelsim::DeviceSpec device;
        device.rom = rom;
        device.memory = bus.memory(rom);
        device.status = bus.status(rom);
        return jobtest::ImageOf(device);
    }
    Rom device() const { return ClientRom(rom); }

    trelsim::Rom rom;
    ClientBus bus;
};

class EpromChanges : public ::testing::TestWithParam<EpromScenario> {};

TEST_P(EpromChanges, AreProgrammedByTheFormatRules) {
    EpromBus eprom(GetParam().before());
    FileStructure files(eprom.bus.session());
    MakeChange(files, eprom.device(), GetParam());
    const EpromImage expected = GetParam().after();
    EXPECT_EQ(jobtest::Differences(expected, eprom.image()), "");
    EXPECT_EQ(files.freePages(eprom.device()), std::optional<int>(jobtest::FreePages(expected)));
}

TEST_P(EpromChanges, ThroughTheSerialDriverNeedAPacketOrChangeNothing) {
    const EpromImage before = GetParam().before();
    EpromBus eprom(before, kPortTypeSerial);
    FileStructure files(eprom.bus.session());
    if (GetParam().bytesOnly) {
        MakeChange(files, eprom.device(), GetParam());
        EXPECT_EQ(jobtest::Differences(GetParam().after(), eprom.image()), "");
        return;
    }
    try {
        MakeChange(files, eprom.device(), GetParam());
        ADD_FAILURE() << "programmed through a driver without packets";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::Unsupported);
        EXPECT_EQ(failure.causeText(), CauseText(Cause::NoPacketProgramming));
    }
    EXPECT_EQ(jobtest::Differences(before, eprom.image()), "");
}

std::string CaseName(const ::testing::TestParamInfo<EpromScenario> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, EpromChanges, ::testing::ValuesIn(jobtest::EpromScenarios()), CaseName);

// The pages a format leaves: those free before it, less one for the new
// root (page 0 itself on a blank device, a page it is moved to otherwise);
// asked before anything is programmed, and nothing is when the answer is no.
TEST(EpromFormat, NamesThePagesItLeavesBeforeProgramming) {
    struct Case {
        const char *name;
        EpromImage image;
        int left;
    } cases[] = {
        {"blank", EpromImage(testcommon::kEprom64), 63},
        {"formatted", EpromImage::Formatted(testcommon::kEprom64), 62},
        {"with a file of three pages", jobtest::WithFile(jobtest::Pattern(60, 3)), 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            EpromBus refused(c.image);
            int asked = -1;
            try {
                FileStructure(refused.bus.session()).format(refused.device(), [&](const FormatPlan &plan) {
                    asked = plan.pagesLeft;
                    return false;
                });
                ADD_FAILURE() << "formatted without a yes";
            } catch (const OperationFailed &failure) {
                EXPECT_EQ(failure.causeText(), CauseText(Cause::FormatNotConfirmed));
            }
            EXPECT_EQ(asked, c.left);
            EXPECT_EQ(jobtest::Differences(c.image, refused.image()), "");
        }
        // One bus at a time: a session on port 1 ends the one before it.
        EpromBus formatted(c.image);
        const FormatReport report =
            FileStructure(formatted.bus.session()).format(formatted.device(), [](const FormatPlan &plan) {
                return plan.eprom;
            });
        EXPECT_TRUE(report.eprom);
        EXPECT_EQ(report.pagesLeft, c.left);
    }
}

// The rows the Python package runs from its case file are the table's.
TEST(EpromChangesCaseFile, HoldsTheTablesRows) {
    auto hex = [](Bytes bytes) {
        while (!bytes.empty() && bytes.back() == 0xFF) bytes.pop_back();
        std::string text;
        for (uint8_t byte : bytes) {
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 15];
        }
        return text;
    };
    const nlohmann::json cases = CaseFile("eprom_changes.json");
    for (const auto &row : cases["rows"]) {
        const EpromScenario &scenario = jobtest::EpromScenarioNamed(row["name"]);
        SCOPED_TRACE(scenario.name);
        EXPECT_EQ(std::stoi(row["family"].get<std::string>(), nullptr, 16), scenario.before().family);
        EXPECT_EQ(row["content"], hex(scenario.content));
        EXPECT_EQ(row["before"]["memory"], hex(scenario.before().memory));
        EXPECT_EQ(row["before"]["status"], hex(scenario.before().status));
        EXPECT_EQ(row["after"]["memory"], hex(scenario.after().memory));
        EXPECT_EQ(row["after"]["status"], hex(scenario.after().status));
    }
}

}  // namespace
}  // namespace clienttest

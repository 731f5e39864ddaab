// Changes to an EPROM device through the client, one table for every front
// end: through the default driver each is programmed as the format rules lay
// it out (new packets on free pages, a changed directory packet moved to the
// lowest free page and its old page redirected there, used marks); through
// the serial driver, which programs single bytes only, each change that
// needs a packet is refused with data and status memory as they were. A
// format names the pages it leaves before anything is programmed.
#include <gtest/gtest.h>

#include <functional>

#include "client_bus.h"
#include "ravo_client/errors.h"
#include "ravo_client/files.h"
#include "tests/common/unique_rom.h"
#include "tests/jobs/eprom_image.h"

namespace clienttest {
namespace {

using namespace ravo_client;
using jobtest::DirectoryEntry;
using jobtest::EpromImage;
using jobtest::Text;

constexpr uint8_t kEprom64 = 0x0B;  // memory type 3, 64 pages, the bitmap at status page 8

const Bytes kOnePage = Text("ten bytes!");
const Bytes kThreePages = jobtest::Pattern(60, 3);
const Bytes kOld = Text("the old contents");
const Bytes kNew = Text("new contents, thirty bytes lon");
const Bytes kLogged = Text("ABC");
const Bytes kAppended = Text("twenty-five fill page one+five");  // 25 bytes fill page 1, 5 go on

Bytes Slice(const Bytes &bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes &part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The content as a file's pages hold it: at most 28 bytes a page, each
// followed by the next page of the chain (pages in order from first), 0 last.
void PutFilePages(EpromImage &image, uint8_t first, const Bytes &content) {
    const std::size_t pages = std::max<std::size_t>(1, (content.size() + 27) / 28);
    for (std::size_t i = 0; i < pages; ++i) {
        Bytes packet = Slice(content, std::min(content.size(), 28 * i), std::min(content.size(), 28 * (i + 1)));
        const auto page = static_cast<uint8_t>(first + i);
        packet.push_back(i + 1 < pages ? static_cast<uint8_t>(page + 1) : 0);
        image.putPacket(page, packet);
        image.markUsed(page);
    }
}

EpromImage WithFile(const Bytes &content) {
    EpromImage image = EpromImage::Formatted(kEprom64);
    PutFilePages(image, 1, content);
    image.putPacket(0, image.root(DirectoryEntry("DATA", 1, 1, static_cast<uint8_t>((content.size() + 27) / 28))));
    return image;
}

EpromImage WithSubdirectory() { return EpromImage::WithSubdirectory(kEprom64, "SUB ", 1); }
EpromImage WithOpenAddFile() { return EpromImage::WithOpenAddFile(kEprom64, "LOG ", kLogged); }

// The directory packet of a page rewritten on page `to`: its old page is
// redirected there and `to` is marked used.
void MoveDirectory(EpromImage &image, uint8_t from, uint8_t to, const Bytes &packet) {
    image.putPacket(to, packet);
    image.redirect(from, to);
    image.markUsed(to);
}

void MoveRoot(EpromImage &image, uint8_t from, uint8_t to, const Bytes &entries = {}) {
    MoveDirectory(image, from, to, image.root(entries));
}

DevicePath Path(const std::string &text) { return ParsePath(text); }

using Change = std::function<void(FileStructure &, const Rom &)>;

struct EpromChange {
    const char *name;
    EpromImage (*before)();
    Change change;
    EpromImage (*after)();
    bool bytesOnly = false;  // programmed by single bytes: the serial driver can do it
};

const EpromChange kChanges[] = {
    {"NewFileOfOnePage", [] { return EpromImage::Formatted(kEprom64); },
     [](FileStructure &f, const Rom &r) { f.write(r, Path("/DATA.1"), kOnePage, WriteMode::New); },
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         PutFilePages(image, 1, kOnePage);
         MoveRoot(image, 0, 2, DirectoryEntry("DATA", 1, 1, 1));
         return image;
     }},
    {"NewFileOfThreePages", [] { return EpromImage::Formatted(kEprom64); },
     [](FileStructure &f, const Rom &r) { f.write(r, Path("/DATA.1"), kThreePages, WriteMode::New); },
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         PutFilePages(image, 1, kThreePages);
         MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 1, 3));
         return image;
     }},
    // The new contents under ~NEW.1 (pages 2 and 3), the old entry out, the
    // new one renamed, all in one program job: the root moves once, with
    // the entry naming the new pages.
    {"ReplaceAFile", [] { return WithFile(kOld); },
     [](FileStructure &f, const Rom &r) { f.write(r, Path("/DATA.1"), kNew, WriteMode::Replace); },
     [] {
         EpromImage image = WithFile(kOld);
         PutFilePages(image, 2, kNew);
         MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 2, 2));
         return image;
     }},
    {"MakeADirectory", [] { return EpromImage::Formatted(kEprom64); },
     [](FileStructure &f, const Rom &r) { f.makeDirectory(r, Path("/SUB")); },
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         image.putPacket(1, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0, 0});
         image.markUsed(1);
         MoveRoot(image, 0, 2, DirectoryEntry("SUB ", 127, 1, 0));
         return image;
     }},
    {"RemoveADirectory", WithSubdirectory, [](FileStructure &f, const Rom &r) { f.removeDirectory(r, Path("/SUB")); },
     [] {
         EpromImage image = WithSubdirectory();
         MoveRoot(image, 0, 2);
         return image;
     }},
    // A change below the root moves the subdirectory's packet, not the root's.
    {"NewFileInASubdirectory", WithSubdirectory,
     [](FileStructure &f, const Rom &r) { f.write(r, Path("/SUB/A.1"), kOnePage, WriteMode::New); },
     [] {
         EpromImage image = WithSubdirectory();
         PutFilePages(image, 2, kOnePage);
         Bytes packet = {0xAA, 0x00, 'R', 'O', 'O', 'T', 0};
         packet = Joined({packet, DirectoryEntry("A   ", 1, 2, 1), {0}});
         MoveDirectory(image, 1, 3, packet);
         return image;
     }},
    {"RemoveAFile", [] { return WithFile(kOld); }, [](FileStructure &f, const Rom &r) { f.remove(r, Path("/DATA.1")); },
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2);
         return image;
     }},
    {"RenameAFile", [] { return WithFile(kOld); },
     [](FileStructure &f, const Rom &r) { f.rename(r, Path("/DATA.1"), ParseFileName("NEW.2")); },
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2, DirectoryEntry("NEW ", 2, 1, 1));
         return image;
     }},
    // The attribute is bit 7 of the entry's extension byte.
    {"ProtectAFile", [] { return WithFile(kOld); },
     [](FileStructure &f, const Rom &r) { f.setAttribute(r, Path("/DATA.1"), true); },
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2, DirectoryEntry("DATA", 0x81, 1, 1));
         return image;
     }},
    // Single bytes: page 1 filled to position 28, its link (position 29) to
    // the next free page, the last 5 bytes from position 1 there; no packet.
    {"AppendToAnAddFile", WithOpenAddFile,
     [](FileStructure &f, const Rom &r) { f.append(r, Path("/LOG.100"), kAppended); },
     [] {
         EpromImage image = WithOpenAddFile();
         image.putBytes(1, 4, Slice(kAppended, 0, 25));
         image.putBytes(1, 29, {2});
         image.putBytes(2, 1, Slice(kAppended, 25, kAppended.size()));
         image.markUsed(2);
         return image;
     },
     true},
    // A new add-file: its first page is taken before the root moves.
    {"NewAddFile", [] { return EpromImage::Formatted(kEprom64); },
     [](FileStructure &f, const Rom &r) { f.append(r, Path("/LOG.100"), kLogged); },
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         image.putBytes(1, 1, kLogged);
         image.markUsed(1);
         MoveRoot(image, 0, 2, DirectoryEntry("LOG ", 100, 1, 0));
         return image;
     }},
};

void PrintTo(const EpromChange &change, std::ostream *out) { *out << change.name; }

struct EpromBus {
    explicit EpromBus(const EpromImage &image, int portType = kPortTypeNotGiven)
        : rom(testcommon::UniqueRom(image.family)),
          bus(Bus(trelsim::AdapterModel::Programmer, {trelsim::DeviceDescription{image.device(rom), {}}}), portType) {}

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

class EpromChanges : public ::testing::TestWithParam<EpromChange> {};

TEST_P(EpromChanges, AreProgrammedByTheFormatRules) {
    EpromBus eprom(GetParam().before());
    FileStructure files(eprom.bus.session());
    GetParam().change(files, eprom.device());
    const EpromImage expected = GetParam().after();
    EXPECT_EQ(jobtest::Differences(expected, eprom.image()), "");
    int free = 0;
    for (int page = 0; page < expected.pages; ++page) free += expected.used(page) ? 0 : 1;
    EXPECT_EQ(files.freePages(eprom.device()), std::optional<int>(free));
}

TEST_P(EpromChanges, ThroughTheSerialDriverNeedAPacketOrChangeNothing) {
    const EpromImage before = GetParam().before();
    EpromBus eprom(before, kPortTypeSerial);
    FileStructure files(eprom.bus.session());
    if (GetParam().bytesOnly) {
        GetParam().change(files, eprom.device());
        EXPECT_EQ(jobtest::Differences(GetParam().after(), eprom.image()), "");
        return;
    }
    try {
        GetParam().change(files, eprom.device());
        ADD_FAILURE() << "programmed through a driver without packets";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::Unsupported);
        EXPECT_EQ(failure.causeText(), CauseText(Cause::NoPacketProgramming));
    }
    EXPECT_EQ(jobtest::Differences(before, eprom.image()), "");
}

std::string CaseName(const ::testing::TestParamInfo<EpromChange> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, EpromChanges, ::testing::ValuesIn(kChanges), CaseName);

// The pages a format leaves: those free before it, less one for the new
// root (page 0 itself on a blank device, a page it is moved to otherwise);
// asked before anything is programmed, and nothing is when the answer is no.
TEST(EpromFormat, NamesThePagesItLeavesBeforeProgramming) {
    struct Case {
        const char *name;
        EpromImage image;
        int left;
    } cases[] = {
        {"blank", EpromImage(kEprom64), 63},
        {"formatted", EpromImage::Formatted(kEprom64), 62},
        {"with a file of three pages", WithFile(kThreePages), 59},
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

}  // namespace
}  // namespace clienttest

// version, adapter, list, info, dump: what is on the bus and in a device's
// memory, read only.
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "errors.h"
#include "output.h"
#include "rom_text.h"

namespace ravo_tool {

namespace {

struct FamilyDescription {
    std::string part, variant, kind;
};

// "part,variant,kind" as the family table words it.
FamilyDescription SplitDescription(const char *text) {
    FamilyDescription out;
    std::string rest = text;
    std::size_t first = rest.find(',');
    out.part = rest.substr(0, first);
    if (first == std::string::npos) return out;
    rest = rest.substr(first + 1);
    std::size_t second = rest.find(',');
    out.variant = rest.substr(0, second);
    if (second != std::string::npos) out.kind = rest.substr(second + 1);
    return out;
}

const char *MemoryTypeText(int type) {
    static const char *const kTexts[] = {
        "no memory",         "NVRAM",        "EPROM, CRC-8", "EPROM, CRC-16", "EPROM, CRC-16, small",
        "single-page NVRAM", "NVRAM with page counters",     "EEPROM",        "EEPROM, 256 pages",
        "8-byte pages"};
    return type >= 0 && type <= 9 ? kTexts[type] : "unknown";
}

// --- version -------------------------------------------------------------

Runner PrepareVersion() {
    return [](Context &context) {
        char library[64] = {0};
        char driver[64] = {0};
        Get_Version(library);
        int type = context.options.port.type;
        int32_t result = RavoGetTypeVersion(static_cast<int16_t>(type), driver);
        if (context.options.json) {
            context.document = {{"library", library}, {"portType", type}, {"driverModule", DriverNameOf(type)}};
            if (result == 1) context.document["driver"] = driver;
        } else {
            std::printf("library  %s\n", library);
            std::printf("type     %d (%s)\n", type, DriverNameOf(type).c_str());
            if (result == 1) std::printf("driver   %s\n", driver);
        }
        Require(result, "reading the version of the driver module for port type " + std::to_string(type), 1);
    };
}

// --- adapter -------------------------------------------------------------

Runner PrepareAdapter() {
    return [](Context &context) {
        RavoAdapterRecord record{};
        Require(RavoGetAdapterSpec(context.session->handle(), &record), "identifying the adapter", 1);
        record.text[sizeof record.text - 1] = '\0';
        FamilyDescription fields = SplitDescription(record.text);
        const int type = context.options.port.type;
        if (context.options.json) {
            context.document = {{"portType", type},
                                {"driverModule", DriverNameOf(type)},
                                {"kind", record.kind},
                                {"variant", record.variant},
                                {"text", record.text},
                                {"models", fields.part},
                                {"compatible", fields.variant},
                                {"port", fields.kind}};
            return;
        }
        PrintTable({"driver", DriverNameOf(type) + " (port type " + std::to_string(type) + ")"},
                   {{"kind", std::to_string(record.kind)},
                    {"variant", std::to_string(record.variant)},
                    {"models", fields.part},
                    {"compatible", fields.variant},
                    {"port", fields.kind}});
    };
}

// --- list ----------------------------------------------------------------

struct ListArgs {
    bool alarm = false;
    std::string family;
};

Runner PrepareList(const ListArgs &args) {
    if (args.alarm && !args.family.empty()) throw UsageError("list takes --alarm or --family, not both");
    SearchKind kind = args.alarm ? SearchKind::Alarm : args.family.empty() ? SearchKind::All : SearchKind::Family;
    uint8_t family = args.family.empty() ? 0 : ParseFamilyCode(args.family);
    return [kind, family](Context &context) {
        Session &session = *context.session;
        std::vector<Rom> found = session.search(kind, family);
        std::vector<Row> rows;
        nlohmann::json devices = nlohmann::json::array();
        for (const Rom &rom : found) {
            session.makeCurrent(rom);
            RavoFamilySpec familySpec{};
            bool known = RavoGetFamilySpec(session.handle(), session.state(), &familySpec) == 1;
            familySpec.description[sizeof familySpec.description - 1] = '\0';
            FamilyDescription text = SplitDescription(known ? familySpec.description : "");
            std::string description = known ? text.kind + " (" + text.part + ")" : "family not known";
            rows.push_back({RomText(rom), HexByte(rom[0]), description});
            devices.push_back({{"rom", RomText(rom)},
                               {"family", HexByte(rom[0])},
                               {"known", known},
                               {"part", text.part},
                               {"variant", text.variant},
                               {"kind", text.kind}});
        }
        if (context.options.json) {
            context.document = {{"devices", devices}};
        } else if (rows.empty()) {
            std::printf("no devices found\n");
        } else {
            PrintTable({"ROM", "FAMILY", "DESCRIPTION"}, rows);
        }
    };
}

// --- info ----------------------------------------------------------------

Runner PrepareInfo(const std::string &romArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    return [pattern](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        RavoFamilySpec familySpec = session.familySpec(rom);
        RavoFamilyProperties properties = session.familyProperties(rom);
        FamilyDescription text = SplitDescription(familySpec.description);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)},
                                {"family", HexByte(rom[0])},
                                {"part", text.part},
                                {"variant", text.variant},
                                {"kind", text.kind},
                                {"memoryType", familySpec.memoryType},
                                {"pages", familySpec.pageCount},
                                {"pageLength", familySpec.pageLength},
                                {"statusPages", familySpec.statusPageCount},
                                {"statusPageLength", familySpec.statusPageLength},
                                {"bitmapPage", properties.bitmapPage},
                                {"overdrive", familySpec.overdriveCapable != 0}};
            return;
        }
        PrintTable({"rom", RomText(rom)},
                   {{"family", HexByte(rom[0])},
                    {"part", text.part},
                    {"variant", text.variant},
                    {"kind", text.kind},
                    {"memory type", std::to_string(familySpec.memoryType) + " (" + MemoryTypeText(familySpec.memoryType) + ")"},
                    {"data pages", std::to_string(familySpec.pageCount) + " x " + std::to_string(familySpec.pageLength) + " bytes"},
                    {"status pages",
                     std::to_string(familySpec.statusPageCount) + " x " + std::to_string(familySpec.statusPageLength) + " bytes"},
                    {"bitmap page", std::to_string(properties.bitmapPage)},
                    {"overdrive", familySpec.overdriveCapable ? "yes" : "no"}});
    };
}

// --- dump ----------------------------------------------------------------

struct DumpArgs {
    std::string rom;
    bool status = false;
    std::string pages;
};

struct PageRange {
    int first = 0;
    int last = -1;  // -1: up to the device's last page
};

PageRange ParsePageRange(const std::string &text) {
    PageRange range;
    if (text.empty()) return range;
    auto number = [&text](const std::string &part) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError("page range '" + text + "' is not A-B or A with page numbers 0 to 255");
        }
        int value = std::stoi(part);
        if (value > 255) throw UsageError("page range '" + text + "' is not A-B or A with page numbers 0 to 255");
        return value;
    };
    std::size_t dash = text.find('-');
    range.first = number(text.substr(0, dash));
    range.last = dash == std::string::npos ? range.first : number(text.substr(dash + 1));
    if (range.last < range.first) throw UsageError("page range '" + text + "' ends before it starts");
    return range;
}

struct PageImage {
    int page = 0;
    std::vector<uint8_t> bytes;
    long counter = -1;       // memory type 6: the page's counter
    int redirectedTo = -1;   // memory types 3 and 4
};

// Memory types without a page read of their own (1, 5, 7) are read with the
// plain memory read command, which streams from the address on.
std::vector<PageImage> ReadPagesStreamed(Session &session, int memoryType, int first, int last, int pageLength) {
    Require(RavoAccess(session.handle(), session.state()), "selecting the device", 1);
    uint16_t address = static_cast<uint16_t>(first * pageLength);
    std::vector<uint8_t> command = {0xF0, static_cast<uint8_t>(address & 0xFF)};
    if (memoryType != 5) command.push_back(static_cast<uint8_t>(address >> 8));
    Require(RavoBlockStream(session.handle(), command.data(), static_cast<int16_t>(command.size())),
            "sending the read command");
    std::vector<PageImage> pages;
    for (int page = first; page <= last; ++page) {
        PageImage image;
        image.page = page;
        image.bytes.assign(static_cast<std::size_t>(pageLength), 0xFF);
        Require(RavoBlockStream(session.handle(), image.bytes.data(), static_cast<int16_t>(pageLength)),
                "reading page " + std::to_string(page));
        pages.push_back(std::move(image));
    }
    return pages;
}

std::vector<PageImage> ReadPagesByPage(Session &session, int memoryType, int first, int last, int mode) {
    std::vector<PageImage> pages;
    for (int page = first; page <= last; ++page) {
        uint8_t buffer[64] = {0};
        std::string what = std::string("reading ") + (mode ? "status page " : "page ") + std::to_string(page);
        int32_t count = Require(RavoExtendedReadPage(session.handle(), session.state(), static_cast<int16_t>(page),
                                                     buffer, static_cast<int16_t>(mode)),
                                what, 1);
        PageImage image;
        image.page = page;
        int dataBytes = memoryType == 6 && mode == 0 ? 32 : count;
        image.bytes.assign(buffer, buffer + dataBytes);
        if (memoryType == 6 && mode == 0) {
            image.counter = static_cast<long>(buffer[32] | (buffer[33] << 8) | (buffer[34] << 16) |
                                              (static_cast<uint32_t>(buffer[35]) << 24));
        }
        if ((memoryType == 3 || memoryType == 4) && mode == 0 && buffer[count] != 0) image.redirectedTo = buffer[count];
        pages.push_back(std::move(image));
    }
    return pages;
}

Runner PrepareDump(const DumpArgs &args) {
    std::string pattern = ParseRomPattern(args.rom);
    PageRange range = ParsePageRange(args.pages);
    bool status = args.status;
    return [pattern, range, status](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        RavoFamilySpec familySpec = session.familySpec(rom);
        int count = status ? familySpec.statusPageCount : familySpec.pageCount;
        int length = status ? familySpec.statusPageLength : familySpec.pageLength;
        const char *memoryName = status ? "status memory" : "data memory";
        if (count == 0) throw UsageError(RomText(rom) + " has no " + memoryName);
        int last = range.last < 0 ? count - 1 : range.last;
        if (last >= count) {
            throw UsageError(std::string("page ") + std::to_string(last) + " is beyond the " + memoryName + " of " +
                             RomText(rom) + " (pages 0 to " + std::to_string(count - 1) + ")");
        }
        int type = familySpec.memoryType;
        bool streamed = !status && (type == 1 || type == 5 || type == 7);
        std::vector<PageImage> pages = streamed ? ReadPagesStreamed(session, type, range.first, last, length)
                                                : ReadPagesByPage(session, type, range.first, last, status ? 1 : 0);
        if (context.options.json) {
            nlohmann::json list = nlohmann::json::array();
            for (const PageImage &image : pages) {
                nlohmann::json page = {{"page", image.page}, {"bytes", HexText(image.bytes.data(), image.bytes.size())}};
                if (image.counter >= 0) page["counter"] = image.counter;
                if (image.redirectedTo >= 0) page["redirectedTo"] = image.redirectedTo;
                list.push_back(page);
            }
            context.document = {{"rom", RomText(rom)}, {"memory", status ? "status" : "data"}, {"pages", list}};
            return;
        }
        for (const PageImage &image : pages) {
            std::string notes;
            if (image.counter >= 0) notes += ", counter " + std::to_string(image.counter);
            if (image.redirectedTo >= 0) notes += ", redirected to page " + std::to_string(image.redirectedTo);
            std::printf("%s %d%s\n", status ? "status page" : "page", image.page, notes.c_str());
            PrintHexDump(static_cast<uint32_t>(image.page * length), image.bytes.data(), image.bytes.size(), "  ");
        }
    };
}

}  // namespace

void AddDeviceCommands(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    commands.push_back({app.add_subcommand("version", "Print the library's and the driver module's versions"), false,
                        [] { return PrepareVersion(); }});
    commands.push_back({app.add_subcommand("adapter", "Identify the adapter on the port"), true,
                        [] { return PrepareAdapter(); }});

    auto list = std::make_shared<ListArgs>();
    CLI::App *listApp = app.add_subcommand("list", "List the devices on the bus");
    listApp->add_flag("--alarm", list->alarm, "Only devices in an alarm condition");
    listApp->add_option("--family", list->family, "Only devices of this family code (two hex digits)");
    commands.push_back({listApp, true, [list] { return PrepareList(*list); }});

    auto rom = std::make_shared<std::string>();
    CLI::App *infoApp = app.add_subcommand("info", "Show a device's family record");
    infoApp->add_option("ROM", *rom, "Registration number or a unique prefix")->required();
    commands.push_back({infoApp, true, [rom] { return PrepareInfo(*rom); }});

    auto dump = std::make_shared<DumpArgs>();
    CLI::App *dumpApp = app.add_subcommand("dump", "Hex dump of a device's data pages");
    dumpApp->add_option("ROM", dump->rom, "Registration number or a unique prefix")->required();
    dumpApp->add_flag("--status", dump->status, "Dump the status memory instead");
    dumpApp->add_option("--pages", dump->pages, "Pages A-B (or a single page A)");
    commands.push_back({dumpApp, true, [dump] { return PrepareDump(*dump); }});
}

}  // namespace ravo_tool

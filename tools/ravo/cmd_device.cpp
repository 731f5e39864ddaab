// version, adapter, list, info, dump: what is on the bus and in a device's
// memory, read only.
#include <cstdio>
#include <memory>
#include <optional>

#include "commands.h"
#include "ravo_client/documents.h"
#include "errors.h"
#include "output.h"

namespace ravo_tool {

namespace {

// --- version -------------------------------------------------------------

Runner PrepareVersion() {
    // The runner works without context.session, which fits the false in its entry in
    // AddDeviceCommands; the other runners in this file dereference the session.
    return [](Context &context) {
        char library[64] = {0};
        char driver[64] = {0};
        Get_Version(library);
        int type = context.options.port.type;
        // A result of 1 means the driver text was filled in. For other results the driver entry is
        // left out of both forms of output.
        int32_t result = RavoGetTypeVersion(static_cast<int16_t>(type), driver);
        if (context.options.json) {
            context.document = {{"ravo", RAVO_PROJECT_VERSION},
                                {"library", library},
                                {"portType", type},
                                {"driverModule", DriverNameOf(type)}};
            if (result == 1) context.document["driver"] = driver;
        } else {
            std::printf("ravo     %s\n", RAVO_PROJECT_VERSION);
            std::printf("library  %s\n", library);
            std::printf("type     %d (%s)\n", type, DriverNameOf(type).c_str());
            if (result == 1) std::printf("driver   %s\n", driver);
        }
        // Checked last on purpose: the library version and port type are already printed or stored
        // when a driver module that gives no version is reported as an error.
        Require(result, "reading the version of the driver module for port type " + std::to_string(type), 1,
                Layer::Session);
    };
}

// --- adapter -------------------------------------------------------------

// What the adapter is, its line rate and what it can do. The serial driver
// writes neither rate nor abilities; they follow from its adapter kinds.
struct AdapterTraits {
    std::string name;
    uint32_t lineRate;
    bool overdrive, strongPullup, programmingPulse;
};

AdapterTraits TraitsOf(const RavoAdapterRecord &record) {
    constexpr uint32_t kPassiveRate = 115200;
    uint16_t abilities = record.abilities;
    if (record.lineRate == 0) abilities = record.kind == 0 ? RAVO_ADAPTER_PROGRAM_PULSE : RAVO_ADAPTER_STRONG_PULLUP;
    const std::string name = record.kind == RAVO_ADAPTER_KIND_ACTIVE
                                 ? "active adapter, revision " + std::to_string(record.variant)
                                 : "passive adapter";
    return {name, record.lineRate != 0 ? record.lineRate : kPassiveRate, (abilities & RAVO_ADAPTER_OVERDRIVE) != 0,
            (abilities & RAVO_ADAPTER_STRONG_PULLUP) != 0, (abilities & RAVO_ADAPTER_PROGRAM_PULSE) != 0};
}

std::string AbilitiesText(const AdapterTraits &traits) {
    std::string text;
    auto add = [&text](bool has, const char *what) {
        if (has) text += (text.empty() ? "" : ", ") + std::string(what);
    };
    add(traits.overdrive, "overdrive");
    add(traits.strongPullup, "strong pull-up");
    add(traits.programmingPulse, "programming pulse");
    return text.empty() ? "none" : text;
}

Runner PrepareAdapter() {
    return [](Context &context) {
        RavoAdapterRecord record{};
        Require(RavoGetAdapterSpec(context.session->handle(), &record), "identifying the adapter", 1, Layer::Network);
        record.text[sizeof record.text - 1] = '\0';
        FamilyDescription fields = SplitDescription(record.text);
        const AdapterTraits traits = TraitsOf(record);
        const int type = context.options.port.type;
        if (context.options.json) {
            context.document = {{"portType", type},
                                {"driverModule", DriverNameOf(type)},
                                {"adapter", traits.name},
                                {"lineRate", traits.lineRate},
                                {"overdrive", traits.overdrive},
                                {"strongPullup", traits.strongPullup},
                                {"programmingPulse", traits.programmingPulse},
                                {"kind", record.kind},
                                {"variant", record.variant},
                                {"text", record.text},
                                {"models", fields.part},
                                {"compatible", fields.variant},
                                {"port", fields.kind}};
            return;
        }
        PrintTable({"driver", DriverNameOf(type) + " (port type " + std::to_string(type) + ")"},
                   {{"adapter", traits.name},
                    {"line rate", std::to_string(traits.lineRate) + " bit/s"},
                    {"can do", AbilitiesText(traits)},
                    {"kind", std::to_string(record.kind)},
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
        std::vector<Row> rows;
        nlohmann::json devices = nlohmann::json::array();
        for (const ListedDevice &listed : context.bus->devices(kind, family)) {
            const Rom &rom = listed.rom;
            const FamilyRecord &record = listed.family;
            const FamilyDescription &text = record.description;
            rows.push_back({RomText(rom), HexByte(rom[0]), FamilyText(record)});
            devices.push_back({{"rom", RomText(rom)},
                               {"family", HexByte(rom[0])},
                               {"known", record.known},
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
    const std::string pattern = ParseRomPattern(romArgument);
    return [pattern](Context &context) {
        BusAccess &bus = *context.bus;
        const Rom rom = bus.select(pattern);
        const FamilyRecord record = bus.family(rom);
        const RavoFamilySpec &familySpec = record.familySpec;
        const RavoFamilyProperties &properties = record.properties;
        const FamilyDescription &text = record.description;
        const std::optional<int> freePages = bus.freePages(rom);
        if (context.options.json) {
            context.document = FamilyRecordJson(rom, familySpec, properties);
            context.document["freePages"] = freePages ? nlohmann::json(*freePages) : nlohmann::json();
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
                    {"free pages", freePages ? std::to_string(*freePages) : "no file structure"},
                    {"overdrive", familySpec.overdriveCapable ? "yes" : "no"}});
    };
}

// --- dump ----------------------------------------------------------------

struct DumpArgs {
    std::string rom;
    bool status = false;
    // The text as typed, such as "3-7" or "5". An empty string selects the whole memory.
    std::string pages;
};

struct PageRange {
    int first = 0;
    int last = -1;  // -1: up to the device's last page
};

// Checks the form of the range; whether the device has the pages is tested in PrepareDump, once
// the device is known. "3-7" gives 3 and 7, "5" gives 5 and 5, and an empty text keeps the
// defaults 0 and -1. Otherwise first <= last holds on return.
PageRange ParsePageRange(const std::string &text) {
    PageRange range;
    if (text.empty()) return range;
    auto number = [&text](const std::string &part) {
        // The length and digit tests come before std::stoi, so it cannot throw or overflow. They
        // also refuse "-4" and "4-", where one side is empty, and "1-2-3", whose second part "2-3"
        // holds a dash. Leading zeros pass: "007" is 7.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError("page range '" + text + "' is not A-B or A with page numbers 0 to 255");
        }
        int value = std::stoi(part);
        if (value > 255) throw UsageError("page range '" + text + "' is not A-B or A with page numbers 0 to 255");
        return value;
    };
    std::size_t dash = text.find('-');
    // Without a dash the position is npos, and substr(0, npos) takes the whole text, so a single
    // page goes the same way as the first half of a range.
    range.first = number(text.substr(0, dash));
    range.last = dash == std::string::npos ? range.first : number(text.substr(dash + 1));
    if (range.last < range.first) throw UsageError("page range '" + text + "' ends before it starts");
    return range;
}

Runner PrepareDump(const DumpArgs &args) {
    std::string pattern = ParseRomPattern(args.rom);
    PageRange range = ParsePageRange(args.pages);
    bool status = args.status;
    return [pattern, range, status](Context &context) {
        BusAccess &bus = *context.bus;
        const Rom rom = bus.select(pattern);
        const FamilyRecord record = bus.family(rom);
        const RavoFamilySpec &familySpec = record.familySpec;
        int count = status ? familySpec.statusPageCount : familySpec.pageCount;
        int length = status ? familySpec.statusPageLength : familySpec.pageLength;
        const char *memoryName = status ? "status memory" : "data memory";
        const std::string what = "dumping " + RomText(rom);
        if (count == 0) throw OperationFailed::Refusal(what, status ? Cause::NoStatusMemory : Cause::NoDataMemory);
        int last = range.last < 0 ? count - 1 : range.last;
        if (last >= count) {
            throw OperationFailed::Refusal(what, Cause::PageBeyondMemory, {{"page", std::to_string(last)},
                                                                          {"memory", memoryName},
                                                                          {"last", std::to_string(count - 1)}});
        }
        std::vector<PageImage> pages = bus.pages(rom, record, range.first, last, status);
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
    commands.push_back({app.add_subcommand("version", "Print the versions of ravo, the library and the port type's driver"), false,
                        [] { return PrepareVersion(); }});
    commands.push_back({app.add_subcommand("adapter", "Identify the adapter on the port"), true,
                        [] { return PrepareAdapter(); }});

    auto list = std::make_shared<ListArgs>();
    CLI::App *listApp = app.add_subcommand("list", "List the devices on the bus");
    listApp->add_flag("--alarm", list->alarm, "List only the devices in an alarm condition");
    listApp->add_option("--family", list->family, "List only the devices of this family, two hex digits")
        ->type_name("CODE");
    commands.push_back({listApp, true, [list] { return PrepareList(*list); }, true});

    auto rom = std::make_shared<std::string>();
    CLI::App *infoApp = app.add_subcommand("info", "Show a device's family record and free pages");
    infoApp->add_option("ROM", *rom, kRomHelp)->required();
    commands.push_back({infoApp, true, [rom] { return PrepareInfo(*rom); }, true});

    auto dump = std::make_shared<DumpArgs>();
    CLI::App *dumpApp = app.add_subcommand("dump", "Show the pages of a device's memory in hex");
    dumpApp->add_option("ROM", dump->rom, kRomHelp)->required();
    dumpApp->add_flag("--status", dump->status, "Show the status memory instead of the data memory");
    dumpApp->add_option("--pages", dump->pages, "Show pages A to B only, or page A alone")->type_name("A-B");
    commands.push_back({dumpApp, true, [dump] { return PrepareDump(*dump); }, true});
}

}  // namespace ravo_tool

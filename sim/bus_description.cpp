// Bus description format:
//
//   { "adapter": "passive",            -- optional, default "passive"; also
//                                         "programmer", "powered",
//                                         "powered-rts-low", "active", "none"
//     "active": { "revision": 3,       -- with "active" only: the chip's revision,
//                 "programmingVoltage": false,  its 12 V supply and its
//                 "powerOnRate": 9600 },        serial rate after a master reset
//     "devices": [ {
//         "rom": "0C5A3B2C1D0E0F",     -- bus order, family code first: 16 hex
//                                         digits, or 14 and the CRC-8 is added;
//                                         family 0, a wrong CRC-8 and a number
//                                         given twice are refused
//         "memory": "08AA00...",       -- hex from address 0; the rest reads 0xFF
//         "status": "",                -- status memory, hex from address 0
//         "counters": { "12": 7 },     -- page number -> counter value, on
//                                         families with page counters only
//         "alarm": false,
//         "busPowered": false,         -- powered from the bus line alone: an
//                                         EEPROM copy needs the strong pull-up
//         "faults": {                  -- optional, device-level faults
//             "leaveAfterSlots": 100,      the device leaves after this many slots
//             "copyPowerFailPrefix": 3,    the next copy lands only this many bytes
//             "unprogrammableMask": 1,     bits a programming pulse leaves at 1
//             "unprogrammablePulses": -1   pulses that honour the mask (-1 = all)
//         } } ],
//     "faults": { "seed": 1, "flipRate": 0.0, "dropRate": 0.0 },
//                                      -- seeded random echo faults per character
//     "latency": { "ms": 1.0, "jitter": 0.0, "seed": 1 } }
//                                      -- echoes of a write reach the client no
//                                         sooner than ms (plus a seeded draw from
//                                         0 to jitter) after it, as behind a USB
//                                         serial converter; 90 ms in all at most
//
// Every key is optional except "rom"; unknown and repeated keys are an error.
#include "sim/bus_description.h"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "sim/description_text.h"
#include "sim/file_replace.h"
#include "sim/families.h"

namespace trelsim {

namespace {

using nlohmann::json;

// The serial driver waits some 100 ms for the echo of a single character (20
// ms + 25 ms, then 10 ms and once more); an echo later than that is lost to
// it, and a session finds no device or does not start at all.
constexpr int kMaxLatencyMs = 90;

std::string HexText(const uint8_t *bytes, std::size_t count);

class Parser {
  public:
    explicit Parser(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const std::string &field, const std::string &what) const {
        throw DescriptionError(SourceMessage(source_, field + ": " + what));
    }

    // Has to run before a reader looks for its keys: contains() is false for anything but an
    // object, so "faults" given as a number would pass silently as all defaults. A key added to a
    // reader must join its `known` set too.
    void checkKeys(const json &object, const std::string &field, const std::set<std::string> &known) const {
        if (!object.is_object()) fail(field, "must be an object");
        for (const auto &item : object.items())
            if (!known.count(item.key())) fail(field + "." + Excerpt(item.key()), "unknown key");
    }

    // An empty string is valid and gives no bytes. Digits pair up, high half first, in either
    // case: "0c5A" gives 0 * 16 + 12 = 12 and 5 * 16 + 10 = 90.
    std::vector<uint8_t> hex(const json &value, const std::string &field) const {
        if (!value.is_string()) fail(field, "must be a hex string");
        const std::string text = value.get<std::string>();
        if (text.size() % 2) fail(field, "odd number of hex digits");
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int high = Digit(text[i]), low = Digit(text[i + 1]);
            if (high < 0 || low < 0) fail(field, "not hex: \"" + Excerpt(text) + "\"");
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return bytes;
    }

    // The bounds must fit T, as the cast at the end would narrow silently: a mask of 256 is
    // refused against 255 here instead of becoming 0. A number written as 1.0 is a float to the
    // JSON library and is refused too.
    template <typename T> T integer(const json &value, const std::string &field, long long low, long long high) const {
        if (!value.is_number_integer()) fail(field, "must be an integer");
        const std::string range = "out of range " + std::to_string(low) + " to " + std::to_string(high);
        // Unsigned where it is: read as signed, 2^64-1 would be -1.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) fail(field, range);
        const long long n = value.get<long long>();
        if (n < low || n > high) fail(field, range);
        return static_cast<T>(n);
    }

    double rate(const json &value, const std::string &field) const {
        if (!value.is_number()) fail(field, "must be a number");
        const double r = value.get<double>();
        if (!(r >= 0.0 && r <= 1.0)) fail(field, "must be between 0 and 1");
        return r;
    }

    BusDescription bus(const json &root) const {
        checkKeys(root, "bus", {"adapter", "active", "devices", "faults", "latency"});
        BusDescription description;
        if (root.contains("adapter")) {
            const json &adapter = root["adapter"];
            const auto model = adapter.is_string() ? ParseAdapterModel(adapter.get<std::string>()) : std::nullopt;
            if (!model) fail("adapter", "unknown adapter " + Excerpt(adapter.dump()));
            description.adapter = *model;
        }
        if (root.contains("active")) {
            if (description.adapter != AdapterModel::Active) fail("active", "only with the adapter \"active\"");
            description.active = active(root["active"], "active");
        }
        if (root.contains("devices")) {
            const json &devices = root["devices"];
            if (!devices.is_array()) fail("devices", "must be an array");
            std::map<Rom, std::size_t> numbered;  // number -> index of the device that has it
            for (std::size_t i = 0; i < devices.size(); ++i) {
                const std::string field = "devices[" + std::to_string(i) + "]";
                description.devices.push_back(device(devices[i], field));
                const Rom &rom = description.devices.back().deviceSpec.rom;
                const auto [first, added] = numbered.emplace(rom, i);
                if (!added)
                    fail(field + ".rom", HexText(rom.data(), rom.size()) + " is also the number of devices[" +
                                             std::to_string(first->second) + "]");
            }
        }
        if (root.contains("faults")) description.echoFaults = echoFaults(root["faults"], "faults");
        if (root.contains("latency")) description.latency = latency(root["latency"], "latency");
        return description;
    }

    ActiveOptions active(const json &object, const std::string &field) const {
        checkKeys(object, field, {"revision", "programmingVoltage", "powerOnRate"});
        ActiveOptions read;
        if (object.contains("revision")) read.revision = integer<int>(object["revision"], field + ".revision", 0, 7);
        if (object.contains("programmingVoltage")) {
            if (!object["programmingVoltage"].is_boolean()) fail(field + ".programmingVoltage", "must be true or false");
            read.programmingVoltage = object["programmingVoltage"].get<bool>();
        }
        if (object.contains("powerOnRate")) {
            read.powerOnRate = integer<uint32_t>(object["powerOnRate"], field + ".powerOnRate", 0, 115200);
            if (read.powerOnRate != 9600 && read.powerOnRate != 19200 && read.powerOnRate != 57600 &&
                read.powerOnRate != 115200)
                fail(field + ".powerOnRate", "must be 9600, 19200, 57600 or 115200");
        }
        return read;
    }

    ConverterLatency latency(const json &object, const std::string &field) const {
        checkKeys(object, field, {"ms", "jitter", "seed"});
        ConverterLatency read;
        if (object.contains("ms")) read.ms = milliseconds(object["ms"], field + ".ms");
        if (object.contains("jitter")) read.jitterMs = milliseconds(object["jitter"], field + ".jitter");
        if (object.contains("seed")) read.seed = integer<uint64_t>(object["seed"], field + ".seed", 0, INT64_MAX);
        if (read.ms + read.jitterMs > kMaxLatencyMs)
            fail(field, "ms and jitter add up to more than " + std::to_string(kMaxLatencyMs) +
                            " ms, longer than the serial driver waits for an echo");
        return read;
    }

    DeviceDescription deviceEntry(const json &entry, const std::string &field) const { return device(entry, field); }
    Rom rom(const json &value, const std::string &field) const { return number(value, field); }

  private:
    double milliseconds(const json &value, const std::string &field) const {
        if (!value.is_number()) fail(field, "must be a number");
        const double ms = value.get<double>();
        if (!(ms >= 0.0 && ms <= kMaxLatencyMs)) fail(field, "out of range 0 to " + std::to_string(kMaxLatencyMs));
        return ms;
    }

    static int Digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    DeviceDescription device(const json &entry, const std::string &field) const {
        checkKeys(entry, field, {"rom", "memory", "status", "counters", "alarm", "busPowered", "faults"});
        DeviceDescription device;
        DeviceSpec &deviceSpec = device.deviceSpec;
        if (!entry.contains("rom")) fail(field + ".rom", "missing");
        deviceSpec.rom = number(entry["rom"], field + ".rom");
        if (entry.contains("memory")) {
            deviceSpec.memory = hex(entry["memory"], field + ".memory");
            checkSize(deviceSpec.memory.size(), DataMemorySize(deviceSpec.rom[0]), field + ".memory");
        }
        if (entry.contains("status")) {
            deviceSpec.status = hex(entry["status"], field + ".status");
            checkSize(deviceSpec.status.size(), StatusMemorySize(deviceSpec.rom[0]), field + ".status");
        }
        if (entry.contains("counters")) {
            const json &counters = entry["counters"];
            if (!counters.is_object()) fail(field + ".counters", "must be an object");
            const FamilyInfo family = LookupFamily(deviceSpec.rom[0]);
            if (!counters.empty() && family.memoryType != MemoryType::CounterPages)
                fail(field + ".counters", "family " + HexText(deviceSpec.rom.data(), 1) + " has no page counters");
            for (const auto &item : counters.items()) {
                const std::string key = field + ".counters." + Excerpt(item.key());
                const auto page = PageNumber(item.key());
                if (!page) fail(key, "page must be a number 0 to 255");
                if (*page >= family.pages) fail(key, "past the device's " + std::to_string(family.pages) + " pages");
                deviceSpec.counters[*page] = integer<uint32_t>(item.value(), key, 0, 0xFFFFFFFFll);
            }
        }
        if (entry.contains("alarm")) {
            if (!entry["alarm"].is_boolean()) fail(field + ".alarm", "must be true or false");
            deviceSpec.alarm = entry["alarm"].get<bool>();
        }
        if (entry.contains("busPowered")) {
            if (!entry["busPowered"].is_boolean()) fail(field + ".busPowered", "must be true or false");
            deviceSpec.busPowered = entry["busPowered"].get<bool>();
        }
        if (entry.contains("faults")) device.faults = deviceFaults(entry["faults"], field + ".faults");
        return device;
    }

    Rom number(const json &value, const std::string &field) const {
        const std::vector<uint8_t> bytes = hex(value, field);
        if (bytes.size() != 7 && bytes.size() != 8) fail(field, "must be 14 or 16 hex digits");
        Rom rom{};
        std::copy(bytes.begin(), bytes.end(), rom.begin());
        checkRom(rom, bytes.size() == 8, field);
        return rom;
    }

    // A number of 8 bytes must carry its own CRC-8; one of 7 is given it.
    void checkRom(Rom &rom, bool crcGiven, const std::string &field) const {
        const uint8_t crc = RomCrc8(rom.data(), 7);
        // Only a given code is compared. After 14 digits rom[7] still holds 0, which would be
        // refused for nearly every number.
        if (crcGiven && rom[7] != crc)
            fail(field, HexText(rom.data(), rom.size()) + ": check code " + HexText(&rom[7], 1) + ", the number's is " +
                            HexText(&crc, 1));
        // Changes nothing when the code was given. It comes before the family test so that the
        // message there shows the number complete.
        rom[7] = crc;
        // Family 0 answers as every device at once in a search.
        if (rom[0] == 0) fail(field, HexText(rom.data(), rom.size()) + ": family code 00 is no device's");
    }

    void checkSize(std::size_t given, std::size_t size, const std::string &field) const {
        if (given > size)
            fail(field, std::to_string(given) + " bytes, longer than the device's " + std::to_string(size));
    }

    static std::optional<uint8_t> PageNumber(const std::string &key) {
        // Three digits at most keep the sum at 999 or below, so it cannot overflow before the test
        // against 255.
        if (key.empty() || key.size() > 3) return std::nullopt;
        int page = 0;
        for (char c : key) {
            if (c < '0' || c > '9') return std::nullopt;
            page = page * 10 + (c - '0');
        }
        if (page > 255) return std::nullopt;
        return static_cast<uint8_t>(page);
    }

    // The low bound of -1 lets a file spell out "not armed" or, for unprogrammablePulses, "every
    // pulse". A mask has an effect only together with a pulse count: that count defaults to 0,
    // which the EPROM model takes as no faulty pulses.
    DeviceFaults deviceFaults(const json &object, const std::string &field) const {
        checkKeys(object, field, {"leaveAfterSlots", "copyPowerFailPrefix", "unprogrammableMask", "unprogrammablePulses"});
        DeviceFaults faults;
        if (object.contains("leaveAfterSlots"))
            faults.leaveAfterSlots = integer<int64_t>(object["leaveAfterSlots"], field + ".leaveAfterSlots", -1, INT64_MAX);
        if (object.contains("copyPowerFailPrefix"))
            faults.copyPowerFailPrefix = integer<int>(object["copyPowerFailPrefix"], field + ".copyPowerFailPrefix", -1, 32);
        if (object.contains("unprogrammableMask"))
            faults.unprogrammableMask = integer<uint8_t>(object["unprogrammableMask"], field + ".unprogrammableMask", 0, 255);
        if (object.contains("unprogrammablePulses"))
            faults.unprogrammablePulses = integer<int>(object["unprogrammablePulses"], field + ".unprogrammablePulses", -1, INT32_MAX);
        return faults;
    }

    RandomEchoFaults echoFaults(const json &object, const std::string &field) const {
        checkKeys(object, field, {"seed", "flipRate", "dropRate"});
        RandomEchoFaults faults;
        if (object.contains("seed")) faults.seed = integer<uint64_t>(object["seed"], field + ".seed", 0, INT64_MAX);
        if (object.contains("flipRate")) faults.flipRate = rate(object["flipRate"], field + ".flipRate");
        if (object.contains("dropRate")) faults.dropRate = rate(object["dropRate"], field + ".dropRate");
        return faults;
    }

    std::string source_;
};

// Two uppercase digits per byte: 0x5A splits into 5 and 10 and gives "5A". Parser::hex reads the
// result back, and the fixed spelling lets DescribeTheSameBus compare text.
std::string HexText(const uint8_t *bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Memory as saved: erased bytes at the end are left out, as they read 0xFF.
std::string CompactHex(const std::vector<uint8_t> &memory) {
    // Erased bytes in the middle stay, as they keep the later ones at their address: 01 FF 02 FF
    // FF becomes "01FF02". Memory that is empty or wholly 0xFF becomes an empty string.
    std::size_t used = memory.size();
    while (used > 0 && memory[used - 1] == 0xFF) --used;
    return HexText(memory.data(), used);
}

// Writes only what differs from a fresh DeviceFaults, which the parser assumes for missing keys. A
// field added to DeviceFaults needs a line here and in deviceFaults(), or saving loses it.
json DeviceFaultsJson(const DeviceFaults &faults) {
    json object = json::object();
    const DeviceFaults none;
    if (faults.leaveAfterSlots != none.leaveAfterSlots) object["leaveAfterSlots"] = faults.leaveAfterSlots;
    if (faults.copyPowerFailPrefix != none.copyPowerFailPrefix) object["copyPowerFailPrefix"] = faults.copyPowerFailPrefix;
    if (faults.unprogrammableMask != none.unprogrammableMask) object["unprogrammableMask"] = faults.unprogrammableMask;
    if (faults.unprogrammablePulses != none.unprogrammablePulses) object["unprogrammablePulses"] = faults.unprogrammablePulses;
    return object;
}

}  // namespace

// Bits go in lowest first, and each 1 shifted out folds 0x8C into the rest. The single byte 0x01
// goes through 8C, 46, 23, 9D, C2, 61 and BC to 5E. With a count of 0 the result is 0.
uint8_t RomCrc8(const uint8_t *bytes, std::size_t count) {
    uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 1 ? (crc >> 1) ^ 0x8C : crc >> 1);
    }
    return crc;
}

// Repeated keys have to be caught in ParseDescriptionJson, as the finished JSON tree holds each
// key once and Parser could not see the second.
BusDescription ParseBusDescription(const std::string &text, const std::string &source) {
    return Parser(source).bus(ParseDescriptionJson(text, source));
}

BusDescription LoadBusDescription(const std::string &path) {
    return ParseBusDescription(ReadDescriptionFile(path), path);
}

DeviceDescription ParseDeviceDescription(const nlohmann::json &entry, const std::string &field) {
    return Parser("").deviceEntry(entry, field);
}

Rom ParseRom(const nlohmann::json &value, const std::string &field) { return Parser("").rom(value, field); }

std::string RomText(const Rom &rom) { return HexText(rom.data(), rom.size()); }

// Builds the object a "latency" key would hold and gives it to Parser::latency. "1.5,0.5" yields
// ms 1.5 at the first comma, then jitter 0.5 with no comma after it, which ends the loop with the
// seed at its default.
ConverterLatency ParseLatencyOption(const std::string &text) {
    static const char *const kKeys[] = {"ms", "jitter", "seed"};
    json object = json::object();
    std::size_t start = 0;
    for (const char *key : kKeys) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // With exceptions off, text that is not JSON comes back as a discarded value, which covers
        // the empty part in "1,,2" or "1,". The is_number() test then turns away valid JSON such
        // as true.
        const json value = json::parse(part, nullptr, false);
        if (value.is_discarded() || !value.is_number())
            throw DescriptionError("--latency: \"" + part + "\" is not a number");
        object[key] = value;
        if (comma == std::string::npos) return Parser("--latency").latency(object, "latency");
        start = comma + 1;
    }
    throw DescriptionError("--latency: at most three numbers, MS,JITTER,SEED");
}

std::string FormatBusDescription(const BusDescription &description) {
    json root;
    root["adapter"] = AdapterModelName(description.adapter);
    if (description.adapter == AdapterModel::Active && !(description.active == ActiveOptions{})) {
        const ActiveOptions &active = description.active;
        root["active"] = {{"revision", active.revision},
                          {"programmingVoltage", active.programmingVoltage},
                          {"powerOnRate", active.powerOnRate}};
    }
    root["devices"] = json::array();
    for (const auto &device : description.devices) {
        const DeviceSpec &deviceSpec = device.deviceSpec;
        json entry;
        entry["rom"] = HexText(deviceSpec.rom.data(), deviceSpec.rom.size());
        entry["memory"] = CompactHex(deviceSpec.memory);
        entry["status"] = CompactHex(deviceSpec.status);
        entry["counters"] = json::object();
        for (const auto &[page, value] : deviceSpec.counters) entry["counters"][std::to_string(page)] = value;
        entry["alarm"] = deviceSpec.alarm;
        if (deviceSpec.busPowered) entry["busPowered"] = true;
        const json faults = DeviceFaultsJson(device.faults);
        if (!faults.empty()) entry["faults"] = faults;
        root["devices"].push_back(entry);
    }
    const RandomEchoFaults &faults = description.echoFaults;
    root["faults"] = {{"seed", faults.seed}, {"flipRate", faults.flipRate}, {"dropRate", faults.dropRate}};
    const ConverterLatency &latency = description.latency;
    if (!latency.none()) root["latency"] = {{"ms", latency.ms}, {"jitter", latency.jitterMs}, {"seed", latency.seed}};
    return root.dump(2) + "\n";
}

// Comparing the saved form ignores what saving drops: memory 01 and memory 01 FF are the same, as
// both are written "01". The order of the devices counts.
bool DescribeTheSameBus(const BusDescription &a, const BusDescription &b) {
    return FormatBusDescription(a) == FormatBusDescription(b);
}

// The text is complete before ReplaceFile is called. Its runtime_error is rethrown as
// DescriptionError with the reason kept, so callers have one type to handle.
void SaveBusDescription(const BusDescription &description, const std::string &path) {
    try {
        ReplaceFile(path, FormatBusDescription(description));
    } catch (const std::runtime_error &error) {
        throw DescriptionError(std::string("cannot save the bus: ") + error.what());
    }
}

void CheckBusDescriptionSavable(const std::string &path) {
    try {
        CheckReplaceable(path);
    } catch (const std::runtime_error &error) {
        throw DescriptionError(std::string("cannot save the bus: ") + error.what());
    }
}

}  // namespace trelsim

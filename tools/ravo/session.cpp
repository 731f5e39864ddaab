/*
 * Wraps a library session and the state buffer that its device calls work on. The constructor
 * opens the port and checks for an adapter; after that, search lists the devices and makeCurrent
 * chooses the one that the family and directory calls refer to. Failures leave as exceptions that
 * name the step and the layer. The functions at the end settle port types and name memory types
 * without needing a session.
 */
#include "session.h"

#include <set>

#include "errors.h"
#include "port_diagnosis.h"
#include "progress.h"

namespace ravo_tool {

namespace {

std::string PortText(const PortChoice &choice) {
    return "port " + std::to_string(choice.port) + " (type " + std::to_string(choice.type) + ")";
}

// Passes zeros to RavoRom and takes the number out of the same array; makeCurrent passes a filled
// array to set the number instead.
Rom ReadCurrentRom(Session &session) {
    int16_t elements[8] = {0};
    Require(RavoRom(session.handle(), session.state(), elements), "reading the current registration number", 1,
            Layer::Network);
    Rom rom{};
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(elements[i]);
    return rom;
}

}  // namespace

// The port type is passed on as it stands, so ChoosePortType has to settle kPortTypeNotGiven
// beforehand.
Session::Session(const PortChoice &choice, const std::string &portName) : state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    const std::string what = "starting a session on " + PortText(choice);
    int32_t handle = RavoExtendedStartSession(static_cast<int16_t>(choice.port), static_cast<int16_t>(choice.type), nullptr);
    // Tested ahead of the general case, because a missing driver module has nothing to do with the
    // port's path, which PortOpenCause looks into.
    if (handle == RAVO_E_NO_DRIVER) throw OperationFailed(what, handle, Layer::Session);
    if (handle <= 0) throw OperationFailed(what, handle, PortOpenCause(choice.port), Layer::Session);
    handle_ = handle;
    // The driver looks for its adapter as the session starts.
    if (RavoPortSetup(handle_) == 0) throw OperationFailed::Refusal(what, NoAdapterCause(choice.port, portName));
}

Session::~Session() {
    if (handle_ > 0) RavoEndSession(handle_);
}

// Each step of the search makes the device it found the library's current one, and ReadCurrentRom
// fetches its number from there. current() does not follow this; it keeps the device last set by
// makeCurrent.
std::vector<Rom> Session::search(SearchKind kind, uint8_t family) {
    Progress progress("searching the bus", -1, "device");
    std::vector<Rom> found;
    int32_t result = 0;
    switch (kind) {
    case SearchKind::All:
        result = RavoFirst(handle_, state());
        break;
    case SearchKind::Alarm:
        result = RavoFirstAlarm(handle_, state());
        break;
    case SearchKind::Family:
        Require(RavoFamilySearchSetup(handle_, state(), family), "setting up the family search", 1, Layer::Network);
        result = RavoNext(handle_, state());
        break;
    }
    // A search visits each device once, however many there are; a number
    // found again means the bus started over, and the list is complete.
    std::set<Rom> seen;
    while (result == 1) {
        Rom rom = ReadCurrentRom(*this);
        // The first byte is the family code. Stepping on can lead past the wanted family to other
        // devices, so the first foreign one ends the list.
        if (kind == SearchKind::Family && rom[0] != family) break;
        if (!seen.insert(rom).second) break;
        found.push_back(rom);
        progress.set(static_cast<long>(found.size()));
        // An alarm search needs its own step call; the family search goes on with the plain one
        // after its setup.
        result = kind == SearchKind::Alarm ? RavoNextAlarm(handle_, state()) : RavoNext(handle_, state());
    }
    // Running out of devices gives 0, a normal end here, hence the 0 where other calls pass 1. An
    // empty bus thus yields an empty list.
    Require(result, "searching the bus", 0, Layer::Network);
    return found;
}

Rom Session::selectMatching(const std::string &pattern) {
    const std::optional<Rom> rom = MatchRom(pattern, search(SearchKind::All));
    if (!rom) {
        throw OperationFailed::Refusal("finding device " + pattern, CauseText(Cause::NoSuchDevice, {{"pattern", pattern}}));
    }
    // Needed even after a match, since the search has moved the current number from device to
    // device.
    makeCurrent(*rom);
    return *rom;
}

void Session::makeCurrent(const Rom &rom) {
    int16_t elements[8];
    for (int i = 0; i < 8; ++i) elements[i] = rom[i];
    Require(RavoRom(handle_, state(), elements), "making " + RomText(rom) + " the current device", 1, Layer::Network);
    // Stored after the library call, so a failure that throws leaves the former device recorded.
    current_ = rom;
}

bool Session::currentAnswers() { return RavoStrongAccess(handle_, state()) != 0; }

// The lookup receives only the handle and the state, so rom must already be current; it serves
// just to word the failure.
RavoFamilySpec Session::familySpec(const Rom &rom) {
    RavoFamilySpec familySpec{};
    Require(RavoGetFamilySpec(handle_, state(), &familySpec), "looking up the family of " + RomText(rom), 1,
            Layer::Network);
    // Guarantees an end to the text even if the description fills its whole array.
    familySpec.description[sizeof familySpec.description - 1] = '\0';
    return familySpec;
}

RavoFamilyProperties Session::familyProperties(const Rom &rom) {
    RavoFamilyProperties properties{};
    Require(GetFamilySpec(handle_, state(), &properties), "looking up the family of " + RomText(rom), 1,
            Layer::Network);
    return properties;
}

void Session::changeDirectory(const std::vector<Name> &directories, const std::string &pathText) {
    DirectoryPath path = MakeDirectoryPath(directories);
    RequireFiles(RavoChangeDirectory(handle_, state(), 0, &path), "changing to the directory of " + pathText, 1);
}

// Types 2 to 4 are the three EPROM entries of MemoryTypeText; the two have to stay in step.
bool IsEpromType(int memoryType) { return memoryType >= 2 && memoryType <= 4; }

const char *MemoryTypeText(int type) {
    static const char *const kTexts[] = {
        "no memory",         "NVRAM",        "EPROM, CRC-8", "EPROM, CRC-16", "EPROM, CRC-16, small",
        "single-page NVRAM", "NVRAM with page counters",     "EEPROM",        "EEPROM, 256 pages",
        "8-byte pages, read only"};
    // The table has ten entries, so 9 is the last valid index; a new type needs both an entry and
    // a higher limit.
    return type >= 0 && type <= 9 ? kTexts[type] : "unknown";
}

// A type the user gave is returned untested, even if its driver is absent. The version text is
// dropped; only whether the query answers 1 matters.
int ChoosePortType(int given) {
    if (given != kPortTypeNotGiven) return given;
    char version[64] = {0};
    return RavoGetTypeVersion(kPortTypeFast, version) == 1 ? kPortTypeFast : RAVO_PORT_TYPE_SERIAL;
}

std::string DriverNameOf(int type) {
    if (type == RAVO_PORT_TYPE_SERIAL) return "ravoser";
    if (type == kPortTypeFast) return "ravoact";
    return "port type " + std::to_string(type);
}

}  // namespace ravo_tool

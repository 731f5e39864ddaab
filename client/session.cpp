#include "ravo_client/session.h"

#include <algorithm>
#include <set>

#include "ravo_client/port_diagnosis.h"
#include "ravo_client/vocabulary.h"

namespace ravo_client {

namespace {

std::string PortText(int port, int type) {
    return "port " + std::to_string(port) + " (type " + std::to_string(type) + ")";
}

bool AnswersAFileStructure(Layer layer) { return layer == Layer::Files || layer == Layer::Job; }

}  // namespace

int ChoosePortType(int given) { return given != kPortTypeNotGiven ? given : DefaultPortType(); }

Session::Session(const PortChoice &choice, const std::string &portName)
    : portType_(ChoosePortType(choice.type)), state_(RAVO_STATE_SIZE_WITH_JOBS, 0), progress_(&SilentProgress()) {
    const std::string what = "starting a session on " + PortText(choice.port, portType_);
    const int32_t handle =
        RavoExtendedStartSession(static_cast<int16_t>(choice.port), static_cast<int16_t>(portType_), nullptr);
    if (handle == RAVO_E_NO_DRIVER) throw OperationFailed(what, handle, Layer::Session);
    if (handle <= 0) throw OperationFailed(what, handle, PortOpenCause(choice.port), Layer::Session);
    handle_ = handle;
    // The driver looks for its adapter as the session starts.
    if (RavoPortSetup(handle_) == 0) {
        RavoEndSession(handle_);
        handle_ = 0;
        const std::string path = PortPath(choice.port);
        const std::string shown = !portName.empty() ? portName : !path.empty() ? path : "port " + std::to_string(choice.port);
        throw OperationFailed::Refusal(what, Cause::NoAdapter, {{"path", shown}});
    }
}

Session::~Session() {
    if (handle_ > 0) RavoEndSession(handle_);
}

std::vector<Rom> ListBus(int32_t handle, void *state, SearchKind kind, uint8_t family, ProgressStep *step) {
    std::vector<Rom> found;
    int32_t result = 0;
    switch (kind) {
    case SearchKind::All:
        result = RavoFirst(handle, state);
        break;
    case SearchKind::Alarm:
        result = RavoFirstAlarm(handle, state);
        break;
    case SearchKind::Family:
        Require(RavoFamilySearchSetup(handle, state, family), "setting up the family search", 1, Layer::Network);
        result = RavoNext(handle, state);
        break;
    }
    // A search visits each device once, however many there are; a number
    // found again means the bus started over, and the list is complete.
    std::set<Rom> seen;
    while (result == RAVO_OK) {
        int16_t elements[8] = {0};
        Require(RavoRom(handle, state, elements), "reading the current registration number", 1, Layer::Network);
        Rom rom{};
        for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(elements[i]);
        if (kind == SearchKind::Family && rom[0] != family) break;
        if (!seen.insert(rom).second) break;
        found.push_back(rom);
        if (step != nullptr) step->advance(static_cast<long>(found.size()));
        result = kind == SearchKind::Alarm ? RavoNextAlarm(handle, state) : RavoNext(handle, state);
    }
    Require(result, "searching the bus", 0, Layer::Network);
    return found;
}

std::vector<Rom> Session::search(SearchKind kind, uint8_t family) {
    ProgressStep step(progress(), "searching the bus", -1, "device");
    std::vector<Rom> found = ListBus(handle_, state(), kind, family, &step);
    current_.reset();
    return found;
}

Rom Session::select(const std::string &pattern) {
    const std::string what = "finding device " + pattern;
    if (IsFullNumber(pattern)) {
        // The whole number: one pass along it tells whether the device is there.
        const std::optional<Rom> rom = RomOfText(pattern);
        if (rom && RomChecks(*rom)) {
            makeCurrent(*rom);
            const int32_t present = RavoStrongAccess(handle_, state());
            if (present == RAVO_OK) return *rom;
            current_.reset();
            Require(present, what, 0, Layer::Network);
        }
    } else if (const std::optional<Rom> rom = MatchRom(pattern, search(SearchKind::All))) {
        makeCurrent(*rom);
        return *rom;
    }
    throw OperationFailed::Refusal(what, Cause::NoSuchDevice, {{"pattern", pattern}});
}

void Session::makeCurrent(const Rom &rom) {
    int16_t elements[8];
    for (std::size_t i = 0; i < rom.size(); ++i) elements[i] = rom[i];
    Require(RavoRom(handle_, state(), elements), "making " + RomText(rom) + " the current device", 1, Layer::Network);
    current_ = rom;
}

bool Session::currentAnswers() { return RavoStrongAccess(handle_, state()) != 0; }

std::string Session::currentText() const { return current_ ? RomText(*current_) : "the current device"; }

RavoFamilySpec Session::familySpec() {
    RavoFamilySpec familySpec{};
    Require(RavoGetFamilySpec(handle_, state(), &familySpec), "looking up the family of " + currentText(), 1,
            Layer::Network);
    familySpec.description[sizeof familySpec.description - 1] = '\0';
    return familySpec;
}

RavoFamilyProperties Session::familyProperties() {
    RavoFamilyProperties properties{};
    Require(GetFamilySpec(handle_, state(), &properties), "looking up the family of " + currentText(), 1,
            Layer::Network);
    return properties;
}

void Session::changeDirectory(const std::vector<Name> &directories, const std::string &pathText) {
    DirectoryPath path = MakeDirectoryPath(directories);
    RequireFiles(RavoChangeDirectory(handle_, state(), 0, &path), "changing to the directory of " + pathText, 1);
}

void Session::discardState() noexcept {
    std::fill(state_.begin(), state_.begin() + RAVO_STATE_SIZE, uint8_t{0});
    if (!current_) return;
    int16_t elements[8];
    for (std::size_t i = 0; i < current_->size(); ++i) elements[i] = (*current_)[i];
    RavoRom(handle_, state(), elements);
}

void Session::explain(OperationFailed &failure) {
    if (!failure.cause().empty() || !failure.hasCode() || !current_) return;
    const std::string rom = RomText(*current_);
    // Any failure of a transfer is explained by a device that no longer answers.
    if (CategoryOf(failure.code(), Layer::Any) == Category::BusError && !currentAnswers()) {
        failure.explain(Cause::DeviceLeft, {{"rom", rom}});
        return;
    }
    if (!AnswersAFileStructure(failure.layer())) return;
    // Whatever the file structure answered, a memory that cannot hold one is why.
    RavoFamilyProperties properties{};
    if (GetFamilySpec(handle_, state(), &properties) == RAVO_OK && !HoldsFileStructure(properties.memoryType)) {
        failure.explain(Cause::NoFileStructure, {{"rom", rom},
                                                 {"type", std::to_string(properties.memoryType)},
                                                 {"kind", MemoryTypeText(properties.memoryType)}});
    } else if (failure.code() == RAVO_E_UNSUPPORTED) {
        failure.explain(Cause::NotFormatted, {{"rom", rom}});
    } else if (failure.code() == RAVO_E_PATH) {
        failure.explain(Cause::DirectoryNotFound);
    }
}

}  // namespace ravo_client

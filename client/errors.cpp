/*
 * Turns numeric results and causes detected by the client into exceptions that carry a category
 * and a readable text. Require throws OperationFailed for a result that is too low, and the code
 * together with its layer picks the category from kRules. Refusal makes the same exception without
 * a code, from a Cause alone. explain can later put a more exact cause on a failure, and
 * FailureText joins operation, cause and code into one message. ArgumentRefused covers bad
 * arguments and maps its cause back to a code.
 */
#include "ravo_client/errors.h"

#include <iterator>

#include "ravoapi.h"

namespace ravo_client {

namespace {

// The file structure and program jobs give some codes a meaning of their
// own (-6 is a name not in the directory there, an address past the memory
// below); every other code has its broad category in every layer.
#define RAVO_FILE_CATEGORIES(layer)                     \
    {layer, RAVO_E_UNSUPPORTED, Category::NotFormatted}, \
    {layer, RAVO_E_TRANSFER, Category::Other},           \
    {layer, RAVO_E_TOO_LONG, Category::Other},           \
    {layer, RAVO_E_ADDRESS, Category::NotFound},         \
    {layer, RAVO_E_CHECK, Category::Exists},             \
    {layer, RAVO_E_BLOCK, Category::Other},              \
    {layer, RAVO_E_REDIRECTED, Category::NoSpace},       \
    {layer, RAVO_E_SLOT, Category::Other}

// Rows under Layer::Any are the fallback, and the Files and Job rows override them.
// RAVO_E_ADDRESS, for example, is NotFound in Files but BusError in Network, which has no rows of
// its own. The order of rows matters only if a layer and code pair occurs twice, when the first
// one wins.
constexpr CategoryRule kRules[] = {
    {Layer::Any, 0, Category::BusError},
    {Layer::Any, RAVO_E_PORT, Category::BusError},
    {Layer::Any, RAVO_E_FAMILY, Category::Unsupported},
    {Layer::Any, RAVO_E_UNSUPPORTED, Category::BusError},
    {Layer::Any, RAVO_E_TRANSFER, Category::BusError},
    {Layer::Any, RAVO_E_TOO_LONG, Category::BusError},
    {Layer::Any, RAVO_E_ADDRESS, Category::BusError},
    {Layer::Any, RAVO_E_CHECK, Category::BusError},
    {Layer::Any, RAVO_E_BLOCK, Category::BusError},
    {Layer::Any, RAVO_E_NOT_SERVED, Category::Unsupported},
    {Layer::Any, RAVO_E_REDIRECTED, Category::BusError},
    {Layer::Any, RAVO_E_PROGRAM, Category::BusError},
    {Layer::Any, RAVO_E_SLOT, Category::BusError},
    {Layer::Any, RAVO_E_JOB, Category::ProgramFailed},
    {Layer::Any, RAVO_E_NAME, Category::BadArgument},
    {Layer::Any, RAVO_E_PROTECTED, Category::Protected},
    {Layer::Any, RAVO_E_FILE_HANDLE, Category::Other},
    {Layer::Any, RAVO_E_PACKET, Category::BusError},
    {Layer::Any, RAVO_E_PATH, Category::NotFound},
    {Layer::Any, RAVO_E_NOT_EMPTY, Category::NotEmpty},
    {Layer::Any, RAVO_E_TOO_DEEP, Category::TooLong},
    {Layer::Any, RAVO_E_NO_JOB, Category::ReadOnly},
    {Layer::Any, RAVO_E_PLACEMENT, Category::NoSpace},
    {Layer::Any, RAVO_E_CHANGED, Category::DeviceChanged},
    {Layer::Any, RAVO_E_TERMINATED, Category::Terminated},
    {Layer::Any, RAVO_E_SESSION, Category::SessionLost},
    {Layer::Any, RAVO_E_NO_DRIVER, Category::Unsupported},
    RAVO_FILE_CATEGORIES(Layer::Files),
    RAVO_FILE_CATEGORIES(Layer::Job),
    {Layer::Job, RAVO_E_NOT_SERVED, Category::NoDevice},  // no current number
};
#undef RAVO_FILE_CATEGORIES

// Matches the layer exactly and gives null when there is no row; the fallback to Layer::Any is the
// job of CategoryOf.
const CategoryRule *RuleOf(int32_t code, Layer layer) {
    for (const CategoryRule &rule : kRules) {
        if (rule.layer == layer && rule.code == code) return &rule;
    }
    return nullptr;
}

}  // namespace

// Without a default label, a compiler that checks switches over enums can point out a new category
// that has no name here. Values outside the enum come out as "other".
const char *CategoryName(Category category) {
    switch (category) {
    case Category::None: return "none";
    case Category::NotFound: return "notFound";
    case Category::Exists: return "exists";
    case Category::NoSpace: return "noSpace";
    case Category::Protected: return "protected";
    case Category::NotEmpty: return "notEmpty";
    case Category::NotFormatted: return "notFormatted";
    case Category::NoDevice: return "noDevice";
    case Category::DeviceLeft: return "deviceLeft";
    case Category::BusError: return "busError";
    case Category::Unsupported: return "unsupported";
    case Category::BadArgument: return "badArgument";
    case Category::TooLong: return "tooLong";
    case Category::ReadOnly: return "readOnly";
    case Category::Terminated: return "terminated";
    case Category::SessionLost: return "sessionLost";
    case Category::ProgramFailed: return "programFailed";
    case Category::DeviceChanged: return "deviceChanged";
    case Category::Other: break;
    }
    return "other";
}

// Positive results are no failure. Zero does reach the table, where it is BusError, because
// callers may demand at least 1. The specific layer must be asked before Layer::Any, or its
// overrides would have no effect.
Category CategoryOf(int32_t code, Layer layer) {
    if (code > 0) return Category::None;
    if (const CategoryRule *rule = RuleOf(code, layer)) return rule->category;
    if (const CategoryRule *rule = RuleOf(code, Layer::Any)) return rule->category;
    return Category::Other;
}

// Category::None as an answer does not mean success here: it tells explain to leave the category
// of the failure alone. A new Cause needs a case, or it ends up as Other.
Category CategoryOf(Cause cause) {
    switch (cause) {
    case Cause::NoPortPath:
    case Cause::NoSuchFile:
    case Cause::PermissionDenied:
    case Cause::PermissionDeniedOwner:
    case Cause::PortBusy:
    case Cause::PortBusyHolder:
    case Cause::NotTtyOrSocket:
    case Cause::NotATty:
    case Cause::NoVirtualBus:
    case Cause::VirtualBusBusy:
    case Cause::PortNotOpened:
    case Cause::NoAdapter:
        return Category::BusError;
    case Cause::NoSuchDevice:
        return Category::NoDevice;
    case Cause::DeviceLeft:
        return Category::DeviceLeft;
    case Cause::NotFormatted:
        return Category::NotFormatted;
    case Cause::NoFileStructure:
    case Cause::NoDataMemory:
    case Cause::NoStatusMemory:
    case Cause::NoPacketProgramming:
    case Cause::NoProgrammingPulses:
        return Category::Unsupported;
    case Cause::PageBeyondMemory:
    case Cause::DirectoryNotFound:
    case Cause::NoKeptJob:
        return Category::NotFound;
    case Cause::JobPending:
    case Cause::JobPendingHere:
        return Category::ProgramFailed;
    case Cause::NoJobNeeded:
        return Category::Unsupported;
    case Cause::BusClosed:
        return Category::SessionLost;
    case Cause::PortHeld:
        return Category::BusError;
    case Cause::NoTemporaryName:
        return Category::Exists;
    case Cause::NoRoom:
        return Category::NoSpace;
    case Cause::ChainPastMemory:
    case Cause::ChainLoops:
    case Cause::EmptyPacket:
    case Cause::PacketTooLong:
    case Cause::NoDirectoryHeader:
    case Cause::BadDirectoryPacket:
        return Category::NotFormatted;
    case Cause::FormatNotConfirmed:
    case Cause::OutputFailed:
    case Cause::AddFileDiffers:
    case Cause::NotAKeptJob:
    case Cause::KeptJobOfAnotherDevice:
        return Category::Other;
    // Causes that tell more of a failure without changing what kind it is.
    case Cause::EpromFormat:
    case Cause::ReplacedUnderTemporaryName:
    case Cause::JobKept:
    case Cause::JobNotKept:
    case Cause::JobKeptHere:
    case Cause::JobChanged:
    case Cause::NeedsProgramJob:
        // A failure explained by one of these keeps its category, so a Protected failure that
        // gains JobKept is still Protected.
        return Category::None;
    case Cause::NameLength:
    case Cause::PathTooDeep:
        return Category::TooLong;
    case Cause::FileTooLong:
        return Category::NoSpace;
    case Cause::RomPattern:
    case Cause::RomNotUnique:
    case Cause::FamilyCode:
    case Cause::NameCharacter:
    case Cause::BlankName:
    case Cause::NotCanonical:
    case Cause::BadExtension:
    case Cause::NotFilePath:
    case Cause::NotDirectoryPath:
    case Cause::SlashAfterFile:
    case Cause::NotBareName:
    case Cause::RootHasNoAttribute:
    case Cause::RootAlwaysExists:
    case Cause::RootNotRemoved:
    case Cause::UseAppend:
    case Cause::NotAnAddFile:
    case Cause::NothingToAppend:
    case Cause::AddFileKeepsExtension:
    case Cause::CounterFileKeepsExtension:
        return Category::BadArgument;
    }
    return Category::Other;
}

// Hands out the static table itself, so the pointer stays valid for the whole run and must not be
// freed. count must not be null.
const CategoryRule *CategoryRules(std::size_t *count) {
    *count = std::size(kRules);
    return kRules;
}

OperationFailed::OperationFailed(const std::string &what, int32_t code, std::string cause, Layer layer)
    : std::runtime_error(what), code_(code), cause_(std::move(cause)), layer_(layer),
      category_(CategoryOf(code, layer)) {}

// The constructor needs a code, so 0 goes in and is cleared afterwards. That 0 has also set the
// category to BusError, which must be reset to Other before explain, since explain keeps the
// existing category for some causes.
OperationFailed OperationFailed::Refusal(const std::string &what, Cause cause, const Fields &fields) {
    OperationFailed refusal(what, 0);
    refusal.code_.reset();
    refusal.category_ = Category::Other;
    refusal.explain(cause, fields);
    return refusal;
}

// Takes the category as given instead of deriving it from the code. An absent code passes through
// the constructor as 0 and is then put back to absent.
OperationFailed OperationFailed::Reported(const std::string &what, std::optional<int32_t> code, Category category,
                                         const std::string &causeText) {
    OperationFailed reported(what, code.value_or(0), causeText);
    reported.code_ = code;
    reported.category_ = category;
    return reported;
}

// A cause text wins over the general meaning of the code. With neither cause nor code the result
// is empty, and the test of code_ comes before it is dereferenced.
std::string OperationFailed::causeText() const {
    return !cause_.empty() || !code_ ? cause_ : MeaningOf(*code_, layer_);
}

// Replaces any earlier cause text but leaves the code as it was, so the number can still be
// reported.
void OperationFailed::explain(Cause cause, const Fields &fields) {
    cause_ = CauseText(cause, fields);
    const Category category = CategoryOf(cause);
    if (category != Category::None) category_ = category;
}

ArgumentRefused::ArgumentRefused(Cause cause, const Fields &fields)
    : std::invalid_argument(CauseText(cause, fields)), cause_(cause) {}

int32_t ArgumentRefused::code() const {
    switch (cause_) {
    case Cause::PathTooDeep:
        return RAVO_E_TOO_DEEP;
    case Cause::FileTooLong:
        // In the Files layer this code falls under NoSpace, the same category that CategoryOf
        // gives for FileTooLong.
        return RAVO_E_REDIRECTED;
    case Cause::RootAlwaysExists:
    case Cause::RootNotRemoved:
        return RAVO_E_PATH;
    case Cause::RomPattern:
    case Cause::RomNotUnique:
    case Cause::FamilyCode:
    case Cause::NothingToAppend:
        // These causes count as BadArgument, so without their own cases the default branch would
        // give them RAVO_E_NAME.
        return 0;
    default:
        return category() == Category::BadArgument || category() == Category::TooLong ? RAVO_E_NAME : 0;
    }
}

// Adds the number when it is negative or when no cause was given. A code of 0 with a cause
// therefore shows just the cause, while 0 without one ends in "(0)".
std::string FailureText(const OperationFailed &failure) {
    std::string text = std::string(failure.what()) + " failed: " + failure.causeText();
    if (failure.hasCode() && (failure.code() < 0 || failure.cause().empty())) {
        text += " (" + std::to_string(failure.code()) + ")";
    }
    return text;
}

// Returns the result unchanged so that calls can be wrapped in place. With lowest 0 a result of 0
// passes; with lowest 1 it throws, carrying code 0.
int32_t Require(int32_t result, const std::string &what, int32_t lowest, Layer layer) {
    if (result < lowest) throw OperationFailed(what, result, layer);
    return result;
}

}  // namespace ravo_client

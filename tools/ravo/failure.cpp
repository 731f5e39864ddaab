#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "help.h"
#include "output.h"

namespace ravo_tool {

namespace {

// Codes with which a transfer to a device can fail; a device that no longer
// answers explains any of them.
bool IsTransferFailure(int32_t code) {
    switch (code) {
    case 0:
    case RAVO_E_PORT:
    case RAVO_E_UNSUPPORTED:
    case RAVO_E_TRANSFER:
    case RAVO_E_TOO_LONG:
    case RAVO_E_ADDRESS:
    case RAVO_E_CHECK:
    case RAVO_E_BLOCK:
    case RAVO_E_REDIRECTED:
    case RAVO_E_PROGRAM:
    case RAVO_E_SLOT:
    case RAVO_E_PACKET:
        return true;
    default:
        return false;
    }
}

bool HoldsFiles(Layer layer) { return layer == Layer::Files || layer == Layer::Job; }

// Memory types whose memory holds no file structure: none at all, or
// memory that can only be read.
bool HasNoFileStructure(int memoryType) { return memoryType == 0 || memoryType == 9; }

void PrintJsonError(const nlohmann::json &code, const std::string &text, const nlohmann::json &what) {
    PrintJson({{"error", {{"code", code}, {"text", text}, {"what", what}}}});
}

}  // namespace

void ExplainFailure(Session &session, OperationFailed &failure) {
    if (!failure.cause().empty() || !failure.hasCode() || !session.current()) return;
    const int32_t code = failure.code();
    const std::string rom = RomText(*session.current());
    if (IsTransferFailure(code) && !session.currentAnswers()) {
        failure.setCause(CauseText(Cause::DeviceLeft, {{"rom", rom}}));
        return;
    }
    if (!HoldsFiles(failure.layer())) return;
    // Whatever the file structure answered, a memory that cannot hold one is why.
    RavoFamilyProperties properties{};
    if (GetFamilySpec(session.handle(), session.state(), &properties) == 1 && HasNoFileStructure(properties.memoryType)) {
        failure.setCause(CauseText(Cause::NoFileStructure, {{"rom", rom},
                                                            {"type", std::to_string(properties.memoryType)},
                                                            {"kind", MemoryTypeText(properties.memoryType)}}));
    } else if (code == RAVO_E_UNSUPPORTED) {
        failure.setCause(CauseText(Cause::NotFormatted, {{"rom", rom}}));
    } else if (code == RAVO_E_PATH) {
        failure.setCause(CauseText(Cause::DirectoryNotFound));
    }
}

int ReportFailure(const OperationFailed &failure, bool json) {
    const std::string text = failure.causeText();
    // The code is shown where it adds to the text: a failure code, or the
    // code whose meaning the text is.
    const bool showCode = failure.hasCode() && (failure.code() < 0 || failure.cause().empty());
    if (showCode) {
        std::fprintf(stderr, "ravo: %s failed: %s (%d)\n", failure.what(), text.c_str(), static_cast<int>(failure.code()));
    } else {
        std::fprintf(stderr, "ravo: %s failed: %s\n", failure.what(), text.c_str());
    }
    if (json) PrintJsonError(failure.hasCode() ? nlohmann::json(failure.code()) : nlohmann::json(), text, failure.what());
    return kExitFailed;
}

int ReportError(const std::string &text, bool json) {
    std::fprintf(stderr, "ravo: %s\n", text.c_str());
    if (json) PrintJsonError(nullptr, text, nullptr);
    return kExitFailed;
}

int ReportUsageError(const std::string &text, bool json) {
    std::fprintf(stderr, "ravo: %s\n", text.c_str());
    if (json) PrintJsonError(nullptr, text, "reading the command line");
    return kExitUsage;
}

int FinishOutput(int status) {
    if (FlushOutput()) return status;
    const std::string reason = std::strerror(errno);
    std::fprintf(stderr, "ravo: writing standard output failed: %s\n",
                 CauseText(Cause::OutputFailed, {{"reason", reason}}).c_str());
    return kExitFailed;
}

}  // namespace ravo_tool

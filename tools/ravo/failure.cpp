#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "help.h"
#include "output.h"

namespace ravo_tool {

namespace {

void PrintJsonError(const nlohmann::json &code, const std::string &text, const nlohmann::json &what,
                    Category category) {
    PrintJson({{"error", {{"code", code}, {"text", text}, {"what", what}, {"kind", CategoryName(category)}}}});
}

}  // namespace

int ExitStatusOf(Category category) {
    return category == Category::BadArgument || category == Category::TooLong ? kExitUsage : kExitFailed;
}

int ReportFailure(const OperationFailed &failure, bool json) {
    const std::string text = failure.causeText();
    std::fprintf(stderr, "ravo: %s\n", FailureText(failure).c_str());
    if (json) {
        PrintJsonError(failure.hasCode() ? nlohmann::json(failure.code()) : nlohmann::json(), text, failure.what(),
                       failure.category());
    }
    return ExitStatusOf(failure.category());
}

int ReportError(const std::string &text, bool json) {
    std::fprintf(stderr, "ravo: %s\n", text.c_str());
    if (json) PrintJsonError(nullptr, text, nullptr, Category::Other);
    return kExitFailed;
}

int ReportUsageError(const std::string &text, bool json) {
    std::fprintf(stderr, "ravo: %s\n", text.c_str());
    if (json) PrintJsonError(nullptr, text, "reading the command line", Category::BadArgument);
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

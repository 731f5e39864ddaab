#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace ravo_gateway {

namespace {

const char *LevelWord(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "error";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Info:
        return "info";
    case LogLevel::Debug:
        return "debug";
    }
    return "";
}

// The journal's priorities: err 3, warning 4, info 6, debug 7.
int JournalPriority(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return 3;
    case LogLevel::Warning:
        return 4;
    case LogLevel::Info:
        return 6;
    case LogLevel::Debug:
        return 7;
    }
    return 6;
}

}  // namespace

LogSink StderrLog(bool verbose) {
    const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    auto lock = std::make_shared<std::mutex>();
    return [verbose, journal, lock](LogLevel level, const std::string &text) {
        if (level == LogLevel::Debug && !verbose) return;
        std::lock_guard<std::mutex> hold(*lock);
        if (journal)
            std::fprintf(stderr, "<%d>%s\n", JournalPriority(level), text.c_str());
        else
            std::fprintf(stderr, "ravo gateway: %s: %s\n", LevelWord(level), text.c_str());
        std::fflush(stderr);
    };
}

}  // namespace ravo_gateway

// Where the gateway says what it does: one line per message, with a level.
// StderrLog writes to standard error; under a service manager that reads
// standard error into its journal (JOURNAL_STREAM set) each line carries the
// journal's priority prefix instead of the level's word.
#pragma once

#include <functional>
#include <string>

namespace ravo_gateway {

enum class LogLevel { Error, Warning, Info, Debug };

using LogSink = std::function<void(LogLevel, const std::string &)>;

// verbose: also the Debug messages.
LogSink StderrLog(bool verbose);

}  // namespace ravo_gateway

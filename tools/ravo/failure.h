// How a command that did not succeed ends: one line on standard error, one
// JSON document on standard output with --json, and the exit status, which
// follows from the kind of failure.
#pragma once

#include <string>

#include "errors.h"

namespace ravo_tool {

// The exit status of a failure of this kind: 2 for an argument the device
// structure cannot take, 1 for every other failure.
int ExitStatusOf(Category category);

// Each prints the failure and returns the exit status for it.
int ReportFailure(const OperationFailed &failure, bool json);
int ReportError(const std::string &text, bool json);            // 1
int ReportUsageError(const std::string &text, bool json);       // 2

// Flushes standard output: status, or 1 with a message when standard output
// could not take what was written to it (a full disk, a closed pipe).
int FinishOutput(int status);

}  // namespace ravo_tool

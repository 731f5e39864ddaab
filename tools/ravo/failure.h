// How a command that did not succeed ends: its failure sharpened where the
// tool can tell more than the code says, one line on standard error, one
// JSON document on standard output with --json, and the exit status.
#pragma once

#include <string>

#include "errors.h"
#include "session.h"

namespace ravo_tool {

// Names the cause where the session shows it: the current device left the
// bus, holds no file structure, or cannot hold one; a directory not found.
void ExplainFailure(Session &session, OperationFailed &failure);

// Each prints the failure and returns the exit status for it.
int ReportFailure(const OperationFailed &failure, bool json);  // 1
int ReportError(const std::string &text, bool json);            // 1
int ReportUsageError(const std::string &text, bool json);       // 2

// Flushes standard output: status, or 1 with a message when standard output
// could not take what was written to it (a full disk, a closed pipe).
int FinishOutput(int status);

}  // namespace ravo_tool

// Where the mount's messages go: standard error until it runs in the
// background, the system log afterwards.
#pragma once

#include <string>

namespace ravo_mount {

void LogToSystemLog();
void LogMessage(const std::string &message);

}  // namespace ravo_mount

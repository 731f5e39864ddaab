/*
 * Sends messages to standard error until an atomic flag, raised only after openlog, turns later
 * calls from whichever thread to the system log.
 */
#include "mount_log.h"

#include <atomic>
#include <cstdio>
#include <syslog.h>

namespace ravo_mount {

namespace {

std::atomic<bool> systemLog{false};

}  // namespace

void LogToSystemLog() {
    openlog("ravo-mount", LOG_PID, LOG_DAEMON);
    systemLog = true;
}

void LogMessage(const std::string &message) {
    if (systemLog) {
        syslog(LOG_ERR, "%s", message.c_str());
    } else {
        std::fprintf(stderr, "ravo mount: %s\n", message.c_str());
    }
}

}  // namespace ravo_mount

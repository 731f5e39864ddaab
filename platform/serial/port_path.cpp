// Where serial port n lives and which backend serves it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/serial/serial_backend.h"

namespace ravo::platform::serial {

// Port numbers run from 0 to 15 and match the digits of the variable name, while the default
// device counts from 0, so port 1 is /dev/ttyS0.
bool ResolvePortPath(int port, char *path, std::size_t size) {
    if (port < 0 || port >= kPortCount || path == nullptr || size == 0) return false;
    char variable[16];
    std::snprintf(variable, sizeof variable, "RAVO_COM%d", port);
    const char *configured = std::getenv(variable);
    int written = 0;
    // An empty variable counts as unset.
    if (configured != nullptr && configured[0] != '\0') {
        written = std::snprintf(path, size, "%s", configured);
    } else if (port >= 1) {
        written = std::snprintf(path, size, "/dev/ttyS%d", port - 1);
    } else {
        return false;  // port 0 has no default device
    }
    // snprintf returns the length it needed, so a 20-character path requires a size of at least
    // 21.
    return written > 0 && static_cast<std::size_t>(written) < size;
}

const SerialBackend *BackendForPath(const char *path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a tty counts as the tty.
    if (path == nullptr || stat(path, &info) != 0) return nullptr;
    if (S_ISCHR(info.st_mode)) return &TtyBackend();
    if (S_ISSOCK(info.st_mode)) return &VirtualBackend();
    return nullptr;
}

}  // namespace ravo::platform::serial

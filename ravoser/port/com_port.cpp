// Opening, closing and byte transfers of the serial ports.
#include "ravoser/port/com_port.h"

#include "platform/tick.h"
#include "ravoser/port/port_table.h"

namespace ravo::ser {
namespace {

using platform::serial::kPortCount;
using platform::serial::SerialBackend;
constexpr int kMaxPathLength = 256;

// Null marks a closed port; otherwise this is the backend that opened it, so a later change of the
// test override leaves ports already open on their old one.
const SerialBackend *openPorts[kPortCount] = {};
const SerialBackend *testBackend = nullptr;

bool ValidPort(int port) { return port >= 0 && port < kPortCount; }

// Default totals: 20 ms per byte + 25 ms; with an explicit time-out t the
// caller's t plus 1 ms per byte.
uint32_t TotalTimeout(int16_t timeoutMs, int16_t count) {
    // Three bytes get 85 ms by default and 13 ms with a time-out of 10; a negative count is taken
    // as 0.
    const uint32_t bytes = count > 0 ? static_cast<uint32_t>(count) : 0;
    return timeoutMs > 0 ? bytes + static_cast<uint32_t>(timeoutMs) : 20 * bytes + 25;
}

// The backend for a port being opened: the test override (the seam through
// which the driver tests script a port), else the one the port's path calls
// for.
const SerialBackend *ChooseBackend(int port, char *path, int size) {
    if (testBackend != nullptr) {
        // open() still receives this buffer, so it must hold a terminated string although no path
        // was looked up.
        path[0] = '\0';
        return testBackend;
    }
    if (!platform::serial::ResolvePortPath(port, path, static_cast<std::size_t>(size))) return nullptr;
    return platform::serial::BackendForPath(path);
}

}  // namespace

const SerialBackend *BackendOf(int port) { return ValidPort(port) ? openPorts[port] : nullptr; }

bool ComIsOpen(int port) { return BackendOf(port) != nullptr; }

void UseBackendForTests(const SerialBackend *backend) { testBackend = backend; }

int16_t ComOpen(int port, int32_t baud) {
    if (!ValidPort(port)) return 0;
    if (openPorts[port] == nullptr) {
        char path[kMaxPathLength];
        const SerialBackend *backend = ChooseBackend(port, path, kMaxPathLength);
        if (backend == nullptr || !backend->open(port, path)) return 0;
        openPorts[port] = backend;
        backend->purge(port);
    }
    const int16_t result = ComSetSpeed(port, baud);
    // This also closes a port that was open before the call, whereas ComSetSpeed alone leaves it
    // open at a refused speed.
    if (result == 0) ComClose(port);
    return result;
}

int16_t ComSetSpeed(int port, int32_t baud) {
    const SerialBackend *backend = BackendOf(port);
    // Checked before the cast, which would turn -1 into 4294967295.
    if (backend == nullptr || baud <= 0) return 0;
    return backend->setSpeed(port, static_cast<uint32_t>(baud)) ? 1 : 0;
}

// Returns 1 for a closed or invalid port too, so callers may close without asking first.
int16_t ComClose(int port) {
    const SerialBackend *backend = BackendOf(port);
    if (backend != nullptr) {
        backend->purge(port);
        backend->close(port);
        openPorts[port] = nullptr;
    }
    return 1;
}

void ComPurge(int port) {
    if (const SerialBackend *backend = BackendOf(port)) backend->purge(port);
}

int16_t ComWrite(int port, int16_t timeoutMs, int16_t count, const uint8_t *bytes) {
    const SerialBackend *backend = BackendOf(port);
    if (backend == nullptr || count < 0) return 0;
    const int written = backend->write(port, bytes, count, TotalTimeout(timeoutMs, count));
    return written == count ? 1 : 0;
}

int16_t ComRead(int port, int16_t timeoutMs, int16_t count, uint8_t *buffer, int16_t *waiting) {
    const SerialBackend *backend = BackendOf(port);
    if (backend == nullptr || count < 0) return 0;
    platform::SleepMs(0);
    int total = 0;
    if (count > 0) {
        total = backend->read(port, buffer, count, TotalTimeout(timeoutMs, count));
        // With 7 of 10 bytes in, the second read asks for 3 and gets its own time-out, 85 ms by
        // default. If it is short as well, the smaller total is returned, not a failure.
        if (total >= 0 && total < count) {
            platform::SleepMs(10);
            const int16_t missing = static_cast<int16_t>(count - total);
            const int more = backend->read(port, buffer + total, missing, TotalTimeout(timeoutMs, missing));
            // An error in the second read discards the first one's count, so the call reports 0.
            total = more < 0 ? -1 : total + more;
        }
        if (total < 0) return 0;
    }
    // An error from waiting() is stored as 0 and a queue of 40000 as 32767, the largest int16_t.
    const int queued = backend->waiting(port);
    *waiting = static_cast<int16_t>(queued < 0 ? 0 : (queued > 0x7FFF ? 0x7FFF : queued));
    return static_cast<int16_t>(total);
}

}  // namespace ravo::ser

// Session start and end, and the driver's version: the forwarders that load a
// port type's module on demand or do more than forward.
#include "dispatch/forwarding.h"
#include "filestruct/page_cache.h"

using namespace ravo;

// Until a session holds the port, another program may have changed its
// devices, or the port may lead to another bus: the new session starts
// without any page cached through the port.
extern "C" int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void *options) {
    const auto type = static_cast<int16_t>(DriverRowOf(portType));
    if (!EnsureDriverLoaded(type)) return kCoreGroupFailure;
    const auto start = reinterpret_cast<RavoExtendedStartSessionFn>(
        BoundEntry(type, RAVO_ENTRY_EXTENDED_START_SESSION));
    if (start == nullptr) return kCoreGroupFailure;
    const int32_t session = start(port, type, options);
    if (session != 0) {
        CacheBeginSession(session);
        NoteBusTraffic(session);
    }
    return session;
}

extern "C" int32_t RavoStartSession(int16_t portSelector) {
    const auto type = static_cast<int16_t>(RavoHandlePortType(portSelector));
    const auto port = static_cast<int16_t>(RavoHandlePort(portSelector));
    if (!EnsureDriverLoaded(type) || BoundEntry(type, RAVO_ENTRY_EXTENDED_START_SESSION) == nullptr)
        return RAVO_E_PORT;
    return RavoExtendedStartSession(port, type, nullptr);
}

extern "C" int32_t RavoGetTypeVersion(int16_t portType, char *text) {
    if (Missing(text)) return kMissingBuffer;
    const int type = DriverRowOf(portType);
    if (!EnsureDriverLoaded(type)) return kCoreGroupFailure;
    const auto getVersion = reinterpret_cast<RavoGetVersionFn>(BoundEntry(type, RAVO_ENTRY_GET_VERSION));
    return getVersion != nullptr ? getVersion(text) : kCoreGroupFailure;
}

// The bus goes back to normal speed first, whatever the port's auto-overdrive.
extern "C" int32_t RavoEndSession(int32_t session) {
    const auto end = EntryFor<RavoEndSessionFn>(session, RAVO_ENTRY_END_SESSION);
    if (end == nullptr) return kCoreGroupFailure;
    DropToNormalSpeed(session);
    NoteBusTraffic(session);
    return end(session);
}

extern "C" int32_t RavoValidSession(int32_t session) {
    return Forward<RavoValidSessionFn>(RAVO_ENTRY_VALID_SESSION, kCoreGroupFailure, session);
}

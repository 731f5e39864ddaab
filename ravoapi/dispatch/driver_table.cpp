// Driver modules per port type: loading by file name and binding of entries.
#include "dispatch/driver_table.h"

#include <atomic>
#include <mutex>

#include "dispatch/default_entries.h"
#include "platform/module_loader.h"

namespace ravo {
namespace {

constexpr int kNameLength = 13;  // 12 characters and the terminating zero

constexpr char kDriverNameTable[kPortTypes][kNameLength] = {
    "", "RAVOSER.DLL", "", "", "", "RAVOACT.DLL", "", "", "", "", "", "", "", "", "", "",
};

// Export names in the order of RavoEntryIndex.
constexpr const char *kEntryNames[RAVO_ENTRY_COUNT] = {
    "RavoSetup", "RavoTouchByte", "RavoTouchReset", "RavoTouchBit", "RavoClose", "RavoProgramPulse",
    "RavoPortSetup", "RavoLine", "RavoTrelCom", "RavoTrelLevel", "RavoExtendedStartSession",
    "RavoEndSession", "RavoValidSession", "RavoGetVersion", "RavoFirst", "RavoNext", "RavoSearch",
    "RavoAccess", "RavoOverAccess", "RavoStrongAccess", "RavoStrongAlarmAccess", "RavoRom",
    "RavoFirstAlarm", "RavoNextAlarm", "RavoFamilySearchSetup", "RavoSkipFamily",
    "RavoAutoOverDrive", "RavoReadPacket", "RavoWritePacket", "RavoBlockIO", "RavoExtendedReadPage",
    "RavoProgramByte", "RavoProgramBlock", "RavoTransfer", "RavoGetTransfer", "RavoSendTransfer",
    "RavoSendSleep", "RavoLookForSleep", "RavoGetAck", "RavoSendAck", "RavoBlockStream",
    "RavoGetAdapterSpec",
};

// A module lacking any of these is not loaded.
constexpr RavoEntryIndex kRequiredEntries[] = {
    RAVO_ENTRY_SETUP,          RAVO_ENTRY_TOUCH_BYTE,  RAVO_ENTRY_TOUCH_RESET,
    RAVO_ENTRY_TOUCH_BIT,      RAVO_ENTRY_CLOSE,       RAVO_ENTRY_EXTENDED_START_SESSION,
    RAVO_ENTRY_END_SESSION,    RAVO_ENTRY_VALID_SESSION, RAVO_ENTRY_GET_VERSION,
    RAVO_ENTRY_PORT_SETUP,
};

bool IsRequired(int entry) {
    for (RavoEntryIndex required : kRequiredEntries)
        if (required == entry) return true;
    return false;
}

// Written only while a type is not loaded; the loaded flag is set last, so a
// reader that sees it set sees the bound row.
std::atomic<uint16_t> driverLoaded[kPortTypes];
platform::ModuleHandle driverModule[kPortTypes];
void *driverEntryTable[kPortTypes][RAVO_ENTRY_COUNT];
std::mutex loadLock;

void ClearRow(int portType) {
    for (void *&entry : driverEntryTable[portType]) entry = nullptr;
}

bool BindRequiredEntries(int portType, platform::ModuleHandle module) {
    bool complete = true;
    for (RavoEntryIndex entry : kRequiredEntries) {
        driverEntryTable[portType][entry] = platform::FindEntry(module, kEntryNames[entry]);
        if (driverEntryTable[portType][entry] == nullptr) complete = false;
    }
    return complete;
}

// The module's export, else ravoapi's default (null for entries without one).
void BindOptionalEntries(int portType, platform::ModuleHandle module) {
    for (int entry = 0; entry < RAVO_ENTRY_COUNT; ++entry) {
        if (IsRequired(entry)) continue;
        void *address = platform::FindEntry(module, kEntryNames[entry]);
        if (address == nullptr) address = DefaultEntryFor(static_cast<RavoEntryIndex>(entry));
        driverEntryTable[portType][entry] = address;
    }
}

}  // namespace

void ResetDriverTables() {
    for (int type = 0; type < kPortTypes; ++type) {
        driverLoaded[type].store(0);
        driverModule[type] = nullptr;
        ClearRow(type);
    }
}

int LoadDriverModule(int portType) {
    const platform::ModuleHandle module = platform::LoadModule(kDriverNameTable[portType]);
    driverModule[portType] = module;
    if (module == nullptr) return 0;
    if (!BindRequiredEntries(portType, module)) {
        platform::FreeModule(module);
        driverModule[portType] = nullptr;
        ClearRow(portType);
        return 0;
    }
    BindOptionalEntries(portType, module);
    driverLoaded[portType].store(1, std::memory_order_release);
    return 1;
}

bool EnsureDriverLoaded(int portType) {
    if (driverLoaded[portType].load(std::memory_order_acquire) == 1) return true;
    const std::lock_guard<std::mutex> hold(loadLock);
    if (driverLoaded[portType].load(std::memory_order_acquire) == 1) return true;
    return LoadDriverModule(portType) == 1;
}

void *BoundEntry(int portType, RavoEntryIndex entry) {
    if (driverLoaded[portType].load(std::memory_order_acquire) != 1) return nullptr;
    return driverEntryTable[portType][entry];
}

// No entry is called: sessions still open are the modules' own to clean up.
void ReleaseDriverModules() {
    for (int type = 0; type < kPortTypes; ++type)
        if (driverLoaded[type].load() == 1) platform::FreeModule(driverModule[type]);
}

}  // namespace ravo

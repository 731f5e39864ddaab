#include "network/relisting.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "dispatch/bit_array.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

// Ports remembered at once (the least recently used gives way), and numbers
// per listing: a bus with more devices is searched bit by bit.
constexpr int kRememberedPorts = 8;
constexpr int kListedNumbers = 128;
constexpr int kNoPort = -1;

// Bit n (1 to 64) of a number.
int RomBit(const uint8_t rom[kRomBytes], int n) { return TestBit(rom, n - 1) ? 1 : 0; }

struct Listing {
    int count = 0;
    uint8_t numbers[kListedNumbers][kRomBytes] = {};

    bool add(const uint8_t number[kRomBytes]) {
        if (count == kListedNumbers) return false;
        std::memcpy(numbers[count++], number, kRomBytes);
        return true;
    }
};

struct PortMemory {
    int port = kNoPort;  // the handle's low byte: port type and number
    uint64_t lastUse = 0;
    Listing found[2];  // by command: search, alarm search
    // The listing being made, and where its next pass must start.
    bool listing = false;
    uint8_t listingCommand = 0;
    Listing current;
    PassStart expected{};
};

std::mutex memoryLock;
PortMemory memories[kRememberedPorts];
uint64_t uses = 0;
std::atomic<bool> enabled{true};

int CommandIndex(uint8_t command) { return command == kAlarmSearchRom ? 1 : 0; }

PortMemory *Find(int port) {
    for (PortMemory &memory : memories)
        if (memory.port == port) return &memory;
    return nullptr;
}

// The port's memory, taking the least recently used one when it has none.
PortMemory &FindOrTake(int port) {
    PortMemory *memory = Find(port);
    if (memory == nullptr) {
        memory = &memories[0];
        for (PortMemory &candidate : memories)
            if (candidate.lastUse < memory->lastUse) memory = &candidate;
        *memory = PortMemory{};
        memory->port = port;
    }
    memory->lastUse = ++uses;
    return *memory;
}

bool SameStart(const PassStart &a, const PassStart &b) {
    return a.lastDiscrepancy == b.lastDiscrepancy && std::memcmp(a.currentRom, b.currentRom, kRomBytes) == 0;
}

// The pass on a bus that holds exactly these numbers: each read slot is the
// wired AND of the taking part, the direction as the search chooses it.
bool Simulate(const Listing &bus, const PortRecord &record, uint8_t predicted[kRomBytes]) {
    bool takingPart[kListedNumbers];
    for (int i = 0; i < bus.count; ++i) takingPart[i] = true;
    std::memset(predicted, 0, kRomBytes);
    for (int n = 1; n <= kRomBits; ++n) {
        bool anyOne = false, anyZero = false;
        for (int i = 0; i < bus.count; ++i) {
            if (!takingPart[i]) continue;
            if (RomBit(bus.numbers[i], n)) anyOne = true;
            else anyZero = true;
        }
        if (!anyOne && !anyZero) return false;
        const int direction = anyOne && anyZero ? DiscrepancyDirection(record, n) : (anyOne ? 1 : 0);
        PutBit(predicted, n - 1, direction != 0);
        for (int i = 0; i < bus.count; ++i)
            if (takingPart[i] && RomBit(bus.numbers[i], n) != direction) takingPart[i] = false;
    }
    return true;
}

}  // namespace

PassStart PassStartOf(const PortRecord &record) {
    PassStart start{};
    start.lastDiscrepancy = record.lastDiscrepancy;
    std::memcpy(start.currentRom, record.currentRom, kRomBytes);
    return start;
}

int DiscrepancyDirection(const PortRecord &record, int n) {
    if (n < record.lastDiscrepancy) return RomBit(record.currentRom, n);
    return n == record.lastDiscrepancy ? 1 : 0;
}

bool PredictPass(int32_t handle, uint8_t command, const PortRecord &record, uint8_t predicted[kRomBytes]) {
    if (!enabled.load()) return false;
    const std::lock_guard<std::mutex> hold(memoryLock);
    const PortMemory *memory = Find(RavoHandlePortKey(handle));
    if (memory == nullptr) return false;
    const Listing &bus = memory->found[CommandIndex(command)];
    return bus.count > 0 && Simulate(bus, record, predicted);
}

void NotePass(int32_t handle, uint8_t command, const PassStart &start, const PortRecord &after, PassOutcome outcome) {
    if (!enabled.load()) return;
    const std::lock_guard<std::mutex> hold(memoryLock);
    PortMemory &memory = FindOrTake(RavoHandlePortKey(handle));
    if (start.lastDiscrepancy == 0 && outcome == PassOutcome::NoDevice) {
        memory.found[CommandIndex(command)].count = 0;
        memory.listing = false;
        return;
    }
    if (start.lastDiscrepancy == 0) {
        memory.listing = true;
        memory.listingCommand = command;
        memory.current.count = 0;
    } else if (!memory.listing || memory.listingCommand != command || !SameStart(start, memory.expected)) {
        memory.listing = false;
    }
    if (!memory.listing) return;
    if (outcome != PassOutcome::Found || !memory.current.add(after.currentRom)) {
        memory.listing = false;
        return;
    }
    memory.expected = PassStartOf(after);
    if (after.lastDeviceFound != 0) {
        memory.found[CommandIndex(command)] = memory.current;
        memory.listing = false;
    }
}

void SetRelistingForTests(bool on) { enabled.store(on); }

}  // namespace ravo

// A scripted serial port for fuzzing the serial driver. Behind it an adapter
// model of the virtual bus answers every character; the script then changes
// what comes back. Script layout:
//   byte 0  adapter model: passive, programmer, powered, powered with RTS
//           low, or nothing on the port (value mod 5)
//   byte 1  the device on the bus, by family (value picks among families
//           with memory; its memory starts erased)
//   then records of three bytes: gap, kind, value. After `gap` characters
//   pass unchanged, the echo of the next character is changed by kind mod 5:
//   0 value XORed in, 1 dropped, 2 replaced by value, 3 followed by an
//   extra byte value, 4 DSR read inverted for value reads.
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "families.h"
#include "line_control.h"
#include "platform/serial/serial_backend.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"
#include "sim/adapter.h"
#include "sim/device_spec.h"
#include "sim/bus_description.h"

namespace {

using ravo::platform::serial::SerialBackend;
using Clock = trelsim::Adapter::Clock;

constexpr trelsim::AdapterModel kModels[] = {
    trelsim::AdapterModel::Passive, trelsim::AdapterModel::Programmer, trelsim::AdapterModel::Powered,
    trelsim::AdapterModel::PoweredRtsLow, trelsim::AdapterModel::None,
};

struct Change {
    uint8_t gap;
    uint8_t kind;
    uint8_t value;
};

struct Line {
    trelsim::Bus bus;
    trelsim::protocol::Stats stats{};
    std::unique_ptr<trelsim::Adapter> adapter;
    std::deque<uint8_t> input;
    std::vector<Change> changes;
    size_t nextChange = 0;
    int untilChange = -1;  // characters still to pass before the next change
    int dsrInversions = 0;
    uint64_t virtualNs = 0;
    bool open = false;
};

Line *line = nullptr;

Clock::time_point Now() { return Clock::time_point(std::chrono::nanoseconds(line->virtualNs)); }

void ArmNextChange() {
    line->untilChange = line->nextChange < line->changes.size() ? line->changes[line->nextChange].gap : -1;
}

// Queues one echo with the script's change applied to it.
void Deliver(uint8_t echo) {
    if (line->untilChange != 0) {
        if (line->untilChange > 0) --line->untilChange;
        line->input.push_back(echo);
        return;
    }
    const Change change = line->changes[line->nextChange++];
    ArmNextChange();
    switch (change.kind % 5) {
        case 0: line->input.push_back(static_cast<uint8_t>(echo ^ change.value)); break;
        case 1: break;
        case 2: line->input.push_back(change.value); break;
        case 3:
            line->input.push_back(echo);
            line->input.push_back(change.value);
            break;
        default:
            line->input.push_back(echo);
            line->dsrInversions += change.value;
            break;
    }
}

void DeliverAll(const std::vector<trelsim::Echo> &echoes) {
    for (const trelsim::Echo &echo : echoes) Deliver(echo.value);
}

bool Open(int, const char *) {
    if (line->open) return false;
    line->open = true;
    line->adapter->portOpened(Now());
    return true;
}

void Close(int) {
    line->adapter->portClosed(Now());
    line->open = false;
    line->input.clear();
}

bool SetSpeed(int, uint32_t baud) { return line->adapter->setLine(baud); }

int Write(int, const uint8_t *bytes, int count, uint32_t) {
    const std::vector<trelsim::Echo> echoes = line->adapter->write(bytes, static_cast<size_t>(count));
    line->virtualNs += uint64_t(count) * 10 * 1000000000ull / line->adapter->baud();
    DeliverAll(echoes);
    return count;
}

int Read(int, uint8_t *buffer, int count, uint32_t timeoutMs) {
    int done = 0;
    while (done < count && !line->input.empty()) {
        buffer[done++] = line->input.front();
        line->input.pop_front();
    }
    if (done < count) line->virtualNs += uint64_t(timeoutMs) * 1000000ull;
    return done;
}

int Waiting(int) { return static_cast<int>(line->input.size()); }

bool Purge(int) {
    line->input.clear();
    return true;
}

bool SetBreak(int, bool on) {
    line->virtualNs += 1000000ull;  // a break lasts at least the call's own time
    DeliverAll(line->adapter->setBreak(on, Now()));
    return true;
}

bool SetModemLines(int, int dtr, int rts) {
    static int lastDtr = 1, lastRts = 1;
    if (dtr != ravo::platform::serial::kLineUnchanged) lastDtr = dtr;
    if (rts != ravo::platform::serial::kLineUnchanged) lastRts = rts;
    line->adapter->setModem(lastDtr == 1, lastRts == 1, Now());
    return true;
}

int Dsr(int) {
    const bool up = line->adapter->dsr();
    if (line->dsrInversions > 0) {
        --line->dsrInversions;
        return up ? 0 : 1;
    }
    return up ? 1 : 0;
}

const SerialBackend kBackend{&Open, &Close, &SetSpeed, &Write, &Read, &Waiting, &Purge, &SetBreak,
                             &SetModemLines, &Dsr};

trelsim::DeviceSpec DeviceOf(uint8_t family) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = {family, 0x21, 0x43, 0x65, 0x87, 0xA9, 0x0B, 0};
    deviceSpec.rom[7] = trelsim::RomCrc8(deviceSpec.rom.data(), 7);
    deviceSpec.memory.assign(trelsim::DataMemorySize(family), 0xFF);
    return deviceSpec;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void FuzzLineStart(const uint8_t *script, size_t size) {
    ravo::ser::ComCloseAll(0);
    delete line;
    line = new Line;
    const uint8_t model = size > 0 ? script[0] : 0;
    const uint8_t device = size > 1 ? script[1] : 0;
    line->adapter = std::make_unique<trelsim::Adapter>(kModels[model % 5], line->bus, line->stats);
    line->bus.attach(trelsim::MakeDevice(DeviceOf(fuzz::FamilyPicked(device))));
    for (size_t i = 2; i + 2 < size; i += 3) line->changes.push_back({script[i], script[i + 1], script[i + 2]});
    ArmNextChange();
    ravo::ser::UseBackendForTests(&kBackend);
    ravo::ser::ResetBusStateForTests();
    ravo::ser::ResetSessionsForTests();
    ravo::ser::OverrideResetMethodForTests(-1);
}

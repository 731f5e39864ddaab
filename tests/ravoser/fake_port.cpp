/*
 * Stands in for the serial backend with a table of ports kept in memory. The driver reaches it
 * through the function pointers that Backend() returns, while a test scripts and inspects the same
 * ports through PortAt. A write is logged with the baud rate in force and then turned, character
 * by character, into echoes, which wait in the port's input until a read takes them or a purge
 * drops them. The ports outlive a single test, so ResetAll has to run before a test scripts
 * anything.
 */
#include "fake_port.h"

#include <algorithm>

namespace fake {
namespace {

using ravo::platform::serial::kLineUnchanged;
using ravo::platform::serial::kPortCount;

Port ports[kPortCount];

// At 9600 baud a character whose start bit and first four data bits are low
// is a reset; a device's presence pulse clears bit 4 of its echo.
bool IsReset(uint32_t baud, uint8_t c) { return baud == 9600 && (c & 0x0F) == 0; }

uint8_t EchoOf(Port &p, uint8_t c) {
    // A scripted echo wins over devicePresent. Without one, a present device turns 0xF0 into 0xE0,
    // and an absent one gives 0xF0 back.
    if (IsReset(p.baud, c)) {
        if (!p.resetEchoes.empty()) {
            const uint8_t echo = p.resetEchoes.front();
            p.resetEchoes.pop_front();
            return echo;
        }
        return p.devicePresent ? static_cast<uint8_t>(c & ~0x10) : c;
    }
    // A read slot (bit 0 high) that a device holds low comes back with bits 0 to 2 low.
    if ((c & 1) && !p.deviceBits.empty()) {
        // One level is used up per read slot, even a 1 that changes nothing. Level 0 turns 0xFF
        // into 0xF8.
        const int level = p.deviceBits.front();
        p.deviceBits.pop_front();
        if (level == 0) return static_cast<uint8_t>(c & 0xF8);
    }
    return c;
}

bool Open(int port, const char *) {
    Port &p = ports[port];
    if (p.refuseOpen || p.open) return false;
    p.open = true;
    ++p.opens;
    p.dtr = p.rts = 1;
    return true;
}

void Close(int port) { ports[port].open = false; }

bool SetSpeed(int port, uint32_t baud) {
    Port &p = ports[port];
    if (p.refuseSpeed) return false;
    p.baud = baud;
    return true;
}

int WriteBytes(int port, const uint8_t *bytes, int count, uint32_t) {
    Port &p = ports[port];
    // With writesBeforeFailing 2 and failWrites 1, two writes pass, the third returns -1 and later
    // ones pass again. A failed write is neither logged nor echoed.
    if (p.writesBeforeFailing > 0) {
        --p.writesBeforeFailing;
    } else if (p.failWrites > 0) {
        --p.failWrites;
        return -1;
    }
    p.writes.push_back({p.baud, std::vector<uint8_t>(bytes, bytes + count)});
    for (int i = 0; i < count; ++i) {
        // EchoOf runs even when the adapter passes nothing back, so the characters sent use up the
        // scripted answers either way.
        const uint8_t echo = EchoOf(p, bytes[i]);
        if (p.echoes() && !p.breakOn) p.input.push_back(echo);
    }
    return count;
}

int ReadBytes(int port, uint8_t *buffer, int count, uint32_t) {
    Port &p = ports[port];
    int allowed = count;
    // One limit is used up per call. A limit of 0 makes a read deliver nothing although input is
    // waiting.
    if (!p.readLimits.empty()) {
        allowed = std::min(allowed, p.readLimits.front());
        p.readLimits.pop_front();
    }
    int done = 0;
    while (done < allowed && !p.input.empty()) {
        buffer[done++] = p.input.front();
        p.input.pop_front();
    }
    return done;
}

int Waiting(int port) { return static_cast<int>(ports[port].input.size()); }

bool Purge(int port) {
    ports[port].input.clear();
    ++ports[port].purges;
    return true;
}

// The receiver delivers one character for a break, and another when a
// presence pulse follows it.
bool SetBreak(int port, bool on) {
    Port &p = ports[port];
    // Only the change from on to off counts as a break, so ending a break that never began leaves
    // no trace.
    if (p.breakOn && !on) {
        ++p.breaks;
        if (p.echoes()) {
            p.input.push_back(0x00);
            if (p.devicePresent) p.input.push_back(0xF0);
        }
    }
    p.breakOn = on;
    return true;
}

bool SetModemLines(int port, int dtr, int rts) {
    Port &p = ports[port];
    const int oldDtr = p.dtr;
    const int oldRts = p.rts;
    if (dtr != kLineUnchanged) p.dtr = dtr;
    if (rts != kLineUnchanged) p.rts = rts;
    if (p.dtr != oldDtr || p.rts != oldRts) ++p.modemChanges;
    return true;
}

int Dsr(int port) { return ports[port].dsr(); }

const ravo::platform::serial::SerialBackend kBackend = {Open, Close, SetSpeed,
                                                         WriteBytes, ReadBytes, Waiting, Purge, SetBreak,
                                                         SetModemLines, Dsr};

}  // namespace

bool Port::echoes() const {
    switch (adapter) {
        case Adapter::Passive: return dtr == 1;
        case Adapter::Programmer: return dtr == 1 && rts == 1;
        case Adapter::Powered: return dtr == 1;
        case Adapter::PoweredRtsLow: return dtr == 1 && rts == 0;
        case Adapter::None: return false;
    }
    return false;
}

int Port::dsr() const { return adapter == Adapter::Powered && rts == 1 ? 1 : 0; }

Port &PortAt(int port) { return ports[port]; }

void ResetAll() {
    for (Port &p : ports) p = Port{};
}

const ravo::platform::serial::SerialBackend &Backend() { return kBackend; }

std::vector<uint8_t> WrittenAt(const Port &port, uint32_t baud) {
    std::vector<uint8_t> all;
    for (const Write &w : port.writes) {
        if (w.baud == baud) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    }
    return all;
}

}  // namespace fake

// A scripted serial port for unit tests of the driver: it logs every
// operation and answers like a passive adapter with a simple bus behind it,
// whose answers the test scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/serial/serial_backend.h"

namespace fake {

// Which lines make the adapter pass characters back, and whether it raises DSR.
enum class Adapter { Passive, Programmer, Powered, PoweredRtsLow, None };

struct Write {
    uint32_t baud;
    std::vector<uint8_t> bytes;
};

struct Port {
    // Script.
    Adapter adapter = Adapter::Passive;
    bool refuseOpen = false;
    bool refuseSpeed = false;
    bool devicePresent = false;
    std::deque<uint8_t> resetEchoes;  // echoes of the next resets (else modelled from devicePresent)
    std::deque<int> deviceBits;       // levels devices leave in the next read slots (else 1)
    std::deque<int> readLimits;       // most bytes each next read delivers
    int failWrites = 0;               // the next writes fail...
    int writesBeforeFailing = 0;      // ...after this many more have passed

    // State and log.
    bool open = false;
    int opens = 0;
    uint32_t baud = 0;
    int dtr = 1;
    int rts = 1;
    bool breakOn = false;
    int breaks = 0;       // completed breaks
    int purges = 0;
    int modemChanges = 0;  // calls that changed DTR or RTS
    std::deque<uint8_t> input;
    std::vector<Write> writes;

    bool echoes() const;
    int dsr() const;
};

Port &PortAt(int port);
void ResetAll();
const ravo::platform::serial::SerialBackend &Backend();

// The characters written at one baud rate, in order.
std::vector<uint8_t> WrittenAt(const Port &port, uint32_t baud);

}  // namespace fake

// A table of serial-port operations, filled by each kind of port: the tty
// backend (a real serial port), the virtual-port backend (a trelsim socket)
// and, in tests, scripted fakes. The driver reaches a port only through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravo::platform::serial {

constexpr int kPortCount = 16;

// Passed to setModemLines for a line that keeps its state.
constexpr int kLineUnchanged = -1;

// Every operation takes the port number (0 to 15); a backend keeps what it
// needs per port in fixed tables of its own. Operations other than open are
// only called on a port that the same backend opened.
struct SerialBackend {
    // Opens the port at path for exclusive use, raw 8N1 without flow
    // control, DTR and RTS asserted. False when it cannot be opened.
    bool (*open)(int port, const char *path);
    void (*close)(int port);
    // False when the port refuses the rate.
    bool (*setSpeed)(int port, uint32_t baud);
    // Writes count bytes, giving up after timeoutMs in all; returns the number
    // written, or -1 when the port failed.
    int (*write)(int port, const uint8_t *bytes, int count, uint32_t timeoutMs);
    // Waits until count bytes arrived or timeoutMs ran out; returns the number
    // read, or -1 when the port failed.
    int (*read)(int port, uint8_t *buffer, int count, uint32_t timeoutMs);
    // Bytes waiting in the input queue, or -1.
    int (*waiting)(int port);
    // Drops everything queued in both directions.
    bool (*purge)(int port);
    bool (*setBreak)(int port, bool on);
    // dtr and rts: 1 asserted, 0 dropped, kLineUnchanged.
    bool (*setModemLines)(int port, int dtr, int rts);
    // 1 while DSR is asserted, 0 while dropped, -1 when it cannot be read.
    int (*dsr)(int port);
};

const SerialBackend &TtyBackend();
const SerialBackend &VirtualBackend();

// The path of serial port n: the environment variable RAVO_COM<n> when set,
// else /dev/ttyS<n-1> for n = 1 to 15. False when port n has no path or the
// path does not fit.
bool ResolvePortPath(int port, char *path, std::size_t size);

// The backend that serves path: the tty backend for a character device, the
// virtual-port backend for a Unix socket, null for anything else.
const SerialBackend *BackendForPath(const char *path);

}  // namespace ravo::platform::serial

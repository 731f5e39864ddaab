// The virtual serial port: a thread that serves the adapter model on a Unix
// stream socket (platform/trelsim_protocol.h), one client at a time, and
// optionally on a pseudo-terminal. What it holds for a client is bounded
// (sim/client_queues.h); a client past a bound is dropped and named in a
// notice. stop() and the calls that reach the devices are served within a
// fraction of a second whatever a client sends.
//
//   trelsim::Server server(trelsim::LoadBusDescription("bus.json"));
//   server.listen("/tmp/port.sock");
//   server.start();
//   ... clients connect ...
//   server.stop();
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/trelsim_protocol.h"
#include "sim/adapter.h"
#include "sim/bus.h"
#include "sim/bus_description.h"
#include "sim/client_queues.h"
#include "sim/device_spec.h"
#include "sim/latency.h"
#include "sim/pty_openers.h"
#include "sim/socket_path.h"

namespace trelsim {

using DeviceFactory = std::function<std::unique_ptr<ModelDevice>(const DeviceSpec &)>;
// Receives what the server tells of its own accord (a client dropped), one
// line without its end.
using NoticeSink = std::function<void(const std::string &)>;

class Server {
  public:
    // Builds the bus and its devices from the description.
    explicit Server(const BusDescription &description, const DeviceFactory &factory = &MakeDevice);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Echoes come back at the pace of the line instead of at once.
    void setRealtime(bool realtime) { realtime_ = realtime; }
    // Replaces the description's latency of the socket's echoes; set before start().
    void setLatency(const ConverterLatency &latency) { latency_ = LatencyModel(latency); }
    // Trace lines of both ports; set before start().
    void setTrace(TraceSink sink);
    // Notices, such as "dropped the client (process 12): ..."; set before start().
    void setNotice(NoticeSink sink) { notice_ = std::move(sink); }

    // Binds the socket, owner-only (replacing a socket file nobody answers
    // on; refusing one where a server answers). Throws std::system_error.
    void listen(const std::string &path);
    // Opens a pseudo-terminal served as a passive adapter; returns the slave
    // path. A client's exclusive use ends when it closes the terminal.
    std::string openPty();

    void start();
    // Ends the serving thread; a connected client is treated as closing its port.
    void stop();

    protocol::Stats stats() const;
    // The active adapter's counts on the socket's port (all 0 for the other
    // models); resetStats leaves them.
    ChipStats chipStats() const;
    void resetStats();

    // An echo fault on the socket's port, counted from its next character.
    void injectEchoFault(const EchoFault &fault);

    // Runs `action` on the devices while the serving thread waits.
    void withDevices(const std::function<void(const std::vector<ModelDevice *> &)> &action);

    // The description as the bus now is: devices as snapshot() gives them.
    BusDescription snapshot() const;

    // Devices arriving and leaving while the bus is served; each takes effect
    // between two requests of the client. A device attached joins in at the
    // next reset; one detached leaves the line at once, as if pulled off it
    // in the middle of whatever transfer it was in.
    // Throws DescriptionError ("rom: ... is already on the bus") and attaches
    // nothing when a device has the number.
    void attach(const DeviceDescription &device);
    // False (and nothing changed) when no device has the number.
    bool detach(const Rom &rom);
    bool setAlarm(const Rom &rom, bool on);

  private:
    using Clock = std::chrono::steady_clock;

    struct PendingRead {
        uint16_t count;
        Clock::time_point deadline;
    };
    struct Refusal {
        int fd;
        ByteQueue input;
        Clock::time_point deadline;
    };

    void serve();
    std::optional<timespec> pollTimeout(Clock::time_point now) const;
    void acceptClient();
    // Makes the connection the served client; `input` is what it sent so far.
    void serveClient(int fd, ByteQueue input);
    void readClient();
    void closeClient();
    // Closes the client, telling the notice sink why.
    void dropClient(const std::string &why);
    // Closes the client if it has hung up, whatever it left unread.
    void dropClientIfGone();
    void sendToClient();
    void handleFrames();
    // Handles one request; false when the connection must close.
    bool handleRequest(uint8_t op, const uint8_t *payload, uint16_t length);
    void reply(uint8_t op, uint8_t status, const uint8_t *payload = nullptr, uint16_t length = 0);
    void queueEchoes(const std::vector<Echo> &echoes, Clock::time_point base, Clock::time_point now);
    void finishPendingRead(Clock::time_point now, bool force);
    void serveRefusals(Clock::time_point now, const std::vector<int> &readable);
    void servePty();
    // The index of the device with the number in devices_, or -1.
    long deviceIndex(const Rom &rom) const;

    DeviceFactory factory_;
    BusDescription description_;
    Bus bus_;
    std::vector<ModelDevice *> devices_;
    protocol::Stats stats_{};
    Adapter socketAdapter_;
    Adapter ptyAdapter_;
    bool realtime_ = false;
    LatencyModel latency_;
    NoticeSink notice_;

    mutable std::mutex mutex_;
    std::thread thread_;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    int listenFd_ = -1;
    SocketPath socketPath_;
    int clientFd_ = -1;
    std::string clientName_;  // "process N" in notices
    ByteQueue clientInput_;   // requests not yet handled
    ByteQueue clientOutput_;  // answers the client has not taken yet
    std::vector<Refusal> refusals_;
    int ptyMaster_ = -1, ptySlave_ = -1;
    PtyOpeners ptyOpeners_;

    EchoQueue echoes_;
    Clock::time_point lineFreeAt_{};
    std::optional<PendingRead> pendingRead_;
    bool wroteSinceRead_ = false;
};

}  // namespace trelsim

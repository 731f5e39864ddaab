// The control socket of a served bus: a Unix stream socket, owner-only and
// kept to its own path as the port's socket is (sim/socket_path.h), served by
// a thread of its own. Each line a client sends is one request of
// sim/bus_control.h and gets one line back. A few clients may be connected
// at once; each is held to one request line and one answer in memory (the
// next line is read once the answer has gone).
//
//   trelsim::ControlSocket control(server, save);
//   control.listen("/tmp/bus.control");
//   control.start();
//   ... clients connect and send {"op": "detach", "rom": "..."} ...
//   control.stop();
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "sim/bus_control.h"
#include "sim/client_queues.h"
#include "sim/socket_path.h"

namespace trelsim {

// Clients served at once; another one is closed as soon as it connects.
constexpr std::size_t kMaxControlClients = 8;

class ControlSocket {
  public:
    ControlSocket(Server &server, SaveNow save);
    ~ControlSocket();
    ControlSocket(const ControlSocket &) = delete;
    ControlSocket &operator=(const ControlSocket &) = delete;

    // Binds the socket; throws std::system_error.
    void listen(const std::string &path);
    void start();
    // Ends the thread, closes every client and removes the socket.
    void stop();

  private:
    struct Client {
        int fd = -1;
        ByteQueue input;
        ByteQueue output;
        bool skipping = false;  // the rest of a line too long to take
        bool ending = false;    // the client has sent its last line
    };

    void serve();
    void accept();
    // False when the client is to be closed.
    bool readFrom(Client &client);
    void answerLines(Client &client);
    bool writeTo(Client &client);

    BusControl control_;
    SocketPath socketPath_;
    int listenFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::thread thread_;
    std::vector<Client> clients_;
};

}  // namespace trelsim

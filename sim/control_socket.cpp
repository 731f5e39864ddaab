/*
 * Runs a single poll loop that turns bytes from connected clients into lines, passes each to
 * `control_` and sends the answers back. Every socket is non-blocking, so a slow reader holds up
 * only itself, though requests are answered one after another on the loop's thread. `listen()`
 * comes before `start()`, because the thread reads `listenFd_` without a lock; for the same reason
 * `stop()` joins the thread before it touches the clients.
 */
#include "sim/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace trelsim {

namespace {

// Leaves -1 behind, so closing twice does nothing and `serve()` can tell which clients to erase.
void CloseFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ControlSocket::ControlSocket(Server &server, SaveNow save) : control_(server, std::move(save)) {
    int pipeFds[2];
    // `serve()` polls with no timeout, so a byte in this pipe is what gets it to return.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
}

ControlSocket::~ControlSocket() {
    stop();
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
}

void ControlSocket::listen(const std::string &path) { listenFd_ = socketPath_.bind(path); }

void ControlSocket::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
}

void ControlSocket::stop() {
    if (thread_.joinable()) {
        const uint8_t wake = 1;
        (void)!::write(wakeWrite_, &wake, 1);
        thread_.join();
    }
    for (Client &client : clients_) CloseFd(client.fd);
    clients_.clear();
    // Also reached when `listen()` ran but `start()` did not; a second `stop()` finds -1 and
    // leaves the path alone.
    if (listenFd_ >= 0) {
        CloseFd(listenFd_);
        socketPath_.remove();
    }
}

void ControlSocket::serve() {
    for (;;) {
        // Client i has its entry at i + 2. Erasing and accepting both change `clients_`, so they
        // wait until the loop below is done.
        std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // A client's next line is read only once its answer has gone.
        for (const Client &client : clients_)
            fds.push_back({client.fd, static_cast<short>(client.output.empty() ? POLLIN : POLLOUT), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client &client = clients_[i];
            const short events = fds[i + 2].revents;
            bool open = true;
            if (events & POLLOUT) open = writeTo(client);
            if (open && (events & (POLLIN | POLLHUP | POLLERR)) && client.output.empty()) open = readFrom(client);
            // An empty output here means no whole line is left either, so a client that has
            // finished sending still gets all its answers before the close.
            if (open && client.output.empty() && client.ending) open = false;
            if (!open) CloseFd(client.fd);
        }
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const Client &c) { return c.fd < 0; }),
                       clients_.end());
        if (fds[1].revents & POLLIN) accept();
    }
}

void ControlSocket::accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Taken and closed rather than left waiting: a pending connection would make every `poll`
    // return at once.
    if (clients_.size() >= kMaxControlClients) {
        ::close(fd);
        return;
    }
    clients_.push_back(Client{});
    clients_.back().fd = fd;
}

bool ControlSocket::readFrom(Client &client) {
    uint8_t chunk[4096];
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) {
        // A last line without its end of line is a line all the same.
        if (!client.input.empty() && !client.skipping) client.input.append(reinterpret_cast<const uint8_t *>("\n"), 1);
        client.ending = true;
    } else {
        client.input.append(chunk, static_cast<std::size_t>(got));
    }
    answerLines(client);
    return writeTo(client);
}

// Answers the whole lines received, as long as no answer waits to be sent.
void ControlSocket::answerLines(Client &client) {
    // Puts at most one answer in the output. If "a\nb\n" arrives at once, a is answered here, and
    // b when `writeTo()` has sent that answer and calls back.
    while (client.output.empty()) {
        const char *text = reinterpret_cast<const char *>(client.input.data());
        const char *end = static_cast<const char *>(std::memchr(text, '\n', client.input.size()));
        if (end == nullptr) {
            // While skipping, bytes without a newline are thrown away; the newline that ends the
            // long line turns skipping off below, and the line after it is answered normally.
            if (client.input.size() <= kMaxControlLine || client.skipping) {
                if (client.skipping) client.input.clear();
                return;
            }
            // Too long to be a request: told once, and the rest of it dropped.
            const std::string answer = control_.answer(std::string(text, client.input.size())) + "\n";
            client.output.append(reinterpret_cast<const uint8_t *>(answer.data()), answer.size());
            client.input.clear();
            client.skipping = true;
            return;
        }
        const std::size_t length = static_cast<std::size_t>(end - text);
        // Copied before `consume()`, which may move the bytes `text` points to.
        std::string line(text, length);
        client.input.consume(length + 1);
        if (client.skipping) {
            client.skipping = false;
            continue;
        }
        // For "{}\r\n" the length is 3, four bytes are consumed and "{}" is answered.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string answer = control_.answer(line) + "\n";
        client.output.append(reinterpret_cast<const uint8_t *>(answer.data()), answer.size());
    }
}

bool ControlSocket::writeTo(Client &client) {
    while (!client.output.empty()) {
        // Without `MSG_NOSIGNAL`, a client that has hung up would raise SIGPIPE, which by default
        // ends the process.
        const ssize_t sent = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        // The unsent rest stays queued, and `serve()` waits for POLLOUT to go on.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (sent <= 0) return false;
        client.output.consume(static_cast<std::size_t>(sent));
    }
    // The answer has gone: lines already received are next.
    answerLines(client);
    return true;
}

}  // namespace trelsim

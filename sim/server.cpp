/*
 * Runs one thread that waits with ppoll on the socket client, connections waiting to be refused
 * and a pseudo-terminal, and turns protocol frames into calls on the adapter model. Bytes from the
 * client gather in clientInput_, handleFrames() cuts them into requests, and handleRequest()
 * answers through clientOutput_. Echoes take a separate path: they wait in echoes_ until a Read
 * collects them. mutex_ guards what the thread shares with the public calls and is released while
 * the thread waits. listen() and openPty() belong before start(), because serve() reads their
 * descriptors without the lock.
 */
#include "sim/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "sim/pty_speed.h"

namespace trelsim {

namespace proto = protocol;

namespace {

// How long a refused second client may take to send its Hello.
constexpr auto kRefusalWait = std::chrono::milliseconds(500);
// How long the serving thread works off requests before it looks at the
// other descriptors and at stop() again.
constexpr auto kHandlingSlice = std::chrono::milliseconds(20);

// A request to act on: a whole frame, or the header of one too long to take.
bool RequestReady(const ByteQueue &input) {
    if (input.size() < sizeof(proto::FrameHeader)) return false;
    const uint16_t length = proto::GetU16(input.data() + 2);
    // With a length of 10 the frame is ready once the header size plus 10 bytes are queued. An
    // oversized length is ready on its header alone, so handleFrames() can refuse it without
    // waiting for the payload.
    return length > proto::kMaxPayload || input.size() >= sizeof(proto::FrameHeader) + length;
}

// Must directly follow the failed call, since it reads errno as it stands on entry.
[[noreturn]] void ThrowErrno(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

// The -1 makes a repeated close harmless, and serveRefusals() uses it to recognise entries that
// are finished.
void CloseFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// `payload` may be null when `length` is 0; the header then makes up the whole frame.
void AppendFrame(ByteQueue &out, uint8_t op, uint8_t status, const uint8_t *payload, uint16_t length) {
    uint8_t header[sizeof(proto::FrameHeader)] = {op, status, 0, 0};
    proto::PutU16(header + 2, length);
    out.append(header, sizeof header);
    if (length) out.append(payload, length);
}

// Sends what the socket takes now; false when the peer is gone.
bool SendAvailable(int fd, ByteQueue &out) {
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the process. A partial send loops on with the rest, and a full
        // socket leaves the rest queued with a result of true.
        const ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (sent <= 0) return false;
        out.consume(static_cast<std::size_t>(sent));
    }
    return true;
}

// Asks without waiting and without reading. POLLRDHUP shows a closed peer even while its last
// bytes are still unread, where a recv would return those bytes first.
bool PeerHungUp(int fd) {
    pollfd check{fd, POLLRDHUP, 0};
    return ::poll(&check, 1, 0) == 1 && (check.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Appends what the descriptor has to `input`; false at end of file or error.
bool ReadAvailable(int fd, ByteQueue &input) {
    uint8_t chunk[4096];
    // One read of at most 4096 bytes per call. Whatever remains makes the next poll report the
    // descriptor again, so one busy peer cannot keep the thread here.
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;
    input.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// The client as notices name it: its process, where the socket tells it.
std::string ClientName(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0) return "a client";
    return "process " + std::to_string(peer.pid);
}

}  // namespace

Server::Server(const BusDescription &description, const DeviceFactory &factory)
    : factory_(factory), description_(description), socketAdapter_(description.adapter, bus_, stats_, description.active),
      ptyAdapter_(AdapterModel::Passive, bus_, stats_), latency_(description.latency) {
    // bus_ takes ownership of each model, while devices_ keeps plain pointers in the same order as
    // description_.devices. snapshot() and detach() rely on the two lists sharing their indexes.
    for (const auto &device : description.devices) {
        std::unique_ptr<ModelDevice> model = factory(device.deviceSpec);
        model->faults() = device.faults;
        devices_.push_back(model.get());
        bus_.attach(std::move(model));
    }
    socketAdapter_.setRandomFaults(description.echoFaults);
    // stop() writes to this pipe to end a ppoll that may have no timeout. It is non-blocking, so
    // that write cannot hang.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
}

Server::~Server() {
    // The thread has to be joined before the descriptors it polls are closed.
    stop();
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    CloseFd(ptyMaster_);
    CloseFd(ptySlave_);
}

void Server::setTrace(TraceSink sink) {
    // The first adapter gets a copy, and only then is the sink moved into the second; the other
    // order would hand on an emptied sink.
    socketAdapter_.setTrace(sink);
    ptyAdapter_.setTrace(std::move(sink));
}

void Server::listen(const std::string &path) { listenFd_ = socketPath_.bind(path); }

std::string Server::openPty() {
    ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptyMaster_ < 0) ThrowErrno("posix_openpt");
    if (::grantpt(ptyMaster_) != 0 || ::unlockpt(ptyMaster_) != 0) ThrowErrno("pseudo-terminal");
    char name[128];
    if (::ptsname_r(ptyMaster_, name, sizeof name) != 0) ThrowErrno("ptsname");
    // Held open so the master never sees a hang-up between clients, and set
    // raw at 9600 baud so that a client that only sets the speed gets no echo
    // from the terminal itself.
    ptySlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptySlave_ < 0) ThrowErrno(name);
    // The speed set here holds until a client changes it, and servePty() reads it back for each
    // batch. The master is made non-blocking so that a full terminal ends the write loop in
    // servePty() instead of stalling the thread with the lock held.
    termios settings{};
    ::tcgetattr(ptySlave_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    ::tcsetattr(ptySlave_, TCSANOW, &settings);
    ::fcntl(ptyMaster_, F_SETFL, ::fcntl(ptyMaster_, F_GETFL) | O_NONBLOCK);
    ptyOpeners_.watch(name);
    return name;
}

void Server::start() {
    // A second call does nothing. That includes the case where serve() has already returned, since
    // the thread stays joinable until stop() joins it.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { serve(); });
}

void Server::stop() {
    if (thread_.joinable()) {
        // Set before the wake byte is written: handleFrames() tests the flag between requests, so
        // a client with many queued requests delays the join by little more than the request in
        // hand.
        stopping_ = true;
        const uint8_t wake = 1;
        (void)!::write(wakeWrite_, &wake, 1);
        thread_.join();
        stopping_ = false;
    }
    // Taken only after the join. serve() locks the same mutex in each round, so joining while
    // holding it could deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (clientFd_ >= 0) closeClient();
    for (auto &refusal : refusals_) CloseFd(refusal.fd);
    refusals_.clear();
    if (listenFd_ >= 0) {
        CloseFd(listenFd_);
        socketPath_.remove();
    }
}

proto::Stats Server::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

ChipStats Server::chipStats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return socketAdapter_.chipStats();
}

void Server::resetStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_ = proto::Stats{};
}

void Server::injectEchoFault(const EchoFault &fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    socketAdapter_.injectFault(fault);
}

void Server::withDevices(const std::function<void(const std::vector<ModelDevice *> &)> &action) {
    // The lock is held while `action` runs and is not recursive, so `action` must not call a
    // Server method that locks, such as stats() or attach().
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.wakeAll();  // every device as it really is, for the action to look at and change
    action(devices_);
}

BusDescription Server::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    BusDescription now = description_;
    // Works on a copy: the stored description keeps the specs it was given, and only the result
    // carries the current device state.
    for (std::size_t i = 0; i < devices_.size(); ++i) now.devices[i].deviceSpec = devices_[i]->snapshot();
    return now;
}

// The caller must hold mutex_. The result is valid for both devices_ and description_.devices,
// until the next attach or detach.
long Server::deviceIndex(const Rom &rom) const {
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i]->rom() == rom) return static_cast<long>(i);
    return -1;
}

void Server::attach(const DeviceDescription &device) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before anything is built or stored, so a duplicate number leaves the bus and both
    // lists as they were.
    if (deviceIndex(device.deviceSpec.rom) >= 0)
        throw DescriptionError("rom: " + RomText(device.deviceSpec.rom) + " is already on the bus");
    std::unique_ptr<ModelDevice> model = factory_(device.deviceSpec);
    model->faults() = device.faults;
    // The pointer is taken before the move below empties `model`.
    devices_.push_back(model.get());
    description_.devices.push_back(device);
    bus_.attach(std::move(model));
}

bool Server::detach(const Rom &rom) {
    std::lock_guard<std::mutex> lock(mutex_);
    const long index = deviceIndex(rom);
    if (index < 0) return false;
    // The entry goes from both lists at the same index, which keeps them aligned, and before bus_
    // gives up the model, so devices_ holds no pointer to a device that has left.
    devices_.erase(devices_.begin() + index);
    description_.devices.erase(description_.devices.begin() + index);
    bus_.detach(rom);
    return true;
}

bool Server::setAlarm(const Rom &rom, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    const long index = deviceIndex(rom);
    if (index < 0) return false;
    bus_.wakeAll();
    devices_[static_cast<std::size_t>(index)]->setAlarm(on);
    return true;
}

void Server::serve() {
    // Echoes are due every 86.8 us; the default 50 us of timer slack would
    // stretch each wait for one by more than half a slot.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    for (;;) {
        // Rebuilt in each round because clients and refusals come and go. Each index is the size
        // before its optional entry, so an absent entry shares its index with the next one. With a
        // listener, a client, a terminal and its watcher, the client is at 2, the terminal at 3,
        // the watcher at 4 and refusals start at 5; without the client, clientIndex and ptyIndex
        // are both 2.
        std::vector<pollfd> fds;
        fds.push_back({wakeRead_, POLLIN, 0});
        if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
        const std::size_t clientIndex = fds.size();
        // POLLOUT is asked for only while answers are queued; an idle socket is nearly always
        // writable and would make ppoll return at once in every round.
        if (clientFd_ >= 0)
            fds.push_back({clientFd_, static_cast<short>(POLLIN | (clientOutput_.empty() ? 0 : POLLOUT)), 0});
        const std::size_t ptyIndex = fds.size();
        if (ptyMaster_ >= 0) fds.push_back({ptyMaster_, POLLIN, 0});
        const std::size_t openersIndex = fds.size();
        if (ptyOpeners_.fd() >= 0) fds.push_back({ptyOpeners_.fd(), POLLIN, 0});
        const std::size_t refusalIndex = fds.size();
        for (const auto &refusal : refusals_) fds.push_back({refusal.fd, POLLIN, 0});

        std::optional<timespec> timeout;
        {
            // Held only to work out the timeout. Public calls get their turn while ppoll waits
            // without the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            timeout = pollTimeout(Clock::now());
        }
        // After EINTR the revents are still 0, so the round goes on with only the work that
        // depends on time or on requests already queued.
        if (::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0 && errno != EINTR) return;
        if (fds[0].revents || stopping_) return;

        std::lock_guard<std::mutex> lock(mutex_);
        // The client first: one that closed makes room for one now connecting.
        if (clientFd_ >= 0 && clientIndex < ptyIndex && fds[clientIndex].fd == clientFd_ && fds[clientIndex].revents) {
            // Sending may close the client, hence the new look at clientFd_ before reading.
            // Hang-up and error bits also lead to readClient(), where recv reports the end.
            if (fds[clientIndex].revents & POLLOUT) sendToClient();
            if (clientFd_ >= 0 && (fds[clientIndex].revents & ~POLLOUT)) readClient();
        }
        // The listener, when there is one, is pushed right after the wake pipe and so is at index
        // 1.
        if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) acceptClient();
        if (ptyMaster_ >= 0 && (fds[ptyIndex].revents & POLLIN)) servePty();
        // The last client closed the terminal: its exclusive use ends with it.
        if (openersIndex < refusalIndex && (fds[openersIndex].revents & POLLIN) && ptyOpeners_.lastClosed())
            (void)::ioctl(ptySlave_, TIOCNXCL);
        // Collected by descriptor and not by position, because acceptClient() may just have added
        // a refusal that has no entry in `fds`.
        std::vector<int> readable;
        for (std::size_t i = refusalIndex; i < fds.size(); ++i)
            if (fds[i].revents) readable.push_back(fds[i].fd);
        const Clock::time_point now = Clock::now();
        serveRefusals(now, readable);
        // A pending Read is settled before further requests are taken, so answers leave in the
        // order of the requests.
        if (pendingRead_) finishPendingRead(now, false);
        if (!pendingRead_ && clientFd_ >= 0) handleFrames();
    }
}

// To the nanosecond: realtime echoes are due every 86.8 us at the slot rate.
std::optional<timespec> Server::pollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    auto consider = [&next](Clock::time_point t) {
        if (!next || t < *next) next = t;
    };
    // While a Read is pending, queued requests are left out: handleFrames() would not take them,
    // and a timeout of 0 would make the loop spin. Waking for the next echo lets
    // finishPendingRead() count again.
    if (pendingRead_) {
        consider(pendingRead_->deadline);
        if (const auto echo = echoes_.nextReadyAt(now)) consider(*echo);
    } else if (clientFd_ >= 0 && RequestReady(clientInput_)) {
        consider(now);  // requests left over from the last slice of work
    }
    for (const auto &refusal : refusals_) consider(refusal.deadline);
    if (!next) return std::nullopt;
    // The extra nanosecond keeps the wait from ending just short of the moment. An event 86,800 ns
    // ahead gives 86,801 ns, and one already past gives 0, which makes ppoll return at once.
    const long long ns =
        *next <= now ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(*next - now).count() + 1;
    // A longer wait is cut to 60 seconds; the loop then wakes, finds nothing due and computes the
    // rest anew.
    constexpr long long kLongestNs = 60'000'000'000LL;
    const long long wait = std::min(ns, kLongestNs);
    return timespec{static_cast<time_t>(wait / 1'000'000'000LL), static_cast<long>(wait % 1'000'000'000LL)};
}

void Server::acceptClient() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // A failed accept is passed over; a connection still waiting makes the listener readable again
    // in the next round.
    if (fd < 0) return;
    // A client killed just now makes room, though its hang-up is not read yet.
    dropClientIfGone();
    if (clientFd_ >= 0) {
        // Like an exclusively opened port: the second one waits for its Hello
        // to be answered "busy", then is closed.
        refusals_.push_back(Refusal{fd, {}, Clock::now() + kRefusalWait});
        return;
    }
    serveClient(fd, {});
}

// Takes over `fd` and clears what belonged to the previous connection. lineFreeAt_ is kept, so
// characters still on the line delay the new client's realtime echoes too. `input` may already
// hold a Hello received while the connection waited as a refusal.
void Server::serveClient(int fd, ByteQueue input) {
    clientFd_ = fd;
    clientName_ = ClientName(fd);
    clientInput_ = std::move(input);
    clientOutput_.clear();
    echoes_.clear();
    pendingRead_.reset();
    wroteSinceRead_ = false;
    socketAdapter_.portOpened();
}

// Drops queued requests, untaken answers, echoes and any pending Read. Callers that go on
// afterwards must look at clientFd_ and pendingRead_ again.
void Server::closeClient() {
    if (clientFd_ < 0) return;
    socketAdapter_.portClosed();
    CloseFd(clientFd_);
    clientInput_.clear();
    clientOutput_.clear();
    echoes_.clear();
    pendingRead_.reset();
}

void Server::dropClient(const std::string &why) {
    if (clientFd_ < 0) return;
    // The sink runs on the serving thread with mutex_ held, so it must not call back into a method
    // that locks.
    if (notice_) notice_("dropped the client (" + clientName_ + "): " + why);
    closeClient();
}

void Server::readClient() {
    if (!ReadAvailable(clientFd_, clientInput_)) {
        closeClient();
    } else if (clientInput_.size() > kMaxQueuedInput) {
        dropClient("it sent more than " + std::to_string(kMaxQueuedInput) + " bytes of requests ahead of their answers");
    }
}

void Server::dropClientIfGone() {
    if (clientFd_ >= 0 && PeerHungUp(clientFd_)) closeClient();
}

void Server::sendToClient() {
    // What the socket does not take stays queued, and serve() then polls for POLLOUT. The bound
    // applies to that remainder.
    if (!SendAvailable(clientFd_, clientOutput_)) {
        closeClient();
    } else if (clientOutput_.size() > kMaxUntakenAnswers) {
        dropClient("it left more than " + std::to_string(kMaxUntakenAnswers) + " bytes of answers untaken");
    }
}

void Server::serveRefusals(Clock::time_point now, const std::vector<int> &readable) {
    for (auto &refusal : refusals_) {
        // A refusal is settled by whichever comes first: its deadline, a closed or failed
        // connection, or enough bytes for a frame header. Until then it stays in the list.
        bool answer = now >= refusal.deadline;
        if (std::find(readable.begin(), readable.end(), refusal.fd) != readable.end()) {
            const bool open = ReadAvailable(refusal.fd, refusal.input);
            answer = answer || !open || refusal.input.size() >= sizeof(proto::FrameHeader);
        }
        if (!answer) continue;
        dropClientIfGone();
        if (clientFd_ < 0) {
            // The client it waited behind has gone: served after all.
            serveClient(refusal.fd, std::move(refusal.input));
            // The descriptor now belongs to clientFd_. The -1 only removes the entry below and
            // must not lead to a close.
            refusal.fd = -1;
            continue;
        }
        ByteQueue busy;
        AppendFrame(busy, static_cast<uint8_t>(proto::Op::Hello), proto::kStatusBusy, nullptr, 0);
        // Tried once, with the result ignored, because the connection is closed either way.
        SendAvailable(refusal.fd, busy);
        ::shutdown(refusal.fd, SHUT_WR);
        CloseFd(refusal.fd);
    }
    // Erased after the loop, since erasing inside it would invalidate the iterators of the
    // range-for.
    refusals_.erase(std::remove_if(refusals_.begin(), refusals_.end(), [](const Refusal &r) { return r.fd < 0; }),
                    refusals_.end());
}

// Works off the requests received, for one slice of time at most, so that
// stop() and the callers that wait for the devices are not held up.
void Server::handleFrames() {
    const Clock::time_point sliceEnd = Clock::now() + kHandlingSlice;
    uint8_t payload[proto::kMaxPayload];
    // Each condition can change with a request: a Read may stay pending, and a reply may close the
    // client.
    while (clientFd_ >= 0 && !pendingRead_ && !stopping_ && RequestReady(clientInput_)) {
        const uint8_t *frame = clientInput_.data();
        const uint8_t op = frame[0];
        const uint16_t length = proto::GetU16(frame + 2);
        if (length > proto::kMaxPayload) {
            // A frame no client sends: the stream cannot be trusted any more.
            reply(op, proto::kStatusBadRequest);
            closeClient();
            return;
        }
        // Copied out before the bytes are consumed, because `frame` points into the queue and
        // handling a request may close the client, which clears that queue.
        if (length) std::memcpy(payload, frame + sizeof(proto::FrameHeader), length);
        clientInput_.consume(sizeof(proto::FrameHeader) + length);
        if (!handleRequest(op, payload, length)) {
            closeClient();
            return;
        }
        // Tested after the request, so each slice handles at least one. For what is left over,
        // pollTimeout() gives a wait of 0 and serve() comes straight back.
        if (Clock::now() >= sliceEnd) return;
    }
}

void Server::reply(uint8_t op, uint8_t status, const uint8_t *payload, uint16_t length) {
    if (clientFd_ < 0) return;
    AppendFrame(clientOutput_, op, status, payload, length);
    // Sends at once and may thereby close the client, which is why handleRequest() returns whether
    // clientFd_ is still open.
    sendToClient();
}

// An echo is on the line at its offset from `base` (realtime) or at once, and
// reaches the client one latency later; the echoes of one write share a delay.
void Server::queueEchoes(const std::vector<Echo> &echoes, Clock::time_point base, Clock::time_point now) {
    if (echoes.empty()) return;
    // The bound is tested for the whole batch before any echo is pushed, so a batch is queued
    // completely or not at all.
    if (echoes_.size() + echoes.size() > kMaxUnreadEchoes) {
        dropClient("it left more than " + std::to_string(kMaxUnreadEchoes) + " echo characters unread");
        return;
    }
    const std::chrono::nanoseconds delay = latency_.next();
    for (const Echo &echo : echoes) {
        // In realtime an echo at offset 86,800 ns with a delay of 1 ms is ready at base +
        // 1,086,800 ns. Otherwise the whole batch is ready at now + delay.
        const Clock::time_point onLine = realtime_ ? base + std::chrono::nanoseconds(echo.lineOffsetNs) : now;
        echoes_.push(echo.value, onLine + delay);
    }
}

void Server::finishPendingRead(Clock::time_point now, bool force) {
    const std::size_t ready = echoes_.ready(now);
    // For a Read of 10 with 4 echoes ready, this returns until the deadline and then answers with
    // the 4. A Read with a wait of 0 has its deadline at `now` and is answered in the same call.
    if (!force && ready < pendingRead_->count && now < pendingRead_->deadline) return;
    uint8_t payload[proto::kMaxPayload];
    // The count fits the buffer because handleRequest() refuses a Read above kMaxPayload.
    const std::size_t count = echoes_.take(payload, pendingRead_->count, now);
    socketAdapter_.answersTaken(count, count < pendingRead_->count);
    pendingRead_.reset();
    reply(static_cast<uint8_t>(proto::Op::Read), proto::kStatusDone, payload, static_cast<uint16_t>(count));
}

bool Server::handleRequest(uint8_t op, const uint8_t *payload, uint16_t length) {
    const Clock::time_point now = Clock::now();
    // A malformed request is answered with an error but keeps the connection, unless sending the
    // answer closed it.
    auto bad = [&] {
        reply(op, proto::kStatusBadRequest);
        return clientFd_ >= 0;
    };
    switch (static_cast<proto::Op>(op)) {
    case proto::Op::Hello: {
        if (length != 4) return bad();
        uint8_t version[4];
        proto::PutU32(version, proto::kVersion);
        // On a mismatch the answer still carries the server's own version, and the connection
        // stays open.
        const bool same = proto::GetU32(payload) == proto::kVersion;
        reply(op, same ? proto::kStatusDone : proto::kStatusBadRequest, version, 4);
        break;
    }
    case proto::Op::SetLine:
        if (length != 7) return bad();
        reply(op, socketAdapter_.setLine(proto::GetU32(payload), payload[4], payload[5], payload[6])
                      ? proto::kStatusDone
                      : proto::kStatusBadLine);
        break;
    case proto::Op::Write: {
        ++stats_.writes;
        wroteSinceRead_ = wroteSinceRead_ || length > 0;
        // Characters start when the line is free, so a write that arrives while an earlier one is
        // still going out is placed behind it.
        const Clock::time_point base = std::max(now, lineFreeAt_);
        const std::vector<Echo> echoes = socketAdapter_.write(payload, length);
        // Ten bit times per character. At 115200 baud one character takes 10,000,000,000 / 115200
        // = 86,805 ns. The 64-bit product cannot overflow with a 16-bit length.
        lineFreeAt_ = base + std::chrono::nanoseconds(uint64_t{length} * 10 * 1000000000ull / socketAdapter_.baud());
        queueEchoes(echoes, base, now);
        reply(op, proto::kStatusDone);
        break;
    }
    case proto::Op::Read: {
        if (length != 6) return bad();
        const uint16_t count = proto::GetU16(payload);
        const uint32_t waitMs = proto::GetU32(payload + 2);
        if (count > proto::kMaxPayload || waitMs > proto::kMaxReadWaitMs) return bad();
        ++stats_.reads;
        // Counts only the first Read after a Write that carried bytes: Write, Write, Read, Read
        // gives two writes, two reads and one round trip.
        if (wroteSinceRead_) ++stats_.roundTrips;
        wroteSinceRead_ = false;
        pendingRead_ = PendingRead{count, now + std::chrono::milliseconds(waitMs)};
        finishPendingRead(now, false);
        break;
    }
    case proto::Op::Waiting: {
        uint8_t waiting[4];
        // Only echoes whose delay has run out by `now` are counted, not those still on their way.
        proto::PutU32(waiting, static_cast<uint32_t>(echoes_.ready(now)));
        reply(op, proto::kStatusDone, waiting, 4);
        break;
    }
    case proto::Op::Purge:
        // Also discards echoes that are not due yet, so none of them turns up in a later Read.
        echoes_.clear();
        socketAdapter_.answersDropped();
        reply(op, proto::kStatusDone);
        break;
    case proto::Op::SetBreak: {
        if (length != 1 || payload[0] > 1) return bad();
        // Break characters follow whatever the line is still sending.
        queueEchoes(socketAdapter_.setBreak(payload[0] == 1, now), std::max(now, lineFreeAt_), now);
        reply(op, proto::kStatusDone);
        break;
    }
    case proto::Op::SetModem:
        if (length != 2 || payload[0] > 1 || payload[1] > 1) return bad();
        socketAdapter_.setModem(payload[0] == 1, payload[1] == 1, now);
        reply(op, proto::kStatusDone);
        break;
    case proto::Op::GetModem: {
        const uint8_t dsr = socketAdapter_.dsr() ? 1 : 0;
        reply(op, proto::kStatusDone, &dsr, 1);
        break;
    }
    case proto::Op::GetStats: {
        uint8_t encoded[proto::kStatsPayloadSize];
        proto::EncodeStats(stats_, encoded);
        reply(op, proto::kStatusDone, encoded, proto::kStatsPayloadSize);
        break;
    }
    case proto::Op::ResetStats:
        // Assigned directly because the serving thread already holds mutex_; resetStats() would
        // lock it a second time.
        stats_ = proto::Stats{};
        reply(op, proto::kStatusDone);
        break;
    default: return bad();
    }
    return clientFd_ >= 0;
}

void Server::servePty() {
    uint8_t chars[1024];
    // Takes at most 1024 characters per round; the rest makes the master readable again.
    const ssize_t got = ::read(ptyMaster_, chars, sizeof chars);
    if (got <= 0) return;
    // The slave's settings, read through the master, give the line speed.
    termios settings{};
    // If the settings cannot be read, the adapter keeps the speed it had.
    if (::tcgetattr(ptyMaster_, &settings) == 0) ptyAdapter_.setLine(BaudOfSpeed(::cfgetospeed(&settings)));
    ++stats_.writes;
    const std::vector<Echo> echoes = ptyAdapter_.write(chars, static_cast<std::size_t>(got));
    std::vector<uint8_t> out;
    // Only the values are used: echoes on the terminal go out at once, without line offsets or the
    // latency model.
    for (const Echo &echo : echoes) out.push_back(echo.value);
    std::size_t done = 0;
    // A short write continues from `done`, so the echoes stay in order.
    while (done < out.size()) {
        const ssize_t put = ::write(ptyMaster_, out.data() + done, out.size() - done);
        if (put <= 0) break;  // a client that does not read loses echoes, as on a full port
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace trelsim

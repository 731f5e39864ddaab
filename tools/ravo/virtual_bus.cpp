#include "virtual_bus.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <unistd.h>

#include "errors.h"
#include "sim/bus_description.h"
#include "sim/control_socket.h"
#include "sim/server.h"

namespace ravo_tool {

namespace {

// What the signal handler removes while a virtual bus is up: fixed buffers,
// as a handler may not allocate.
char gSocketPath[PATH_MAX];
char gControlPath[PATH_MAX];
char gDirectory[PATH_MAX];
constexpr int kEndSignals[] = {SIGINT, SIGTERM};

void RemoveAndEnd(int signal) {
    ::unlink(gSocketPath);
    if (gControlPath[0] != '\0') ::unlink(gControlPath);
    ::rmdir(gDirectory);
    // The default action, now restored, ends the process as the signal would have.
    ::raise(signal);
}

// Removes the socket and its directory when an end signal arrives, for as
// long as it lives.
class RemovalOnSignal {
  public:
    RemovalOnSignal(const std::string &socketPath, const std::string &directory) {
        if (socketPath.size() >= sizeof gSocketPath || directory.size() >= sizeof gDirectory) return;
        std::memcpy(gSocketPath, socketPath.c_str(), socketPath.size() + 1);
        gControlPath[0] = '\0';
        std::memcpy(gDirectory, directory.c_str(), directory.size() + 1);
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &action, &previous_[i]);
        armed_ = true;
    }
    // A control socket once it is ours: bound where no other server answered.
    void alsoRemove(const std::string &controlPath) {
        if (armed_ && controlPath.size() < sizeof gControlPath)
            std::memcpy(gControlPath, controlPath.c_str(), controlPath.size() + 1);
    }
    ~RemovalOnSignal() {
        if (!armed_) return;
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &previous_[i], nullptr);
    }
    RemovalOnSignal(const RemovalOnSignal &) = delete;
    RemovalOnSignal &operator=(const RemovalOnSignal &) = delete;

  private:
    struct sigaction previous_[std::size(kEndSignals)] {};
    bool armed_ = false;
};

}  // namespace

struct VirtualBus::Impl {
    Impl(const trelsim::BusDescription &description, const std::string &socketPath, const std::string &directory)
        : loaded(description), removal(socketPath, directory), server(description) {}
    // Stopped before the server, which its requests reach.
    void stop() {
        if (control) control->stop();
        server.stop();
    }
    trelsim::BusDescription loaded;
    RemovalOnSignal removal;
    trelsim::Server server;
    std::optional<trelsim::ControlSocket> control;
};

VirtualBus::VirtualBus(const std::string &descriptionPath, Lock lock, const std::string &controlPath)
    : descriptionPath_(descriptionPath) {
    if (lock != Lock::None)
        lock_ = trelsim::DescriptionLock(descriptionPath, {lock == Lock::Wait, [](const std::string &message) {
                                                               std::fprintf(stderr, "ravo: %s\n", message.c_str());
                                                           }, nullptr});
    trelsim::BusDescription description;
    try {
        description = trelsim::LoadBusDescription(descriptionPath);
    } catch (const std::exception &error) {
        throw UsageError(std::string("bus description: ") + error.what());
    }
    // A private directory, so no other user can put a socket in its place.
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/ravo-bus.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    directory_ = pattern;
    socketPath_ = directory_ + "/port.sock";
    try {
        impl_ = std::make_unique<Impl>(description, socketPath_, directory_);
        impl_->server.listen(socketPath_);
        if (!controlPath.empty()) {
            impl_->control.emplace(impl_->server, trelsim::SaveNow{});
            impl_->control->listen(controlPath);
            impl_->removal.alsoRemove(controlPath);
        }
        impl_->server.start();
        if (impl_->control) impl_->control->start();
    } catch (...) {
        removeDirectory();
        throw;
    }
}

VirtualBus::~VirtualBus() { removeDirectory(); }

// Before the bus goes, so that its signal handlers still cover the directory.
void VirtualBus::removeDirectory() {
    if (impl_) impl_->stop();
    unlink(socketPath_.c_str());
    rmdir(directory_.c_str());
    impl_.reset();
}

void VirtualBus::checkSavable() const {
    try {
        trelsim::CheckBusDescriptionSavable(descriptionPath_);
    } catch (const trelsim::DescriptionError &error) {
        throw UsageError(error.what());
    }
}

void VirtualBus::save() {
    impl_->stop();
    const trelsim::BusDescription now = impl_->server.snapshot();
    if (!trelsim::DescribeTheSameBus(now, impl_->loaded)) trelsim::SaveBusDescription(now, descriptionPath_);
}

}  // namespace ravo_tool

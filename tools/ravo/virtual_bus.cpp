#include "virtual_bus.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "errors.h"
#include "sim/bus_description.h"
#include "sim/server.h"

namespace ravo_tool {

struct VirtualBus::Impl {
    explicit Impl(const trelsim::BusDescription &description) : server(description) {}
    trelsim::Server server;
};

VirtualBus::VirtualBus(const std::string &descriptionPath) : descriptionPath_(descriptionPath) {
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
        impl_ = std::make_unique<Impl>(description);
        impl_->server.listen(socketPath_);
        impl_->server.start();
    } catch (...) {
        impl_.reset();
        unlink(socketPath_.c_str());
        rmdir(directory_.c_str());
        throw;
    }
}

VirtualBus::~VirtualBus() {
    if (impl_) impl_->server.stop();
    impl_.reset();
    unlink(socketPath_.c_str());
    rmdir(directory_.c_str());
}

void VirtualBus::save() {
    impl_->server.stop();
    trelsim::SaveBusDescription(impl_->server.snapshot(), descriptionPath_);
}

}  // namespace ravo_tool

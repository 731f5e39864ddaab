#include "virtual_bus.h"

#include <unistd.h>

#include <cstdlib>

#include "ravoapi.h"

namespace ravobench {
namespace {

constexpr int16_t kPort = 1;

std::string NextSocketPath() {
    static int counter = 0;
    return "/tmp/ravo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock";
}

}  // namespace

VirtualBus::VirtualBus(const trelsim::BusDescription &description, bool realtime)
    : server_(std::make_unique<trelsim::Server>(description)),
      socket_(NextSocketPath()),
      state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    server_->setRealtime(realtime);
    server_->listen(socket_);
    server_->start();
    ::setenv("RAVO_COM1", socket_.c_str(), 1);
    session_ = RavoExtendedStartSession(kPort, RAVO_PORT_TYPE_SERIAL, nullptr);
}

VirtualBus::~VirtualBus() {
    if (session_ > 0) RavoEndSession(session_);
    server_->stop();
    ::unlink(socket_.c_str());
}

bool VirtualBus::makeCurrent(const trelsim::Rom &rom) {
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = rom[i];
    return RavoRom(session_, state(), number) == 1;
}

void VirtualBus::emptyPageCache(const trelsim::Rom &eprom, const trelsim::Rom &current) {
    makeCurrent(eprom);
    RavoCreateProgramJob(session_, state());
    // Whatever the job found, no job stays open: the application clears the
    // buffer's job flag by making another device current.
    makeCurrent(current);
}

}  // namespace ravobench

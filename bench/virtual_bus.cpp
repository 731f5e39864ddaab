#include "virtual_bus.h"

#include <unistd.h>

#include <cstdlib>

#include "ravoapi.h"

namespace ravobench {
namespace {

std::string NextSocketPath() {
    // The process id separates concurrent runs and the counter successive buses: process 42 gets
    // ravo-bench-42-1.sock, then ravo-bench-42-2.sock.
    static int counter = 0;
    return "/tmp/ravo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock";
}

}  // namespace

namespace {
// The active adapter in place of the scenario's passive one, with its
// programming voltage.
trelsim::BusDescription OnAdapterOf(trelsim::BusDescription description, const Variant &variant) {
    if (!variant.active) return description;
    description.adapter = trelsim::AdapterModel::Active;
    description.active.programmingVoltage = true;
    return description;
}
}  // namespace

VirtualBus::VirtualBus(const trelsim::BusDescription &description, const Variant &variant, int16_t port)
    : server_(std::make_unique<trelsim::Server>(OnAdapterOf(description, variant))),
      socket_(NextSocketPath()),
      state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    server_->setRealtime(variant.realtime);
    server_->setLatency(trelsim::ConverterLatency{static_cast<double>(variant.latencyMs), 0.0, 1});
    server_->listen(socket_);
    server_->start();
    ::setenv(("RAVO_COM" + std::to_string(port)).c_str(), socket_.c_str(), 1);
    session_ = RavoExtendedStartSession(port, variant.portType, nullptr);
}

VirtualBus::~VirtualBus() {
    // Ended while the server still runs, so that closing can still reach the bus.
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

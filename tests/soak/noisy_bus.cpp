/*
 * Builds a two-device virtual bus with seeded echo noise, and lends its port to one session at a
 * time. The constructor brings up the bus, reads back the device numbers, then starts a session
 * and selects device 0. To let a forked child use the bus, the caller ends its session first, then
 * starts and selects again afterwards.
 */
#include "noisy_bus.h"

#include <sys/wait.h>
#include <unistd.h>

#include "ravoapi.h"
#include "sim/bus_description.h"
#include "tests/common/families.h"
#include "tests/common/rom_numbers.h"

namespace soak {
namespace {

constexpr uint8_t kFamily = testcommon::kNvram256;
constexpr double kFlipRate = 2e-4;  // per echo character
constexpr double kDropRate = 1e-4;
constexpr int kStartTries = 5;

int32_t StartSession() {
    int32_t session = 0;
    // Values of zero or below count as failure; after five of them the last one is returned.
    for (int attempt = 0; attempt < kStartTries && session <= 0; ++attempt)
        session = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
    return session;
}

bool SelectDevice(int32_t session, uint8_t *state, const trelsim::Rom &rom) {
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = rom[i];
    return RavoRom(session, state, number) == 1;
}

// Two devices of the family, told apart by a serial number byte.
trelsim::BusDescription NoisyBusOf(uint64_t seed) {
    trelsim::BusDescription description;
    for (int device = 0; device < kDevices; ++device) {
        trelsim::DeviceSpec deviceSpec;
        // The shift binds before the OR, so device 0 gets 0x030201ED5E and device 1 gets
        // 0x030202ED5E.
        deviceSpec.rom = testcommon::MakeRom(kFamily, 0x030200ED5Eull | static_cast<uint64_t>(device + 1) << 16);
        description.devices.push_back(trelsim::DeviceDescription{deviceSpec, {}});
    }
    description.echoFaults = trelsim::RandomEchoFaults{seed, kFlipRate, kDropRate};
    return description;
}

}  // namespace

NoisyBus::NoisyBus(uint64_t seed)
    : port_(NoisyBusOf(seed), "/tmp/soak-test-" + std::to_string(::getpid()) + ".sock"), state_(RAVO_STATE_SIZE, 0) {
    for (const trelsim::DeviceDescription &device : port_.server().snapshot().devices)
        roms_.push_back(device.deviceSpec.rom);
    if (startSession()) select(0);
}

NoisyBus::~NoisyBus() { endSession(); }

bool NoisyBus::startSession() {
    session_ = StartSession();
    return session_ > 0;
}

void NoisyBus::endSession() {
    if (session_ > 0) RavoEndSession(session_);
    // Zeroing makes a second call harmless, such as the destructor's after an explicit end.
    session_ = 0;
}

void NoisyBus::select(int device) { SelectDevice(session_, state(), rom(device)); }

int NoisyBus::inOtherProgram(int device, const std::function<bool(int32_t, uint8_t *)> &work) {
    // The child works on a copy of memory: whatever work changes in captured variables is lost,
    // and only the exit status returns.
    const pid_t child = ::fork();
    if (child == 0) {
        // No allocation in the child of a process with threads (the bus's
        // server): a sanitizer's allocator may wait there for a lock held at
        // the fork.
        uint8_t state[RAVO_STATE_SIZE] = {};
        const int32_t session = StartSession();
        if (session <= 0 || !SelectDevice(session, state, rom(device))) ::_exit(2);
        const bool done = work(session, state);
        RavoEndSession(session);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    // A failed fork or a child killed by a signal also gives 2.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

}  // namespace soak

// The soak's bus: two devices of one family on a virtual serial line that
// flips and drops echo characters at seeded rates, the port's session, and
// other programs that reach the bus while this one has let go of the port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "tests/common/virtual_port.h"

namespace soak {

constexpr int kDevices = 2;

class NoisyBus {
  public:
    explicit NoisyBus(uint64_t seed);
    ~NoisyBus();
    NoisyBus(const NoisyBus &) = delete;
    NoisyBus &operator=(const NoisyBus &) = delete;

    int32_t session() const { return session_; }
    uint8_t *state() { return state_.data(); }
    const trelsim::Rom &rom(int device) const { return roms_.at(static_cast<size_t>(device)); }

    // A new session on the port (the adapter's echo test at set-up may meet
    // the noise: a few tries); false when none started. The state buffer stays.
    bool startSession();
    void endSession();
    // Makes the device the port's current one.
    void select(int device);

    // Runs work in another program, with its own library state and page
    // cache, in a session of its own on the device while this program holds
    // no session: 0 when work answered success (true), 1 when it answered a
    // failure, 2 when the other program got no session.
    int inOtherProgram(int device, const std::function<bool(int32_t session, uint8_t *state)> &work);

  private:
    testcommon::VirtualPort port_;
    std::vector<trelsim::Rom> roms_;
    int32_t session_ = 0;
    std::vector<uint8_t> state_;
};

}  // namespace soak

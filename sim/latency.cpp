#include "sim/latency.h"

namespace trelsim {

std::chrono::nanoseconds LatencyModel::next() {
    double ms = settings_.ms;
    if (settings_.jitterMs > 0.0) {
        // 53 random bits give a uniform fraction in [0, 1).
        const double fraction = static_cast<double>(random_() >> 11) / 9007199254740992.0;
        ms += fraction * settings_.jitterMs;
    }
    return std::chrono::nanoseconds(static_cast<int64_t>(ms * 1e6));
}

}  // namespace trelsim

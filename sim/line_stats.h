// The statistics of the modelled line as text, one "name value" pair per line.
#pragma once

#include <string>

#include "platform/trelsim_protocol.h"
#include "sim/active_adapter.h"

namespace trelsim {

std::string FormatStats(const protocol::Stats &stats);
// The active adapter's counts, in the same form ("chip ..." names).
std::string FormatChipStats(const ChipStats &stats);

}  // namespace trelsim

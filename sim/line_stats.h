// The statistics of the modelled line as text, one "name value" pair per line.
#pragma once

#include <string>

#include "platform/trelsim_protocol.h"

namespace trelsim {

std::string FormatStats(const protocol::Stats &stats);

}  // namespace trelsim

// The ravo tool the process scenarios run: RAVO_BENCH_TOOL when set (the
// comparison with a baseline runs that build's tool), else this build's.
#pragma once

#include <cstdlib>
#include <string>

namespace ravobench {

inline std::string ToolPath() {
    const char *chosen = std::getenv("RAVO_BENCH_TOOL");
    return chosen != nullptr && *chosen != '\0' ? chosen : RAVO_TOOL_PATH;
}

}  // namespace ravobench

// The driver module's version text.
#include <cstring>

#include "ravo_driver.h"

namespace {
constexpr char kVersionText[] = "COM SERPROG V3.11 7/1/99 (RAVOSER.DLL)";
static_assert(sizeof kVersionText == 39);
}  // namespace

extern "C" RAVO_API int32_t RavoGetVersion(char *text) {
    std::memcpy(text, kVersionText, sizeof kVersionText);
    return 1;
}

// The library's version text.
#include <cstring>

#include "ravoapi.h"

namespace {
constexpr char kLibraryVersionText[] = "FF RAVOAPI V3.11 7/1/99 (RAVOAPI.DLL)";
static_assert(sizeof kLibraryVersionText == 38);
}  // namespace

extern "C" int32_t Get_Version(char *text) {
    if (text == nullptr) return RAVO_E_TRANSFER;
    // The copy includes the terminating zero, 37 characters plus one, so text must have room for
    // 38 bytes.
    std::memcpy(text, kLibraryVersionText, sizeof kLibraryVersionText);
    return 1;
}

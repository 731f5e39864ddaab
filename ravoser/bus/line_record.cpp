// Reading and replacing the slot timing: pattern rows 0 and 2, chunk size.
#include <cstring>

#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"

namespace ravo::ser {
namespace {

// The name field holds exactly this zero-terminated text; comparing the whole
// field never reads past it, whatever the caller left there.
constexpr char kAdapterName[7] = "SERPAS";
static_assert(sizeof kAdapterName == sizeof RavoLineRecord::name);

void CopyRow(uint8_t *to, const PatternRow row) {
    to[0] = row.oneSlot;
    to[1] = row.zeroSlot;
    to[2] = row.echoMask;
}

PatternRow RowFrom(const uint8_t *from) { return PatternRow{from[0], from[1], from[2], 0}; }

}  // namespace

int16_t Line(int32_t session, RavoLineRecord *line) {
    if (line == nullptr || std::memcmp(line->name, kAdapterName, sizeof kAdapterName) != 0) {
        return RAVO_E_UNSUPPORTED;
    }
    const int16_t check = CheckPort(session);
    if (check != 0) return check;
    DriverSettings &settings = Settings();
    if (line->direction != 0) {
        CopyRow(line->normalRow, settings.pattern[RAVO_SPEED_NORMAL]);
        CopyRow(line->flexibleRow, settings.pattern[RAVO_SPEED_FLEXIBLE]);
        line->chunkSize = settings.chunkSize.load();
        return 1;
    }
    // A chunk the block buffer cannot hold, or one too small to carry a byte,
    // is refused before anything is taken over.
    if (line->chunkSize < kMinChunkSize || line->chunkSize > kMaxChunkSize) return RAVO_E_UNSUPPORTED;
    settings.pattern[RAVO_SPEED_NORMAL] = RowFrom(line->normalRow);
    settings.pattern[RAVO_SPEED_FLEXIBLE] = RowFrom(line->flexibleRow);
    settings.chunkSize = line->chunkSize;
    return 1;
}

}  // namespace ravo::ser

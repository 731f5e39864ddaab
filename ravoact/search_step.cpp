// RavoSearch: one step of the bit-by-bit device search in a single exchange;
// on the active adapter through its search accelerator (chip_search.h), which
// carries a whole pass's steps in one exchange, as the driver answers when
// asked.
#include "ravo_driver.h"
#include "ravoact/chip_bus.h"
#include "ravoact/chip_link.h"
#include "ravoser/bus/driver.h"

namespace {

constexpr int16_t kNoDirection = -1;

// The step's slots: the direction slot when there is one, then the two read
// slots (written as 1s) when asked for.
int16_t Step(int32_t session, int16_t direction, int16_t readPair) {
    uint8_t slots[3];
    int16_t count = 0;
    if (direction != kNoDirection) slots[count++] = static_cast<uint8_t>(direction);
    const int16_t firstRead = count;
    if (readPair == 1) {
        slots[count++] = 1;
        slots[count++] = 1;
    }
    const int16_t exchanged = ravo::ser::TouchSlots(session, slots, count);
    if (exchanged != 0) return exchanged;
    if (readPair == 0) return 1;
    return static_cast<int16_t>(2 * slots[firstRead] + slots[firstRead + 1]);
}

}  // namespace

extern "C" RAVO_API int32_t RavoSearch(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                                       int16_t reservedToo) {
    if (reserved == RAVO_SEARCH_ASK_ONE_PASS && direction == kNoDirection && readPair == 0 && reservedToo == 0)
        return ravo::act::IsChipPort(session) ? 1 : 0;
    if (reserved != 0 || reservedToo != 0) return RAVO_E_UNSUPPORTED;
    if (direction < kNoDirection || direction > 1 || readPair < 0 || readPair > 1) return RAVO_E_UNSUPPORTED;
    if (direction == kNoDirection && readPair == 0) return RAVO_E_UNSUPPORTED;
    if (ravo::act::IsChipPort(session)) return ravo::act::chip::SearchStep(session, direction, readPair);
    return Step(session, direction, readPair);
}

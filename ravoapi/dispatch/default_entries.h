// ravoapi's own implementations of the optional entries that have a default.
#pragma once

#include "ravo_driver.h"

namespace ravo {

// The default bound for an entry when a module does not export it; null for
// entries without a default.
void *DefaultEntryFor(RavoEntryIndex entry);

}  // namespace ravo

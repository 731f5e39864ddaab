// What the library does when a process loads and unloads it.
#include "dispatch/driver_table.h"
#include "filestruct/page_cache.h"
#include "platform/module_entry.h"

namespace ravo {
namespace {

void LibraryAttach() {
    CacheReset();
    ResetDriverTables();
}

// Only the modules are released; no entry is called, so each module ends its
// own open sessions in its own unload.
void LibraryDetach() { ReleaseDriverModules(); }

}  // namespace

RAVO_PROCESS_ATTACH(LibraryAttach)
RAVO_PROCESS_DETACH(LibraryDetach)

}  // namespace ravo

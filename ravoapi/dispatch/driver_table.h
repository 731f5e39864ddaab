// The module-wide driver tables: which module serves each port type and the
// addresses bound for its entries.
#pragma once

#include <cstdint>

namespace ravo {

// Sets every port type to not loaded (process attach).
void ResetDriverTables();

// Loads and binds the module of a port type; 1 when bound, else 0.
int LoadDriverModule(int portType);

// Releases every loaded module (process detach).
void ReleaseDriverModules();

// Sets normal bus speed when the driver reports overdrive.
void DropToNormalSpeed(int32_t handle);

}  // namespace ravo

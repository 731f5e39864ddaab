// The module-wide driver tables: which module serves each port type and the
// addresses bound for its entries.
#pragma once

#include <cstdint>

#include "ravo_driver.h"

namespace ravo {

constexpr int kPortTypes = 16;

// The driver table row of a port type: its low four bits, as a handle carries it.
inline int DriverRowOf(int portType) { return portType & (kPortTypes - 1); }

// Sets every port type to not loaded (process attach).
void ResetDriverTables();

// Loads and binds the module of a port type; 1 when bound, else 0. Called only
// while the type is not loaded.
int LoadDriverModule(int portType);

// Loads the port type's module unless it is loaded already; true when it is
// loaded afterwards. Serialises first starts of a type.
bool EnsureDriverLoaded(int portType);

// Address bound for an entry of a port type; null when the type is not loaded
// or the entry is empty.
void *BoundEntry(int portType, RavoEntryIndex entry);

// Releases every loaded module (process detach).
void ReleaseDriverModules();

// Sets normal bus speed when the driver reports overdrive.
void DropToNormalSpeed(int32_t handle);

}  // namespace ravo

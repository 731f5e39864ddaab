// Loading driver modules by their file name.
#pragma once

namespace ravo::platform {

using ModuleHandle = void *;

// Shared-object name for a module file name: lower-case base name without its
// extension, prefixed "lib", suffixed ".so" ("RAVOSER.DLL" -> "libravoser.so").
// False when the name is empty or does not fit out.
bool SharedObjectName(const char *moduleFileName, char *out, unsigned outSize);

// Loads the module, first from the directory this library was loaded from,
// then from the absolute directories of the dynamic loader's search path; a
// module in the working directory is never loaded. Null on failure.
ModuleHandle LoadModule(const char *moduleFileName);

// Address of a named export, or null.
void *FindEntry(ModuleHandle module, const char *entryName);

void FreeModule(ModuleHandle module);

}  // namespace ravo::platform

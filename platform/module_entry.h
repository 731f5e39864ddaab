// Process attach and detach of a shared library: the library's own start-up
// work runs when it is loaded, its shut-down work when it is unloaded.
#pragma once

#define RAVO_PROCESS_ATTACH(function) \
    __attribute__((constructor)) static void RavoProcessAttach_##function() { function(); }

#define RAVO_PROCESS_DETACH(function) \
    __attribute__((destructor)) static void RavoProcessDetach_##function() { function(); }

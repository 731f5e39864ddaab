// The test-only driver module of a test program: libravoact.so in the first
// directory that the test's environment lists, where the test build of
// ravoapi (ravoapi_testing) loads the module of port type 5 from.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/test_driver_directory.h"

namespace testcommon {

inline std::string TestDriverModulePath() {
    const char *directories = std::getenv(ravo::platform::kTestDriverDirectoryVariable);
    const std::string list = directories != nullptr ? directories : "";
    return list.substr(0, list.find(':')) + "/libravoact.so";
}

// The same object ravoapi loads (or will load); null when it cannot be opened.
inline void *OpenTestDriverModule() { return dlopen(TestDriverModulePath().c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace testcommon

// Test builds of the module loader (never the installed library) load driver
// modules only from the absolute directories this environment variable lists
// (separated by colons, searched in order), so that each test picks its own
// test-only module.
#pragma once

namespace ravo::platform {

constexpr char kTestDriverDirectoryVariable[] = "RAVO_TEST_DRIVER_DIR";

}  // namespace ravo::platform

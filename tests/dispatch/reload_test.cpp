// A module that lacks a required entry is refused and released, nothing stays
// bound, and the next start tries to load the module again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dispatch/driver_table.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kPortType = 5;

// Makes the module file in the search directory point at target.
void InstallModule(const char *target) {
    const std::string link = std::string(SWAP_DIR) + "/libravoact.so";
    mkdir(SWAP_DIR, 0755);
    unlink(link.c_str());
    ASSERT_EQ(symlink(target, link.c_str()), 0) << link;
}

bool ModuleResident() {
    void *module = dlopen("libravoact.so", RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr) dlclose(module);
    return module != nullptr;
}

TEST(ModuleReload, IncompleteModuleIsRefusedAndTheNextStartTriesAgain) {
    InstallModule(INCOMPLETE_MODULE);
    char text[32] = {};
    EXPECT_EQ(RavoExtendedStartSession(2, kPortType, nullptr), RAVO_E_NO_DRIVER);
    EXPECT_EQ(RavoStartSession(0x52), RAVO_E_PORT);
    EXPECT_EQ(RavoGetTypeVersion(kPortType, text), RAVO_E_NO_DRIVER);
    EXPECT_FALSE(ModuleResident()) << "the refused module is released";
    for (int entry = 0; entry < RAVO_ENTRY_COUNT; ++entry)
        EXPECT_EQ(BoundEntry(kPortType, static_cast<RavoEntryIndex>(entry)), nullptr) << entry;
    EXPECT_EQ(RavoTouchReset(0x352), RAVO_E_NO_DRIVER);

    InstallModule(COMPLETE_MODULE);
    EXPECT_EQ(RavoStartSession(0x52), 0x352);
    EXPECT_TRUE(ModuleResident());
    EXPECT_EQ(RavoTouchReset(0x352), 1);
}

}  // namespace
}  // namespace ravo

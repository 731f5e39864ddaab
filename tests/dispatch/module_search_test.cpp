// Where the installed library takes driver modules from: its own directory,
// then the absolute directories of the loader's search path; never the
// working directory (an empty or relative LD_LIBRARY_PATH element), and never
// the directory that test builds read from the environment.
//
// The test runs with LD_LIBRARY_PATH=":planted:<good>", so the loader's own
// search would reach ./libravoact.so and ./planted/libravoact.so before the
// good module in <good>. A copy of libravoapi.so is opened from a directory of
// its own, so that no module lies next to it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/test_driver_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int16_t kPortType = 5;
constexpr char kMarker[] = "planted-module-ran";

using GetTypeVersionFn = int32_t (*)(int16_t, char *);

class ModuleSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("ravo-module-search-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work" / "planted");
        fs::create_directories(root / "lib");
        fs::create_directories(root / "testdir");
        for (const fs::path &where : {root / "work", root / "work" / "planted", root / "testdir"})
            fs::copy_file(PLANTED_MODULE, where / "libravoact.so");
        fs::copy_file(RAVOAPI_LIBRARY, root / "lib" / "libravoapi.so");
        previous = fs::current_path();
        fs::current_path(root / "work");
    }

    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
    }

    fs::path root, previous;
};

TEST_F(ModuleSearchTest, WorkingDirectoryAndTestDirectoryAreNotSearched) {
    ASSERT_EQ(::setenv(ravo::platform::kTestDriverDirectoryVariable, (root / "testdir").c_str(), 1), 0);
    void *library = dlopen((root / "lib" / "libravoapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getTypeVersion = reinterpret_cast<GetTypeVersionFn>(dlsym(library, "RavoGetTypeVersion"));
    ASSERT_NE(getTypeVersion, nullptr);

    char text[64] = {};
    EXPECT_EQ(getTypeVersion(kPortType, text), 1);
    EXPECT_STREQ(text, "ACT OPTIONAL") << "the module of the absolute search directory";
    EXPECT_FALSE(fs::exists(root / "work" / kMarker)) << "a planted module ran its code";
    dlclose(library);
    ::unsetenv(ravo::platform::kTestDriverDirectoryVariable);
}

}  // namespace

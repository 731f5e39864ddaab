// Fixture for tests served by the recording driver module on port type 5.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "act_control.h"
#include "ravoapi.h"

class RecordingModuleTest : public ::testing::Test {
protected:
    // Port type 5, port 5, driver bits above the low byte.
    static constexpr int32_t kSession = 0x12355;

    void SetUp() override {
        ASSERT_NE(RavoExtendedStartSession(5, 5, nullptr), RAVO_E_NO_DRIVER) << "recording module not found";
        void *module = dlopen("libravoact.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        auto control = reinterpret_cast<ActControlFn>(dlsym(module, ACT_CONTROL_NAME));
        dlclose(module);  // the library keeps its own reference
        ASSERT_NE(control, nullptr);
        act = control();
        std::memset(act, 0, sizeof *act);
    }

    const ActCall &Call(int i) const { return act->calls[i]; }
    std::vector<int64_t> Args(int i) const {
        return std::vector<int64_t>(Call(i).args, Call(i).args + Call(i).argCount);
    }
    static int64_t Address(const void *p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

    ActControl *act = nullptr;
    std::vector<uint8_t> state = std::vector<uint8_t>(RAVO_STATE_SIZE_WITH_JOBS, 0);
};

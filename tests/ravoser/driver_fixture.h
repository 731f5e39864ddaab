// A driver with every table as at load, its ports served by the fake.
#pragma once

#include <gtest/gtest.h>

#include "fake_port.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

class DriverTest : public ::testing::Test {
  protected:
    static constexpr int kPort = 1;
    static constexpr int16_t kPortType = 1;

    void SetUp() override {
        fake::ResetAll();
        ravo::ser::ComCloseAll(0);
        ravo::ser::UseBackendForTests(&fake::Backend());
        ravo::ser::ResetBusStateForTests();
        ravo::ser::ResetSessionsForTests();
        ravo::ser::OverrideResetMethodForTests(-1);
    }

    void TearDown() override {
        ravo::ser::ComCloseAll(0);
        ravo::ser::UseBackendForTests(nullptr);
        ravo::ser::OverrideResetMethodForTests(-1);
    }

    fake::Port &port() { return fake::PortAt(kPort); }

    // A session on kPort with the adapter set up; the log starts empty.
    int32_t StartSetUp() {
        const int32_t session = ravo::ser::StartSession(kPort, kPortType);
        EXPECT_EQ(ravo::ser::PortSetup(session), 1);
        port().writes.clear();
        return session;
    }
};

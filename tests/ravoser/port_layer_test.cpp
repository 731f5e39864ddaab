// The serial port layer: opening, reads with their one retry, line signals,
// closing on unload, and how a port number becomes a path and a backend.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "driver_fixture.h"

using namespace ravo::ser;
namespace serial = ravo::platform::serial;

using PortLayerTest = DriverTest;

TEST_F(PortLayerTest, OpeningAnOpenPortOnlySetsTheSpeed) {
    ASSERT_EQ(ComOpen(kPort, 9600), 1);
    // The fake refuses to open a port that is already open, so this call can succeed only if it
    // leaves out the backend's open.
    ASSERT_EQ(ComOpen(kPort, 115200), 1);
    EXPECT_EQ(port().opens, 1);
    EXPECT_EQ(port().baud, 115200u);
}

TEST_F(PortLayerTest, RefusedSpeedClosesThePortAgain) {
    // The speed is refused after the backend has opened the port. ComOpen has to undo that open,
    // or the fake would turn down a later attempt.
    port().refuseSpeed = true;
    EXPECT_EQ(ComOpen(kPort, 9600), 0);
    EXPECT_FALSE(ComIsOpen(kPort));
    EXPECT_FALSE(port().open);
}

TEST_F(PortLayerTest, ShortReadIsCompletedByExactlyOneMoreRead) {
    struct Case {
        std::deque<int> limits;
        int16_t expected;
    };
    // With {3} the first read takes 3 bytes and the second, without a limit, the other 5. With {3,
    // 2} the two reads give 5 and leave 3 waiting. With {0, 0} both give nothing and all 8 stay. A
    // third read would meet no limit and bring the count to 8.
    const Case cases[] = {{{3}, 8}, {{3, 2}, 5}, {{0, 0}, 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(ComOpen(kPort, 115200), 1);
        const uint8_t sent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The bytes to read are the echoes of this write, which the passive adapter passes back
        // while DTR is up.
        ASSERT_EQ(ComWrite(kPort, 0, 8, sent), 1);
        port().readLimits = c.limits;
        uint8_t got[8] = {};
        int16_t waiting = -1;
        EXPECT_EQ(ComRead(kPort, 0, 8, got, &waiting), c.expected);
        EXPECT_EQ(waiting, 8 - c.expected);
        EXPECT_TRUE(port().readLimits.empty()) << "a third read was made";
        ComPurge(kPort);
    }
}

TEST_F(PortLayerTest, ReadOfNothingReportsTheQueue) {
    ASSERT_EQ(ComOpen(kPort, 115200), 1);
    const uint8_t sent[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(ComWrite(kPort, 0, 3, sent), 1);
    int16_t waiting = 0;
    // A count of 0 allows a null buffer, and the number waiting is still filled in without taking
    // any bytes.
    EXPECT_EQ(ComRead(kPort, 1, 0, nullptr, &waiting), 0);
    EXPECT_EQ(waiting, 3);
}

TEST_F(PortLayerTest, LineSignalDurations) {
    ASSERT_EQ(ComOpen(kPort, 115200), 1);
    // d = 0 never activates the line.
    EXPECT_EQ(ComBreakSignal(kPort, 0), 1);
    EXPECT_EQ(port().breaks, 0);
    EXPECT_FALSE(port().breakOn);
    // d > 0 is a pulse, back to idle afterwards.
    EXPECT_EQ(ComBreakSignal(kPort, 3), 1);
    // The fake counts a break when it ends, so this shows that the line was both activated and
    // released.
    EXPECT_EQ(port().breaks, 1);
    EXPECT_FALSE(port().breakOn);
    // d < 0 holds the active state.
    EXPECT_EQ(ComDtrRtsSignal(kPort, -1), 1);
    EXPECT_EQ(port().dtr, 0);
    EXPECT_EQ(port().rts, 0);
    EXPECT_EQ(ComDtrRtsSignal(kPort, 0), 1);
    EXPECT_EQ(port().dtr, 1);
    EXPECT_EQ(port().rts, 1);
    // RTS low with DTR up, then RTS alone raised again.
    EXPECT_EQ(ComRtsSignal(kPort, -1), 1);
    EXPECT_EQ(port().dtr, 1);
    EXPECT_EQ(port().rts, 0);
    EXPECT_EQ(ComRtsSignal(kPort, 0), 1);
    EXPECT_EQ(port().rts, 1);
}

TEST_F(PortLayerTest, DsrProbeWritesOnlyWhileDsrIsUp) {
    struct Case {
        fake::Adapter adapter;
        int16_t expected;
        size_t writes;
    };
    const Case cases[] = {{fake::Adapter::Powered, 1, 1}, {fake::Adapter::Passive, 0, 0}};
    for (const Case &c : cases) {
        fake::ResetAll();
        ComCloseAll(0);
        port().adapter = c.adapter;
        ASSERT_EQ(ComOpen(kPort, 115200), 1);
        // RTS is lowered directly in the fake, so the probe has to raise it itself: the powered
        // adapter shows DSR only while RTS is up. Its one write is echoed there, and the empty
        // input below shows that the probe leaves no echo for a later read.
        port().rts = 0;
        EXPECT_EQ(ComProbeDsr(kPort), c.expected);
        EXPECT_EQ(port().rts, 1);
        EXPECT_EQ(port().writes.size(), c.writes);
        EXPECT_TRUE(port().input.empty());
    }
}

TEST_F(PortLayerTest, UnloadClosesEveryOpenPort) {
    // 0 and 15 are the ends of the port range, so a loop that stops short of either would leave a
    // port open.
    for (int p : {0, 3, 15}) ASSERT_EQ(ComOpen(p, 9600), 1);
    EXPECT_EQ(ComCloseAll(1), 1);  // other notifications do nothing
    EXPECT_TRUE(ComIsOpen(3));
    EXPECT_EQ(ComCloseAll(0), 1);
    for (int p : {0, 3, 15}) {
        EXPECT_FALSE(ComIsOpen(p));
        EXPECT_FALSE(fake::PortAt(p).open);
    }
}

TEST_F(PortLayerTest, UnopenablePortGivesZero) {
    port().refuseOpen = true;
    EXPECT_EQ(ComOpen(kPort, 9600), 0);
    EXPECT_FALSE(ComIsOpen(kPort));
}

TEST(PortPath, EnvironmentOrDefaultDevice) {
    struct Case {
        int port;
        const char *variable;
        const char *expected;  // null: no path
    };
    // Without a variable, port n becomes ttyS(n-1), so 15 gives /dev/ttyS14. Port 0 has no
    // default, but a variable can still give it a path.
    const Case cases[] = {
        {1, nullptr, "/dev/ttyS0"},
        {15, nullptr, "/dev/ttyS14"},
        {0, nullptr, nullptr},
        {16, nullptr, nullptr},
        {2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {0, "/tmp/bus.sock", "/tmp/bus.sock"},
    };
    for (const Case &c : cases) {
        const std::string name = "RAVO_COM" + std::to_string(c.port);
        if (c.variable) {
            setenv(name.c_str(), c.variable, 1);
        } else {
            // A variable inherited from the environment would otherwise replace the default under
            // test.
            unsetenv(name.c_str());
        }
        char path[64] = {};
        const bool found = serial::ResolvePortPath(c.port, path, sizeof path);
        EXPECT_EQ(found, c.expected != nullptr) << c.port;
        if (c.expected) {
            EXPECT_STREQ(path, c.expected);
        }
        unsetenv(name.c_str());
    }
    // The default path needs 11 bytes with its zero. A buffer that is too small must give false
    // and not a shortened path.
    char tiny[4];
    EXPECT_FALSE(serial::ResolvePortPath(1, tiny, sizeof tiny));
}

TEST(PortPath, KindOfFileChoosesTheBackend) {
    char dir[] = "/tmp/ravoser-path-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string socketPath = std::string(dir) + "/bus.sock";
    const std::string filePath = std::string(dir) + "/plain";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding creates the socket file. Nobody listens on it, since choosing the backend takes no
    // more than the kind of file.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    FILE *plain = std::fopen(filePath.c_str(), "w");
    std::fclose(plain);

    EXPECT_EQ(serial::BackendForPath(socketPath.c_str()), &serial::VirtualBackend());
    EXPECT_EQ(serial::BackendForPath("/dev/null"), &serial::TtyBackend());
    EXPECT_EQ(serial::BackendForPath(filePath.c_str()), nullptr);
    EXPECT_EQ(serial::BackendForPath("/nonexistent/port"), nullptr);
    // /dev/null is a character device but no terminal: the tty backend refuses it.
    EXPECT_FALSE(serial::TtyBackend().open(4, "/dev/null"));

    // Closing a bound socket leaves its file behind, and rmdir removes only an empty directory, so
    // both files go first.
    close(listener);
    unlink(socketPath.c_str());
    unlink(filePath.c_str());
    rmdir(dir);
}

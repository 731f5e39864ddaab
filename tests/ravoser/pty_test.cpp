// The tty backend end to end: trelsim serves the bus on a pseudo-terminal,
// which the driver opens as an ordinary serial port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ravoapi.h"
#include "tests/common/check_codes.h"

namespace {

constexpr int16_t kPort = 5;

// The registration number in bus order; trelsim adds the CRC-8.
constexpr uint8_t kRom7[7] = {0x01, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Runs trelsim as a child process with one device on its bus, learns the terminal's path from the
// child's output and passes it to the driver in the variable for kPort.
class TrelsimOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/ravoser-pty-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        busFile_ = dir_ + "/bus.json";
        std::ofstream(busFile_) << R"({"adapter": "passive", "devices": [{"rom": "010A0B0C0D0E0F"}]})";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(TRELSIM_PATH, TRELSIM_PATH, "--bus", busFile_.c_str(), "--pty", static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and buffered output
            // copied from the parent; the parent then reads to the end of the pipe and fails on
            // the empty pty_.
            _exit(127);
        }
        // If the parent kept its write end, fgets would wait forever after a child that died
        // early.
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, output_) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            // The path follows the four characters "pty ", and reading goes on until "ready" so
            // that the driver does not open the port too soon.
            if (text.rfind("pty ", 0) == 0) pty_ = text.substr(4);
            if (text == "ready") break;
        }
        ASSERT_FALSE(pty_.empty()) << "trelsim gave no pty";
        setenv(("RAVO_COM" + std::to_string(kPort)).c_str(), pty_.c_str(), 1);
    }

    void TearDown() override {
        // TearDown also runs after a failed SetUp. The check matters because kill with -1 would
        // signal every process this user may signal.
        if (child_ > 0) {
            kill(child_, SIGTERM);
            int status = 0;
            waitpid(child_, &status, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
        unlink(busFile_.c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string busFile_;
    std::string pty_;
    pid_t child_ = -1;
    FILE *output_ = nullptr;
};

}  // namespace

TEST_F(TrelsimOnPty, SessionResetAndBlock) {
    const int32_t session = RavoExtendedStartSession(kPort, RAVO_PORT_TYPE_SERIAL, nullptr);
    ASSERT_NE(session, 0);
    EXPECT_EQ(RavoPortSetup(session), 1);
    EXPECT_EQ(RavoSetup(session), 1);
    EXPECT_EQ(RavoTouchReset(session), 1) << "the device answers with a presence pulse";

    // The 0xFF bytes are all ones and leave the line to the device, whose seven number bytes and
    // CRC-8 replace them in place.
    uint8_t block[9] = {0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(RavoBlockStream(session, block, 9), 9);
    std::vector<uint8_t> expected(kRom7, kRom7 + 7);
    expected.push_back(testcommon::Crc8(std::vector<uint8_t>(kRom7, kRom7 + 7)));
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 9), expected);

    // The port is held exclusively while the session lasts.
    setenv("RAVO_COM6", pty_.c_str(), 1);
    // Another port number on the same path makes this a second open and not a takeover of the
    // session.
    EXPECT_EQ(RavoExtendedStartSession(6, RAVO_PORT_TYPE_SERIAL, nullptr), 0);
    unsetenv("RAVO_COM6");
    EXPECT_EQ(RavoEndSession(session), 1);
}

// Two threads at once, each with its own state buffer and its own port
// (RAVO_COM1 and RAVO_COM2, two virtual buses in this process), through
// either serial driver (port type 1 or the fast one, type 5), starting
// their sessions together and then writing, reading, listing and deleting
// files for a bounded while. The two devices' numbers agree in the bytes the
// page cache hashes, so both threads work on the same cache chains. Every
// result must be what a single thread would see; under ThreadSanitizer the
// run must also be free of reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/families.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFamily = testcommon::kNvram64;
constexpr int kMaxRounds = 60;
constexpr auto kMaxTime = std::chrono::seconds(2);
constexpr int16_t kFastSerialPortType = 5;

// A number of the family with serial bytes 1 and 2 and the CRC-8 fixed; the
// free bytes 3 to 6 are searched for one that keeps the CRC at `crc`.
trelsim::Rom RomWithCrc(uint8_t crc, uint8_t differ) {
    for (uint32_t free = 0;; ++free) {
        trelsim::Rom rom{kFamily, 0x21, 0x43, differ, static_cast<uint8_t>(free), static_cast<uint8_t>(free >> 8),
                         static_cast<uint8_t>(free >> 16), 0};
        rom[7] = trelsim::RomCrc8(rom.data(), 7);
        if (rom[7] == crc) return rom;
    }
}

class VirtualPort {
  public:
    VirtualPort(int port, const trelsim::Rom &rom) : port_(port), rom_(rom) {
        trelsim::BusDescription description;
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = rom;
        description.devices.push_back(trelsim::DeviceDescription{deviceSpec, {}});
        server_ = std::make_unique<trelsim::Server>(description);
        path_ = "/tmp/concurrency-test-" + std::to_string(::getpid()) + "-" + std::to_string(port) + ".sock";
        server_->listen(path_);
        server_->start();
        ::setenv(("RAVO_COM" + std::to_string(port)).c_str(), path_.c_str(), 1);
    }
    ~VirtualPort() {
        server_->stop();
        ::unlink(path_.c_str());
    }
    int port() const { return port_; }
    const trelsim::Rom &rom() const { return rom_; }

  private:
    int port_;
    trelsim::Rom rom_;
    std::unique_ptr<trelsim::Server> server_;
    std::string path_;
};

Bytes Content(int worker, int round) {
    Bytes bytes(static_cast<size_t>(10 + (round * 13 + worker * 7) % 90));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(worker * 31 + round * 5 + i);
    return bytes;
}

FileEntry Entry(int round) {
    FileEntry entry{};
    std::memcpy(entry.name, "FXXX", 4);
    entry.name[1] = static_cast<uint8_t>('A' + round % 26);
    entry.name[2] = static_cast<uint8_t>('A' + round / 26 % 26);
    entry.extension = 1;
    return entry;
}

// What went wrong in one thread's run; empty when nothing did.
struct Outcome {
    int rounds = 0;
    std::string failure;
};

void Fail(Outcome &outcome, const std::string &what, int32_t result) {
    if (outcome.failure.empty())
        outcome.failure = "round " + std::to_string(outcome.rounds) + ": " + what + " answered " + std::to_string(result);
}

// One round: write a file, read it back, list the root, delete every other file.
void Round(int32_t session, uint8_t *state, int worker, int round, Outcome &outcome) {
    const Bytes content = Content(worker, round);
    FileEntry entry = Entry(round);
    int16_t room = 0;
    const int32_t file = RavoCreateFile(session, state, &room, &entry);
    if (file < 0) return Fail(outcome, "create", file);
    const int32_t written = RavoWriteFile(session, state, static_cast<int16_t>(file), content.data(),
                                          static_cast<int16_t>(content.size()));
    if (written != static_cast<int32_t>(content.size())) return Fail(outcome, "write", written);

    entry = Entry(round);
    const int32_t opened = RavoOpenFile(session, state, &entry);
    if (opened < 0) return Fail(outcome, "open", opened);
    Bytes back(200, 0);
    const int32_t read = RavoReadFile(session, state, static_cast<int16_t>(opened), back.data(), 200);
    RavoCloseFile(session, state, static_cast<int16_t>(opened));
    back.resize(read > 0 ? static_cast<size_t>(read) : 0);
    if (back != content) return Fail(outcome, "read back", read);

    FileEntry listed{};
    int entries = 0;
    for (int32_t r = RavoFirstFile(session, state, &listed); r == RAVO_FILE_DELIVERED || r == 1;
         r = RavoNextFile(session, state, &listed))
        ++entries;
    const int expected = round % 2 == 0 ? 1 : 2;  // the files kept: this one, and the one before when odd
    if (entries != expected) return Fail(outcome, "listing of " + std::to_string(entries) + " entries", entries);

    if (round % 2 == 1) {
        for (int gone : {round - 1, round}) {
            entry = Entry(gone);
            const int32_t deleted = RavoDeleteFile(session, state, &entry);
            if (deleted != 1) return Fail(outcome, "delete", deleted);
        }
    }
}

void Work(const VirtualPort &port, int16_t portType, int worker, std::atomic<int> &ready, Outcome &outcome) {
    std::vector<uint8_t> state(RAVO_STATE_SIZE, 0);
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();  // start both sessions together
    const int32_t session = RavoExtendedStartSession(static_cast<int16_t>(port.port()), portType, nullptr);
    if (session <= 0) return Fail(outcome, "session start", session);
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = port.rom()[i];
    int32_t r = RavoRom(session, state.data(), number);
    if (r == 1) r = RavoFormat(session, state.data());
    if (r != 1) Fail(outcome, "set-up", r);
    const auto end = std::chrono::steady_clock::now() + kMaxTime;
    while (outcome.failure.empty() && outcome.rounds < kMaxRounds && std::chrono::steady_clock::now() < end) {
        Round(session, state.data(), worker, outcome.rounds, outcome);
        if (outcome.failure.empty()) ++outcome.rounds;
    }
    RavoEndSession(session);
}

class TwoPortsTwoThreads : public testing::TestWithParam<int16_t> {};

TEST_P(TwoPortsTwoThreads, FileOperationsStayCorrect) {
    const trelsim::Rom first = RomWithCrc(0, 1);
    const trelsim::Rom second = RomWithCrc(first[7], 2);
    VirtualPort one(1, first), two(2, second);

    std::atomic<int> ready{0};
    Outcome outcomes[2];
    std::thread a(Work, std::cref(one), GetParam(), 0, std::ref(ready), std::ref(outcomes[0]));
    std::thread b(Work, std::cref(two), GetParam(), 1, std::ref(ready), std::ref(outcomes[1]));
    a.join();
    b.join();
    for (const Outcome &outcome : outcomes) {
        EXPECT_EQ(outcome.failure, "");
        EXPECT_GT(outcome.rounds, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SerialDrivers, TwoPortsTwoThreads, testing::Values(RAVO_PORT_TYPE_SERIAL, kFastSerialPortType),
                         [](const testing::TestParamInfo<int16_t> &info) {
                             return info.param == RAVO_PORT_TYPE_SERIAL ? std::string("PortType1") : std::string("PortType5");
                         });

}  // namespace

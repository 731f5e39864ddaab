// The file a cut program job is kept in: its bytes as the format lays them
// out, the files refused when read back, where it is kept and who may read
// it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ravo_client/job_keeping.h"
#include "ravoapi.h"
#include "tests/common/temporary_directory.h"

namespace {

using namespace ravo_client;
using Bytes = std::vector<uint8_t>;

const Rom kRom = {0x13, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xCD};
const Rom kOther = {0x13, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3A};

// CRC-32 as zlib has it: reflected 0x04C11DB7, all ones in and out.
uint32_t Crc32(const Bytes &data) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

void Put32(Bytes &bytes, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A state buffer with an open job for rom: byte 0 set, the number at 2500.
Bytes StateWithJob(const Rom &rom) {
    Bytes state(RAVO_STATE_SIZE_WITH_JOBS, 0);
    state[0] = 1;
    for (std::size_t i = 0; i < 8; ++i) state[RAVO_STATE_SIZE + i] = rom[i];
    for (std::size_t i = 0; i < 400; ++i) state[RAVO_STATE_SIZE + 8 + i] = static_cast<uint8_t>(i * 7);
    return state;
}

// The file for a state buffer, laid out by the format: "RAVOJOB1", the
// byte order, the length, the device, the CRC-32, then the buffer.
Bytes FileOf(const Rom &rom, const Bytes &state) {
    const uint16_t one = 1;
    const char order = *reinterpret_cast<const uint8_t *>(&one) == 1 ? 'L' : 'B';
    Bytes file = {'R', 'A', 'V', 'O', 'J', 'O', 'B', '1', static_cast<uint8_t>(order), 0, 0, 0};
    file.resize(32, 0);
    Put32(file, 12, static_cast<uint32_t>(state.size()));
    for (std::size_t i = 0; i < 8; ++i) file[16 + i] = rom[i];
    Put32(file, 24, Crc32(state));
    file.insert(file.end(), state.begin(), state.end());
    return file;
}

TEST(KeptJobFile, BytesAreTheFormats) {
    EXPECT_EQ(Crc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);  // the standard check value
    const Bytes state = StateWithJob(kRom);
    EXPECT_EQ(EncodeKeptJob({kRom, state}), FileOf(kRom, state));
    const KeptJob read = DecodeKeptJob(FileOf(kRom, state), "kept.job", kRom);
    EXPECT_EQ(read.rom, kRom);
    EXPECT_EQ(read.state, state);
}

TEST(KeptJobFile, FilesThatAreNoWholeKeptJobAreRefused) {
    const Bytes good = FileOf(kRom, StateWithJob(kRom));
    struct Case {
        const char *name;
        Bytes bytes;
    };
    std::vector<Case> cases = {{"empty", {}},
                               {"shorter", Bytes(good.begin(), good.end() - 1)},
                               {"longer", good},
                               {"another format", good},
                               {"the other byte order", good},
                               {"another length", good},
                               {"a buffer byte changed", good},
                               {"no open job", FileOf(kRom, Bytes(RAVO_STATE_SIZE_WITH_JOBS, 0))},
                               {"header and buffer name other devices", FileOf(kRom, StateWithJob(kOther))}};
    cases[2].bytes.push_back(0);
    cases[3].bytes[7] = '2';
    cases[4].bytes[8] = cases[4].bytes[8] == 'L' ? 'B' : 'L';
    Put32(cases[5].bytes, 12, RAVO_STATE_SIZE);
    cases[6].bytes[32 + 3000] ^= 0x01;
    for (const Case &c : cases) {
        try {
            DecodeKeptJob(c.bytes, "/tmp/x.job", kRom);
            ADD_FAILURE() << c.name << ": taken";
        } catch (const OperationFailed &refused) {
            EXPECT_EQ(refused.causeText(), CauseText(Cause::NotAKeptJob, {{"file", "/tmp/x.job"}})) << c.name;
        }
    }
}

TEST(KeptJobFile, AnotherDevicesJobIsRefusedNamingIt) {
    try {
        DecodeKeptJob(FileOf(kOther, StateWithJob(kOther)), "/tmp/x.job", kRom);
        ADD_FAILURE() << "taken";
    } catch (const OperationFailed &refused) {
        EXPECT_EQ(refused.causeText(),
                  "/tmp/x.job holds the kept job of 130102030405063A, not of 13665544332211CD");
    }
}

class KeptJobPlace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        const char *state = std::getenv("XDG_STATE_HOME");
        if (state != nullptr) saved_ = state;
        hadState_ = state != nullptr;
    }
    void TearDown() override {
        if (hadState_) {
            setenv("XDG_STATE_HOME", saved_.c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
    }

    testcommon::TemporaryDirectory directory_{"ravo-kept-job-test"};
    std::string saved_;
    bool hadState_ = false;
};

TEST_F(KeptJobPlace, KeptOwnerOnlyUnderTheStateDirectoryAndReadBack) {
    setenv("XDG_STATE_HOME", (directory_.path() + "/state").c_str(), 1);
    const std::string file = KeptJobPath(kRom);
    EXPECT_EQ(file, directory_.path() + "/state/ravo/13665544332211CD.job");
    EXPECT_FALSE(ReadKeptJob(file, kRom).has_value());
    EXPECT_NO_THROW(RefuseWhileKept(kRom, "changing"));

    WriteKeptJob(file, {kRom, StateWithJob(kRom)});
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((directory_.path() + "/state/ravo").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), FileOf(kRom, StateWithJob(kRom)));
    EXPECT_EQ(ReadKeptJob(file, kRom)->state, StateWithJob(kRom));
    EXPECT_THROW(RefuseWhileKept(kRom, "changing"), OperationFailed);
    EXPECT_NO_THROW(RefuseWhileKept(kOther, "changing"));

    // A relative XDG_STATE_HOME is not taken: the home directory's place is.
    setenv("XDG_STATE_HOME", "state", 1);
    const std::string home = KeptJobPath(kRom);
    EXPECT_EQ(home.substr(home.find("/.local/")), "/.local/state/ravo/13665544332211CD.job") << home;
}

}  // namespace

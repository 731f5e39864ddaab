// Hostile values through the public API: file handles, lengths, names and
// extensions out of range, handles of other ports and stale sessions, port
// numbers and types out of range, and a state buffer whose sixteen port
// records are all bound to other ports. Each answers its failure code and
// writes nothing outside the caller's buffers.
#include <functional>
#include <string>

#include "hostile_fixture.h"

namespace hostile {
namespace {

using nettest::GuardedBuffer;
using Call = std::function<int32_t(int32_t handle, void *state)>;

struct ValueCase {
    std::string name;
    Call call;
    int32_t expected;
};

std::string CaseName(const ::testing::TestParamInfo<ValueCase> &info) { return info.param.name; }

class HostileValue : public HostileTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(HostileValue, AnswersItsFailureCode) { EXPECT_EQ(GetParam().call(handle_, state()), GetParam().expected); }

// Runs `call` with a fenced buffer of `size` bytes; a write past it fails
// the test.
int32_t WithBuffer(size_t size, const std::function<int32_t(uint8_t *)> &call) {
    GuardedBuffer buffer(size);
    const int32_t r = call(buffer.data());
    EXPECT_TRUE(buffer.guardIntact()) << "write past the caller's buffer";
    return r;
}

std::vector<ValueCase> FileHandleCases() {
    std::vector<ValueCase> cases;
    for (int16_t file : {int16_t{-1}, int16_t{4}, int16_t{5}}) {
        const std::string n = file < 0 ? "Minus1" : std::to_string(file);
        cases.push_back({"Read" + n,
                         [file](int32_t h, void *s) {
                             return WithBuffer(64, [&](uint8_t *b) { return RavoReadFile(h, s, file, b, 64); });
                         },
                         RAVO_E_FILE_HANDLE});
        cases.push_back({"Write" + n,
                         [file](int32_t h, void *s) {
                             const uint8_t data[4] = {1, 2, 3, 4};
                             return RavoWriteFile(h, s, file, data, 4);
                         },
                         RAVO_E_FILE_HANDLE});
        cases.push_back({"Close" + n, [file](int32_t h, void *s) { return RavoCloseFile(h, s, file); },
                         RAVO_E_FILE_HANDLE});
        cases.push_back({"Rename" + n,
                         [file](int32_t h, void *s) {
                             FileEntry renamed = Entry("NEWN", 1);
                             return RavoReNameFile(h, s, file, &renamed);
                         },
                         RAVO_E_FILE_HANDLE});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(FileHandle, HostileValue, ::testing::ValuesIn(FileHandleCases()), CaseName);

// Lengths -1, 0, 1025 and 509 where an operation takes one; buffers are as
// large as the length claims, so only the length is hostile.
int32_t ReadDataFile(int32_t h, void *s, int16_t length) {
    FileEntry file = Entry("DATA", 1);
    const int32_t opened = RavoOpenFile(h, s, &file);
    if (opened < 0) return opened;
    const int32_t r = WithBuffer(length > 0 ? length : 1, [&](uint8_t *b) {
        return RavoReadFile(h, s, static_cast<int16_t>(opened), b, length);
    });
    RavoCloseFile(h, s, static_cast<int16_t>(opened));
    return r;
}

int32_t WriteNewFile(int32_t h, void *s, int16_t length) {
    FileEntry file = Entry("NEWF", 1);
    int16_t room = 0;
    const int32_t created = RavoCreateFile(h, s, &room, &file);
    if (created < 0) return created;
    const std::vector<uint8_t> data(length > 0 ? length : 1, 0x42);
    return RavoWriteFile(h, s, static_cast<int16_t>(created), data.data(), length);
}

int32_t WritePacket(int32_t h, void *s, int16_t length) {
    const std::vector<uint8_t> data(length > 0 ? length : 1, 0x42);
    return RavoWritePacket(h, s, 2, data.data(), length);
}

const ValueCase kLengthCases[] = {
    {"BlockStream1025", [](int32_t h, void *) { return WithBuffer(1025, [&](uint8_t *b) { return RavoBlockStream(h, b, 1025); }); }, RAVO_E_BLOCK},
    {"BlockStream0", [](int32_t h, void *) { return WithBuffer(8, [&](uint8_t *b) { return RavoBlockStream(h, b, 0); }); }, 0},
    {"ReadPacketMinus1", [](int32_t h, void *s) { return WithBuffer(8, [&](uint8_t *b) { return RavoReadPacket(h, s, 0, b, -1); }); }, RAVO_E_TOO_LONG},
    {"ReadPacket0", [](int32_t h, void *s) { return WithBuffer(8, [&](uint8_t *b) { return RavoReadPacket(h, s, 0, b, 0); }); }, RAVO_E_TOO_LONG},
    {"ReadPacket509", [](int32_t h, void *s) { return WithBuffer(509, [&](uint8_t *b) { return RavoReadPacket(h, s, 0, b, 509); }); }, 8 + 7},  // root header and DATA's entry
    {"WritePacketMinus1", [](int32_t h, void *s) { return WritePacket(h, s, -1); }, RAVO_E_TRANSFER},
    {"WritePacket509", [](int32_t h, void *s) { return WritePacket(h, s, 509); }, RAVO_E_TRANSFER},
    {"WritePacket1025", [](int32_t h, void *s) { return WritePacket(h, s, 1025); }, RAVO_E_TRANSFER},
    // Length -1 counts the file's bytes without storing any.
    {"ReadFileMinus1", [](int32_t h, void *s) { return ReadDataFile(h, s, -1); }, 10},
    {"ReadFile0", [](int32_t h, void *s) { return ReadDataFile(h, s, 0); }, RAVO_E_TRANSFER},
    {"ReadFile1025", [](int32_t h, void *s) { return ReadDataFile(h, s, 1025); }, 10},
    {"WriteFileMinus1", [](int32_t h, void *s) { return WriteNewFile(h, s, -1); }, RAVO_E_TRANSFER},
    {"WriteFile0", [](int32_t h, void *s) { return WriteNewFile(h, s, 0); }, 0},
    {"WriteFile1025", [](int32_t h, void *s) { return WriteNewFile(h, s, 1025); }, RAVO_E_REDIRECTED},
    {"WriteFile509", [](int32_t h, void *s) { return WriteNewFile(h, s, 509); }, RAVO_E_REDIRECTED},
};
INSTANTIATE_TEST_SUITE_P(Length, HostileValue, ::testing::ValuesIn(kLengthCases), CaseName);

// What an operation answers for an extension outside the files' range.
// Opening compares the extension's low 7 bits (128 opens as 0, 200 as 72:
// not in the directory); deleting and changing attributes refuse only a
// directory's 127 and otherwise do not find such a file.
int32_t ExtensionAnswer(const std::string &operation, int extension) {
    const int low = extension & 0x7F;
    if (operation == "Open") return extension >= 128 && low <= 101 ? RAVO_E_ADDRESS : RAVO_E_NAME;
    if (operation == "Delete") return low == 127 ? RAVO_E_NAME : RAVO_E_ADDRESS;
    if (operation == "Attribute") return low == 127 ? RAVO_E_JOB : RAVO_E_ADDRESS;  // attribute 1 on a directory
    return RAVO_E_NAME;
}

// Every operation that takes a name or an extension, with a bad one.
std::vector<ValueCase> NameCases() {
    struct Bad {
        std::string label;
        const char *name;
        uint8_t extension;
        bool directoryOperations;  // a bad name: also for RavoDirectoryMR, all refused
    };
    std::vector<Bad> bad = {{"DigitZero", "DAT0", 1, true}, {"ByteAbove127", "DA\xC1" "A", 1, true}};
    for (int extension : {102, 115, 126, 128, 200, 255})
        bad.push_back({"Extension" + std::to_string(extension), "DATA", static_cast<uint8_t>(extension), false});
    std::vector<ValueCase> cases;
    for (const Bad &b : bad) {
        const char *name = b.name;
        const uint8_t ext = b.extension;
        auto answer = [&b](const char *operation) {
            return b.directoryOperations ? RAVO_E_NAME : ExtensionAnswer(operation, b.extension);
        };
        cases.push_back({"Open" + b.label,
                         [=](int32_t h, void *s) {
                             FileEntry e = Entry(name, ext);
                             return RavoOpenFile(h, s, &e);
                         },
                         answer("Open")});
        cases.push_back({"Create" + b.label,
                         [=](int32_t h, void *s) {
                             FileEntry e = Entry(name, ext);
                             int16_t room = 0;
                             return RavoCreateFile(h, s, &room, &e);
                         },
                         RAVO_E_NAME});
        cases.push_back({"Delete" + b.label,
                         [=](int32_t h, void *s) {
                             FileEntry e = Entry(name, ext);
                             return RavoDeleteFile(h, s, &e);
                         },
                         answer("Delete")});
        cases.push_back({"Attribute" + b.label,
                         [=](int32_t h, void *s) {
                             FileEntry e = Entry(name, ext);
                             return RavoAttribute(h, s, 1, &e);
                         },
                         answer("Attribute")});
        cases.push_back({"Rename" + b.label,
                         [=](int32_t h, void *s) {
                             FileEntry data = Entry("DATA", 1);
                             const int32_t opened = RavoOpenFile(h, s, &data);
                             if (opened < 0) return opened;
                             FileEntry e = Entry(name, ext);
                             return RavoReNameFile(h, s, static_cast<int16_t>(opened), &e);
                         },
                         RAVO_E_NAME});
        if (b.directoryOperations) {
            cases.push_back({"MakeDirectory" + b.label,
                             [=](int32_t h, void *s) {
                                 uint8_t n[4];
                                 std::memcpy(n, name, 4);
                                 return RavoDirectoryMR(h, s, 0, n);
                             },
                             RAVO_E_NAME});
        }
    }
    // A directory's extension is refused where a file is meant.
    for (const char *op : {"Open", "Create", "Delete"}) {
        const std::string which = op;
        cases.push_back({which + "Extension127",
                         [which](int32_t h, void *s) {
                             FileEntry e = Entry("DATA", 127);
                             int16_t room = 0;
                             if (which == "Open") return RavoOpenFile(h, s, &e);
                             if (which == "Create") return RavoCreateFile(h, s, &room, &e);
                             return RavoDeleteFile(h, s, &e);
                         },
                         RAVO_E_NAME});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Name, HostileValue, ::testing::ValuesIn(NameCases()), CaseName);

// Handles that are not this port's current session: another port of the
// same type, a stale handle of this port, and port types without a module.
constexpr int32_t OtherPort(int32_t handle) { return (handle & ~0x0F) | ((handle + 1) & 0x0F); }
constexpr int32_t Stale(int32_t handle) { return handle - 0x100; }

std::vector<ValueCase> ForeignHandleCases() {
    std::vector<ValueCase> cases;
    const std::pair<std::string, int32_t (*)(int32_t)> handles[] = {{"OtherPort", &OtherPort}, {"Stale", &Stale}};
    for (const auto &[label, make] : handles) {
        auto handleOf = make;
        cases.push_back({"First" + label, [=](int32_t h, void *s) { return RavoFirst(handleOf(h), s); },
                         RAVO_E_SESSION});
        cases.push_back({"Access" + label, [=](int32_t h, void *s) { return RavoAccess(handleOf(h), s); },
                         RAVO_E_SESSION});
        cases.push_back({"ReadPacket" + label,
                         [=](int32_t h, void *s) {
                             return WithBuffer(29, [&](uint8_t *b) { return RavoReadPacket(handleOf(h), s, 0, b, 29); });
                         },
                         RAVO_E_SESSION});
        cases.push_back({"OpenFile" + label,
                         [=](int32_t h, void *s) {
                             FileEntry e = Entry("DATA", 1);
                             return RavoOpenFile(handleOf(h), s, &e);
                         },
                         RAVO_E_SESSION});
        cases.push_back({"TouchReset" + label, [=](int32_t h, void *) { return RavoTouchReset(handleOf(h)); },
                         RAVO_E_SESSION});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(ForeignHandle, HostileValue, ::testing::ValuesIn(ForeignHandleCases()), CaseName);

// Port numbers and types out of range: no session, and no module for a
// type without a driver name.
const ValueCase kPortCases[] = {
    {"Port16", [](int32_t, void *) { return RavoExtendedStartSession(16, RAVO_PORT_TYPE_SERIAL, nullptr); }, 0},
    {"PortMinus1", [](int32_t, void *) { return RavoExtendedStartSession(-1, RAVO_PORT_TYPE_SERIAL, nullptr); }, 0},
    {"PortType16", [](int32_t, void *) { return RavoExtendedStartSession(1, 16, nullptr); }, RAVO_E_NO_DRIVER},
    {"PortType255", [](int32_t, void *) { return RavoExtendedStartSession(1, 255, nullptr); }, RAVO_E_NO_DRIVER},
    {"TypeVersion16",
     [](int32_t, void *) {
         char text[64];
         return RavoGetTypeVersion(16, text);
     },
     RAVO_E_NO_DRIVER},
};
INSTANTIATE_TEST_SUITE_P(Port, HostileValue, ::testing::ValuesIn(kPortCases), CaseName);

// A new state buffer bound to sixteen other ports (port type 2 has no
// module, but its search forwarder binds a record before it fails) has no
// record left for this port.
int32_t WithFullBuffer(int32_t h, void *, const Call &call) {
    GuardedBuffer full(RAVO_STATE_SIZE_WITH_JOBS);
    for (int port = 0; port < 16; ++port) RavoFirst((1 << 8) | (2 << 4) | port, full.data());
    const int32_t r = call(h, full.data());
    EXPECT_TRUE(full.guardIntact()) << "write past the state buffer";
    return r;
}

const ValueCase kFullBufferCases[] = {
    {"First", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { return RavoFirst(h2, s2); }); }, RAVO_E_NO_DRIVER},
    {"Rom", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { int16_t n[8] = {}; return RavoRom(h2, s2, n); }); }, RAVO_E_SESSION},
    {"Access", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { return RavoAccess(h2, s2); }); }, RAVO_E_SESSION},
    {"ReadPacket", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { uint8_t b[29]; return RavoReadPacket(h2, s2, 0, b, 29); }); }, RAVO_E_SESSION},
    {"OpenFile", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { FileEntry e = Entry("DATA", 1); return RavoOpenFile(h2, s2, &e); }); }, RAVO_E_SESSION},
    {"CreateProgramJob", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { return RavoCreateProgramJob(h2, s2); }); }, RAVO_E_SESSION},
    {"SearchState", [](int32_t h, void *s) { return WithFullBuffer(h, s, [](int32_t h2, void *s2) { RavoSearchStateRecord r{}; return RavoSearchState(h2, s2, 1, &r); }); }, 0},
};
INSTANTIATE_TEST_SUITE_P(FullStateBuffer, HostileValue, ::testing::ValuesIn(kFullBufferCases), CaseName);

}  // namespace
}  // namespace hostile

// Null pointers wherever the public API takes one: a null state buffer
// answers -200 (no port record; the search forwarders -201 and
// RavoSearchState 0, their codes for a missing record); any other null
// pointer -4 (the caller's buffer is missing), or the operation's own code
// where it checks the record first (-14 a file entry or name, -18 a path,
// -21 the add-file operations without a job).
#include <functional>

#include "hostile_fixture.h"

namespace hostile {
namespace {

using Call = std::function<int32_t(int32_t handle, void *state)>;

// One row of a table: a call with a pointer missing, and the exact answer it must give. ValuesIn
// copies the rows, but name is copied as a bare pointer, so it needs a string that outlives the
// test run, as a literal does.
struct NullCase {
    const char *name;
    // Gets the fixture's handle and state buffer when the test runs, not when the table is built.
    // Rows of the first table leave the buffer unnamed and pass nullptr in its place.
    Call call;
    // Compared for equality, so a different failure code fails the case too. Zero covers two
    // outcomes: for SearchState it is the refusal, for CreateFileMaxSize a successful creation
    // under handle 0.
    int32_t expected;
};

// googletest wants letters, digits or underscores here, and names unique within one instantiation;
// hence CreateFileEntry and CreateFileMaxSize for two rows on one operation. Rom may stand in both
// tables because the prefixes StateBuffer and Argument tell them apart.
std::string CaseName(const ::testing::TestParamInfo<NullCase> &info) { return info.param.name; }

// WithParamInterface adds GetParam() to a fixture that already has testing::Test as a base;
// TestWithParam would bring that base in a second time.
class NullPointer : public HostileTest, public ::testing::WithParamInterface<NullCase> {};

// Runs once per row with a fresh fixture object. The Rom row of the first table drops state() and
// calls RavoRom(h, nullptr, number), which must give RAVO_E_SESSION; the Rom row of the second
// passes state() on with nullptr for the numbers, which must give RAVO_E_TRANSFER.
TEST_P(NullPointer, AnswersAFailureCode) {
    // Ends in TearDown's check of the state buffer's guard bytes.
    EXPECT_EQ(GetParam().call(handle_, state()), GetParam().expected);
}

// From here to name stand the arguments that are not under test: real storage, so that the null
// pointer is what the operation has to refuse. At namespace scope the lambdas reach them without
// captures. Nothing resets them between cases, so a row must not depend on what an earlier call
// left in them.
FileEntry data = Entry("DATA", 1);
int16_t room = 0;
int16_t bits = 0;
// Matches the largest length passed with this buffer, the 64 of the ReadFile row; other rows pass
// 29 or 5. A row with a greater length needs a larger array.
uint8_t bytes[64] = {};
int16_t number[8] = {};
RavoFamilyProperties properties{};
RavoFamilySpec family{};
RavoSearchStateRecord search{};
// Zeroed is enough: the row passes 1 with it, which the second table labels as reading the
// directory.
DirectoryPath path{};
// Four characters, padded with a blank and without a terminating zero, so it is no C string.
uint8_t name[4] = {'N', 'E', 'W', ' '};

// Every operation that takes the state buffer, called with none.
const NullCase kNullState[] = {
    {"First", [](int32_t h, void *) { return RavoFirst(h, nullptr); }, RAVO_E_NO_DRIVER},
    {"Next", [](int32_t h, void *) { return RavoNext(h, nullptr); }, RAVO_E_NO_DRIVER},
    {"FirstAlarm", [](int32_t h, void *) { return RavoFirstAlarm(h, nullptr); }, RAVO_E_NO_DRIVER},
    {"NextAlarm", [](int32_t h, void *) { return RavoNextAlarm(h, nullptr); }, RAVO_E_NO_DRIVER},
    {"FamilySearchSetup", [](int32_t h, void *) { return RavoFamilySearchSetup(h, nullptr, 6); }, RAVO_E_SESSION},
    {"SkipFamily", [](int32_t h, void *) { return RavoSkipFamily(h, nullptr); }, RAVO_E_SESSION},
    {"Rom", [](int32_t h, void *) { return RavoRom(h, nullptr, number); }, RAVO_E_SESSION},
    {"SearchState", [](int32_t h, void *) { return RavoSearchState(h, nullptr, 1, &search); }, 0},
    {"Access", [](int32_t h, void *) { return RavoAccess(h, nullptr); }, RAVO_E_SESSION},
    {"OverAccess", [](int32_t h, void *) { return RavoOverAccess(h, nullptr); }, RAVO_E_SESSION},
    {"StrongAccess", [](int32_t h, void *) { return RavoStrongAccess(h, nullptr); }, RAVO_E_SESSION},
    {"StrongAlarmAccess", [](int32_t h, void *) { return RavoStrongAlarmAccess(h, nullptr); }, RAVO_E_SESSION},
    {"AutoOverDrive", [](int32_t h, void *) { return RavoAutoOverDrive(h, nullptr, 1); }, RAVO_E_SESSION},
    {"GetFamilySpec", [](int32_t h, void *) { return GetFamilySpec(h, nullptr, &properties); }, RAVO_E_SESSION},
    {"RavoGetFamilySpec", [](int32_t h, void *) { return RavoGetFamilySpec(h, nullptr, &family); }, RAVO_E_SESSION},
    {"ReadPacket", [](int32_t h, void *) { return RavoReadPacket(h, nullptr, 0, bytes, 29); }, RAVO_E_SESSION},
    {"WritePacket", [](int32_t h, void *) { return RavoWritePacket(h, nullptr, 0, bytes, 5); }, RAVO_E_SESSION},
    {"ExtendedReadPage", [](int32_t h, void *) { return RavoExtendedReadPage(h, nullptr, 0, bytes, 0); },
     RAVO_E_SESSION},
    {"ProgramByte", [](int32_t h, void *) { return RavoProgramByte(h, nullptr, 1, 0, 0, &bits, 0); },
     RAVO_E_SESSION},
    {"Format", [](int32_t h, void *) { return RavoFormat(h, nullptr); }, RAVO_E_SESSION},
    {"OpenFile", [](int32_t h, void *) { return RavoOpenFile(h, nullptr, &data); }, RAVO_E_SESSION},
    {"ReadFile", [](int32_t h, void *) { return RavoReadFile(h, nullptr, 0, bytes, 64); }, RAVO_E_SESSION},
    {"CloseFile", [](int32_t h, void *) { return RavoCloseFile(h, nullptr, 0); }, RAVO_E_SESSION},
    {"FirstFile", [](int32_t h, void *) { return RavoFirstFile(h, nullptr, &data); }, RAVO_E_SESSION},
    {"NextFile", [](int32_t h, void *) { return RavoNextFile(h, nullptr, &data); }, RAVO_E_SESSION},
    {"ChangeDirectory", [](int32_t h, void *) { return RavoChangeDirectory(h, nullptr, 1, &path); },
     RAVO_E_SESSION},
    {"CreateFile", [](int32_t h, void *) { return RavoCreateFile(h, nullptr, &room, &data); }, RAVO_E_SESSION},
    {"WriteFile", [](int32_t h, void *) { return RavoWriteFile(h, nullptr, 0, bytes, 5); }, RAVO_E_SESSION},
    {"DeleteFile", [](int32_t h, void *) { return RavoDeleteFile(h, nullptr, &data); }, RAVO_E_SESSION},
    {"DirectoryMR", [](int32_t h, void *) { return RavoDirectoryMR(h, nullptr, 0, name); }, RAVO_E_SESSION},
    {"ReNameFile", [](int32_t h, void *) { return RavoReNameFile(h, nullptr, 0, &data); }, RAVO_E_SESSION},
    {"Attribute", [](int32_t h, void *) { return RavoAttribute(h, nullptr, 1, &data); }, RAVO_E_SESSION},
    {"CreateProgramJob", [](int32_t h, void *) { return RavoCreateProgramJob(h, nullptr); }, RAVO_E_SESSION},
    {"DoProgramJob", [](int32_t h, void *) { return RavoDoProgramJob(h, nullptr); }, RAVO_E_SESSION},
    {"WriteAddFile", [](int32_t h, void *) { return RavoWriteAddFile(h, nullptr, 0, 1, 0, bytes, 5); },
     RAVO_E_SESSION},
    {"TerminateAddFile", [](int32_t h, void *) { return RavoTerminateAddFile(h, nullptr, &data); },
     RAVO_E_SESSION},
};
INSTANTIATE_TEST_SUITE_P(StateBuffer, NullPointer, ::testing::ValuesIn(kNullState), CaseName);

// Every other pointer, with a good state buffer; file handle 0 is DATA.1
// open for reading where an operation takes one.
const NullCase kNullArgument[] = {
    {"Rom", [](int32_t h, void *s) { return RavoRom(h, s, nullptr); }, RAVO_E_TRANSFER},
    {"SearchState", [](int32_t h, void *s) { return RavoSearchState(h, s, 1, nullptr); }, 0},
    {"GetFamilySpec", [](int32_t h, void *s) { return GetFamilySpec(h, s, nullptr); }, RAVO_E_TRANSFER},
    {"RavoGetFamilySpec", [](int32_t h, void *s) { return RavoGetFamilySpec(h, s, nullptr); }, RAVO_E_TRANSFER},
    {"ReadPacket", [](int32_t h, void *s) { return RavoReadPacket(h, s, 0, nullptr, 29); }, RAVO_E_TRANSFER},
    {"WritePacket", [](int32_t h, void *s) { return RavoWritePacket(h, s, 3, nullptr, 5); }, RAVO_E_TRANSFER},
    {"ExtendedReadPage", [](int32_t h, void *s) { return RavoExtendedReadPage(h, s, 0, nullptr, 0); },
     RAVO_E_TRANSFER},
    {"ProgramByte", [](int32_t h, void *s) { return RavoProgramByte(h, s, 1, 0, 0, nullptr, 0); }, RAVO_E_TRANSFER},
    {"ProgramBlock", [](int32_t h, void *s) { return RavoProgramBlock(h, s, nullptr, 4, 0, &bits); },
     RAVO_E_TRANSFER},
    {"BlockStream", [](int32_t h, void *) { return RavoBlockStream(h, nullptr, 8); }, RAVO_E_TRANSFER},
    {"BlockIO", [](int32_t h, void *) { return RavoBlockIO(h, nullptr, 8); }, RAVO_E_TRANSFER},
    {"OpenFile", [](int32_t h, void *s) { return RavoOpenFile(h, s, nullptr); }, RAVO_E_NAME},
    {"ReadFile",
     [](int32_t h, void *s) {
         // A local entry, so that anything the open writes into it stays out of the shared data.
         FileEntry file = Entry("DATA", 1);
         const int32_t opened = RavoOpenFile(h, s, &file);
         // A failed open returns its own code instead of reading through a negative handle. The
         // test is for below zero because 0 is a valid handle.
         return opened < 0 ? opened : RavoReadFile(h, s, static_cast<int16_t>(opened), nullptr, 64);
     },
     RAVO_E_TRANSFER},
    {"FirstFile", [](int32_t h, void *s) { return RavoFirstFile(h, s, nullptr); }, RAVO_E_TRANSFER},
    {"NextFile", [](int32_t h, void *s) { return RavoNextFile(h, s, nullptr); }, RAVO_E_TRANSFER},
    {"ChangeDirectoryRead", [](int32_t h, void *s) { return RavoChangeDirectory(h, s, 1, nullptr); },
     RAVO_E_PATH},
    {"ChangeDirectorySet", [](int32_t h, void *s) { return RavoChangeDirectory(h, s, 0, nullptr); },
     RAVO_E_PATH},
    {"CreateFileEntry", [](int32_t h, void *s) { return RavoCreateFile(h, s, &room, nullptr); }, RAVO_E_NAME},
    {"CreateFileMaxSize",
     [](int32_t h, void *s) {
         FileEntry file = Entry("NEW1", 1);
         // The answer is compared exactly, so a file already open under handle 0 would upset this
         // row.
         return RavoCreateFile(h, s, nullptr, &file);
     },
     0},  // the room out is optional: the file is made under handle 0
    {"WriteFile",
     [](int32_t h, void *s) {
         FileEntry file = Entry("NEW2", 1);
         // Real storage for the room leaves the data of the write as the one null pointer here.
         int16_t space = 0;
         const int32_t created = RavoCreateFile(h, s, &space, &file);
         // Length 5 promises data that the null pointer cannot supply; a failed creation returns
         // its own code instead.
         return created < 0 ? created : RavoWriteFile(h, s, static_cast<int16_t>(created), nullptr, 5);
     },
     RAVO_E_TRANSFER},
    {"DeleteFile", [](int32_t h, void *s) { return RavoDeleteFile(h, s, nullptr); }, RAVO_E_NAME},
    {"DirectoryMR", [](int32_t h, void *s) { return RavoDirectoryMR(h, s, 0, nullptr); }, RAVO_E_NAME},
    {"ReNameFile", [](int32_t h, void *s) { return RavoReNameFile(h, s, 0, nullptr); }, RAVO_E_NAME},
    {"Attribute", [](int32_t h, void *s) { return RavoAttribute(h, s, 1, nullptr); }, RAVO_E_NAME},
    {"WriteAddFile", [](int32_t h, void *s) { return RavoWriteAddFile(h, s, 0, 1, 0, nullptr, 5); },
     RAVO_E_NO_JOB},
    {"TerminateAddFile", [](int32_t h, void *s) { return RavoTerminateAddFile(h, s, nullptr); }, RAVO_E_NO_JOB},
    {"GetAdapterSpec", [](int32_t h, void *) { return RavoGetAdapterSpec(h, nullptr); }, RAVO_E_TRANSFER},
    {"Line", [](int32_t h, void *) { return RavoLine(h, nullptr); }, RAVO_E_TRANSFER},
    {"GetVersion", [](int32_t, void *) { return Get_Version(nullptr); }, RAVO_E_TRANSFER},
    {"GetTypeVersion", [](int32_t, void *) { return RavoGetTypeVersion(5, nullptr); }, RAVO_E_TRANSFER},
    {"Crc", [](int32_t, void *) { return RavoCRC(4, nullptr, 0, 1); }, RAVO_E_TRANSFER},
};
// Some rows ignore the state buffer because their operation has no such parameter, and the version
// and CRC rows ignore the handle too. WriteAddFile and TerminateAddFile expect RAVO_E_NO_JOB since
// neither row creates a job first; with a job open, they would need another expected code.
INSTANTIATE_TEST_SUITE_P(Argument, NullPointer, ::testing::ValuesIn(kNullArgument), CaseName);

}  // namespace
}  // namespace hostile

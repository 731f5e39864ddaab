/*
 * Drives ravoapi against a simulated EPROM device and lets a test break one chosen block
 * programming call. SetUp installs ProgramBlockArmed in the driver; addEprom must then put a
 * device on the bus before deviceImage or the file helpers are used. The file helpers build an
 * entry from a name and hand back the API's result. The call counter and the armed failure are
 * globals that outlive a single test.
 */
#include "tests/support/job_bus.h"

#include "tests/common/file_entry.h"
#include "tests/common/program_by_bytes.h"

namespace jobtest {
namespace {

// Counts the calls that bring bytes and is never reset, so failingCall holds an absolute number in
// the same count.
int blockCalls = 0;
int failingCall = -1;
int failingAfter = 0;

using testcommon::Entry;

// Programs the packet as RavoProgramByte programs single bytes; a byte that
// cannot take its value makes the whole block answer RAVO_E_PROGRAM, and the
// armed call answers RAVO_E_CHECK after its first bytes. A call without
// bytes asks whether the port can program: it can.
int32_t ProgramBlockArmed(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                          int16_t *bitsPerPass) {
    if (count == 0) return 0;
    const int call = blockCalls++;
    return testcommon::ProgramBytes(session, state, bytes, count, address, bitsPerPass,
                                    call == failingCall ? failingAfter : -1);
}

}  // namespace

void FailProgramBlockCall(int call, int bytes) {
    // With 7 calls made, call 1 arms number 8, the second from now; the counter passes it once, so
    // the failure comes a single time.
    failingCall = call < 0 ? -1 : blockCalls + call;
    failingAfter = bytes;
}

void JobBusTest::SetUp() {
    SlotBusTest::SetUp();
    ASSERT_NE(control_.setProgramBlock, nullptr) << "the driver variant must export RavoProgramBlock";
    control_.setProgramBlock(&ProgramBlockArmed);
    // Disarms what an earlier test may have left in the globals.
    FailProgramBlockCall(-1, 0);
}

trelsim::ModelDevice &JobBusTest::addEprom(const EpromImage &image) {
    const trelsim::Rom rom = UniqueRom(image.family);
    device_ = &add(image.device(rom));
    makeCurrent(rom);
    return *device_;
}

// Dereferences device_, which is null until addEprom has run.
EpromImage JobBusTest::deviceImage() const { return ImageOf(device_->snapshot()); }

int32_t JobBusTest::writeFile(const char *name, uint8_t extension, const Bytes &content) {
    FileEntry entry = Entry(name, extension);
    int16_t room = 0;
    const int32_t file = RavoCreateFile(handle_, state(), &room, &entry);
    if (file < 0) return file;
    return RavoWriteFile(handle_, state(), static_cast<int16_t>(file), content.data(),
                         static_cast<int16_t>(content.size()));
}

int32_t JobBusTest::deleteFile(const char *name, uint8_t extension) {
    FileEntry entry = Entry(name, extension);
    return RavoDeleteFile(handle_, state(), &entry);
}

Bytes JobBusTest::readFile(const char *name, uint8_t extension, int32_t *code) {
    const int32_t file = openFile(name, extension);
    Bytes content(8000);
    // Starts as the result of the open, so code reports that failure; after a good open it becomes
    // the read's result, and the close's is dropped.
    int32_t r = file;
    if (file >= 0) {
        r = RavoReadFile(handle_, state(), static_cast<int16_t>(file), content.data(), 8000);
        RavoCloseFile(handle_, state(), static_cast<int16_t>(file));
    }
    if (code != nullptr) *code = r;
    content.resize(r > 0 ? static_cast<size_t>(r) : 0);
    return content;
}

int16_t JobBusTest::createAddFile(const char *name) {
    FileEntry entry = Entry(name, 100);
    int16_t room = 0;
    return static_cast<int16_t>(RavoCreateFile(handle_, state(), &room, &entry));
}

int16_t JobBusTest::openFile(const char *name, uint8_t extension) {
    FileEntry entry = Entry(name, extension);
    return static_cast<int16_t>(RavoOpenFile(handle_, state(), &entry));
}

int32_t JobBusTest::append(int16_t file, const Bytes &bytes, int16_t mode, int16_t offset) {
    return RavoWriteAddFile(handle_, state(), file, mode, offset, bytes.data(), static_cast<int16_t>(bytes.size()));
}

int32_t JobBusTest::terminate(const char *name) {
    FileEntry entry = Entry(name, 100);
    return RavoTerminateAddFile(handle_, state(), &entry);
}

void JobBusTest::enterSubdirectory(const char *name) {
    DirectoryPath path{};
    path.count = 1;
    path.origin = '\\';
    // Copies exactly four characters, so a shorter name must come padded with spaces, as in "SUB
    // ".
    std::memcpy(path.names[0], name, 4);
    ASSERT_EQ(RavoChangeDirectory(handle_, state(), 0, &path), 1);
}

}  // namespace jobtest

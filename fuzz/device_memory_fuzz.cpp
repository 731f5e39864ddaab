// Fuzz target: the memory (and, for EPROM types, the status memory) of one
// virtual device is the input. Byte 0 picks the family among those with
// memory; then follow the data memory and the status memory, 0xFF where the
// input ends. The target lists, walks, opens, reads, changes directories,
// writes, renames and deletes files, appends to add-files and writes counter
// files, then formats the device and writes on the fresh structure (EPROM
// types inside program jobs), through the public API on the slot-level test
// driver (port type 5), every caller buffer fenced by guard bytes. A listing
// that does not end is a fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "families.h"
#include "guarded.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/device_spec.h"
#include "slot_driver_client.h"
#include "tests/common/file_entry.h"
#include "tests/common/program_by_bytes.h"
#include "tests/common/rom_numbers.h"
#include "trel/file_format.h"

namespace {

constexpr int16_t kPortType = 5;
constexpr int kMaxDepth = 3;       // directories entered below the root
constexpr int kMaxVisits = 48;     // files opened or directories entered per input
constexpr int kListingBound = 256;  // a listing's one-byte position cannot count more
constexpr int16_t kReadCapacity = 8192;
constexpr int kMaxWritten = 70;  // the longest file the target writes
using ravo::kAddFileExtension;
using ravo::kCounterExtension;
using ravo::kDirectoryExtension;

// A new registration number per input: the process-wide page cache must not
// answer one input's reads with another's pages.
trelsim::Rom NextRom(uint8_t family) {
    static uint32_t serial = 0;
    ++serial;
    return testcommon::MakeRom(family, 0x5A4600000000ull | serial);
}

std::vector<uint8_t> Slice(const uint8_t *data, size_t size, size_t from, size_t length) {
    std::vector<uint8_t> bytes(length, 0xFF);
    for (size_t i = 0; i < length && from + i < size; ++i) bytes[i] = data[from + i];
    return bytes;
}

using testcommon::Entry;

class Walk {
  public:
    Walk(int32_t handle, fuzz::Guarded &state) : handle_(handle), state_(state) {}

    std::vector<FileEntry> list() {
        std::vector<FileEntry> records;
        fuzz::Guarded entry(sizeof(FileEntry));
        int32_t r = RavoFirstFile(handle_, state(), asEntry(entry));
        while (r == RAVO_FILE_DELIVERED || r == 1) {
            records.push_back(*asEntry(entry));
            if (records.size() > kListingBound) fuzz::Broken("directory listing does not end");
            r = RavoNextFile(handle_, state(), asEntry(entry));
        }
        entry.check("file entry");
        checkState();
        return records;
    }

    void visit(int depth) {
        for (const FileEntry &record : list()) {
            if (visits_++ >= kMaxVisits) return;
            if (record.extension == kDirectoryExtension) {
                if (depth < kMaxDepth && enter(record.name)) {
                    visit(depth + 1);
                    leave();
                }
            } else {
                readFile(record);
            }
        }
    }

    void readFile(FileEntry record) {
        const int32_t file = RavoOpenFile(handle_, state(), &record);
        if (file < 0) return;
        fuzz::Guarded buffer(kReadCapacity);
        const int32_t r = RavoReadFile(handle_, state(), static_cast<int16_t>(file), buffer.data(), kReadCapacity);
        if (r > kReadCapacity) fuzz::Broken("read more than asked");
        buffer.check("read buffer");
        RavoCloseFile(handle_, state(), static_cast<int16_t>(file));
        checkState();
    }

    // Writes a file, makes and removes a directory, deletes the first file
    // listed, and renames and protects what is left.
    void change(const std::vector<FileEntry> &records) {
        writeFile("FUZZ", 3, 70);
        uint8_t directory[4] = {'F', 'Z', 'D', ' '};
        if (RavoDirectoryMR(handle_, state(), 0, directory) == 1) RavoDirectoryMR(handle_, state(), 1, directory);
        for (const FileEntry &record : records) {
            if (record.extension == kDirectoryExtension) continue;
            FileEntry victim = record;
            RavoDeleteFile(handle_, state(), &victim);
            break;
        }
        appendToAddFiles(records);
        writeCounterFile();
        FileEntry again = Entry("FUZZ", 3);
        const int32_t reopened = RavoOpenFile(handle_, state(), &again);
        if (reopened >= 0) {
            FileEntry renamed = Entry("FUZY", 4);
            RavoReNameFile(handle_, state(), static_cast<int16_t>(reopened), &renamed);
            RavoCloseFile(handle_, state(), static_cast<int16_t>(reopened));
            RavoAttribute(handle_, state(), 1, &renamed);
        }
        checkState();
    }

    // Formats the device and lays a file and a directory on the fresh structure.
    void reformat() {
        RavoFormat(handle_, state());
        writeFile("NEWF", 6, 40);
        uint8_t directory[4] = {'N', 'D', 'I', 'R'};
        RavoDirectoryMR(handle_, state(), 0, directory);
        checkState();
    }

  private:
    // Creates and writes a file of `length` patterned bytes.
    void writeFile(const char *name, uint8_t extension, int length) {
        FileEntry created = Entry(name, extension);
        int16_t room = 0;
        const int32_t file = RavoCreateFile(handle_, state(), &room, &created);
        if (file < 0) return;
        uint8_t content[kMaxWritten];
        const int count = length < kMaxWritten ? length : kMaxWritten;
        for (int i = 0; i < count; ++i) content[i] = static_cast<uint8_t>(i * 7);
        RavoWriteFile(handle_, state(), static_cast<int16_t>(file), content, static_cast<int16_t>(count));
        RavoCloseFile(handle_, state(), static_cast<int16_t>(file));
    }

    // Add-files (EPROM types, inside the program job): one made here and
    // those listed get bytes appended at the end and at an offset, then
    // the first is terminated.
    void appendToAddFiles(const std::vector<FileEntry> &records) {
        const uint8_t bytes[9] = {'a', 'p', 'p', 'e', 'n', 'd', 'e', 'd', '!'};
        FileEntry made = Entry("ADDF", kAddFileExtension);
        int16_t room = 0;
        const int32_t created = RavoCreateFile(handle_, state(), &room, &made);
        if (created >= 0) {
            RavoWriteAddFile(handle_, state(), static_cast<int16_t>(created), 1, 0, bytes, sizeof bytes);
            RavoCloseFile(handle_, state(), static_cast<int16_t>(created));
        }
        for (const FileEntry &record : records) {
            if (record.extension != kAddFileExtension) continue;
            FileEntry listed = record;
            const int32_t file = RavoOpenFile(handle_, state(), &listed);
            if (file < 0) continue;
            RavoWriteAddFile(handle_, state(), static_cast<int16_t>(file), 1, 0, bytes, sizeof bytes);
            RavoWriteAddFile(handle_, state(), static_cast<int16_t>(file), 0, 3, bytes, 4);
            RavoCloseFile(handle_, state(), static_cast<int16_t>(file));
            RavoTerminateAddFile(handle_, state(), &listed);
            break;
        }
        checkState();
    }

    // A counter file (memory type 6) written and read back with its counter.
    void writeCounterFile() {
        FileEntry counter = Entry("CNTR", kCounterExtension);
        int16_t room = 0;
        const int32_t created = RavoCreateFile(handle_, state(), &room, &counter);
        if (created < 0) return;
        const uint8_t bytes[5] = {1, 2, 3, 4, 5};
        RavoWriteFile(handle_, state(), static_cast<int16_t>(created), bytes, sizeof bytes);
        RavoCloseFile(handle_, state(), static_cast<int16_t>(created));
        readFile(Entry("CNTR", kCounterExtension));
    }

    void *state() { return state_.data(); }
    void checkState() { state_.check("state buffer"); }
    static FileEntry *asEntry(fuzz::Guarded &entry) { return reinterpret_cast<FileEntry *>(entry.data()); }

    bool enter(const uint8_t name[4]) {
        DirectoryPath path{};
        path.count = 1;
        path.origin = '.';
        std::memcpy(path.names[0], name, 4);
        return RavoChangeDirectory(handle_, state(), 0, &path) == 1;
    }

    void leave() {
        DirectoryPath path{};
        path.count = 1;
        path.origin = '.';
        std::memcpy(path.names[0], "..  ", 4);
        RavoChangeDirectory(handle_, state(), 0, &path);
    }

    int32_t handle_;
    fuzz::Guarded &state_;
    int visits_ = 0;
};

const SlotDriverControl &Control() {
    static const SlotDriverControl control = [] {
        SlotDriverControl loaded = LoadSlotDriverControl();
        if (loaded.setProgramBlock == nullptr) fuzz::Broken("the slot driver must export RavoProgramBlock");
        return loaded;
    }();
    return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t family = fuzz::FamilyPicked(data[0]);
    const size_t dataSize = trelsim::DataMemorySize(family);
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = NextRom(family);
    deviceSpec.memory = Slice(data, size, 1, dataSize);
    deviceSpec.status = Slice(data, size, 1 + dataSize, trelsim::StatusMemorySize(family));

    trelsim::Bus bus;
    bus.attach(trelsim::MakeDevice(deviceSpec));
    Control().attachBus(&bus);
    Control().setProgramBlock(&testcommon::ProgramBlockByBytes);

    fuzz::Guarded state(RAVO_STATE_SIZE_WITH_JOBS);
    const int32_t handle = RavoExtendedStartSession(1, kPortType, nullptr);
    if (handle == 0) fuzz::Broken("no session on the slot driver");
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = deviceSpec.rom[i];
    RavoRom(handle, state.data(), number);

    Walk walk(handle, state);
    walk.visit(0);
    const bool job = fuzz::IsEpromFamily(family) && RavoCreateProgramJob(handle, state.data()) == 1;
    walk.change(walk.list());
    if (job) RavoDoProgramJob(handle, state.data());
    walk.visit(0);
    const bool formatJob = fuzz::IsEpromFamily(family) && RavoCreateProgramJob(handle, state.data()) == 1;
    walk.reformat();
    if (formatJob) RavoDoProgramJob(handle, state.data());
    walk.visit(0);

    RavoEndSession(handle);
    Control().attachBus(nullptr);
    state.check("state buffer");
    return 0;
}

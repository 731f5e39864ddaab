// A seeded soak: random file operations (create and write, read, delete,
// make and remove directories, rename, attributes, change directory, now and
// then a format) on two virtual NVRAM devices of one bus whose serial line
// flips and drops echo characters at seeded rates. Between them the port's
// current device changes, the session ends and starts again, another program
// with a page cache and state buffer of its own writes or deletes a file of
// either device while this one holds no session, and open files are kept
// across all of that and read now and then.
//
// After every operation the current directory as the device shows it
// (entries, attributes and file contents) and the current path are compared
// with a model of both trees: an operation that answered success must be
// reflected in full; one that failed must have left the directory as it was,
// or, when its last write landed although the answer was lost, as a
// successful call leaves it. A kept file reads its content while its device
// is current and the port's file operations have not left that device since
// it was opened, and -9 otherwise. Every 50 operations and at the end both
// whole trees are compared.
//
//   RAVO_SOAK_OPS=10000 RAVO_SOAK_SEED=7 ./bin/soak_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "directory_model.h"
#include "noisy_bus.h"
#include "ravoapi.h"
#include "tests/common/file_entry.h"

namespace soak {
namespace {

constexpr int kMaxDepth = 3;
constexpr int kFullCheckEvery = 50;
constexpr int kReadTries = 6;  // verification reads that the noise spoils are repeated
constexpr size_t kMaxKept = 2;
constexpr int kContentCapacity = 400;
const char *const kFileNames[] = {"FA  ", "FB  ", "FC  ", "FD  "};
const char *const kDirectoryNames[] = {"DA  ", "DB  ", "DC  "};

uint64_t FromEnvironment(const char *name, uint64_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && text[0] != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

using testcommon::Entry;

// A file held open across operations: the file it names (device, directory
// and its present key there), the name its record was opened under, and the
// content it must read.
struct KeptFile {
    int16_t handle = 0;
    int device = 0;
    Path directory;
    std::string key;
    std::string openedAs;  // the record's name and extension, "NAME.ext"
    Bytes content;
    bool stale = false;  // the port's file operations left its device since
};

class Soak {
  public:
    Soak(uint64_t seed, NoisyBus &bus) : rng_(seed), bus_(bus) {}

    // Runs `count` operations; the first mismatch ends the run with its description.
    std::string run(uint64_t count);

  private:
    int32_t s() const { return bus_.session(); }
    uint8_t *b() { return bus_.state(); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    DirectoryModel &model() { return models_[device_]; }

    // The port's file operations now work on the current device: kept files
    // opened on another one can no longer be used.
    void fileOperationsHere();
    void selectDevice(int device);
    // Closes the kept files that match.
    void closeKept(const std::function<bool(const KeptFile &)> &matches);
    void closeKeptNamed(const std::string &key);
    void closeKeptFile(int device, const Path &directory, const std::string &key);

    // What the device shows of the current directory; the first failure
    // that repeating does not clear in `code`.
    Listing seen(int32_t &code);
    int32_t listOnce(Listing &out);
    Path seenPath(int32_t &code);

    // Compares the device with the model after an operation that answered
    // `result`; `after` is the directory as a successful call leaves it.
    std::string settle(const char *what, int32_t result, bool mayFail, const Listing &after);
    std::string refused(const char *what, int32_t result);
    std::string checkPath(const char *what);
    std::string changeTo(const Path &path);
    std::string checkTree(int device);
    std::string checkTrees();

    std::string format();
    std::string write();
    std::string read();
    std::string remove();
    std::string makeDirectory();
    std::string removeDirectory();
    std::string rename();
    std::string attribute();
    std::string changeDirectory();
    std::string switchDevice();
    std::string restartSession();
    int otherProgramWrites(int device, const std::string &name, uint8_t extension, Listing &after);
    int otherProgramDeletes(int device, const std::string &name, uint8_t extension, Listing &after);
    std::string keepFile();
    std::string readKeptFile();
    std::string readKept(const KeptFile &kept);

    std::mt19937_64 rng_;
    NoisyBus &bus_;
    DirectoryModel models_[kDevices];
    int device_ = 0;            // the port's current device
    int fileOperations_ = 0;    // the device the port's file operations work on
    std::vector<KeptFile> kept_;
    std::string closeFailure_;
    uint64_t op_ = 0;
};

void Soak::fileOperationsHere() {
    if (fileOperations_ == device_) return;
    for (KeptFile &kept : kept_) kept.stale = true;
    fileOperations_ = device_;
}

// The current directory falls back to the root on another device.
void Soak::selectDevice(int device) {
    bus_.select(device);
    if (device != device_) models_[device].current().clear();
    device_ = device;
}

void Soak::closeKept(const std::function<bool(const KeptFile &)> &matches) {
    for (auto kept = kept_.begin(); kept != kept_.end();) {
        if (!matches(*kept)) {
            ++kept;
            continue;
        }
        // Only this soak frees a kept record: its close must find it open.
        const int32_t r = RavoCloseFile(s(), b(), kept->handle);
        if (r != 1) closeFailure_ = "closing kept " + kept->key + " answered " + std::to_string(r);
        kept = kept_.erase(kept);
    }
}

// The file operations take an open record of the same name and extension
// for the file itself, whatever its device: such records are closed first.
void Soak::closeKeptNamed(const std::string &key) {
    closeKept([&](const KeptFile &kept) { return kept.openedAs == key; });
}

// A kept file whose pages may go to another file.
void Soak::closeKeptFile(int device, const Path &directory, const std::string &key) {
    closeKept([&](const KeptFile &kept) {
        return kept.device == device && kept.directory == directory && kept.key == key;
    });
}

int32_t Soak::listOnce(Listing &out) {
    out.clear();
    FileEntry entry{};
    int32_t r = RavoFirstFile(s(), b(), &entry);
    if (r != RAVO_FILE_DELIVERED) return r;
    std::vector<FileEntry> entries;
    do entries.push_back(entry);
    while ((r = RavoNextFile(s(), b(), &entry)) == 1);
    if (r < 0) return r;
    for (const FileEntry &e : entries) {
        if (e.name[0] == '.') continue;  // the directory itself and its parent
        const std::string name(reinterpret_cast<const char *>(e.name), 4);
        Item item;
        item.directory = (e.extension & 0x7F) == 127;
        item.attribute = e.attribute;
        if (!item.directory) {
            FileEntry open = Entry(name, e.extension);
            const int32_t h = RavoOpenFile(s(), b(), &open);
            if (h < 0) return h;
            Bytes content(kContentCapacity);
            const int32_t got =
                RavoReadFile(s(), b(), static_cast<int16_t>(h), content.data(), kContentCapacity);
            RavoCloseFile(s(), b(), static_cast<int16_t>(h));
            if (got < 0) return got;
            content.resize(static_cast<size_t>(got));
            item.content = content;
        }
        out[Key(name, e.extension & 0x7F)] = item;
    }
    return 0;
}

Listing Soak::seen(int32_t &code) {
    fileOperationsHere();
    Listing listing;
    for (int attempt = 0; attempt < kReadTries; ++attempt)
        if ((code = listOnce(listing)) == 0) break;
    return listing;
}

Path Soak::seenPath(int32_t &code) {
    DirectoryPath path{};
    Path names;
    code = RavoChangeDirectory(s(), b(), 1, &path);
    for (int i = 0; code == 1 && i < path.count; ++i)
        names.emplace_back(reinterpret_cast<const char *>(path.names[i]), 4);
    return names;
}

std::string Soak::checkPath(const char *what) {
    int32_t code = 0;
    const Path path = seenPath(code);
    if (code != 1) return std::string(what) + ": path read answered " + std::to_string(code);
    if (path != model().current()) return std::string(what) + ": current directory differs from the model";
    return "";
}

std::string Soak::settle(const char *what, int32_t result, bool mayFail, const Listing &after) {
    int32_t code = 0;
    const Listing device = seen(code);
    const std::string context = std::string(what) + " answered " + std::to_string(result);
    if (code != 0) return context + "; the directory no longer reads (" + std::to_string(code) + ")";
    if (result >= 0) {
        if (device != after)
            return context + "; device shows " + Describe(device) + "; expected " + Describe(after);
    } else if (!mayFail) {
        return context + "; expected success";
    } else if (device != model().here() && device != after) {
        return context + "; failure left " + Describe(device) + "; before " + Describe(model().here()) +
               "; after " + Describe(after);
    }
    model().here() = device;
    return checkPath(what);
}

std::string Soak::refused(const char *what, int32_t result) {
    if (result >= 0) return std::string(what) + " answered " + std::to_string(result) + " where it must refuse";
    return settle(what, result, true, model().here());
}

std::string Soak::format() {
    closeKept([&](const KeptFile &kept) { return kept.device == device_; });
    fileOperationsHere();
    int32_t r = RavoFormat(s(), b());
    model().current().clear();  // the root is current again whatever the format did
    int32_t code = 0;
    seen(code);
    // An interrupted format leaves an unformatted device: format it again.
    for (int again = 0; code == RAVO_E_UNSUPPORTED && again < 10; ++again) {
        r = RavoFormat(s(), b());
        seen(code);
    }
    if (r == 1 || code == 0) {
        Listing device = seen(code);
        if (r == 1 && !device.empty()) return "format answered 1 but the root holds " + Describe(device);
        if (device.empty()) model().clear();
    }
    return settle("format", r, true, Listing{});
}

std::string Soak::write() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    Bytes content(static_cast<size_t>(pick(91)));
    for (uint8_t &byte : content) byte = static_cast<uint8_t>(rng_());
    const std::string key = Key(name, extension);
    closeKeptNamed(key);
    fileOperationsHere();
    FileEntry entry = Entry(name, extension);
    int16_t room = 0;
    const int32_t h = RavoCreateFile(s(), b(), &room, &entry);
    if (model().here().count(key) != 0) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("create of an existing file", h);
    }
    int32_t r = h;
    if (h >= 0) {
        r = RavoWriteFile(s(), b(), static_cast<int16_t>(h), content.data(), static_cast<int16_t>(content.size()));
        if (r < 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    }
    if (r == RAVO_E_REDIRECTED) return format();  // pages lost to failed writes ran out: start over
    Listing after = model().here();
    after[key] = Item{false, content, 0};
    if (r >= 0 && r != static_cast<int32_t>(content.size())) return "write answered " + std::to_string(r);
    return settle("write", r, true, after);
}

std::string Soak::read() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    fileOperationsHere();
    FileEntry entry = Entry(name, extension);
    const int32_t h = RavoOpenFile(s(), b(), &entry);
    const auto found = model().here().find(Key(name, extension));
    if (found == model().here().end()) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("open of a missing file", h);
    }
    if (h < 0) return settle("open", h, true, model().here());
    // Now and then into a buffer that may be too short: the read stops at
    // the page that does not fit, and leaves the pages before it cached.
    const int capacity = pick(2) == 0 ? kContentCapacity : pick(100);
    const int size = static_cast<int>(found->second.content.size());
    Bytes content(kContentCapacity);
    const int32_t got = RavoReadFile(s(), b(), static_cast<int16_t>(h), content.data(), static_cast<int16_t>(capacity));
    RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    if (got >= 0) {
        content.resize(static_cast<size_t>(got));
        if (content != found->second.content) return "read answered " + std::to_string(got) + " with other bytes";
        if (capacity < size) return "read of " + std::to_string(size) + " bytes into " + std::to_string(capacity);
    } else if (got == RAVO_E_TRANSFER && capacity >= size) {
        return "read of " + std::to_string(size) + " bytes into " + std::to_string(capacity) + " answered " +
               std::to_string(got);
    }
    return settle("read", got, true, model().here());
}

std::string Soak::remove() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    const std::string key = Key(name, extension);
    closeKeptNamed(key);
    closeKeptFile(device_, model().current(), key);
    fileOperationsHere();
    FileEntry entry = Entry(name, extension);
    const int32_t r = RavoDeleteFile(s(), b(), &entry);
    const auto found = model().here().find(key);
    if (found == model().here().end()) return refused("delete of a missing file", r);
    if (found->second.attribute == 1) return refused("delete of a protected file", r);
    Listing after = model().here();
    after.erase(key);
    return settle("delete", r, true, after);
}

std::string Soak::makeDirectory() {
    const std::string name = kDirectoryNames[pick(3)];
    uint8_t bytes[4];
    std::memcpy(bytes, name.data(), 4);
    fileOperationsHere();
    const int32_t r = RavoDirectoryMR(s(), b(), 0, bytes);
    if (model().here().count(Key(name, 127)) != 0) return refused("make of an existing directory", r);
    Listing after = model().here();
    after[Key(name, 127)] = Item{true, {}, 0};
    const std::string verdict = settle("make directory", r, true, after);
    if (verdict.empty() && model().here().count(Key(name, 127)) != 0) {
        Path child = model().current();
        child.push_back(name);
        if (model().at(child) == nullptr) model().addDirectory(name);
    }
    return verdict;
}

std::string Soak::removeDirectory() {
    const std::string name = kDirectoryNames[pick(3)];
    uint8_t bytes[4];
    std::memcpy(bytes, name.data(), 4);
    fileOperationsHere();
    const int32_t r = RavoDirectoryMR(s(), b(), 1, bytes);
    if (model().here().count(Key(name, 127)) == 0) return refused("remove of a missing directory", r);
    Path child = model().current();
    child.push_back(name);
    if (!model().at(child)->empty()) return refused("remove of a directory that is not empty", r);
    Listing after = model().here();
    after.erase(Key(name, 127));
    const std::string verdict = settle("remove directory", r, true, after);
    if (verdict.empty() && model().here().count(Key(name, 127)) == 0) model().removeDirectory(name);
    return verdict;
}

std::string Soak::rename() {
    const std::string from = kFileNames[pick(4)], to = kFileNames[pick(4)];
    const uint8_t fromExtension = static_cast<uint8_t>(1 + pick(2)), toExtension = static_cast<uint8_t>(1 + pick(2));
    const std::string fromKey = Key(from, fromExtension), toKey = Key(to, toExtension);
    fileOperationsHere();
    FileEntry entry = Entry(from, fromExtension);
    const int32_t h = RavoOpenFile(s(), b(), &entry);
    const auto found = model().here().find(fromKey);
    if (found == model().here().end()) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("open of a missing file", h);
    }
    if (h < 0) return settle("open", h, true, model().here());
    FileEntry renamed = Entry(to, toExtension);
    const int32_t r = RavoReNameFile(s(), b(), static_cast<int16_t>(h), &renamed);
    RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    if (model().here().count(toKey) != 0) return refused("rename onto an existing name", r);
    Listing after = model().here();
    const Item item = found->second;
    after.erase(found->first);
    after[toKey] = item;
    const std::string verdict = settle("rename", r, true, after);
    if (model().here().count(toKey) != 0 && model().here().count(fromKey) == 0) {
        for (KeptFile &kept : kept_)
            if (kept.device == device_ && kept.directory == model().current() && kept.key == fromKey) kept.key = toKey;
    }
    return verdict;
}

std::string Soak::attribute() {
    const bool directory = pick(3) == 0;
    const std::string name = directory ? kDirectoryNames[pick(3)] : kFileNames[pick(4)];
    const uint8_t extension = directory ? 127 : static_cast<uint8_t>(1 + pick(2));
    const int16_t value = static_cast<int16_t>(pick(2) == 0 ? 0 : (directory ? 2 : 1));
    fileOperationsHere();
    FileEntry entry = Entry(name, extension);
    const int32_t r = RavoAttribute(s(), b(), value, &entry);
    const auto found = model().here().find(Key(name, extension));
    if (found == model().here().end()) return refused("attribute of a missing entry", r);
    Listing after = model().here();
    after[found->first].attribute = static_cast<uint8_t>(value);
    return settle("attribute", r, true, after);
}

std::string Soak::changeDirectory() {
    DirectoryPath path{};
    Path target = model().current();
    const int choice = pick(4);
    bool exists = true;
    if (choice == 0) {  // back to the root
        path.origin = '\\';
        target.clear();
    } else if (choice == 1) {  // up one level
        path.count = 1;
        path.origin = '.';
        std::memcpy(path.names[0], "..  ", 4);
        exists = !target.empty();
        if (exists) target.pop_back();
    } else {  // into a subdirectory, which may not exist
        const std::string name = kDirectoryNames[pick(3)];
        path.count = 1;
        path.origin = '.';
        std::memcpy(path.names[0], name.data(), 4);
        exists = model().here().count(Key(name, 127)) != 0;
        if (exists && target.size() >= kMaxDepth) return "";  // stay shallow
        target.push_back(name);
    }
    fileOperationsHere();
    const int32_t r = RavoChangeDirectory(s(), b(), 0, &path);
    if (!exists) {
        if (r >= 0) return "change to a missing directory answered " + std::to_string(r);
        return checkPath("change to a missing directory");
    }
    if (r == 1) model().current() = target;
    const std::string verdict = checkPath("change directory");
    if (!verdict.empty()) return verdict + " (answered " + std::to_string(r) + ")";
    return settle("change directory", r, true, model().here());
}

// The other device becomes current: before any file operation there, every
// kept file answers -9 (the ones of the device left because another device
// is current, the others because the port's files left them before).
std::string Soak::switchDevice() {
    selectDevice(1 - device_);
    for (const KeptFile &kept : kept_) {
        const std::string verdict = readKept(kept);
        if (!verdict.empty()) return "after a change of device: " + verdict;
    }
    return settle("change of device", 0, false, model().here());
}

// Another program writes the file into the root of the device, or deletes
// it there: its answer (NoisyBus::inOtherProgram), and `after` becomes the
// root as a success leaves it.
int Soak::otherProgramWrites(int device, const std::string &name, uint8_t extension, Listing &after) {
    Bytes content(static_cast<size_t>(pick(91)));
    for (uint8_t &byte : content) byte = static_cast<uint8_t>(rng_());
    if (after.count(Key(name, extension)) == 0) after[Key(name, extension)] = Item{false, content, 0};
    return bus_.inOtherProgram(device, [&](int32_t session, uint8_t *state) {
        FileEntry entry = Entry(name, extension);
        int16_t room = 0;
        const int32_t h = RavoCreateFile(session, state, &room, &entry);
        const auto length = static_cast<int16_t>(content.size());
        return h >= 0 && RavoWriteFile(session, state, static_cast<int16_t>(h), content.data(), length) == length;
    });
}

int Soak::otherProgramDeletes(int device, const std::string &name, uint8_t extension, Listing &after) {
    const auto found = after.find(Key(name, extension));
    if (found != after.end() && found->second.attribute != 1) after.erase(found);
    return bus_.inOtherProgram(device, [&](int32_t session, uint8_t *state) {
        FileEntry entry = Entry(name, extension);
        return RavoDeleteFile(session, state, &entry) == 1;
    });
}

// The session ends; now and then another program writes or deletes a file in
// the root of either device meanwhile; then a new session starts, and the
// root of that device is compared with the model.
std::string Soak::restartSession() {
    const int device = pick(kDevices);
    const int change = pick(4);  // 0: another program writes, 1: it deletes, else nothing
    const std::string name = kFileNames[pick(4)];
    const auto extension = static_cast<uint8_t>(1 + pick(2));
    Listing after = *models_[device].at(Path{});
    if (change == 1) closeKeptFile(device, Path{}, Key(name, extension));  // its pages may go to another file

    bus_.endSession();
    const char *what = change == 0 ? "another program's write" : change == 1 ? "another program's delete"
                                                                            : "a new session";
    int answer = 2;
    if (change == 0) answer = otherProgramWrites(device, name, extension, after);
    if (change == 1) answer = otherProgramDeletes(device, name, extension, after);
    if (!bus_.startSession()) return std::string("no new session after ") + what;
    bus_.select(device_);
    if (answer == 2) return settle(what, 0, false, model().here());

    selectDevice(device);
    const std::string verdict = changeTo(Path{});
    if (!verdict.empty()) return verdict;
    return settle(what, answer == 0 ? 0 : -1, true, after);
}

// Opens a file of the current directory and keeps it open.
std::string Soak::keepFile() {
    std::vector<std::string> files;
    for (const auto &[key, item] : model().here())
        if (!item.directory) files.push_back(key);
    if (files.empty() || kept_.size() >= kMaxKept) return "";
    const std::string key = files[static_cast<size_t>(pick(static_cast<int>(files.size())))];
    fileOperationsHere();
    FileEntry entry = Entry(key.substr(0, 4), static_cast<uint8_t>(std::stoi(key.substr(5))));
    const int32_t h = RavoOpenFile(s(), b(), &entry);
    if (h < 0) return settle("open to keep", h, true, model().here());
    kept_.push_back(KeptFile{static_cast<int16_t>(h), device_, model().current(), key, key,
                             model().here().at(key).content, false});
    return "";
}

std::string Soak::readKeptFile() {
    if (kept_.empty()) return "";
    return readKept(kept_[static_cast<size_t>(pick(static_cast<int>(kept_.size())))]);
}

std::string Soak::readKept(const KeptFile &kept) {
    Bytes content(kContentCapacity);
    const int32_t got = RavoReadFile(s(), b(), kept.handle, content.data(), kContentCapacity);
    const bool usable = kept.device == device_ && !kept.stale;
    const std::string what = "kept " + kept.key + " of device " + std::to_string(kept.device) + " answered " +
                             std::to_string(got);
    if (!usable) return got == RAVO_E_NOT_SERVED ? "" : what + " where it must answer -9";
    if (got == RAVO_E_NOT_SERVED || got == RAVO_E_BLOCK) return what + " while it is usable";
    if (got < 0) return "";  // the noise spoiled the read
    content.resize(static_cast<size_t>(got));
    return content == kept.content ? "" : what + " with other bytes";
}

std::string Soak::changeTo(const Path &path) {
    DirectoryPath to{};
    to.origin = '\\';
    to.count = static_cast<uint8_t>(path.size());
    for (size_t i = 0; i < path.size(); ++i) std::memcpy(to.names[i], path[i].data(), 4);
    fileOperationsHere();
    int32_t r = 0;
    for (int attempt = 0; attempt < kReadTries && r != 1; ++attempt) r = RavoChangeDirectory(s(), b(), 0, &to);
    if (r != 1) return "change directory answered " + std::to_string(r);
    model().current() = path;
    return "";
}

// Walks every directory of the device's model from the root and compares it.
std::string Soak::checkTree(int device) {
    selectDevice(device);
    for (const auto &[path, listing] : model().all()) {
        std::string verdict = changeTo(path);
        if (!verdict.empty()) return "tree check: " + verdict;
        int32_t code = 0;
        const Listing seenHere = seen(code);
        if (code != 0) return "tree check: a directory no longer reads (" + std::to_string(code) + ")";
        if (seenHere != listing)
            return "tree check: device shows " + Describe(seenHere) + "; model " + Describe(listing);
    }
    return "";
}

std::string Soak::checkTrees() {
    const int back = device_;
    const Path home = model().current();
    for (int device : {1 - back, back}) {
        const std::string verdict = checkTree(device);
        if (!verdict.empty()) return "device " + std::to_string(device) + ": " + verdict;
    }
    const std::string verdict = changeTo(home);
    return verdict.empty() ? "" : "tree check: back: " + verdict;
}

std::string Soak::run(uint64_t count) {
    std::string verdict;
    for (int device : {1, 0}) {
        selectDevice(device);
        verdict = format();
        if (verdict.empty() && !model().here().empty()) verdict = "the first format left entries";
        if (!verdict.empty()) return "device " + std::to_string(device) + ": " + verdict;
    }
    for (op_ = 1; op_ <= count && verdict.empty(); ++op_) {
        const int choice = pick(100);
        if (choice < 27) verdict = write();
        else if (choice < 39) verdict = read();
        else if (choice < 51) verdict = remove();
        else if (choice < 57) verdict = makeDirectory();
        else if (choice < 63) verdict = removeDirectory();
        else if (choice < 70) verdict = rename();
        else if (choice < 76) verdict = attribute();
        else if (choice < 84) verdict = changeDirectory();
        else if (choice < 88) verdict = switchDevice();
        else if (choice < 92) verdict = restartSession();
        else if (choice < 95) verdict = keepFile();
        else if (choice < 99) verdict = readKeptFile();
        else verdict = format();
        if (verdict.empty()) verdict = closeFailure_;
        if (verdict.empty() && (op_ % kFullCheckEvery == 0 || op_ == count)) verdict = checkTrees();
        if (!verdict.empty()) verdict = "operation " + std::to_string(op_) + ", device " + std::to_string(device_) +
                                        ": " + verdict;
    }
    return verdict;
}

TEST(ModelSoak, RandomOperationsOnTwoDevicesAndASecondProgramMatchTheModel) {
    const uint64_t seed = FromEnvironment("RAVO_SOAK_SEED", 1);
    const uint64_t count = FromEnvironment("RAVO_SOAK_OPS", 300);
    NoisyBus bus(seed);
    ASSERT_GT(bus.session(), 0) << "no session on the noisy virtual port; RAVO_SOAK_SEED=" << seed;
    Soak soak(seed, bus);
    EXPECT_EQ(soak.run(count), "") << "RAVO_SOAK_SEED=" << seed << " RAVO_SOAK_OPS=" << count;
}

}  // namespace
}  // namespace soak

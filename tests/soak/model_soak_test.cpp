// A seeded soak: random file operations (create and write, read, delete,
// make and remove directories, rename, attributes, change directory, now and
// then a format) on a virtual NVRAM device whose serial line flips and drops
// echo characters at seeded rates. After every operation the current
// directory as the device shows it (entries, attributes and file contents)
// and the current path are compared with a model of the tree: an operation
// that answered success must be reflected in full; one that failed must have
// left the directory as it was, or, when its last write landed although the
// answer was lost, as a successful call leaves it. Every 50 operations and
// at the end the whole tree is compared.
//
//   RAVO_SOAK_OPS=10000 RAVO_SOAK_SEED=7 ./bin/soak_tests
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "directory_model.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/file_entry.h"

namespace soak {
namespace {

constexpr uint8_t kFamily = 0x0C;  // NVRAM, 256 pages, bitmap file in two pages
constexpr double kFlipRate = 2e-4;  // per echo character
constexpr double kDropRate = 1e-4;
constexpr int kMaxDepth = 3;
constexpr int kFullCheckEvery = 50;
constexpr int kReadTries = 6;  // verification reads that the noise spoils are repeated
const char *const kFileNames[] = {"FA  ", "FB  ", "FC  ", "FD  "};
const char *const kDirectoryNames[] = {"DA  ", "DB  ", "DC  "};

uint64_t FromEnvironment(const char *name, uint64_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && text[0] != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

using testcommon::Entry;

class NoisyDevice {
  public:
    explicit NoisyDevice(uint64_t seed) : state_(RAVO_STATE_SIZE, 0) {
        trelsim::BusDescription description;
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = {kFamily, 0x5E, 0xED, 0x01, 0x02, 0x03, 0x00, 0};
        deviceSpec.rom[7] = trelsim::RomCrc8(deviceSpec.rom.data(), 7);
        description.devices.push_back(trelsim::DeviceDescription{deviceSpec, {}});
        description.echoFaults = trelsim::RandomEchoFaults{seed, kFlipRate, kDropRate};
        server_ = std::make_unique<trelsim::Server>(description);
        path_ = "/tmp/soak-test-" + std::to_string(::getpid()) + ".sock";
        server_->listen(path_);
        server_->start();
        ::setenv("RAVO_COM1", path_.c_str(), 1);
        // The adapter's echo test at set-up may itself meet the noise.
        for (int attempt = 0; attempt < 5 && session_ <= 0; ++attempt)
            session_ = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = deviceSpec.rom[i];
        if (session_ > 0) RavoRom(session_, state(), number);
    }
    ~NoisyDevice() {
        if (session_ > 0) RavoEndSession(session_);
        server_->stop();
        ::unlink(path_.c_str());
    }
    int32_t session() const { return session_; }
    uint8_t *state() { return state_.data(); }

  private:
    std::unique_ptr<trelsim::Server> server_;
    std::string path_;
    int32_t session_ = 0;
    std::vector<uint8_t> state_;
};

class Soak {
  public:
    Soak(uint64_t seed, NoisyDevice &device) : rng_(seed), device_(device) {}

    // Runs `count` operations; the first mismatch ends the run with its description.
    std::string run(uint64_t count);

  private:
    int32_t s() const { return device_.session(); }
    uint8_t *b() { return device_.state(); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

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
    std::string checkTree();

    std::string format();
    std::string write();
    std::string read();
    std::string remove();
    std::string makeDirectory();
    std::string removeDirectory();
    std::string rename();
    std::string attribute();
    std::string changeDirectory();

    std::mt19937_64 rng_;
    NoisyDevice &device_;
    DirectoryModel model_;
    uint64_t op_ = 0;
};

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
            Bytes content(400);
            const int32_t got = RavoReadFile(s(), b(), static_cast<int16_t>(h), content.data(), 400);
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
    if (path != model_.current()) return std::string(what) + ": current directory differs from the model";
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
    } else if (device != model_.here() && device != after) {
        return context + "; failure left " + Describe(device) + "; before " + Describe(model_.here()) +
               "; after " + Describe(after);
    }
    model_.here() = device;
    return checkPath(what);
}

std::string Soak::refused(const char *what, int32_t result) {
    if (result >= 0) return std::string(what) + " answered " + std::to_string(result) + " where it must refuse";
    return settle(what, result, true, model_.here());
}

std::string Soak::format() {
    int32_t r = RavoFormat(s(), b());
    model_.current().clear();  // the root is current again whatever the format did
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
        if (device.empty()) model_.clear();
    }
    return settle("format", r, true, Listing{});
}

std::string Soak::write() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    Bytes content(static_cast<size_t>(pick(91)));
    for (uint8_t &byte : content) byte = static_cast<uint8_t>(rng_());
    const std::string key = Key(name, extension);
    FileEntry entry = Entry(name, extension);
    int16_t room = 0;
    const int32_t h = RavoCreateFile(s(), b(), &room, &entry);
    if (model_.here().count(key) != 0) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("create of an existing file", h);
    }
    int32_t r = h;
    if (h >= 0) {
        r = RavoWriteFile(s(), b(), static_cast<int16_t>(h), content.data(), static_cast<int16_t>(content.size()));
        if (r < 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    }
    if (r == RAVO_E_REDIRECTED) return format();  // pages lost to failed writes ran out: start over
    Listing after = model_.here();
    after[key] = Item{false, content, 0};
    if (r >= 0 && r != static_cast<int32_t>(content.size())) return "write answered " + std::to_string(r);
    return settle("write", r, true, after);
}

std::string Soak::read() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    FileEntry entry = Entry(name, extension);
    const int32_t h = RavoOpenFile(s(), b(), &entry);
    const auto found = model_.here().find(Key(name, extension));
    if (found == model_.here().end()) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("open of a missing file", h);
    }
    if (h < 0) return settle("open", h, true, model_.here());
    Bytes content(400);
    const int32_t got = RavoReadFile(s(), b(), static_cast<int16_t>(h), content.data(), 400);
    RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    if (got >= 0) {
        content.resize(static_cast<size_t>(got));
        if (content != found->second.content) return "read answered " + std::to_string(got) + " with other bytes";
    }
    return settle("read", got, true, model_.here());
}

std::string Soak::remove() {
    const std::string name = kFileNames[pick(4)];
    const uint8_t extension = static_cast<uint8_t>(1 + pick(2));
    FileEntry entry = Entry(name, extension);
    const int32_t r = RavoDeleteFile(s(), b(), &entry);
    const auto found = model_.here().find(Key(name, extension));
    if (found == model_.here().end()) return refused("delete of a missing file", r);
    if (found->second.attribute == 1) return refused("delete of a protected file", r);
    Listing after = model_.here();
    after.erase(Key(name, extension));
    return settle("delete", r, true, after);
}

std::string Soak::makeDirectory() {
    const std::string name = kDirectoryNames[pick(3)];
    uint8_t bytes[4];
    std::memcpy(bytes, name.data(), 4);
    const int32_t r = RavoDirectoryMR(s(), b(), 0, bytes);
    if (model_.here().count(Key(name, 127)) != 0) return refused("make of an existing directory", r);
    Listing after = model_.here();
    after[Key(name, 127)] = Item{true, {}, 0};
    const std::string verdict = settle("make directory", r, true, after);
    if (verdict.empty() && model_.here().count(Key(name, 127)) != 0) {
        Path child = model_.current();
        child.push_back(name);
        if (model_.at(child) == nullptr) model_.addDirectory(name);
    }
    return verdict;
}

std::string Soak::removeDirectory() {
    const std::string name = kDirectoryNames[pick(3)];
    uint8_t bytes[4];
    std::memcpy(bytes, name.data(), 4);
    const int32_t r = RavoDirectoryMR(s(), b(), 1, bytes);
    if (model_.here().count(Key(name, 127)) == 0) return refused("remove of a missing directory", r);
    Path child = model_.current();
    child.push_back(name);
    if (!model_.at(child)->empty()) return refused("remove of a directory that is not empty", r);
    Listing after = model_.here();
    after.erase(Key(name, 127));
    const std::string verdict = settle("remove directory", r, true, after);
    if (verdict.empty() && model_.here().count(Key(name, 127)) == 0) model_.removeDirectory(name);
    return verdict;
}

std::string Soak::rename() {
    const std::string from = kFileNames[pick(4)], to = kFileNames[pick(4)];
    const uint8_t fromExtension = static_cast<uint8_t>(1 + pick(2)), toExtension = static_cast<uint8_t>(1 + pick(2));
    FileEntry entry = Entry(from, fromExtension);
    const int32_t h = RavoOpenFile(s(), b(), &entry);
    const auto found = model_.here().find(Key(from, fromExtension));
    if (found == model_.here().end()) {
        if (h >= 0) RavoCloseFile(s(), b(), static_cast<int16_t>(h));
        return refused("open of a missing file", h);
    }
    if (h < 0) return settle("open", h, true, model_.here());
    FileEntry renamed = Entry(to, toExtension);
    const int32_t r = RavoReNameFile(s(), b(), static_cast<int16_t>(h), &renamed);
    RavoCloseFile(s(), b(), static_cast<int16_t>(h));
    if (model_.here().count(Key(to, toExtension)) != 0) return refused("rename onto an existing name", r);
    Listing after = model_.here();
    const Item item = found->second;
    after.erase(found->first);
    after[Key(to, toExtension)] = item;
    return settle("rename", r, true, after);
}

std::string Soak::attribute() {
    const bool directory = pick(3) == 0;
    const std::string name = directory ? kDirectoryNames[pick(3)] : kFileNames[pick(4)];
    const uint8_t extension = directory ? 127 : static_cast<uint8_t>(1 + pick(2));
    const int16_t value = static_cast<int16_t>(pick(2) == 0 ? 0 : (directory ? 2 : 1));
    FileEntry entry = Entry(name, extension);
    const int32_t r = RavoAttribute(s(), b(), value, &entry);
    const auto found = model_.here().find(Key(name, extension));
    if (found == model_.here().end()) return refused("attribute of a missing entry", r);
    Listing after = model_.here();
    after[found->first].attribute = static_cast<uint8_t>(value);
    return settle("attribute", r, true, after);
}

std::string Soak::changeDirectory() {
    DirectoryPath path{};
    Path target = model_.current();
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
        exists = model_.here().count(Key(name, 127)) != 0;
        if (exists && target.size() >= kMaxDepth) return "";  // stay shallow
        target.push_back(name);
    }
    const int32_t r = RavoChangeDirectory(s(), b(), 0, &path);
    if (!exists) {
        if (r >= 0) return "change to a missing directory answered " + std::to_string(r);
        return checkPath("change to a missing directory");
    }
    if (r == 1) model_.current() = target;
    const std::string verdict = checkPath("change directory");
    if (!verdict.empty()) return verdict + " (answered " + std::to_string(r) + ")";
    return settle("change directory", r, true, model_.here());
}

// Walks every directory of the model from the root and compares it.
std::string Soak::checkTree() {
    const Path back = model_.current();
    for (const auto &[path, listing] : model_.all()) {
        DirectoryPath to{};
        to.origin = '\\';
        to.count = static_cast<uint8_t>(path.size());
        for (size_t i = 0; i < path.size(); ++i) std::memcpy(to.names[i], path[i].data(), 4);
        int32_t r = 0;
        for (int attempt = 0; attempt < kReadTries && r != 1; ++attempt) r = RavoChangeDirectory(s(), b(), 0, &to);
        if (r != 1) return "tree check: change directory answered " + std::to_string(r);
        model_.current() = path;
        int32_t code = 0;
        const Listing device = seen(code);
        if (code != 0) return "tree check: a directory no longer reads (" + std::to_string(code) + ")";
        if (device != listing) return "tree check: device shows " + Describe(device) + "; model " + Describe(listing);
    }
    DirectoryPath home{};
    home.origin = '\\';
    home.count = static_cast<uint8_t>(back.size());
    for (size_t i = 0; i < back.size(); ++i) std::memcpy(home.names[i], back[i].data(), 4);
    int32_t r = 0;
    for (int attempt = 0; attempt < kReadTries && r != 1; ++attempt) r = RavoChangeDirectory(s(), b(), 0, &home);
    model_.current() = back;
    return r == 1 ? "" : "tree check: change back answered " + std::to_string(r);
}

std::string Soak::run(uint64_t count) {
    std::string verdict = format();
    if (!model_.here().empty()) return "the first format left entries";
    for (op_ = 1; op_ <= count && verdict.empty(); ++op_) {
        const int choice = pick(100);
        if (choice < 30) verdict = write();
        else if (choice < 45) verdict = read();
        else if (choice < 60) verdict = remove();
        else if (choice < 67) verdict = makeDirectory();
        else if (choice < 74) verdict = removeDirectory();
        else if (choice < 82) verdict = rename();
        else if (choice < 89) verdict = attribute();
        else if (choice < 99) verdict = changeDirectory();
        else verdict = format();
        if (verdict.empty() && (op_ % kFullCheckEvery == 0 || op_ == count)) verdict = checkTree();
        if (!verdict.empty()) verdict = "operation " + std::to_string(op_) + ": " + verdict;
    }
    return verdict;
}

TEST(ModelSoak, RandomOperationsOnANoisyLineMatchTheModel) {
    const uint64_t seed = FromEnvironment("RAVO_SOAK_SEED", 1);
    const uint64_t count = FromEnvironment("RAVO_SOAK_OPS", 300);
    NoisyDevice device(seed);
    ASSERT_GT(device.session(), 0) << "no session on the noisy virtual port; RAVO_SOAK_SEED=" << seed;
    Soak soak(seed, device);
    EXPECT_EQ(soak.run(count), "") << "RAVO_SOAK_SEED=" << seed << " RAVO_SOAK_OPS=" << count;
}

}  // namespace
}  // namespace soak

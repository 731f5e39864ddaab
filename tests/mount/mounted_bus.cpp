/*
 * Serves a simulated bus on a socket in a scratch directory, runs the tool as a separate process
 * to mount it, and later reads the devices through the library. The server answers from the
 * constructor on, so mount() only has to point the tool at the socket. LibraryView opens that same
 * socket by itself, which is why a mount has to end before a view can get its session. Simulated
 * devices can also be reached behind the port, through the server, to make them leave or to copy
 * their memory.
 */
#include "mounted_bus.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace mounttest {

namespace {

// mkdtemp fills in the X characters in place, so the pattern itself becomes the path. An empty
// result means failure, and the destructor then removes nothing.
std::string MakeTemporaryDirectory(const std::string &base) {
    std::string pattern = base + "/ravo-mount-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

}  // namespace

Bytes ReadLocal(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteLocal(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

MountedBus::MountedBus(const trelsim::BusDescription &description, const std::string &base)
    : directory_(MakeTemporaryDirectory(base)),
      socket_(directory_ + "/port.sock"),
      mountpoint_(directory_ + "/mnt"),
      server_(description) {
    ::mkdir(mountpoint_.c_str(), 0755);
    server_.listen(socket_);
    server_.start();
}

MountedBus::~MountedBus() {
    // The mount ends while the server still answers, so its last bus traffic has a peer.
    mount_.end();
    server_.stop();
    // Never through a mount that is still there.
    if (!directory_.empty() && !IsMountpoint(mountpoint_)) std::filesystem::remove_all(directory_);
}

// Port options go before the subcommand and extra ones after it: {"--virtual", file, "--save"}
// with no extras gives --virtual file --save mount, the mount point, -f. Passing an empty extra
// also drops the default rescan=0.
bool MountedBus::mount(const std::vector<std::string> &extra, std::vector<std::string> port) {
    if (port.empty()) port = {"--device", socket_};
    std::vector<std::string> args = {RAVO_TOOL_PATH};
    args.insert(args.end(), port.begin(), port.end());
    args.insert(args.end(), {"mount", mountpoint_, "-f"});
    args.insert(args.end(), extra.begin(), extra.end());
    if (mount_.start(args, mountpoint_, directory_ + "/mount.log")) return true;
    ADD_FAILURE() << "no mount on " << mountpoint_ << ":\n" << mountLog();
    return false;
}

int MountedBus::unmount() {
    int status = mount_.unmount();
    EXPECT_FALSE(IsMountpoint(mountpoint_));
    return status;
}

int MountedBus::waitForExit() {
    int status = mount_.waitForExit();
    if (status < 0) ADD_FAILURE() << "ravo mount did not end:\n" << mountLog();
    return status;
}

std::string MountedBus::mountLog() const {
    Bytes log = ReadLocal(directory_ + "/mount.log");
    return std::string(log.begin(), log.end());
}

// A count of 0 takes the device away at once, and -1 lifts the limit. A number that matches no
// device changes nothing.
void MountedBus::setPresent(const trelsim::Rom &rom, bool present) {
    server_.withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
        for (trelsim::ModelDevice *device : devices) {
            if (device->rom() == rom) device->faults().leaveAfterSlots = present ? -1 : 0;
        }
    });
}

Bytes MountedBus::memory(const trelsim::Rom &rom, std::size_t size) {
    for (const trelsim::DeviceDescription &device : server_.snapshot().devices) {
        if (device.deviceSpec.rom != rom) continue;
        Bytes memory = device.deviceSpec.memory;
        // Pads or cuts to the size asked for: 96 stored bytes read as 128 end in 32 bytes of 0xFF.
        memory.resize(size, 0xFF);
        return memory;
    }
    ADD_FAILURE() << "no device " << RomText(rom);
    return Bytes(size, 0xFF);
}

LibraryView::LibraryView(const std::string &socket, int16_t portType) : state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    ::setenv("RAVO_COM1", socket.c_str(), 1);
    // Port number 1 is the one RAVO_COM1 names, so the variable has to be set first.
    session_ = RavoExtendedStartSession(1, portType, nullptr);
}

LibraryView::~LibraryView() {
    if (session_ > 0) RavoEndSession(session_);
}

std::vector<FileEntry> LibraryView::list(const trelsim::Rom &rom, const std::vector<std::string> &directories) {
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = rom[i];
    EXPECT_EQ(RavoRom(session_, state_.data(), number), 1);
    DirectoryPath path{};
    path.count = static_cast<uint8_t>(directories.size());
    path.origin = '\\';
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // Names are blank-padded to 4 bytes without a terminator, SUB becoming 'S', 'U', 'B', ' ';
        // a longer one would overrun its slot.
        std::memset(path.names[i], ' ', 4);
        std::memcpy(path.names[i], directories[i].data(), directories[i].size());
    }
    EXPECT_EQ(RavoChangeDirectory(session_, state_.data(), 0, &path), 1);
    std::vector<FileEntry> entries;
    FileEntry entry{};
    int32_t result = RavoFirstFile(session_, state_.data(), &entry);
    // A positive result brings an entry, 0 ends the listing, and a negative one fails the
    // expectation below.
    while (result > 0) {
        if (entry.name[0] != '.') entries.push_back(entry);
        result = RavoNextFile(session_, state_.data(), &entry);
    }
    EXPECT_EQ(result, 0) << "listing of " << RomText(rom);
    return entries;
}

namespace {

// B with three blanks and extension 2 gives B.2; extension 127 marks a directory, so FULL gives
// FULL/.
std::string NameOf(const FileEntry &entry) {
    std::string name(reinterpret_cast<const char *>(entry.name), 4);
    name.erase(name.find_last_not_of(' ') + 1);
    return entry.extension == 127 ? name + "/" : name + "." + std::to_string(entry.extension);
}

}  // namespace

std::map<std::string, Bytes> LibraryView::files(const trelsim::Rom &rom, const std::vector<std::string> &directories) {
    std::map<std::string, Bytes> files;
    for (FileEntry entry : list(rom, directories)) {
        std::string name = NameOf(entry);
        if (entry.extension == 127) {
            files[name] = {};
            continue;
        }
        Bytes content(8000);
        int32_t file = RavoOpenFile(session_, state_.data(), &entry);
        // A failed open leaves its negative code here, so one check covers open and read; the file
        // then stays in the map with empty contents.
        int32_t length = file;
        if (file >= 0) {
            length = RavoReadFile(session_, state_.data(), static_cast<int16_t>(file), content.data(), 8000);
            RavoCloseFile(session_, state_.data(), static_cast<int16_t>(file));
        }
        EXPECT_GE(length, 0) << "reading " << name;
        content.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        files[name] = content;
    }
    return files;
}

std::map<std::string, int> LibraryView::attributes(const trelsim::Rom &rom,
                                                   const std::vector<std::string> &directories) {
    std::map<std::string, int> attributes;
    // Directories are included, under keys such as SUB/.
    for (const FileEntry &entry : list(rom, directories)) attributes[NameOf(entry)] = entry.attribute;
    return attributes;
}

}  // namespace mounttest

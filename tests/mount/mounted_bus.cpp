#include "mounted_bus.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mounttest {

namespace {

constexpr auto kMountWait = std::chrono::seconds(20);
constexpr auto kExitWait = std::chrono::seconds(30);

std::string MakeTemporaryDirectory() {
    char pattern[] = "/tmp/ravo-mount-test.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "";
    return pattern;
}

bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool Exited(pid_t child, int *status) {
    pid_t done;
    do {
        done = waitpid(child, status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == child;
}

}  // namespace

bool IsMountpoint(const std::string &path) {
    struct stat inside {}, outside {};
    if (stat(path.c_str(), &inside) != 0) return false;
    if (stat((path + "/..").c_str(), &outside) != 0) return false;
    return inside.st_dev != outside.st_dev;
}

std::string MissingForMounts() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
    if (!OnPath("fusermount3")) return "fusermount3 is not on PATH";
    return "";
}

trelsim::DeviceDescription Device(const trelsim::Rom &rom, const Bytes &memory, const Bytes &status) {
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = rom;
    device.deviceSpec.memory = memory;
    device.deviceSpec.status = status;
    return device;
}

std::string RomText(const trelsim::Rom &rom) {
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
    return std::string(text, 16);
}

Bytes ReadLocal(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteLocal(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

MountedBus::MountedBus(const trelsim::BusDescription &description)
    : directory_(MakeTemporaryDirectory()),
      socket_(directory_ + "/port.sock"),
      mountpoint_(directory_ + "/mnt"),
      server_(description) {
    ::mkdir(mountpoint_.c_str(), 0755);
    server_.listen(socket_);
    server_.start();
}

MountedBus::~MountedBus() {
    if (child_ > 0) {
        if (IsMountpoint(mountpoint_)) RunProgram({"fusermount3", "-uz", mountpoint_});
        ::kill(child_, SIGTERM);
        waitForExit();
    }
    server_.stop();
    // Never through a mount that is still there.
    if (!directory_.empty() && !IsMountpoint(mountpoint_)) std::filesystem::remove_all(directory_);
}

bool MountedBus::mount(const std::vector<std::string> &extra, std::vector<std::string> port) {
    if (port.empty()) port = {"--device", socket_};
    std::vector<std::string> args = {RAVO_TOOL_PATH};
    args.insert(args.end(), port.begin(), port.end());
    args.insert(args.end(), {"mount", mountpoint_, "-f"});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    std::string log = directory_ + "/mount.log";
    child_ = fork();
    if (child_ == 0) {
        int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + kMountWait;
    int status = 0;
    while (!IsMountpoint(mountpoint_)) {
        if (Exited(child_, &status)) {
            child_ = -1;
            ADD_FAILURE() << "ravo mount ended with status " << status << ":\n" << mountLog();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no mount on " << mountpoint_ << ":\n" << mountLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int MountedBus::unmount() {
    ToolRun run = RunProgram({"fusermount3", "-u", mountpoint_});
    EXPECT_EQ(run.status, 0) << run.err;
    return waitForExit();
}

int MountedBus::waitForExit() {
    if (child_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + kExitWait;
    int status = 0;
    while (!Exited(child_, &status)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "ravo mount did not end:\n" << mountLog();
            ::kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MountedBus::mountLog() const {
    Bytes log = ReadLocal(directory_ + "/mount.log");
    return std::string(log.begin(), log.end());
}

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
        memory.resize(size, 0xFF);
        return memory;
    }
    ADD_FAILURE() << "no device " << RomText(rom);
    return Bytes(size, 0xFF);
}

LibraryView::LibraryView(const std::string &socket) : state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
    ::setenv("RAVO_COM1", socket.c_str(), 1);
    session_ = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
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
        std::memset(path.names[i], ' ', 4);
        std::memcpy(path.names[i], directories[i].data(), directories[i].size());
    }
    EXPECT_EQ(RavoChangeDirectory(session_, state_.data(), 0, &path), 1);
    std::vector<FileEntry> entries;
    FileEntry entry{};
    int32_t result = RavoFirstFile(session_, state_.data(), &entry);
    while (result > 0) {
        if (entry.name[0] != '.') entries.push_back(entry);
        result = RavoNextFile(session_, state_.data(), &entry);
    }
    EXPECT_EQ(result, 0) << "listing of " << RomText(rom);
    return entries;
}

namespace {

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
    for (const FileEntry &entry : list(rom, directories)) attributes[NameOf(entry)] = entry.attribute;
    return attributes;
}

}  // namespace mounttest

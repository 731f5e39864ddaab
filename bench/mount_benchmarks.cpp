// ravo mount against the tool, both run as processes on a virtual bus served
// here: copying a 5,000-byte file onto a 256-page NVRAM device with cp onto
// the mount and with `ravo put`, and `ls -l` of a 60-entry directory, first
// on a fresh mount and then again within the page cache's 8 seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "device_images.h"
#include "scenario.h"
#include "tests/support/mount_process.h"
#include "tests/support/run_tool.h"
#include "tool_path.h"

namespace ravobench {
namespace {

constexpr uint64_t kCopySerial = 0xC0F1;
constexpr uint64_t kListSerial = 0x1157;
constexpr int kCopyBytes = 5000;
constexpr int kListEntries = 60;
constexpr double kCopyTarget = 1.1;  // times the wall time of ravo put
constexpr double kPageCacheLifeMs = 8000;

std::string RomText(const trelsim::Rom &rom) {
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
    return std::string(text, 16);
}

// The bus on a socket in a directory of its own, with a mount point there.
class MountedBus {
  public:
    MountedBus(const trelsim::Rom &rom, const trelsim::DeviceSpec &device, const Variant &variant)
        : rom_(RomText(rom)), type_(std::to_string(variant.portType)) {
        char pattern[] = "/tmp/ravo-mount-bench.XXXXXX";
        if (mkdtemp(pattern) != nullptr) directory_ = pattern;
        std::filesystem::create_directory(mountpoint());
        trelsim::BusDescription description;
        description.devices = {{device, {}}};
        server_ = std::make_unique<trelsim::Server>(description);
        server_->setRealtime(variant.realtime);
        server_->setLatency(trelsim::ConverterLatency{static_cast<double>(variant.latencyMs), 0.0, 1});
        server_->listen(socket());
        server_->start();
    }
    ~MountedBus() {
        mount_.end();
        server_->stop();
        if (!mounttest::IsMountpoint(mountpoint())) std::filesystem::remove_all(directory_);
    }
    MountedBus(const MountedBus &) = delete;
    MountedBus &operator=(const MountedBus &) = delete;

    std::string socket() const { return directory_ + "/port.sock"; }
    std::string mountpoint() const { return directory_ + "/mnt"; }
    std::string onDevice(const std::string &name) const { return mountpoint() + "/" + rom_ + "/" + name; }
    std::string local(const std::string &name) const { return directory_ + "/" + name; }
    const std::string &rom() const { return rom_; }
    trelsim::protocol::Stats stats() const { return server_->stats(); }

    bool mount() {
        return mount_.start({ToolPath(), "--device", socket(), "--type", type_, "mount", mountpoint(), "-f"},
                            mountpoint(), local("mount.log"));
    }
    bool unmount() { return mount_.unmount() == 0; }
    // The tool on this bus.
    int tool(std::vector<std::string> args) const {
        args.insert(args.begin(), {ToolPath(), "--device", socket(), "--type", type_});
        return RunProgram(args).status;
    }

  private:
    std::string rom_;
    std::string type_;  // the variant's port type, for the tool
    std::string directory_;
    std::unique_ptr<trelsim::Server> server_;
    mounttest::MountProcess mount_;
};

int Run(const std::vector<std::string> &argv) { return RunProgram(argv).status; }

void CopyFile(benchmark::State &state, const Variant &variant) {
    std::string missing = mounttest::MissingForMounts();
    if (!missing.empty()) return state.SkipWithError(("no FUSE mounts here: " + missing).c_str());
    const trelsim::DeviceSpec device = FormattedWithFiles(BlankDevice(kNvram256Pages, kCopySerial), {});
    MountedBus bus(device.rom, device, variant);
    const Bytes content = Content(kCopyBytes, 0x5A);
    std::string local = bus.local("data");
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));

    // Turn about, so that the load of a shared machine weighs on both alike:
    // a put (a process with its own session, as a user runs it), then a copy
    // onto a mount started for it.
    Meter put("ToolPut/" + std::to_string(kCopyBytes), variant);
    Meter copy("MountCopy/" + std::to_string(kCopyBytes), variant);
    put.measureOtherProcesses();
    copy.measureOtherProcesses();
    for (auto _ : state) {
        state.PauseTiming();
        bus.tool({"rm", bus.rom(), "/DATA.1"});
        put.start(bus.stats());
        int putStatus = bus.tool({"put", bus.rom(), "/DATA.1", local});
        put.stop(bus.stats());
        bus.tool({"rm", bus.rom(), "/DATA.1"});
        if (putStatus != 0 || !bus.mount()) return state.SkipWithError("ravo put or the mount failed");
        const auto before = bus.stats();
        state.ResumeTiming();
        copy.start(before);
        int copyStatus = Run({"cp", local, bus.onDevice("DATA.1")});
        copy.stop(bus.stats());
        state.PauseTiming();
        bool ended = bus.unmount();
        state.ResumeTiming();
        if (copyStatus != 0 || !ended) return state.SkipWithError("cp onto the mount failed");
    }
    put.report(state);
    const double ratio = copy.total().wallMs / put.total().wallMs;
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "%.2f x ravo put (target <=%.1f) %s", ratio, kCopyTarget,
                  ratio <= kCopyTarget ? "met" : "MISSED");
    copy.report(state, verdict);
}

void ListDirectory(benchmark::State &state, const Variant &variant) {
    std::string missing = mounttest::MissingForMounts();
    if (!missing.empty()) return state.SkipWithError(("no FUSE mounts here: " + missing).c_str());
    const trelsim::DeviceSpec device =
        FormattedWithFiles(BlankDevice(kNvram256Pages, kListSerial), SmallFiles(kListEntries));
    MountedBus bus(device.rom, device, variant);
    const std::string directory = bus.onDevice("");
    double longestColdMs = 0;
    Meter cold("MountListCold/" + std::to_string(kListEntries), variant);
    Meter warm("MountListWarm/" + std::to_string(kListEntries), variant);
    cold.measureOtherProcesses();
    warm.measureOtherProcesses();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh mount has read nothing yet.
        if (!bus.mount()) return state.SkipWithError("no mount");
        cold.start(bus.stats());
        const auto coldStart = std::chrono::steady_clock::now();
        int first = Run({"ls", "-l", directory});
        cold.stop(bus.stats());
        longestColdMs = std::max(longestColdMs, std::chrono::duration<double, std::milli>(
                                                    std::chrono::steady_clock::now() - coldStart).count());
        const auto before = bus.stats();
        state.ResumeTiming();
        warm.start(before);
        int again = Run({"ls", "-l", directory});
        warm.stop(bus.stats());
        state.PauseTiming();
        bool ended = bus.unmount();
        state.ResumeTiming();
        if (first != 0 || again != 0 || !ended) return state.SkipWithError("ls -l on the mount failed");
    }
    cold.report(state);
    // The repeat is within the page cache's life only when the first listing ended well within it.
    std::string verdict = warm.total().characters == 0 ? "no character moved: met" : "characters moved: MISSED";
    if (longestColdMs >= kPageCacheLifeMs) verdict += " (a first ls -l outlasted the page cache's 8 s)";
    warm.report(state, verdict);
}

}  // namespace

void RegisterMountScenarios(const RunOptions &options) {
    // A copy takes seconds of line time even in fast mode.
    RunOptions copies = options;
    copies.fastIterations = std::min(options.fastIterations, 5);
    RegisterScenario("MountCopy/" + std::to_string(kCopyBytes), copies, CopyFile);
    RegisterScenario("MountList/" + std::to_string(kListEntries), options, ListDirectory);
}

}  // namespace ravobench

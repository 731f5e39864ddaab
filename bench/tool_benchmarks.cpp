// `ravo cat <full registration number> /INFO.1` as a user runs it: the tool
// as a process on the example bus with 4 more devices (the example device
// and 8 others), its 4-page file to standard output.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"
#include "sim/bus_description.h"
#include "tests/common/file_entry.h"
#include "tests/support/run_tool.h"
#include "tool_path.h"

namespace ravobench {
namespace {

// Sixteen hex digits, two for each of the eight bytes of a registration number, in the order the
// bytes are stored in a Rom.
constexpr char kExampleDevice[] = "06A1B2C3D4E5F63C";
constexpr char kFile[] = "/INFO.1";
constexpr int kMoreDevices = 4;
// Targets of the fast serial driver, the tool's default (best wall time).
constexpr double kMostMsBehind1Ms = 450;
constexpr double kMostMsBehind16Ms = 800;

// The added devices get consecutive serials from 0xCA7000 to 0xCA7003, so their numbers differ
// from one another.
trelsim::BusDescription ExampleBusWithMore() {
    trelsim::BusDescription description = trelsim::LoadBusDescription(RAVO_EXAMPLE_BUS);
    for (int i = 0; i < kMoreDevices; ++i)
        description.devices.push_back({BlankDevice(kRomOnlyFamily, 0xCA7000 + static_cast<uint64_t>(i)), {}});
    return description;
}

// The file as the library reads it, to hold the tool's output against.
std::string FileThroughTheLibrary(const trelsim::BusDescription &description) {
    // A default Variant means port type 1, no latency and fast mode. This bus ends with the
    // function, before the timed server starts.
    VirtualBus bus(description, Variant{});
    trelsim::Rom rom{};
    // Each step takes two digits as one byte: i = 0 reads "06" as 0x06, i = 1 reads "A1" as 0xA1.
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(std::stoi(std::string(kExampleDevice + 2 * i, 2), nullptr, 16));
    if (!bus.ok() || !bus.makeCurrent(rom)) return "";
    FileEntry entry = testcommon::Entry("INFO", 1);
    const int32_t file = RavoOpenFile(bus.session(), bus.state(), &entry);
    if (file < 0) return "";
    char content[4096];
    const int32_t read = RavoReadFile(bus.session(), bus.state(), static_cast<int16_t>(file),
                                      reinterpret_cast<uint8_t *>(content), sizeof content);
    RavoCloseFile(bus.session(), bus.state(), static_cast<int16_t>(file));
    // Built from the length read, so zero bytes in the file survive. An empty string stands for
    // every failure here, and the caller stops on it.
    return read > 0 ? std::string(content, static_cast<size_t>(read)) : "";
}

void CatFullNumber(benchmark::State &state, const Variant &variant) {
    const trelsim::BusDescription description = ExampleBusWithMore();
    const std::string expected = FileThroughTheLibrary(description);
    if (expected.empty()) return state.SkipWithError("the example file does not read");
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/ravo-cat-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return state.SkipWithError("no directory for the socket");
    const std::string directory = pattern;
    const std::string socket = directory + "/port.sock";
    {
        trelsim::Server server(description);
        server.setRealtime(variant.realtime);
        server.setLatency(trelsim::ConverterLatency{static_cast<double>(variant.latencyMs), 0.0, 1});
        server.listen(socket);
        server.start();
        Meter meter("CatFullNumber/" + std::to_string(description.devices.size() - 1), variant);
        // The tool's work happens in a child process, which this thread's own CPU time does not
        // show.
        meter.measureOtherProcesses();
        const std::vector<std::string> argv = {ToolPath(), "--device", socket, "--type", std::to_string(variant.portType),
                                               "cat", kExampleDevice, kFile};
        // A failed run leaves the loop by break, not return, so that the server still stops and
        // the directory is still removed; the flag then holds back the report.
        bool failed = false;
        for (auto _ : state) {
            // The server's counters are read on both sides of the whole process run, so program
            // start and session setup count too.
            meter.start(server.stats());
            const ToolRun run = RunProgram(argv);
            meter.stop(server.stats());
            if (run.status != 0 || run.out != expected) {
                failed = true;
                state.SkipWithError(("ravo cat answered " + std::to_string(run.status) + ": " + run.err).c_str());
                break;
            }
        }
        server.stop();
        if (!failed) {
            std::string verdict;
            // Zero means no target: at 0 ms latency the verdict stays empty.
            const double most = variant.latencyMs == 1 ? kMostMsBehind1Ms : variant.latencyMs == kSlowConverterMs ? kMostMsBehind16Ms : 0;
            if (variant.realtime && variant.portType == kFastType && most > 0) {
                char text[96];
                std::snprintf(text, sizeof text, "best %.0f ms (target <=%.0f) %s", meter.bestWallMs(), most,
                              meter.bestWallMs() <= most ? "met" : "MISSED");
                verdict = text;
            }
            meter.report(state, verdict);
        }
    }
    std::filesystem::remove_all(directory);
}

}  // namespace

void RegisterToolScenarios(const RunOptions &options) {
    // Only the fast count is capped, 20 becoming 5 by default; the realtime and latency counts
    // pass through unchanged.
    RunOptions fewer = options;
    fewer.fastIterations = std::min(options.fastIterations, 5);
    RegisterScenario("CatFullNumber/8", fewer, CatFullNumber, {kSlowConverterMs});
}

}  // namespace ravobench

// A program job that appends 100 bytes to an add-file on an EPROM device of
// memory type 3, through a programming adapter.
#include <cstring>
#include <memory>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"
#include "trel/file_format.h"

namespace ravobench {
namespace {

constexpr int kAppended = 100;
constexpr uint8_t kAppendMode = 1;

void AppendJob(benchmark::State &state, const Variant &variant) {
    const trelsim::DeviceSpec eprom = EpromWithAddFile(0xADDF11E, Content(3, 0x41));
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::Programmer;
    description.devices = {{eprom, {}}};
    const Bytes more = Content(kAppended, 0x61);
    Meter meter("AddFileJob/100", variant);
    std::unique_ptr<VirtualBus> bus;
    // Every iteration programs a fresh device: an EPROM is written once.
    auto freshDevice = [&] {
        bus.reset();
        bus = std::make_unique<VirtualBus>(description, variant);
        bus->makeCurrent(eprom.rom);
    };
    auto job = [&]() -> int32_t {
        if (RavoCreateProgramJob(bus->session(), bus->state()) != 1) return -1000;
        FileEntry entry{};
        std::memcpy(entry.name, "LOGS", 4);
        entry.extension = ravo::kAddFileExtension;
        const int32_t file = RavoOpenFile(bus->session(), bus->state(), &entry);
        if (file < 0) return file;
        const int32_t appended = RavoWriteAddFile(bus->session(), bus->state(), static_cast<int16_t>(file),
                                                  kAppendMode, 0, more.data(), kAppended);
        if (appended != kAppended) return appended;
        return RavoDoProgramJob(bus->session(), bus->state());
    };
    freshDevice();
    // The loop reads the statistics of the bus that is current at each step.
    for (auto _ : state) {
        state.PauseTiming();
        freshDevice();
        const auto before = bus->stats();
        state.ResumeTiming();
        meter.start(before);
        const int32_t result = job();
        meter.stop(bus->stats());
        if (result != 1) {
            state.SkipWithError(("job answered " + std::to_string(result)).c_str());
            break;
        }
    }
    bus.reset();
    meter.report(state);
}

}  // namespace

void RegisterJobScenarios(const RunOptions &options) {
    RunOptions fewer = options;
    fewer.fastIterations = std::min(options.fastIterations, 5);
    RegisterScenario("AddFileJob/100", fewer, AppendJob);
}

}  // namespace ravobench

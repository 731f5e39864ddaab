// Watching buses of 1, 8 and 64 devices as `ravo watch` does (a pass, the
// default interval, a pass...): how long after a device arrives on or
// leaves the virtual bus its event comes out of the watcher, and the share
// of the time the watching keeps the bus busy.
//
// Each iteration waits for a pass to end and changes the bus right then, at
// the start of the pause: the change waits the interval and is seen by the
// pass after it. (A change made while a pass runs may come after the pass
// looked at its part of the bus, and wait for one more pass.) Targets on
// port type 5 behind 1 ms: on a bus of 8 devices an event within 100 ms; on
// one of 64 within 1.3 x the pass of an unchanged bus plus the interval.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "device_images.h"
#include "ravo_client/session.h"
#include "ravo_client/watcher.h"
#include "scenario.h"

namespace ravobench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kEightDeviceMostMs = 100;
constexpr double kPassShare = 1.3;
// A pass of 64 devices through the serial driver behind 16 ms.
constexpr int kUnrunDevices = 64;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Serial numbers spread over the tree, as the search scenarios spread them.
uint64_t SpreadSerial(int i) { return 0x9E3779B97F4Aull * static_cast<uint64_t>(i + 1) & 0xFFFFFFFFFFFFull; }

trelsim::BusDescription BusOf(int devices) {
    trelsim::BusDescription description;
    for (int i = 0; i < devices; ++i) description.devices.push_back({BlankDevice(kRomOnlyFamily, SpreadSerial(i)), {}});
    return description;
}

// The watcher's loop in a thread of its own: what each pass took, and the
// events as they came out.
class WatchLoop {
  public:
    explicit WatchLoop(ravo_client::Session &session) : watcher_(session, ravo_client::WatchOptions{}) {
        thread_ = std::thread([this] { run(); });
    }
    ~WatchLoop() {
        stopping_ = true;
        thread_.join();
    }
    WatchLoop(const WatchLoop &) = delete;
    WatchLoop &operator=(const WatchLoop &) = delete;

    // Waits for the end of the next pass.
    void awaitPassEnd() {
        std::unique_lock<std::mutex> hold(mutex_);
        const long seen = passes_;
        changed_.wait(hold, [&] { return passes_ > seen || failed_; });
    }
    // Waits for an event of this kind on the device; when it came.
    Clock::time_point awaitEvent(ravo_client::WatchEventKind kind, const ravo_client::Rom &rom) {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            for (std::size_t i = 0; i < events_.size(); ++i) {
                if (events_[i].first.kind == kind && events_[i].first.device.rom == rom) {
                    const Clock::time_point when = events_[i].second;
                    events_.erase(events_.begin(), events_.begin() + static_cast<long>(i) + 1);
                    return when;
                }
            }
            if (failed_) return Clock::time_point{};
            changed_.wait(hold);
        }
    }
    bool failed() {
        std::lock_guard<std::mutex> hold(mutex_);
        return failed_;
    }
    // The mean pass of the bus as it stood, without events.
    double quietPassMs() {
        std::lock_guard<std::mutex> hold(mutex_);
        return quietPasses_ > 0 ? quietMs_ / static_cast<double>(quietPasses_) : 0;
    }
    // The share of the time spent in passes since the loop began.
    double busyShare() {
        std::lock_guard<std::mutex> hold(mutex_);
        const double total = Ms(Clock::now() - started_);
        return total > 0 ? busyMs_ / total : 0;
    }

  private:
    void run() {
        started_ = Clock::now();
        while (!stopping_) {
            const Clock::time_point before = Clock::now();
            std::vector<ravo_client::WatchEvent> events;
            try {
                events = watcher_.pass();
            } catch (const std::exception &) {
                std::lock_guard<std::mutex> hold(mutex_);
                failed_ = true;
                changed_.notify_all();
                return;
            }
            const Clock::time_point after = Clock::now();
            {
                std::lock_guard<std::mutex> hold(mutex_);
                busyMs_ += Ms(after - before);
                if (events.empty() && passes_ > 0) {
                    quietMs_ += Ms(after - before);
                    ++quietPasses_;
                }
                for (const ravo_client::WatchEvent &event : events) events_.push_back({event, after});
                ++passes_;
            }
            changed_.notify_all();
            std::this_thread::sleep_for(watcher_.options().interval);
        }
    }

    ravo_client::Watcher watcher_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<ravo_client::WatchEvent, Clock::time_point>> events_;
    long passes_ = 0;
    bool failed_ = false;
    Clock::time_point started_;
    double busyMs_ = 0, quietMs_ = 0;
    long quietPasses_ = 0;
};

ravo_client::Rom ClientRom(const trelsim::Rom &rom) {
    ravo_client::Rom out{};
    std::copy(rom.begin(), rom.end(), out.begin());
    return out;
}

std::string Verdict(const Variant &variant, int devices, double worstMs, double passMs, double share) {
    const double intervalMs = static_cast<double>(ravo_client::kDefaultWatchInterval.count());
    char text[200];
    std::snprintf(text, sizeof text, "worst %.1f ms, pass %.1f ms, bus %.0f%% busy", worstMs, passMs, share * 100);
    std::string verdict = text;
    if (variant.portType != kFastType || !variant.realtime || variant.latencyMs != 1 || devices == 1) return verdict;
    const double most = devices == 8 ? kEightDeviceMostMs : kPassShare * passMs + intervalMs;
    std::snprintf(text, sizeof text, " (target <=%.0f ms) %s", most, worstMs <= most ? "met" : "MISSED");
    return verdict + text;
}

// Arrivals (or departures) of one device on a bus of `devices` with it.
void EventLatency(benchmark::State &state, const Variant &variant, int devices, bool arrival) {
    const std::string name = "Watch/" + std::to_string(devices) + (arrival ? "/arrive" : "/leave");
    Meter meter(name, variant);
    // The watching runs in a thread of its own: the CPU of this one says nothing.
    meter.measureOtherProcesses();
    if (variant.portType == kSerialType && variant.latencyMs >= kSlowConverterMs && devices == kUnrunDevices) {
        const char *why = "not run: one pass takes about 200 s";
        meter.reportUnavailable(state, why);
        return state.SkipWithError(why);
    }
    // For an arrival the device is not there to begin with.
    trelsim::BusDescription description = BusOf(devices);
    const trelsim::DeviceDescription changing = description.devices.back();
    if (arrival) description.devices.pop_back();
    const ravo_client::Rom rom = ClientRom(changing.deviceSpec.rom);
    VirtualBus bus(description, variant);
    std::unique_ptr<ravo_client::Session> session;
    try {
        session = std::make_unique<ravo_client::Session>(ravo_client::PortChoice{1, variant.portType});
    } catch (const std::exception &error) {
        return state.SkipWithError(error.what());
    }
    WatchLoop loop(*session);
    loop.awaitPassEnd();
    using Kind = ravo_client::WatchEventKind;
    double worstMs = 0;
    bool changedBefore = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration's change undone, untimed.
        if (changedBefore && arrival) {
            bus.server().detach(changing.deviceSpec.rom);
            loop.awaitEvent(Kind::Left, rom);
        } else if (changedBefore) {
            bus.server().attach(changing);
            loop.awaitEvent(Kind::Arrived, rom);
        }
        changedBefore = true;
        loop.awaitPassEnd();
        state.ResumeTiming();
        meter.start(bus.stats());
        const Clock::time_point changed = Clock::now();
        if (arrival) bus.server().attach(changing);
        else bus.server().detach(changing.deviceSpec.rom);
        const Clock::time_point reported = loop.awaitEvent(arrival ? Kind::Arrived : Kind::Left, rom);
        meter.stop(bus.stats());
        if (loop.failed()) return state.SkipWithError("a pass failed");
        worstMs = std::max(worstMs, Ms(reported - changed));
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["pass_ms"] = loop.quietPassMs();
    state.counters["busy_pct"] = loop.busyShare() * 100;
    meter.report(state, Verdict(variant, devices, worstMs, loop.quietPassMs(), loop.busyShare()));
}

}  // namespace

void RegisterWatchScenarios(const RunOptions &options) {
    for (const int devices : {1, 8, 64}) {
        for (const bool arrival : {true, false}) {
            const std::string name = "Watch/" + std::to_string(devices) + (arrival ? "/arrive" : "/leave");
            const ScenarioBody body = [devices, arrival](benchmark::State &state, const Variant &variant) {
                EventLatency(state, variant, devices, arrival);
            };
            RegisterScenario(name, options, body, {kSlowConverterMs});
            RegisterOnActiveAdapter(name, options, body);
        }
    }
}

}  // namespace ravobench

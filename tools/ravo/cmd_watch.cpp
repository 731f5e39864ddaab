// watch: devices arriving and leaving, one line per event (JSON lines with
// --json), until SIGINT or SIGTERM, a count of lines or a time.
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "commands.h"
#include "errors.h"
#include "output.h"
#include "ravo_client/watcher.h"
#include "stop_request.h"

namespace ravo_tool {

namespace {

// One hour, 3,600,000 milliseconds.
constexpr int kMostIntervalMs = 3600 * 1000;

struct WatchArgs {
    int intervalMs = static_cast<int>(kDefaultWatchInterval.count());
    std::string family;
    bool alarm = false;
    long count = 0;       // 0: no end by count
    double timeout = 0;   // seconds; 0: no end by time
};

// "2027-01-05T10:00:00.123Z".
std::string TimeText(std::chrono::system_clock::time_point time) {
    // Cuts to whole milliseconds, then splits them: 1500 gives second 1 and the fraction ".500".
    // This counts on times from 1970 on, where the remainder lies between 0 and 999.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    // strftime returns the length without the terminator, so the fraction is written over that
    // terminator. The date and time take 19 characters and ".123Z" another 5, which with the final
    // null makes 25 of the 40 bytes.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

// The text line leaves out the time and the alarm state; only the JSON form carries them.
void PrintEvent(const WatchEvent &event, bool json, bool alarms) {
    const WatchedDevice &device = event.device;
    if (!json) {
        std::printf("%s %s %s %s\n", WatchEventName(event.kind), RomText(device.rom).c_str(),
                    HexByte(device.family).c_str(), device.description.c_str());
        return;
    }
    // The fields in the order a reader looks for them.
    nlohmann::ordered_json line = {{"event", WatchEventName(event.kind)},
                                   {"rom", RomText(device.rom)},
                                   {"family", HexByte(device.family)},
                                   {"description", device.description},
                                   {"time", TimeText(event.time)}};
    // Follows the --alarm option and not the kind of event, so with it each JSON line has the key,
    // arrivals and departures included.
    if (alarms) line["alarm"] = device.alarm;
    std::printf("%s\n", line.dump().c_str());
}

struct WatchPlan {
    WatchOptions options;
    // 0 stands for no limit.
    long count;
    std::optional<std::chrono::steady_clock::duration> timeout;
};

void Watch(Context &context, const WatchPlan &plan) {
    const bool json = context.options.json;
    // Lines as they come, and no document at the end.
    context.document = nullptr;
    SetJsonLines(json);
    const StopRequest stop;
    Watcher watcher(*context.session, plan.options);
    using Clock = std::chrono::steady_clock;
    // Fixed once before the first pass, so the time the passes take counts towards the timeout.
    // Without a timeout the end is the largest time point, which lets the comparisons below do
    // without a special case.
    const Clock::time_point end = plan.timeout ? Clock::now() + *plan.timeout : Clock::time_point::max();
    long printed = 0;
    while (!stop.requested()) {
        for (const WatchEvent &event : watcher.pass()) {
            PrintEvent(event, json, plan.options.alarm);
            // Counts before comparing, so printed is at least 1 here and a count of 0 never
            // matches. The return can fall in the middle of a pass: with a count of 3 and five
            // events, the last two are not printed.
            if (++printed == plan.count) return;
        }
        // Output nobody takes any more ends the watch; the tool reports it.
        if (!FlushOutput() || Clock::now() >= end) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // Sleeps no longer than the time left: with an interval of 1000 ms and 250 ms to go, it
        // waits 250 ms.
        stop.sleepFor(std::min(plan.options.interval, left));
        // Checked again after the sleep, as otherwise one more pass would start once the time is
        // up.
        if (Clock::now() >= end) return;
    }
}

Runner PrepareWatch(const WatchArgs &args) {
    WatchPlan plan{};
    plan.options.interval = std::chrono::milliseconds(args.intervalMs);
    // Parsed only when given, since an empty text is no family code but means that all families
    // are watched.
    if (!args.family.empty()) plan.options.family = ParseFamilyCode(args.family);
    plan.options.alarm = args.alarm;
    plan.count = args.count;
    // Stays empty without --timeout, whose default is 0. Fractions of a second count: 1.5 becomes
    // 1500 ms.
    if (args.timeout > 0)
        plan.timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(args.timeout));
    return [plan](Context &context) { Watch(context, plan); };
}

}  // namespace

void AddWatchCommand(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto args = std::make_shared<WatchArgs>();
    CLI::App *watch = app.add_subcommand(
        "watch", "Report devices arriving and leaving, one line each, the devices present at the start first");
    // 0 is allowed and makes the passes follow one another without a pause.
    watch->add_option("--interval", args->intervalMs,
                      "Pause between two passes of the bus, in milliseconds (default " +
                          std::to_string(kDefaultWatchInterval.count()) + ")")
        ->type_name("MS")
        ->check(CLI::Range(0, kMostIntervalMs).description(""));
    watch->add_option("--family", args->family, "Watch only the devices of this family, two hex digits")
        ->type_name("CODE");
    watch->add_flag("--alarm", args->alarm, "Also report devices starting and stopping to signal their alarm");
    // PositiveNumber refuses a 0 typed by the user, so the value 0 is left to mean that the option
    // was not given. The same holds for --timeout.
    watch->add_option("--count", args->count, "End after this many lines, those of the devices present included")
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
    watch->add_option("--timeout", args->timeout, "End after this many seconds")
        ->type_name("S")
        ->check(CLI::PositiveNumber.description(""));
    // Needs a session and leaves the remote flag false, because Watch hands context.session
    // straight to the watcher.
    commands.push_back({watch, true, [args] { return PrepareWatch(*args); }});
}

}  // namespace ravo_tool

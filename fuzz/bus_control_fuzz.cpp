// Fuzz target: the input is lines sent to the control of a served bus. Every
// line must be answered with one line of JSON, {"ok": true, ...} or
// {"error": "..."}, and a line refused must leave the bus as it was.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "guarded.h"
#include "sim/bus_control.h"

namespace {

// NVRAM, EPROM and a number-only device.
constexpr char kBus[] = R"({"devices": [{"rom": "0C102030405060", "memory": "08AA0000000001"},
    {"rom": "13665544332211"}, {"rom": "01ABCDEF012345", "alarm": true}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const trelsim::BusDescription bus = trelsim::ParseBusDescription(kBus, "fuzz bus");
    trelsim::Server server(bus);
    trelsim::BusControl control(server, [] { return std::string("/fuzz/saved.json"); });
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string before = trelsim::FormatBusDescription(server.snapshot());
        const std::string answer = control.answer(input.substr(start, end - start));
        if (answer.find('\n') != std::string::npos) fuzz::Broken("an answer of more than one line");
        const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
        if (!parsed.is_object() || parsed.contains("ok") == parsed.contains("error"))
            fuzz::Broken("an answer that is neither ok nor an error");
        if (parsed.contains("error") && trelsim::FormatBusDescription(server.snapshot()) != before)
            fuzz::Broken("a refused line changed the bus");
        start = end + 1;
    }
    return 0;
}

#include "sim/bus_control.h"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "sim/description_text.h"

namespace trelsim {

namespace {

using nlohmann::json;
using Answer = nlohmann::ordered_json;  // "ok" first

// Every key but "op" must be one the operation takes.
void CheckKeys(const json &request, std::initializer_list<const char *> known) {
    for (const auto &item : request.items()) {
        if (item.key() == "op") continue;
        bool found = false;
        for (const char *key : known) found = found || item.key() == key;
        if (!found) throw DescriptionError(Excerpt(item.key()) + ": unknown key");
    }
}

const json &Field(const json &request, const char *name) {
    if (!request.contains(name)) throw DescriptionError(std::string(name) + ": missing");
    return request[name];
}

bool Flag(const json &request, const char *name) {
    const json &value = Field(request, name);
    if (!value.is_boolean()) throw DescriptionError(std::string(name) + ": must be true or false");
    return value.get<bool>();
}

std::string Line(const Answer &answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer Ok() { return Answer{{"ok", true}}; }

}  // namespace

std::string BusControl::answer(const std::string &line) {
    try {
        if (line.size() > kMaxControlLine)
            throw DescriptionError("line: longer than " + std::to_string(kMaxControlLine) + " bytes");
        const json request = ParseDescriptionJson(line, "");
        if (!request.is_object()) throw DescriptionError("a request must be a JSON object");
        const json &op = Field(request, "op");
        if (!op.is_string()) throw DescriptionError("op: must be a string");
        const std::string name = op.get<std::string>();
        Answer answer = Ok();
        if (name == "attach") {
            CheckKeys(request, {"device"});
            const DeviceDescription device = ParseDeviceDescription(Field(request, "device"), "device");
            server_.attach(device);
            answer["rom"] = RomText(device.deviceSpec.rom);
        } else if (name == "detach") {
            CheckKeys(request, {"rom"});
            const Rom rom = ParseRom(Field(request, "rom"), "rom");
            if (!server_.detach(rom)) throw DescriptionError("rom: no device " + RomText(rom) + " on the bus");
            answer["rom"] = RomText(rom);
        } else if (name == "alarm") {
            CheckKeys(request, {"rom", "on"});
            const Rom rom = ParseRom(Field(request, "rom"), "rom");
            const bool on = Flag(request, "on");
            if (!server_.setAlarm(rom, on)) throw DescriptionError("rom: no device " + RomText(rom) + " on the bus");
            answer["rom"] = RomText(rom);
            answer["alarm"] = on;
        } else if (name == "save") {
            CheckKeys(request, {});
            const std::string path = save_ ? save_() : "";
            if (path.empty()) throw DescriptionError("save: this bus has no file to save to (trelsim runs without --save)");
            answer["path"] = path;
        } else if (name == "devices") {
            CheckKeys(request, {});
            answer["devices"] = Answer::array();
            for (const DeviceDescription &device : server_.snapshot().devices)
                answer["devices"].push_back({{"rom", RomText(device.deviceSpec.rom)}, {"alarm", device.deviceSpec.alarm}});
        } else {
            throw DescriptionError("op: unknown operation \"" + Excerpt(name) + "\"");
        }
        return Line(answer);
    } catch (const std::exception &error) {
        return Line(Answer{{"error", error.what()}});
    }
}

}  // namespace trelsim

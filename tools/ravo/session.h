// One session on a port with the tool's state buffer, and the device-level
// steps every command shares: search, make a device current, look up its
// family, change to a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_path.h"
#include "ravoapi.h"
#include "rom_text.h"

namespace ravo_tool {

// The port types the tool knows by name: the design's serial driver and the
// fast serial driver, which also programs EPROM packets.
constexpr int kPortTypeFast = 5;
constexpr int kPortTypeNotGiven = -1;

struct PortChoice {
    int port = 1;
    int type = kPortTypeNotGiven;  // ChoosePortType settles it
};

// The given type; without one, the fast driver's type when its module loads,
// else the serial driver's.
int ChoosePortType(int given);

// "ravoser" or "ravoact" for the port types whose driver module the tool
// knows, else "port type N".
std::string DriverNameOf(int type);

enum class SearchKind { All, Alarm, Family };

class Session {
  public:
    // Starts the session; a port that cannot be opened, or on which no
    // adapter answers, fails with the cause named. `portName`, when not
    // empty, names the port in messages instead of its path.
    explicit Session(const PortChoice &choice, const std::string &portName = "");
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int32_t handle() const { return handle_; }
    void *state() { return state_.data(); }

    // The devices the search finds, with its progress shown.
    std::vector<Rom> search(SearchKind kind, uint8_t family = 0);
    // Finds the device the pattern names on the bus and makes it current;
    // fails when no device matches.
    Rom selectMatching(const std::string &pattern);
    void makeCurrent(const Rom &rom);
    // The device made current last, if any.
    const std::optional<Rom> &current() const { return current_; }
    // Whether the current device still answers on the bus.
    bool currentAnswers();

    RavoFamilySpec familySpec(const Rom &rom);
    RavoFamilyProperties familyProperties(const Rom &rom);
    void changeDirectory(const std::vector<Name> &directories, const std::string &pathText);

  private:
    int32_t handle_ = 0;
    std::vector<uint8_t> state_;
    std::optional<Rom> current_;
};

bool IsEpromType(int memoryType);

// "NVRAM", "EPROM, CRC-16" and so on: what memory type n is.
const char *MemoryTypeText(int type);

}  // namespace ravo_tool

// One session on a port with its own state buffer, and the device-level
// steps every front end shares: start (naming the cause when the port
// cannot be used), search, selection of the device an argument names, the
// family of the current device, the current directory, and the cause of a
// failure that the bus shows afterwards (a device that left).
//
// Callers rely on:
// - A search lists each device once: the library's search visits every
//   device once per round, so a number found again ends the list.
// - A whole registration number is selected directly, after one targeted
//   pass of the bus confirms the device answers; a prefix searches the bus.
//   Either way, a device that is not there fails as NoSuchDevice.
// - One thread uses a Session at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ravo_client/device_path.h"
#include "ravo_client/errors.h"
#include "ravo_client/progress.h"
#include "ravo_client/rom_numbers.h"
#include "ravoapi.h"

namespace ravo_client {

constexpr int kPortTypeNotGiven = -1;

struct PortChoice {
    int port = 1;
    int type = kPortTypeNotGiven;  // DefaultPortType() when not given
};

// The given type, or DefaultPortType() when none is given.
int ChoosePortType(int given);

enum class SearchKind { All, Alarm, Family };

// The devices a search of the bus finds, in search order, through this
// state buffer of a session on the port: each once, as a search visits
// every device once per round, so a number found again ends the list. A
// pass that fails part way ends it too. Throws OperationFailed for a
// failure code. `step`, when given, counts the devices found.
std::vector<Rom> ListBus(int32_t handle, void *state, SearchKind kind, uint8_t family = 0,
                         ProgressStep *step = nullptr);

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
    int portType() const { return portType_; }

    // Where the operations of this session report their progress.
    ProgressObserver &progress() const { return *progress_; }
    void setProgress(ProgressObserver &observer) { progress_ = &observer; }

    // The devices the search finds, in search order.
    std::vector<Rom> search(SearchKind kind, uint8_t family = 0);
    // Makes the device the pattern (ParseRomPattern) names current.
    Rom select(const std::string &pattern);
    void makeCurrent(const Rom &rom);
    // The device made current last, if any.
    const std::optional<Rom> &current() const { return current_; }
    // Whether the current device still answers on the bus.
    bool currentAnswers();

    // The family of the current device; OperationFailed for a family the
    // table does not know.
    RavoFamilySpec familySpec();
    RavoFamilyProperties familyProperties();

    void changeDirectory(const std::vector<Name> &directories, const std::string &pathText);

    // Clears the library's state of this session, which ends a program job
    // still open and forgets the current directory; the current device
    // stays current. Never throws.
    void discardState() noexcept;

    // Names the cause of a failure where the bus and the device show it:
    // the current device left the bus, holds no file structure or cannot
    // hold one; a directory not found. A failure that names its cause
    // already is left as it is.
    void explain(OperationFailed &failure);

  private:
    std::string currentText() const;

    int32_t handle_ = 0;
    int portType_ = 0;
    std::vector<uint8_t> state_;
    std::optional<Rom> current_;
    ProgressObserver *progress_;
};

}  // namespace ravo_client

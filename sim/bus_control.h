// The control of a served bus, one request a line (what the control socket
// of sim/control_socket.h carries). A request is a JSON object with "op":
//
//   {"op": "attach", "device": {...}}      a device as the bus file gives one
//   {"op": "detach", "rom": "..."}         16 hex digits, or 14 and its CRC-8
//   {"op": "alarm", "rom": "...", "on": true}
//   {"op": "save"}                         write the bus file now
//   {"op": "devices"}                      list the devices
//
// Each is answered by one line: {"ok": true, ...} or {"error": "..."}, the
// error naming the field at fault. A request that is refused changes nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "sim/server.h"

namespace trelsim {

// Longest request line taken; a longer one is answered with an error.
constexpr std::size_t kMaxControlLine = 64 * 1024;

// Writes the bus file now and returns its path; throws DescriptionError.
// Empty when the bus has no file to write (trelsim without --save).
using SaveNow = std::function<std::string()>;

class BusControl {
  public:
    BusControl(Server &server, SaveNow save) : server_(server), save_(std::move(save)) {}

    // The answer to one request line (without its end of line), itself one
    // line without its end.
    std::string answer(const std::string &line);

  private:
    Server &server_;
    SaveNow save_;
};

}  // namespace trelsim

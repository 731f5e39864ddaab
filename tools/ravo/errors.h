// The two ways a command ends early: bad usage (exit status 2, nothing done
// on a device) and an operation that failed on the bus or a device (the
// client's OperationFailed, exit status 1).
#pragma once

#include <stdexcept>

#include "client.h"

namespace ravo_tool {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ravo_tool

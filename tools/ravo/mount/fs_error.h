// Failures of the mount's operations as the kernel takes them: an errno.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "errors.h"

namespace ravo_tool {

class FsError : public std::runtime_error {
  public:
    // message: what goes to the log; empty for failures that need no word.
    explicit FsError(int error, const std::string &message = "") : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

  private:
    int error_;
};

// The errno for a result code of the file structure and program jobs; EIO
// for every failure of the bus or the device.
int ErrnoOfResult(int32_t code);

// "WHAT failed: CAUSE (CODE)", in the words the tool prints for the failure.
std::string FailureText(const OperationFailed &failed);

}  // namespace ravo_tool

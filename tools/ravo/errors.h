// The two ways a command ends early: bad usage (exit status 2, nothing done on
// a device) and an operation of the library that failed (exit status 1).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ravo_tool {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `what` names the operation in words ("opening /DATA.1"); `code` is the
// library's result; `cause`, when the tool knows better than the code's
// text why the operation failed, says so.
class OperationFailed : public std::runtime_error {
  public:
    OperationFailed(const std::string &what, int32_t code, const char *cause = nullptr)
        : std::runtime_error(what), code_(code), cause_(cause) {}
    int32_t code() const { return code_; }
    const char *cause() const { return cause_; }

  private:
    int32_t code_;
    const char *cause_;
};

// Returns result when it is at least `lowest`, else throws OperationFailed.
inline int32_t Require(int32_t result, const std::string &what, int32_t lowest = 0) {
    if (result < lowest) throw OperationFailed(what, result);
    return result;
}

}  // namespace ravo_tool

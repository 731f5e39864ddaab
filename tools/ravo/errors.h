// The two ways a command ends early: bad usage (exit status 2, nothing done on
// a device) and an operation that failed on the bus or a device (exit status 1).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "result_texts.h"

namespace ravo_tool {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `what` names the operation in words ("opening /DATA.1"); `code` is the
// library's result, absent for a refusal of the tool's own; `layer` says
// which meaning of the code applies; `cause`, when the tool knows better
// than the code's meaning why the operation failed, says so.
class OperationFailed : public std::runtime_error {
  public:
    OperationFailed(const std::string &what, int32_t code, std::string cause = {}, Layer layer = Layer::Any)
        : std::runtime_error(what), code_(code), cause_(std::move(cause)), layer_(layer) {}
    OperationFailed(const std::string &what, int32_t code, Layer layer) : OperationFailed(what, code, {}, layer) {}
    // A refusal the tool makes itself after looking at the bus or a device.
    static OperationFailed Refusal(const std::string &what, std::string cause) {
        OperationFailed refusal(what, 0, std::move(cause));
        refusal.code_.reset();
        return refusal;
    }

    bool hasCode() const { return code_.has_value(); }
    // The library's result; 0 for a refusal of the tool's own.
    int32_t code() const { return code_.value_or(0); }
    Layer layer() const { return layer_; }
    const std::string &cause() const { return cause_; }
    void setCause(std::string cause) { cause_ = std::move(cause); }
    // The cause where the tool found one, else the code's meaning in its layer.
    std::string causeText() const { return !cause_.empty() || !code_ ? cause_ : MeaningOf(*code_, layer_); }

  private:
    std::optional<int32_t> code_;
    std::string cause_;
    Layer layer_;
};

// Returns result when it is at least `lowest`, else throws OperationFailed.
inline int32_t Require(int32_t result, const std::string &what, int32_t lowest = 0, Layer layer = Layer::Any) {
    if (result < lowest) throw OperationFailed(what, result, layer);
    return result;
}

// The same for an operation of the file structure, whose codes have its meanings.
inline int32_t RequireFiles(int32_t result, const std::string &what, int32_t lowest = 0) {
    return Require(result, what, lowest, Layer::Files);
}

}  // namespace ravo_tool

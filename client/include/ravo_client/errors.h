// Failures as every front end reports them. A failure is a result code of
// the library together with the layer that answered it, or a cause the
// client found itself; either gives one category (not found, exists, no
// space, no device, a device that left, a bus error...) and one cause text.
// The mount's errno, the tool's exit status and the Python package's error
// classes are derived from the category, so the three cannot disagree.
//
// Callers rely on:
// - CategoryOf never answers Category::None for a negative code.
// - An argument the client refuses before any device is touched raises
//   ArgumentRefused, whose category is BadArgument or TooLong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ravo_client/result_texts.h"

namespace ravo_client {

enum class Category {
    None,           // not a failure
    NotFound,       // no such file, directory or page
    Exists,         // the name is taken
    NoSpace,        // not enough free pages
    Protected,      // the file's attribute protects it
    NotEmpty,       // the directory still holds entries
    NotFormatted,   // no readable file structure
    NoDevice,       // no such device on the bus
    DeviceLeft,     // the device no longer answers
    BusError,       // the port, the adapter or a transfer failed
    Unsupported,    // the memory type, the family or the driver cannot do it
    BadArgument,    // a name, an extension, a path or a value the structure cannot take
    TooLong,        // a name or a path longer than the structure takes
    ReadOnly,       // an EPROM change outside a program job
    Terminated,     // the add-file cannot grow any more
    SessionLost,    // the session is no longer valid (another one took the port)
    ProgramFailed,  // the program job failed
    DeviceChanged,  // another program changed the device since the job read it; nothing was programmed
    Other,
};

// "notFound", "exists" ...: the category's name in JSON and in the Python package.
const char *CategoryName(Category category);

// The category of code where layer answered it.
Category CategoryOf(int32_t code, Layer layer);

// The category of a failure the client names by its cause.
Category CategoryOf(Cause cause);

// The rules behind CategoryOf, for the generated lists: the layer's own
// rule where it has one, else the rule of Layer::Any.
struct CategoryRule {
    Layer layer;
    int32_t code;
    Category category;
};
const CategoryRule *CategoryRules(std::size_t *count);

// `what` names the operation in words ("opening /DATA.1"); `code` is the
// library's result, absent for a refusal of the client's own; `layer` says
// which meaning of the code applies; `cause`, when the client knows better
// than the code's meaning why the operation failed, says so.
class OperationFailed : public std::runtime_error {
  public:
    OperationFailed(const std::string &what, int32_t code, std::string cause = {}, Layer layer = Layer::Any);
    OperationFailed(const std::string &what, int32_t code, Layer layer) : OperationFailed(what, code, {}, layer) {}
    // A refusal the client makes itself after looking at the bus or a device.
    static OperationFailed Refusal(const std::string &what, Cause cause, const Fields &fields = {});
    // A failure that another process (a gateway) reported as its code, its
    // category and its cause text.
    static OperationFailed Reported(const std::string &what, std::optional<int32_t> code, Category category,
                                    const std::string &causeText);

    bool hasCode() const { return code_.has_value(); }
    // The library's result; 0 for a refusal of the client's own.
    int32_t code() const { return code_.value_or(0); }
    Layer layer() const { return layer_; }
    Category category() const { return category_; }
    const std::string &cause() const { return cause_; }
    // The cause where the client found one, else the code's meaning in its layer.
    std::string causeText() const;
    // Names the cause found after the failure, and the category it gives.
    void explain(Cause cause, const Fields &fields = {});

  private:
    std::optional<int32_t> code_;
    std::string cause_;
    Layer layer_;
    Category category_;
};

// An argument refused before any device is touched; what() is the text of
// its cause.
class ArgumentRefused : public std::invalid_argument {
  public:
    ArgumentRefused(Cause cause, const Fields &fields);

    Cause cause() const { return cause_; }
    Category category() const { return CategoryOf(cause_); }
    // The library's code for the same fault (RAVO_E_NAME, RAVO_E_TOO_DEEP),
    // 0 where it has none.
    int32_t code() const;

  private:
    Cause cause_;
};

// "WHAT failed: CAUSE (CODE)": the line every front end shows for a
// failure; the code where it adds to the cause (a failure code, or the code
// whose meaning the cause is).
std::string FailureText(const OperationFailed &failure);

// Returns result when it is at least `lowest`, else throws OperationFailed.
int32_t Require(int32_t result, const std::string &what, int32_t lowest = 0, Layer layer = Layer::Any);

// The same for an operation of the file structure, whose codes have its meanings.
inline int32_t RequireFiles(int32_t result, const std::string &what, int32_t lowest = 0) {
    return Require(result, what, lowest, Layer::Files);
}

}  // namespace ravo_client

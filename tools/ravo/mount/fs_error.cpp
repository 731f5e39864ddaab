#include "fs_error.h"

#include <cerrno>

#include "ravoapi.h"

namespace ravo_tool {

int ErrnoOfResult(int32_t code) {
    switch (code) {
    case RAVO_E_ADDRESS:  // name not in the directory
    case RAVO_E_PATH:
        return ENOENT;
    case RAVO_E_CHECK:  // name already exists
        return EEXIST;
    case RAVO_E_REDIRECTED:  // not enough free pages
    case RAVO_E_PLACEMENT:
        return ENOSPC;
    case RAVO_E_NAME:
    case RAVO_E_FAMILY:  // extension the device's memory type cannot hold
        return EINVAL;
    case RAVO_E_PROTECTED:
        return EACCES;
    case RAVO_E_NOT_EMPTY:
        return ENOTEMPTY;
    case RAVO_E_TOO_DEEP:
        return ENAMETOOLONG;
    case RAVO_E_NO_JOB:
        return EROFS;
    case RAVO_E_TERMINATED:
        return EPERM;
    default:
        return EIO;
    }
}

std::string FailureText(const OperationFailed &failed) {
    std::string text = std::string(failed.what()) + " failed: " + failed.causeText();
    // The code where it adds to the text, as the tool shows it.
    if (failed.hasCode() && (failed.code() < 0 || failed.cause().empty())) text += " (" + std::to_string(failed.code()) + ")";
    return text;
}

}  // namespace ravo_tool

/*
 * Turns a kind of failure into a positive errno through a single switch; Category::None gives 0.
 */
#include "fs_error.h"

#include <cerrno>

namespace ravo_mount {

int ErrnoOf(Category category) {
    switch (category) {
    case Category::None:
        return 0;
    case Category::NotFound:
    case Category::NoDevice:
    case Category::DeviceLeft:
        return ENOENT;
    case Category::Exists:
        return EEXIST;
    case Category::NoSpace:
        return ENOSPC;
    case Category::Protected:
        return EACCES;
    case Category::NotEmpty:
        return ENOTEMPTY;
    case Category::BadArgument:
        return EINVAL;
    case Category::TooLong:
        return ENAMETOOLONG;
    case Category::ReadOnly:
        return EROFS;
    case Category::Terminated:
        return EPERM;
    case Category::Unsupported:
        return EOPNOTSUPP;
    case Category::DeviceChanged:
        return ESTALE;
    // These kinds leave the switch and share the EIO after it, as does a value outside the
    // enumeration. Without a default label, compilers can warn when a new category is not handled
    // here.
    case Category::NotFormatted:
    case Category::BusError:
    case Category::SessionLost:
    case Category::ProgramFailed:
    case Category::Other:
        break;
    }
    return EIO;
}

}  // namespace ravo_mount

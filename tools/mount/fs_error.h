// Failures of the mount's operations as the kernel takes them: an errno,
// derived from the client's kind of failure (errors.h), so that the mount
// answers a failure the way the tool and the Python package name it.
#pragma once

#include <stdexcept>
#include <string>

#include "ravo_client/errors.h"

namespace ravo_mount {

using ravo_client::Category;

class FsError : public std::runtime_error {
  public:
    // message: what goes to the log; empty for failures that need no word.
    explicit FsError(int error, const std::string &message = "") : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

  private:
    int error_;
};

// The errno of a kind of failure: ENOENT for what is not there (a device
// that left included), EEXIST, ENOSPC, EACCES for a protected file,
// ENOTEMPTY, EINVAL and ENAMETOOLONG for what the structure cannot take,
// EROFS, EPERM for an add-file that cannot grow, EOPNOTSUPP for what the
// device or the port cannot do, ESTALE for a device another program changed
// meanwhile, and EIO for the bus, a damaged or missing structure and the rest.
int ErrnoOf(Category category);

}  // namespace ravo_mount

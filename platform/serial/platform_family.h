// Which family of operating system the driver runs on, as the reset method
// choice asks it.
#pragma once

#include <cstdint>

namespace ravo::platform::serial {

// Platform ids as the version query reports them.
constexpr uint32_t kPlatformNtFamily = 2;
constexpr uint32_t kPlatformCe = 3;

// Our Linux layer answers as the NT family does.
inline uint32_t PlatformFamilyId() { return kPlatformNtFamily; }

}  // namespace ravo::platform::serial

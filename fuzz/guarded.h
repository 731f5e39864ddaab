// Caller buffers fenced by guard bytes on both sides, checked after every
// use: a library write outside a caller's buffer aborts the fuzz run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardLength = 64;

class Guarded {
  public:
    explicit Guarded(size_t size, uint8_t fill = 0) : size_(size), bytes_(size + 2 * kGuardLength, kGuardByte) {
        std::memset(data(), fill, size);
    }
    uint8_t *data() { return bytes_.data() + kGuardLength; }
    size_t size() const { return size_; }

    // Aborts when a byte outside the buffer changed.
    void check(const char *what) const {
        for (size_t i = 0; i < kGuardLength; ++i) {
            if (bytes_[i] != kGuardByte || bytes_[kGuardLength + size_ + i] != kGuardByte) {
                std::fprintf(stderr, "write outside the caller's %s\n", what);
                std::abort();
            }
        }
    }

  private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

// Aborts with a message: a promise of the library was broken.
[[noreturn]] inline void Broken(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace fuzz

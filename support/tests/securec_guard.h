// A destination buffer with guard bytes on both sides, for the securec tests:
// every call under test gets the stated size of the middle part only, and the
// guards must come back untouched.
#ifndef SUPPORT_TESTS_SECUREC_GUARD_H
#define SUPPORT_TESTS_SECUREC_GUARD_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace securec_test {

template <typename T = char>
class Guarded {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr unsigned char kGuardByte = 0xA5;

  // `size` elements, each byte filled with `fill`.
  explicit Guarded(size_t size, unsigned char fill = 0xEE)
      : size_(size), bytes_((size + 2 * kGuard) * sizeof(T), kGuardByte) {
    std::memset(bytes_.data() + kGuard * sizeof(T), fill, size * sizeof(T));
  }

  T* data() { return reinterpret_cast<T*>(bytes_.data()) + kGuard; }
  size_t size() const { return size_; }

  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard * sizeof(T); ++i) {
      if (bytes_[i] != kGuardByte) return false;
      if (bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }

  // Every byte of the destination equals b.
  bool AllBytes(unsigned char b) const {
    for (size_t i = 0; i < size_ * sizeof(T); ++i) {
      if (bytes_[kGuard * sizeof(T) + i] != b) return false;
    }
    return true;
  }

  std::string Text() { return std::string(reinterpret_cast<char*>(data())); }

 private:
  size_t size_;
  std::vector<unsigned char> bytes_;
};

}  // namespace securec_test

#endif  // SUPPORT_TESTS_SECUREC_GUARD_H

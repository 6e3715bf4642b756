// Helpers shared by the H.264 encoder's tests: random sample buffers and
// buffers with guard bytes on both sides that reveal writes out of bounds.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_TEST_UTIL_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qz264e_test {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// n bytes with kGuard guard bytes before and after.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t n) : n_(n), bytes_(n + 2 * kGuard, kGuardByte) {}
  uint8_t* get() { return bytes_.data() + kGuard; }
  const uint8_t* get() const { return bytes_.data() + kGuard; }
  size_t size() const { return n_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  bool SameAs(const GuardedBytes& o) const {
    return n_ == o.n_ && std::memcmp(get(), o.get(), n_) == 0;
  }

 private:
  size_t n_;
  std::vector<uint8_t> bytes_;
};

// A guarded array of n values of T.
template <typename T>
class Guarded {
 public:
  explicit Guarded(size_t n) : raw_(n * sizeof(T)) {}
  T* get() { return reinterpret_cast<T*>(raw_.get()); }
  const T* get() const { return reinterpret_cast<const T*>(raw_.get()); }
  bool GuardsIntact() const { return raw_.GuardsIntact(); }
  bool SameAs(const Guarded& o) const { return raw_.SameAs(o.raw_); }
  void Fill(const T* v, size_t n) { std::memcpy(get(), v, n * sizeof(T)); }

 private:
  GuardedBytes raw_;
};

class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  int32_t Uniform(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(gen_);
  }
  uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }
  void FillBytes(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = Byte();
  }
  // Samples near a random base: the small differences of real residuals.
  void FillNear(uint8_t* p, size_t n, int32_t spread) {
    const int32_t base = Uniform(spread, 255 - spread);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(base + Uniform(-spread, spread));
  }

 private:
  std::mt19937 gen_;
};

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_TEST_UTIL_H

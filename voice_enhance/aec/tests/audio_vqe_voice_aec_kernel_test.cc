// Checker of the echo canceller's kernel family: every NEON entry against
// the plain one, bit for bit, on random and edge inputs, with guard bytes
// around each output to catch writes out of bounds (bench/vqe_aec_bench
// times both).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

constexpr size_t kGuardFloats = 16;
constexpr uint8_t kGuardByte = 0xCD;

// n floats with guard bytes on each side.
class Guarded {
 public:
  explicit Guarded(size_t n) : n_(n), bytes_((n + 2 * kGuardFloats) * 4, kGuardByte) {}
  float* get() { return reinterpret_cast<float*>(bytes_.data()) + kGuardFloats; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardFloats * 4; ++i) {
      if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  bool SameBits(Guarded& o) {
    return GuardsIntact() && o.GuardsIntact() && std::memcmp(get(), o.get(), n_ * 4) == 0;
  }

 private:
  size_t n_;
  std::vector<uint8_t> bytes_;
};

using Kernel = void (*)(const float*, const float*, float*, uint32_t);

std::vector<float> Input(size_t n, int kind, std::mt19937& rng) {
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = g(rng); break;
      case 1: v[i] = g(rng) * 1e7f; break;  // full-scale spectra
      case 2: v[i] = 0.0f; break;
      default: v[i] = (i % 3 == 0) ? std::numeric_limits<float>::denorm_min() : -g(rng) * 1e-20f; break;
    }
  }
  return v;
}

TEST(AecKernelChecker, NeonMatchesPlainBitForBit) {
  const AudioVqeVoiceAecKernelTable& plain = AudioVqeVoiceKernelsPlain().aec;
  const AudioVqeVoiceAecKernelTable& neon = AudioVqeVoiceKernelsNeon().aec;
  const struct {
    const char* name;
    Kernel plain, neon;
  } entries[] = {{"complexMulAcc", plain.complexMulAcc, neon.complexMulAcc},
                 {"conjMulAcc", plain.conjMulAcc, neon.conjMulAcc}};
  std::mt19937 rng(2024);
  for (const auto& e : entries) {
    ASSERT_NE(e.neon, nullptr) << e.name;
    for (uint32_t bins : {4u, 8u, 7u, 256u, 512u, 513u}) {
      for (int kind = 0; kind < 4; ++kind) {
        const std::vector<float> a = Input(2 * bins, kind, rng);
        const std::vector<float> b = Input(2 * bins, (kind + 1) % 4, rng);
        const std::vector<float> acc = Input(2 * bins, kind, rng);
        Guarded p(2 * bins), q(2 * bins);
        std::memcpy(p.get(), acc.data(), acc.size() * 4);
        std::memcpy(q.get(), acc.data(), acc.size() * 4);
        e.plain(a.data(), b.data(), p.get(), bins);
        e.neon(a.data(), b.data(), q.get(), bins);
        EXPECT_TRUE(q.GuardsIntact()) << e.name << " wrote outside " << bins << " bins";
        EXPECT_TRUE(p.SameBits(q)) << e.name << ", " << bins << " bins, input kind " << kind;
      }
    }
  }
}

TEST(AecKernelChecker, PlainComputesTheComplexProducts) {
  const AudioVqeVoiceAecKernelTable& k = AudioVqeVoiceKernelsPlain().aec;
  const float w[8] = {1, 2, 0, 1, 3, 0, -1, -1};
  const float x[8] = {3, 4, 2, 0, 0, 1, 1, -1};
  float y[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  k.complexMulAcc(w, x, y, 4);
  const float wantY[8] = {1 + (3 - 8), 1 + (4 + 6), 1 + 0, 1 + 2, 1 + 0, 1 + 3, 1 + (-1 - 1), 1 + (1 - 1)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i], wantY[i]) << "complexMulAcc " << i;
  float v[8] = {};
  k.conjMulAcc(w, x, v, 4);
  const float wantV[8] = {3 + 8, 6 - 4, 0, 2, 0, -3, -1 + 1, -1 - 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], wantV[i]) << "conjMulAcc " << i;
}

}  // namespace

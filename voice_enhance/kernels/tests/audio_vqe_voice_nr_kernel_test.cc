// Checker of the noise reduction gain kernels: every entry of every vector
// table the processor can run (NEON, emulated off ARM; AVX2) against the
// plain one, bit for bit, on random and edge inputs (negative, zero, huge
// and tiny SNRs, counts that leave a tail), with guard bytes around each
// output; and the plain entries against their definitions (bench/vqe_nr_bench
// times them). A table the processor cannot run is reported as skipped.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace audio_vqe_voice_nr_kernel_test {
namespace {

// Sixteen floats are 64 bytes, or two AVX2 registers, so a full-width store that starts at the end
// of the data still lands in the guard.
constexpr size_t kGuardFloats = 16;
constexpr uint8_t kGuardByte = 0xA5;

// A buffer of n floats between two guard zones. Kernels write through get(), and the guards then
// tell whether they strayed outside.
class Guarded {
 public:
  // The data area is filled with the guard byte too, so two buffers start out identical and a bin
  // that one kernel forgets to write shows up as a difference.
  explicit Guarded(size_t n) : n_(n), bytes_((n + 2 * kGuardFloats) * 4, kGuardByte) {}
  float* get() { return reinterpret_cast<float*>(bytes_.data()) + kGuardFloats; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardFloats * 4; ++i) {
      // One index walks the front guard forwards and the back guard backwards.
      if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  bool SameBits(Guarded& o) {
    // memcmp tells -0 from 0 and accepts equal NaN bits, neither of which a float comparison would
    // do.
    return GuardsIntact() && o.GuardsIntact() && std::memcmp(get(), o.get(), n_ * 4) == 0;
  }

 private:
  size_t n_;
  std::vector<uint8_t> bytes_;
};

// Draws n SNRs of one kind. The sequence depends on the state of rng, so adding a call changes the
// inputs of later ones.
std::vector<float> Snr(size_t n, int kind, std::mt19937& rng) {
  std::exponential_distribution<float> e(1.0f);
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = e(rng); break;                          // typical SNRs
      case 1: v[i] = e(rng) * 1e30f; break;                  // huge
      case 2: v[i] = (i % 2) ? 0.0f : -0.5f * e(rng); break;  // zero and negative
      default: v[i] = (i % 3 == 0) ? std::numeric_limits<float>::denorm_min() : g(rng) * 1e-30f; break;
    }
  }
  return v;
}

struct Tier {
  const char* name;
  // Processor features the table requires; 0 asks for none.
  uint32_t needs;
  const AudioVqeVoiceKernelTables& (*table)();
};

const Tier kTiers[] = {
    {"neon", 0u, AudioVqeVoiceKernelsNeon},
    {"avx2", rtc_simd::kSimdAvx2, AudioVqeVoiceKernelsAvx2},
};

class NrKernelChecker : public ::testing::TestWithParam<Tier> {
 protected:
  void SetUp() override {
    if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), GetParam().needs)) {
      // Skipping in SetUp keeps the test body from running, so no unsupported instruction is
      // reached.
      GTEST_SKIP() << "noise reduction kernels: " << GetParam().name
                   << " skipped, the processor lacks it";
    }
  }
};

TEST_P(NrKernelChecker, MatchesPlainBitForBit) {
  const AudioVqeVoiceNrKernelTable& plain = AudioVqeVoiceKernelsPlain().nr;
  const AudioVqeVoiceNrKernelTable& neon = GetParam().table().nr;
  // A fatal assertion ends the test before a null entry could be called.
  ASSERT_NE(neon.wienerGain, nullptr);
  ASSERT_NE(neon.applyGain, nullptr);
  std::mt19937 rng(77);
  // The counts sit at and around multiples of four and eight: 7 is all tail for AVX2, 8 has none,
  // and 257 leaves one bin.
  for (uint32_t bins : {1u, 4u, 7u, 8u, 9u, 15u, 256u, 257u, 512u, 513u}) {
    for (int kind = 0; kind < 4; ++kind) {
      const std::vector<float> xi = Snr(bins, kind, rng);
      // With a floor of 0, tiny gains stay visible that the higher floors would cover up.
      for (float floor : {0.0316f, 0.1f, 0.0f}) {
        Guarded p(bins), q(bins);
        plain.wienerGain(xi.data(), floor, p.get(), bins);
        neon.wienerGain(xi.data(), floor, q.get(), bins);
        EXPECT_TRUE(q.GuardsIntact()) << "wienerGain wrote outside " << bins << " bins";
        EXPECT_TRUE(p.SameBits(q)) << "wienerGain, " << bins << " bins, kind " << kind;
      }
      std::normal_distribution<float> g(0.0f, kind == 1 ? 1e7f : 1.0f);
      Guarded p(2 * bins), q(2 * bins);
      // applyGain works in place, so both buffers need the same spectrum, two floats per bin.
      for (uint32_t i = 0; i < 2 * bins; ++i) p.get()[i] = q.get()[i] = g(rng);
      const std::vector<float> gains = Snr(bins, kind, rng);
      plain.applyGain(p.get(), gains.data(), bins);
      neon.applyGain(q.get(), gains.data(), bins);
      EXPECT_TRUE(q.GuardsIntact()) << "applyGain wrote outside " << bins << " bins";
      EXPECT_TRUE(p.SameBits(q)) << "applyGain, " << bins << " bins, kind " << kind;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, NrKernelChecker, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<Tier>& info) {
                           // The tier name becomes the test's suffix, and gtest accepts only
                           // letters, digits and underscores there.
                           return std::string(info.param.name);
                         });

TEST(NrKernelPlain, FollowsTheDefinitions) {
  const AudioVqeVoiceNrKernelTable& k = AudioVqeVoiceKernelsPlain().nr;
  const float xi[5] = {0.0f, 1.0f, 3.0f, 1e9f, -0.5f};
  float g[5];
  k.wienerGain(xi, 0.1f, g, 5);
  // The gain is xi / (1 + xi) but not less than the floor: 3 gives 3 / 4, 1e9 rounds to 1, and 0
  // and -0.5 end at 0.1.
  const float want[5] = {0.1f, 0.5f, 0.75f, 1.0f, 0.1f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(g[i], want[i]) << "xi " << xi[i];
  float spec[6] = {1, 2, 3, 4, 5, 6};
  const float gains[3] = {0.5f, 0.0f, 2.0f};
  k.applyGain(spec, gains, 3);
  // One gain scales both parts of a bin, so 2 turns (5, 6) into (10, 12).
  const float wantSpec[6] = {0.5f, 1.0f, 0.0f, 0.0f, 10.0f, 12.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(spec[i], wantSpec[i]) << "value " << i;
}

}  // namespace
}  // namespace audio_vqe_voice_nr_kernel_test

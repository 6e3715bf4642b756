// Checker of the echo canceller's kernel family: every entry of every vector
// table the processor can run (NEON, emulated off ARM; AVX2) against the
// plain one, bit for bit, on random and edge inputs, with guard bytes around
// each output to catch writes out of bounds (bench/vqe_aec_bench times
// them). A table the processor cannot run is reported as skipped by name.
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
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// Sixteen floats are 64 bytes, the width of two 8-float vectors, so an entry that runs a whole
// vector past either end of the data still lands in memory the test owns and can inspect.
constexpr size_t kGuardFloats = 16;
// The whole buffer is filled with this byte, the data part too. An output that a test does not
// preset therefore starts equal in both copies, and a float that just one entry leaves unwritten
// shows up as a difference.
constexpr uint8_t kGuardByte = 0xCD;

// n floats with guard bytes on each side; `shift` more guard floats in front
// move the data off the vector alignment.
class Guarded {
 public:
  // front_ has to stay declared before bytes_, because members are initialised in declaration
  // order and the size of bytes_ uses front_. With n = 8 and shift = 1, front_ is 17 and the
  // buffer is (8 + 17 + 16) * 4 = 164 bytes: front guard 0..67, data 68..99, back guard 100..163.
  // With n = 0 the two guards simply meet.
  explicit Guarded(size_t n, size_t shift = 0)
      : n_(n), front_(kGuardFloats + shift), bytes_((n + front_ + kGuardFloats) * 4, kGuardByte) {}
  float* get() { return reinterpret_cast<float*>(bytes_.data()) + front_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < front_ * 4; ++i) {
      if (bytes_[i] != kGuardByte) return false;
    }
    // Counting back from the end finds the rear guard without needing n_; its size does not depend
    // on the shift.
    for (size_t i = 0; i < kGuardFloats * 4; ++i) {
      if (bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  // Compares bytes instead of using float ==, so +0 and -0 count as different and two NaNs match
  // when their bits do. It is also false when either guard is damaged, so a "differs" message can
  // mean a write out of bounds. The length comes from this object: both sides must have been built
  // with the same n.
  bool SameBits(Guarded& o) {
    return GuardsIntact() && o.GuardsIntact() && std::memcmp(get(), o.get(), n_ * 4) == 0;
  }

 private:
  size_t n_;
  size_t front_;
  std::vector<uint8_t> bytes_;
};

using Kernel = void (*)(const float*, const float*, float*, uint32_t);

// Draws one kind of input. Callers pass (kind + k) % 4 for their further arguments, so one round
// mixes random, full-scale, zero and tiny operands. The generators have fixed seeds and are passed
// by reference, so adding or removing a call changes the data of every later draw in that test.
std::vector<float> Input(size_t n, int kind, std::mt19937& rng) {
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = g(rng); break;
      case 1: v[i] = g(rng) * 1e7f; break;  // full-scale spectra
      case 2: v[i] = 0.0f; break;
      // Products of two values near 1e-20 fall around 1e-40, below the smallest normal float
      // (about 1.2e-38). An entry that flushed such results to zero while the plain one kept them
      // would fail here.
      default: v[i] = (i % 3 == 0) ? std::numeric_limits<float>::denorm_min() : -g(rng) * 1e-20f; break;
    }
  }
  return v;
}

// One vector table to check: its name in messages, the processor features it needs, and the
// function that hands it out. The table is held as a function and not as a reference, so it is
// fetched when a test asks for it, after SetUp has tested the processor.
struct Tier {
  const char* name;
  uint32_t needs;
  const AudioVqeVoiceKernelTables& (*table)();
};

// The NEON row asks for no feature bit, as its entries are emulated off ARM. A new table needs a
// row here, and its tests follow from the instantiation below.
const Tier kTiers[] = {
    {"neon", 0u, AudioVqeVoiceKernelsNeon},
    {"avx2", rtc_simd::kSimdAvx2, AudioVqeVoiceKernelsAvx2},
};

class AecKernelChecker : public ::testing::TestWithParam<Tier> {
 protected:
  // A skip in SetUp keeps googletest from running the test body, so vec() is not reached and no
  // instruction the processor lacks is executed.
  void SetUp() override {
    if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), GetParam().needs)) {
      GTEST_SKIP() << "echo canceller kernels: " << GetParam().name
                   << " skipped, the processor lacks it";
    }
  }
  const AudioVqeVoiceAecKernelTable& plain() const { return AudioVqeVoiceKernelsPlain().aec; }
  const AudioVqeVoiceAecKernelTable& vec() const { return GetParam().table().aec; }
};

// Counts around the vector widths of 4 and 8: 1 is a remainder alone, 7 is 4 + 3, 9 is 8 + 1, 513
// is 512 + 1, and 116 = 14 * 8 + 4 leaves half an 8-wide vector. Errors in the handling of
// leftover bins need such counts to appear.
const uint32_t kBinCounts[] = {1u, 4u, 7u, 8u, 9u, 116u, 256u, 512u, 513u};

TEST_P(AecKernelChecker, ComplexProductsMatchPlainBitForBit) {
  const struct {
    const char* name;
    Kernel plain, vec;
    // False for the two complex products, which are called with multiples of 4 bins alone; of
    // kBinCounts they get 4, 8, 116, 256 and 512. The power entry takes every count, remainders
    // included.
    bool anyCount;
  } entries[] = {{"complexMulAcc", plain().complexMulAcc, vec().complexMulAcc, false},
                 {"conjMulAcc", plain().conjMulAcc, vec().conjMulAcc, false},
                 {"powerMulAcc", plain().powerMulAcc, vec().powerMulAcc, true}};
  std::mt19937 rng(2024);
  for (const auto& e : entries) {
    // An assertion and not an expectation: going on would call through a null pointer.
    ASSERT_NE(e.vec, nullptr) << e.name;
    for (uint32_t bins : kBinCounts) {
      if (!e.anyCount && bins % 4 != 0) continue;
      for (int kind = 0; kind < 4; ++kind) {
        const std::vector<float> a = Input(2 * bins, kind, rng);
        const std::vector<float> b = Input(2 * bins, (kind + 1) % 4, rng);
        const std::vector<float> acc = Input(2 * bins, kind, rng);
        Guarded p(2 * bins), q(2 * bins);
        // The entries add to their output, so both copies must begin with the same accumulator.
        // Starting from random values also exposes an entry that overwrites instead of adding.
        std::memcpy(p.get(), acc.data(), acc.size() * 4);
        std::memcpy(q.get(), acc.data(), acc.size() * 4);
        e.plain(a.data(), b.data(), p.get(), bins);
        e.vec(a.data(), b.data(), q.get(), bins);
        // SameBits covers the guards as well; this separate check tells a write out of bounds
        // apart from a wrong value.
        EXPECT_TRUE(q.GuardsIntact()) << e.name << " wrote outside " << bins << " bins";
        EXPECT_TRUE(p.SameBits(q)) << e.name << ", " << bins << " bins, input kind " << kind;
      }
    }
  }
}

TEST_P(AecKernelChecker, FilterSumMatchesPlainBitForBit) {
  std::mt19937 rng(5);
  // All multiples of 4, while 4, 12 and 28 are not multiples of 8, so an 8-wide loop has four bins
  // left to deal with.
  for (uint32_t bins : {4u, 8u, 12u, 24u, 28u, 256u, 512u}) {
    // Each partition's weights take two floats more than the bins processed. With 4 bins the
    // stride is 10, so partition 1 starts at float 10; an entry that stepped by 2 * bins would
    // read from float 8 and fail the comparison.
    const uint32_t stride = 2 * bins + 2;
    // Zero partitions is a legal call: the weights and the pointer list are then empty and must
    // not be read.
    for (uint32_t parts : {0u, 1u, 3u, 30u}) {
      for (int kind = 0; kind < 4; ++kind) {
        const std::vector<float> weights = Input(static_cast<size_t>(parts) * stride, kind, rng);
        std::vector<std::vector<float>> spectra;
        std::vector<const float*> x;
        for (uint32_t p = 0; p < parts; ++p) {
          // The kind changes from partition to partition, so one sum mixes large and tiny terms.
          // Float addition depends on its order, and a vector entry that added the partitions in
          // another order than the plain one would differ in the last bits.
          spectra.push_back(Input(2 * bins, (kind + 1 + p) % 4, rng));
        }
        // x holds bare pointers into spectra, so spectra must stay alive and unchanged until both
        // calls are done.
        for (const auto& v : spectra) x.push_back(v.data());
        const std::vector<float> acc = Input(2 * bins, kind, rng);
        Guarded p(2 * bins), q(2 * bins);
        std::memcpy(p.get(), acc.data(), acc.size() * 4);
        std::memcpy(q.get(), acc.data(), acc.size() * 4);
        plain().filterSum(weights.data(), stride, x.data(), parts, p.get(), bins);
        vec().filterSum(weights.data(), stride, x.data(), parts, q.get(), bins);
        EXPECT_TRUE(q.GuardsIntact()) << "filterSum wrote outside " << bins << " bins";
        EXPECT_TRUE(p.SameBits(q))
            << "filterSum, " << bins << " bins, " << parts << " partitions, input kind " << kind;
      }
    }
  }
}

// The fused update and output against the plain entry and against the
// separate passes it replaces (conjMulAcc per partition, then filterSum).
TEST_P(AecKernelChecker, UpdateFilterSumMatchesPlainAndTheSeparatePasses) {
  std::mt19937 rng(41);
  for (uint32_t bins : {4u, 8u, 12u, 24u, 256u, 512u}) {
    const uint32_t stride = 2 * bins + 2;
    for (uint32_t parts : {0u, 1u, 3u, 30u}) {
      for (int kind = 0; kind < 4; ++kind) {
        const std::string what = std::to_string(bins) + " bins, " + std::to_string(parts) +
                                 " partitions, input kind " + std::to_string(kind);
        const std::vector<float> e = Input(2 * bins, (kind + 2) % 4, rng);
        const std::vector<float> w0 = Input(static_cast<size_t>(parts) * stride, kind, rng);
        std::vector<std::vector<float>> spectra;
        std::vector<const float*> x;
        for (uint32_t p = 0; p < parts; ++p) spectra.push_back(Input(2 * bins, (kind + 1 + p) % 4, rng));
        for (const auto& v : spectra) x.push_back(v.data());
        // Index 0 is the plain fused entry, 1 the vector one, 2 the separate passes. Both 1 and 2
        // are compared with 0, which ties the vector entry to the separate passes too.
        Guarded w[3] = {Guarded(w0.size()), Guarded(w0.size()), Guarded(w0.size())};
        Guarded y[3] = {Guarded(2 * bins), Guarded(2 * bins), Guarded(2 * bins)};
        for (int t = 0; t < 3; ++t) {
          // With zero partitions w0 is empty and its data() may be null, which memcpy does not
          // allow even for a size of 0.
          if (!w0.empty()) std::memcpy(w[t].get(), w0.data(), w0.size() * 4);
          std::memset(y[t].get(), 0, 2 * bins * 4);
        }
        plain().updateFilterSum(e.data(), w[0].get(), stride, x.data(), parts, y[0].get(), bins);
        vec().updateFilterSum(e.data(), w[1].get(), stride, x.data(), parts, y[1].get(), bins);
        // Every partition's weights are updated before filterSum reads them, so the reference
        // output belongs to the new weights. The fused entry must therefore use a partition's
        // weights after their update, not before.
        for (uint32_t p = 0; p < parts; ++p) {
          // Adds e conj(x[p]) to the weights of partition p, which begin p strides into the
          // buffer.
          plain().conjMulAcc(e.data(), x[p], w[2].get() + static_cast<size_t>(p) * stride, bins);
        }
        plain().filterSum(w[2].get(), stride, x.data(), parts, y[2].get(), bins);
        EXPECT_TRUE(w[0].SameBits(w[1])) << "updateFilterSum weights differ, " << what;
        EXPECT_TRUE(y[0].SameBits(y[1])) << "updateFilterSum output differs, " << what;
        EXPECT_TRUE(w[0].SameBits(w[2])) << "plain updateFilterSum weights are not conjMulAcc's, "
                                         << what;
        EXPECT_TRUE(y[0].SameBits(y[2])) << "plain updateFilterSum output is not filterSum's, "
                                         << what;
      }
    }
  }
}

// Inputs of the Kalman and coherence kernels: spectra of each kind, state
// that is positive as the filters keep it (and zero or tiny at times).
std::vector<float> Positive(size_t n, int kind, std::mt19937& rng) {
  std::vector<float> v = Input(n, kind, rng);
  // Dropping the sign keeps the magnitudes of the kind: kind 2 stays zero and kind 3 stays tiny,
  // so the result is non-negative and not strictly positive.
  for (float& x : v) x = std::fabs(x);
  return v;
}

TEST_P(AecKernelChecker, KalmanStepMatchesPlainBitForBit) {
  std::mt19937 rng(7);
  for (uint32_t bins : kBinCounts) {
    // The crossover is tried at the start, inside a vector (3), in the middle, at the end and
    // beyond it. Small counts repeat or exceed some of these: 1 bin gives 0, 3, 0, 1 and 6. An
    // entry must accept a crossover above its bin count.
    for (uint32_t crossover : {0u, 3u, bins / 2, bins, bins + 5}) {
      for (int kind = 0; kind < 4; ++kind) {
        const std::vector<float> x = Input(2 * bins, kind, rng);
        const std::vector<float> e = Input(2 * bins, (kind + 1) % 4, rng);
        const std::vector<float> mu = Positive(bins, (kind + 2) % 4, rng);
        const std::vector<float> w0 = Input(2 * bins, kind, rng);
        const std::vector<float> p0 = Positive(bins, kind, rng);
        const std::vector<float> psi0 = Positive(bins, (kind + 3) % 4, rng);
        const std::vector<float> f0 = Input(bins, 0, rng);
        Guarded w[2] = {Guarded(2 * bins), Guarded(2 * bins)};
        Guarded p[2] = {Guarded(bins), Guarded(bins)};
        Guarded psi[2] = {Guarded(bins), Guarded(bins)};
        Guarded f[2] = {Guarded(bins), Guarded(bins)};
        // Odd kinds also sum the updated filter's output.
        const bool withY = kind % 2 == 1;
        // A start that is not zero for most kinds shows whether the output is added to. The third
        // copy of y is for the complexMulAcc reference, which has to begin from the same values.
        const std::vector<float> y0 = Input(2 * bins, (kind + 2) % 4, rng);
        Guarded y[3] = {Guarded(2 * bins), Guarded(2 * bins), Guarded(2 * bins)};
        for (int t = 0; t < 3; ++t) std::memcpy(y[t].get(), y0.data(), y0.size() * 4);
        // The step changes weights, variances, process noise and products in place, so each table
        // gets fresh copies; the spectra and mu are read-only and shared.
        for (int t = 0; t < 2; ++t) {
          std::memcpy(w[t].get(), w0.data(), w0.size() * 4);
          std::memcpy(p[t].get(), p0.data(), p0.size() * 4);
          std::memcpy(psi[t].get(), psi0.data(), psi0.size() * 4);
          std::memcpy(f[t].get(), f0.data(), f0.size() * 4);
          AudioVqeVoiceKalmanStep s{};
          s.w = w[t].get();
          s.p = p[t].get();
          s.psi = psi[t].get();
          s.fprod = f[t].get();
          s.x = x.data();
          s.e = e.data();
          s.mu = mu.data();
          s.crossover = crossover;
          // The two floors differ, so a bin counted on the wrong side of the crossover can end
          // with another variance.
          s.pMin[0] = 0.01f;
          s.pMin[1] = 0.001f;
          s.pMax = 0.99f;
          s.psiSmoothing = 0.02f;
          // A null y asks for no output sum. The y copies are still compared afterwards, so a
          // stray write by one of the two entries is caught.
          s.y = withY ? y[t].get() : nullptr;
          (t == 0 ? plain() : vec()).kalmanStep(&s, bins);
        }
        // The sum is complexMulAcc's over the updated weights.
        if (withY) plain().complexMulAcc(w[0].get(), x.data(), y[2].get(), bins & ~3u);
        const std::string what = std::to_string(bins) + " bins, crossover " +
                                 std::to_string(crossover) + ", input kind " + std::to_string(kind);
        EXPECT_TRUE(w[0].SameBits(w[1])) << "kalmanStep weights differ, " << what;
        EXPECT_TRUE(p[0].SameBits(p[1])) << "kalmanStep variances differ, " << what;
        EXPECT_TRUE(psi[0].SameBits(psi[1])) << "kalmanStep process noise differs, " << what;
        EXPECT_TRUE(f[0].SameBits(f[1])) << "kalmanStep products differ, " << what;
        EXPECT_TRUE(y[0].SameBits(y[1])) << "kalmanStep output sums differ, " << what;
        // complexMulAcc takes multiples of 4, so the reference above was run on bins rounded down:
        // 7 gives 4, 513 gives 512, 1 gives 0. For those counts y[2] lacks the last bins and
        // cannot be compared.
        if (withY && bins % 4 == 0) {
          EXPECT_TRUE(y[0].SameBits(y[2])) << "plain kalmanStep output sum is not complexMulAcc's, "
                                           << what;
        }
      }
    }
  }
}

TEST_P(AecKernelChecker, NlmsStepMatchesPlainBitForBit) {
  std::mt19937 rng(13);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      const std::vector<float> e = Input(2 * bins, kind, rng);
      // The four inputs have four different kinds in each round. For kind 2 the error is zero, pxx
      // tiny, the fast power ordinary and the slow power full scale, which brings zero and extreme
      // ratios into the step.
      const std::vector<float> pxx = Positive(bins, (kind + 1) % 4, rng);
      const std::vector<float> fast0 = Positive(bins, (kind + 2) % 4, rng);
      const std::vector<float> slow0 = Positive(bins, (kind + 3) % 4, rng);
      Guarded fast[2] = {Guarded(bins), Guarded(bins)};
      Guarded slow[2] = {Guarded(bins), Guarded(bins)};
      // Not preset: out is a pure result, and both copies still hold the guard pattern, so a bin
      // that one entry skips differs from the other's.
      Guarded out[2] = {Guarded(2 * bins), Guarded(2 * bins)};
      for (int t = 0; t < 2; ++t) {
        std::memcpy(fast[t].get(), fast0.data(), fast0.size() * 4);
        std::memcpy(slow[t].get(), slow0.data(), slow0.size() * 4);
        AudioVqeVoiceNlmsStep s{};
        s.e = e.data();
        s.pxx = pxx.data();
        s.fastPower = fast[t].get();
        s.slowPower = slow[t].get();
        s.out = out[t].get();
        s.parts = 30.0f;
        s.fastDecay = 0.85f;
        s.slowDecay = 0.98f;
        s.step = 0.1f;
        s.bound = 0.002f;
        s.eps = 1e-10f;
        (t == 0 ? plain() : vec()).nlmsStep(&s, bins);
      }
      const std::string what = std::to_string(bins) + " bins, input kind " + std::to_string(kind);
      EXPECT_TRUE(fast[0].SameBits(fast[1])) << "nlmsStep fast power differs, " << what;
      EXPECT_TRUE(slow[0].SameBits(slow[1])) << "nlmsStep slow power differs, " << what;
      EXPECT_TRUE(out[0].SameBits(out[1])) << "nlmsStep step differs, " << what;
    }
  }
}

TEST_P(AecKernelChecker, ChooseErrorMatchesPlainBitForBit) {
  std::mt19937 rng(17);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      // Both settings run on newly drawn errors, as the draws sit inside this loop.
      for (int32_t nlmsOnly : {0, 1}) {
        const std::vector<float> ea = Input(2 * bins, kind, rng);
        std::vector<float> eb = Input(2 * bins, (kind + 1) % 4, rng);
        // Ties: a few bins with the same power in both errors.
        for (uint32_t b = 0; b < bins; b += 5) {
          // Swapping the real and imaginary parts keeps the power but changes the value: (3, 4)
          // and (4, 3) both have 25. Two entries that settle a tie differently then give different
          // output, which equal values would hide.
          eb[2 * b] = ea[2 * b + 1];
          eb[2 * b + 1] = ea[2 * b];
        }
        Guarded out[2] = {Guarded(2 * bins), Guarded(2 * bins)};
        plain().chooseError(ea.data(), eb.data(), nlmsOnly, 0.5f, out[0].get(), bins);
        vec().chooseError(ea.data(), eb.data(), nlmsOnly, 0.5f, out[1].get(), bins);
        EXPECT_TRUE(out[0].SameBits(out[1]))
            << "chooseError differs, " << bins << " bins, input kind " << kind << ", nlmsOnly "
            << nlmsOnly;
      }
    }
  }
}

TEST_P(AecKernelChecker, CrossCoherenceMatchesPlainBitForBit) {
  std::mt19937 rng(11);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      const std::vector<float> mic = Input(2 * bins, kind, rng);
      const std::vector<float> x = Input(2 * bins, (kind + 1) % 4, rng);
      const std::vector<float> pxx = Positive(bins, (kind + 2) % 4, rng);
      const std::vector<float> micPower = Positive(bins, kind, rng);
      const std::vector<float> cross0 = Input(2 * bins, (kind + 3) % 4, rng);
      Guarded cross[2] = {Guarded(2 * bins), Guarded(2 * bins)};
      Guarded coherence[2] = {Guarded(bins), Guarded(bins)};
      // One bit per bin, rounded up to whole words: 1 bin takes 1 word, 116 take 4 and 513 take
      // 17.
      const uint32_t words = (bins + 31) / 32;
      // The extra word at the end is the mask's guard. The words before it are prefilled too, so a
      // mask word that one entry does not write is noticed.
      std::vector<uint32_t> pass[2] = {std::vector<uint32_t>(words + 1, 0xDEADBEEFu),
                                       std::vector<uint32_t>(words + 1, 0xDEADBEEFu)};
      for (int t = 0; t < 2; ++t) {
        std::memcpy(cross[t].get(), cross0.data(), cross0.size() * 4);
        AudioVqeVoiceCoherenceStep s{};
        s.mic = mic.data();
        s.x = x.data();
        s.pxx = pxx.data();
        s.micPower = micPower.data();
        s.cross = cross[t].get();
        s.coherence = coherence[t].get();
        s.passMask = pass[t].data();
        s.smoothing = 0.9f;
        s.eps = 1e-10f;
        // The check of the plain mask further down repeats this expression; the two must change
        // together.
        s.threshold = kind == 0 ? 0.3f : 1e-3f;
        (t == 0 ? plain() : vec()).crossCoherence(&s, bins);
      }
      // Whole words are compared, so the unused high bits of the last word must agree as well.
      // With 9 bins that includes bits 9 to 31.
      EXPECT_EQ(pass[0], pass[1]) << "crossCoherence pass mask differs, " << bins
                                  << " bins, input kind " << kind;
      EXPECT_EQ(pass[1][words], 0xDEADBEEFu) << "crossCoherence wrote past its mask words";
      // Checks the plain mask against the plain coherence, so that two equally wrong masks cannot
      // pass. Bin j is bit j % 32 of word j / 32: bin 40 is bit 8 of word 1. The comparison is
      // strict, so a coherence equal to the threshold, or a NaN, must leave the bit clear.
      for (uint32_t j = 0; j < bins; ++j) {
        const bool set = (pass[0][j / 32] >> (j % 32)) & 1u;
        const float c = coherence[0].get()[j];
        ASSERT_EQ(set, c > (kind == 0 ? 0.3f : 1e-3f)) << "plain pass mask wrong at bin " << j;
      }
      EXPECT_TRUE(cross[0].SameBits(cross[1]))
          << "crossCoherence spectrum differs, " << bins << " bins, input kind " << kind;
      EXPECT_TRUE(coherence[0].SameBits(coherence[1]))
          << "crossCoherence coherence differs, " << bins << " bins, input kind " << kind;
    }
  }
}

// An input copied `shift` floats past the start of its buffer, so the
// vector entries read it unaligned.
class Shifted {
 public:
  // The buffer holds `shift` zeros, the data and one spare zero. Unlike Guarded it has no guard
  // check, since the entries only read from it. A shift of 1 moves the data by 4 bytes and a shift
  // of 3 by 12, neither a multiple of a 16-byte vector.
  Shifted(const std::vector<float>& v, size_t shift) : buf_(v.size() + shift + 1), shift_(shift) {
    std::memcpy(buf_.data() + shift, v.data(), v.size() * 4);
  }
  const float* get() const { return buf_.data() + shift_; }

 private:
  std::vector<float> buf_;
  size_t shift_;
};

// The smoothed spectra and coherences of the residual echo suppression, on
// aligned and unaligned data.
TEST_P(AecKernelChecker, SuppressionSpectraMatchPlainBitForBit) {
  std::mt19937 rng(19);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      for (size_t shift : {size_t{0}, size_t{1}, size_t{3}}) {
        const std::string what = std::to_string(bins) + " bins, input kind " +
                                 std::to_string(kind) + ", shift " + std::to_string(shift);
        const Shifted a(Input(2 * bins, kind, rng), shift);
        const Shifted b(Input(2 * bins, (kind + 1) % 4, rng), shift);
        const std::vector<float> power0 = Positive(bins, (kind + 2) % 4, rng);
        const std::vector<float> cross0 = Input(2 * bins, (kind + 3) % 4, rng);
        Guarded power[2] = {Guarded(bins, shift), Guarded(bins, shift)};
        Guarded cross[2] = {Guarded(2 * bins, shift), Guarded(2 * bins, shift)};
        Guarded coh[2] = {Guarded(bins, shift), Guarded(bins, shift)};
        for (int t = 0; t < 2; ++t) {
          const AudioVqeVoiceAecKernelTable& k = t == 0 ? plain() : vec();
          std::memcpy(power[t].get(), power0.data(), power0.size() * 4);
          std::memcpy(cross[t].get(), cross0.data(), cross0.size() * 4);
          // The three entries run as a chain: coherence reads the power and cross spectrum that
          // the two calls before it have just updated. When several checks below fail, the first
          // is the one to look at, because a wrong spectrum carries over into the coherence.
          k.smoothPower(power[t].get(), a.get(), 0.9f, 0.1f, bins);
          k.smoothCross(cross[t].get(), a.get(), b.get(), 0.9f, 0.1f, bins);
          k.coherence(cross[t].get(), power[t].get(), power0.data(), 1e-10f, coh[t].get(), bins);
        }
        EXPECT_TRUE(power[0].SameBits(power[1])) << "smoothPower differs, " << what;
        EXPECT_TRUE(cross[0].SameBits(cross[1])) << "smoothCross differs, " << what;
        EXPECT_TRUE(coh[0].SameBits(coh[1])) << "coherence differs, " << what;
      }
    }
  }
}

TEST_P(AecKernelChecker, LogSpectrumMatchesPlainBitForBit) {
  std::mt19937 rng(23);
  // Both zeros, a denormal, the largest float, infinity, a negative power and NaN, which a
  // logarithm built on exponent bits may treat differently in its plain and vector forms. The
  // results are compared as bits, so even a NaN must come out the same.
  const float specials[] = {0.0f, -0.0f, 1.0f, 1e-10f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(), -3.0f,
                            std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      for (size_t shift : {size_t{0}, size_t{1}}) {
        std::vector<float> p = Positive(bins, kind, rng);
        // Only kind 3 is overwritten. The list has 9 values, so counts of 9 and more see all of
        // them, and since 9 is no multiple of 4 or 8, each value moves to another vector lane on
        // every repeat: NaN falls on bins 8, 17 and 26, lanes 0, 1 and 2 of eight.
        for (uint32_t i = 0; i < bins && kind == 3; ++i) p[i] = specials[i % 9];
        const Shifted in(p, shift);
        // Twice as many floats as powers: each bin yields the logarithm and a zero imaginary part.
        Guarded out[2] = {Guarded(2 * bins, shift), Guarded(2 * bins, shift)};
        plain().lnPower(in.get(), 1e-10f, out[0].get(), bins);
        vec().lnPower(in.get(), 1e-10f, out[1].get(), bins);
        EXPECT_TRUE(out[0].SameBits(out[1]))
            << "lnPower differs, " << bins << " bins, input kind " << kind << ", shift " << shift;
      }
    }
  }
}

TEST_P(AecKernelChecker, WindowMeansMatchPlainBitForBit) {
  std::mt19937 rng(29);
  for (uint32_t width : {1u, 5u, 26u, 52u}) {
    for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 110u, 244u}) {
      for (size_t shift : {size_t{0}, size_t{1}}) {
        // The last window starts at count - 1 and ends at count + width - 2, so count + width
        // values cover every window with one to spare.
        const Shifted c(Positive(count + width, 0, rng), shift);
        // With a count of 0 there is no data to compare and the check comes down to the guards:
        // the entry must write nothing.
        Guarded out[2] = {Guarded(count, shift), Guarded(count, shift)};
        plain().windowMeans(c.get(), width, out[0].get(), count);
        vec().windowMeans(c.get(), width, out[1].get(), count);
        EXPECT_TRUE(out[0].SameBits(out[1])) << "windowMeans differs, width " << width
                                             << ", count " << count << ", shift " << shift;
      }
    }
  }
}

// The output limit and the floored reciprocal; about half the bins of the
// random kinds exceed the microphone, and equal powers meet in a few.
TEST_P(AecKernelChecker, LimitAndReciprocalMatchPlainBitForBit) {
  std::mt19937 rng(31);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      for (size_t shift : {size_t{0}, size_t{1}}) {
        const std::string what = std::to_string(bins) + " bins, input kind " +
                                 std::to_string(kind) + ", shift " + std::to_string(shift);
        const std::vector<float> e0 = Input(2 * bins, kind, rng);
        std::vector<float> d = Input(2 * bins, (kind + 1) % 4, rng);
        for (uint32_t b = 0; b < bins; b += 7) {
          // Swapped parts give the microphone bin the same power as the error bin, which puts
          // these bins right at the edge between limiting and leaving alone.
          d[2 * b] = e0[2 * b + 1];
          d[2 * b + 1] = e0[2 * b];
        }
        const Shifted dIn(d, shift);
        // Drawn with Input and not Positive, so negative values reach the reciprocal as well, and
        // with them more values below its floor.
        const std::vector<float> x0 = Input(bins, kind, rng);
        Guarded e[2] = {Guarded(2 * bins, shift), Guarded(2 * bins, shift)};
        Guarded x[2] = {Guarded(bins, shift), Guarded(bins, shift)};
        for (int t = 0; t < 2; ++t) {
          const AudioVqeVoiceAecKernelTable& k = t == 0 ? plain() : vec();
          // Both entries work in place, so each table must start from its own copy of the original
          // values.
          std::memcpy(e[t].get(), e0.data(), e0.size() * 4);
          std::memcpy(x[t].get(), x0.data(), x0.size() * 4);
          k.limitToMic(e[t].get(), dIn.get(), 1e-10f, bins);
          k.reciprocal(x[t].get(), 1e-10f, bins);
        }
        EXPECT_TRUE(e[0].SameBits(e[1])) << "limitToMic differs, " << what;
        EXPECT_TRUE(x[0].SameBits(x[1])) << "reciprocal differs, " << what;
      }
    }
  }
}

// The dither of quiet values (table values over the whole int16 range,
// spectra on both sides of the limit) and the choice of the louder echo.
TEST_P(AecKernelChecker, DitherAndEchoChoiceMatchPlainBitForBit) {
  std::mt19937 rng(37);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (uint32_t bins : kBinCounts) {
    for (int kind = 0; kind < 4; ++kind) {
      for (size_t shift : {size_t{0}, size_t{1}}) {
        const std::string what = std::to_string(bins) + " bins, input kind " +
                                 std::to_string(kind) + ", shift " + std::to_string(shift);
        // The table is longer by `shift` entries and is read from there, so its 16-bit values also
        // lose their alignment, by 2 bytes per step.
        std::vector<int16_t> table(bins + shift);
        for (int16_t& v : table) v = static_cast<int16_t>(sample(rng));
        const std::vector<float> x0 = Input(2 * bins, kind, rng);
        const std::vector<float> dv = Input(2 * bins, kind, rng);
        const std::vector<float> ev = Input(2 * bins, (kind + 1) % 4, rng);
        const Shifted d(dv, shift);
        const Shifted e(ev, shift);
        std::vector<float> y = Input(2 * bins, (kind + 2) % 4, rng);
        // Ties: a few echo bins with the difference's power but other values.
        for (uint32_t b = 0; b < bins; b += 5) {
          // louderEcho weighs y against d - e. Here y is that difference with its parts swapped:
          // equal power, other values, so the side taken on a tie is visible.
          y[2 * b] = dv[2 * b + 1] - ev[2 * b + 1];
          y[2 * b + 1] = dv[2 * b] - ev[2 * b];
        }
        Guarded x[2] = {Guarded(2 * bins, shift), Guarded(2 * bins, shift)};
        Guarded out[2] = {Guarded(2 * bins, shift), Guarded(2 * bins, shift)};
        for (int t = 0; t < 2; ++t) {
          const AudioVqeVoiceAecKernelTable& k = t == 0 ? plain() : vec();
          std::memcpy(x[t].get(), x0.data(), x0.size() * 4);
          // Full-scale input gets the higher limit, though nearly all its values lie outside it.
          // With the factor 1.5e-3 the largest table value, 32767, adds about 49.
          k.ditherBelow(x[t].get(), table.data() + shift, 1.5e-3f, kind == 1 ? 2.0f : 0.5f, bins);
          k.louderEcho(d.get(), e.get(), y.data(), out[t].get(), bins);
        }
        EXPECT_TRUE(x[0].SameBits(x[1])) << "ditherBelow differs, " << what;
        EXPECT_TRUE(out[0].SameBits(out[1])) << "louderEcho differs, " << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, AecKernelChecker, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<Tier>& info) {
                           // googletest builds the test names from this string, so a tier's name
                           // must be unique and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Checks the plain table against results worked out by hand; without it the comparisons above
// would show agreement but not correctness. The inputs are small integers, which floats hold
// exactly, so exact equality is fair.
TEST(AecKernelPlain, ComputesTheComplexProducts) {
  const AudioVqeVoiceAecKernelTable& k = AudioVqeVoiceKernelsPlain().aec;
  const float w[8] = {1, 2, 0, 1, 3, 0, -1, -1};
  const float x[8] = {3, 4, 2, 0, 0, 1, 1, -1};
  // Starting at 1 proves that the entry adds. Bin 0: (1 + 2j)(3 + 4j) = -5 + 10j, so y becomes -4
  // and 11.
  float y[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  k.complexMulAcc(w, x, y, 4);
  const float wantY[8] = {1 + (3 - 8), 1 + (4 + 6), 1 + 0, 1 + 2, 1 + 0, 1 + 3, 1 + (-1 - 1), 1 + (1 - 1)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i], wantY[i]) << "complexMulAcc " << i;
  float v[8] = {};
  k.conjMulAcc(w, x, v, 4);
  // The second factor is conjugated: (1 + 2j)(3 - 4j) = 11 + 2j for bin 0. Conjugating the first
  // one instead would flip the sign of the imaginary part.
  const float wantV[8] = {3 + 8, 6 - 4, 0, 2, 0, -3, -1 + 1, -1 - 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], wantV[i]) << "conjMulAcc " << i;
}

// The plain suppression entries against their definitions on hand-made
// bins; the vector entries are held to these through the checker above.
TEST(AecKernelPlain, ComputesTheSuppressionSpectra) {
  const AudioVqeVoiceAecKernelTable& k = AudioVqeVoiceKernelsPlain().aec;
  const float a[4] = {3, 4, 1, -2};
  const float b[4] = {1, 2, 0, 1};
  float pw[2] = {10, 20};
  // Bin 0 keeps half of 10 and adds twice |3 + 4j|^2 = 25, giving 55; bin 1 gives 10 + 2 * 5 = 20.
  k.smoothPower(pw, a, 0.5f, 2.0f, 2);
  EXPECT_EQ(pw[0], 5.0f + 2.0f * 25.0f) << "smoothPower must add take |a|^2 to keep s";
  EXPECT_EQ(pw[1], 10.0f + 2.0f * 5.0f) << "smoothPower must add take |a|^2 to keep s";
  float cross[4] = {0, 0, 2, 2};
  k.smoothCross(cross, a, b, 0.5f, 1.0f, 2);
  // a conj(b): (3 + 4j)(1 - 2j) = 11 - 2j; (1 - 2j)(-j) = -2 - j.
  const float wantCross[4] = {11, -2, 1 - 2, 1 - 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cross[i], wantCross[i]) << "smoothCross float " << i;
  const float pa[2] = {5, 0}, pb[2] = {5, 0};
  float c[2];
  // Works on the cross spectrum smoothCross has just left, (11, -2) and (-1, 0), so the order of
  // these calls matters. The powers are 125 and 1; the divisors are 5 * 5 = 25 and, since 0 * 0 is
  // below it, eps = 0.5.
  k.coherence(cross, pa, pb, 0.5f, c, 2);
  EXPECT_EQ(c[0], 125.0f / 25.0f) << "coherence must divide |cross|^2 by pa pb";
  EXPECT_EQ(c[1], 1.0f / 0.5f) << "coherence must divide by eps when pa pb is smaller";
  const float p[3] = {1.0f, 99.0f, 0.0f};
  // The nines make a skipped imaginary part visible, as it must become 0.
  float ln[6] = {9, 9, 9, 9, 9, 9};
  k.lnPower(p, 1.0f, ln, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ln[2 * i], AudioVqeVoiceLn(p[i] + 1.0f)) << "lnPower must use the shared log, bin " << i;
    EXPECT_EQ(ln[2 * i + 1], 0.0f) << "lnPower must clear the imaginary part, bin " << i;
  }
  // The exact checks above compare with the shared logarithm itself; this one holds that function
  // to the library's ln(100), about 4.605, within a tolerance.
  EXPECT_NEAR(ln[2], std::log(100.0f), 1e-3f) << "lnPower's log is off";
  float limited[4] = {3, 4, 1, 0};
  const float mic[4] = {0, 2.5f, 2, 0};
  // Bin 0 has power 25 against the microphone's 6.25, so its scale is sqrt(6.25 / 25) = 0.5 and
  // the result (1.5, 2). Bin 1 has 1 against 4 and stays.
  k.limitToMic(limited, mic, 1e-10f, 2);
  EXPECT_EQ(limited[0], 3.0f * 0.5f) << "limitToMic must scale a louder bin to the mic's power";
  EXPECT_EQ(limited[1], 4.0f * 0.5f) << "limitToMic must scale a louder bin to the mic's power";
  EXPECT_EQ(limited[2], 1.0f) << "limitToMic must leave a quieter bin alone";
  float inv[2] = {4.0f, 0.0f};
  k.reciprocal(inv, 0.5f, 2);
  EXPECT_EQ(inv[0], 0.25f) << "reciprocal of 4";
  EXPECT_EQ(inv[1], 2.0f) << "reciprocal must floor at eps";
  float quiet[4] = {1.0f, 3.0f, -5.0f, 2.0f};
  const int16_t tab[2] = {100, -200};
  k.ditherBelow(quiet, tab, 0.5f, 2.0f, 2);
  // A value strictly below the limit of 2 gets half its bin's table entry: 1 + 50 = 51 and -5 -
  // 100 = -105. The comparison is signed, so -5 counts as below, while 3 and the 2 that equals the
  // limit stay unchanged. Both parts of a bin share one table entry.
  const float wantQuiet[4] = {51.0f, 3.0f, -105.0f, 2.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(quiet[i], wantQuiet[i]) << "ditherBelow value " << i;
  const float dm[4] = {3, 4, 1, 1}, em[4] = {0, 0, 1, 0}, ym[4] = {1, 1, 2, 2};
  float echo[4];
  k.louderEcho(dm, em, ym, echo, 2);
  // Bin 0: d - e = (3, 4) with power 25 beats y with 2, so the difference is taken. Bin 1: (0, 1)
  // with power 1 loses to y with 8.
  const float wantEcho[4] = {3, 4, 2, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(echo[i], wantEcho[i]) << "louderEcho value " << i;
  // Three windows of width 3 need 3 + 3 - 1 = 5 values; the last one averages 3, 4 and 5.
  const float v[5] = {1, 2, 3, 4, 5};
  float means[3];
  k.windowMeans(v, 3, means, 3);
  const float wantMeans[3] = {2, 3, 4};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(means[i], wantMeans[i]) << "windowMeans window " << i;
}

}  // namespace

// Checker of the model-stage kernel family: every NEON entry against its
// plain entry on random and edge inputs, bit for bit, with guard bytes around
// every output; and the plain entries against a straightforward reference.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace audio_vqe_voice_ai_kernel_checker_test {
namespace {

// The 32-byte offset keeps any alignment up to 32 that the vector's buffer has, so get() serves
// floats as well as bytes.
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xCD;

// n elements with guard bytes on both sides.
template <typename T>
class Guarded {
 public:
  // The whole buffer starts as guard bytes, payload included, so an element that just one of two
  // compared kernels leaves unwritten shows up as a difference.
  explicit Guarded(size_t n) : n_(n), bytes_(n * sizeof(T) + 2 * kGuard, kGuardByte) {}
  T* get() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
  void Fill(const std::vector<T>& v) { std::memcpy(get(), v.data(), n_ * sizeof(T)); }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      // One index walks inwards from both ends: i = 0 tests the first and last byte, i = 31 the
      // two bytes that touch the payload.
      if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  // Same bits, any two NaNs alike.
  bool SameAs(Guarded& o) {
    // A damaged guard on either side counts as a mismatch, so the one expectation on SameAs covers
    // writes out of bounds as well as wrong values.
    if (!GuardsIntact() || !o.GuardsIntact()) return false;
    for (size_t i = 0; i < n_; ++i) {
      T a = get()[i];
      T b = o.get()[i];
      // The bit comparison tells 0.0f from -0.0f, which == would treat as equal.
      if (std::memcmp(&a, &b, sizeof(T)) == 0) continue;
      if constexpr (std::is_floating_point_v<T>) {
        // NaNs may differ in sign and payload between two ways of computing the same thing, so
        // only being NaN counts.
        if (std::isnan(a) && std::isnan(b)) continue;
      }
      return false;
    }
    return true;
  }

 private:
  size_t n_;
  std::vector<uint8_t> bytes_;
};

bool SameFloat(float a, float b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0 || (std::isnan(a) && std::isnan(b));
}

std::vector<float> Floats(size_t n, uint32_t seed, float scale, bool edges) {
  static const float kEdges[] = {0.0f,    -0.0f,   1.0f,     -1.0f,   1e-40f,
                                 FLT_MAX, -FLT_MAX, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 0.5f, -0.5f,
                                 126.5f, -126.5f, 1e-30f};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  if (edges) {
    // Every fifth element becomes an edge value, and the seed shifts the start in the 15-entry
    // list so that inputs with neighbouring seeds pair different edges. With seed 4, element 0
    // gets 1e-40f and element 5 gets FLT_MAX.
    for (size_t i = 0; i < n; i += 5) v[i] = kEdges[(i / 5 + seed) % (sizeof(kEdges) / 4)];
  }
  return v;
}

std::vector<int8_t> Bytes(size_t n, uint32_t seed, bool edges) {
  std::mt19937 rng(seed);
  std::vector<int8_t> v(n);
  for (int8_t& x : v) x = static_cast<int8_t>(rng());
  if (edges) {
    // Elements 0, 3 and 9 become 127, elements 6 and 12 become -128, so both extremes occur and
    // meet random neighbours.
    for (size_t i = 0; i < n; i += 3) v[i] = (i & 4) ? INT8_MIN : INT8_MAX;
  }
  return v;
}

const AudioVqeVoiceAiKernelTable& Plain() { return AudioVqeVoiceAiKernelsPlain(); }
const AudioVqeVoiceAiKernelTable& Neon() { return AudioVqeVoiceAiKernelsNeon(); }

TEST(AiKernelChecker, MatVecF32MatchesBitForBit) {
  // The sizes lie on and off multiples of 4 and 8, so loops over whole vectors and their leftovers
  // are both exercised, down to a single element.
  const struct {
    uint32_t rows, cols;
  } shapes[] = {{1, 1}, {3, 7}, {4, 8}, {300, 257}, {300, 100}, {257, 100}, {5, 3}};
  for (const auto& s : shapes) {
    for (bool edges : {false, true}) {
      const auto w = Floats(size_t{s.rows} * s.cols, s.rows + s.cols, 2.0f, edges);
      const auto x = Floats(s.cols, s.cols, 100.0f, edges);
      Guarded<float> p(s.rows), n(s.rows);
      Plain().matVecF32(w.data(), s.rows, s.cols, x.data(), p.get());
      Neon().matVecF32(w.data(), s.rows, s.cols, x.data(), n.get());
      EXPECT_TRUE(p.SameAs(n)) << "matVecF32 " << s.rows << "x" << s.cols << " edges " << edges;
    }
  }
  // The documented order against a reference.
  const auto w = Floats(2 * 7, 3, 1.0f, false);
  const auto x = Floats(7, 4, 1.0f, false);
  float y[2];
  Plain().matVecF32(w.data(), 2, 7, x.data(), y);
  for (int r = 0; r < 2; ++r) {
    // The reference sums in double; the tolerance leaves room for the float rounding of seven
    // products, each at most 1 in magnitude.
    double ref = 0.0;
    for (int c = 0; c < 7; ++c) ref += static_cast<double>(w[r * 7 + c]) * x[c];
    EXPECT_NEAR(y[r], ref, 1e-5) << "row " << r;
  }
}

TEST(AiKernelChecker, MatVecS8IsExact) {
  for (uint32_t cols : {1u, 7u, 8u, 65u, 260u, 516u}) {
    for (bool edges : {false, true}) {
      const uint32_t rows = 9;
      const auto w = Bytes(size_t{rows} * cols, cols, edges);
      const auto x = Bytes(cols, cols + 1, edges);
      Guarded<int32_t> p(rows), n(rows);
      Plain().matVecS8(w.data(), rows, cols, x.data(), p.get());
      Neon().matVecS8(w.data(), rows, cols, x.data(), n.get());
      EXPECT_TRUE(p.SameAs(n)) << "matVecS8 cols " << cols << " edges " << edges;
      for (uint32_t r = 0; r < rows; ++r) {
        // The largest possible sum here, 516 * 128 * 128 = 8,454,144, fits an int32_t, so the
        // kernel's result must equal the 64-bit reference exactly.
        int64_t ref = 0;
        for (uint32_t c = 0; c < cols; ++c) ref += int64_t{w[r * cols + c]} * x[c];
        ASSERT_EQ(p.get()[r], ref) << "row " << r << " cols " << cols;
      }
    }
  }
}

TEST(AiKernelChecker, QuantizeS8MatchesAndRounds) {
  for (uint32_t count : {1u, 3u, 4u, 65u, 130u, 258u, 516u}) {
    for (bool edges : {false, true}) {
      const auto x = Floats(count, count * 3, 40.0f, edges);
      Guarded<int8_t> p(count), n(count);
      const float qp = Plain().quantizeS8(x.data(), count, p.get());
      const float qn = Neon().quantizeS8(x.data(), count, n.get());
      // The returned scale is compared along with the bytes, because equal codes under different
      // scales would stand for different values.
      EXPECT_TRUE(SameFloat(qp, qn) && p.SameAs(n))
          << "quantizeS8 count " << count << " edges " << edges;
    }
  }
  // Outside the all-zero case, the expected scale is the span from smallest to largest value
  // divided by 127. For 63.5 and -63.5 the span is 127 and the scale 1, so 63.5 becomes 64; for
  // 25.4 and 0 the scale is 0.2, so 1.0 becomes 5.
  const struct {
    const char* name;
    std::vector<float> x;
    float scale;
    std::vector<int8_t> q;
  } cases[] = {
      {"all zero takes the empty scale", {0, 0, 0, 0, 0}, 0.1f, {0, 0, 0, 0, 0}},
      {"positive only", {0.0f, 63.5f, 127.0f, 31.75f, 0.25f}, 1.0f, {0, 64, 127, 32, 0}},
      {"halves away from zero", {63.5f, -63.5f, 0.5f, 1.5f, -1.5f}, 1.0f, {64, -64, 1, 2, -2}},
      {"negative only", {-4.0f, -1.0f, 0.0f, -0.0625f, -3.0f}, 4.0f / 127.0f,
       {-127, -32, 0, -2, -95}},
      {"NaN gives 0 and is no extreme",
       {std::numeric_limits<float>::quiet_NaN(), 25.4f, 0.0f, 1.0f, 2.0f},
       0.2f,
       {0, 127, 0, 5, 10}},
  };
  for (const auto& c : cases) {
    std::vector<int8_t> out(c.x.size());
    const float q = Plain().quantizeS8(c.x.data(), static_cast<uint32_t>(c.x.size()), out.data());
    // The tolerance is relative, one millionth of the expected scale, so small scales are held as
    // tightly as large ones.
    EXPECT_NEAR(q, c.scale, 1e-6f * c.scale) << c.name;
    EXPECT_EQ(out, c.q) << c.name;
  }
}

TEST(AiKernelChecker, CrossCoherenceMatches) {
  for (uint32_t bins : {4u, 8u, 216u}) {
    for (bool edges : {false, true}) {
      const auto x = Floats(2 * bins, bins, 1000.0f, edges);
      const auto y = Floats(2 * bins, bins + 1, 1000.0f, edges);
      auto pxx = Floats(bins, bins + 2, 1e6f, edges);
      auto pyy = Floats(bins, bins + 3, 1e6f, edges);
      // Powers cannot be negative, so the sign is dropped; infinities and NaNs among the edge
      // values stay in the input.
      for (float& v : pxx) v = std::fabs(v) * 0.001f;
      for (float& v : pyy) v = std::fabs(v) * 0.001f;
      const auto s0 = Floats(2 * bins, bins + 4, 1000.0f, false);
      Guarded<float> sp(2 * bins), sn(2 * bins);
      // The cross sums are both input and output, so the two kernels must start from identical
      // contents or the comparison would fail for that reason alone.
      sp.Fill(s0);
      sn.Fill(s0);
      AudioVqeVoiceCoherenceSums a{}, b{};
      Plain().crossCoherence(x.data(), y.data(), pxx.data(), pyy.data(), sp.get(), bins, 0.95f,
                             0.4f, &a);
      Neon().crossCoherence(x.data(), y.data(), pxx.data(), pyy.data(), sn.get(), bins, 0.95f,
                            0.4f, &b);
      EXPECT_TRUE(sp.SameAs(sn) && a.count == b.count && SameFloat(a.mscSum, b.mscSum) &&
                  SameFloat(a.powSum, b.powSum))
          << "crossCoherence bins " << bins << " edges " << edges;
    }
  }
  // A history equal to the input, with matching powers, is fully coherent.
  const uint32_t bins = 8;
  std::vector<float> x(2 * bins), cross(2 * bins, 0.0f), pow(bins);
  for (uint32_t k = 0; k < bins; ++k) {
    x[2 * k] = 3.0f + k;
    x[2 * k + 1] = -1.0f;
    // The power is the squared magnitude of the same bin: for k = 0 it is 3 * 3 + 1 = 10. The
    // product of the bin with its own conjugate is also 10, and 10 * 10 / (10 * 10) gives the
    // coherence of 1 expected below.
    pow[k] = x[2 * k] * x[2 * k] + 1.0f;
  }
  AudioVqeVoiceCoherenceSums s{};
  Plain().crossCoherence(x.data(), x.data(), pow.data(), pow.data(), cross.data(), bins, 0.0f,
                         0.4f, &s);
  EXPECT_EQ(s.count, bins) << "every bin coherent";
  EXPECT_NEAR(s.mscSum / bins, 1.0f, 1e-5f) << "coherence 1";
}

}  // namespace
}  // namespace audio_vqe_voice_ai_kernel_checker_test

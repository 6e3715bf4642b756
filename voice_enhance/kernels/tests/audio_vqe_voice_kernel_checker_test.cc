// Checkers of the kernel families: every NEON entry against its plain entry
// on random and edge inputs, bit for bit, with guard bytes around every output
// to catch writes out of bounds. The NEON entries run natively on ARM and
// through SIMDe's emulation elsewhere.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace audio_vqe_voice_kernel_checker_test {
namespace {

// Counted in elements, not bytes: 64 bytes on each side for float and 32 for int16_t. A stray
// store of eight floats just past the end still lands inside the guard.
constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xCD;

// An array of n elements with kGuard elements of guard bytes on each side.
template <typename T>
class Guarded {
 public:
  // The elements start with the guard byte too, so two buffers begin with equal contents. An
  // element that one kernel writes and the other skips then normally shows up as a difference in
  // SameAs.
  explicit Guarded(size_t n) : n_(n), bytes_((n + 2 * kGuard) * sizeof(T), kGuardByte) {}
  // The returned pointer lies past the left guard, so index -1 already touches a guard element.
  T* get() { return reinterpret_cast<T*>(bytes_.data()) + kGuard; }
  size_t size() const { return n_; }
  // Copies n_ elements whatever the length of v, so v must hold at least that many.
  void Fill(const std::vector<T>& v) { std::memcpy(get(), v.data(), n_ * sizeof(T)); }
  // Walks inward from both ends at once: i covers the left guard and its mirror index the right
  // one.
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard * sizeof(T); ++i) {
      if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  // Same bits everywhere, except that any two NaNs count as equal.
  bool SameAs(Guarded& other) {
    // A damaged guard on either side fails the comparison even when all elements agree.
    if (!GuardsIntact() || !other.GuardsIntact()) return false;
    for (size_t i = 0; i < n_; ++i) {
      T a = get()[i];
      T b = other.get()[i];
      // Comparing bytes tells +0.0 from -0.0, which the == operator would treat as equal.
      if (std::memcmp(&a, &b, sizeof(T)) == 0) continue;
      // NaN payload bits may differ between instruction sets, so floats get this second test.
      // Integer types compile without it and must match exactly.
      if constexpr (std::is_floating_point_v<T>) {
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

// Besides signed zeros, subnormals, infinities and NaN, the list holds values where the kernels
// change path: 0.70710677 is the mantissa split in LnL2, 20 the limit of SigmoidTail, 10 that of
// Tanh and 18 the clamp of ExpE2. The values near 32768 and 2^31 sit at the edges of the integer
// conversions.
const std::vector<float>& EdgeFloats() {
  static const std::vector<float> v = {
      0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f, FLT_MIN, FLT_MAX, -FLT_MAX,
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(), 32767.5f, -32768.5f, 2147483648.0f,
      -2147483904.0f, 0.70710677f, 0.5f, 20.0f, -20.0f, 10.0f, -10.0f, 18.0f, -18.0f};
  return v;
}

// Random floats in [-scale, scale] with the edge values sprinkled in when
// `edges` is set.
std::vector<float> Inputs(size_t n, uint32_t seed, float scale, bool edges) {
  // The generator is seeded by the caller, so a failing case can be reproduced from its seed.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-scale, scale);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  if (edges) {
    const auto& e = EdgeFloats();
    // A step of three shares no factor with four or eight lanes, so in long inputs the edge values
    // reach every lane position. The seed shifts the starting entry: with seed 5, element 6 takes
    // entry 7. Placing all 24 entries needs at least 70 elements; a count of 4 gets just two.
    for (size_t i = 0; i < n; i += 3) v[i] = e[(i / 3 + seed) % e.size()];
  }
  return v;
}

const AudioVqeVoiceKernelTables& Plain() { return AudioVqeVoiceKernelsPlain(); }
const AudioVqeVoiceKernelTables& Neon() { return AudioVqeVoiceKernelsNeon(); }

// The table is held as a function pointer, so it is fetched when a test body asks for it, after
// SetUp has checked the processor against needs.
struct FftTier {
  const char* name;
  uint32_t needs;
  const AudioVqeVoiceKernelTables& (*table)();
};

// The neon row asks for no feature bits; the avx2 row is tied to its bit because its instructions
// would trap on a processor without them.
const FftTier kFftTiers[] = {
    {"neon", 0u, AudioVqeVoiceKernelsNeon},
    {"avx2", rtc_simd::kSimdAvx2, AudioVqeVoiceKernelsAvx2},
};

// The FFT passes of each vector table the processor can run against the
// plain ones (the spectrum, maths and band families below have NEON entries
// only).
class FftKernelChecker : public ::testing::TestWithParam<FftTier> {
 protected:
  // A skip in SetUp keeps the test body from running, so no kernel of a tier the processor lacks
  // is called.
  void SetUp() override {
    if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), GetParam().needs)) {
      GTEST_SKIP() << "FFT kernels: " << GetParam().name << " skipped, the processor lacks it";
    }
  }
  const AudioVqeVoiceKernelTables& Vec() const { return GetParam().table(); }
};

// Radix-4 passes of shapes the plans do not reach (four butterflies of
// stride 1, strides that leave a four-lane tail), with arbitrary twiddles:
// bit-exactness does not depend on their values.
TEST_P(FftKernelChecker, Radix4ShapesMatchPlain) {
  // In each pair n is the length of the sub-transform and s the stride, so the arrays hold n * s
  // points. {8, 20} means 160 points with n / 4 = 2 entries per factor array.
  const struct {
    uint32_t n, s;
  } shapes[] = {{16, 1}, {48, 1}, {64, 1}, {16, 4}, {16, 12}, {4, 16}, {8, 20}};
  for (const auto& shape : shapes) {
    const uint32_t points = shape.n * shape.s;
    const uint32_t m = shape.n / 4;
    std::vector<std::vector<float>> w;
    for (uint32_t i = 0; i < 6; ++i) w.push_back(Inputs(m, 40 + i, 1.0f, false));
    // The struct takes raw pointers into w, so w has to stay alive and unchanged until both calls
    // are done.
    const AudioVqeVoiceTwiddles tw{w[0].data(), w[1].data(), w[2].data(),
                                   w[3].data(), w[4].data(), w[5].data()};
    // Edge values go into the real part only, so they also meet ordinary numbers in the complex
    // products.
    const auto re = Inputs(points, points + shape.s, 100.0f, true);
    const auto im = Inputs(points, points + 2 * shape.s, 100.0f, false);
    Guarded<float> pr(points), pi(points), vr(points), vi(points);
    Plain().fft.radix4(re.data(), im.data(), pr.get(), pi.get(), &tw, shape.n, shape.s);
    Vec().fft.radix4(re.data(), im.data(), vr.get(), vi.get(), &tw, shape.n, shape.s);
    EXPECT_TRUE(pr.SameAs(vr) && pi.SameAs(vi)) << "radix4 n " << shape.n << " s " << shape.s;
  }
  // A radix-2 pass with stride s combines two halves of s points, hence the arrays of 2 * s.
  for (uint32_t s : {4u, 8u, 12u, 64u}) {
    const auto re = Inputs(2 * s, s, 100.0f, true);
    const auto im = Inputs(2 * s, s + 1, 100.0f, true);
    Guarded<float> pr(2 * s), pi(2 * s), vr(2 * s), vi(2 * s);
    Plain().fft.radix2(re.data(), im.data(), pr.get(), pi.get(), s);
    Vec().fft.radix2(re.data(), im.data(), vr.get(), vi.get(), s);
    EXPECT_TRUE(pr.SameAs(vr) && pi.SameAs(vi)) << "radix2 s " << s;
  }
}

TEST_P(FftKernelChecker, MatchesPlainBitForBit) {
  for (uint32_t points : {128u, 256u, 512u}) {
    const AudioVqeVoiceCfftPlan* plan = AudioVqeVoiceCfftPlanGet(points);
    ASSERT_NE(plan, nullptr);
    uint32_t n = points;
    uint32_t s = 1;
    // Follows the order of a real transform: n shrinks by four while s grows by four, so n * s
    // stays equal to points. At 512 points the first pairs are (512, 1), (128, 4) and (32, 16),
    // and pass t uses its own twiddles.
    for (uint32_t t = 0; t < plan->radix4Passes; ++t, n /= 4, s *= 4) {
      for (bool edges : {false, true}) {
        const auto re = Inputs(points, t + points, 100.0f, edges);
        const auto im = Inputs(points, t + 7 * points, 100.0f, edges);
        Guarded<float> pr(points), pi(points), nr(points), ni(points);
        Plain().fft.radix4(re.data(), im.data(), pr.get(), pi.get(), &plan->twiddles[t], n, s);
        Vec().fft.radix4(re.data(), im.data(), nr.get(), ni.get(), &plan->twiddles[t], n, s);
        EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni))
            << "radix4 points " << points << " pass " << t << " edges " << edges;
      }
    }
    // Radix-4 passes alone fit powers of four, such as 256. Lengths like 128 and 512 leave a
    // factor of two, which one radix-2 pass with stride points / 2 takes up.
    if (plan->radix2Last) {
      const auto re = Inputs(points, 11, 100.0f, true);
      const auto im = Inputs(points, 12, 100.0f, false);
      Guarded<float> pr(points), pi(points), nr(points), ni(points);
      Plain().fft.radix2(re.data(), im.data(), pr.get(), pi.get(), points / 2);
      Vec().fft.radix2(re.data(), im.data(), nr.get(), ni.get(), points / 2);
      EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni)) << "radix2 points " << points;
    }
    // Both signs are tried, since a kernel that ignored the sign or applied it to the wrong part
    // would still pass with +1.
    for (float sign : {1.0f, -1.0f}) {
      const auto inter = Inputs(2 * points, points + 3, 1000.0f, true);
      Guarded<float> pr(points), pi(points), nr(points), ni(points);
      Plain().fft.deinterleave(inter.data(), pr.get(), pi.get(), points, sign);
      Vec().fft.deinterleave(inter.data(), nr.get(), ni.get(), points, sign);
      EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni)) << "deinterleave " << points;
      const auto re = Inputs(points, 5, 1000.0f, true);
      const auto im = Inputs(points, 6, 1000.0f, false);
      // The output holds a pair for each point, so its guards sit after 2 * points floats.
      Guarded<float> po(2 * points), no(2 * points);
      Plain().fft.interleave(re.data(), im.data(), po.get(), points, sign);
      Vec().fft.interleave(re.data(), im.data(), no.get(), points, sign);
      EXPECT_TRUE(po.SameAs(no)) << "interleave " << points;
    }
  }

  for (uint32_t n : {256u, 512u, 1024u}) {
    std::vector<uint8_t> mem(AudioVqeVoiceFftMemSize(n));
    std::vector<uint8_t> scratch(AudioVqeVoiceFftScratchSize(n));
    AudioVqeVoiceFftObject fft{};
    // Init runs here for the sake of fft.table, which the split and merge passes below take as an
    // argument.
    ASSERT_EQ(AudioVqeVoiceFftInit(n, &fft, mem.data(), static_cast<uint32_t>(mem.size())), 0);
    for (bool edges : {false, true}) {
      const auto zr = Inputs(n / 2, n + 1, 50.0f, edges);
      const auto zi = Inputs(n / 2, n + 2, 50.0f, edges);
      // The split turns n / 2 complex points into n / 2 + 1 bins, n + 2 floats; the merge below
      // goes the other way.
      Guarded<float> ps(n + 2), ns(n + 2);
      Plain().fft.realSplit(zr.data(), zi.data(), fft.table, ps.get(), n);
      Vec().fft.realSplit(zr.data(), zi.data(), fft.table, ns.get(), n);
      EXPECT_TRUE(ps.SameAs(ns)) << "realSplit " << n << " edges " << edges;

      // These are arbitrary numbers, not the spectrum of a real signal. That is enough here, as
      // the two tables are compared with each other and not with a reference.
      const auto spec = Inputs(n + 2, n + 3, 50.0f, edges);
      Guarded<float> pr(n / 2), pi(n / 2), nr(n / 2), ni(n / 2);
      Plain().fft.realMerge(spec.data(), fft.table, pr.get(), pi.get(), n);
      Vec().fft.realMerge(spec.data(), fft.table, nr.get(), ni.get(), n);
      EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni)) << "realMerge " << n << " edges " << edges;

      // Whole transforms through each table.
      const auto x = Inputs(n, n + 4, 30000.0f, edges);
      Guarded<float> pf(n + 2), nf(n + 2);
      // The kernel table is passed in, so the processor's own choice of kernels plays no part.
      // Both calls share one fft object and one scratch buffer, so the second also runs on scratch
      // left over from the first.
      AudioVqeVoiceFftWith(Plain().fft, pf.get(), x.data(), &fft, scratch.data());
      AudioVqeVoiceFftWith(Vec().fft, nf.get(), x.data(), &fft, scratch.data());
      EXPECT_TRUE(pf.SameAs(nf)) << "forward FFT " << n;
      Guarded<float> pb(n), nb(n);
      AudioVqeVoiceIfftWith(Plain().fft, pb.get(), spec.data(), &fft, scratch.data());
      AudioVqeVoiceIfftWith(Vec().fft, nb.get(), spec.data(), &fft, scratch.data());
      EXPECT_TRUE(pb.SameAs(nb)) << "inverse FFT " << n;
    }
  }
}

// An input `shift` floats past the start of its buffer: the vector entries
// read it unaligned.
std::vector<float> ShiftedCopy(const std::vector<float>& v, size_t shift) {
  // The first shift elements stay zero and are not part of the data, so callers must pass data() +
  // shift. With shift 1, {a, b} becomes {0, a, b}.
  std::vector<float> buf(v.size() + shift);
  std::copy(v.begin(), v.end(), buf.begin() + shift);
  return buf;
}

// Sizes whose loops end in a partial vector (counts multiples of four, not
// of eight; real transforms whose quarter is such a count) on unaligned
// inputs. The factors come from a larger transform's table: bit-exactness
// does not depend on their values.
TEST_P(FftKernelChecker, TailsOnUnalignedDataMatchPlain) {
  // A 1024-point table holds 256 factor pairs, while one for n = 80 would hold 20, so the passes
  // below stay within it.
  std::vector<uint8_t> mem(AudioVqeVoiceFftMemSize(1024));
  AudioVqeVoiceFftObject fft{};
  ASSERT_EQ(AudioVqeVoiceFftInit(1024, &fft, mem.data(), static_cast<uint32_t>(mem.size())), 0);
  // The starts differ by 4 and 12 bytes, so at most one of the three can lie on a 16-byte
  // boundary. A load that demands alignment would trap on the others.
  for (size_t shift : {size_t{0}, size_t{1}, size_t{3}}) {
    // One, three and five groups of four: an eight-lane loop has four elements left over each
    // time.
    for (uint32_t count : {4u, 12u, 20u}) {
      for (float sign : {1.0f, -1.0f}) {
        const auto inter = ShiftedCopy(Inputs(2 * count, count, 1000.0f, true), shift);
        Guarded<float> pr(count), pi(count), nr(count), ni(count);
        Plain().fft.deinterleave(inter.data() + shift, pr.get(), pi.get(), count, sign);
        Vec().fft.deinterleave(inter.data() + shift, nr.get(), ni.get(), count, sign);
        EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni))
            << "deinterleave " << count << ", shift " << shift;
        const auto re = ShiftedCopy(Inputs(count, 5, 1000.0f, true), shift);
        const auto im = ShiftedCopy(Inputs(count, 6, 1000.0f, false), shift);
        Guarded<float> po(2 * count), no(2 * count);
        Plain().fft.interleave(re.data() + shift, im.data() + shift, po.get(), count, sign);
        Vec().fft.interleave(re.data() + shift, im.data() + shift, no.get(), count, sign);
        EXPECT_TRUE(po.SameAs(no)) << "interleave " << count << ", shift " << shift;
      }
    }
    // The quarters are 12 and 20, again a multiple of four but not of eight.
    for (uint32_t n : {48u, 80u}) {
      const auto zr = ShiftedCopy(Inputs(n / 2, n + 1, 50.0f, true), shift);
      const auto zi = ShiftedCopy(Inputs(n / 2, n + 2, 50.0f, false), shift);
      Guarded<float> ps(n + 2), ns(n + 2);
      Plain().fft.realSplit(zr.data() + shift, zi.data() + shift, fft.table, ps.get(), n);
      Vec().fft.realSplit(zr.data() + shift, zi.data() + shift, fft.table, ns.get(), n);
      EXPECT_TRUE(ps.SameAs(ns)) << "realSplit " << n << ", shift " << shift;
      const auto spec = ShiftedCopy(Inputs(n + 2, n + 3, 50.0f, true), shift);
      Guarded<float> pr(n / 2), pi(n / 2), nr(n / 2), ni(n / 2);
      Plain().fft.realMerge(spec.data() + shift, fft.table, pr.get(), pi.get(), n);
      Vec().fft.realMerge(spec.data() + shift, fft.table, nr.get(), ni.get(), n);
      EXPECT_TRUE(pr.SameAs(nr) && pi.SameAs(ni)) << "realMerge " << n << ", shift " << shift;
    }
  }
}

// The spectrum family's AVX2 entry (power) against the plain one; its NEON
// entries are checked in KernelChecker.SpectrumFamily.
TEST_P(FftKernelChecker, SpectrumPowerMatchesPlain) {
  for (size_t shift : {size_t{0}, size_t{1}}) {
    // For eight lanes, 1 and 7 run the tail alone, 8 fills one vector and 9 leaves one bin. The
    // last three are n / 2 + 1 for transforms of 256, 512 and 1024 points.
    for (uint32_t bins : {1u, 7u, 8u, 9u, 129u, 257u, 513u}) {
      for (bool edges : {false, true}) {
        const auto spec = ShiftedCopy(Inputs(2 * bins, bins, 1e4f, edges), shift);
        Guarded<float> p(bins), v(bins);
        Plain().spectrum.power(spec.data() + shift, p.get(), bins);
        Vec().spectrum.power(spec.data() + shift, v.get(), bins);
        EXPECT_TRUE(p.SameAs(v)) << "power " << bins << " bins, shift " << shift << ", edges "
                                 << edges;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, FftKernelChecker, ::testing::ValuesIn(kFftTiers),
                         [](const ::testing::TestParamInfo<FftTier>& info) {
                           // GoogleTest appends this to the test name, so a tier name may contain
                           // only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(KernelChecker, SpectrumFamily) {
  // 1 and 3 bins run the tail alone and 4 runs one group without a tail. The larger counts are one
  // more than a multiple of four, so both loops run.
  for (uint32_t bins : {1u, 3u, 4u, 129u, 257u, 513u}) {
    for (bool edges : {false, true}) {
      const auto x = Inputs(2 * bins, bins, 1000.0f, edges);
      const auto y = Inputs(2 * bins, bins + 1, 1000.0f, edges);
      // With edges set, a brings zeros, infinities and NaN into the product a * b while b stays
      // finite, which drives normPower through its epsilon floor.
      const auto a = Inputs(bins, bins + 2, 10.0f, edges);
      const auto b = Inputs(bins, bins + 3, 10.0f, false);
      const auto prev = Inputs(2 * bins, bins + 4, 1e5f, false);
      const char* what = edges ? " with edge values" : "";
      {
        Guarded<float> p(bins), q(bins);
        Plain().spectrum.power(x.data(), p.get(), bins);
        Neon().spectrum.power(x.data(), q.get(), bins);
        EXPECT_TRUE(p.SameAs(q)) << "power bins " << bins << what;
      }
      {
        Guarded<float> p(bins), q(bins);
        Plain().spectrum.powerEps(x.data(), p.get(), bins);
        Neon().spectrum.powerEps(x.data(), q.get(), bins);
        EXPECT_TRUE(p.SameAs(q)) << "powerEps bins " << bins << what;
      }
      {
        Guarded<float> p(bins), q(bins);
        // smoothPower reads its output array, so both buffers must start from the same state. The
        // power is one float per bin, so just the first half of prev is used.
        p.Fill(std::vector<float>(prev.begin(), prev.begin() + bins));
        q.Fill(std::vector<float>(prev.begin(), prev.begin() + bins));
        Plain().spectrum.smoothPower(x.data(), p.get(), bins, 0.93f);
        Neon().spectrum.smoothPower(x.data(), q.get(), bins, 0.93f);
        EXPECT_TRUE(p.SameAs(q)) << "smoothPower bins " << bins << what;
      }
      {
        Guarded<float> p(2 * bins), q(2 * bins);
        // The cross spectrum is complex, so here the whole of prev serves as the starting state.
        p.Fill(prev);
        q.Fill(prev);
        Plain().spectrum.smoothCross(x.data(), y.data(), p.get(), bins, 0.7f);
        Neon().spectrum.smoothCross(x.data(), y.data(), q.get(), bins, 0.7f);
        EXPECT_TRUE(p.SameAs(q)) << "smoothCross bins " << bins << what;
      }
      {
        // Covers both forms of the division: the estimated reciprocal in the groups of four and
        // the true division in the tail. Swapping one for the other in either version would break
        // the equality.
        Guarded<float> p(bins), q(bins);
        Plain().spectrum.normPower(p.get(), x.data(), a.data(), b.data(), bins);
        Neon().spectrum.normPower(q.get(), x.data(), a.data(), b.data(), bins);
        EXPECT_TRUE(p.SameAs(q)) << "normPower bins " << bins << what;
      }
    }
  }
}

TEST(KernelChecker, MathFamily) {
  for (uint32_t count : {1u, 4u, 7u, 64u, 257u}) {
    for (bool edges : {false, true}) {
      auto pos = Inputs(count, count, 1e6f, edges);
      // Without edge values the inputs are made strictly positive, so the logarithm is defined.
      // With them, negatives, zeros and NaN stay in to check that both versions answer alike.
      for (auto& v : pos) v = edges ? v : std::fabs(v) + 1e-30f;
      Guarded<float> p(count), q(count);
      Plain().math.lnArray(pos.data(), p.get(), count);
      Neon().math.lnArray(pos.data(), q.get(), count);
      EXPECT_TRUE(p.SameAs(q)) << "lnArray count " << count << " edges " << edges;

      // The range of 25 goes past the limits at 10, 18 and 20, so saturated results occur even
      // without edge values.
      const auto x = Inputs(count, count + 9, 25.0f, edges);
      // Six type values against five named cases in the NEON switch, so at least one of them
      // reaches the default copy.
      for (int32_t type = 0; type <= 5; ++type) {
        Guarded<float> pa(count), qa(count);
        Plain().math.activation(x.data(), type, count, pa.get(), 0.125f);
        Neon().math.activation(x.data(), type, count, qa.get(), 0.125f);
        EXPECT_TRUE(pa.SameAs(qa)) << "activation type " << type << " count " << count
                                   << " edges " << edges;
      }
    }
  }
}

TEST(KernelChecker, BandFamily) {
  const auto& p = Plain().band;
  const auto& n = Neon().band;
  // 163 and 5 leave elements after the last group of four, while 160 and 480 divide evenly.
  for (uint32_t count : {1u, 5u, 160u, 163u, 480u}) {
    for (bool edges : {false, true}) {
      const char* what = edges ? " with edge values" : "";
      std::mt19937 rng(count);
      std::vector<int16_t> pcm(count);
      // The cast keeps the low 16 bits of the generator, so samples spread over the whole int16_t
      // range.
      for (auto& v : pcm) v = static_cast<int16_t>(rng());
      // Two elements are written, so a count of 1 has to be left out.
      if (edges && count > 1) {
        pcm[0] = INT16_MIN;
        pcm[1] = INT16_MAX;
      }
      // A scale of 40000 exceeds the int16_t range, so the saturating conversion at the end meets
      // values it has to limit.
      const auto a = Inputs(count, count + 1, 40000.0f, edges);
      const auto b = Inputs(count, count + 2, 2.0f, edges);
      const auto c = Inputs(count, count + 3, 1000.0f, false);
      // The filter reads more samples than it writes, so its input is 16 floats longer than its
      // output.
      const auto ext = Inputs(count + 16, count + 4, 30000.0f, edges);
      const float h[4] = {-0.00496888f, 0.16547118f, 0.00425496f, -0.00047749f};
      {
        Guarded<float> x(count), y(count);
        p.int16ToFloat(pcm.data(), count, x.get());
        n.int16ToFloat(pcm.data(), count, y.get());
        EXPECT_TRUE(x.SameAs(y)) << "int16ToFloat " << count << what;
      }
      {
        Guarded<float> x(count), y(count);
        p.windowMul(a.data(), b.data(), x.get(), count);
        n.windowMul(a.data(), b.data(), y.get(), count);
        EXPECT_TRUE(x.SameAs(y)) << "windowMul " << count << what;
      }
      {
        Guarded<float> x(count), y(count);
        // overlapAdd adds to what the buffer holds, so both sides start from the same finite
        // values.
        x.Fill(c);
        y.Fill(c);
        p.overlapAdd(x.get(), a.data(), b.data(), count);
        n.overlapAdd(y.get(), a.data(), b.data(), count);
        EXPECT_TRUE(x.SameAs(y)) << "overlapAdd " << count << what;
      }
      {
        Guarded<float> x(count), y(count);
        // scale works in place: its buffer is both input and output, so each version needs a fresh
        // copy of a.
        x.Fill(a);
        y.Fill(a);
        p.scale(x.get(), 0.3f, count);
        n.scale(y.get(), 0.3f, count);
        EXPECT_TRUE(x.SameAs(y)) << "scale " << count << what;
      }
      {
        Guarded<float> x(count), y(count);
        x.Fill(c);
        y.Fill(c);
        p.scaleAdd(x.get(), 1.7320508f, a.data(), count);
        n.scaleAdd(y.get(), 1.7320508f, a.data(), count);
        EXPECT_TRUE(x.SameAs(y)) << "scaleAdd " << count << what;
      }
      {
        Guarded<float> x(count), y(count);
        p.mix3(a.data(), b.data(), c.data(), 2.0f, -1.7320508f, 1.0f, x.get(), count);
        n.mix3(a.data(), b.data(), c.data(), 2.0f, -1.7320508f, 1.0f, y.get(), count);
        EXPECT_TRUE(x.SameAs(y)) << "mix3 " << count << what;
      }
      // Tries all four values of j with the same coefficients, as the filter may take a different
      // path for each.
      for (uint32_t j = 0; j < 4; ++j) {
        Guarded<float> x(count), y(count);
        p.sparseFir(ext.data(), x.get(), h, j, count);
        n.sparseFir(ext.data(), y.get(), h, j, count);
        EXPECT_TRUE(x.SameAs(y)) << "sparseFir j " << j << " count " << count << what;
      }
      {
        // SameAs makes no allowance for integers, so NaN, infinities and values beyond 2^31 must
        // convert to identical numbers in both versions.
        Guarded<int32_t> x(count), y(count);
        p.floatToInt32(a.data(), x.get(), count);
        n.floatToInt32(a.data(), y.get(), count);
        EXPECT_TRUE(x.SameAs(y)) << "floatToInt32 " << count << what;
        Guarded<int16_t> s(count), t(count);
        // Both calls read the plain result x, so a mismatch in floatToInt32 cannot cause a second
        // failure here.
        p.int32ToInt16Sat(x.get(), s.get(), count);
        n.int32ToInt16Sat(x.get(), t.get(), count);
        EXPECT_TRUE(s.SameAs(t)) << "int32ToInt16Sat " << count << what;
      }
    }
  }
}

// The dispatch: no features give the plain tables; the x86-64 baseline
// takes the NEON entries over SIMDe for the FFT, echo canceller and noise
// reduction only; AVX2 adds its echo canceller entries; the process tables
// are the ones for the features chosen at start.
TEST(KernelDispatch, FeaturesChooseTheEntries) {
  // Entries are compared by function address and no kernel is run, so the AVX2 choice can be
  // checked on a processor without AVX2.
  AudioVqeVoiceKernelTables t{};
  AudioVqeVoiceSelectKernels(0u, &t);
  EXPECT_EQ(t.fft.radix4, Plain().fft.radix4) << "no features must give the plain FFT";
  EXPECT_EQ(t.aec.complexMulAcc, Plain().aec.complexMulAcc) << "no features must give plain AEC";
  // The same t is filled again, so an entry left over from the earlier choice would show up as a
  // mismatch.
  AudioVqeVoiceSelectKernels(rtc_simd::kSimdSse2, &t);
  EXPECT_EQ(t.fft.radix4, Neon().fft.radix4) << "SSE2 must take the FFT over SIMDe";
  EXPECT_EQ(t.nr.wienerGain, Neon().nr.wienerGain) << "SSE2 must take the NR gains over SIMDe";
  EXPECT_EQ(t.band.windowMul, Plain().band.windowMul) << "SSE2 must keep the plain band kernels";
  EXPECT_EQ(t.aec.kalmanStep, Plain().aec.kalmanStep) << "SSE2 has no Kalman step of its own";
  EXPECT_EQ(t.aec.smoothCross, Plain().aec.smoothCross) << "SSE2 has no suppression spectra";
  // The AVX2 bit is passed along with the lower ones.
  AudioVqeVoiceSelectKernels(rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3 | rtc_simd::kSimdAvx2, &t);
  AudioVqeVoiceAecKernelTable avx2{};
  // The expected table is built in layers: the plain entries first, then the AVX2 ones over them.
  // In the other order the plain fill would replace the entries under test.
  AudioVqeVoiceFillAecKernelsPlain(&avx2);
  AudioVqeVoiceFillAecKernelsAvx2(&avx2);
  EXPECT_EQ(t.aec.kalmanStep, avx2.kalmanStep) << "AVX2 must take its Kalman step";
  EXPECT_EQ(t.aec.complexMulAcc, avx2.complexMulAcc) << "AVX2 must take its filter products";
  EXPECT_EQ(t.aec.lnPower, avx2.lnPower) << "AVX2 must take its log spectrum";
  EXPECT_EQ(t.aec.limitToMic, avx2.limitToMic) << "AVX2 must take its output limit";
  // Works on a copy, so the shared plain table stays unchanged for the other tests.
  AudioVqeVoiceSpectrumKernelTable spectrum = Plain().spectrum;
  AudioVqeVoiceFillSpectrumKernelsAvx2(&spectrum);
  EXPECT_EQ(t.spectrum.power, spectrum.power) << "AVX2 must take its spectrum power";
  EXPECT_EQ(t.spectrum.smoothPower, Plain().spectrum.smoothPower)
      << "AVX2 keeps the plain spectrum entries it has no version of";
  EXPECT_EQ(t.aec.windowMeans, avx2.windowMeans) << "AVX2 must take its sliding means";
  // Starts from the NEON table, not the plain one as for the echo canceller above, because AVX2
  // replaces entries on top of the SIMDe FFT.
  AudioVqeVoiceFftKernelTable fft = Neon().fft;
  AudioVqeVoiceFillFftKernelsAvx2(&fft);
  EXPECT_EQ(t.fft.radix4, fft.radix4) << "AVX2 must take its radix-4 pass";
  EXPECT_EQ(t.fft.realSplit, fft.realSplit) << "AVX2 must take its real-spectrum passes";
  EXPECT_EQ(t.fft.interleave, fft.interleave) << "AVX2 must take its interleaving";

  // Uses the features chosen for the process, where SetUp above asks for the detected ones,
  // because the process tables are built from the former.
  AudioVqeVoiceSelectKernels(rtc_simd::SimdFeatures(), &t);
  const AudioVqeVoiceKernelTables& active = AudioVqeVoiceKernels();
  EXPECT_EQ(active.fft.radix4, t.fft.radix4) << "the process tables must follow SimdFeatures()";
  EXPECT_EQ(active.aec.kalmanStep, t.aec.kalmanStep)
      << "the process tables must follow SimdFeatures()";
  // Compares addresses, not contents: repeated calls must return the same table object.
  EXPECT_EQ(&active, &AudioVqeVoiceKernels()) << "the choice is made once";
}

}  // namespace
}  // namespace audio_vqe_voice_kernel_checker_test

// Checker of the decoder's NEON residual, intra prediction and SAO entries:
// each one against the plain entry of the same slot, bit for bit, on random
// and edge inputs (16-bit extreme levels, saturating transform stages, every
// intra mode and size, every SAO class, band position and picture-edge
// combination). Outputs sit in buffers with guard bytes and at odd
// addresses; inputs sit in heap blocks of exactly the size the plain kernel
// reads, so AddressSanitizer reports any read beyond them. The NEON entries
// run natively on ARM and through SIMDe's emulation elsewhere.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_kernel_table.h"
#include "support/testing/alloc_counter.h"

namespace qz265d_transform_intra_sao_neon_test {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 48;

struct Tables {
  QZ265D_KernelTable plain{};
  QZ265D_KernelTable neon{};
  Tables() {
    QZ265D_FillKernelTablePlain(&plain);
    QZ265D_FillKernelTablePlain(&neon);
    QZ265D_FillKernelTableNeon(&neon);
  }
};

// Bytes with guards on both sides; the data starts one byte past an aligned
// address so that no kernel may rely on alignment.
class Guarded {
 public:
  explicit Guarded(size_t size) : bytes_(size + 2 * kGuardBytes + 1, kGuard) {}
  uint8_t* Data() { return bytes_.data() + kGuardBytes + 1; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The same for 16-bit coefficient blocks (misaligned by one element).
class GuardedCoeffs {
 public:
  explicit GuardedCoeffs(const std::vector<int16_t>& values) : words_(values.size() + 2 * kGuardBytes + 1, 0x5A5A) {
    std::memcpy(Data(), values.data(), values.size() * sizeof(int16_t));
  }
  int16_t* Data() { return words_.data() + kGuardBytes + 1; }
  const std::vector<int16_t>& Words() const { return words_; }

 private:
  std::vector<int16_t> words_;
};

const int kSizes[4] = {4, 8, 16, 32};

// Coefficient blocks that exercise the arithmetic: random full-range
// levels, realistic small levels, the extremes (which saturate the first
// stage), alternating extremes, and sparse blocks with zero rows/columns.
std::vector<std::pair<std::string, std::vector<int16_t>>> CoefficientCases(int n, uint32_t seed) {
  std::mt19937 random(seed);
  const size_t count = static_cast<size_t>(n) * n;
  std::vector<std::pair<std::string, std::vector<int16_t>>> cases;
  auto add = [&](const std::string& name, auto value) {
    std::vector<int16_t> block(count);
    for (size_t i = 0; i < count; ++i) {
      block[i] = static_cast<int16_t>(value(static_cast<int>(i % n), static_cast<int>(i / n)));
    }
    cases.emplace_back(name, block);
  };
  add("random full range", [&](int, int) { return static_cast<int16_t>(random()); });
  add("random small", [&](int, int) { return static_cast<int>(random() % 1025) - 512; });
  add("all 32767", [](int, int) { return 32767; });
  add("all -32768", [](int, int) { return -32768; });
  add("checkerboard extremes", [](int x, int y) { return ((x + y) & 1) != 0 ? 32767 : -32768; });
  add("rows of alternating sign", [](int, int y) { return (y & 1) != 0 ? -32768 : 32767; });
  add("DC only", [](int x, int y) { return x == 0 && y == 0 ? 1000 : 0; });
  add("last row only", [n, &random](int, int y) { return y == n - 1 ? static_cast<int16_t>(random()) : 0; });
  add("last column only", [n, &random](int x, int) { return x == n - 1 ? static_cast<int16_t>(random()) : 0; });
  add("top-left 3x5", [&](int x, int y) { return x < 3 && y < 5 ? static_cast<int>(random() % 4001) - 2000 : 0; });
  add("zero", [](int, int) { return 0; });
  return cases;
}

// A destination plane of N rows with the given stride, filled with
// prediction samples.
std::vector<uint8_t> Prediction(int n, int32_t stride, int kind, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> plane(static_cast<size_t>(stride) * n);
  for (auto& v : plane) {
    v = kind == 0 ? static_cast<uint8_t>(random()) : (kind == 1 ? 0 : 255);
  }
  return plane;
}

TEST(NeonResidual, DequantisationMatchesPlainForEveryCountAndLevel) {
  const Tables t;
  std::mt19937 random(11);
  for (int s = 0; s < 4; ++s) {
    const int n = kSizes[s];
    const int32_t total = n * n;
    const int32_t counts[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, total - 1, total};
    for (const auto& levels : CoefficientCases(n, 100 + s)) {
      for (int32_t count : counts) {
        if (count > total) {
          continue;
        }
        // Values past count are zero, as the residual decoder leaves them.
        std::vector<int16_t> block = levels.second;
        for (int32_t i = count; i < total; ++i) {
          block[static_cast<size_t>(i)] = 0;
        }
        // Scaling lists: realistic factors (up to 255 * 72) and the whole
        // 16-bit range, every per that the quantisation range gives and more.
        for (int factorKind = 0; factorKind < 2; ++factorKind) {
          std::vector<uint16_t> factors(static_cast<size_t>(total));
          for (auto& f : factors) {
            f = factorKind == 0 ? static_cast<uint16_t>(1 + random() % 18360) : static_cast<uint16_t>(random());
          }
          for (int32_t per = 0; per <= 12; ++per) {
            GuardedCoeffs expected(block);
            GuardedCoeffs actual(block);
            t.plain.DequantScalingList[s](count, factors.data(), per, expected.Data());
            t.neon.DequantScalingList[s](count, factors.data(), per, actual.Data());
            ASSERT_EQ(actual.Words(), expected.Words())
                << "scaling list " << n << "x" << n << ", " << levels.first << ", count " << count << ", per "
                << per << ", factors " << (factorKind == 0 ? "realistic" : "full range");
          }
        }
        const int32_t scales[] = {40, 45 << 2, 57 << 8, 72 << 7, 1, 32767, -7, 40000};
        for (int32_t scale : scales) {
          GuardedCoeffs expected(block);
          GuardedCoeffs actual(block);
          t.plain.DequantFlat[s](count, scale, expected.Data());
          t.neon.DequantFlat[s](count, scale, actual.Data());
          ASSERT_EQ(actual.Words(), expected.Words())
              << "flat " << n << "x" << n << ", " << levels.first << ", count " << count << ", scale " << scale;
        }
      }
    }
  }
}

TEST(NeonResidual, InverseTransformsReconstructThePlainSamples) {
  const Tables t;
  const int sizeOf[kQz265dItransCount] = {4, 4, 8, 16, 32};
  const char* nameOf[kQz265dItransCount] = {"DST 4x4", "DCT 4x4", "DCT 8x8", "DCT 16x16", "DCT 32x32"};
  for (int e = 0; e < kQz265dItransCount; ++e) {
    const int n = sizeOf[e];
    for (const auto& levels : CoefficientCases(n, 200 + e)) {
      for (int32_t stride : {n, n + 3, 67}) {
        for (int kind = 0; kind < 3; ++kind) {
          const std::vector<uint8_t> pred = Prediction(n, stride, kind, 300 + e);
          Guarded expected(pred.size());
          Guarded actual(pred.size());
          std::memcpy(expected.Data(), pred.data(), pred.size());
          std::memcpy(actual.Data(), pred.data(), pred.size());
          GuardedCoeffs plainCoeffs(levels.second);
          GuardedCoeffs neonCoeffs(levels.second);
          t.plain.ItransReconPortable[e](stride, plainCoeffs.Data(), expected.Data());
          t.neon.ItransRecon[e](stride, neonCoeffs.Data(), actual.Data());
          ASSERT_EQ(actual.Bytes(), expected.Bytes())
              << nameOf[e] << ", " << levels.first << ", stride " << stride << ", prediction kind " << kind;
          // The coefficient block is scratch, but nothing past it may change.
          for (size_t i = 0; i < kGuardBytes; ++i) {
            ASSERT_EQ(neonCoeffs.Words()[i], 0x5A5A) << nameOf[e] << ": write before the coefficient block";
            ASSERT_EQ(neonCoeffs.Words()[neonCoeffs.Words().size() - 1 - i], 0x5A5A)
                << nameOf[e] << ": write past the coefficient block";
          }
        }
      }
    }
  }
}

TEST(NeonResidual, TransformSkipMatchesPlainAtEverySize) {
  const Tables t;
  for (int n : kSizes) {
    for (const auto& levels : CoefficientCases(n, 400 + n)) {
      for (int32_t stride : {n, n + 5}) {
        for (int kind = 0; kind < 3; ++kind) {
          const std::vector<uint8_t> pred = Prediction(n, stride, kind, 500 + n);
          Guarded expected(pred.size());
          Guarded actual(pred.size());
          std::memcpy(expected.Data(), pred.data(), pred.size());
          std::memcpy(actual.Data(), pred.data(), pred.size());
          GuardedCoeffs plainCoeffs(levels.second);
          GuardedCoeffs neonCoeffs(levels.second);
          t.plain.TransformSkipRecon(stride, plainCoeffs.Data(), expected.Data(), n, n);
          t.neon.TransformSkipRecon(stride, neonCoeffs.Data(), actual.Data(), n, n);
          ASSERT_EQ(actual.Bytes(), expected.Bytes())
              << "transform skip " << n << "x" << n << ", " << levels.first << ", stride " << stride;
        }
      }
    }
  }
}

// Two reference arrays addressable from -(N + 1) to 2N - 1 and nothing
// more: the kernels read and write only there, except that the plain 4x4
// angular kernel of modes 11 and 25 reads the other array at index 15 for an
// extension sample no prediction uses (the caller's arrays reach index 64).
struct References {
  static size_t Bytes(int size) { return static_cast<size_t>(size + 1 + (2 * size > 16 ? 2 * size : 16)); }
  int n;
  std::vector<uint8_t> aboveBytes;
  std::vector<uint8_t> leftBytes;
  References(int size, int kind, uint32_t seed) : n(size), aboveBytes(Bytes(size)), leftBytes(Bytes(size)) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < aboveBytes.size(); ++i) {
      const int k = static_cast<int>(i);
      switch (kind) {
        case 0:  // random
          aboveBytes[i] = static_cast<uint8_t>(random());
          leftBytes[i] = static_cast<uint8_t>(random());
          break;
        case 1:  // extremes alternating, the widest differences
          aboveBytes[i] = (k & 1) != 0 ? 255 : 0;
          leftBytes[i] = (k & 2) != 0 ? 0 : 255;
          break;
        case 2:  // smooth ramps: the strong smoothing's condition holds
          aboveBytes[i] = static_cast<uint8_t>(100 + k / 4);
          leftBytes[i] = static_cast<uint8_t>(100 - k / 4);
          break;
        default:  // flat but for a step: the strong condition fails on one side
          aboveBytes[i] = 60;
          leftBytes[i] = static_cast<uint8_t>(k > 2 * size ? 200 : 60);
          break;
      }
    }
    // The corner is shared.
    leftBytes[static_cast<size_t>(n)] = aboveBytes[static_cast<size_t>(n)];
  }
  uint8_t* Above() { return aboveBytes.data() + n + 1; }
  uint8_t* Left() { return leftBytes.data() + n + 1; }
};

void Predict(const QZ265D_KernelTable& k, int size, int mode, int cIdx, int flag, uint8_t* above, uint8_t* left,
             int32_t stride, uint8_t* dst) {
  switch (mode) {
    case 0:
      k.IntraPlanar[size](above, left, stride, dst);
      break;
    case 1:
      k.IntraDc[size](cIdx, flag, above, left, stride, dst);
      break;
    case 2:
      k.IntraMode2[size](cIdx, above, left, stride, dst);
      break;
    case 10:
      k.IntraHor[size](cIdx, flag, above, left, stride, dst);
      break;
    case 18:
      k.IntraMode18[size](cIdx, above, left, stride, dst);
      break;
    case 26:
      k.IntraVer[size](cIdx, flag, above, left, stride, dst);
      break;
    case 34:
      k.IntraMode34[size](cIdx, above, left, stride, dst);
      break;
    default:
      k.IntraAngular[size](cIdx, mode, above, left, stride, dst);
      break;
  }
}

TEST(NeonIntra, EveryModeAndSizePredictsThePlainSamples) {
  const Tables t;
  for (int s = 0; s < 4; ++s) {
    const int n = kSizes[s];
    const int32_t stride = n + 7;
    for (int kind = 0; kind < 4; ++kind) {
      for (int mode = 0; mode <= 34; ++mode) {
        for (int cIdx = 0; cIdx < 2; ++cIdx) {
          for (int flag = 0; flag < 2; ++flag) {
            References plainRefs(n, kind, 600 + s * 7 + kind);
            References neonRefs(n, kind, 600 + s * 7 + kind);
            Guarded expected(static_cast<size_t>(stride) * n);
            Guarded actual(static_cast<size_t>(stride) * n);
            Predict(t.plain, s, mode, cIdx, flag, plainRefs.Above(), plainRefs.Left(), stride, expected.Data());
            Predict(t.neon, s, mode, cIdx, flag, neonRefs.Above(), neonRefs.Left(), stride, actual.Data());
            ASSERT_EQ(actual.Bytes(), expected.Bytes()) << n << "x" << n << " mode " << mode << " cIdx " << cIdx
                                                        << " filter flag " << flag << " reference kind " << kind;
            // The samples at -1 and above are the caller's; only the
            // scratch below -1 may differ.
            for (int i = -1; i < 2 * n; ++i) {
              ASSERT_EQ(neonRefs.Above()[i], plainRefs.Above()[i]) << "above[" << i << "] mode " << mode;
              ASSERT_EQ(neonRefs.Left()[i], plainRefs.Left()[i]) << "left[" << i << "] mode " << mode;
            }
          }
        }
      }
    }
  }
}

TEST(NeonIntra, ReferenceSmoothingMatchesPlainForEveryModeAndStrength) {
  const Tables t;
  for (int s = 0; s < 3; ++s) {
    const int n = kSizes[s + 1];
    for (int kind = 0; kind < 4; ++kind) {
      for (int strong = 0; strong < 2; ++strong) {
        for (int mode = -1; mode <= 35; ++mode) {
          References plainRefs(n, kind, 700 + s * 5 + kind);
          References neonRefs(n, kind, 700 + s * 5 + kind);
          t.plain.IntraRefFilter[s](strong, mode, plainRefs.Left(), plainRefs.Above());
          t.neon.IntraRefFilter[s](strong, mode, neonRefs.Left(), neonRefs.Above());
          ASSERT_EQ(neonRefs.aboveBytes, plainRefs.aboveBytes)
              << n << "x" << n << " above, mode " << mode << " strong " << strong << " kind " << kind;
          ASSERT_EQ(neonRefs.leftBytes, plainRefs.leftBytes)
              << n << "x" << n << " left, mode " << mode << " strong " << strong << " kind " << kind;
        }
      }
    }
  }
}

// Block shapes of SAO: whole CTUs of every size, and the partial blocks of
// the last CTU column/row (any width, odd ones included).
const int32_t kSaoShapes[][2] = {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4},  {24, 8},
                                 {40, 17}, {13, 5},  {1, 1},   {2, 7},  {31, 3}, {56, 2}};

SaoParams RandomSao(std::mt19937& random, int cIdx, int32_t maxOffset) {
  SaoParams p{};
  p.SaoBandPosition[cIdx] = static_cast<uint8_t>(random() % 32);
  p.SaoEoClass[cIdx] = static_cast<uint8_t>(random() % 4);
  for (int k = 1; k < 5; ++k) {
    p.SaoOffsetVal[cIdx][k] = static_cast<int8_t>(static_cast<int32_t>(random() % (2 * maxOffset + 1)) - maxOffset);
  }
  return p;
}

TEST(NeonSao, BandOffsetMatchesPlainForEveryPositionAndShape) {
  const Tables t;
  std::mt19937 random(800);
  for (const auto& shape : kSaoShapes) {
    const int32_t width = shape[0];
    const int32_t height = shape[1];
    const int32_t stride = width + 9;
    for (int32_t position = 0; position < 32; ++position) {
      for (int32_t maxOffset : {7, 127}) {
        const int cIdx = position % 3;
        SaoParams params = RandomSao(random, cIdx, maxOffset);
        params.SaoBandPosition[cIdx] = static_cast<uint8_t>(position);
        Guarded expected(static_cast<size_t>(stride) * height);
        for (size_t i = 0; i < static_cast<size_t>(stride) * height; ++i) {
          expected.Data()[i] = static_cast<uint8_t>(random());
        }
        Guarded actual = expected;
        t.plain.SaoBand(expected.Data(), stride, &params, width, height, cIdx);
        t.neon.SaoBand(actual.Data(), stride, &params, width, height, cIdx);
        ASSERT_EQ(actual.Bytes(), expected.Bytes())
            << width << "x" << height << " band position " << position << " offsets up to " << maxOffset;
      }
    }
  }
}

TEST(NeonSao, EdgeOffsetMatchesPlainForEveryClassAndPictureEdge) {
  const Tables t;
  std::mt19937 random(900);
  for (const auto& shape : kSaoShapes) {
    const int32_t width = shape[0];
    const int32_t height = shape[1];
    // The source is the block and its ring of one sample, nothing more.
    const int32_t stride = width + 2;
    for (int eoClass = 0; eoClass < 4; ++eoClass) {
      for (int32_t edgeFlags = 0; edgeFlags < 16; ++edgeFlags) {
        for (int contents = 0; contents < 2; ++contents) {
          const int cIdx = edgeFlags % 3;
          SaoParams params = RandomSao(random, cIdx, contents == 0 ? 7 : 127);
          params.SaoEoClass[cIdx] = static_cast<uint8_t>(eoClass);
          std::vector<uint8_t> source(static_cast<size_t>(stride) * (height + 2));
          for (auto& v : source) {
            // Few distinct values make equal neighbours (edgeIdx 2) common.
            v = contents == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((random() % 3) * 127);
          }
          const uint8_t* src = source.data() + stride + 1;
          Guarded expected(static_cast<size_t>(stride) * height);
          for (size_t i = 0; i < static_cast<size_t>(stride) * height; ++i) {
            expected.Data()[i] = static_cast<uint8_t>(random());
          }
          Guarded actual = expected;
          t.plain.SaoEdge(expected.Data(), src, stride, &params, edgeFlags, width, height, cIdx);
          t.neon.SaoEdge(actual.Data(), src, stride, &params, edgeFlags, width, height, cIdx);
          ASSERT_EQ(actual.Bytes(), expected.Bytes())
              << width << "x" << height << " class " << eoClass << " edge flags " << edgeFlags << " contents "
              << contents;
        }
      }
    }
  }
}

// The kernels run per block of every picture: they keep their scratch on
// the stack and never touch the heap.
TEST(NeonKernels, AllocateNothing) {
  const Tables t;
  std::vector<int16_t> coeffs(32 * 32, 77);
  std::vector<uint16_t> factors(32 * 32, 16);
  std::vector<uint8_t> plane(80 * 66, 100);
  std::vector<uint8_t> source(80 * 66, 90);
  References refs(32, 0, 5);
  SaoParams sao{};
  sao.SaoOffsetVal[0][1] = 3;
  rtc_testing::AllocScope scope;
  for (int s = 0; s < 4; ++s) {
    t.neon.DequantFlat[s](kSizes[s] * kSizes[s], 72, coeffs.data());
    t.neon.DequantScalingList[s](kSizes[s] * kSizes[s], factors.data(), 4, coeffs.data());
    for (int mode = 0; mode <= 34; ++mode) {
      Predict(t.neon, s, mode, 0, 1, refs.Above(), refs.Left(), 80, plane.data());
    }
  }
  for (int e = 0; e < kQz265dItransCount; ++e) {
    t.neon.ItransRecon[e](80, coeffs.data(), plane.data());
  }
  t.neon.TransformSkipRecon(80, coeffs.data(), plane.data(), 32, 32);
  for (int s = 0; s < 3; ++s) {
    t.neon.IntraRefFilter[s](1, 2, refs.Left(), refs.Above());
  }
  t.neon.SaoBand(plane.data() + 81, 80, &sao, 64, 64, 0);
  t.neon.SaoEdge(plane.data() + 81, source.data() + 81, 80, &sao, 0, 64, 64, 0);
  EXPECT_EQ(scope.Count(), 0u) << "a NEON residual, intra or SAO kernel allocated";
}

}  // namespace qz265d_transform_intra_sao_neon_test

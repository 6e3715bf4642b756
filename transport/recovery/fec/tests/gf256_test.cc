/*
 * Checks GF(256) arithmetic, matrix inversion and the region kernels by giving the same input to
 * the code under test and to ISA-L and demanding equal bytes; the log and exp tables are checked
 * against each other. Random inputs come from generators with fixed seeds, so each run sees the
 * same data. Matrix tests also compare the refusals, as both sides must agree on which matrices
 * are singular.
 */
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include "transport/recovery/fec/gf256.h"
#include "transport/recovery/fec/gf_region.h"
#include "transport/recovery/fec/matrix_fr_codec.h"

namespace trox {
namespace {

// ISA-L codes over the same field (0x11D), so it is an independent reference
// for every product, inverse and matrix inverse.
TEST(Gf256, ProductsAndQuotientsMatchIsal) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const uint8_t p = GfMul(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
      ASSERT_EQ(p, gf_mul(static_cast<unsigned char>(a), static_cast<unsigned char>(b)))
          << a << " * " << b;
      // Division is checked by multiplying back, (a / b) * b = a, which has no meaning for b = 0.
      if (b != 0) {
        ASSERT_EQ(GfMul(GfDiv(static_cast<uint8_t>(a), static_cast<uint8_t>(b)),
                        static_cast<uint8_t>(b)),
                  a)
            << a << " / " << b;
      }
    }
  }
}

TEST(Gf256, InversesMatchIsal) {
  EXPECT_EQ(GfInv(0), 0);
  for (int a = 1; a < 256; ++a) {
    ASSERT_EQ(GfInv(static_cast<uint8_t>(a)), gf_inv(static_cast<unsigned char>(a))) << a;
  }
}

TEST(Gf256, LogAndExpTablesAreConsistent) {
  const Gf256Tables& t = Gf256();
  EXPECT_EQ(t.logTable[0], -1);
  EXPECT_EQ(t.expTable[0], 1);
  EXPECT_EQ(t.expTable[8], 0x1D) << "alpha^8 reduces by 0x11D";
  for (int x = 1; x < 256; ++x) ASSERT_EQ(t.expTable[t.logTable[x]], x);
  // The table repeats after 255 entries, so two logarithms can be added without a modulo: the
  // largest sum is 254 + 254 = 508.
  for (int i = 0; i < 510; ++i) ASSERT_EQ(t.expTable[i], t.expTable[i % 255]);
}

std::vector<uint8_t> RandomMatrix(std::mt19937& rng, int n) {
  std::vector<uint8_t> m(static_cast<size_t>(n) * n);
  for (auto& v : m) v = static_cast<uint8_t>(rng());
  return m;
}

TEST(Gf256, MatrixInverseMatchesIsal) {
  std::mt19937 rng(7);
  int singular = 0;
  for (int n : {1, 2, 3, 5, 8, 13, 24, 48}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> a = RandomMatrix(rng, n);
      if (trial == 0 && n > 1) {
        // Two equal rows: singular for both.
        std::memcpy(&a[n], &a[0], n);
      }
      std::vector<uint8_t> ours = a;
      std::vector<uint8_t> inv(a.size());
      // ISA-L overwrites the matrix it inverts, so each side gets its own copy.
      std::vector<uint8_t> theirs = a;
      std::vector<uint8_t> refInv(a.size());
      const bool ok = GfInvertMatrix(ours.data(), inv.data(), n);
      const int ref = gf_invert_matrix(theirs.data(), refInv.data(), n);
      ASSERT_EQ(ok, ref == 0) << "n " << n << " trial " << trial;
      if (!ok) {
        ++singular;
        continue;
      }
      ASSERT_EQ(inv, refInv) << "n " << n << " trial " << trial;
    }
  }
  // Seven of the eight sizes get equal rows in trial 0, all but n = 1; a random matrix may be
  // singular as well, so 7 is a lower bound.
  EXPECT_GE(singular, 7) << "the forced singular cases must be refused";
}

// The codec's own Gauss-Jordan on its [A | I] equation rows, against ISA-L.
TEST(Gf256, CodecEquationInverseMatchesIsal) {
  MatrixFRCodec codec;
  MatrixFRCodecInitParms parms;
  parms.infoPacketsPerFrame = 24;
  parms.parityPacketsPerFrame = 24;
  parms.windowSize = 5;
  parms.backwardSteps = 4;
  parms.galoisFieldDegree = 8;
  ASSERT_TRUE(codec.init(&parms));
  codec.initCauchyRs(8);
  std::mt19937 rng(11);
  for (int n : {1, 4, 24, 77, 120}) {
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<uint8_t> a = RandomMatrix(rng, n);
      if (trial == 3 && n > 1) std::memset(&a[static_cast<size_t>(n - 1) * n], 0, n);
      for (int i = 0; i < n; ++i) {
        uint8_t* row = codec.matrRow(i + 1);
        std::memcpy(row + 1, &a[static_cast<size_t>(i) * n], n);
        std::memset(row + 1 + n, 0, n);
        row[1 + n + i] = 1;
      }
      std::vector<uint8_t> refInv(a.size());
      const int ref = gf_invert_matrix(a.data(), refInv.data(), n);
      const bool ok = codec.invMatr(static_cast<uint32_t>(n));
      ASSERT_EQ(ok, ref == 0) << "n " << n << " trial " << trial;
      if (!ok) continue;
      for (int i = 0; i < n; ++i) {
        // The inverse is read from bytes 1 to n, where A stood before.
        ASSERT_EQ(0, std::memcmp(codec.matrRow(i + 1) + 1, &refInv[static_cast<size_t>(i) * n], n))
            << "row " << i << " of n " << n;
      }
    }
  }
}

// The chosen kernels through their helpers, against ISA-L.
TEST(GfRegion, ChosenKernelsComputeFieldProducts) {
  std::mt19937 rng(5);
  // 300 is not a multiple of 16 or 32, so a kernel working in such blocks has a tail to finish
  // too.
  std::vector<uint8_t> src(300);
  std::vector<uint8_t> dst(300);
  for (auto& v : src) v = static_cast<uint8_t>(rng());
  for (auto& v : dst) v = static_cast<uint8_t>(rng());
  for (int c : {0, 1, 2, 29, 255}) {
    std::vector<uint8_t> expect = dst;
    for (size_t i = 0; i < src.size(); ++i) expect[i] ^= gf_mul(static_cast<unsigned char>(c), src[i]);
    std::vector<uint8_t> got = dst;
    GfRegionMulAdd(got.data(), src.data(), got.size(), static_cast<uint8_t>(c));
    ASSERT_EQ(got, expect) << "mul-add with " << c;
    // got still holds the mul-add result, so a kernel that added to it instead of overwriting it
    // would show up.
    GfRegionMul(got.data(), src.data(), got.size(), static_cast<uint8_t>(c));
    for (size_t i = 0; i < src.size(); ++i) {
      ASSERT_EQ(got[i], gf_mul(static_cast<unsigned char>(c), src[i])) << "mul with " << c;
    }
  }
}

}  // namespace
}  // namespace trox

// Deblocking kernels against a line filter written from the standard's
// equations, across both edge directions and the interleaved chroma, plus the
// skip rules of negative and zero thresholds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_deblock.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::Rng;

int32_t Clip3(int32_t a, int32_t b, int32_t x) { return x < a ? a : (x > b ? b : x); }

// One line p3 p2 p1 p0 | q0 q1 q2 q3 as s[0..7]; the edge lies between s[3]
// and s[4]. bS < 4 (luma or chroma) with tC0, or bS == 4.
void RefLine(int32_t s[8], bool chroma, bool strong, int32_t alpha, int32_t beta, int32_t tc0) {
  const int32_t p0 = s[3], p1 = s[2], p2 = s[1], p3 = s[0];
  const int32_t q0 = s[4], q1 = s[5], q2 = s[6], q3 = s[7];
  const bool filterSamplesFlag =
      std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta;
  if (!filterSamplesFlag) return;
  const int32_t ap = std::abs(p2 - p0);
  const int32_t aq = std::abs(q2 - q0);
  if (!strong) {
    const int32_t tC = chroma ? tc0 + 1 : tc0 + (ap < beta ? 1 : 0) + (aq < beta ? 1 : 0);
    const int32_t delta = Clip3(-tC, tC, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
    s[3] = Clip3(0, 255, p0 + delta);
    s[4] = Clip3(0, 255, q0 - delta);
    if (!chroma && ap < beta) s[2] = p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1);
    if (!chroma && aq < beta) s[5] = q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1);
    return;
  }
  if (chroma) {
    s[3] = (2 * p1 + p0 + q1 + 2) >> 2;
    s[4] = (2 * q1 + q0 + p1 + 2) >> 2;
    return;
  }
  if (ap < beta && std::abs(p0 - q0) < ((alpha >> 2) + 2)) {
    s[3] = (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3;
    s[2] = (p2 + p1 + p0 + q0 + 2) >> 2;
    s[1] = (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3;
  } else {
    s[3] = (2 * p1 + p0 + q1 + 2) >> 2;
  }
  if (aq < beta && std::abs(p0 - q0) < ((alpha >> 2) + 2)) {
    s[4] = (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3;
    s[5] = (p0 + q0 + q1 + q2 + 2) >> 2;
    s[6] = (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3;
  } else {
    s[4] = (2 * q1 + q0 + p1 + 2) >> 2;
  }
}

constexpr int32_t kStride = 48;

struct Picture {
  std::vector<uint8_t> px = std::vector<uint8_t>(kStride * 32);
  uint8_t* edge() { return px.data() + 12 * kStride + 16; }  // first q0 sample
};

// Smooth random samples so that many lines pass the filter condition.
void FillPicture(Rng& rng, Picture& pic) {
  const int32_t base = rng.Uniform(20, 230);
  for (auto& v : pic.px) v = static_cast<uint8_t>(Clip3(0, 255, base + rng.Uniform(-6, 6)));
  // A step across the edges at row 12 and column 16.
  const int32_t step = rng.Uniform(-12, 12);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < kStride; ++x) {
      if (y >= 12 || x >= 16) pic.px[y * kStride + x] = static_cast<uint8_t>(Clip3(0, 255, pic.px[y * kStride + x] + step));
    }
  }
}

// Applies RefLine to `lines` lines of an edge: `across` steps over the edge,
// `along` between lines, `component` the offset between chroma components
// (0 for luma), `segLen` the lines per threshold.
void RefEdge(Picture& pic, int32_t across, int32_t along, int32_t lines, bool chroma, bool strong,
             int32_t alpha, int32_t beta, const int8_t tc0[4], int32_t segLen, int32_t components) {
  for (int32_t i = 0; i < lines; ++i) {
    for (int32_t c = 0; c < components; ++c) {
      uint8_t* q0 = pic.edge() + i * along + c;
      const int32_t tc = tc0 ? tc0[i / segLen] : 0;
      if (!strong && !chroma && tc < 0) continue;
      if (!strong && chroma && tc + 1 <= 0) continue;
      int32_t s[8];
      for (int32_t k = 0; k < 8; ++k) s[k] = q0[(k - 4) * across];
      RefLine(s, chroma, strong, alpha, beta, tc);
      for (int32_t k = 0; k < 8; ++k) q0[(k - 4) * across] = static_cast<uint8_t>(s[k]);
    }
  }
}

TEST(Qz264eDeblock, KernelsApplyTheStandardsFiltersToEveryLine) {
  Rng rng(21);
  for (int32_t trial = 0; trial < 400; ++trial) {
    const int32_t alpha = rng.Uniform(0, 255);
    const int32_t beta = rng.Uniform(0, 18);
    int8_t tc0[4];
    for (auto& t : tc0) t = static_cast<int8_t>(rng.Uniform(-1, 25));
    // Chroma receives tC0 + 1 from the deblocking pass.
    int8_t tc[4];
    for (int32_t i = 0; i < 4; ++i) tc[i] = static_cast<int8_t>(tc0[i] + 1);
    Picture in;
    FillPicture(rng, in);
    struct Kernel {
      const char* name;
      bool chroma, strong, vertical;  // vertical: filters a horizontal edge
    };
    const Kernel kernels[] = {{"luma h", false, false, false},      {"luma v", false, false, true},
                              {"chroma h", true, false, false},     {"chroma v", true, false, true},
                              {"luma h intra", false, true, false}, {"luma v intra", false, true, true},
                              {"chroma h intra", true, true, false}, {"chroma v intra", true, true, true}};
    for (const Kernel& k : kernels) {
      Picture got = in, want = in;
      uint8_t* e = got.edge();
      if (!k.chroma && !k.strong) {
        (k.vertical ? FilterNormalLumaV : FilterNormalLumaH)(e, kStride, alpha, beta, tc0);
      } else if (k.chroma && !k.strong) {
        (k.vertical ? FilterNormalChromaV : FilterNormalChromaH)(e, kStride, alpha, beta, tc);
      } else if (!k.chroma) {
        (k.vertical ? FilterStrongLumaV : FilterStrongLumaH)(e, kStride, alpha, beta);
      } else {
        (k.vertical ? FilterStrongChromaV : FilterStrongChromaH)(e, kStride, alpha, beta);
      }
      const int32_t across = k.vertical ? kStride : (k.chroma ? 2 : 1);
      const int32_t along = k.vertical ? (k.chroma ? 2 : 1) : kStride;
      const int32_t lines = k.chroma ? 8 : 16;
      RefEdge(want, across, along, lines, k.chroma, k.strong, alpha, beta, k.strong ? nullptr : tc0,
              k.chroma ? 2 : 4, k.chroma ? 2 : 1);
      ASSERT_EQ(got.px, want.px) << k.name << " trial " << trial << " alpha " << alpha << " beta " << beta;
    }
  }
}

TEST(Qz264eDeblock, NegativeAndZeroThresholdsLeaveSegmentsAlone) {
  Picture pic;
  for (auto& v : pic.px) v = 100;
  for (int32_t y = 0; y < 32; ++y) pic.px[y * kStride + 16] = 101;  // tiny step at the edge
  const std::vector<uint8_t> before = pic.px;
  const int8_t off[4] = {-1, -1, -1, -1};
  FilterNormalLumaH(pic.edge(), kStride, 255, 18, off);
  EXPECT_EQ(pic.px, before) << "tc0 of -1 must leave the luma edge untouched";
  const int8_t zero[4] = {0, 0, 0, 0};
  FilterNormalChromaH(pic.edge(), kStride, 255, 18, zero);
  EXPECT_EQ(pic.px, before) << "chroma tc of 0 (bS 0) must leave the edge untouched";

  // tc0 of 0: p1 and q1 stay, p0 and q0 move by at most ap + aq.
  Picture step;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < kStride; ++x) step.px[y * kStride + x] = x < 16 ? 90 : 110;
  }
  FilterNormalLumaH(step.edge(), kStride, 255, 18, zero);
  EXPECT_EQ(step.edge()[-2], 90) << "p1 moved with tc0 0";
  EXPECT_EQ(step.edge()[1], 110) << "q1 moved with tc0 0";
  EXPECT_EQ(step.edge()[-1], 92) << "p0 moves by ap + aq = 2";
  EXPECT_EQ(step.edge()[0], 108);
}

TEST(Qz264eDeblock, StrongLumaFilterSwitchesAtTheSmallStepThreshold) {
  const int32_t alpha = 40;  // threshold (alpha >> 2) + 2 = 12
  for (int32_t d : {11, 12}) {
    Picture pic;
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < kStride; ++x) pic.px[y * kStride + x] = static_cast<uint8_t>(x < 16 ? 100 : 100 + d);
    }
    FilterStrongLumaH(pic.edge(), kStride, alpha, 10);
    const uint8_t* e = pic.edge();
    if (d == 11) {
      EXPECT_NE(e[-3], 100) << "below the threshold the long filter changes p2";
      EXPECT_NE(e[2], 111) << "and q2";
    } else {
      EXPECT_EQ(e[-3], 100) << "at the threshold only p0 changes";
      EXPECT_EQ(e[-2], 100);
      EXPECT_EQ(e[-1], (2 * 100 + 100 + 112 + 2) >> 2);
      EXPECT_EQ(e[0], (2 * 112 + 112 + 100 + 2) >> 2);
      EXPECT_EQ(e[1], 112);
    }
  }
}

}  // namespace
}  // namespace qz264e

// SAO of the screen encoder: the offset rule of one category or band, the
// band window choice, the parameters the decision may produce (signs and
// ranges, types, merges), a picture whose reconstruction is already exact,
// and the filtering of a whole picture against an independent per-sample
// application of the chosen parameters to the deblocked picture. Also:
// the filters never write the pre-loop-filter picture, and a picture is
// filtered without a heap allocation.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/sao_decision.h"
#include "codecs/screen_encoder/testing/filter_picture.h"
#include "support/testing/alloc_counter.h"

namespace sao_test {

using namespace qze;
using qze_testing::FilterPicture;
using qze_testing::Yuv420;

TEST(SaoOffsets, BestOffsetOfACategoryOrBand) {
  struct Case {
    const char* name;
    // n is the number of samples and d the sum of their differences from the source, so d / n is
    // the ideal offset before rounding and clipping to lo..hi.
    int32_t n, d, lo, hi;
    bool band;
    double lambda;
    int32_t offset;
    int64_t dist;
  };
  // The distortion change is n x o x o - 2 x o x d. For n = 10, d = 60 the mean 6 is clipped to 3,
  // which gives 90 - 360 = -270. With n = 2, d = 3 the mean 1.5 becomes 2, which gives 8 - 12 =
  // -4. An offset of 0 changes nothing, so its distance is 0.
  const Case cases[] = {
      {"no samples", 0, 50, 0, 3, false, 1.0, 0, 0},
      {"mean 2 of a rising category", 10, 20, 0, 3, false, 0.1, 2, -40},
      {"mean 6 clipped to 3", 10, 60, 0, 3, false, 0.1, 3, -270},
      {"positive mean in a falling category", 10, 20, -3, 0, false, 0.1, 0, 0},
      {"negative mean of a falling category", 10, -25, -3, 0, false, 0.1, -3, -60},
      {"band mean -9 clipped to -7", 4, -36, -7, 7, true, 0.1, -7, -308},
      {"half rounds away from zero", 2, 3, -7, 7, true, 0.0, 2, -4},
      {"rate too dear for the gain", 10, 6, 0, 3, false, 1000.0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes the cases that expect 0 prove that the distance is written even when no
    // offset is used.
    int64_t dist = -1;
    double cost = 0;
    const int32_t o = SaoBestOffset(c.n, c.d, c.lo, c.hi, c.band, c.lambda, &dist, &cost);
    EXPECT_EQ(o, c.offset) << c.name << ": offset";
    EXPECT_EQ(dist, c.dist) << c.name << ": distortion change";
  }
}

TEST(SaoOffsets, EqualBandWindowsKeepTheLowerPosition) {
  int64_t dists[32];
  double costs[32];
  for (int32_t b = 0; b < 32; ++b) {
    // Each band's distance is its own number, so the returned sum tells which four bands were
    // added up.
    dists[b] = b;
    costs[b] = 10.0;
  }
  // Each of the two windows costs 3 x 10 - 50 = -20. Other windows also hold one of the cheap
  // bands, such as 1..4, so the result must be the lowest start among all equal ones.
  costs[3] = costs[20] = -50.0;  // windows 0..3 and 17..20 tie as the cheapest
  int64_t dist = 0;
  EXPECT_EQ(CalBestBOClass(dists, costs, &dist), 0);
  EXPECT_EQ(dist, 0 + 1 + 2 + 3);
  // Window 17..20 now costs -21. Windows starting at 18, 19 and 20 also contain band 20 and cost
  // the same, so 17 is again the lowest of the tied starts.
  costs[20] = -51.0;
  EXPECT_EQ(CalBestBOClass(dists, costs, &dist), 17) << "a strictly cheaper later window wins";
}

struct PictureCase {
  const char* name;
  int32_t width, height, cuSize, qp, frameType;
};

// CTUs are 64x64, so 200x136 gives 4 x 3 CTUs with the last column 8 samples wide and the last row
// 8 high, whereas 320x192 divides evenly into 5 x 3.
const PictureCase kPictures[] = {
    {"intra, 320x192, 16x16 CUs", 320, 192, 16, 32, kFrameIdr},
    {"intra, 200x136, partial CTUs, 8x8 CUs", 200, 136, 8, 27, kFrameIdr},
    {"P picture, 264x200", 264, 200, 8, 37, kFrameP},
    {"smallest picture", 80, 80, 16, 30, kFrameCra},
};

FilterPicture::Options OptionsOf(const PictureCase& c) {
  FilterPicture::Options o;
  o.width = c.width;
  o.height = c.height;
  o.cuSize = c.cuSize;
  o.qp = c.qp;
  o.frameType = c.frameType;
  return o;
}

TEST(SaoDecision, ParametersStayWithinWhatTheEncoderMayChoose) {
  for (const PictureCase& c : kPictures) {
    FilterPicture pic(OptionsOf(c));
    pic.FilterPictureOnce();
    // Rounded up, so a partial CTU at the right edge counts as a column: (200 + 63) / 64 = 4.
    // Rounding down would misplace the first-column checks.
    const int32_t cols = (c.width + 63) / 64;
    const std::vector<SaoCtuParam>& params = pic.saoParams();
    // Counts components with an edge type, not CTUs, so one CTU can add up to three.
    int32_t used = 0;
    for (size_t a = 0; a < params.size(); ++a) {
      const SaoCtuParam& p = params[a];
      const std::string at = std::string(c.name) + ", CTU " + std::to_string(a);
      if (a == 0) { EXPECT_EQ(p.mergeMode, 0) << at << ": the first CTU cannot merge"; }
      // Parameters are in raster order, so a multiple of cols starts a row and has no left
      // neighbour. Merge mode 1 is left and 2 is up.
      if (a % cols == 0) { EXPECT_NE(p.mergeMode, 1) << at << ": merge left in the first column"; }
      if (static_cast<int32_t>(a) < cols) { EXPECT_NE(p.mergeMode, 2) << at << ": merge up in the first row"; }
      EXPECT_EQ(p.type[1], p.type[2]) << at << ": Cb and Cr share their type";
      for (int32_t comp = 0; comp < 3; ++comp) {
        const int32_t t = p.type[comp];
        EXPECT_TRUE(t == kSaoOff || t == kSaoEdge0 || t == kSaoEdge90 || t == kSaoBand)
            << at << ": type " << t << " is never chosen";
        if (t == kSaoBand) {
          EXPECT_TRUE(IsIntraFrame(c.frameType)) << at << ": band offset in a P picture";
          // The four offsets cover consecutive bands out of 32, so a start of 28 already reaches
          // the last one, 31.
          EXPECT_LE(p.typeAux[comp], 28) << at;
          for (int32_t i = 0; i < 4; ++i) {
            EXPECT_LE(std::abs(p.offset[comp][i]), 7) << at;
            // The table is indexed by the band number itself, so the offset of the i-th band of
            // the window must stand at the start band plus i.
            EXPECT_EQ(p.bandTable[comp][p.typeAux[comp] + i], p.offset[comp][i]) << at << ": band table";
          }
        } else if (t >= 0) {
          // Band offset was handled above, so a type of zero or more here is an edge class. A
          // negative type reaches neither branch.
          EXPECT_EQ(p.typeAux[comp], t) << at << ": edge class";
          // The first two categories hold samples below their neighbours and may only rise, the
          // last two hold samples above them and may only fall. HEVC codes no sign for edge
          // offsets, so an offset of the other sign could not be sent.
          EXPECT_GE(p.offset[comp][0], 0) << at;
          EXPECT_GE(p.offset[comp][1], 0) << at;
          EXPECT_LE(p.offset[comp][2], 0) << at;
          EXPECT_LE(p.offset[comp][3], 0) << at;
          EXPECT_LE(p.offset[comp][0], 3) << at;
          EXPECT_GE(p.offset[comp][3], -3) << at;
          // Index 2 is the middle of the five sums of two signs, where the sample is neither a
          // valley nor a peak.
          EXPECT_EQ(p.edgeTable[comp][2], 0) << at << ": flat samples keep their value";
          ++used;
        }
      }
    }
    EXPECT_GT(used, 0) << c.name << ": no CTU used edge offsets on a picture full of block errors";
  }
}

TEST(SaoDecision, ExactReconstructionTurnsSaoOffEverywhere) {
  FilterPicture::Options o;
  o.width = 256;
  o.height = 192;
  // With a reconstruction equal to the source no offset can lower the distortion, so any offset
  // would only add error and rate.
  o.exact = true;
  o.flatValue = 90;
  FilterPicture pic(o);
  pic.FilterPictureOnce();
  for (const SaoCtuParam& p : pic.saoParams()) {
    EXPECT_EQ(p.type[0], kSaoOff);
    EXPECT_EQ(p.type[1], kSaoOff);
  }
  // 256 / 64 = 4 columns by 192 / 64 = 3 rows make 12 CTUs.
  EXPECT_EQ(pic.frame()->saoLumaOffCount.load(), 12) << "every CTU counts as luma SAO off";
  EXPECT_EQ(pic.frame()->saoChromaOffCount.load(), 12) << "every CTU counts as chroma SAO off";
  EXPECT_TRUE(pic.Output().y == pic.source.y) << "SAO off must leave the picture as it was";
}

// SAO as the standard defines it, per sample of the whole picture, from the
// deblocked picture and each CTU's parameters.
Yuv420 ReferenceSao(const Yuv420& in, const std::vector<SaoCtuParam>& params, int32_t cols) {
  // Decisions read only the input and results go to a copy. Working in place would classify a
  // sample against neighbours that had already been offset.
  Yuv420 out = in;
  for (int32_t comp = 0; comp < 3; ++comp) {
    const int32_t s = comp == 0 ? 0 : 1;
    const int32_t w = in.width >> s;
    const int32_t h = in.height >> s;
    const std::vector<uint8_t>& src = comp == 0 ? in.y : (comp == 1 ? in.u : in.v);
    std::vector<uint8_t>& dst = comp == 0 ? out.y : (comp == 1 ? out.u : out.v);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Chroma positions are scaled to luma before the CTU is looked up: with s = 1, chroma
        // column 40 is luma column 80 and belongs to CTU column 1.
        const SaoCtuParam& p = params[static_cast<size_t>(((y << s) / 64) * cols + (x << s) / 64)];
        const int32_t t = p.type[comp];
        const int32_t v = src[static_cast<size_t>(y) * w + x];
        int32_t offset = 0;
        if (t == kSaoBand) {
          // The band is the sample's top five bits. A value of 100 is in band 12, so with a start
          // band of 10 it takes the third offset, k = 2.
          const int32_t k = (v >> 3) - p.typeAux[comp];
          if (k >= 0 && k < 4) offset = p.offset[comp][k];
        } else if (t >= 0) {
          // Classes 0 to 3 compare along the row, the column, the falling diagonal and the rising
          // diagonal. Each row of the two tables gives the pair of opposite neighbours.
          static const int32_t kDx[4][2] = {{-1, 1}, {0, 0}, {-1, 1}, {1, -1}};
          static const int32_t kDy[4][2] = {{0, 0}, {-1, 1}, {-1, 1}, {-1, 1}};
          // Cr takes its edge class from Cb, because the two chroma components share it in HEVC.
          // Only the offsets are their own.
          const int32_t cls = p.typeAux[comp == 2 ? 1 : comp];
          const int32_t ax = x + kDx[cls][0], ay = y + kDy[cls][0];
          const int32_t bx = x + kDx[cls][1], by = y + kDy[cls][1];
          // A sample with a neighbour outside the picture keeps its value. CTU borders are no
          // limit here, so neighbours from the next CTU are used in deblocked form.
          if (ax >= 0 && ay >= 0 && bx >= 0 && by >= 0 && ax < w && bx < w && ay < h && by < h) {
            auto sign = [](int32_t d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); };
            // A sample of 10 between 12 and 10 gives 2 - 1 + 0 = 1, which is category 2 and so the
            // second offset. Index 2 maps to category 0 and leaves the sample unchanged.
            const int32_t idx = 2 + sign(v - src[static_cast<size_t>(ay) * w + ax]) +
                                sign(v - src[static_cast<size_t>(by) * w + bx]);
            static const int32_t kCategory[5] = {1, 2, 0, 3, 4};
            const int32_t cat = kCategory[idx];
            if (cat > 0) offset = p.offset[comp][cat - 1];
          }
        }
        const int32_t r = v + offset;
        dst[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
      }
    }
  }
  return out;
}

TEST(SaoFilter, WholePictureMatchesThePerSampleDefinition) {
  for (const PictureCase& c : kPictures) {
    FilterPicture pic(OptionsOf(c));
    // Copied before the filters run, so that the comparison at the end can detect a write into
    // that picture.
    const Yuv420 before = pic.PreLoopFilter();
    pic.FilterPictureOnce();
    // The deblocked picture and the parameters exist only after filtering, so the expected picture
    // is built from this run's own decisions. The test checks how they are applied, not whether
    // they are good.
    const Yuv420 expected = ReferenceSao(pic.Deblocked(), pic.saoParams(), (c.width + 63) / 64);
    const Yuv420 got = pic.Output();
    EXPECT_TRUE(got.y == expected.y) << c.name << ": luma differs from SAO applied sample by sample";
    EXPECT_TRUE(got.u == expected.u) << c.name << ": Cb differs";
    EXPECT_TRUE(got.v == expected.v) << c.name << ": Cr differs";
    const Yuv420 after = pic.PreLoopFilter();
    EXPECT_TRUE(before.y == after.y && before.u == after.u && before.v == after.v)
        << c.name << ": the filters wrote the pre-loop-filter picture that intra block copy reads";
  }
}

TEST(SaoFilter, APictureIsFilteredWithoutAllocating) {
  FilterPicture pic(OptionsOf(kPictures[0]));
  // The first run may still allocate buffers. Only the second run, inside the counting scope, has
  // to manage without.
  pic.FilterPictureOnce();  // warm-up
  rtc_testing::AllocScope scope;
  pic.FilterPictureOnce();
  EXPECT_EQ(scope.Count(), 0u) << "deblocking and SAO allocated on the per-CTU path";
}

}  // namespace sao_test

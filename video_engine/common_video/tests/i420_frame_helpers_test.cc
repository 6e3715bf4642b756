// The whole-frame I420 helpers and the plane routines: the in-place
// up-scalers against an out-of-place model of their sample rules, centre
// crop and fit (crop or pad per side), the narrower-plane copy, buffer
// growth that keeps the picture, and the bilinear region resampler's
// weights.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/common_video/i420_frame_helpers.h"
#include "video_engine/common_video/plane_copy.h"
#include "video_engine/system/video_frame.h"

namespace i420_frame_helpers_test {
namespace {

using namespace oxe_engine;

// Chroma sides round down, so an odd width loses its last chroma column: 5x4 gives 20 + 2 * 2 * 2
// = 28 bytes. A zero side gives 0.
size_t I420Size(int w, int h) { return static_cast<size_t>(w) * h + 2 * (w / 2) * (h / 2); }

// A given seed yields the same bytes on each run, so a mismatch can be reproduced.
std::vector<uint8_t> RandomI420(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(I420Size(w, h));
  for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  return p;
}

// A failed ASSERT here returns from this helper alone; the calling test carries on with width and
// height not set by it.
void LoadFrame(VideoFrame& frame, const std::vector<uint8_t>& picture, int w, int h) {
  ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
  frame.width = static_cast<uint32_t>(w);
  frame.height = static_cast<uint32_t>(h);
}

// Plane p of a packed I420 picture.
const uint8_t* Plane(const uint8_t* pic, int w, int h, int p) {
  if (p == 0) return pic;
  // U follows the luma and V follows U, without padding. For 10x6, U starts at 60 and V at 60 + 15
  // = 75.
  return pic + static_cast<size_t>(w) * h + (p == 2 ? static_cast<size_t>(w / 2) * (h / 2) : 0);
}

// Out-of-place models written from the sample rules.
std::vector<uint8_t> ModelDouble(const std::vector<uint8_t>& in, int w, int h) {
  // Each source sample lands at even output coordinates and the odd ones are interpolated. Input
  // and output are separate buffers, so no read can see a sample already replaced, which an
  // in-place scaler has to ensure by its order of work.
  std::vector<uint8_t> out(I420Size(2 * w, 2 * h));
  for (int p = 0; p < 3; ++p) {
    const int pw = p == 0 ? w : w / 2;
    const int ph = p == 0 ? h : h / 2;
    const uint8_t* s = Plane(in.data(), w, h, p);
    uint8_t* d = const_cast<uint8_t*>(Plane(out.data(), 2 * w, 2 * h, p));
    for (int y = 0; y < 2 * ph; ++y) {
      for (int x = 0; x < 2 * pw; ++x) {
        const int c = x / 2, r = y / 2;
        // The last column and row have no further neighbour and stand in for it themselves: a row
        // 10, 20 becomes 10, 15, 20, 20. A 1x1 chroma plane, as in a 2x2 picture, becomes a flat
        // 2x2 block.
        const int c1 = c + 1 < pw ? c + 1 : c, r1 = r + 1 < ph ? r + 1 : r;
        int v;
        if (x % 2 == 0 && y % 2 == 0) v = s[r * pw + c];
        else if (y % 2 == 0) v = (s[r * pw + c] + s[r * pw + c1]) >> 1;
        else if (x % 2 == 0) v = (s[r * pw + c] + s[r1 * pw + c]) >> 1;
        else v = (s[r * pw + c] + s[r * pw + c1] + s[r1 * pw + c] + s[r1 * pw + c1]) >> 2;
        d[y * 2 * pw + x] = static_cast<uint8_t>(v);
      }
    }
  }
  return out;
}

std::vector<uint8_t> ModelThreeHalves(const std::vector<uint8_t>& in, int w, int h) {
  // Chroma is cut into 2x2 blocks as well, so both luma sides should be multiples of 4. A width of
  // 8 gives 12, and its 4 chroma columns give 6; a width of 6 would leave 3 chroma columns, which
  // do not pair up.
  const int ow = w / 2 * 3, oh = h / 2 * 3;
  std::vector<uint8_t> out(I420Size(ow, oh));
  for (int p = 0; p < 3; ++p) {
    const int pw = p == 0 ? w : w / 2;
    const int opw = p == 0 ? ow : ow / 2, oph = p == 0 ? oh : oh / 2;
    const uint8_t* s = Plane(in.data(), w, h, p);
    uint8_t* d = const_cast<uint8_t*>(Plane(out.data(), ow, oh, p));
    for (int by = 0; by < oph / 3; ++by) {
      for (int bx = 0; bx < opw / 3; ++bx) {
        const int a = s[(2 * by) * pw + 2 * bx], b = s[(2 * by) * pw + 2 * bx + 1];
        const int c = s[(2 * by + 1) * pw + 2 * bx], e = s[(2 * by + 1) * pw + 2 * bx + 1];
        // Each 2x2 block becomes 3x3 from its own four samples, so no edge clamping is needed.
        // With 10, 20 over 30, 40 the rows are 10 15 20, 20 25 30 and 30 35 40.
        const int block[3][3] = {{a, (a + b) >> 1, b},
                                 {(a + c) >> 1, (a + b + c + e) >> 2, (b + e) >> 1},
                                 {c, (c + e) >> 1, e}};
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 3; ++x) {
            d[(3 * by + y) * opw + 3 * bx + x] = static_cast<uint8_t>(block[y][x]);
          }
        }
      }
    }
  }
  return out;
}

TEST(I420FrameHelpersTest, InPlaceUpscalersMatchTheModel) {
  struct Case {
    const char* name;
    bool doubling;
    int w, h;
  };
  // The doubling sizes include odd chroma widths: 6x4 has 3x2 chroma and 2x2 has 1x1. The
  // three-halves sizes are multiples of 4 in both directions.
  const Case cases[] = {
      {"double 6x4", true, 6, 4},
      {"double 2x2", true, 2, 2},
      {"double 64x36", true, 64, 36},
      {"three halves 8x4", false, 8, 4},
      {"three halves 640x360", false, 640, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is kept apart because the scaler overwrites the frame's buffer, and the model is
    // computed from it afterwards.
    const std::vector<uint8_t> in = RandomI420(c.w, c.h, 7);
    VideoFrame frame;
    LoadFrame(frame, in, c.w, c.h);
    uint32_t ow = 0, oh = 0;
    const int32_t bytes =
        c.doubling ? UpscaleI420Double(c.w, c.h, frame, frame.Size(), &ow, &oh)
                   : UpscaleI420ThreeHalves(c.w, c.h, frame, frame.Size(), &ow, &oh);
    const std::vector<uint8_t> model = c.doubling ? ModelDouble(in, c.w, c.h)
                                                  : ModelThreeHalves(in, c.w, c.h);
    ASSERT_EQ(bytes, static_cast<int32_t>(model.size()));
    EXPECT_EQ(ow, static_cast<uint32_t>(c.doubling ? 2 * c.w : c.w / 2 * 3));
    // The buffer may be larger than the picture, but must hold at least that much before memcmp
    // reads it.
    ASSERT_GE(frame.Size(), model.size());
    EXPECT_EQ(0, std::memcmp(frame.Buffer(), model.data(), model.size()));
  }
}

TEST(I420FrameHelpersTest, UpscalersRefuseBadSizes) {
  struct Case {
    const char* name;
    bool doubling;
    uint32_t w, h;
    int frame_bytes_less;  // buffer this much shorter than the picture
  };
  const Case cases[] = {
      {"three halves of a 6-wide frame", false, 6, 4, 0},
      {"three halves below 2", false, 0, 4, 0},
      {"double of an odd width", true, 5, 4, 0},
      {"double below 2", true, 0, 2, 0},
      {"double of a short frame", true, 8, 4, 1},
      {"three halves of a short frame", false, 8, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoFrame frame;
    const size_t need = I420Size(static_cast<int>(c.w), static_cast<int>(c.h));
    // An empty picture still gets one byte, so CopyBuffer receives real data. For the short cases,
    // 8x4 needs 48 bytes and gets 47; the other non-empty ones get their full size, leaving the
    // dimensions as the reason for refusal.
    std::vector<uint8_t> bytes(need > 0 ? need - c.frame_bytes_less : 1, 9);
    frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t ow = 0, oh = 0;
    // The caller's count cannot vouch for more than the buffer holds.
    const int32_t r = c.doubling ? UpscaleI420Double(c.w, c.h, frame, 1u << 20, &ow, &oh)
                                 : UpscaleI420ThreeHalves(c.w, c.h, frame, 1u << 20, &ow, &oh);
    EXPECT_EQ(r, kI420HelperError);
  }
}

TEST(I420FrameHelpersTest, CentreCropInPlace) {
  const int sw = 10, sh = 6, w = 4, h = 2;
  std::vector<uint8_t> pic = RandomI420(sw, sh, 3);
  // The crop writes over its own input, so the expected samples have to come from this copy.
  const std::vector<uint8_t> in = pic;
  // Equals the I420 size for even sides: 4 / 2 * 2 * 3 = 12, that is 8 luma and 2 * 2 chroma
  // bytes.
  ASSERT_EQ(CropI420FrameCentre(pic.data(), sw, sh, w, h), w / 2 * h * 3);
  // Window at (3, 2) raised to (4, 2).
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) EXPECT_EQ(pic[y * w + x], in[(y + 2) * sw + x + 4]);
  }
  const uint8_t* u_in = Plane(in.data(), sw, sh, 1);
  // The luma window at (4, 2) is (2, 1) in chroma, so the first U byte, at index 8, comes from row
  // 1, column 2 of a plane 5 wide. An odd luma offset would have no whole chroma position.
  EXPECT_EQ(pic[w * h], u_in[1 * (sw / 2) + 2]);
  // A target wider than the source is an error; this crop does not pad.
  EXPECT_EQ(CropI420FrameCentre(pic.data(), 4, 2, 6, 2), kI420HelperError);
}

TEST(I420FrameHelpersTest, FitCropsOrPadsEachSide) {
  struct Case {
    const char* name;
    int sw, sh, w, h;
    // Counted in luma samples and halved for chroma, so the values must be even.
    int shift_x, shift_y;  // where source (0, 0) lands (negative: cropped)
  };
  const Case cases[] = {
      {"same size", 8, 8, 8, 8, 0, 0},
      // 6 more columns: 6 is not a multiple of 4, so 4 go before, 2 after.
      {"pad width", 8, 8, 14, 8, 4, 0},
      {"pad height by 8", 8, 8, 8, 16, 0, 4},
      {"crop width", 16, 8, 8, 8, -4, 0},
      {"crop width by 6", 14, 8, 8, 8, -4, 0},
      {"crop one side, pad the other", 16, 8, 8, 12, -4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> src = RandomI420(c.sw, c.sh, 11);
    // The fill differs from both padding values, 0 and 127, so a padding byte left unwritten shows
    // up as a mismatch.
    std::vector<uint8_t> dst(I420Size(c.w, c.h), 0xEE);
    ASSERT_EQ(FitI420FrameSize(src.data(), c.sw, c.sh, dst.data(), c.w, c.h), c.w * (c.h / 2) * 3);
    for (int p = 0; p < 3; ++p) {
      const int div = p == 0 ? 1 : 2;
      const int pw = c.w / div, ph = c.h / div, spw = c.sw / div, sph = c.sh / div;
      const uint8_t* s = Plane(src.data(), c.sw, c.sh, p);
      const uint8_t* d = Plane(dst.data(), c.w, c.h, p);
      for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
          // Maps an output position back to the source. With a shift of -4, output column 0 reads
          // source column 4; with a shift of 4, columns 0 to 3 map below zero and count as
          // padding.
          const int sx = x - c.shift_x / div, sy = y - c.shift_y / div;
          const bool inside = sx >= 0 && sx < spw && sy >= 0 && sy < sph;
          const int expect = inside ? s[sy * spw + sx] : (p == 0 ? 0 : 127);
          // ASSERT ends the test at the first wrong sample rather than reporting the whole shifted
          // picture.
          ASSERT_EQ(d[y * pw + x], expect) << "plane " << p << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PlaneCopyTest, CopyTopLeftAndGrowth) {
  std::vector<uint8_t> src(12 * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> dst(8 * 3, 0);
  ASSERT_EQ(copySinglePlanarBufferWithAlignTopLeft(src.data(), 12, 3, dst.data(), 8, 3), 0);
  EXPECT_EQ(dst[8], 12);  // second row starts at the source's second row
  // Row 2, column 7 of the 8-wide copy: the source stride of 12 still applies, giving 31.
  EXPECT_EQ(dst[23], 2 * 12 + 7);
  std::vector<uint8_t> same(12 * 3, 0);
  ASSERT_EQ(copySinglePlanarBufferWithAlignTopLeft(src.data(), 12, 3, same.data(), 12, 3), 0);
  EXPECT_EQ(same, src);
  struct Case {
    const char* name;
    const uint8_t* src;
    int sw, sh;
    uint8_t* dst;
    int dw, dh;
  };
  // Each row breaks one rule. The zero-height row sets both heights to 0, so that they still agree
  // and the zero itself is what gets refused.
  const Case refused[] = {
      {"null source", nullptr, 12, 3, dst.data(), 8, 3},
      {"null destination", src.data(), 12, 3, nullptr, 8, 3},
      {"zero height", src.data(), 12, 0, dst.data(), 8, 0},
      {"source narrower", src.data(), 4, 3, dst.data(), 8, 3},
      {"heights differ", src.data(), 12, 2, dst.data(), 8, 3},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copySinglePlanarBufferWithAlignTopLeft(c.src, c.sw, c.sh, c.dst, c.dw, c.dh), -1);
  }

  VideoFrame frame;
  ASSERT_EQ(frame.CopyBuffer(src.data(), 10), 0);
  // Kept to show that a request for 8 bytes does not move a 10-byte buffer. It is not used after
  // the larger request, which may replace the buffer.
  uint8_t* before = frame.Buffer();
  ASSERT_EQ(VerifyAndAllocate(frame, 10, 8), 0);
  EXPECT_EQ(frame.Buffer(), before);  // large enough: kept
  ASSERT_EQ(VerifyAndAllocate(frame, 10, 4096), 0);
  ASSERT_GE(frame.Size(), 4096u);
  EXPECT_EQ(0, std::memcmp(frame.Buffer(), src.data(), 10));
}

TEST(PlaneCopyTest, RegionResamplerWeights) {
  // Scale 1 at offset 0: both weights are raised to 1/256, so each sample
  // is (254 P + right + below + 128) >> 8.
  const int w = 5, h = 4;
  std::vector<uint8_t> src(w * h);
  // The largest value is 19 * 11 = 209, so no sample wraps around in a byte.
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<uint8_t>(i * 11);
  std::vector<uint8_t> dst(w * h, 0);
  ASSERT_EQ(ResizeToPlanarWithRoi(src.data(), {w, h}, dst.data(), {0, 0, w, h}, 1, 1.0f), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int xr = x + 1 < w ? x + 1 : x, yb = y + 1 < h ? y + 1 : y;
      // The weights add up to 256 and the diagonal neighbour has none. At (1, 1) the sample is 66,
      // with 77 to the right and 121 below: 16764 + 77 + 121 + 128 = 17090, and >> 8 gives 66. In
      // the last column or row the sample takes the missing neighbour's place.
      const int expect = (254 * src[y * w + x] + src[y * w + xr] + src[yb * w + x] + 128) >> 8;
      EXPECT_EQ(dst[y * w + x], expect) << x << "," << y;
    }
  }
  // Three interleaved channels of one colour come out as three flat planes.
  std::vector<uint8_t> rgb(8 * 6 * 3);
  // With a flat colour, interpolation between pixels cannot change a value, so a wrong result
  // points to mixed-up channels or planes.
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 100;
    rgb[i + 2] = 30;
  }
  std::vector<uint8_t> planes(4 * 3 * 3, 0);
  ASSERT_EQ(ResizeToPlanarWithRoi(rgb.data(), {8, 6}, planes.data(), {1, 0, 4, 3}, 3, 2.0f), 0);
  // The three 4x3 planes lie back to back, 12 bytes each, starting at 0, 12 and 24.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(planes[i], 200);
    EXPECT_EQ(planes[12 + i], 100);
    EXPECT_EQ(planes[24 + i], 30);
  }
}

}  // namespace
}  // namespace i420_frame_helpers_test

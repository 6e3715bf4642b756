// Picture sizes, raw-type mapping and conversions between the engine's
// layouts and I420, checked against a test-side model of the conversion
// rules (the BT.601 integer equations, the row orders and rotations) rather
// than against the code under test.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/common_video/vplib/vplib.h"

namespace vplib_test {
namespace {

using namespace oxe_engine;  // NOLINT: the layout names read best bare here

using Bytes = std::vector<uint8_t>;

// A packed I420 picture with a distinct value in every sample.
Bytes MakeI420(uint32_t w, uint32_t h, uint32_t seed = 0) {
  // For odd sides this rounds differently from the plane sizes: 9 x 4 gives 54 bytes, while 36
  // luma and two 4 x 2 chroma planes fill 52, so two bytes at the end belong to no plane.
  Bytes p(static_cast<size_t>(w) * h * 3 / 2);
  // The i / w term keeps rows apart. At w = 640 a row step adds 4480, which is 128 modulo 256, so
  // without it every second row would be identical and a picture shifted by two rows would still
  // match.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + seed * 13 + i / w) & 0xFF);
  return p;
}

// Model: sample (x, y) of plane `plane` of a packed I420 picture.
uint8_t At(const Bytes& p, uint32_t w, uint32_t h, int plane, uint32_t x, uint32_t y) {
  const size_t luma = static_cast<size_t>(w) * h;
  if (plane == 0) return p[static_cast<size_t>(y) * w + x];
  // Valid for even sides, where each chroma plane is exactly luma / 4 bytes: at 640 x 480 U starts
  // at 307200 and V at 384000.
  const size_t base = luma + (plane == 2 ? luma / 4 : 0);
  return p[base + static_cast<size_t>(y) * (w / 2) + x];
}

// Model of a clockwise (90), anticlockwise (-90) or half (180) turn.
Bytes Rotate(const Bytes& p, uint32_t w, uint32_t h, int rotation) {
  Bytes out(p.size());
  // Any value but 180 swaps the sides here, and 0 has no branch of its own below, so callers
  // compare an upright picture with the source itself.
  const bool quarter = rotation != 180;
  const uint32_t ow = quarter ? h : w;
  const uint32_t oh = quarter ? w : h;
  for (int plane = 0; plane < 3; ++plane) {
    const uint32_t pw = plane == 0 ? w : w / 2;
    const uint32_t ph = plane == 0 ? h : h / 2;
    const uint32_t opw = plane == 0 ? ow : ow / 2;
    // Source and result share the plane offsets, since a turn changes the sides but not the area:
    // U begins at 4/4 and V at 5/4 of the luma size.
    const size_t base = plane == 0 ? 0 : static_cast<size_t>(w) * h * (plane == 1 ? 4 : 5) / 4;
    for (uint32_t y = 0; y < ph; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        uint32_t dx = 0, dy = 0;
        if (rotation == 90) {
          // With 640 x 480 luma, the top-left sample goes to column 479 of row 0, the top-right
          // corner of the turned picture.
          dx = ph - 1 - y;
          dy = x;
        } else if (rotation == -90) {
          // Here the top-left sample goes to column 0 of row 639, the bottom-left corner.
          dx = y;
          dy = pw - 1 - x;
        } else {
          dx = pw - 1 - x;
          dy = ph - 1 - y;
        }
        out[base + static_cast<size_t>(dy) * opw + dx] = At(p, w, h, plane, x, y);
      }
    }
  }
  (void)oh;
  return out;
}

// Model of the BT.601 studio-range equations.
int Clip(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
void ModelRgb(int y, int u, int v, int* r, int* g, int* b) {
  // 128 is half of the divisor 256, so the shift rounds to nearest. Black, y = 16 with neutral
  // chroma, gives 128 >> 8 = 0; white, y = 235, gives 65390 >> 8 = 255.
  const int t = 298 * (y - 16) + 128;
  *r = Clip((t + 409 * (v - 128)) >> 8);
  *g = Clip((t - 100 * (u - 128) - 208 * (v - 128)) >> 8);
  *b = Clip((t + 516 * (u - 128)) >> 8);
}
// No clamp is needed: the weights add up to 220, so full white gives (56100 + 128) >> 8 = 219,
// plus 16 = 235, and black gives 16.
uint8_t ModelY(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The weights of U, like those of V, add up to zero, so any grey gives exactly 128. The extremes
// are 16 and 240, which fit a byte unclamped.
uint8_t ModelU(int r, int g, int b) { return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
uint8_t ModelV(int r, int g, int b) { return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }

// NV12 (NV21 with `swap`) of an I420 picture.
Bytes ToSemiPlanar(const Bytes& p, uint32_t w, uint32_t h, bool swap) {
  Bytes out(p.size());
  std::memcpy(out.data(), p.data(), static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h / 2; ++y) {
    for (uint32_t x = 0; x < w / 2; ++x) {
      // A chroma row holds w / 2 pairs and is therefore w bytes long, the same stride as luma.
      uint8_t* pair = &out[static_cast<size_t>(w) * h + static_cast<size_t>(y) * w + 2 * x];
      pair[swap ? 1 : 0] = At(p, w, h, 1, x, y);
      pair[swap ? 0 : 1] = At(p, w, h, 2, x, y);
    }
  }
  return out;
}

TEST(VplibSizes, BufferSizesFollowBitsPerPixelAndWrap) {
  struct Case {
    int32_t type;
    uint32_t w, h;
    int32_t expected;
  };
  // Expected values are bytes: 640 x 480 is 307200 pixels, times 1.5 for 460800, 2 for 614400, 3
  // for 921600 and 4 for 1228800. The unknown type and type 15 count four bytes per pixel. In the
  // last case 65536 x 65536 is 2^32, which leaves 0 in 32 bits.
  const Case cases[] = {
      {kI420, 640, 480, 460800},     {kMJPEG, 640, 480, 460800},  {kNV12, 640, 480, 460800},
      {kYUY2, 640, 480, 614400},     {kRGB565, 640, 480, 614400}, {kRGB24, 640, 480, 921600},
      {kUnknown, 640, 480, 1228800}, {kABGR, 640, 480, 1228800},  {15, 2, 2, 16},
      {kI420, 65536, 65536, 0},  // wraps in 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcVideoBufferSize(c.type, c.w, c.h), c.expected) << "type " << c.type;
  }
}

TEST(VplibSizes, RawTypesMapThroughTheTable) {
  // The index is the raw type and the entry is the engine's type, so reordering either numbering
  // has to show up here.
  const int32_t expected[17] = {1, 9, 8, 10, 2, 4, 3, 6, 5, 7, 11, 13, 12, 0, 16, 17, 18};
  for (int32_t raw = 0; raw < 17; ++raw) EXPECT_EQ(MapRawVideoType(raw), expected[raw]) << raw;
  for (int32_t raw : {17, 19, 99, -1}) EXPECT_EQ(MapRawVideoType(raw), kUnknown) << raw;
}

TEST(VplibToI420, SemiPlanarAndPlanarRotationsMatchTheModel) {
  const uint32_t w = 640, h = 480;
  const Bytes source = MakeI420(w, h);
  struct Case {
    const char* name;
    int32_t type;
    int rotation;
  };
  const Case cases[] = {
      {"NV12 clockwise", kNV12, 90},  {"NV12 anticlockwise", kNV12, -90},
      {"NV12 half turn", kNV12, 180}, {"NV21 upright", kNV21, 0},
      {"I420 clockwise", kI420, 90},  {"I420 upright", kI420, 0},
  };
  for (const Case& c : cases) {
    const Bytes input = c.type == kI420 ? source : ToSemiPlanar(source, w, h, c.type == kNV21);
    // The 0xEE fill makes a sample the converter skipped differ from the expected picture, unless
    // that sample happens to be 0xEE itself.
    Bytes out(source.size(), 0xEE);
    const int32_t written = ConvertVideoTypeToI420(c.type, input.data(), w, h, out.data(), 0,
                                                   c.rotation, static_cast<uint32_t>(input.size()));
    EXPECT_EQ(written, 460800) << c.name;
    const Bytes expected = c.rotation == 0 ? source : Rotate(source, w, h, c.rotation);
    EXPECT_TRUE(out == expected) << c.name << ": not the rotated picture";
  }
}

TEST(VplibToI420, Yv12CopiesAndTurnsWithChromaInItsPlace) {
  const uint32_t w = 8, h = 6;
  const Bytes source = MakeI420(w, h, 3);
  // YV12 holds V before U.
  Bytes yv12(source.size());
  // Asserted rather than expected, because each turn below reads this buffer. 72 is 8 x 6 x 3 / 2.
  ASSERT_EQ(ConvertI420ToVideoType(kYV12, source.data(), w, h, yv12.data()), 72);
  for (int rotation : {0, 90, 180, -90}) {
    Bytes out(source.size(), 0xEE);
    EXPECT_EQ(ConvertVideoTypeToI420(kYV12, yv12.data(), w, h, out.data(), 0, rotation, 72), 72);
    const Bytes expected = rotation == 0 ? source : Rotate(source, w, h, rotation);
    EXPECT_TRUE(out == expected) << "rotation " << rotation;
  }
  // Odd sides take the plain loops: the luma plane turns the same way.
  const uint32_t ow = 9, oh = 7;
  // Chroma counts whole 2 x 2 blocks: 63 luma bytes plus 2 x 4 x 3 make 87. ConvertYV12ToI420
  // reports width * height * 3 / 2, which is 94 here, so the call below is checked just for a
  // positive result.
  Bytes odd(ow * oh + 2 * (ow / 2) * (oh / 2));
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<uint8_t>(i * 5 + 1);
  Bytes turned(odd.size() + 8, 0xEE);
  ASSERT_GT(ConvertVideoTypeToI420(kYV12, odd.data(), ow, oh, turned.data(), 0, 90,
                                   static_cast<uint32_t>(odd.size())), 0);
  for (uint32_t y = 0; y < oh; ++y) {
    for (uint32_t x = 0; x < ow; ++x) {
      // The turned rows are oh = 7 samples long: source (0, 0) lands at index 6 and source (8, 6)
      // at index 56, the start of the last row.
      ASSERT_EQ(turned[x * oh + (oh - 1 - y)], odd[y * ow + x]) << "odd luma at " << x << "," << y;
    }
  }
}

TEST(VplibToI420, RefusalsAndNothingToDo) {
  const uint32_t w = 16, h = 8;
  // Four bytes per pixel, 512 in all, cover the largest layout tried here, so a case that passes
  // `full` is not turned down for a short source.
  Bytes in(static_cast<size_t>(w) * h * 4, 0x40);
  Bytes out(in.size(), 0xEE);
  const uint32_t full = static_cast<uint32_t>(in.size());
  struct Case {
    const char* name;
    int32_t type;
    uint32_t w, h;
    int32_t rotation;
    uint32_t length;
    int32_t expected;
  };
  // -1 means refused and 0 means accepted with nothing converted; callers can tell the two apart.
  // The short lengths are one byte under the need of a 16 x 8 picture: 191 of 192 for I420, 383 of
  // 384 for RGB24 and 255 of 256 for YUY2.
  const Case cases[] = {
      {"YV12 rotation 45", kYV12, w, h, 45, full, -1},
      {"NV12 rotation 45 converts nothing", kNV12, w, h, 45, full, 0},
      {"ARGB is not converted", kARGB, w, h, 0, full, 0},
      {"type 16 is not converted", 16, w, h, 0, full, 0},
      {"IYUV is refused", kIYUV, w, h, 0, full, -1},
      {"ARGB4444 is refused", kARGB4444, w, h, 0, full, -1},
      {"type 19 is refused", kARGBLibyuv, w, h, 0, full, -1},
      {"zero width", kI420, 0, h, 0, full, -1},
      {"zero height", kYUY2, w, 0, 0, full, -1},
      {"I420 source one byte short", kI420, w, h, 0, w * h * 3 / 2 - 1, -1},
      {"RGB24 source short", kRGB24, w, h, 0, w * h * 3 - 1, -1},
      {"YUY2 source short", kYUY2, w, h, 0, w * h * 2 - 1, -1},
      {"odd NV12 sides", kNV12, 15, 8, 0, full, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertVideoTypeToI420(c.type, in.data(), c.w, c.h, out.data(), 0, c.rotation,
                                     c.length),
              c.expected)
        << c.name;
  }
  // `out` is shared by all the cases and not refilled between them, so this one comparison covers
  // every call above. It has to stay ahead of the two writer calls below, which are given the same
  // buffer.
  EXPECT_EQ(out, Bytes(in.size(), 0xEE)) << "a refused or empty conversion must write nothing";
  // The two directions differ for this type: the writer returns 0 where the reader returned -1.
  EXPECT_EQ(ConvertI420ToVideoType(kIYUV, in.data(), w, h, out.data()), 0);
  EXPECT_EQ(ConvertI420ToVideoType(kRGB24, in.data(), 0, h, out.data()), -1);
}

TEST(VplibRgb, Rgb24RoundTripComesBackUpsideDownWithRedAndBlueSwapped) {
  const uint32_t w = 16, h = 8;
  const Bytes source = MakeI420(w, h, 9);
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  ASSERT_EQ(ConvertI420ToVideoType(kRGB24, source.data(), w, h, rgb.data()), 384);
  Bytes back(source.size());
  ASSERT_EQ(ConvertVideoTypeToI420(kRGB24, rgb.data(), w, h, back.data(), 0, 0, 384), 192);
  // Model: the writer emits R, G, B with the first row last; the reader
  // takes B, G, R top-down. So output row r holds source row h - 1 - r with
  // red and blue exchanged; chroma is the mean of the four per-pixel values.
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The flip keeps chroma blocks whole because h is even: output rows 0 and 1 come from source
      // rows 7 and 6, which share chroma row 3.
      const uint32_t sy = h - 1 - y;
      int r, g, b;
      ModelRgb(At(source, w, h, 0, x, sy), At(source, w, h, 1, x / 2, sy / 2),
               At(source, w, h, 2, x / 2, sy / 2), &r, &g, &b);
      ASSERT_EQ(back[y * w + x], ModelY(b, g, r)) << "luma at " << x << "," << y;
    }
  }
  for (uint32_t cy = 0; cy < h / 2; ++cy) {
    for (uint32_t cx = 0; cx < w / 2; ++cx) {
      int uSum = 0, vSum = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        // k walks the block as (0,0), (1,0), (0,1), (1,1): its low bit picks the column and k / 2
        // the row.
        const uint32_t x = 2 * cx + (k & 1), sy = h - 1 - (2 * cy + k / 2);
        int r, g, b;
        ModelRgb(At(source, w, h, 0, x, sy), At(source, w, h, 1, x / 2, sy / 2),
                 At(source, w, h, 2, x / 2, sy / 2), &r, &g, &b);
        // Each pixel is converted first and the results are averaged afterwards. Averaging the
        // colours first would round at another point and could differ by one.
        uSum += ModelU(b, g, r);
        vSum += ModelV(b, g, r);
      }
      // The mean is cut, not rounded: a sum of 515 gives 128.
      ASSERT_EQ(At(back, w, h, 1, cx, cy), uSum >> 2) << "U at " << cx << "," << cy;
      ASSERT_EQ(At(back, w, h, 2, cx, cy), vSum >> 2) << "V at " << cx << "," << cy;
    }
  }
}

TEST(VplibRgb, EquationsClampAtBothEnds) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r;
  };
  // The expected R is worked out by hand, so a mistake shared by ModelRgb and the converter would
  // still show. The first case reaches -52224 >> 8 = -204, the second 117333 >> 8 = 458. In the
  // last one blue is 65660 >> 8 = 256, a single step over the limit.
  const Case cases[] = {
      {16, 128, 0, 0},     // red term negative: R clamps to 0
      {235, 128, 255, 255},  // red term above 255: R clamps to 255
      {16, 128, 128, 0},
      {235, 128, 128, 255},
      {16, 255, 128, 0},   // blue term above 255
  };
  for (const Case& c : cases) {
    // The smallest whole picture: four luma samples, then one U and one V shared by all four
    // pixels.
    const uint8_t picture[6] = {c.y, c.y, c.y, c.y, c.u, c.v};
    uint8_t out[16] = {};
    ASSERT_EQ(ConvertI420ToVideoType(kARGB, picture, 2, 2, out), 16);
    int r, g, b;
    ModelRgb(c.y, c.u, c.v, &r, &g, &b);
    EXPECT_EQ(out[2], c.r) << "R of " << int(c.y) << "," << int(c.u) << "," << int(c.v);
    // In memory an ARGB pixel is B, G, R, A, so red is byte 2.
    EXPECT_EQ(out[2], r);
    EXPECT_EQ(out[1], g);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[3], 255) << "alpha";
  }
}

TEST(VplibRgb, SixteenBitKindsPackWordsBottomUp) {
  // Top row pair one colour, so the bottom row of the output carries it.
  const uint32_t w = 2, h = 4;
  // Eight luma samples in four rows of two, then U 90 and 100, then V 160 and 170. The upper row
  // pair uses 90 and 160.
  const uint8_t picture[12] = {200, 200, 200, 200, 60, 60, 60, 60, 90, 100, 160, 170};
  int r0, g0, b0;
  ModelRgb(200, 90, 160, &r0, &g0, &b0);
  struct Case {
    int32_t type;
    uint32_t word;
  };
  // The model colour is 255, 203, 138. Dropping low bits gives 31, 50, 17 for RGB565, which pack
  // to 0xFE51. The other two kinds set their alpha bits to one.
  const Case cases[] = {
      {kRGB565, (uint32_t(r0 >> 3) << 11) | (uint32_t(g0 >> 2) << 5) | uint32_t(b0 >> 3)},
      {kARGB4444, 0xF000u | (uint32_t(r0 >> 4) << 8) | (uint32_t(g0 >> 4) << 4) | uint32_t(b0 >> 4)},
      {kARGB1555, 0x8000u | (uint32_t(r0 >> 3) << 10) | (uint32_t(g0 >> 3) << 5) | uint32_t(b0 >> 3)},
  };
  for (const Case& c : cases) {
    uint8_t out[16] = {};
    ASSERT_EQ(ConvertI420ToVideoType(c.type, picture, w, h, out), 16) << c.type;
    // A row is four bytes, so the last of the four starts at 12; words are stored low byte first.
    const uint32_t lastRow = out[12] | (out[13] << 8);
    EXPECT_EQ(lastRow, c.word) << "type " << c.type << ": first source row must come last";
  }
  uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // The kernel loops over height / 2 row pairs, none here, yet its return value comes from the
  // full size, 2 x 1 x 2 = 4. The result is therefore no proof that pixels were written.
  EXPECT_EQ(ConvertI420ToVideoType(kRGB565, picture, 2, 1, untouched), 4);
  EXPECT_EQ(untouched[0], 0xEE) << "a picture of one row writes nothing";
}

TEST(VplibPacked, Packed422RoundTripsAndReadsFields) {
  const uint32_t w = 8, h = 6;
  const Bytes source = MakeI420(w, h, 5);
  Bytes yuy2(static_cast<size_t>(w) * h * 2), uyvy(yuy2.size());
  ASSERT_EQ(ConvertI420ToVideoType(kYUY2, source.data(), w, h, yuy2.data()), 96);
  ASSERT_EQ(ConvertI420ToVideoType(kUYVY, source.data(), w, h, uyvy.data()), 96);
  EXPECT_EQ((Bytes{yuy2[0], yuy2[1], yuy2[2], yuy2[3]}),
            (Bytes{At(source, w, h, 0, 0, 0), At(source, w, h, 1, 0, 0), At(source, w, h, 0, 1, 0),
                   At(source, w, h, 2, 0, 0)}))
      << "YUY2 is Y0 U Y1 V";
  EXPECT_EQ((Bytes{uyvy[0], uyvy[1], uyvy[2], uyvy[3]}),
            (Bytes{yuy2[1], yuy2[0], yuy2[3], yuy2[2]}))
      << "UYVY is U Y0 V Y1";
  for (int32_t type : {kYUY2, kUYVY}) {
    Bytes back(source.size());
    const Bytes& packed = type == kYUY2 ? yuy2 : uyvy;
    EXPECT_EQ(ConvertVideoTypeToI420(type, packed.data(), w, h, back.data(), 0, 0, 96), 72);
    EXPECT_EQ(back, source) << "progressive round trip of type " << type;
    // Interlaced: even rows give Y, odd rows are the mean of the even rows
    // around them, the last pair repeats its first row.
    ASSERT_EQ(ConvertVideoTypeToI420(type, packed.data(), w, h, back.data(), 1, 0, 96), 72);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t even = At(source, w, h, 0, x, y & ~1u);
        // This matters for odd y, where y + 1 is the next even row: row 3 is the mean of rows 2
        // and 4. Row 5 has nothing below it and repeats row 4.
        const uint8_t next = y + 1 < h ? At(source, w, h, 0, x, y + 1) : even;
        const uint8_t expected = (y & 1) == 0 ? even : static_cast<uint8_t>((even + next) >> 1);
        ASSERT_EQ(back[y * w + x], expected) << "type " << type << " at " << x << "," << y;
      }
    }
  }
  {
    // An odd width takes the plain loops: the pixel pairs still round-trip.
    const uint32_t ow = 9, oh = 4;
    const Bytes oddSource = MakeI420(ow, oh, 7);
    Bytes packed(ow * oh * 2, 0), back(oddSource.size(), 0);
    ASSERT_GT(ConvertI420ToVideoType(kYUY2, oddSource.data(), ow, oh, packed.data()), 0);
    ASSERT_GT(ConvertVideoTypeToI420(kYUY2, packed.data(), ow, oh, back.data(), 0, 0,
                                     static_cast<uint32_t>(packed.size())), 0);
    for (uint32_t y = 0; y < oh; ++y) {
      // Four-byte groups cover two pixels each, so nine columns hold four groups and the ninth
      // column is not carried over. That is why the comparison stops at ow - 1.
      for (uint32_t x = 0; x < ow - 1; ++x) ASSERT_EQ(back[y * ow + x], oddSource[y * ow + x]);
    }
  }
  Bytes wide(static_cast<size_t>(12) * h * 2, 0xEE);
  // The last argument is a stride in pixels, and the returned size counts it instead of the width:
  // 6 rows x 12 x 2 = 144.
  EXPECT_EQ(ConvertI420ToYUY2(source.data(), wide.data(), w, h, 12), 144);
  // Eight pixels fill bytes 0 to 15 of a 24-byte row, so 16 is the first byte of padding.
  EXPECT_EQ(wide[16], 0xEE) << "the stride's padding stays as it was";
  EXPECT_EQ(wide[24], yuy2[16]) << "the second row starts one stride further";
}

TEST(VplibKernels, Nv12SplitMirrorsAndHalving) {
  const uint32_t w = 4, h = 6;
  const Bytes source = MakeI420(w, h, 11);
  const Bytes nv12 = ToSemiPlanar(source, w, h, false);
  Bytes out(source.size());
  EXPECT_EQ(ConvertNV12ToI420(nv12.data(), nv12.data() + w * h, out.data(), w, h), 36);
  EXPECT_EQ(out, source);

  Bytes flipped(source.size(), 0xEE);
  ASSERT_EQ(MirrorI420UpDown(source.data(), flipped.data(), w, h), 0);
  // Source and destination may be the same buffer. The three chroma rows add the case of a middle
  // row that stays where it is.
  Bytes inPlace = source;
  ASSERT_EQ(MirrorI420UpDown(inPlace.data(), inPlace.data(), w, h), 0);
  Bytes mirrored(source.size(), 0xEE);
  ASSERT_EQ(MirrorI420LeftRight(source.data(), mirrored.data(),
                                static_cast<uint32_t>(mirrored.size()), w, h), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const uint32_t pw = plane == 0 ? w : w / 2, ph = plane == 0 ? h : h / 2;
    const size_t base = plane == 0 ? 0 : w * h * (plane == 1 ? 4 : 5) / 4;
    for (uint32_t y = 0; y < ph; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        const uint8_t sample = At(source, w, h, plane, x, y);
        EXPECT_EQ(flipped[base + (ph - 1 - y) * pw + x], sample) << "up-down plane " << plane;
        EXPECT_EQ(inPlace[base + (ph - 1 - y) * pw + x], sample) << "in place, plane " << plane;
        EXPECT_EQ(mirrored[base + y * pw + (pw - 1 - x)], sample) << "left-right plane " << plane;
      }
    }
  }
  EXPECT_EQ(MirrorI420LeftRight(source.data(), mirrored.data(), 35, w, h), -1)
      << "a destination smaller than the picture is refused";

  // Halving works inside the buffer it is given, so the expected means must come from the copy
  // taken next.
  Bytes halved = MakeI420(8, 8, 2);
  const Bytes original = halved;
  ASSERT_EQ(HalveI420Frame(8, 8, halved.data()), 24) << "a 4x4 I420 picture";
  EXPECT_EQ(halved[0], (original[0] + original[1] + original[8] + original[9]) >> 2);
  // The smaller U plane starts at 16, right after 4 x 4 luma samples, while the source U started
  // at 64 with rows of four.
  EXPECT_EQ(halved[16], (original[64] + original[65] + original[68] + original[69]) >> 2)
      << "U follows the halved Y plane";
}

TEST(VplibKernels, RgbInputsTakeTopLeftChroma) {
  const uint32_t w = 4, h = 2;
  uint8_t rgb[24];
  for (int i = 0; i < 24; ++i) rgb[i] = static_cast<uint8_t>(i * 10);
  Bytes out(12);
  ASSERT_EQ(ConvertRGBToI420(rgb, out.data(), w, h), 12);
  EXPECT_EQ(out[1], ModelY(rgb[3], rgb[4], rgb[5]));
  EXPECT_EQ(out[8], ModelU(rgb[0], rgb[1], rgb[2])) << "U of the block's top-left pixel";
  // Eight luma bytes, two U and two V make 12, so out[11] is V of the second block, whose top-left
  // pixel is number 2 at bytes 6 to 8.
  EXPECT_EQ(out[11], ModelV(rgb[6], rgb[7], rgb[8]));
  EXPECT_EQ(ConvertRGBToI420(rgb, out.data(), 3, 2), -1) << "odd width";
  uint8_t planar[24];
  for (int i = 0; i < 24; ++i) planar[i] = static_cast<uint8_t>(255 - i * 9);
  // Success is 0 here, not a byte count as with the packed form above. The planes follow each
  // other as eight R, eight G and eight B samples, so pixel 5 sits at 5, 13 and 21.
  ASSERT_EQ(ConvertPlanarRGBToI420(planar, out.data(), w, h), 0);
  EXPECT_EQ(out[5], ModelY(planar[5], planar[13], planar[21]));
  EXPECT_EQ(out[9], ModelU(planar[2], planar[10], planar[18]));
  EXPECT_EQ(ConvertPlanarRGBToI420(planar, out.data(), 0, h), -1);
}

TEST(VplibMjpeg, StreamLengthComesFromTheCaller) {
  const uint32_t w = 64, h = 48;
  Bytes picture(static_cast<size_t>(w) * h * 3 / 2, 128);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    picture[i] = static_cast<uint8_t>(60 + i % w + i / w);  // a smooth gradient
  }
  // The encoder puts its stream into the buffer it reads from, so the picture must be saved before
  // encoding.
  const Bytes original = picture;
  JpegEncoder encoder;
  ImageBuffer image;
  image.width = w;
  image.height = h;
  image.buffer = picture.data();
  image.size = static_cast<uint32_t>(picture.size());
  ASSERT_EQ(encoder.EncodeYuv(image), kJpegOk);
  // `size` goes in as the picture's byte count and comes back as the stream's length. The vector
  // keeps its old size, so picture.size() cannot stand in for it.
  const uint32_t streamLength = image.size;
  Bytes out(original.size(), 0);
  EXPECT_EQ(ConvertVideoTypeToI420(kMJPEG, picture.data(), w, h, out.data(), 0, 0, streamLength),
            4608);
  int maxDiff = 0;
  // JPEG is lossy, so luma is compared within a tolerance instead of byte for byte.
  for (size_t i = 0; i < w * h; ++i) maxDiff = std::max(maxDiff, std::abs(out[i] - original[i]));
  EXPECT_LT(maxDiff, 12) << "the decoded picture must resemble the source";
  EXPECT_EQ(ConvertVideoTypeToI420(kMJPEG, picture.data(), w, h, out.data(), 0, 0,
                                   streamLength / 2),
            -1)
      << "a stream cut short fails";
  // Sized for the 128 x 96 the call claims, although the stream holds 64 x 48: the refusal has to
  // come from comparing the dimensions, not from a lack of room.
  Bytes bigger(static_cast<size_t>(128) * 96 * 3 / 2);
  EXPECT_EQ(ConvertVideoTypeToI420(kMJPEG, picture.data(), 128, 96, bigger.data(), 0, 0,
                                   streamLength),
            -1)
      << "a JPEG smaller than the caller's size is never copied past its end";
}

}  // namespace
}  // namespace vplib_test

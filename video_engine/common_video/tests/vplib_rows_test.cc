// The RGB conversions' row kernels (every table this processor can run)
// and the whole-picture conversions and rotations built on them, checked
// against a test-side model of the BT.601 integer equations and the
// layouts, at widths that leave vector tails and at odd sides.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/common_video/vplib/conversion_rows.h"
#include "video_engine/common_video/vplib/vplib.h"

namespace vplib_rows_test {
namespace {

using namespace oxe_engine;  // NOLINT: the layout names read best bare here
using vplib::ConversionRows;
using vplib::RgbDestination;
using vplib::RgbRowPair;
using vplib::RgbSource;

using Bytes = std::vector<uint8_t>;

// Filler for bytes that must stay untouched. The 64 bytes on each side are wider than a 32-byte
// AVX2 store, so a tail that writes one register too far lands in the guard and is noticed.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

int Clip(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct ModelRgb {
  int r, g, b;
};

ModelRgb ModelYuvToRgb(int y, int u, int v) {
  // The 128 is the rounding half of the 8-bit fraction and enters each channel once, through t;
  // the shift comes after all terms are added. With neutral chroma, Y = 235 gives 65390 >> 8 =
  // 255, and Y = 0 gives -4640 >> 8 = -19, clipped to 0.
  const int t = 298 * (y - 16) + 128;
  return ModelRgb{Clip((t + 409 * (v - 128)) >> 8), Clip((t - 100 * (u - 128) - 208 * (v - 128)) >> 8),
                  Clip((t + 516 * (u - 128)) >> 8)};
}
// Results stay between 16 and 235, so the mask changes nothing: white gives 56228 >> 8 = 219, plus
// 16 is 235.
int ModelY(int r, int g, int b) { return (((66 * r + 129 * g + 25 * b + 128) >> 8) + 16) & 0xFF; }
// The weights add up to zero here and in ModelV, so any grey gives 128. Negative sums rely on the
// shift rounding down: full yellow gives -28432 >> 8 = -112, hence 16.
int ModelU(int r, int g, int b) { return (((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128) & 0xFF; }
int ModelV(int r, int g, int b) { return (((112 * r - 94 * g - 18 * b + 128) >> 8) + 128) & 0xFF; }

size_t BytesPerPixel(RgbDestination d) {
  return d == RgbDestination::kArgb ? 4 : (d == RgbDestination::kRaw ? 3 : 2);
}

// The bytes one pixel of `d` holds.
Bytes ModelPixel(const ModelRgb& c, RgbDestination d) {
  uint32_t word = 0;
  // Channels are narrowed by dropping low bits, without rounding: (255, 128, 0) in kRgb565 is
  // 0xF800 | 0x0400 = 0xFC00. The colour carries no alpha, so layouts with alpha bits get them all
  // set.
  switch (d) {
    case RgbDestination::kArgb:
      return Bytes{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 255};
    case RgbDestination::kRaw:
      return Bytes{uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    case RgbDestination::kRgb565:
      word = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
      break;
    case RgbDestination::kArgb1555:
      word = 0x8000 | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
      break;
    case RgbDestination::kArgb4444:
      word = 0xF000 | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4);
      break;
  }
  // Low byte first, whatever the machine's own order: 0xFC00 is stored as 00 FC.
  return Bytes{uint8_t(word & 0xFF), uint8_t(word >> 8)};
}

// Pixel x of a source row of `s`.
ModelRgb ModelSample(const uint8_t* const* row, RgbSource s, size_t x) {
  // The packed layouts read row[0] alone, so the other two pointers may be null.
  switch (s) {
    case RgbSource::kPlanes:
      return ModelRgb{row[0][x], row[1][x], row[2][x]};
    case RgbSource::kBgr:
      return ModelRgb{row[0][3 * x + 2], row[0][3 * x + 1], row[0][3 * x]};
    case RgbSource::kRgb:
      return ModelRgb{row[0][3 * x], row[0][3 * x + 1], row[0][3 * x + 2]};
    case RgbSource::kRgb565: {
      const int word = row[0][2 * x] | (row[0][2 * x + 1] << 8);
      // The low bits are filled with zeros, not with copies of the high ones, so white 0xFFFF
      // becomes (248, 252, 248) and its luma is 231, not 235.
      return ModelRgb{(word >> 11) << 3, ((word >> 5) & 0x3F) << 2, (word & 0x1F) << 3};
    }
  }
  return ModelRgb{0, 0, 0};
}

struct Table {
  const char* name;
  const ConversionRows* rows;
};

std::vector<Table> Tables() {
  std::vector<Table> tables = {{"plain", &vplib::PlainConversionRows()}};
  // A null result leaves the plain rows as the one table under test. Each table is held against
  // the model and not against the other, so an error common to both is still found.
  if (vplib::Avx2ConversionRows() != nullptr) tables.push_back({"avx2", vplib::Avx2ConversionRows()});
  return tables;
}

// Random samples with the equations' edges (clipping at both ends, the
// studio range's limits) mixed in.
Bytes Samples(size_t n, std::mt19937& random) {
  static const uint8_t kEdges[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 236, 239, 240, 254, 255};
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) {
    // About a quarter of the bytes come from kEdges on purpose. The callers' seeds are fixed and
    // std::mt19937 has a defined sequence, so a failure repeats; an added draw shifts every sample
    // after it.
    out[i] = (random() % 4 == 0) ? kEdges[random() % sizeof(kEdges)] : static_cast<uint8_t>(random());
  }
  return out;
}

// Pair counts around the vector rows' step of 16 pairs.
const uint32_t kPairCounts[] = {1, 7, 15, 16, 17, 31, 32, 33, 48, 101};

// One call converts two luma rows that share one chroma row, so each U, V pair colours a 2x2
// block. The whole buffer is compared, guards included.
TEST(VplibRowsChecker, I420RowsWriteEveryLayoutAsTheEquationsSay) {
  std::mt19937 random(20240611);
  const RgbDestination kDestinations[] = {RgbDestination::kArgb, RgbDestination::kRaw,
                                          RgbDestination::kRgb565, RgbDestination::kArgb1555,
                                          RgbDestination::kArgb4444};
  for (const Table& t : Tables()) {
    for (RgbDestination d : kDestinations) {
      for (uint32_t pairs : kPairCounts) {
        // Both luma rows lie in one vector, the second 2 * pairs bytes in. With 17 pairs a row has
        // 34 samples, one vector step and a tail of one pair, and takes 136 output bytes in kArgb.
        const Bytes y = Samples(4 * pairs, random);
        const Bytes u = Samples(pairs, random);
        const Bytes v = Samples(pairs, random);
        const size_t rowBytes = 2 * pairs * BytesPerPixel(d);
        Bytes out[2] = {Bytes(rowBytes + 2 * kGuardBytes, kGuard), Bytes(rowBytes + 2 * kGuardBytes, kGuard)};
        t.rows->i420ToRgb(y.data(), y.data() + 2 * pairs, u.data(), v.data(), out[0].data() + kGuardBytes,
                          out[1].data() + kGuardBytes, pairs, d);
        for (int row = 0; row < 2; ++row) {
          Bytes expected(rowBytes + 2 * kGuardBytes, kGuard);
          for (uint32_t x = 0; x < 2 * pairs; ++x) {
            const Bytes px = ModelPixel(ModelYuvToRgb(y[row * 2 * pairs + x], u[x / 2], v[x / 2]), d);
            std::memcpy(&expected[kGuardBytes + x * px.size()], px.data(), px.size());
          }
          for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(out[row][i], expected[i])
                << t.name << ", layout " << int(d) << ", " << pairs << " pairs, row " << row << ": byte "
                << i - kGuardBytes << (i < kGuardBytes || i >= kGuardBytes + rowBytes ? " (guard)" : "");
          }
        }
      }
    }
  }
}

TEST(VplibRowsChecker, RgbRowsReadEveryLayoutAsTheEquationsSay) {
  std::mt19937 random(7);
  const RgbSource kSources[] = {RgbSource::kPlanes, RgbSource::kBgr, RgbSource::kRgb, RgbSource::kRgb565};
  for (const Table& t : Tables()) {
    for (RgbSource s : kSources) {
      // With mean set, chroma is the average over a 2x2 block; otherwise it comes from the block's
      // top-left pixel, and the other three affect luma alone.
      for (bool mean : {false, true}) {
        for (uint32_t pairs : kPairCounts) {
          const size_t width = 2 * pairs;
          const size_t perPixel = s == RgbSource::kPlanes ? 1 : (s == RgbSource::kRgb565 ? 2 : 3);
          // Planes: three planes per row; packed: one row of pixels.
          Bytes source[2][3];
          // The empty braces null the row pointers; for a packed layout the loop then sets just
          // the first one of each row.
          RgbRowPair in{s, {}};
          for (int row = 0; row < 2; ++row) {
            for (int c = 0; c < (s == RgbSource::kPlanes ? 3 : 1); ++c) {
              source[row][c] = Samples(width * perPixel, random);
              in.rows[row][c] = source[row][c].data();
            }
          }
          Bytes y[2] = {Bytes(width + 2 * kGuardBytes, kGuard), Bytes(width + 2 * kGuardBytes, kGuard)};
          Bytes u(pairs + 2 * kGuardBytes, kGuard), v(pairs + 2 * kGuardBytes, kGuard);
          t.rows->rgbToI420(in, y[0].data() + kGuardBytes, y[1].data() + kGuardBytes, u.data() + kGuardBytes,
                            v.data() + kGuardBytes, pairs, mean);
          const std::string what = std::string(t.name) + ", source " + std::to_string(int(s)) +
                                   (mean ? ", mean chroma, " : ", top-left chroma, ") +
                                   std::to_string(pairs) + " pairs";
          for (int row = 0; row < 2; ++row) {
            const uint8_t* rows[3] = {in.rows[row][0], in.rows[row][1], in.rows[row][2]};
            for (size_t i = 0; i < y[row].size(); ++i) {
              const bool inside = i >= kGuardBytes && i < kGuardBytes + width;
              int expected = kGuard;
              if (inside) {
                const ModelRgb c = ModelSample(rows, s, i - kGuardBytes);
                expected = ModelY(c.r, c.g, c.b);
              }
              ASSERT_EQ(y[row][i], expected) << what << ": luma row " << row << " byte " << i - kGuardBytes;
            }
          }
          for (size_t i = 0; i < u.size(); ++i) {
            int eu = kGuard, ev = kGuard;
            if (i >= kGuardBytes && i < kGuardBytes + pairs) {
              const size_t q = i - kGuardBytes;
              if (mean) {
                int su = 0, sv = 0;
                for (int row = 0; row < 2; ++row) {
                  const uint8_t* rows[3] = {in.rows[row][0], in.rows[row][1], in.rows[row][2]};
                  for (size_t x = 2 * q; x < 2 * q + 2; ++x) {
                    const ModelRgb c = ModelSample(rows, s, x);
                    // Each pixel is converted before the averaging, which can differ by rounding
                    // from converting the average colour.
                    su += ModelU(c.r, c.g, c.b);
                    sv += ModelV(c.r, c.g, c.b);
                  }
                }
                // The mean rounds down: 100, 101, 101 and 101 add up to 403, and 403 >> 2 is 100.
                eu = su >> 2;
                ev = sv >> 2;
              } else {
                const uint8_t* rows[3] = {in.rows[0][0], in.rows[0][1], in.rows[0][2]};
                const ModelRgb c = ModelSample(rows, s, 2 * q);
                eu = ModelU(c.r, c.g, c.b);
                ev = ModelV(c.r, c.g, c.b);
              }
            }
            ASSERT_EQ(u[i], eu) << what << ": U byte " << int(i) - int(kGuardBytes);
            ASSERT_EQ(v[i], ev) << what << ": V byte " << int(i) - int(kGuardBytes);
          }
        }
      }
    }
  }
}

// Model: sample (x, y) of plane `plane` of a packed I420 picture.
uint8_t At(const Bytes& p, uint32_t w, uint32_t h, int plane, uint32_t x, uint32_t y) {
  // The chroma sides are w / 2 and h / 2 rounded down. For 71x7 the luma takes 497 bytes, U starts
  // there with 35x3 samples, and V starts at 602.
  const size_t luma = static_cast<size_t>(w) * h;
  if (plane == 0) return p[static_cast<size_t>(y) * w + x];
  const size_t base = luma + (plane == 2 ? static_cast<size_t>(w / 2) * (h / 2) : 0);
  return p[base + static_cast<size_t>(y) * (w / 2) + x];
}

TEST(VplibRowsPictures, RgbKindsFromI420CoverWholePairsOnly) {
  // 70 and 71 wide: two vector steps and a tail of three pairs (and an odd
  // column); 7 rows leave an odd row.
  struct Case {
    int32_t type;
    RgbDestination layout;
    bool bottomUp;
  };
  const Case cases[] = {
      {kRGB24, RgbDestination::kRaw, true},         {kARGB, RgbDestination::kArgb, false},
      {kRGB565, RgbDestination::kRgb565, true},     {kARGB1555, RgbDestination::kArgb1555, true},
      {kARGB4444, RgbDestination::kArgb4444, true},
  };
  std::mt19937 random(99);
  for (uint32_t w : {70u, 71u}) {
    for (uint32_t h : {6u, 7u}) {
      const Bytes picture = Samples(static_cast<size_t>(w) * h + 2 * (w / 2) * (h / 2), random);
      for (const Case& c : cases) {
        const size_t bpp = BytesPerPixel(c.layout);
        // An odd last row or column is not converted but still takes up space in the output, so
        // the returned length counts it.
        Bytes out(w * h * bpp, kGuard);
        ASSERT_EQ(ConvertI420ToVideoType(c.type, picture.data(), w, h, out.data()), int32_t(w * h * bpp));
        for (uint32_t row = 0; row < h; ++row) {
          for (uint32_t x = 0; x < w; ++x) {
            // Bottom-up layouts put source row 0 in the last output row. With 7 rows the odd one
            // is source row 6, so output row 0 is the one that keeps the guard.
            const uint32_t outRow = c.bottomUp ? h - 1 - row : row;
            Bytes expected(bpp, kGuard);
            // Halving and doubling rounds down to even: of 71 columns, 0 to 69 are converted and
            // column 70 has to stay as it was.
            if (row < h / 2 * 2 && x < w / 2 * 2) {
              expected = ModelPixel(ModelYuvToRgb(At(picture, w, h, 0, x, row), At(picture, w, h, 1, x / 2, row / 2),
                                                  At(picture, w, h, 2, x / 2, row / 2)),
                                    c.layout);
            }
            ASSERT_EQ(Bytes(&out[(outRow * w + x) * bpp], &out[(outRow * w + x) * bpp] + bpp), expected)
                << "type " << c.type << ", " << w << "x" << h << ", source pixel " << x << "," << row;
          }
        }
      }
    }
  }
}

TEST(VplibRowsPictures, PlanarRgbGivesLumaOfEveryPixelAndChromaOfWholeBlocks) {
  std::mt19937 random(5);
  for (uint32_t w : {66u, 67u}) {
    for (uint32_t h : {4u, 5u}) {
      const size_t area = static_cast<size_t>(w) * h;
      const Bytes planes = Samples(area * 3, random);
      const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
      Bytes out(area + 2 * chroma, kGuard);
      // Success is 0 here, not a byte count as from ConvertI420ToVideoType. The input is the full
      // R, G and B planes in that order, each area bytes long.
      ASSERT_EQ(ConvertPlanarRGBToI420(planes.data(), out.data(), w, h), 0);
      for (size_t i = 0; i < area; ++i) {
        ASSERT_EQ(out[i], ModelY(planes[i], planes[area + i], planes[2 * area + i]))
            << w << "x" << h << ": luma " << i % w << "," << i / w;
      }
      for (size_t q = 0; q < chroma; ++q) {
        // For 67 columns, q = 35 is block row 1, block column 2, and so pixel 1 * 2 * 67 + 4 =
        // 138. The step uses the full odd width because the input rows keep their last column.
        const size_t i = (q / (w / 2)) * 2 * w + (q % (w / 2)) * 2;  // the block's top-left pixel
        ASSERT_EQ(out[area + q], ModelU(planes[i], planes[area + i], planes[2 * area + i])) << "U " << q;
        ASSERT_EQ(out[area + chroma + q], ModelV(planes[i], planes[area + i], planes[2 * area + i])) << "V " << q;
      }
    }
  }
}

// Model of a clockwise (90), anticlockwise (-90) or half (180) turn of a
// packed I420 picture.
Bytes Turned(const Bytes& p, uint32_t w, uint32_t h, int rotation) {
  Bytes out(p.size());
  // A quarter turn swaps the sides, so output rows are h long. Each plane keeps its size in every
  // turn, so one base serves input and output.
  const uint32_t ow = rotation == 180 ? w : h;
  for (int plane = 0; plane < 3; ++plane) {
    const uint32_t pw = plane == 0 ? w : w / 2, ph = plane == 0 ? h : h / 2;
    const uint32_t opw = plane == 0 ? ow : ow / 2;
    // U starts at 4/4 and V at 5/4 of the luma size, which needs both sides to be even.
    const size_t base = plane == 0 ? 0 : static_cast<size_t>(w) * h * (plane == 1 ? 4 : 5) / 4;
    for (uint32_t y = 0; y < ph; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        // For 200x36 luma, sample (0, 0) goes to (35, 0) at 90, to (0, 199) at -90 and to (199,
        // 35) at 180.
        const uint32_t dx = rotation == 90 ? ph - 1 - y : (rotation == -90 ? y : pw - 1 - x);
        const uint32_t dy = rotation == 90 ? x : (rotation == -90 ? pw - 1 - x : ph - 1 - y);
        out[base + static_cast<size_t>(dy) * opw + dx] = At(p, w, h, plane, x, y);
      }
    }
  }
  return out;
}

TEST(VplibRowsPictures, TurnsOfWidthsBetweenStripsMatchTheModel) {
  // 200 luma columns are three strips of 64 and 8 more; 100 chroma
  // columns one strip and 36.
  const uint32_t w = 200, h = 36;
  std::mt19937 random(3);
  const Bytes source = Samples(static_cast<size_t>(w) * h * 3 / 2, random);
  // Both begin as copies of source, so the luma is already in place and the loop rewrites just the
  // chroma as interleaved pairs.
  Bytes semi[2] = {source, source};  // NV12, NV21
  for (uint32_t i = 0; i < w * h / 4; ++i) {
    const uint8_t u = source[w * h + i], v = source[w * h * 5 / 4 + i];
    semi[0][w * h + 2 * i] = u;
    semi[0][w * h + 2 * i + 1] = v;
    semi[1][w * h + 2 * i] = v;
    semi[1][w * h + 2 * i + 1] = u;
  }
  Bytes yv12 = source;
  // YV12 holds V before U. Both copies read from source and not from yv12, so the first does not
  // spoil the second.
  std::memcpy(&yv12[w * h], &source[w * h * 5 / 4], w * h / 4);
  std::memcpy(&yv12[w * h * 5 / 4], &source[w * h], w * h / 4);
  struct Kind {
    const char* name;
    int32_t type;
    const Bytes* input;
  };
  const Kind kinds[] = {{"I420", kI420, &source}, {"NV12", kNV12, &semi[0]}, {"NV21", kNV21, &semi[1]},
                        {"YV12", kYV12, &yv12}};
  // All four inputs show the same picture, so one model result serves every layout. The sides
  // passed in are those before the turn.
  for (const Kind& k : kinds) {
    for (int rotation : {90, 180, -90}) {
      Bytes out(source.size(), kGuard);
      EXPECT_EQ(ConvertVideoTypeToI420(k.type, k.input->data(), w, h, out.data(), 0, rotation,
                                       static_cast<uint32_t>(k.input->size())),
                int32_t(source.size()))
          << k.name;
      EXPECT_TRUE(out == Turned(source, w, h, rotation)) << k.name << " turned by " << rotation;
    }
  }
}

}  // namespace
}  // namespace vplib_rows_test

// The scaler: contribution tables, parameters, filters, and the result
// against ImageMagick's resize with the corresponding filters.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/mge_scale.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "platform/draw/bitmap_context.h"
#include "platform/draw/raster_image.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace mge_scale_test {

using mge_testing::Fill24;
using mge_testing::Px;

// A parameter list built entry by entry.
class Params {
 public:
  // The tag decides which field receives the number: MUF_VT_INT16 fills i16, any other tag fills
  // i32. Returning the object lets calls be chained.
  Params& Int(const char* name, int32_t v, uint8_t type = MUF_VT_INT32_B) {
    MgeParameter& p = Add(name);
    p.value.m_nType = type;
    if (type == MUF_VT_INT16) {
      p.value.m_value.i16 = static_cast<int16_t>(v);
    } else {
      p.value.m_value.i32 = v;
    }
    return *this;
  }
  Params& Float(const char* name, float v) {
    MgeParameter& p = Add(name);
    p.value.m_nType = MUF_VT_FLOAT;
    p.value.m_value.f32 = v;
    return *this;
  }
  // The count is taken at the moment of the call and the pointers lead into this object, so call
  // it after the last entry has been added and keep the object alive while the list is in use.
  const MgeParameterList* list() {
    list_.count = count_;
    list_.entries = entries_;
    return &list_;
  }

 private:
  // Names the next slot, then counts it, and hands it back for the caller to set the value. A list
  // holds at most four entries; the longest built here has three.
  MgeParameter& Add(const char* name) {
    entries_[count_].name.SetText(name);
    return entries_[count_++];
  }
  MgeParameter entries_[4];
  uint64_t count_ = 0;
  MgeParameterList list_{};
};

// Neighbouring pixels differ and the three channels follow different rules, so a shifted row or
// swapped channel shows. At x = 12, y = 8 the bytes are 92, 40 and (12 ^ 8) * 3 = 12; larger sums
// wrap at 256.
void Pattern(CMgeImage* image, int w, int h) {
  Fill24(image, w, h, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 7 + y);
    p[1] = static_cast<uint8_t>(y * 5);
    p[2] = static_cast<uint8_t>((x ^ y) * 3);
  });
}

TEST(MgeScaleTest, SameSizeLeavesEveryPixelForEveryFilter) {
  for (int type = 1; type <= 4; ++type) {
    CMgeImage image, original;
    Pattern(&image, 13, 9);
    Pattern(&original, 13, 9);
    Params params;
    // With neither width nor height in the list the size stays 13 x 9.
    ASSERT_EQ(image.ApplyFilter(kMgeFilterScale, params.Int("type", type).list()), kMgeOk);
    ASSERT_EQ(image.GetWidth(), 13);
    // Exact equality holds for the Gaussian as well, which would blur this pattern if neighbouring
    // pixels had any weight at scale 1.
    EXPECT_EQ(std::memcmp(image.GetBits(), original.GetBits(), original.GetImageSize()), 0)
        << "filter " << type;
  }
}

TEST(MgeScaleTest, BilinearHalvingTableAndUniformImages) {
  PLBilinearContribDef bilinear;
  MgeContribTable table;
  // 100 source pixels go to 50 outputs. The triangle of radius 1 is stretched by two, so it
  // reaches two pixels to each side, which gives a window of 2 * 2 + 1 = 5.
  ASSERT_TRUE(table.Build(bilinear, 50, 100));
  EXPECT_EQ(table.window(), 5);
  // At the edge the window is cut to pixels that exist: output 0 keeps sources 0 to 2 and drops
  // those left of 0.
  EXPECT_EQ(table[0].left, 0);
  EXPECT_EQ(table[0].right, 2);
  for (int i = 0; i < table.length(); ++i) {
    int sum = 0;
    // Weights are stored from the window's left end, hence the subtraction. They are fixed-point
    // numbers with 256 as one: if they summed to 255, an even 140 would become 140 * 255 / 256,
    // about 139.5, and a flat picture would change shade.
    for (int k = table[i].left; k <= table[i].right; ++k) sum += table[i].weights[k - table[i].left];
    ASSERT_EQ(sum, 256) << "output " << i;
  }
  for (int type = 1; type <= 4; ++type) {
    CMgeImage image;
    // 37 x 23 to 17 x 51 shrinks one way and enlarges the other, so each filter is tried in both
    // directions in one call.
    Fill24(&image, 37, 23, [](int, int, uint8_t* p) { p[0] = 90; p[1] = 140; p[2] = 200; });
    Params params;
    ASSERT_EQ(image.ApplyFilter(kMgeFilterScale,
                                params.Int("width", 17).Int("height", 51).Int("type", type).list()),
              kMgeOk);
    for (int y = 0; y < 51; ++y) {
      for (int x = 0; x < 17; ++x) {
        ASSERT_EQ(Px(&image, x, y)[1], 140) << "filter " << type << " at " << x << "," << y;
      }
    }
  }
}

TEST(MgeScaleTest, ParametersChooseSizeAndFilter) {
  CMgeImage image;
  Pattern(&image, 101, 10);
  CMgeImage* out = nullptr;
  Params half;
  // A float is a factor and an integer a pixel count: 101 * 0.5 = 50.5, cut to 50. The height is
  // not given and stays 10. This overload leaves the source as it is and returns a new picture
  // that the caller releases.
  ASSERT_EQ(image.ApplyFilter(&out, kMgeFilterScale, half.Float("width", 0.5f).list()), kMgeOk);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetWidth(), 50);
  EXPECT_EQ(out->GetHeight(), 10);
  EXPECT_EQ(out->GetBitCount(), 24);
  out->Release();

  Params seven;
  // Type 7 is outside the four filters. The call still succeeds and the result has the requested
  // width, but its pixels are all zero.
  ASSERT_EQ(image.ApplyFilter(&out, kMgeFilterScale,
                              seven.Int("width", 20).Int("type", 7).list()),
            kMgeOk);
  // Sized from this result and used again for the 16-bit case below, whose picture has the same
  // width and height.
  std::vector<uint8_t> zero(out->GetImageSize(), 0);
  EXPECT_EQ(out->GetWidth(), 20);
  EXPECT_EQ(std::memcmp(out->GetBits(), zero.data(), zero.size()), 0) << "type 7: zero-filled";
  out->Release();

  Params sixteen;
  // The number is 7 again; the tag alone differs from the call before, so the changed result comes
  // from how the tag is treated.
  ASSERT_EQ(image.ApplyFilter(&out, kMgeFilterScale,
                              sixteen.Int("width", 20).Int("type", 7, MUF_VT_INT16).list()),
            kMgeOk);
  EXPECT_NE(std::memcmp(out->GetBits(), zero.data(), zero.size()), 0)
      << "a 16-bit type picks bilinear";
  out->Release();

  EXPECT_EQ(image.ApplyFilter(&out, 2, nullptr), kMgeUnknownFilter);
  // Until this call the variable still held the picture released above, so this also proves that a
  // failing call clears the pointer.
  EXPECT_EQ(out, nullptr);
  Params negative;
  EXPECT_EQ(image.ApplyFilter(&out, kMgeFilterScale, negative.Int("width", -5).list()),
            kMgeBadArgument);

  // An 8-bit palette picture is scaled through its colours.
  CMgeImage palette;
  // A 40-byte header followed by a palette of two four-byte entries; entry 1 therefore starts at
  // byte 44.
  std::vector<uint8_t> bmi(40 + 8, 0);
  MgeBitmapInfoHeader header{40, 8, 8, 1, 8, 0, 64, 0, 0, 2, 0};
  std::memcpy(bmi.data(), &header, sizeof(header));
  bmi[44] = 10;  // entry 1: blue 10, green 20, red 30
  bmi[45] = 20;
  bmi[46] = 30;
  // Each pixel is index 1. Rows of eight one-byte pixels are already a multiple of four, so 64
  // bytes hold the picture without padding.
  std::vector<uint8_t> bits(64, 1);
  ASSERT_EQ(palette.Open(bmi.data(), bits.data()), kMgeOk);
  Params four;
  ASSERT_EQ(palette.ApplyFilter(kMgeFilterScale, four.Int("width", 4).Int("height", 4).list()),
            kMgeOk);
  // Averages of palette colours need not be in the palette, so the result is a true-colour
  // picture.
  EXPECT_EQ(palette.GetBitCount(), 24);
  EXPECT_EQ(Px(&palette, 2, 2)[2], 30);
}

TEST(MgeScaleTest, HammingOvershootIsClampedNotWrapped) {
  CMgeImage image;
  // A hard black-to-white step: the Hamming sinc rings past 0 and 255.
  Fill24(&image, 64, 4, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = x < 32 ? 0 : 255; });
  Params params;
  // 64 to 160 columns is a factor of 2.5, which puts the step at 32 near output column 80. The
  // checks leave out columns 70 to 90, where the transition lies.
  ASSERT_EQ(image.ApplyFilter(kMgeFilterScale,
                              params.Int("width", 160).Int("type", 4).list()),
            kMgeOk);
  for (int x = 0; x < 160; ++x) {
    uint8_t v = Px(&image, x, 1)[0];
    if (x < 70) {
      // A slight undershoot such as -3 would become 253 if it wrapped in a byte, and so fail this
      // bound.
      EXPECT_LT(v, 64) << "dark side at " << x;
    }
    if (x > 90) {
      EXPECT_GT(v, 192) << "bright side at " << x;
    }
  }
}

// The contribution tables are built once per pass and the passes reuse
// their buffers: ten times the rows cost no more allocations.
TEST(MgeScaleTest, AllocationsDoNotGrowWithTheRows) {
  auto count = [](int rows) {
    CMgeImage image;
    Pattern(&image, 64, rows);
    Params params;
    // Both directions change size, so both passes run. The list is filled here, ahead of the
    // counting scope, to keep its own work out of the count.
    params.Int("width", 40).Int("height", rows / 2);
    CMgeImage* out = nullptr;
    size_t allocations;
    {
      rtc_testing::AllocScope scope;
      // EXPECT, since this lambda returns a value and a fatal gtest macro cannot be used in it.
      EXPECT_EQ(image.ApplyFilter(&out, kMgeFilterScale, params.list()), kMgeOk);
      allocations = scope.Count();
    }
    if (out != nullptr) out->Release();
    return allocations;
  };
  EXPECT_EQ(count(50), count(500));
}

// ---- Against ImageMagick --------------------------------------------------

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Peak signal-to-noise ratio in decibels over all bytes, up to the shorter length; at least one
  // byte is needed for the division. A mean squared error of 65.025 gives 65025 / 65.025 = 1000,
  // hence 30 dB.
  double se = 0;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  double mse = se / static_cast<double>(n);
  // Equal inputs would divide by zero, so 99 stands for a perfect match.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Blue, green, red of every pixel, top row first.
std::vector<uint8_t> TopDownBgr(CMgeImage* image) {
  std::vector<uint8_t> out;
  for (int y = image->GetHeight() - 1; y >= 0; --y) {
    const uint8_t* row = image->GetLineArray()[y];
    // Takes just the three bytes of each pixel, so any padding at the end of a stored row stays
    // out of the comparison.
    out.insert(out.end(), row, row + image->GetWidth() * 3);
  }
  return out;
}

void PhotoLike(CMgeImage* image, int w, int h) {
  Fill24(image, w, h, [](int x, int y, uint8_t* p) {
    // At 400 x 300 no channel leaves the byte range: blue lies within 28 to 228, green within 20
    // to 180 and red within 10 to 219. The picture stays smooth, with no jumps from wrapping.
    p[0] = static_cast<uint8_t>(128 + 60 * std::sin(x / 13.0) + 40 * std::cos(y / 17.0));
    p[1] = static_cast<uint8_t>(100 + 80 * std::sin((x + y) / 29.0));
    p[2] = static_cast<uint8_t>(40 + (x * 150) / 400 + 30 * std::cos(x * y / 900.0));
  });
}

void TextPicture(CMgeImage* image, int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
  {
    platform::draw::BitmapContext context(pixels.data(), w, h);
    context.SetFillColor(0x101010FF);
    const char* lines[] = {"Quarterly results 2026", "Revenue grew by 12 %", "Questions?"};
    for (int i = 0; i < 3; ++i) context.ShowText("Helvetica", 28, 10, 50 + 60 * i, lines[i]);
  }
  // The context's rows are bottom-up, as the image's.
  Fill24(image, w, h, [&](int x, int y, uint8_t* p) {
    // Text and ground are both grey tones, so red and blue are equal and the first three bytes can
    // be copied without swapping.
    std::memcpy(p, &pixels[(static_cast<size_t>(y) * w + x) * 4], 3);
  });
}

TEST(MgeScaleTest, ResultsMatchImageMagickFilters) {
  const std::string convert = "/usr/bin/convert";
  if (!mge_testing::HaveTool(convert)) GTEST_SKIP() << "ImageMagick is not installed";
  rtc_testing::TempDir dir("mge_scale");
  // The Gaussian weights exp(-x^2 / 3): sigma sqrt(1.5), wider than
  // ImageMagick's default of 0.5, which is told so.
  struct Filter {
    int type;
    const char* magick;
  } filters[] = {{1, "Triangle"},
                 {2, "Box"},
                 {3, "Gaussian -define filter:sigma=1.2247"},
                 {4, "Hamming"}};
  struct Picture {
    const char* name;
    void (*make)(CMgeImage*, int, int);
  } pictures[] = {{"photo", PhotoLike}, {"text", TextPicture}};
  // Enlarged by 1.4, not 1.5: at 1.5 every other output centre lies exactly
  // half-way between two source pixels, where the closed box here averages
  // both and ImageMagick's takes one; at 1.4 no centre is a tie.
  struct Size {
    int w, h;
  } sizes[] = {{200, 150}, {560, 420}};
  for (const Picture& picture : pictures) {
    CMgeImage source;
    picture.make(&source, 400, 300);
    // PNG is lossless, so ImageMagick starts from the very pixels that the scaler gets.
    CMufArchive png(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(source.Save(&png, kMgeTypePng, nullptr), kMgeOk);
    const std::string in = dir.File(std::string(picture.name) + ".png");
    mge_testing::WriteFile(in, mge_testing::Bytes(&png));
    for (const Filter& f : filters) {
      for (const Size& size : sizes) {
        const std::string out = dir.File("out.png");
        // The exclamation mark forces the exact size whatever the aspect ratio. Depth and type
        // keep ImageMagick from writing the grey text picture in a smaller pixel format.
        const std::string command = convert + " " + in + " -filter " + f.magick + " -resize " +
                                    std::to_string(size.w) + "x" + std::to_string(size.h) +
                                    "! -depth 8 -type TrueColor " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<uint8_t> bytes = mge_testing::ReadFile(out);
        platform::draw::Raster reference;
        ASSERT_EQ(platform::draw::DecodePng(bytes.data(), bytes.size(), &reference), 0);
        std::vector<uint8_t> reference_bgr;
        // Four bytes a pixel come in; the first three are kept and the fourth dropped, giving the
        // layout that TopDownBgr produces.
        for (size_t i = 0; i < reference.pixels.size(); i += 4) {
          reference_bgr.insert(reference_bgr.end(), &reference.pixels[i], &reference.pixels[i] + 3);
        }
        CMgeImage* scaled = nullptr;
        Params params;
        // The source is not altered by this overload, so one picture serves all eight combinations
        // of filter and size.
        ASSERT_EQ(source.ApplyFilter(&scaled, kMgeFilterScale,
                                     params.Int("width", size.w).Int("height", size.h)
                                         .Int("type", f.type).list()),
                  kMgeOk);
        double psnr = Psnr(TopDownBgr(scaled), reference_bgr);
        scaled->Release();
        RecordProperty(std::string(picture.name) + "_filter" + std::to_string(f.type) + "_" +
                           std::to_string(size.w),
                       std::to_string(psnr));
        // 30 dB allows a root mean square error of about 8 levels out of 255, enough for different
        // rounding and edge handling but not for a wrong filter or a shifted picture.
        EXPECT_GE(psnr, 30.0) << picture.name << " " << f.magick << " to " << size.w << "x"
                              << size.h;
      }
    }
  }
}

}  // namespace mge_scale_test

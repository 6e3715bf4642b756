// The drawing stand-in's picture codecs: BMP of every bit count, PNG and
// JPEG round trips, and the refusal of malformed or oversized pictures;
// the release of the process's drawing caches.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/draw/bitmap_context.h"
#include "platform/draw/raster_image.h"

namespace draw_stand_in_test {

using namespace platform::draw;

// Stores v least significant byte first, as BMP headers need on any host: 0xF800 becomes 00 F8 00
// 00. The caller must leave four bytes from `at`.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file of w x h at `bits` with `palette` entries (or three masks for
// compression 3), every pixel byte `fill`.
std::vector<uint8_t> MakeBmp(int w, int h, int bits, int compression, int palette,
                             uint8_t fill) {
  // BMP rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes for 15 bytes of colour.
  size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  size_t extra = compression == 3 ? 12 : static_cast<size_t>(palette) * 4;
  size_t offset = 54 + extra;
  // The whole file is filled first and the header part zeroed afterwards, so header fields not set
  // below are 0 while the pixels and row padding keep `fill`. A negative h only marks top-down
  // rows, so its magnitude gives the row count.
  std::vector<uint8_t> b(offset + stride * (h < 0 ? -h : h), fill);
  std::memset(b.data(), 0, offset);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  // A negative height is stored in two's complement: -2 becomes 0xFFFFFFFE.
  Put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  Put32(b, 30, static_cast<uint32_t>(compression));
  Put32(b, 46, static_cast<uint32_t>(compression == 3 ? 0 : palette));
  if (compression == 3) {
    Put32(b, 54, bits == 16 ? 0xF800 : 0xFF0000);
    Put32(b, 58, bits == 16 ? 0x07E0 : 0x00FF00);
    Put32(b, 62, bits == 16 ? 0x001F : 0x0000FF);
  } else {
    for (int i = 0; i < palette; ++i) {
      // Each entry gets a colour that can be computed from its index: entry 5 is blue 35, green
      // 15, red 250. Blue wraps from entry 37 on, since 37 * 7 = 259 is stored as 3.
      b[54 + 4 * i] = static_cast<uint8_t>(i * 7);       // blue
      b[54 + 4 * i + 1] = static_cast<uint8_t>(i * 3);   // green
      b[54 + 4 * i + 2] = static_cast<uint8_t>(255 - i); // red
    }
  }
  return b;
}

TEST(DrawStandInTest, BmpOfEveryBitCountDecodesItsColours) {
  struct Case {
    const char* name;
    int bits, compression, palette;
    uint8_t fill;
    // Expected colour of a pixel in the decoder's B, G, R order. The 16-bit fields are scaled to
    // 0..255 and truncated: 9 of 31 gives 74, 8 of 31 gives 65, and 9 of 63 gives 36.
    uint8_t b, g, r;
  } cases[] = {
      {"1 bit, index 1", 1, 0, 2, 0xFF, 7, 3, 254},
      {"4 bit, index 5 (high nibble first)", 4, 0, 16, 0x5A, 35, 15, 250},
      {"8 bit, index 9", 8, 0, 256, 9, 63, 27, 246},
      {"8 bit, index past a short palette is clamped", 8, 0, 4, 200, 21, 9, 252},
      // 0x2121: 5-5-5 fields 8, 9, 1; 5-6-5 fields 4, 9, 1.
      {"16 bit 5-5-5", 16, 0, 0, 0x21, 8, 74, 65},
      {"16 bit 5-6-5 masks", 16, 3, 0, 0x21, 8, 36, 32},
      {"24 bit", 24, 0, 0, 0x33, 0x33, 0x33, 0x33},
      {"32 bit masks", 32, 3, 0, 0x80, 0x80, 0x80, 0x80},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bmp = MakeBmp(5, 3, c.bits, c.compression, c.palette, c.fill);
    Raster raster;
    ASSERT_EQ(DecodePicture(bmp.data(), bmp.size(), &raster), kRasterOk) << c.name;
    ASSERT_EQ(raster.width, 5);
    ASSERT_EQ(raster.height, 3);
    // All pixel bytes of a case are equal, so one pixel stands for the whole picture.
    const uint8_t* p = raster.Row(1);
    EXPECT_EQ(p[0], c.b) << c.name;
    EXPECT_EQ(p[1], c.g) << c.name;
    EXPECT_EQ(p[2], c.r) << c.name;
    // Alpha must come out opaque even for the 32-bit case, whose fourth byte is 0x80: its three
    // masks describe no alpha field.
    EXPECT_EQ(p[3], 255) << c.name;
  }
}

// The layout argument, not the file alone, decides what is accepted. The same 24-bit file of 54 +
// 18 bytes passes as packed rows but is too short as a standard BMP, whose padded rows need 54 +
// 24.
TEST(DrawStandInTest, EachBmpLayoutReadsWhatItsWritersWrite) {
  // A 3 x 2 picture whose rows are stored unpadded, each stored row's bytes
  // holding its stored index; the header fields a fixed layout does not
  // read are left as damaged as the case makes them.
  auto unpadded = [](int bits, int32_t h) {
    const size_t stride = 3u * static_cast<size_t>(bits / 8);
    // MakeBmp pads 9-byte rows to 12, so the pixel part is cut back to two rows of 9 and
    // rewritten: the first stored row is all 1s, the second all 2s.
    std::vector<uint8_t> b = MakeBmp(3, h, bits, 0, 0, 0);
    b.resize(54 + stride * 2);
    for (size_t i = 0; i < stride * 2; ++i) b[54 + i] = static_cast<uint8_t>(1 + i / stride);
    return b;
  };
  struct Case {
    const char* name;
    BmpLayout layout;
    int bits;
    int32_t height;
    void (*damage)(std::vector<uint8_t>&);
    int32_t result;
    // Bottom-up files show stored row 2 on top, top-down ones row 1. The other row is then 3 -
    // top_row. Refused cases carry 0, which is not looked at.
    uint8_t top_row;  // the stored row shown on top
  } cases[] = {
      {"capture's rows", BmpLayout::kPacked24, 24, 2, nullptr, kRasterOk, 2},
      {"capture's rows, type and compression not read", BmpLayout::kPacked24, 24, 2,
       [](std::vector<uint8_t>& b) { b[0] = 'X'; Put32(b, 30, 1); Put32(b, 10, 9999); },
       kRasterOk, 2},
      {"standard rows are padded: too short", BmpLayout::kStandard, 24, 2, nullptr,
       kRasterMalformed, 0},
      {"capture takes no top-down rows", BmpLayout::kPacked24, 24, -2, nullptr, kRasterMalformed,
       0},
      {"capture takes 24 bits only", BmpLayout::kPacked24, 32, 2, nullptr, kRasterUnsupported, 0},
      {"conference's rows, top-down, compression not read", BmpLayout::kRows32, 32, -2,
       [](std::vector<uint8_t>& b) { Put32(b, 30, 0x40404040); }, kRasterOk, 1},
      {"standard refuses that compression", BmpLayout::kStandard, 32, -2,
       [](std::vector<uint8_t>& b) { Put32(b, 30, 0x40404040); }, kRasterUnsupported, 0},
      {"conference's rows need a file header", BmpLayout::kRows32, 32, 2,
       [](std::vector<uint8_t>& b) { b[1] = 'A'; }, kRasterMalformed, 0},
      {"conference's rows at the offset", BmpLayout::kRows32, 32, 2,
       [](std::vector<uint8_t>& b) { Put32(b, 10, 55); }, kRasterMalformed, 0},
      {"conference's rows, lowest height", BmpLayout::kRows32, 32, INT32_MIN, nullptr,
       kRasterMalformed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bmp = unpadded(c.bits, c.height == INT32_MIN ? 2 : c.height);
    // INT32_MIN cannot be negated in 32 bits, which MakeBmp would try, so the file is built with
    // height 2 and the field is overwritten afterwards.
    if (c.height == INT32_MIN) Put32(bmp, 22, 0x80000000u);
    if (c.damage != nullptr) c.damage(bmp);
    BmpView view;
    ASSERT_EQ(c.result, ParseBmp(bmp.data(), bmp.size(), &view, c.layout));
    // A refused file gives no view to copy from, so only its code is checked.
    if (c.result != kRasterOk) continue;
    ASSERT_EQ(3, view.width);
    ASSERT_EQ(2, view.height);
    std::vector<uint8_t> rows(view.stride * 2 + 1, 0xEE);  // one byte past: never written
    CopyBmpRows(view, BmpRowFormat::kStored, false, false, rows.data(), view.stride);
    EXPECT_EQ(c.top_row, rows[0]);
    EXPECT_EQ(3 - c.top_row, rows[view.stride]);
    EXPECT_EQ(0xEE, rows.back());
    // The last flag reverses the order of the copied rows: a bottom-up file that gave 2 then 1
    // above now starts with 1.
    CopyBmpRows(view, BmpRowFormat::kStored, false, true, rows.data(), view.stride);
    EXPECT_EQ(3 - c.top_row, rows[0]);
  }
}

TEST(DrawStandInTest, MalformedBmpIsRefusedWithoutReadingPastTheData) {
  // Each case damages its own fresh 4 x 4 file of 54 header bytes and 48 pixel bytes, so one
  // case's damage cannot reach the next. A height of 5, for instance, needs 60 pixel bytes and
  // must be refused.
  auto good = [] { return MakeBmp(4, 4, 24, 0, 0, 1); };
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    int32_t result;
  } cases[] = {
      {"bit count 7", [](std::vector<uint8_t>& b) { b[28] = 7; }, kRasterUnsupported},
      {"compression 1 (run length)", [](std::vector<uint8_t>& b) { Put32(b, 30, 1); },
       kRasterUnsupported},
      {"bit fields on 24 bits", [](std::vector<uint8_t>& b) { Put32(b, 30, 3); },
       kRasterUnsupported},
      {"pixel offset past the end", [](std::vector<uint8_t>& b) { Put32(b, 10, 0x7FFFFFFF); },
       kRasterMalformed},
      {"pixel offset inside the header", [](std::vector<uint8_t>& b) { Put32(b, 10, 20); },
       kRasterMalformed},
      {"rows longer than the data", [](std::vector<uint8_t>& b) { Put32(b, 22, 5); },
       kRasterMalformed},
      {"width x height x bpp wraps 32 bits",
       [](std::vector<uint8_t>& b) {
         // The product is 2^60 pixels, whose low 32 bits are 0, so a size computed in 32 bits
         // would look tiny and pass. It has to be computed wider or checked by division.
         Put32(b, 18, 0x40000000);
         Put32(b, 22, 0x40000000);
       },
       kRasterTooLarge},
      {"above the 50 MiB cap",
       [](std::vector<uint8_t>& b) {
         // At four bytes a pixel this is 64,000,000 bytes, above the cap's 52,428,800, though the
         // 24-bit rows alone would take 48,000,000. The file holds far fewer, so the cap has to be
         // tested before the data length for this code to come back.
         Put32(b, 18, 4000);
         Put32(b, 22, 4000);
       },
       kRasterTooLarge},
      {"zero width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0); }, kRasterMalformed},
      {"information header longer than the file",
       [](std::vector<uint8_t>& b) { Put32(b, 14, 4000); }, kRasterMalformed},
      {"palette larger than the bit count allows",
       [](std::vector<uint8_t>& b) {
         // One bit can index two entries, so a count of 3 is one too many.
         b[28] = 1;
         Put32(b, 46, 3);
       },
       kRasterMalformed},
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(30); }, kRasterMalformed},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bmp = good();
    c.damage(bmp);
    // An exact-size copy: AddressSanitizer catches any read past it.
    std::vector<uint8_t> exact(bmp);
    Raster raster;
    EXPECT_EQ(DecodeBmp(exact.data(), exact.size(), &raster), c.result) << c.name;
  }
  // Top-down rows (negative height) are accepted.
  std::vector<uint8_t> top_down = MakeBmp(4, -4, 24, 0, 0, 9);
  Raster raster;
  EXPECT_EQ(DecodeBmp(top_down.data(), top_down.size(), &raster), kRasterOk);
  // The sign gives the row order only; the decoded height is positive.
  EXPECT_EQ(raster.height, 4);
}

TEST(DrawStandInTest, PngAndJpegRoundTripAndBmpIsWrittenBottomUp) {
  const int w = 64, h = 48;
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(y * w + x) * 4];
      // The gradients stay within a byte (63 * 4 = 252, 47 * 5 = 235), so there are no wraparound
      // edges, which JPEG would blur beyond the tolerance below.
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(128);
      // Two alpha values, opaque above and 100 below, so a codec that drops alpha or sets it to a
      // constant fails the comparison.
      p[3] = static_cast<uint8_t>(y < 24 ? 255 : 100);
    }
  }
  PixelRows rows;
  rows.data = bgra.data();
  rows.width = w;
  rows.height = h;
  rows.channels = 4;
  rows.stride = w * 4;
  std::vector<uint8_t> png, jpeg, bmp;
  ASSERT_EQ(EncodePng(rows, &png), kRasterOk);
  ASSERT_EQ(EncodeJpeg(rows, 95, &jpeg), kRasterOk);
  ASSERT_EQ(EncodeBmp(rows, &bmp), kRasterOk);
  EXPECT_EQ(DetectPictureFormat(png.data(), png.size()), PictureFormat::kPng);
  EXPECT_EQ(DetectPictureFormat(jpeg.data(), jpeg.size()), PictureFormat::kJpeg);
  Raster a, b, c;
  ASSERT_EQ(DecodePicture(png.data(), png.size(), &a), kRasterOk);
  EXPECT_EQ(a.pixels, bgra) << "PNG is lossless, alpha included";
  ASSERT_EQ(DecodePicture(bmp.data(), bmp.size(), &c), kRasterOk);
  // Equality with the source also shows that rows come back top first, whatever order the file
  // keeps them in.
  EXPECT_EQ(c.pixels, bgra) << "32-bit BMP keeps its alpha";
  ASSERT_EQ(DecodePicture(jpeg.data(), jpeg.size(), &b), kRasterOk);
  ASSERT_EQ(b.width, w);
  int worst = 0;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // Only blue, green and red are compared, because JPEG carries no alpha.
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(b.pixels[i + k] - bgra[i + k]));
  }
  EXPECT_LT(worst, 24) << "JPEG at quality 95 stays close";
}

// The PNG file writer every snapshot and render target uses: colour order,
// effort and the codes of a file that cannot be made.
TEST(DrawStandInTest, PngFilesKeepTheirColourOrderAndFailuresAreCodes) {
  const int w = 5, h = 3;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // Neighbouring channels differ by 11 modulo 256, so swapped red and blue show up: the first
  // pixel is R 0, G 11, B 22 and must decode to bytes starting 22, 11, 0.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 11);
  PixelRows rows;
  rows.data = rgb.data();
  rows.width = w;
  rows.height = h;
  rows.channels = 3;
  rows.stride = w * 3;
  rows.rgb_order = true;
  const std::string path = ::testing::TempDir() + "draw_stand_in_test.png";
  for (PngEffort effort : {PngEffort::kSmallest, PngEffort::kFastest}) {
    ASSERT_EQ(WritePngFile(path.c_str(), rows, effort), kRasterOk);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> png(4096);
    // The buffer is far larger than a 5 x 3 picture needs; fread's count then trims it to the
    // file's real length, so the decoder sees no trailing zeros.
    png.resize(std::fread(png.data(), 1, png.size(), file));
    std::fclose(file);
    Raster raster;
    ASSERT_EQ(DecodePng(png.data(), png.size(), &raster), kRasterOk);
    for (int i = 0; i < w * h; ++i) {
      EXPECT_EQ(raster.pixels[4 * i], rgb[3 * i + 2]) << "blue of pixel " << i;
      EXPECT_EQ(raster.pixels[4 * i + 2], rgb[3 * i]) << "red of pixel " << i;
    }
  }
  std::remove(path.c_str());
  EXPECT_EQ(WritePngFile("/nonexistent-dir/x.png", rows), kRasterCreateFailed);
  // The rows are still valid here, so the null path is the only cause of the refusal. The null
  // data comes last because it spoils `rows`.
  EXPECT_EQ(WritePngFile(nullptr, rows), kRasterBadArgument);
  rows.data = nullptr;
  EXPECT_EQ(WritePngFile(path.c_str(), rows), kRasterBadArgument);
}

TEST(DrawStandInTest, OversizedAndBrokenPngAndJpegAreCodes) {
  std::vector<uint8_t> one(4, 0xFF);
  PixelRows rows;
  rows.data = one.data();
  rows.width = 1;
  rows.height = 1;
  rows.channels = 4;
  rows.stride = 4;
  std::vector<uint8_t> png, jpeg;
  ASSERT_EQ(EncodePng(rows, &png), kRasterOk);
  ASSERT_EQ(EncodeJpeg(rows, 80, &jpeg), kRasterOk);
  // IHDR width and height at 16 and 20: 30000 x 30000 announced.
  std::vector<uint8_t> big_png(png);
  for (int at : {16, 20}) {
    big_png[at] = 0;
    big_png[at + 1] = 0;
    // PNG stores sizes most significant byte first: 0x75 * 256 + 0x30 = 30000.
    big_png[at + 2] = 0x75;
    big_png[at + 3] = 0x30;
  }
  Raster raster;
  int32_t rc = DecodePng(big_png.data(), big_png.size(), &raster);
  // The IHDR checksum still belongs to the old size, so a decoder that verifies it first reports a
  // malformed file, while one that looks at the size first reports it too large. Both are refusals
  // before 30000 x 30000 pixels are allocated.
  EXPECT_TRUE(rc == kRasterTooLarge || rc == kRasterMalformed) << rc;
  // SOF0 height and width of the JPEG set to 30000.
  std::vector<uint8_t> big_jpeg(jpeg);
  // The search starts after the two-byte start marker. From FF C0 come two length bytes and one
  // precision byte, so height sits at +5 and width at +7; the loop bound keeps +8 inside the data.
  for (size_t i = 2; i + 8 < big_jpeg.size(); ++i) {
    if (big_jpeg[i] == 0xFF && big_jpeg[i + 1] == 0xC0) {
      big_jpeg[i + 5] = 0x75;
      big_jpeg[i + 6] = 0x30;
      big_jpeg[i + 7] = 0x75;
      big_jpeg[i + 8] = 0x30;
      break;
    }
  }
  EXPECT_EQ(DecodeJpeg(big_jpeg.data(), big_jpeg.size(), &raster), kRasterTooLarge);
  // Twenty bytes cannot hold even one quantization table of 64 values, so decoding must fail;
  // which error comes back is left open.
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_NE(DecodeJpeg(cut.data(), cut.size(), &raster), kRasterOk);
  // These bytes match no picture signature, which is reported as unsupported rather than
  // malformed.
  std::vector<uint8_t> noise(200, 0x5A);
  EXPECT_EQ(DecodePicture(noise.data(), noise.size(), &raster), kRasterUnsupported);
}

// A line of text drawn into a fresh 160 x 40 picture.
std::vector<uint8_t> DrawText(const char* words) {
  std::vector<uint8_t> pixels(160 * 40 * 4, 0xFF);
  // The context draws straight into `pixels`, so the vector must not be resized while it lives. It
  // is destroyed on return, so no context from this helper is left to hold up a cache release.
  BitmapContext context(pixels.data(), 160, 40);
  context.SetFillColor(0x202020FF);
  context.ShowText("Helvetica", 18, 4, 28, words);
  return pixels;
}

// The caches go only while nothing draws, and drawing after a release
// builds them anew with the same result.
TEST(DrawStandInTest, DrawCachesAreReleasedOnlyWhileNothingDraws) {
  const std::vector<uint8_t> before = DrawText("Page 1 of 3");
  {
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    // Being alive is enough to block a release: ShowText has already returned when the release is
    // refused, and the closing brace ends the block.
    BitmapContext alive(pixels.data(), 16, 16);
    alive.ShowText("Helvetica", 12, 1, 12, "x");
    EXPECT_FALSE(ReleaseDrawCaches()) << "a context is alive";
  }
  EXPECT_TRUE(ReleaseDrawCaches());
  EXPECT_EQ(DrawText("Page 1 of 3"), before) << "the text after a release";
  // Measuring needs no context, must work after a release, and must leave nothing behind that
  // blocks the next one.
  EXPECT_GT(MeasureText("Helvetica", 18, "Page").width, 0.0);
  EXPECT_TRUE(ReleaseDrawCaches());
}

// A release from one thread while another draws text: either the release
// waits for nothing and skips, or the drawing waits for the release; the
// text is drawn right every time.
TEST(DrawStandInTest, ReleaseWhileAnotherThreadDrawsKeepsTheTextRight) {
  // Drawn before the second thread starts, so the reference picture cannot be affected by a
  // concurrent release.
  const std::vector<uint8_t> expected = DrawText("Stroke");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread drawer([&] {
    for (int i = 0; i < 40; ++i) {
      // Mismatches are only counted on this thread and judged after the join, so a bad picture
      // does not stop the remaining rounds.
      if (DrawText("Stroke") != expected) wrong.fetch_add(1);
    }
    done.store(true);
  });
  while (!done.load()) ReleaseDrawCaches();
  // The join ends the last context as well, which is why the final release must succeed.
  drawer.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(ReleaseDrawCaches());
}

}  // namespace draw_stand_in_test

// The RESIZE_ resizer: size and stride validation with its log lines, the
// caller's memory block checked before use, the zoom's pointer and
// alignment checks (refused planes are never read), and the pictures of
// stretch, fit and crop against libyuv's box scaling of the same window.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/common_video/resize.h"
#include "video_engine/common_video/resize_internal.h"

namespace resize_test {
namespace {

using namespace oxe_engine;

// Filled by CaptureLog and emptied by TakeLines. It is a global because the log callback gets no
// context argument, so all tests share it and SetUp clears it before each one.
std::vector<std::string> g_lines;

// The level goes in front of the text, so an expected line such as "0:Chan = N ..." checks
// severity and wording together. vsnprintf cuts a message at 511 characters instead of running
// past the buffer.
void CaptureLog(int32_t level, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_lines.push_back(std::to_string(level) + ":" + text);
}

// Lines logged since the last call, the channel number replaced by "N".
std::vector<std::string> TakeLines() {
  std::vector<std::string> out;
  for (std::string line : g_lines) {
    const size_t at = line.find("Chan = ");
    if (at != std::string::npos) {
      // "Chan = " is seven characters long, so the scan starts at the number itself and also
      // accepts a minus sign: "Chan = -1  source" becomes "Chan = N  source".
      size_t end = at + 7;
      while (end < line.size() && (isdigit(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
      line.replace(at + 7, end - (at + 7), "N");
    }
    out.push_back(line);
  }
  g_lines.clear();
  return out;
}

// A 16-byte aligned I420 picture with its own stride. Without slack the V
// plane ends where the block ends, so a read past the picture is caught.
struct Picture {
  // Chroma rows take half the stride: 64x32 with stride 64 has 2048 luma bytes and two chroma
  // planes of 512. The planes point into bytes, so a copied Picture would still refer to the
  // original's block; the tests pass it by reference.
  Picture(int w, int h, int stride_y, size_t slack = 64) : width(w), height(h), stride(stride_y) {
    const size_t luma = static_cast<size_t>(stride) * h;
    const size_t chroma = static_cast<size_t>(stride / 2) * (h / 2);
    bytes.assign(luma + 2 * chroma + slack, 0);
    uint8_t* base = bytes.data();
    base += (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
    // The 0 to 15 bytes skipped for alignment come out of the slack. With slack 0 the block itself
    // must start on a 16-byte boundary, or the planes would run past its end.
    EXPECT_LE(static_cast<size_t>(base - bytes.data()), slack) << "block not aligned";
    plane[0] = base;
    plane[1] = base + luma;
    plane[2] = plane[1] + chroma;
  }
  // A pattern that differs in every row and column.
  void FillPattern() {
    for (int y = 0; y < height; ++y) {
      // Values wrap at 256: x = 85, y = 1 gives 262, stored as 6. Neighbouring samples still
      // differ, so a shifted window shows up in a comparison.
      for (int x = 0; x < width; ++x) plane[0][y * stride + x] = static_cast<uint8_t>(x * 3 + y * 7);
    }
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        plane[1][y * (stride / 2) + x] = static_cast<uint8_t>(x * 5 + y);
        plane[2][y * (stride / 2) + x] = static_cast<uint8_t>(255 - x - y * 3);
      }
    }
  }
  uint8_t Y(int x, int y) const { return plane[0][y * stride + x]; }
  uint8_t U(int x, int y) const { return plane[1][y * (stride / 2) + x]; }
  int width, height, stride;
  std::vector<uint8_t> bytes;
  uint8_t* plane[3];
};

// Follows the order a caller has to keep: ask for the length, allocate it, then create in that
// block. The memory sits beside the handle so that the block lives as long as the handle is used.
struct Resizer {
  int32_t Create(int32_t quality, int32_t sw, int32_t sh, int32_t ss, int32_t dw, int32_t dh,
                 int32_t ds, int32_t mode) {
    int32_t length = 0;
    // Passes the widths as strides, so a wrong ss or ds is first seen by RESIZE_Create, and the
    // stride cases test its check.
    const int32_t queried = RESIZE_QuerryMem(quality, sw, sh, sw, dw, dh, dw, &length, mode);
    if (queried != kResizeOk) return queried;
    memory.assign(static_cast<size_t>(length), 0);
    return RESIZE_Create(&handle, 0, quality, sw, sh, ss, dw, dh, ds, memory.data(), length,
                         CaptureLog, mode);
  }
  std::vector<uint8_t> memory;
  void* handle = nullptr;
};

class ResizeTest : public ::testing::Test {
 protected:
  // RESIZE_QuerryMem takes no callback, so its lines need one that an earlier creation installed;
  // without this warm-up the query test would capture nothing when run alone. The warm context may
  // go at the end of SetUp, since the callback is a plain function.
  void SetUp() override {
    // Every context created installs the process-wide callback.
    Resizer warm;
    warm.Create(3, 64, 64, 64, 32, 32, 32, 0);
    g_lines.clear();
  }
};

// Each refused case must log exactly one line, so the text also tells which check fired first.
// Zero width lies below the minimum of 32 as well, yet it gets the message of the general check,
// not "source width is wrong".
TEST_F(ResizeTest, QueryValidatesSizesInOrder) {
  struct Case {
    const char* name;
    int32_t quality, sw, sh, dw, dh;
    int32_t expect;
    const char* line;  // expected log line, or empty
  };
  // The expected texts repeat the resizer's messages letter by letter, spelling included, because
  // they are compared whole. Some cases sit right at a limit: 2176 rows pass and 2178 fail, and
  // 1264 from 640 is a factor of 1.975, just short of doubling.
  const Case cases[] = {
      {"source 8 rows high", 3, 1920, 8, 640, 360, kResizeBadParameter,
       "0:Chan = N  source height is wrong!\n"},
      {"odd height passes as the next even", 3, 1920, 1081, 640, 360, kResizeOk, ""},
      {"destination 4096 wide", 3, 1920, 1080, 4096, 720, kResizeBadParameter,
       "0:Chan = N  destination width is wrong!\n"},
      {"destination 2176 high", 3, 1920, 1080, 1920, 2176, kResizeOk, ""},
      {"destination 2178 high", 3, 1920, 1080, 1920, 2178, kResizeBadParameter,
       "0:Chan = N  destination height is wrong!\n"},
      {"source wider than 7680", 3, 7696, 1080, 640, 360, kResizeBadParameter,
       "0:Chan = N  source width is wrong!\n"},
      {"source narrower than 32", 3, 16, 64, 640, 360, kResizeBadParameter,
       "0:Chan = N  source width is wrong!\n"},
      {"quality 7", 7, 1280, 720, 640, 360, kResizeBadParameter,
       "0:Chan = N  qaulity level is wrong!\n"},
      {"edge-directed doubling", 6, 640, 360, 1280, 720, kResizeOk, ""},
      {"edge-directed short of twice", 6, 640, 360, 1264, 720, kResizeBadParameter,
       "0:Chan = N  Scale times is not Bigger then 2,Can not use NEDI !\n"},
      {"negative quality", -1, 1280, 720, 640, 360, kResizeBadParameter,
       "0:Chan = N  RESIZE_QuerryMem : qaulity level is wrong!\n"},
      {"zero width", 3, 0, 720, 640, 360, kResizeBadParameter,
       "0:Chan = N  RESIZE_QuerryMem : Resolution or qaulity level is wrong!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that a query that reports success without writing the length fails the check
    // for a positive value.
    int32_t length = -1;
    EXPECT_EQ(RESIZE_QuerryMem(c.quality, c.sw, c.sh, c.sw, c.dw, c.dh, c.dw, &length, 0),
              c.expect);
    const std::vector<std::string> lines = TakeLines();
    if (c.expect == kResizeOk) {
      EXPECT_GT(length, 0);
      EXPECT_TRUE(lines.empty());
    } else {
      // An ASSERT, because lines[0] would be out of range if nothing had been logged.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    }
  }
  EXPECT_EQ(RESIZE_QuerryMem(3, 1280, 720, 1280, 640, 360, 640, nullptr, 0), kResizeNullArgument);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"0:Chan = N  RESIZE_QuerryMem : piMemLen is NULL!\n"});
  int32_t length = 0;
  // Quality 0 is accepted, unlike -1: the query succeeds and logs a note at level 2 instead of an
  // error at level 0.
  EXPECT_EQ(RESIZE_QuerryMem(0, 1280, 720, 1280, 640, 360, 640, &length, 0), kResizeOk);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{
                             "2:Chan = N  RESIZE_QuerryMem : Use default quality level, the same as "
                             "level 3!\n"});
}

TEST_F(ResizeTest, CreateChecksStridesAndMemory) {
  struct Case {
    const char* name;
    int32_t sw, ss, dw, ds;
    int32_t expect;
    const char* line;
  };
  const Case cases[] = {
      {"stride 1904 for width 1920", 1920, 1904, 640, 640, kResizeBadParameter,
       "0:Chan = N  source strider is wrong!\n"},
      {"wider stride", 1920, 2048, 640, 640, kResizeOk, ""},
      {"destination stride short", 1920, 1920, 640, 624, kResizeBadParameter,
       "0:Chan = N  destination strider is wrong!\n"},
      // 180 is rounded to 192 for validation, but the stride must still
      // hold the 180 bytes of a row.
      {"stride below an unaligned width", 180, 177, 640, 640, kResizeBadParameter,
       "0:Chan = N  source strider is wrong!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resizer r;
    EXPECT_EQ(r.Create(3, c.sw, 1080, c.ss, c.dw, 360, c.ds, 0), c.expect);
    const std::vector<std::string> lines = TakeLines();
    if (c.expect == kResizeOk) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    }
  }
  int32_t length = 0;
  ASSERT_EQ(RESIZE_QuerryMem(3, 1280, 720, 1280, 640, 360, 640, &length, 0), kResizeOk);
  // A block one byte short of the query: refused before anything is written
  // (the block is exactly that long, so a write into it past its end would
  // be caught).
  std::vector<uint8_t> short_block(static_cast<size_t>(length - 1));
  // Starts null so that the check after the refused call shows that a failed creation hands out no
  // handle.
  void* handle = nullptr;
  EXPECT_EQ(RESIZE_Create(&handle, 0, 3, 1280, 720, 1280, 640, 360, 640, short_block.data(),
                          length - 1, CaptureLog, 0),
            kResizeMemoryShort);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"0:Chan = N  RESIZE_Create : the memory is not enough!\n"});
  // The stated length is one byte more than short_block holds, so the null handle pointer has to
  // be refused before the block is touched. Lines logged from here on are not taken; the next
  // SetUp clears them.
  EXPECT_EQ(RESIZE_Create(nullptr, 0, 3, 1280, 720, 1280, 640, 360, 640, short_block.data(),
                          length, CaptureLog, 0),
            kResizeNullHandle);
  EXPECT_EQ(RESIZE_Create(&handle, 0, 3, 1280, 720, 1280, 640, 360, 640, nullptr, length,
                          CaptureLog, 0),
            kResizeNullArgument);
  // Sizes the query refuses are refused by the creation too.
  std::vector<uint8_t> block(static_cast<size_t>(length));
  EXPECT_EQ(RESIZE_Create(&handle, 0, 3, 1920, 8, 1920, 640, 360, 640, block.data(), length,
                          CaptureLog, 0),
            kResizeBadParameter);
}

// The tap count follows from ceil(support x ratio) + 1. Lanczos has support 6 and 7680 / 16 is
// 480, which makes 2881 taps; bilinear has support 2 and 2160 / 16 is 135, which makes 271. The
// query lets both sizes through, so the refusal comes from the creation, as the logged name shows.
TEST_F(ResizeTest, VerticalFilterLimit) {
  // Lanczos from 7,680 rows to 16 needs far more than 416 taps; bilinear
  // from 2,160 to 16 stays below.
  Resizer lanczos;
  EXPECT_EQ(lanczos.Create(5, 64, 7680, 64, 64, 16, 64, 0), kResizeFilterFailed);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{
                             "0:Chan = N  RESIZE_Create : Vertical tap count is beyond the limit!\n"});
  Resizer bilinear;
  EXPECT_EQ(bilinear.Create(2, 64, 2160, 64, 64, 16, 64, 0), kResizeOk);

  EXPECT_EQ(ResizeFilterTaps(ResizeFilterType::kNearest, 100, 10), 1);
  // Up-scaling uses support + 1 taps, whatever the ratio.
  EXPECT_EQ(ResizeFilterTaps(ResizeFilterType::kBilinear, 100, 400), 3);
  EXPECT_EQ(ResizeFilterTaps(ResizeFilterType::kBicubic, 100, 400), 5);
  // By the same rule Lanczos from 10 samples to 1 would take 61 taps, so the last check below
  // holds because of the cap, 10 - 2 = 8.
  EXPECT_EQ(ResizeFilterTaps(ResizeFilterType::kLanczos3, 100, 400), 7);
  // Halving with bilinear: ceil(2 x 2) + 1 = 5 taps at distances -1.25 to
  // 0.75, of which the first carries no weight.
  EXPECT_EQ(ResizeFilterTaps(ResizeFilterType::kBilinear, 200, 100), 4);
  // Never more than the source less two.
  EXPECT_LE(ResizeFilterTaps(ResizeFilterType::kLanczos3, 10, 1), 8);
}

TEST_F(ResizeTest, ModeAdjustment) {
  struct Case {
    const char* name;
    int32_t sw, sh, dw, dh, mode;
    ResizeGeometry expect;
  };
  // Fit keeps the source and shrinks one destination side: 640 x 720 / 1280 = 360. Crop keeps the
  // destination and trims one source side: 720 x 960 / 720 = 960. With equal ratios there is
  // nothing to trim, and an unknown mode is treated as stretch, not refused.
  const Case cases[] = {
      {"fit 16:9 into a square", 1280, 720, 640, 640, kResizeFit, {1280, 720, 640, 360}},
      {"fit 4:3 into 16:9", 640, 480, 1280, 720, kResizeFit, {640, 480, 960, 720}},
      {"crop 16:9 to 4:3", 1280, 720, 960, 720, kResizeCrop, {960, 720, 960, 720}},
      {"crop 4:3 to 16:9", 640, 480, 640, 360, kResizeCrop, {640, 360, 640, 360}},
      {"equal ratios", 1280, 720, 640, 360, kResizeCrop, {1280, 720, 640, 360}},
      {"stretch", 1280, 720, 640, 640, kResizeStretch, {1280, 720, 640, 640}},
      {"unknown mode stretches", 1280, 720, 640, 640, 9, {1280, 720, 640, 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResizeGeometry g = ResizeAdjustForMode(c.sw, c.sh, c.dw, c.dh, c.mode);
    EXPECT_EQ(g.srcWidth, c.expect.srcWidth);
    EXPECT_EQ(g.srcHeight, c.expect.srcHeight);
    EXPECT_EQ(g.dstWidth, c.expect.dstWidth);
    EXPECT_EQ(g.dstHeight, c.expect.dstHeight);
  }
}

// libyuv's box scaling of a window of `src` into a packed picture.
std::vector<uint8_t> Reference(const Picture& src, int x0, int y0, int sw, int sh, int dw, int dh) {
  // Packed I420 without row padding: for 640x360 the U plane starts at 230400 and V at 288000.
  // These offsets need dw and dh to be even.
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 3 / 2);
  const int cs = src.stride / 2;
  // Chroma has half the resolution, so x0 and y0 are halved for U and V. They have to be even, or
  // the chroma window would sit half a sample off the luma window.
  libyuv::I420Scale(src.plane[0] + y0 * src.stride + x0, src.stride,
                    src.plane[1] + (y0 / 2) * cs + x0 / 2, cs, src.plane[2] + (y0 / 2) * cs + x0 / 2,
                    cs, sw, sh, out.data(), dw, out.data() + dw * dh, dw / 2,
                    out.data() + dw * dh * 5 / 4, dw / 2, dw, dh, libyuv::kFilterBox);
  return out;
}

TEST_F(ResizeTest, FitPutsThePictureBetweenBlackBands) {
  Picture src(1280, 720, 1280);
  src.FillPattern();
  Picture dst(640, 640, 640);
  // Neither black nor zero, so a band that the zoom left unwritten would fail the comparison.
  std::memset(dst.bytes.data(), 0x5A, dst.bytes.size());
  Resizer r;
  ASSERT_EQ(r.Create(3, 1280, 720, 1280, 640, 640, 640, kResizeFit), kResizeOk);
  ASSERT_EQ(RESIZE_Zoom(r.handle, src.plane, dst.plane, kResizeFit), kResizeOk);
  const std::vector<uint8_t> ref = Reference(src, 0, 0, 1280, 720, 640, 360);
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The picture takes 360 of 640 rows, so (640 - 360) / 2 = 140 rows above and below it are
      // black. The index into ref is computed for picture rows alone, where y - 140 is not
      // negative.
      const bool band = y < 140 || y >= 500;
      const uint8_t expect = band ? 16 : ref[static_cast<size_t>(y - 140) * 640 + x];
      ASSERT_EQ(dst.Y(x, y), expect) << "luma at " << x << "," << y;
    }
  }
  for (int y = 0; y < 320; ++y) {
    const bool band = y < 70 || y >= 250;
    // The bands are 70 rows high in chroma, and black is 128 there against 16 in luma. The U plane
    // of ref begins after its 640 x 360 luma bytes and has 320 bytes a row.
    const uint8_t expect = band ? 128 : ref[640 * 360 + static_cast<size_t>(y - 70) * 320 + 7];
    ASSERT_EQ(dst.U(7, y), expect) << "chroma row " << y;
  }
}

// The result has to equal libyuv's byte for byte, which also pins the place of the window.
// Cropping 1280x720 to a square starts at column (1280 - 720) / 2 = 280; cropping 640x480 to
// 640x360 starts at row (480 - 360) / 2 = 60.
TEST_F(ResizeTest, StretchAndCropMatchTheScaledWindow) {
  struct Case {
    const char* name;
    int32_t sw, sh, dw, dh, mode;
    int x0, y0, win_w, win_h;  // expected source window
  };
  const Case cases[] = {
      {"stretch", 1280, 720, 640, 480, kResizeStretch, 0, 0, 1280, 720},
      {"crop sides", 1280, 720, 480, 480, kResizeCrop, 280, 0, 720, 720},
      {"crop top and bottom", 640, 480, 640, 360, kResizeCrop, 0, 60, 640, 360},
      // The window is 1,278 wide: the stride-based offset (8) would reach
      // six bytes past every row; it is held at the last even offset.
      {"crop two columns", 1280, 720, 1136, 640, kResizeCrop, 2, 0, 1278, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slack 0 puts the last V sample in the last byte of the block. In the two-column case the
    // window spans columns 2 to 1279, so it ends exactly where the row ends.
    Picture src(c.sw, c.sh, c.sw, 0);
    src.FillPattern();
    Picture dst(c.dw, c.dh, c.dw);
    Resizer r;
    ASSERT_EQ(r.Create(4, c.sw, c.sh, c.sw, c.dw, c.dh, c.dw, c.mode), kResizeOk);
    ASSERT_EQ(RESIZE_Zoom(r.handle, src.plane, dst.plane, c.mode), kResizeOk);
    const std::vector<uint8_t> ref = Reference(src, c.x0, c.y0, c.win_w, c.win_h, c.dw, c.dh);
    // One memcmp per plane works because the stride of dst equals its width, so no padding lies
    // between rows.
    EXPECT_EQ(0, std::memcmp(ref.data(), dst.plane[0], static_cast<size_t>(c.dw) * c.dh));
    EXPECT_EQ(0, std::memcmp(ref.data() + c.dw * c.dh, dst.plane[1],
                             static_cast<size_t>(c.dw / 2) * (c.dh / 2)));
    EXPECT_EQ(0, std::memcmp(ref.data() + c.dw * c.dh * 5 / 4, dst.plane[2],
                             static_cast<size_t>(c.dw / 2) * (c.dh / 2)));
  }
}

TEST_F(ResizeTest, ZoomRefusesBadHandlesAndPlanesWithoutReadingThem) {
  Resizer r;
  ASSERT_EQ(r.Create(3, 64, 32, 64, 32, 16, 32, 0), kResizeOk);
  Picture src(64, 32, 64);
  Picture dst(32, 16, 32);
  // Misaligned planes point at the last byte of tiny blocks: reading a
  // picture there would run off the block.
  std::vector<uint8_t> tiny(32);
  // Skipping at most 15 of the 32 bytes leaves at least 17, so base + 1, base + 2 and base + 4 all
  // point inside the block.
  uint8_t* base = tiny.data() + (16 - reinterpret_cast<uintptr_t>(tiny.data()) % 16) % 16;
  uint8_t* odd = base + 1;
  uint8_t* no_planes[3] = {nullptr, nullptr, nullptr};
  // Each of these arrays has one bad plane among good ones, at source Y, source V and destination
  // U in turn, so a check of the first plane alone would not pass.
  uint8_t* misaligned_y[3] = {odd, src.plane[1], src.plane[2]};
  uint8_t* misaligned_v[3] = {src.plane[0], src.plane[1], base + 4};
  uint8_t* dst_misaligned[3] = {dst.plane[0], base + 2, dst.plane[2]};
  // Zeroed and at least as long as a ResizeCtx, so the zoom can examine it as a context without
  // leaving the block.
  std::vector<uint8_t> never_created(sizeof(ResizeCtx) + 16, 0);
  struct Case {
    const char* name;
    void* handle;
    uint8_t** src;
    uint8_t** dst;
    int32_t expect;
    const char* line;
  };
  // A null array and an array of null planes return the same code and differ in the log line,
  // "pucSrc" against "pucSrc[]".
  const Case cases[] = {
      {"no handle", nullptr, src.plane, dst.plane, kResizeNullHandle,
       "0:Chan = N  RESIZE_Zoom : hResizer is NULL!\n"},
      {"not created", never_created.data(), src.plane, dst.plane, kResizeNotCreated,
       "0:Chan = N  RESIZE_Zoom : hResizer hasn't been created!\n"},
      {"no source array", r.handle, nullptr, dst.plane, kResizeNullPlane,
       "0:Chan = N  RESIZE_Zoom : pucSrc is NULL!\n"},
      {"no source planes", r.handle, no_planes, dst.plane, kResizeNullPlane,
       "0:Chan = N  RESIZE_Zoom : pucSrc[] is NULL!\n"},
      {"luma off 16 bytes", r.handle, misaligned_y, dst.plane, kResizeMisaligned,
       "0:Chan = N  RESIZE_Zoom : pucSrc[] is not alignded!\n"},
      {"chroma off 8 bytes", r.handle, misaligned_v, dst.plane, kResizeMisaligned,
       "0:Chan = N  RESIZE_Zoom : pucSrc[] is not alignded!\n"},
      {"no destination array", r.handle, src.plane, nullptr, kResizeNullPlane,
       "0:Chan = N  RESIZE_Zoom : pucDst is NULL!\n"},
      {"destination misaligned", r.handle, src.plane, dst_misaligned, kResizeMisaligned,
       "0:Chan = N  RESIZE_Zoom : pucDst[] is not alignded!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RESIZE_Zoom(c.handle, c.src, c.dst, 0), c.expect);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{c.line});
  }
  // A context whose height was rounded up at creation cannot zoom.
  Resizer odd_height;
  ASSERT_EQ(odd_height.Create(3, 64, 33, 64, 32, 16, 32, 0), kResizeOk);
  // An odd height counts as the next even one, so this context stands for 34 rows while src has
  // 32; the refusal has to come before the picture is read.
  EXPECT_EQ(RESIZE_Zoom(odd_height.handle, src.plane, dst.plane, 0), kResizeBadParameter);
  // The good context still works after all of that.
  EXPECT_EQ(RESIZE_Zoom(r.handle, src.plane, dst.plane, 0), kResizeOk);
}

TEST_F(ResizeTest, GrayZoomAndNoAllocationPerFrame) {
  Picture src(1280, 720, 1280);
  src.FillPattern();
  Picture dst(640, 640, 640);
  Resizer r;
  ASSERT_EQ(r.Create(4, 1280, 720, 1280, 640, 640, 640, kResizeFit), kResizeOk);
  ASSERT_EQ(RESIZE_ZoomGray(r.handle, src.plane, dst.plane, kResizeFit), kResizeOk);
  const std::vector<uint8_t> ref = Reference(src, 0, 0, 1280, 720, 640, 360);
  // Row 0 lies in the top band, and row 140 is the first picture row, so it matches row 0 of ref.
  EXPECT_EQ(dst.Y(3, 0), 16);
  EXPECT_EQ(dst.Y(3, 140), ref[3]);
  Resizer stretch;
  ASSERT_EQ(stretch.Create(4, 1280, 720, 1280, 640, 360, 640, 0), kResizeOk);
  Picture out(640, 360, 640);
  // Opened once the contexts and pictures exist, so their allocations are not counted. The first
  // zoom falls inside it, so a buffer made on first use would fail the test too.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(RESIZE_Zoom(stretch.handle, src.plane, out.plane, 0), kResizeOk);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace resize_test

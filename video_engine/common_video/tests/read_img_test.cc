// Picture files: signatures refused by kind, the DCT scale chosen for a
// target (and a large file decoded at that scale), portrait and landscape
// pictures that fill their size, corrupt files answered with a code and
// closed, a four-component picture at the exact target size converted
// (never left stale), and the aspect-fill crop of ScaleImageToI420.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/common_video/read_img.h"
#include "video_engine/common_video/tests/jpeg_test_files.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace read_img_test {
namespace {

using namespace oxe_engine;
using jpeg_test_files::TempDir;
using jpeg_test_files::WriteBytes;
using jpeg_test_files::WriteJpeg;

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// The caller's two output buffers, filled with `fill` before the call.
struct Outputs {
  explicit Outputs(ImgSize size, uint8_t fill = 0xA5)
      : portrait(static_cast<size_t>(size.width) * size.height * 3 / 2, fill),
        landscape(portrait.size(), fill) {}
  std::vector<uint8_t> portrait;
  std::vector<uint8_t> landscape;
};

// Bytes still holding the fill value.
size_t Untouched(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  for (uint8_t b : bytes) n += b == 0xA5 ? 1 : 0;
  return n;
}

// Reads `path` into outputs filled two different ways: every byte the
// reader writes comes out the same, so equal results mean no byte was
// left as it was.
void ExpectEveryByteWritten(ImgSize target, const std::string& path) {
  Outputs first(target, 0x00);
  Outputs second(target, 0xFF);
  ASSERT_EQ(ReadImgFromFile(target, path.c_str(), first.portrait.data(), first.landscape.data()),
            kReadImgOk);
  ASSERT_EQ(ReadImgFromFile(target, path.c_str(), second.portrait.data(), second.landscape.data()),
            kReadImgOk);
  EXPECT_EQ(first.portrait, second.portrait) << "portrait picture left stale";
  EXPECT_EQ(first.landscape, second.landscape) << "landscape picture left stale";
}

TEST(ReadImgTest, OnlyJpegFilesAreDecoded) {
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    int32_t kind;
  };
  const Case cases[] = {
      {"png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, kImgTypePng},
      {"gif89a", {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0}, kImgTypeGif},
      {"gif87a", {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 1, 0}, kImgTypeGif},
      {"bmp", {0x42, 0x4D, 0, 0, 0, 0, 0, 0}, kImgTypeBmp},
      {"text", {'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, kImgTypeOther},
      {"empty file", {}, kImgTypeOther},
  };
  TempDir dir;
  const ImgSize target{64, 48};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyImgSignature(c.head.data(), c.head.size()), c.kind);
    const std::string path = dir.Path(std::string(c.name) + ".bin");
    ASSERT_TRUE(WriteBytes(path, c.head));
    vci_testing::TraceLines trace;
    Outputs out(target);
    EXPECT_EQ(ReadImgFromFile(target, path.c_str(), out.portrait.data(), out.landscape.data()),
              kReadImgNotJpeg);
    const std::string line = "Image format(" + std::to_string(c.kind) +
                             ") is not supported! type enum(PNG:1 JPG:2 GIF:3 BMP:4)";
    EXPECT_TRUE(trace.Saw(line)) << line;
    EXPECT_EQ(Untouched(out.portrait), out.portrait.size());
  }
  Outputs out(target);
  EXPECT_EQ(ReadImgFromFile(target, dir.Path("missing.jpg").c_str(), out.portrait.data(),
                            out.landscape.data()),
            kReadImgOpenFailed);
}

TEST(ReadImgTest, DctScaleForTheTarget) {
  struct Case {
    const char* name;
    int32_t w, h;
    ImgSize target;
    int32_t denom;
  };
  const Case cases[] = {
      // r = (max(6.25, 8.33) + max(11.1, 4.69)) / 2 = 9.72: 1/8, 500 x 375.
      {"4000x3000 for 640x360", 4000, 3000, {640, 360}, 8},
      {"picture near the target", 640, 400, {640, 360}, 1},
      {"twice the target", 1280, 720, {640, 360}, 2},
      {"three times: a tie goes to 1/4", 1920, 1080, {640, 360}, 4},
      {"half again as large", 960, 540, {640, 360}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseJpegScaleDenom(c.w, c.h, c.target), c.denom);
  }
}

// Decodes `path` with libjpeg (a black box here) at 1/denom, as R, G, B.
std::vector<uint8_t> DecodeAtScale(const std::string& path, unsigned denom, ImgSize* size) {
  std::vector<uint8_t> pixels;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return pixels;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_start_decompress(&cinfo);
  *size = {static_cast<int32_t>(cinfo.output_width), static_cast<int32_t>(cinfo.output_height)};
  const size_t row = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  pixels.resize(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {pixels.data() + row * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return pixels;
}

TEST(ReadImgTest, LargeFileIsDecodedAtAnEighth) {
  // A 4,000 x 3,000 photograph-sized file for a 640 x 360 background: the
  // reader's pictures are those of the 1/8 decode (500 x 375), not of a
  // finer one.
  TempDir dir;
  const std::string path = dir.Path("large.jpg");
  ASSERT_TRUE(jpeg_test_files::WriteJpegRows(path, 4000, 3000, 3, [](int y, uint8_t* row) {
    for (int x = 0; x < 4000; ++x) {
      for (int c = 0; c < 3; ++c) {
        row[x * 3 + c] =
            static_cast<uint8_t>((x / 7) * 13 + (y / 5) * 29 + c * 71 + ((x ^ y) & 31));
      }
    }
  }));
  const ImgSize target{640, 360};
  Outputs got(target);
  ASSERT_EQ(ReadImgFromFile(target, path.c_str(), got.portrait.data(), got.landscape.data()),
            kReadImgOk);
  struct Case {
    unsigned denom;
    ImgSize decoded;
    bool same;
  };
  const Case cases[] = {{8, {500, 375}, true}, {4, {1000, 750}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.denom);
    ImgSize size;
    const std::vector<uint8_t> pixels = DecodeAtScale(path, c.denom, &size);
    ASSERT_EQ(size.width, c.decoded.width);
    ASSERT_EQ(size.height, c.decoded.height);
    Outputs want(target);
    ASSERT_EQ(ScaleImageToI420(pixels.data(), size, 3, want.landscape.data(), target), kReadImgOk);
    ASSERT_EQ(ScaleImageToI420(pixels.data(), size, 3, want.portrait.data(), {360, 640}),
              kReadImgOk);
    EXPECT_EQ(got.landscape == want.landscape, c.same);
    EXPECT_EQ(got.portrait == want.portrait, c.same);
  }
}

TEST(ReadImgTest, PortraitAndLandscapeFillTheirSize) {
  // Left half red, right half blue: the landscape picture shows both, the
  // portrait one is cropped from the centre and shows both halves too.
  TempDir dir;
  const std::string path = dir.Path("split.jpg");
  ASSERT_TRUE(WriteJpeg(path, 320, 180, 3, [](int x, int, int c) -> uint8_t {
    const bool red = x < 160;
    return c == 0 ? (red ? 230 : 20) : (c == 2 ? (red ? 20 : 230) : 20);
  }));
  const ImgSize target{64, 48};
  Outputs out(target);
  ASSERT_EQ(ReadImgFromFile(target, path.c_str(), out.portrait.data(), out.landscape.data()),
            kReadImgOk);
  // Landscape 64 x 48: V (red difference) high on the left, low on the right.
  const size_t luma = 64 * 48;
  const uint8_t* v_land = out.landscape.data() + luma + luma / 4;
  EXPECT_GT(v_land[2], 180);
  EXPECT_LT(v_land[29], 130);
  // Portrait 48 x 64: the 320 x 180 picture scaled to 64 rows and cropped
  // at the centre keeps the red/blue edge in the middle column.
  const uint8_t* v_port = out.portrait.data() + luma + luma / 4;
  EXPECT_GT(v_port[24 * 20 + 2], 180);
  EXPECT_LT(v_port[24 * 20 + 21], 130);
  ExpectEveryByteWritten(target, path);
}

TEST(ReadImgTest, CorruptFilesAreAnsweredAndClosed) {
  TempDir dir;
  const std::string good = dir.Path("good.jpg");
  ASSERT_TRUE(WriteJpeg(good, 64, 48, 3, [](int x, int y, int c) {
    return static_cast<uint8_t>(x * 3 + y * 5 + c * 40);
  }));
  const std::vector<uint8_t> bytes = jpeg_test_files::ReadBytes(good);
  ASSERT_GT(bytes.size(), 200u);
  std::vector<uint8_t> garbage_header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01};
  std::vector<uint8_t> header_only(bytes.begin(), bytes.begin() + 20);
  std::vector<uint8_t> zero_size = bytes;
  // Zero the height and width of the start-of-frame segment.
  for (size_t i = 2; i + 8 < zero_size.size(); ++i) {
    if (zero_size[i] == 0xFF && zero_size[i + 1] == 0xC0) {
      zero_size[i + 5] = zero_size[i + 6] = zero_size[i + 7] = zero_size[i + 8] = 0;
      break;
    }
  }
  struct Case {
    const char* name;
    const std::vector<uint8_t>* data;
    bool refused;
  };
  const Case cases[] = {
      {"start-of-image then garbage", &garbage_header, true},
      {"header cut short", &header_only, true},
      {"zero picture size", &zero_size, true},
  };
  const ImgSize target{32, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(std::string(c.name) + ".jpg");
    ASSERT_TRUE(WriteBytes(path, *c.data));
    const int before = OpenDescriptors();
    Outputs out(target);
    const int32_t r =
        ReadImgFromFile(target, path.c_str(), out.portrait.data(), out.landscape.data());
    EXPECT_LT(r, 0);
    EXPECT_EQ(OpenDescriptors(), before) << "file left open";
    EXPECT_EQ(Untouched(out.portrait), out.portrait.size());
  }
  // The reader works again after the failures.
  Outputs out(target);
  EXPECT_EQ(ReadImgFromFile(target, good.c_str(), out.portrait.data(), out.landscape.data()),
            kReadImgOk);
}

TEST(ReadImgTest, EveryComponentCountFillsBothOutputs) {
  struct Case {
    const char* name;
    int components;
    ImgSize picture;
    ImgSize target;
  };
  const Case cases[] = {
      {"grey scaled", 1, {96, 64}, {48, 32}},
      {"colour scaled", 3, {96, 64}, {48, 32}},
      {"four components scaled", 4, {96, 64}, {48, 32}},
      // A square target decodes at exactly the target size in both
      // orientations: the four-component picture must still be converted.
      {"four components at the target size", 4, {48, 48}, {48, 48}},
      {"colour at the target size", 3, {48, 48}, {48, 48}},
      {"grey at the target size", 1, {48, 48}, {48, 48}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(std::string(c.name) + ".jpg");
    ASSERT_TRUE(WriteJpeg(path, c.picture.width, c.picture.height, c.components,
                          [](int x, int y, int ch) { return static_cast<uint8_t>(60 + x + y + ch * 20); }));
    ExpectEveryByteWritten(c.target, path);
    Outputs out(c.target);
    ASSERT_EQ(ReadImgFromFile(c.target, path.c_str(), out.portrait.data(), out.landscape.data()),
              kReadImgOk);
    if (c.components == 1) {
      const size_t luma = static_cast<size_t>(c.target.width) * c.target.height;
      EXPECT_EQ(out.landscape[luma], 128);
      EXPECT_EQ(out.landscape.back(), 128);
    }
  }
}

TEST(ReadImgTest, AspectFillCropsTheCentre) {
  // A grey ramp over 1,280 columns fitted into 640 x 640: scaled by 0.889
  // and cropped from x0 = 248, so output column 0 shows source column
  // (248 + 0.5) / 0.889 - 0.5 = 279.
  const ImgSize src{1280, 720};
  std::vector<uint8_t> grey(static_cast<size_t>(src.width) * src.height);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) grey[y * src.width + x] = static_cast<uint8_t>(x / 5);
  }
  const ImgSize dst{640, 640};
  std::vector<uint8_t> out(640 * 640 * 3 / 2, 0);
  ASSERT_EQ(ScaleImageToI420(grey.data(), src, 1, out.data(), dst), kReadImgOk);
  EXPECT_NEAR(out[0], 279 / 5, 1);
  EXPECT_NEAR(out[639], (279 + 639 * 1.125) / 5, 1);
  EXPECT_EQ(out[640 * 640], 128);
  EXPECT_EQ(ScaleImageToI420(grey.data(), src, 2, out.data(), dst), kReadImgBadComponents);
  EXPECT_EQ(ScaleImageToI420(grey.data(), src, 5, out.data(), dst), kReadImgBadComponents);
}

}  // namespace
}  // namespace read_img_test

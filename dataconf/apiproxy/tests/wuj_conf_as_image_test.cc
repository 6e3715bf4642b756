// The screen-share exports' image conversions, checked against references
// that do not share their code: ImageMagick's rotation of the same raw
// picture, the BT.601 equations for NV12 to ARGB, and plane rotations
// written here from their definition. None needs wuj_conf_init.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/wuj_conf_api.h"

namespace wuj_conf_as_image_test {

// Builds small synthetic pictures in memory, runs them through the wuj_conf_as_* conversions and
// compares every output byte with a reference worked out separately. Rotation goes through raw
// files in a temporary directory that an external program turns, and the test is skipped when that
// program is not found. The other conversions are checked against values computed in the test
// itself, exactly for plane rotation and within 2 levels for colour. Output buffers start filled
// with kUntouched, so bytes a conversion leaves unwritten keep that value and show up in the
// comparison. The last test uses the same filler to show that a refused call wrote nothing.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint8_t kUntouched = 0xA5;

// A picture whose every pixel differs: B from x, G from y, R from both, A
// from their sum.
std::vector<uint8_t> ArgbPicture(int width, int height) {
  // Pixels are unique only up to 64 columns, because x * 4 wraps at 256; a wider picture would
  // repeat its B values. Pixel (3, 2) becomes B 12, G 10, R 3 ^ 6 = 5, A 250. Alpha varies too, so
  // a rotation that forced it to 255 would be caught.
  std::vector<uint8_t> argb(width * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &argb[(y * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x ^ (y * 3));
      p[3] = static_cast<uint8_t>(255 - x - y);
    }
  }
  return argb;
}

// The real ImageMagick `convert` (a stand-in of the same name may come
// first on the path), or "" when none is installed.
std::string FindConvert() {
  // The absolute path is tried first, so a different program named convert earlier on the path is
  // not picked while the real one is in /usr/bin. The bare name then lets the shell search the
  // path.
  for (const char* candidate : {"/usr/bin/convert", "convert"}) {
    const std::string command = std::string(candidate) + " -version 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    char line[256] = {};
    // Only the first output line is read. If the shell cannot find the command, its message goes
    // to /dev/null, the pipe is empty, fgets returns null and the candidate is passed over.
    const bool read = fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    if (read && std::string(line).find("Version: ImageMagick") != std::string::npos) return candidate;
  }
  return "";
}

// Reads the file byte for byte; a file that cannot be opened gives an empty vector, which the
// caller's size check then reports.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WujConfAsImage, ArgbRotationEqualsImageMagicks) {
  const std::string convert = FindConvert();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/deps.sh installs it)";
  // mkdtemp replaces the XXXXXX in place and returns a pointer to this same array, so it must be
  // writable and outlive every use of dir.
  char dir_template[] = "/tmp/wuj_conf_as_image_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  const std::string in_path = std::string(dir) + "/in.raw";
  const std::string out_path = std::string(dir) + "/out.raw";
  // The second size leaves a part band of rows for the quarter turns.
  for (const auto& size : {std::make_pair(kWidth, kHeight), std::make_pair(37, 29)}) {
    const int width = size.first, height = size.second;
    const std::vector<uint8_t> source = ArgbPicture(width, height);
    {
      // The inner scope closes the stream, which flushes the picture to disk before the external
      // command opens it.
      std::ofstream out(in_path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    }
    for (int degrees : {90, 180, 270}) {
      const bool turned = degrees != 180;
      // A quarter turn swaps the sides: 64x48 turned by 90 is 48 wide and 64 high, with a
      // destination stride of 192 bytes. The total byte count stays the same, so source.size()
      // fits every angle.
      const int out_width = turned ? height : width;
      std::vector<uint8_t> ours(source.size(), kUntouched);
      ASSERT_EQ(wuj_conf_as_argb_rotate(0, source.data(), width * 4, ours.data(), out_width * 4, width, height,
                                        degrees),
                0)
          << degrees;
      // Raw pixels carry no header, so size and depth must be given on the command line. The bgra:
      // prefix matches the order ArgbPicture writes, B first and A last; another order would make
      // correct rotations compare as different.
      const std::string command = convert + " -size " + std::to_string(width) + "x" + std::to_string(height) +
                                  " -depth 8 bgra:" + in_path + " -rotate " + std::to_string(degrees) + " bgra:" +
                                  out_path;
      // A non-zero status stops the test here, before an out.raw left by the previous angle could
      // be compared by mistake.
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      const std::vector<uint8_t> theirs = ReadFile(out_path);
      ASSERT_EQ(theirs.size(), ours.size()) << degrees;
      EXPECT_TRUE(theirs == ours) << width << "x" << height << " turned by " << degrees
                                  << " differs from ImageMagick's";
    }
  }
  // rmdir removes only an empty directory, so both files have to go first.
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  rmdir(dir);
}

// ---- NV12 to ARGB against the BT.601 equations ----------------------------------------------

uint8_t Clamp(double value) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, value)))); }

// The value is limited to 0..255 before rounding by Clamp, and the expected colour is computed per
// pixel from the same planes that were converted. Traced at pixel (0, 0): Y, U and V are all 16,
// so luma is 0 and u and v are -112. B and R come out negative and clamp to 0, while G is 43.9 +
// 91.1, about 135, giving the bytes 0, 135, 0, 255.
TEST(WujConfAsImage, Nv12ToArgbFollowsBt601WithinTwo) {
  // Luma runs across the whole limited range from left to right; U grows
  // downwards and V across, both over their whole range.
  std::vector<uint8_t> y_plane(kWidth * kHeight);
  // NV12 holds one U and V pair for each 2x2 block, so the second plane has half the rows at full
  // row length: 24 rows of 64 bytes. The halving is exact because both sizes are even.
  std::vector<uint8_t> uv_plane(kWidth * kHeight / 2);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) y_plane[y * kWidth + x] = static_cast<uint8_t>(16 + x * 219 / (kWidth - 1));
  }
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      // Dividing by the last index makes the ramp hit both ends: row 0 gives 16 and row 23 gives
      // 16 + 224 = 240. Multiplying before dividing keeps the integer steps from collapsing to 0.
      uv_plane[y * kWidth + 2 * x] = static_cast<uint8_t>(16 + y * 224 / (kHeight / 2 - 1));
      uv_plane[y * kWidth + 2 * x + 1] = static_cast<uint8_t>(16 + x * 224 / (kWidth / 2 - 1));
    }
  }
  std::vector<uint8_t> argb(kWidth * kHeight * 4, kUntouched);
  // Checks the precondition rather than the conversion: had something in the process initialised
  // the controller, success below would not show that the call works without it.
  ASSERT_FALSE(CConfController::Instance().IsInited()) << "the conversion needs no wuj_conf_init";
  ASSERT_EQ(wuj_conf_as_nv12_to_argb(0, y_plane.data(), kWidth, uv_plane.data(), kWidth, argb.data(), kWidth * 4,
                                     kWidth, kHeight),
            0);
  // BT.601 from its definition: Kr 0.299 and Kb 0.114, luma over 16..235
  // and chroma over 16..240 (limited range).
  const double kr = 0.299, kb = 0.114, kg = 1 - kr - kb;
  const double luma_scale = 255.0 / 219, chroma_scale = 255.0 / 224;
  // With these weights the factors are about 1.596 for V in R, 2.017 for U in B, and -0.392 and
  // -0.813 for U and V in G. The two G factors come from solving the luma equation for G, hence
  // the division by kg.
  const double r_v = 2 * (1 - kr) * chroma_scale;
  const double b_u = 2 * (1 - kb) * chroma_scale;
  const double g_u = -2 * (1 - kb) * kb / kg * chroma_scale;
  const double g_v = -2 * (1 - kr) * kr / kg * chroma_scale;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double luma = luma_scale * (y_plane[y * kWidth + x] - 16);
      // Integer division picks the block's shared pair, without interpolating between neighbours:
      // pixel (5, 3) reads U at 1 * 64 + 4 = 68 and V at 69. Subtracting 128 centres chroma on
      // zero.
      const double u = uv_plane[(y / 2) * kWidth + (x / 2) * 2] - 128;
      const double v = uv_plane[(y / 2) * kWidth + (x / 2) * 2 + 1] - 128;
      const uint8_t expected[4] = {Clamp(luma + b_u * u), Clamp(luma + g_u * u + g_v * v), Clamp(luma + r_v * v),
                                   255};
      const uint8_t* got = &argb[(y * kWidth + x) * 4];
      for (int c = 0; c < 4; ++c) {
        const int diff = std::abs(static_cast<int>(got[c]) - static_cast<int>(expected[c]));
        worst = std::max(worst, diff);
        ASSERT_LE(diff, 2) << "pixel (" << x << ", " << y << "), byte " << c << ": " << int(got[c]) << " for "
                           << int(expected[c]);
      }
    }
  }
  // Reached only when no byte was off by more than 2, so the value written to the test report is
  // 0, 1 or 2.
  RecordProperty("worst_difference", worst);
}

// ---- NV12 to I420 with rotation against plane rotations written here ---------------------------

// The plane `src` (w x h) turned clockwise by `degrees`.
std::vector<uint8_t> Rotated(const std::vector<uint8_t>& src, int w, int h, int degrees) {
  // The size is the same for every angle, since turning only swaps width and height.
  std::vector<uint8_t> dst(src.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t value = src[y * w + x];
      switch (degrees) {
        case 0:
          dst[y * w + x] = value;
          break;
        case 90:  // h wide: column h-1-y, row x
          dst[x * h + (h - 1 - y)] = value;
          break;
        case 180:
          dst[(h - 1 - y) * w + (w - 1 - x)] = value;
          break;
        default:  // 270: column y, row w-1-x
          dst[(w - 1 - x) * h + y] = value;
          break;
      }
    }
  }
  return dst;
}

TEST(WujConfAsImage, Nv12ToI420RotateSplitsAndTurnsThePlanes) {
  // The second size is odd both ways and wider than one band of the turn.
  for (const auto& size : {std::make_pair(kWidth, kHeight), std::make_pair(301, 21)}) {
    // Chroma sizes round up so that an odd last column or row still has its own sample: 301x21
    // gives 151x11, and an interleaved stride of 302 bytes, one more than the luma width.
    const int w = size.first, h = size.second, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> y_plane(w * h);
    std::vector<uint8_t> uv_plane(2 * cw * ch);
    std::vector<uint8_t> u_plane(cw * ch);
    std::vector<uint8_t> v_plane(cw * ch);
    for (size_t i = 0; i < y_plane.size(); ++i) y_plane[i] = static_cast<uint8_t>(i * 7 + i / w);
    for (size_t i = 0; i < u_plane.size(); ++i) {
      // U climbs by 3 and V falls by 5 from different starts, so swapped planes cannot pass. The
      // narrowing cast keeps the low byte: at i = 52, V is 255 - 260 = -5, stored as 251.
      u_plane[i] = static_cast<uint8_t>(i * 3 + 1);
      v_plane[i] = static_cast<uint8_t>(255 - i * 5);
      uv_plane[2 * i] = u_plane[i];
      uv_plane[2 * i + 1] = v_plane[i];
    }
    for (int degrees : {0, 90, 180, 270}) {
      const bool turned = degrees == 90 || degrees == 270;
      const int out_w = turned ? h : w;
      // The chroma stride follows its own rounded height, not half the output stride: for 301x21
      // turned by 90, Y rows are 21 bytes and chroma rows 11.
      const int out_cw = turned ? ch : cw;
      std::vector<uint8_t> out_y(y_plane.size(), kUntouched), out_u(u_plane.size(), kUntouched),
          out_v(v_plane.size(), kUntouched);
      ASSERT_EQ(wuj_conf_as_nv12_to_i420_rotate(0, y_plane.data(), w, uv_plane.data(), 2 * cw, out_y.data(), out_w,
                                                out_u.data(), out_cw, out_v.data(), out_cw, w, h, degrees),
                0)
          << degrees;
      EXPECT_TRUE(out_y == Rotated(y_plane, w, h, degrees)) << w << "x" << h << ": Y turned by " << degrees;
      EXPECT_TRUE(out_u == Rotated(u_plane, cw, ch, degrees)) << w << "x" << h << ": U turned by " << degrees;
      EXPECT_TRUE(out_v == Rotated(v_plane, cw, ch, degrees)) << w << "x" << h << ": V turned by " << degrees;
    }
  }
}

// ---- the arguments the conversions refuse ---------------------------------------------------

TEST(WujConfAsImage, NullPlanesSizesBelowOneAndUnknownModesAreRefusedUntouched) {
  std::vector<uint8_t> src(kWidth * kHeight * 4, 1);
  std::vector<uint8_t> dst(kWidth * kHeight * 4, kUntouched);
  std::vector<uint8_t> u(kWidth * kHeight, kUntouched), v(kWidth * kHeight, kUntouched);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  // The conversions run while this array is being initialised, so all the calls are over before
  // the first result is compared. Each entry spoils the one argument its name states.
  const struct Case {
    const char* name;
    int32_t result;
  } cases[] = {
      {"rotate: null source", wuj_conf_as_argb_rotate(0, nullptr, 256, d, 256, 64, 48, 90)},
      {"rotate: null destination", wuj_conf_as_argb_rotate(0, s, 256, nullptr, 256, 64, 48, 90)},
      {"rotate: width 0", wuj_conf_as_argb_rotate(0, s, 256, d, 256, 0, 48, 90)},
      {"rotate: negative height (a flip)", wuj_conf_as_argb_rotate(0, s, 256, d, 256, 64, -48, 0)},
      {"rotate: 45 degrees", wuj_conf_as_argb_rotate(0, s, 256, d, 256, 64, 48, 45)},
      {"to ARGB: null Y", wuj_conf_as_nv12_to_argb(0, nullptr, 64, s, 64, d, 256, 64, 48)},
      {"to ARGB: null UV", wuj_conf_as_nv12_to_argb(0, s, 64, nullptr, 64, d, 256, 64, 48)},
      {"to ARGB: null destination", wuj_conf_as_nv12_to_argb(0, s, 64, s, 64, nullptr, 256, 64, 48)},
      {"to ARGB: height 0", wuj_conf_as_nv12_to_argb(0, s, 64, s, 64, d, 256, 64, 0)},
      {"to ARGB: negative width", wuj_conf_as_nv12_to_argb(0, s, 64, s, 64, d, 256, -64, 48)},
      {"to I420: null V", wuj_conf_as_nv12_to_i420_rotate(0, s, 64, s, 64, d, 64, u.data(), 32, nullptr, 32, 64, 48, 0)},
      {"to I420: null U", wuj_conf_as_nv12_to_i420_rotate(0, s, 64, s, 64, d, 64, nullptr, 32, v.data(), 32, 64, 48, 0)},
      {"to I420: height -1", wuj_conf_as_nv12_to_i420_rotate(0, s, 64, s, 64, d, 64, u.data(), 32, v.data(), 32, 64, -1, 0)},
      {"to I420: mode 1", wuj_conf_as_nv12_to_i420_rotate(0, s, 64, s, 64, d, 64, u.data(), 32, v.data(), 32, 64, 48, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.name;
  // These checks cover all the calls together: a changed byte shows that some refused call wrote,
  // but not which one.
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == kUntouched; }));
  EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](uint8_t b) { return b == kUntouched; }));
  EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == kUntouched; }));
}

}  // namespace wuj_conf_as_image_test

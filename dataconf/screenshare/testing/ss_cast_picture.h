// Pictures for the tests of the sharer's cast-screen view: a planar 4:2:0
// picture with luma ramps and coloured chroma patches (so a swapped plane
// or a wrong pitch shows), the 32-bit picture a viewer of it must show,
// computed here from ITU-R BT.601's limited-range equations (not from the
// converter the library calls), and a comparison that tells how far a
// shown picture is from it and where it differs beyond a tolerance.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_CAST_PICTURE_H
#define DATACONF_SCREENSHARE_TESTING_SS_CAST_PICTURE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ss_testing {

// A `width` x `height` (even) 4:2:0 picture, planes packed (Y, U, V).
// `shade` moves the luma ramps, so two pictures of one size can differ.
inline std::vector<uint8_t> CastTestPicture(uint32_t width, uint32_t height, uint32_t shade = 0) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> i420(luma + luma / 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      i420[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(24 + (x * 3 + y + shade * 37) % 208);
    }
  }
  uint8_t* u = i420.data() + luma;
  uint8_t* v = u + luma / 4;
  for (uint32_t y = 0; y < height / 2; ++y) {
    for (uint32_t x = 0; x < width / 2; ++x) {
      // Patches of 16 x 16 chroma samples, each its own colour.
      const uint32_t patch = (x / 16) * 7 + (y / 16) * 3;
      u[static_cast<size_t>(y) * (width / 2) + x] = static_cast<uint8_t>(64 + (patch * 29) % 128);
      v[static_cast<size_t>(y) * (width / 2) + x] = static_cast<uint8_t>(64 + (patch * 53) % 128);
    }
  }
  return i420;
}

// The B, G, R, A rows a viewer shows for `i420` (BT.601, limited range).
inline std::vector<uint8_t> ExpectedBgra(const std::vector<uint8_t>& i420, uint32_t width, uint32_t height) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> bgra(luma * 4);
  const uint8_t* u = i420.data() + luma;
  const uint8_t* v = u + luma / 4;
  auto clamp = [](double value) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, value)))); };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t c = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
      const double yy = 1.164 * (i420[static_cast<size_t>(y) * width + x] - 16.0);
      const double uu = u[c] - 128.0;
      const double vv = v[c] - 128.0;
      uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = clamp(yy + 2.018 * uu);
      p[1] = clamp(yy - 0.813 * vv - 0.391 * uu);
      p[2] = clamp(yy + 1.596 * vv);
      p[3] = 255;
    }
  }
  return bgra;
}

// How a shown picture compares with the expected one: the largest channel
// difference over all pixels, and the pixels whose difference exceeds a
// tolerance (their count and bounding box; right < left when none).
struct PictureDifference {
  int maxError = 0;
  uint32_t beyond = 0;
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};

inline PictureDifference ComparePictures(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected,
                                         uint32_t width, int tolerance) {
  PictureDifference d;
  const size_t pixels = std::min(shown.size(), expected.size()) / 4;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(shown[i * 4 + k] - expected[i * 4 + k]));
    d.maxError = std::max(d.maxError, worst);
    if (worst <= tolerance) continue;
    ++d.beyond;
    const int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
    d.left = std::min(d.left, x);
    d.top = std::min(d.top, y);
    d.right = std::max(d.right, x);
    d.bottom = std::max(d.bottom, y);
  }
  return d;
}

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_CAST_PICTURE_H

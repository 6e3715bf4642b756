// Test helpers of the drawing surfaces: a fixture that starts the back end
// on a 160-dpi device (9 twips per pixel, so 9 * n twips are n pixels),
// captures the system log, and reads pixels of a surface in the picture
// frame (origin top-left, y down).
#ifndef DATACONF_DRAWSURFACE_TESTING_SURFACE_TEST_UTIL_H
#define DATACONF_DRAWSURFACE_TESTING_SURFACE_TEST_UTIL_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "platform/os/device_profile.h"
#include "platform/os/system_log.h"

namespace surface_testing {

constexpr float kTwipsPerPixel = 9.0f;

struct Pixel {
  uint8_t b, g, r, a;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a)
            << ")";
}

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The pixel at picture (x, y) of a BMP file of 32-bit bottom-up rows.
inline Pixel BmpPixel(const uint8_t* file, int x, int y) {
  int w = static_cast<int>(Le32(file + 18)), h = static_cast<int>(Le32(file + 22));
  const uint8_t* p = file + 54 + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline Pixel SurfacePixel(int id, int x, int y) {
  return BmpPixel(getImageAsBMP(id, nullptr), x, y);
}

// Sum of alpha / 255 along a column between rows y0 and y1 (exclusive): the
// width of a horizontal line crossing it.
inline double ColumnCoverage(int id, int x, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) sum += SurfacePixel(id, x, y).a / 255.0;
  return sum;
}

// Rows in [y0, y1) holding any pixel with alpha in columns [x0, x1).
inline int InkRows(int id, int x0, int x1, int y0, int y1) {
  int rows = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (SurfacePixel(id, x, y).a != 0) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::CurrentDeviceProfile();
    platform::DeviceProfile profile = saved_;
    profile.machine = "Linux";
    platform::SetDeviceProfile(profile);
    platform::os::SetSystemLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
    RenderInit();
  }
  void TearDown() override {
    RenderDestroy();
    platform::os::SetSystemLogObserver(nullptr);
    platform::SetDeviceProfile(saved_);
  }
  bool Logged(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  size_t LogCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
  }
  // A surface of w x h pixels.
  int NewPixels(int w, int h) {
    return newSurface(nullptr, static_cast<int>(w * kTwipsPerPixel),
                      static_cast<int>(h * kTwipsPerPixel));
  }

  platform::DeviceProfile saved_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace surface_testing

#endif  // DATACONF_DRAWSURFACE_TESTING_SURFACE_TEST_UTIL_H

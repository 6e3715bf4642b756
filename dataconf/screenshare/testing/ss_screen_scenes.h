// Generated screens for tests of the screen share's picture paths: text
// pages, a scrolling document and slide changes, as luma per pixel and as
// packed I420 pictures of any even size.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_SCREEN_SCENES_H
#define DATACONF_SCREENSHARE_TESTING_SS_SCREEN_SCENES_H

#include <cstdint>
#include <vector>

namespace ss_testing {

enum Scene { kTextPage, kScroll, kSlide };

constexpr uint32_t kSceneLineHeight = 24;

// Luma of a `width`-wide document at (x, y): light paper with dark word
// strokes on every text line; `page` picks the words, `scroll` moves the
// document up.
inline uint8_t DocumentLuma(uint32_t width, uint32_t page, uint32_t scroll, uint32_t x, uint32_t y) {
  const uint32_t docY = y + scroll;
  const uint32_t line = docY / kSceneLineHeight;
  const uint32_t inLine = docY % kSceneLineHeight;
  const uint32_t margin = width / 24;
  if (inLine < 6 || inLine > 18 || x < margin || x >= width - margin) return 240;
  // Words of 40 to 103 pixels with 12-pixel gaps, chosen per line and page.
  uint32_t seed = (line * 2654435761u) ^ (page * 40503u);
  uint32_t start = margin;
  while (true) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t word = 40 + ((seed >> 16) & 63);
    if (x < start + word) return ((x - start) % 4 < 2) ? 30 : 200;
    start += word + 12;
    if (x < start) return 240;
  }
}

// Step `k` of `scene`: page k, the document scrolled by k * `scrollStep`
// lines of pixels, or slide k (title bar and dimmed body change together).
inline uint8_t SceneLuma(uint32_t width, Scene scene, uint32_t k, uint32_t x, uint32_t y, uint32_t scrollStep = 37) {
  switch (scene) {
    case kTextPage:
      return DocumentLuma(width, k, 0, x, y);
    case kScroll:
      return DocumentLuma(width, 1000, k * scrollStep, x, y);
    case kSlide:
      if (y < 120) return static_cast<uint8_t>(60 + 40 * (k % 4));  // title bar
      return DocumentLuma(width, 2000 + k, 0, x, y) / 2 + static_cast<uint8_t>(20 * (k % 5));
  }
  return 0;
}

// Packed I420 of the scene's step.
inline std::vector<uint8_t> SceneI420(uint32_t width, uint32_t height, Scene scene, uint32_t k,
                                      uint32_t scrollStep = 37) {
  std::vector<uint8_t> yuv(static_cast<size_t>(width) * height * 3 / 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      yuv[static_cast<size_t>(y) * width + x] = SceneLuma(width, scene, k, x, y, scrollStep);
    }
  }
  uint8_t* u = yuv.data() + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
  for (uint32_t y = 0; y < height / 2; ++y) {
    for (uint32_t x = 0; x < width / 2; ++x) {
      u[y * (width / 2) + x] = static_cast<uint8_t>(128 + (scene == kSlide ? 20 * (k % 3) : 0));
      v[y * (width / 2) + x] = static_cast<uint8_t>(128 - (x + y + k) % 7);
    }
  }
  return yuv;
}

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_SCREEN_SCENES_H

// Received pictures drawn on a drawing surface: drawImage kinds 0 to 3
// (encoded BMP, PNG or JPEG bytes) at every rotation on a small surface.
// The first byte picks the kind and rotation; the rest is the picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataconf/drawsurface/draw_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const int kSurface = [] {
    RenderInit();
    return newSurface(nullptr, 32 * 9, 24 * 9);
  }();
  const int kind = data[0] & 3;
  const int rotation = (data[0] >> 2) & 3;
  // An exact-size copy: any read past the picture is caught.
  std::vector<uint8_t> picture(data + 1, data + size);
  drawImage(kSurface, picture.empty() ? nullptr : picture.data(),
            static_cast<int>(picture.size()), kind, 0, rotation, 18, 18, 20 * 9, 14 * 9);
  return 0;
}

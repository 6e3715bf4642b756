// Inside the drawing surfaces: the table entry and the lookups the drawing
// functions share. Not part of the exported interface.
#ifndef DATACONF_DRAWSURFACE_SURFACE_TABLE_H
#define DATACONF_DRAWSURFACE_SURFACE_TABLE_H

#include <cstdint>
#include <mutex>

namespace drawsurface {

struct SurfaceEntry {
  int32_t width = 0;  // twips
  int32_t height = 0;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
  int32_t bit_count = 0;
  int32_t image_size = 0;  // non-zero: in use (guarded by the table lock)
  uint8_t* image = nullptr;  // the BMP file, two bytes into its allocation
  int32_t copy_size = 0;
  uint8_t* copy = nullptr;
  uint8_t* back_buffer = nullptr;
  int32_t output_format = 0;
  float zoom_percent = 100.0f;
  float zoom_factor = 1.0f;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  std::recursive_mutex lock;  // the pixels and every field above but image_size

  uint8_t* pixels() const { return image + 54; }
  bool Zoomed() const { return zoom_percent <= 99.9f || zoom_percent >= 100.1f; }
};

// The entry of a surface in use, or null; the caller then takes its lock
// and checks `image` again (a release may run in between).
SurfaceEntry* FindSurface(int id);
// Twips per pixel set by the first RenderInit.
float TwipsPerPixel();

// Writes the 54 header bytes of a 32-bit bottom-up BMP of w x h.
void WriteBmpHeaders(uint8_t* file, int32_t w, int32_t h);

}  // namespace drawsurface

#endif  // DATACONF_DRAWSURFACE_SURFACE_TABLE_H

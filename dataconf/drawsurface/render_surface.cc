// The surface table, surface life, clearing, back buffer, zoom and origin,
// locked pixel access and area copies.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/surface_table.h"
#include "dataconf/mcs/mc_system.h"
#include "platform/draw/bitmap_context.h"
#include "platform/os/system_log.h"

namespace drawsurface {
namespace {

// Guards the table pointer, the count, the start count and every entry's
// in-use marker. Taken alone or inside an entry's lock, never the other way
// round: a caller holding a surface through lockSurfaceBuffer may still
// draw, create and release.
std::mutex g_table_lock;
// Allocated by the first newSurface and freed by the last RenderDestroy. The entry at index i
// answers to id i + 1.
SurfaceEntry* g_table = nullptr;
int32_t g_in_use = 0;
int32_t g_starts = 0;
// 9 twips to a pixel until the first RenderInit replaces it with the device's own scale.
float g_twips_per_pixel = 1440.0f / 160.0f;

// A zero-filled BMP allocation of `pixel_bytes` + 56 bytes; the file starts
// two bytes in.
uint8_t* AllocateBmp(int64_t pixel_bytes) {
  // The header is 54 bytes, so with the two-byte lead the pixels begin 56 bytes into the block,
  // which keeps them aligned for 32-bit access.
  void* block = std::calloc(1, static_cast<size_t>(pixel_bytes) + kBmpHeaderBytes +
                                   kBmpAllocationLead);
  return block == nullptr ? nullptr : static_cast<uint8_t*>(block) + kBmpAllocationLead;
}

// Steps back over the lead to the address calloc returned, so it takes only pointers from
// AllocateBmp, or null.
void FreeBmp(uint8_t* file) {
  if (file != nullptr) std::free(file - kBmpAllocationLead);
}

// Stores the low byte first whatever the host's byte order, and needs no alignment: 54 becomes 54,
// 0, 0, 0.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Ids start at 1, so neither 0 nor the -1 of a failed newSurface names a surface.
bool ValidId(int id) { return id >= 1 && id <= kDrawSurfaceCount; }

}  // namespace

// Touches only the header, so it may run before or after the pixels are filled in. The size
// arithmetic is 32-bit and relies on callers having bounded it first. A 2 by 3 picture has 24
// pixel bytes and a file size of 78.
void WriteBmpHeaders(uint8_t* file, int32_t w, int32_t h) {
  uint32_t pixel_bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
  std::memset(file, 0, kBmpHeaderBytes);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file + 2, pixel_bytes + kBmpHeaderBytes);
  Put32(file + 10, kBmpHeaderBytes);
  Put32(file + 14, 40);
  Put32(file + 18, static_cast<uint32_t>(w));
  // A positive height means the rows are stored bottom-up: memory row 0 is the bottom line of the
  // picture. copyImageByArea depends on this.
  Put32(file + 22, static_cast<uint32_t>(h));
  file[26] = 1;
  file[28] = 32;
  Put32(file + 34, pixel_bytes);
  Put32(file + 38, 100);
  Put32(file + 42, 100);
}

// A nonzero image_size marks an entry as in use. The table lock is dropped on return, so a release
// may slip in before the caller takes the entry's lock; that is why users of the pixels test image
// again once they hold it.
SurfaceEntry* FindSurface(int id) {
  if (!ValidId(id)) return nullptr;
  std::lock_guard<std::mutex> hold(g_table_lock);
  if (g_table == nullptr || g_table[id - 1].image_size == 0) return nullptr;
  return &g_table[id - 1];
}

// Takes the table lock itself, and that mutex is not recursive. Code already holding it, such as
// newSurface, reads the variable directly.
float TwipsPerPixel() {
  std::lock_guard<std::mutex> hold(g_table_lock);
  return g_twips_per_pixel;
}

}  // namespace drawsurface

namespace ds = drawsurface;

int RenderInit(void) {
  std::lock_guard<std::mutex> hold(ds::g_table_lock);
  // Tests the count before the increment, so only the first of several nested starts sets the
  // scale and resets the table. At 96 dpi the scale is 1440 / 96 = 15 twips per pixel.
  if (ds::g_starts++ <= 0) {
    ds::g_twips_per_pixel = 1440.0f / GetDeviceDpi();
    ds::g_table = nullptr;
    ds::g_in_use = 0;
  }
  return 0;
}

void RenderDestroy(void) {
  ds::SurfaceEntry* table = nullptr;
  {
    std::lock_guard<std::mutex> hold(ds::g_table_lock);
    // Every start but the last only lowers the count. There is also nothing to free if no surface
    // was ever created.
    if (--ds::g_starts > 0 || ds::g_table == nullptr) return;
    table = ds::g_table;
    // Detaching the table under its lock makes later lookups fail, and lets the entries be locked
    // below without holding the table lock, as the lock order demands.
    ds::g_table = nullptr;
    ds::g_in_use = 0;
  }
  for (int i = 0; i < kDrawSurfaceCount; ++i) {
    ds::SurfaceEntry& entry = table[i];
    // Waits for a thread still working on this entry. The guard ends with each pass, so no entry's
    // mutex is held when the array is deleted.
    std::lock_guard<std::recursive_mutex> hold(entry.lock);
    ds::FreeBmp(entry.image);
    ds::FreeBmp(entry.copy);
    std::free(entry.back_buffer);
    entry.image = entry.copy = entry.back_buffer = nullptr;
  }
  delete[] table;
}

// Width and height are in twips. Returns the new id, or -1 with no entry taken.
int newSurface(void* /*context*/, int width, int height) {
  if (width == 0 || height == 0) return -1;
  // Negative sizes and pictures whose file size would not fit its 32-bit
  // header field are refused rather than allocated with a wrapped size.
  if (width < 0 || height < 0) return -1;
  std::lock_guard<std::mutex> hold(ds::g_table_lock);
  if (ds::g_table == nullptr) {
    ds::g_table = new (std::nothrow) ds::SurfaceEntry[kDrawSurfaceCount];
    if (ds::g_table == nullptr) return -1;
    ds::g_in_use = 0;
  } else if (ds::g_in_use >= kDrawSurfaceCount) {
    return -1;
  }
  int index = -1;
  // Takes the lowest free entry, so the id of a released surface is handed out again.
  for (int i = 0; i < kDrawSurfaceCount; ++i) {
    if (ds::g_table[i].image_size == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return -1;
  // The fraction is cut off: at 15 twips per pixel, 1000 twips give 66 pixels. A size under one
  // pixel gives 0 and still makes a surface, with a header and no pixels.
  int32_t pw = static_cast<int32_t>(static_cast<float>(width) / ds::g_twips_per_pixel);
  int32_t ph = static_cast<int32_t>(static_cast<float>(height) / ds::g_twips_per_pixel);
  // Computed in 64 bits so that the limit below sees the true size: 30000 by 30000 pixels need
  // 3,600,000,000 bytes and are refused.
  int64_t pixel_bytes = static_cast<int64_t>(pw) * ph * 4;
  if (pixel_bytes + kBmpHeaderBytes + kBmpAllocationLead > INT32_MAX) return -1;
  uint8_t* image = ds::AllocateBmp(pixel_bytes);
  uint8_t* copy = ds::AllocateBmp(pixel_bytes);
  // Either allocation may have failed alone; FreeBmp ignores the null one.
  if (image == nullptr || copy == nullptr) {
    ds::FreeBmp(image);
    ds::FreeBmp(copy);
    return -1;
  }
  ds::SurfaceEntry& entry = ds::g_table[index];
  entry.width = width;
  entry.height = height;
  entry.pixel_width = pw;
  entry.pixel_height = ph;
  entry.bit_count = 32;
  entry.image = image;
  entry.copy = copy;
  entry.back_buffer = nullptr;
  entry.copy_size = static_cast<int32_t>(pixel_bytes + kBmpHeaderBytes);
  entry.zoom_percent = 100.0f;
  entry.zoom_factor = 1.0f;
  entry.origin_x = entry.origin_y = 0.0f;
  entry.output_format = 0;
  // Only image gets headers here. The copy receives them along with the pixels when
  // getSurfaceBufferBmpData copies the whole file.
  ds::WriteBmpHeaders(image, pw, ph);
  // This marks the entry as taken. It is nonzero even for an empty picture, because it includes
  // the header.
  entry.image_size = entry.copy_size;
  ++ds::g_in_use;
  return index + 1;
}

void releaseSurface(int id) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  uint8_t* back = nullptr;
  {
    // The lock is recursive, so a thread that holds this surface through lockSurfaceBuffer does
    // not block itself here.
    std::lock_guard<std::recursive_mutex> hold(entry->lock);
    ds::FreeBmp(entry->image);
    ds::FreeBmp(entry->copy);
    entry->image = entry->copy = nullptr;
    back = entry->back_buffer;
    entry->back_buffer = nullptr;
    entry->copy_size = entry->pixel_width = entry->pixel_height = entry->bit_count = 0;
  }
  std::free(back);
  // The in-use marker is cleared last, after the buffers are gone, so newSurface cannot pick this
  // entry while it is still being torn down.
  std::lock_guard<std::mutex> hold(ds::g_table_lock);
  // Two releases of one id racing: only the first frees the entry.
  if (entry->image_size != 0) {
    entry->image_size = 0;
    --ds::g_in_use;
  }
}

void GetSurfaceSize(int id, int* width, int* height) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  // Both pointers are needed; with either one null nothing is written. The values are the twips
  // given to newSurface, not pixels.
  if (width != nullptr && height != nullptr) {
    *width = entry->width;
    *height = entry->height;
  }
}

void clearSurface(int id, uint32_t colour) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  if (entry->image == nullptr) return;
  platform::draw::BitmapContext context(entry->pixels(), entry->pixel_width,
                                        entry->pixel_height);
  context.SetAntialias(true);
  // Copy blending replaces the old pixels, alpha included, so a translucent colour does not mix
  // with what was there.
  context.SetBlend(platform::draw::BlendMode::kCopy);
  context.SetFillColor(colour);
  context.AddRect(0, 0, entry->pixel_width, entry->pixel_height);
  context.FillPath();
  context.SetStrokeColor(0x000000FF);
  context.SetLineWidth(2);
  context.AddRect(0, 0, entry->pixel_width - 2, entry->pixel_height - 2);
  context.StrokePath();
}

void createDBuffer(int id) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  if (entry->image == nullptr) return;
  size_t bytes = static_cast<size_t>(entry->pixel_width) * entry->pixel_height * 4;
  if (entry->back_buffer == nullptr) {
    // malloc(0) may return null, which would look like a failure, so an empty picture asks for one
    // byte.
    entry->back_buffer = static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
    if (entry->back_buffer == nullptr) return;
  }
  // An existing buffer is reused, since the pixel size is fixed while the surface lives. A second
  // call therefore overwrites the earlier snapshot.
  std::memcpy(entry->back_buffer, entry->pixels(), bytes);
}

void restoreDBuffer(int id) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  // Without a snapshot the picture stays as it is. Restoring keeps the buffer, so the same
  // snapshot can be restored repeatedly.
  if (entry->image == nullptr || entry->back_buffer == nullptr) return;
  std::memcpy(entry->pixels(), entry->back_buffer,
              static_cast<size_t>(entry->pixel_width) * entry->pixel_height * 4);
}

void releaseDBuffer(int id) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  std::free(entry->back_buffer);
  entry->back_buffer = nullptr;
}

void setOutputFormat(int id, int format) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  entry->output_format = format;
}

// Returns the previous percentage so a caller can put it back, or 100 for an unknown id. 250
// percent is stored as a factor of 2.5.
float setZoomPercent(int id, float percent) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return 100.0f;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  float previous = entry->zoom_percent;
  entry->zoom_percent = percent;
  entry->zoom_factor = percent / 100.0f;
  return previous;
}

void setDispOrgPos(int id, int x, int y) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  entry->origin_x = static_cast<float>(x);
  entry->origin_y = static_cast<float>(y);
}

bool GetSurfaceView(int id, SurfaceView* view) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr || view == nullptr) return false;
  const float twips_per_pixel = ds::TwipsPerPixel();
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  if (entry->image == nullptr) return false;
  *view = SurfaceView{entry->pixel_width, entry->pixel_height, entry->zoom_percent,
                      entry->origin_x,    entry->origin_y,     twips_per_pixel};
  return true;
}

uint8_t* getImageAsBMP(int id, int* size) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  if (size != nullptr && entry->image != nullptr) *size = entry->copy_size;
  return entry->image;
}

// On success it returns with the entry's lock still held, and the same thread must call
// unlockSurfaceBuffer once per successful call. A null result leaves nothing to unlock.
uint8_t* lockSurfaceBuffer(int id, int* size, void* /*unused*/) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) {
    platform::os::SystemLog("lockSurfaceBuffer failed, surfaceId = %d", id);
    return nullptr;
  }
  entry->lock.lock();
  if (entry->image == nullptr) {
    entry->lock.unlock();
    platform::os::SystemLog("lockSurfaceBuffer failed, surfaceId = %d", id);
    return nullptr;
  }
  if (size != nullptr) *size = entry->copy_size;
  return entry->image;
}

// The returned file belongs to the surface: the next call for the same id overwrites it and
// releaseSurface frees it.
uint8_t* getSurfaceBufferBmpData(int id) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry != nullptr) {
    std::lock_guard<std::recursive_mutex> hold(entry->lock);
    if (entry->image != nullptr && entry->copy != nullptr) {
      std::memcpy(entry->copy, entry->image, static_cast<size_t>(entry->copy_size));
      return entry->copy;
    }
  }
  platform::os::SystemLog("lockSurfaceBuffer failed, surfaceId = %d", id);
  return nullptr;
}

int unlockSurfaceBuffer(int id) {
  if (!ds::ValidId(id)) {
    platform::os::SystemLog("unlockSurfaceBuffer failed, surfaceId = %d", id);
    return -1;
  }
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  // A valid id with no live surface counts as success; only an id out of range gives -1.
  if (entry == nullptr) return 0;
  entry->lock.unlock();
  return 0;
}

// Takes the area in twips and returns a new BMP of the full requested size, which the caller hands
// to releaseCopiedImage. On failure it returns null and leaves size and done untouched.
uint8_t* copyImageByArea(int id, int* size, int* done, float x, float y, float width,
                         float height) {
  ds::SurfaceEntry* entry = ds::FindSurface(id);
  if (entry == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(entry->lock);
  if (entry->image == nullptr) return nullptr;
  float tpp = ds::TwipsPerPixel();
  // The origin is scaled by the zoom before it is subtracted. With 9 twips per pixel, a factor of
  // 2 and an origin of 90, x = 900 gives (900 - 180) / 9 = 80.
  float ax = (x - entry->zoom_factor * entry->origin_x) / tpp;
  float ay = (y - entry->zoom_factor * entry->origin_y) / tpp;
  float aw = width / tpp;
  float ah = height / tpp;
  // Adding 0.51 and truncating rounds to the nearest pixel, with values just short of a half also
  // going up: 10.495 becomes 11.
  int32_t left = static_cast<int32_t>(ax + 0.51f);
  int32_t w = static_cast<int32_t>(aw + 0.51f);
  int32_t h = static_cast<int32_t>(ah + 0.51f);
  // Turns the distance from the top into a memory row, one past the area's top line. With 100
  // rows, ay = 10 and h = 20, end is 90 and the area is memory rows 70 to 89.
  int32_t end = static_cast<int32_t>(static_cast<float>(entry->pixel_height) - ay + 0.51f);
  const int32_t pw = entry->pixel_width;
  const int32_t ph = entry->pixel_height;
  // The area in surface columns and memory rows, clipped.
  int64_t c0 = std::max<int64_t>(left, 0);
  int64_t c1 = std::min<int64_t>(static_cast<int64_t>(left) + w, pw);
  int64_t r0 = std::max<int64_t>(static_cast<int64_t>(end) - h, 0);
  int64_t r1 = std::min<int64_t>(end, ph);
  if (w <= 0 || h <= 0 || c1 <= c0 || r1 <= r0) return nullptr;
  int64_t pixel_bytes = static_cast<int64_t>(w) * h * 4;
  if (pixel_bytes + kBmpHeaderBytes + kBmpAllocationLead > INT32_MAX) return nullptr;
  uint8_t* file = ds::AllocateBmp(pixel_bytes);
  if (file == nullptr) return nullptr;
  int32_t cw = static_cast<int32_t>(c1 - c0);
  int32_t ch = static_cast<int32_t>(r1 - r0);
  // A clipped area keeps its content on the side that lay inside.
  int32_t dx = left < 0 ? w - cw : 0;
  // With end = 10 and h = 20 only 10 rows exist, and they go to output rows 10 to 19, the upper
  // half of the picture. The rows left over stay zero from the allocation.
  int32_t dy = end < ph ? h - ch : 0;
  uint8_t* out = file + kBmpHeaderBytes;
  const uint8_t* in = entry->pixels();
  for (int32_t r = 0; r < ch; ++r) {
    int32_t dst_row = dy + r;
    if (dst_row < 0 || dst_row >= h) continue;
    int32_t n = std::min(cw, w - dx);
    if (n <= 0) break;
    std::memcpy(out + (static_cast<size_t>(dst_row) * w + dx) * 4,
                in + (static_cast<size_t>(r0 + r) * pw + c0) * 4, static_cast<size_t>(n) * 4);
  }
  ds::WriteBmpHeaders(file, w, h);
  if (done != nullptr) *done = 1;
  if (size != nullptr) *size = static_cast<int32_t>(pixel_bytes + kBmpHeaderBytes);
  return file;
}

// Meant for files from copyImageByArea; the other getters return memory the surface owns. The
// result is null on every call, so a caller can assign it back to its pointer.
uint8_t* releaseCopiedImage(uint8_t* bmp) {
  ds::FreeBmp(bmp);
  return nullptr;
}

/*
 * Allocates a picture as one zeroed block of memory and records where each of its planes starts,
 * how long its rows are and how many it has. Creation works out the packed plane sizes for the
 * format, applies the caller's strides and gaps and checks the total before allocating. The
 * reference count decides when the block is freed, while a separate lock count decides whether the
 * address getters hand out pointers. A caller therefore locks, asks for addresses, uses them and
 * unlocks, holding a reference throughout; the size and stride getters need no lock.
 */
#include "platform/graphics/pixel_buffer.h"

#include <atomic>
#include <cstring>
#include <new>

namespace platform {
namespace graphics {

namespace {

constexpr uint64_t kMaxPictureBytes = 256ull << 20;

// Half of value rounded up, for the chroma planes of odd-sized pictures: 5 gives 2 + 1 = 3. Adding
// 1 before halving would overflow at the largest int32_t.
uint32_t HalfUp(int32_t value) { return static_cast<uint32_t>(value / 2 + (value & 1)); }

}  // namespace

struct PixelBuffer {
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  size_t plane_count = 0;  // planes described below (1 for BGRA)
  // Owns the single allocation; the plane pointers below point into it and are not freed on their
  // own.
  uint8_t* memory = nullptr;
  uint8_t* plane[kPixelBufferMaxPlanes] = {nullptr, nullptr, nullptr};
  uint32_t bytes_per_row[kPixelBufferMaxPlanes] = {0, 0, 0};
  int32_t plane_width[kPixelBufferMaxPlanes] = {0, 0, 0};
  int32_t plane_height[kPixelBufferMaxPlanes] = {0, 0, 0};
  std::atomic<int32_t> references{1};
  std::atomic<int32_t> locks{0};
  std::atomic<int32_t> lock_failure{0};
};

PixelBuffer* PixelBufferCreate(uint32_t format, int32_t width, int32_t height,
                               const PixelBufferLayout* layout) {
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  PixelBufferLayout chosen;
  if (layout != nullptr) {
    chosen = *layout;
  }
  // Per plane: packed row bytes, width in samples and rows.
  uint32_t row[kPixelBufferMaxPlanes] = {0, 0, 0};
  int32_t plane_width[kPixelBufferMaxPlanes] = {0, 0, 0};
  int32_t rows[kPixelBufferMaxPlanes] = {0, 0, 0};
  size_t planes = 0;
  const uint32_t w = static_cast<uint32_t>(width);
  switch (format) {
    case kPixelFormatNV12Video:
    case kPixelFormatNV12Full:
      planes = 2;
      row[0] = w;
      plane_width[0] = width;
      rows[0] = height;
      // U and V bytes alternate in one plane, so a row holds two bytes per chroma sample. A 5 x 3
      // picture gets rows of 6 bytes, 3 samples wide and 2 rows high; with 15 luma bytes the
      // packed total is 27.
      row[1] = 2 * HalfUp(width);
      plane_width[1] = static_cast<int32_t>(HalfUp(width));
      rows[1] = static_cast<int32_t>(HalfUp(height));
      break;
    case kPixelFormatI420:
      planes = 3;
      row[0] = w;
      plane_width[0] = width;
      rows[0] = height;
      for (size_t p = 1; p < 3; ++p) {
        row[p] = HalfUp(width);
        plane_width[p] = static_cast<int32_t>(HalfUp(width));
        rows[p] = static_cast<int32_t>(HalfUp(height));
      }
      break;
    case kPixelFormatBGRA:
    case kPixelFormatFloat32Mask:
      // Keeps 4 * w within 32 bits; a wrapped row length would pass the stride check below with
      // far too little memory.
      if (w > (1u << 28)) return nullptr;
      planes = 1;
      row[0] = 4 * w;
      plane_width[0] = width;
      rows[0] = height;
      break;
    case kPixelFormatUYVY:
      if (w > (1u << 28)) return nullptr;
      planes = 1;
      // Two pixels share one 4-byte group, so an odd width still takes a whole group: width 5
      // needs 2 * (2 * 3) = 12 bytes.
      row[0] = 2 * (2 * HalfUp(width));
      plane_width[0] = width;
      rows[0] = height;
      break;
    default:
      return nullptr;
  }
  uint64_t total = 0;
  for (size_t p = 0; p < planes; ++p) {
    if (chosen.bytes_per_row[p] == 0) {
      chosen.bytes_per_row[p] = row[p];
    }
    if (chosen.bytes_per_row[p] < row[p]) {
      return nullptr;
    }
    // The product is taken in 64 bits because a large stride times the rows can exceed 32 bits and
    // slip under the limit.
    total += chosen.gap_before[p] + static_cast<uint64_t>(chosen.bytes_per_row[p]) * rows[p];
  }
  if (total > kMaxPictureBytes) {
    return nullptr;
  }
  auto* buffer = new (std::nothrow) PixelBuffer;
  if (buffer == nullptr) {
    return nullptr;
  }
  buffer->memory = new (std::nothrow) uint8_t[total];
  if (buffer->memory == nullptr) {
    delete buffer;
    return nullptr;
  }
  std::memset(buffer->memory, 0, total);
  buffer->format = format;
  buffer->width = width;
  buffer->height = height;
  buffer->plane_count = planes;
  uint8_t* at = buffer->memory;
  for (size_t p = 0; p < planes; ++p) {
    at += chosen.gap_before[p];
    buffer->plane[p] = at;
    buffer->bytes_per_row[p] = chosen.bytes_per_row[p];
    buffer->plane_width[p] = plane_width[p];
    buffer->plane_height[p] = rows[p];
    at += static_cast<size_t>(chosen.bytes_per_row[p]) * rows[p];
  }
  return buffer;
}

void PixelBufferRetain(PixelBuffer* buffer) {
  if (buffer != nullptr) {
    buffer->references.fetch_add(1);
  }
}

void PixelBufferRelease(PixelBuffer* buffer) {
  // fetch_sub returns the count before the decrement, so the caller that saw 1 held the last
  // reference and frees the memory; outstanding locks do not delay this.
  if (buffer != nullptr && buffer->references.fetch_sub(1) == 1) {
    delete[] buffer->memory;
    delete buffer;
  }
}

int32_t PixelBufferRetainCount(const PixelBuffer* buffer) {
  return buffer != nullptr ? buffer->references.load() : 0;
}

int32_t PixelBufferLockBaseAddress(PixelBuffer* buffer) {
  if (buffer == nullptr) {
    return kPixelBufferBadArgument;
  }
  const int32_t failure = buffer->lock_failure.load();
  if (failure != 0) {
    return failure;
  }
  buffer->locks.fetch_add(1);
  return kPixelBufferOk;
}

int32_t PixelBufferUnlockBaseAddress(PixelBuffer* buffer) {
  if (buffer == nullptr) {
    return kPixelBufferBadArgument;
  }
  int32_t locks = buffer->locks.load();
  // A failed exchange reloads locks, so the loop retries with the current count and never takes it
  // below zero. On success locks still holds the old, positive value, which the return tests; an
  // unlock without a lock gives kPixelBufferBadArgument.
  while (locks > 0 && !buffer->locks.compare_exchange_weak(locks, locks - 1)) {
  }
  return locks > 0 ? kPixelBufferOk : kPixelBufferBadArgument;
}

bool PixelBufferIsLocked(const PixelBuffer* buffer) {
  return buffer != nullptr && buffer->locks.load() > 0;
}

uint32_t PixelBufferGetPixelFormat(const PixelBuffer* buffer) {
  return buffer != nullptr ? buffer->format : 0;
}

int32_t PixelBufferGetWidth(const PixelBuffer* buffer) {
  return buffer != nullptr ? buffer->width : 0;
}

int32_t PixelBufferGetHeight(const PixelBuffer* buffer) {
  return buffer != nullptr ? buffer->height : 0;
}

size_t PixelBufferGetPlaneCount(const PixelBuffer* buffer) {
  // Single-plane formats report no planes here although the record counts one, so the per-plane
  // getters still answer for plane 0.
  if (buffer == nullptr || buffer->format == kPixelFormatBGRA ||
      buffer->format == kPixelFormatFloat32Mask || buffer->format == kPixelFormatUYVY) {
    return 0;
  }
  return buffer->plane_count;
}

uint8_t* PixelBufferGetBaseAddress(PixelBuffer* buffer) {
  return PixelBufferIsLocked(buffer) ? buffer->plane[0] : nullptr;
}

uint32_t PixelBufferGetBytesPerRow(const PixelBuffer* buffer) {
  return buffer != nullptr ? buffer->bytes_per_row[0] : 0;
}

uint8_t* PixelBufferGetBaseAddressOfPlane(PixelBuffer* buffer, size_t plane) {
  if (!PixelBufferIsLocked(buffer) || plane >= buffer->plane_count) {
    return nullptr;
  }
  return buffer->plane[plane];
}

uint32_t PixelBufferGetBytesPerRowOfPlane(const PixelBuffer* buffer, size_t plane) {
  return buffer != nullptr && plane < buffer->plane_count ? buffer->bytes_per_row[plane] : 0;
}

int32_t PixelBufferGetHeightOfPlane(const PixelBuffer* buffer, size_t plane) {
  return buffer != nullptr && plane < buffer->plane_count ? buffer->plane_height[plane] : 0;
}

int32_t PixelBufferGetWidthOfPlane(const PixelBuffer* buffer, size_t plane) {
  return buffer != nullptr && plane < buffer->plane_count ? buffer->plane_width[plane] : 0;
}

void PixelBufferSetLockFailure(PixelBuffer* buffer, int32_t status) {
  if (buffer != nullptr) {
    buffer->lock_failure.store(status);
  }
}

}  // namespace graphics
}  // namespace platform

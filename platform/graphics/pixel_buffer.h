// Stand-in for the platform's pixel buffers: planar picture memory with a
// pixel format, per-plane strides and heights, a base-address lock and a
// reference count. Shaped by what the engine's frame records use of them.
//
// Plain memory, no GPU or camera behind it. Plane addresses are handed out
// only while the base address is locked, so a caller that forgets the lock
// gets null rather than an unguarded pointer. Tests choose plane strides and
// gaps between planes, and make locking fail.
//
// Reference counting is thread-safe; the picture memory is not locked
// against concurrent writers (as on the platform, the lock only pins it).
#ifndef PLATFORM_GRAPHICS_PIXEL_BUFFER_H
#define PLATFORM_GRAPHICS_PIXEL_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace platform {
namespace graphics {

// Pixel formats (four-character codes).
constexpr uint32_t kPixelFormatNV12Video = 0x34323076u;  // '420v'
constexpr uint32_t kPixelFormatNV12Full = 0x34323066u;   // '420f'
constexpr uint32_t kPixelFormatI420 = 0x79343230u;       // 'y420'
constexpr uint32_t kPixelFormatBGRA = 0x42475241u;       // 'BGRA'
// One 32-bit float per pixel (the masks of person segmentation).
constexpr uint32_t kPixelFormatFloat32Mask = 0x62333261u;  // 'b32a'
// Packed 4:2:2, bytes U, Y0, V, Y1 ('2vuy'): one plane like BGRA.
constexpr uint32_t kPixelFormatUYVY = 0x32767579u;

constexpr int32_t kPixelBufferOk = 0;
constexpr int32_t kPixelBufferBadArgument = -6661;
constexpr int32_t kPixelBufferLockFailed = -6662;

constexpr size_t kPixelBufferMaxPlanes = 3;

// Optional layout: per plane, bytes per row (0: the plane's packed row) and
// bytes of padding placed before the plane (0: none).
struct PixelBufferLayout {
  uint32_t bytes_per_row[kPixelBufferMaxPlanes] = {0, 0, 0};
  uint32_t gap_before[kPixelBufferMaxPlanes] = {0, 0, 0};
};

struct PixelBuffer;

// A new buffer with one reference, its memory cleared; null for an unknown
// format, a size not above 0, rows shorter than the plane's row, or a
// picture larger than 256 MiB.
PixelBuffer* PixelBufferCreate(uint32_t format, int32_t width, int32_t height,
                               const PixelBufferLayout* layout);
// Null is ignored by both.
void PixelBufferRetain(PixelBuffer* buffer);
void PixelBufferRelease(PixelBuffer* buffer);
int32_t PixelBufferRetainCount(const PixelBuffer* buffer);

int32_t PixelBufferLockBaseAddress(PixelBuffer* buffer);
int32_t PixelBufferUnlockBaseAddress(PixelBuffer* buffer);
bool PixelBufferIsLocked(const PixelBuffer* buffer);

uint32_t PixelBufferGetPixelFormat(const PixelBuffer* buffer);
int32_t PixelBufferGetWidth(const PixelBuffer* buffer);
int32_t PixelBufferGetHeight(const PixelBuffer* buffer);
size_t PixelBufferGetPlaneCount(const PixelBuffer* buffer);  // 0 for BGRA, 'b32a' and UYVY
// Plane queries answer null / 0 for a plane that does not exist; addresses
// are null unless the base address is locked.
uint8_t* PixelBufferGetBaseAddress(PixelBuffer* buffer);
uint32_t PixelBufferGetBytesPerRow(const PixelBuffer* buffer);
uint8_t* PixelBufferGetBaseAddressOfPlane(PixelBuffer* buffer, size_t plane);
uint32_t PixelBufferGetBytesPerRowOfPlane(const PixelBuffer* buffer, size_t plane);
int32_t PixelBufferGetHeightOfPlane(const PixelBuffer* buffer, size_t plane);
int32_t PixelBufferGetWidthOfPlane(const PixelBuffer* buffer, size_t plane);

// Test control: while non-zero, locking answers this status.
void PixelBufferSetLockFailure(PixelBuffer* buffer, int32_t status);

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_PIXEL_BUFFER_H

/*
 * Keeps one picture as a system pixel buffer, as GPU textures, or as both, and turns either form
 * into plain plane pointers, strides and heights. CPU access to the pixel buffer runs lock,
 * GetPlanes, unlock, while CopyPixelBufferFrom takes and drops its own locks. The texture path
 * starts in convertVideoBufferToMTLTexture or SetCVTextures, which fill the TexturesArray, and
 * GetPlanesFromTextures reads that array back. Repacking and read-back write to the same temporary
 * buffer, so the planes one call describes there last only until the next call that uses it.
 * Chroma sizes round up throughout, so odd picture sizes keep their last column and row.
 */
#include "video_engine/system/pixel_buffer_frame.h"

#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/frame_trace.h"
#include "video_engine/system/video_frame.h"

namespace oxe_engine {

namespace gfx = platform::graphics;

namespace {

constexpr int32_t kPbfTraceType = 4;
constexpr int32_t kPbfLevelError = 0;
constexpr int32_t kPbfLevelKeyError = 16;
constexpr int32_t kLumaOnlyBit = 1;

// Halves and rounds up for sizes not below 0: 5 gives 2 + 1 = 3 and 4 gives 2 + 0 = 2. Unlike
// (value + 1) / 2, it cannot overflow at the largest int32_t.
int32_t PbfHalfUp(int32_t value) { return value / 2 + (value & 1); }

// Both variants share one plane layout, so the plane code treats them alike. CopyPixelBufferFrom
// still compares the exact formats first, so it refuses to copy between the two variants.
bool PbfIsNV12(uint32_t format) {
  return format == gfx::kPixelFormatNV12Video || format == gfx::kPixelFormatNV12Full;
}

// Copies `rows` rows of `row_bytes` between planes with their own strides.
void PbfCopyRows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride,
              size_t row_bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // The row index is widened to size_t by the multiplication, so the offset is not computed in
    // 32 bits. With strides 64 and 80, row 2 goes from source byte 160 to target byte 128.
    std::memcpy(dst + r * dst_stride, src + r * src_stride, row_bytes);
  }
}

// Copies one plane of `source` into the same plane of `target` (same format
// and size, already locked). Equal strides copy as one bounded block.
int32_t PbfCopyPlane(gfx::PixelBuffer* target, gfx::PixelBuffer* source, size_t plane,
                  size_t row_bytes) {
  uint8_t* dst = gfx::PixelBufferGetBaseAddressOfPlane(target, plane);
  const uint8_t* src = gfx::PixelBufferGetBaseAddressOfPlane(source, plane);
  const uint32_t dst_stride = gfx::PixelBufferGetBytesPerRowOfPlane(target, plane);
  const uint32_t src_stride = gfx::PixelBufferGetBytesPerRowOfPlane(source, plane);
  const int32_t rows = gfx::PixelBufferGetHeightOfPlane(source, plane);
  // A stride of at least row_bytes keeps each copied row inside its own row in both buffers, and
  // equal heights keep the last row inside both planes. A null base address also ends here, before
  // any pointer arithmetic.
  if (dst == nullptr || src == nullptr || rows != gfx::PixelBufferGetHeightOfPlane(target, plane) ||
      dst_stride < row_bytes || src_stride < row_bytes) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "%s", "memcpy_s failed!");
    return kFrameError;
  }
  // With equal strides the padding after each row is copied too: rows of 50 bytes at stride 64 and
  // 48 rows move 64 x 48 = 3072 bytes in one call. The row-by-row path below leaves the target's
  // padding untouched.
  if (dst_stride == src_stride) {
    const size_t bytes = static_cast<size_t>(src_stride) * rows;
    if (memcpy_s(dst, static_cast<size_t>(dst_stride) * rows, src, bytes) != EOK) {
      OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "%s", "memcpy_s failed!");
      return kFrameError;
    }
    return kFrameOk;
  }
  PbfCopyRows(dst, dst_stride, src, src_stride, row_bytes, rows);
  return kFrameOk;
}

}  // namespace

// The allocation yields null instead of throwing, so the methods that use m_textureArray must test
// it first.
PixelBufferFrame::PixelBufferFrame() : m_textureArray(new (std::nothrow) TexturesArray) {}

// Gives back one reference for each object this frame holds. The texture handles and the upload
// textures are separate sets, each with its own release helper, so a new owned member needs its
// own line here.
PixelBufferFrame::~PixelBufferFrame() {
  gfx::PixelBufferRelease(m_pixelBuffer);
  gfx::TextureCacheRelease(m_textureCache);
  delete[] m_tmpBuffer;
  delete m_textureArray;
  ReleaseCVTextures();
  ReleaseUploadTextures();
  gfx::PixelBufferRelease(m_videoBuffer2PixelBuffer);
  gfx::TextureRefRelease(m_textureRef1);
  gfx::TextureRefRelease(m_textureRef2);
  gfx::TextureRefRelease(m_textureRef3);
}

// Delegating to the default constructor matters: the assignment releases the old members, so they
// must already be null or empty when it runs.
PixelBufferFrame::PixelBufferFrame(const PixelBufferFrame& other) : PixelBufferFrame() {
  *this = other;
}

PixelBufferFrame& PixelBufferFrame::operator=(const PixelBufferFrame& other) {
  // The copy releases this frame's references before taking the other's:
  // copying a frame onto itself must change nothing.
  if (&other == this) {
    return *this;
  }
  // Shares the buffer by taking another reference; pixel data is not copied, so a write through
  // one frame shows in the other.
  SetPixelBuffer(other.m_pixelBuffer);
  if (other.m_textureArray != nullptr) {
    // Allocation is tried again here because this frame's own array may have failed to allocate at
    // construction. If it fails once more, the copy goes on without plane textures.
    if (m_textureArray == nullptr) {
      m_textureArray = new (std::nothrow) TexturesArray;
    }
    if (m_textureArray != nullptr) {
      *m_textureArray = *other.m_textureArray;
    }
  } else if (m_textureArray != nullptr) {
    m_textureArray->Clear();
  }
  m_imageType = other.m_imageType;
  m_width = other.m_width;
  m_height = other.m_height;
  m_rotation = other.m_rotation;
  m_renderTimeMs = other.m_renderTimeMs;
  m_timeStamp = other.m_timeStamp;
  m_timeStampForDelayCount = other.m_timeStampForDelayCount;
  m_curTime = other.m_curTime;
  m_externalTimestamp = other.m_externalTimestamp;
  m_externalTimestampFlag = other.m_externalTimestampFlag;
  // The other frame's handles are retained before this frame's are released. A handle present in
  // both lists would otherwise lose its last reference if only this frame's count kept it alive.
  for (gfx::TextureRef* ref : other.m_textureRefArray) {
    gfx::TextureRefRetain(ref);
  }
  ReleaseCVTextures();
  m_textureRefArray = other.m_textureRefArray;
  return *this;
}

void PixelBufferFrame::SetPixelBuffer(gfx::PixelBuffer* buffer) {
  // Retaining before releasing keeps the buffer alive when the same one is set again: a count of 1
  // goes to 2 and back to 1, not to 0.
  gfx::PixelBufferRetain(buffer);
  gfx::PixelBufferRelease(m_pixelBuffer);
  m_pixelBuffer = buffer;
}

void PixelBufferFrame::SetCVTextures(gfx::TextureRef* const* refs, size_t count) {
  // A null list counts as an empty one, so a call with null refs and count 3 drops the handles
  // held so far instead of reading through null.
  if (refs == nullptr) {
    count = 0;
  }
  // A different count drops all old handles and plane textures first, so no plane from a longer
  // list stays behind. With an equal count the slots are replaced one by one in the loop below.
  if (count != m_textureRefArray.size()) {
    ReleaseCVTextures();
    if (m_textureArray != nullptr) {
      m_textureArray->Clear();
    }
    m_textureRefArray.resize(count, nullptr);
  }
  for (size_t i = 0; i < count; ++i) {
    // The new handle is retained before the slot's old one is released, so passing the same handle
    // again is harmless to its count. After a resize the old slot value is null.
    gfx::TextureRefRetain(refs[i]);
    gfx::TextureRefRelease(m_textureRefArray[i]);
    m_textureRefArray[i] = refs[i];
    if (m_textureArray != nullptr) {
      m_textureArray->SetTexture(gfx::TextureRefGetTexture(refs[i]), static_cast<int32_t>(i));
    }
  }
}

void PixelBufferFrame::ReleaseCVTextures() {
  for (gfx::TextureRef* ref : m_textureRefArray) {
    gfx::TextureRefRelease(ref);
  }
  m_textureRefArray.clear();
}

// Must succeed before GetPlanes, whose plane pointers lead straight into the buffer unless the
// picture was repacked. Each successful lock needs one PixelBufferRefUnlockAddress, made after the
// last use of those pointers.
int32_t PixelBufferFrame::PixelBufferRefLockAddress() {
  const int32_t result = gfx::PixelBufferLockBaseAddress(m_pixelBuffer);
  if (result != gfx::kPixelBufferOk) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "pixelBuffer lock failed res = %d", result);
    return kFrameError;
  }
  return kFrameOk;
}

int32_t PixelBufferFrame::PixelBufferRefUnlockAddress() {
  return gfx::PixelBufferUnlockBaseAddress(m_pixelBuffer) == gfx::kPixelBufferOk ? kFrameOk
                                                                                 : kFrameError;
}

int32_t PixelBufferFrame::CopyPixelBufferFrom(gfx::PixelBuffer* source, int32_t luma_only) {
  if (source == nullptr || m_pixelBuffer == nullptr) {
    return kFrameError;
  }
  const uint32_t format = gfx::PixelBufferGetPixelFormat(source);
  // Format and size are compared before anything is locked, so these early returns have nothing to
  // undo.
  if (format != gfx::PixelBufferGetPixelFormat(m_pixelBuffer) ||
      gfx::PixelBufferGetWidth(source) != gfx::PixelBufferGetWidth(m_pixelBuffer) ||
      gfx::PixelBufferGetHeight(source) != gfx::PixelBufferGetHeight(m_pixelBuffer)) {
    return kFrameError;
  }
  if (!PbfIsNV12(format)) {
    return kFrameOk;
  }
  int32_t status = gfx::PixelBufferLockBaseAddress(source);
  if (status != gfx::kPixelBufferOk) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "pixelBuffer lock failed res = %d", status);
    return kFrameError;
  }
  status = gfx::PixelBufferLockBaseAddress(m_pixelBuffer);
  if (status != gfx::kPixelBufferOk) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "pixelBuffer lock failed res = %d", status);
    // The source is already locked at this point, so it must be unlocked before leaving; otherwise
    // its lock would stay held.
    gfx::PixelBufferUnlockBaseAddress(source);
    return kFrameError;
  }
  const int32_t width = gfx::PixelBufferGetWidth(source);
  int32_t result = PbfCopyPlane(m_pixelBuffer, source, 0, static_cast<size_t>(width));
  // Only bit 0 is tested, so 1 and 3 skip the chroma plane while 0 and 2 copy it. A failed luma
  // copy skips it as well.
  if (result == kFrameOk && (luma_only & kLumaOnlyBit) == 0) {
    // Each chroma sample pair takes two bytes and covers two pixels, rounded up: width 5 gives 2 x
    // 3 = 6 bytes per row.
    result = PbfCopyPlane(m_pixelBuffer, source, 1, 2 * static_cast<size_t>(PbfHalfUp(width)));
  }
  // Reached after a failed plane copy too, so both locks are dropped whatever the result.
  gfx::PixelBufferUnlockBaseAddress(m_pixelBuffer);
  gfx::PixelBufferUnlockBaseAddress(source);
  return result;
}

int32_t PixelBufferFrame::verifyAndAllocateTmpBuffer(int32_t length) {
  if (length <= 0) {
    return kFrameError;
  }
  // A reused buffer keeps its old contents; only a new one is zeroed. The length must match
  // exactly, so a smaller picture also causes a new allocation, which ends the life of planes
  // described in the old buffer.
  if (m_tmpBuffer != nullptr && m_tmpBufferLength == length) {
    return kFrameOk;
  }
  delete[] m_tmpBuffer;
  // The length is cleared before allocating so that a failure leaves a null buffer with length 0,
  // not a stale size.
  m_tmpBufferLength = 0;
  m_tmpBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
  if (m_tmpBuffer == nullptr) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelError, "%s", "m_tmpBuffer is NULL");
    return kFrameError;
  }
  std::memset(m_tmpBuffer, 0, static_cast<size_t>(length));
  m_tmpBufferLength = length;
  return kFrameOk;
}

int32_t PixelBufferFrame::GetPlanes(FramePlanes* out, bool pack) {
  if (out == nullptr || m_pixelBuffer == nullptr) {
    return kFrameError;
  }
  // The format picks the plane layout. On each failure path, here and in the two planar helpers,
  // `out` keeps its earlier contents.
  const uint32_t format = gfx::PixelBufferGetPixelFormat(m_pixelBuffer);
  if (format == gfx::kPixelFormatI420) {
    return GetPlanesI420(out, pack);
  }
  if (PbfIsNV12(format)) {
    return GetPlanesNV12(out, pack);
  }
  // `pack` has no effect for this format: the rows are described with the buffer's own stride,
  // padding included, so callers must step by stride and not by width.
  if (format == gfx::kPixelFormatBGRA) {
    uint8_t* base = gfx::PixelBufferGetBaseAddress(m_pixelBuffer);
    if (base == nullptr) {
      return kFrameError;
    }
    *out = FramePlanes();
    out->plane[0] = base;
    out->stride[0] = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRow(m_pixelBuffer));
    // The buffer's own height: a frame height larger than the buffer would
    // describe rows that do not exist.
    out->height[0] = gfx::PixelBufferGetHeight(m_pixelBuffer);
    out->count = 1;
    return kFrameOk;
  }
  return kFrameError;
}

int32_t PixelBufferFrame::GetPlanesI420(FramePlanes* out, bool pack) {
  FramePlanes planes;
  for (size_t p = 0; p < 3; ++p) {
    planes.plane[p] = gfx::PixelBufferGetBaseAddressOfPlane(m_pixelBuffer, p);
    planes.stride[p] = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(m_pixelBuffer, p));
    planes.height[p] = gfx::PixelBufferGetHeightOfPlane(m_pixelBuffer, p);
    if (planes.plane[p] == nullptr) {
      return kFrameError;  // not locked
    }
  }
  planes.count = 3;
  const int32_t width = gfx::PixelBufferGetWidth(m_pixelBuffer);
  const int32_t height = gfx::PixelBufferGetHeight(m_pixelBuffer);
  // For a 5 x 3 picture cw is 3, ch is 2, luma is 15 and chroma is 6. Packed, U then starts at
  // byte 15, V at byte 21, and the block ends at 27.
  const int32_t cw = PbfHalfUp(width);
  const int32_t ch = PbfHalfUp(height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  // Packed means one block with rows exactly as wide as the picture.
  const bool packed = planes.stride[0] == width && planes.stride[1] == cw &&
                      planes.stride[2] == cw && planes.plane[1] == planes.plane[0] + luma &&
                      planes.plane[2] == planes.plane[1] + chroma;
  // The planes returned here point into the pixel buffer itself and hold only while it stays
  // locked. The repacked planes below are in m_tmpBuffer and outlast the unlock.
  if (!pack || packed) {
    *out = planes;
    return kFrameOk;
  }
  if (verifyAndAllocateTmpBuffer(static_cast<int32_t>(luma + 2 * chroma)) != kFrameOk) {
    return kFrameError;
  }
  uint8_t* dst = m_tmpBuffer;
  PbfCopyRows(dst, width, planes.plane[0], planes.stride[0], width, height);
  PbfCopyRows(dst + luma, cw, planes.plane[1], planes.stride[1], cw, ch);
  PbfCopyRows(dst + luma + chroma, cw, planes.plane[2], planes.stride[2], cw, ch);
  *out = FramePlanes();
  out->plane[0] = dst;
  out->plane[1] = dst + luma;
  out->plane[2] = dst + luma + chroma;
  out->stride[0] = width;
  out->stride[1] = cw;
  out->stride[2] = cw;
  out->height[0] = height;
  out->height[1] = ch;
  out->height[2] = ch;
  out->count = 3;
  return kFrameOk;
}

int32_t PixelBufferFrame::GetPlanesNV12(FramePlanes* out, bool pack) {
  FramePlanes planes;
  for (size_t p = 0; p < 2; ++p) {
    planes.plane[p] = gfx::PixelBufferGetBaseAddressOfPlane(m_pixelBuffer, p);
    planes.stride[p] = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(m_pixelBuffer, p));
    planes.height[p] = gfx::PixelBufferGetHeightOfPlane(m_pixelBuffer, p);
    if (planes.plane[p] == nullptr) {
      return kFrameError;
    }
  }
  planes.count = 2;
  const int32_t width = gfx::PixelBufferGetWidth(m_pixelBuffer);
  const int32_t height = gfx::PixelBufferGetHeight(m_pixelBuffer);
  // The interleaved row is 2 x cw bytes, which exceeds the width when it is odd: width 5 gives 6.
  // A packed picture of that width therefore has strides 5 and 6, and the packed test must come
  // before the equal-stride test below.
  const int32_t uv_row = 2 * PbfHalfUp(width);
  const int32_t ch = PbfHalfUp(height);
  const size_t luma = static_cast<size_t>(width) * height;
  const bool packed = planes.stride[0] == width && planes.stride[1] == uv_row &&
                      planes.plane[1] == planes.plane[0] + luma;
  if (!pack || packed) {
    *out = planes;
    return kFrameOk;
  }
  if (planes.stride[0] != planes.stride[1]) {
    return kFrameError;
  }
  const size_t uv = static_cast<size_t>(uv_row) * ch;
  if (verifyAndAllocateTmpBuffer(static_cast<int32_t>(luma + uv)) != kFrameOk) {
    return kFrameError;
  }
  PbfCopyRows(m_tmpBuffer, width, planes.plane[0], planes.stride[0], width, height);
  PbfCopyRows(m_tmpBuffer + luma, uv_row, planes.plane[1], planes.stride[1], uv_row, ch);
  *out = FramePlanes();
  out->plane[0] = m_tmpBuffer;
  out->plane[1] = m_tmpBuffer + luma;
  out->stride[0] = width;
  out->stride[1] = uv_row;
  out->height[0] = height;
  out->height[1] = ch;
  out->count = 2;
  return kFrameOk;
}

int32_t PixelBufferFrame::GetPlanesFromTextures(FramePlanes* out) {
  if (out == nullptr || (m_imageType != kRawTypeNV12 && m_imageType != kRawTypeI420) ||
      m_textureArray == nullptr) {
    return kFrameError;
  }
  uint32_t needed = 0;
  if (m_width <= 0 || m_height <= 0 ||
      CalcI420BufferSize(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height),
                         &needed) != kFrameOk) {
    return kFrameError;
  }
  // NV12 and I420 take the same number of bytes, so one size serves both: 5 x 3 needs 15 + 6 x 2 =
  // 27 bytes as NV12 and 15 + 6 + 6 = 27 as I420.
  const int32_t planes = m_imageType == kRawTypeNV12 ? 2 : 3;
  for (int32_t p = 0; p < planes; ++p) {
    // All plane textures are checked before the temporary buffer is touched, so a missing one
    // leaves earlier contents in place.
    if (m_textureArray->GetTexture(p) == nullptr) {
      return kFrameError;
    }
  }
  if (verifyAndAllocateTmpBuffer(static_cast<int32_t>(needed)) != kFrameOk) {
    return kFrameError;
  }
  const int32_t cw = PbfHalfUp(m_width);
  const int32_t ch = PbfHalfUp(m_height);
  const size_t luma = static_cast<size_t>(m_width) * m_height;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  if (gfx::GpuTextureGetBytes(m_textureArray->GetTexture(0), m_tmpBuffer,
                              static_cast<uint32_t>(m_width), 0, 0, m_width,
                              m_height) != gfx::kGpuOk) {
    return kFrameError;
  }
  // The description is built locally and handed over only after each plane has been read, so a
  // failed read leaves `out` unchanged.
  FramePlanes result;
  result.plane[0] = m_tmpBuffer;
  result.stride[0] = m_width;
  result.height[0] = m_height;
  result.plane[1] = m_tmpBuffer + luma;
  result.height[1] = ch;
  if (m_imageType == kRawTypeNV12) {
    // Two samples per texel: a row of cw texels is 2 x cw bytes.
    if (gfx::GpuTextureGetBytes(m_textureArray->GetTexture(1), m_tmpBuffer + luma,
                                static_cast<uint32_t>(2 * cw), 0, 0, cw, ch) != gfx::kGpuOk) {
      return kFrameError;
    }
    result.stride[1] = 2 * cw;
    result.count = 2;
  } else {
    for (int32_t p = 1; p < 3; ++p) {
      // Plane 1 lands at luma + 0 and plane 2 at luma + chroma, the same packed layout that
      // GetPlanesI420 produces.
      if (gfx::GpuTextureGetBytes(m_textureArray->GetTexture(p),
                                  m_tmpBuffer + luma + (p - 1) * chroma, static_cast<uint32_t>(cw),
                                  0, 0, cw, ch) != gfx::kGpuOk) {
        return kFrameError;
      }
    }
    result.plane[2] = m_tmpBuffer + luma + chroma;
    result.stride[1] = cw;
    result.stride[2] = cw;
    result.height[2] = ch;
    result.count = 3;
  }
  *out = result;
  return kFrameOk;
}

void PixelBufferFrame::ReleaseUploadTextures() {
  for (gfx::GpuTexture** texture : {&m_texture1, &m_texture2, &m_texture3}) {
    // Marking the contents as disposable has to come before the release, while this frame still
    // holds its reference to the texture.
    gfx::GpuTextureSetPurgeableEmpty(*texture);
    gfx::GpuTextureRelease(*texture);
    *texture = nullptr;
  }
}

int32_t PixelBufferFrame::RemakeUploadTextures(int32_t width, int32_t height,
                                               int32_t target_type) {
  // The old textures go before new ones are made, so two full sets are not held by this frame at
  // once. It also means a failure leaves no usable older set.
  ReleaseUploadTextures();
  gfx::GpuDevice* device = gfx::GpuDeviceShared();
  const int32_t cw = PbfHalfUp(width);
  const int32_t ch = PbfHalfUp(height);
  m_texture1 = gfx::GpuTextureCreate(device, width, height, 1, "textureY");
  m_texture2 = gfx::GpuTextureCreate(device, cw, ch, 1, "textureU");
  m_texture3 = gfx::GpuTextureCreate(device, cw, ch, 1, "textureV");
  if (m_texture1 == nullptr || m_texture2 == nullptr || m_texture3 == nullptr) {
    // Without textures the recorded size must not claim any: the next call
    // tries again.
    ReleaseUploadTextures();
    m_textureType = kTextureTypeUnset;
    m_textureWidth = 0;
    m_textureHeight = 0;
    return kFrameError;
  }
  m_textureType = target_type;
  m_textureWidth = width;
  m_textureHeight = height;
  return kFrameOk;
}

int32_t PixelBufferFrame::convertVideoBufferToMTLTexture(const uint8_t* data,
                                                         uint32_t data_length,
                                                         int32_t source_type, int32_t width,
                                                         int32_t height, int32_t target_type) {
  if (data == nullptr) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "%s", "normalBuffer is nullptr");
    return kFrameError;
  }
  if (width <= 0 || height <= 0) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "param is wrong ,width = %d, height = %d",
                     width, height);
    return kFrameError;
  }
  // Pixels are uploaded only from I420 to I420. The length check depends on this, so for other
  // type pairs `data` only has to be non-null and is never read.
  const bool upload = source_type == kRawTypeI420 && target_type == kRawTypeI420;
  uint32_t needed = 0;
  if (upload && (CalcI420BufferSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    &needed) != kFrameOk ||
                 data_length < needed)) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError,
                     "param is wrong ,width = %d, height = %d, length = %u", width, height,
                     data_length);
    return kFrameError;
  }
  // Testing m_texture1 alone is enough, because RemakeUploadTextures leaves either all three
  // textures or none. Frames of unchanged size and type reuse the same textures.
  if (width != m_textureWidth || height != m_textureHeight || target_type != m_textureType ||
      m_texture1 == nullptr) {
    if (RemakeUploadTextures(width, height, target_type) != kFrameOk) {
      OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError, "%s", "texture create failed, no device");
      return kFrameError;
    }
  }
  m_imageType = target_type;
  m_width = width;
  m_height = height;
  if (!upload) {
    OXEV_FRAME_TRACE(kPbfTraceType, kPbfLevelKeyError,
                     "current only support i420 to other pixel buffer, sourceImageType = %d, "
                     "dstType = %d",
                     source_type, target_type);
    return kFrameOk;
  }
  if (m_textureArray == nullptr) {
    return kFrameError;
  }
  const int32_t cw = PbfHalfUp(width);
  const int32_t ch = PbfHalfUp(height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  // The three planes are read back to back from `data`: for 5 x 3, Y at 0, U at 15 and V at 21.
  // The first failing upload stops the chain.
  if (gfx::GpuTextureReplaceRegion(m_texture1, 0, 0, width, height, data,
                                   static_cast<uint32_t>(width)) != gfx::kGpuOk ||
      gfx::GpuTextureReplaceRegion(m_texture2, 0, 0, cw, ch, data + luma,
                                   static_cast<uint32_t>(cw)) != gfx::kGpuOk ||
      gfx::GpuTextureReplaceRegion(m_texture3, 0, 0, cw, ch, data + luma + chroma,
                                   static_cast<uint32_t>(cw)) != gfx::kGpuOk) {
    return kFrameError;
  }
  // The array is refilled only after all three uploads succeed, in Y, U, V order, which is the
  // index order GetPlanesFromTextures reads.
  m_textureArray->Clear();
  m_textureArray->SetTexture(m_texture1, 0);
  m_textureArray->SetTexture(m_texture2, 1);
  m_textureArray->SetTexture(m_texture3, 2);
  return kFrameOk;
}

}  // namespace oxe_engine

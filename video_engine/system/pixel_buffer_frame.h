// A picture held in a system pixel buffer, together with the GPU textures
// made from it (a list of texture handles and a TexturesArray of up to three
// plane textures), its time stamps and rotation, and a temporary buffer used
// when its planes must be repacked or read back.
//
// A plain value record owned by whoever holds it: it retains every platform
// object it refers to and releases them when destroyed or overwritten.
// Copies share the pixel buffer and textures (by reference), never the
// temporary buffer or the frame's own upload textures.
//
// No lock: a frame belongs to one thread at a time.
#ifndef VIDEO_ENGINE_SYSTEM_PIXEL_BUFFER_FRAME_H
#define VIDEO_ENGINE_SYSTEM_PIXEL_BUFFER_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/textures_array.h"

namespace oxe_engine {

// Texture format of a frame that has no upload textures yet.
constexpr int32_t kTextureTypeUnset = 99;

// Plane description filled by GetPlanes and GetPlanesFromTextures.
// I420: planes Y, U, V; NV12: Y and interleaved UV; BGRA: one plane (base
// address, bytes per row, height). Strides are bytes per row.
struct FramePlanes {
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t stride[3] = {0, 0, 0};
  int32_t height[3] = {0, 0, 0};
  int32_t count = 0;
};

class PixelBufferFrame {
 public:
  PixelBufferFrame();
  ~PixelBufferFrame();
  PixelBufferFrame(const PixelBufferFrame& other);
  PixelBufferFrame& operator=(const PixelBufferFrame& other);

  // Releases the old pixel buffer, stores and retains the new one (null
  // allowed).
  void SetPixelBuffer(platform::graphics::PixelBuffer* buffer);
  // Replaces the texture handles with `count` new ones (each retained) and
  // puts their textures in the TexturesArray at the same plane index.
  void SetCVTextures(platform::graphics::TextureRef* const* refs, size_t count);
  // Releases every texture handle and empties the list.
  void ReleaseCVTextures();

  // Lock and unlock the pixel buffer's base address: 0, or -1 (traced) when
  // there is no pixel buffer or the lock fails.
  int32_t PixelBufferRefLockAddress();
  int32_t PixelBufferRefUnlockAddress();

  // Copies an NV12 source's luma plane, and its chroma plane unless bit 0 of
  // `luma_only` is set, into this frame's pixel buffer. -1 for a null source
  // or one whose format or size differs from this frame's buffer, a failed
  // lock or copy; 0 (nothing copied) for formats other than NV12.
  int32_t CopyPixelBufferFrom(platform::graphics::PixelBuffer* source, int32_t luma_only);
  // Describes the locked pixel buffer's planes. With `pack`, planar pictures
  // whose planes are not already one packed block are packed into the
  // temporary buffer and described there. -1 without buffer or lock, for an
  // unknown format, or for NV12 planes of different strides that need
  // packing.
  int32_t GetPlanes(FramePlanes* out, bool pack);
  // Reads the picture back from the TexturesArray into the temporary buffer
  // (raw types I420 and NV12 only) and describes it. -1 for another type, a
  // missing texture or one too small for the frame's size.
  int32_t GetPlanesFromTextures(FramePlanes* out);
  // Uploads a packed I420 picture of width x height from `data` (of
  // `data_length` bytes) into the frame's three textures, remade when the
  // size or target type changed. Types other than I420 are only recorded.
  // -1 for null data, a size not above 0, data shorter than the picture, or
  // no GPU device to make textures on.
  int32_t convertVideoBufferToMTLTexture(const uint8_t* data, uint32_t data_length,
                                         int32_t source_type, int32_t width, int32_t height,
                                         int32_t target_type);

  platform::graphics::PixelBuffer* m_pixelBuffer = nullptr;
  std::vector<platform::graphics::TextureRef*> m_textureRefArray;
  int32_t m_imageType = 11;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int64_t m_renderTimeMs = 0;
  int64_t m_timeStamp = 0;
  uint64_t m_externalTimestamp = 0;
  bool m_externalTimestampFlag = false;
  int32_t m_rotation = 0;
  TexturesArray* m_textureArray = nullptr;  // owned; null when allocation failed
  int64_t m_timeStampForDelayCount = 0;
  int64_t m_curTime = 0;
  uint8_t* m_tmpBuffer = nullptr;  // owned
  int32_t m_tmpBufferLength = 0;
  platform::graphics::PixelBuffer* m_videoBuffer2PixelBuffer = nullptr;  // owned reference
  platform::graphics::TextureRef* m_textureRef1 = nullptr;               // owned references
  platform::graphics::TextureRef* m_textureRef2 = nullptr;
  platform::graphics::TextureRef* m_textureRef3 = nullptr;
  platform::graphics::GpuTexture* m_texture1 = nullptr;  // Y
  platform::graphics::GpuTexture* m_texture2 = nullptr;  // U
  platform::graphics::GpuTexture* m_texture3 = nullptr;  // V
  int32_t m_textureType = kTextureTypeUnset;
  int32_t m_textureWidth = 0;
  int32_t m_textureHeight = 0;
  platform::graphics::TextureCache* m_textureCache = nullptr;  // owned reference

 private:
  // Makes the temporary buffer exactly `length` bytes (reused when it
  // already is); -1 (traced) when the allocation fails.
  int32_t verifyAndAllocateTmpBuffer(int32_t length);
  int32_t GetPlanesI420(FramePlanes* out, bool pack);
  int32_t GetPlanesNV12(FramePlanes* out, bool pack);
  int32_t RemakeUploadTextures(int32_t width, int32_t height, int32_t target_type);
  void ReleaseUploadTextures();
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_PIXEL_BUFFER_FRAME_H

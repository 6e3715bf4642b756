// Up to three plane textures of one picture (Y, U, V or Y, UV), each held
// with a reference, and the number of planes in use. A frame in a pixel
// buffer carries one set for the renderers and the encoders that read it.
// No lock: it belongs to its frame's holder.
#ifndef VIDEO_ENGINE_SYSTEM_TEXTURES_ARRAY_H
#define VIDEO_ENGINE_SYSTEM_TEXTURES_ARRAY_H

#include <cstdint>

#include "platform/graphics/gpu_texture.h"

namespace oxe_engine {

constexpr int32_t kMaxTexturePlanes = 3;

class TexturesArray {
 public:
  TexturesArray() = default;
  ~TexturesArray();
  // Copies take a reference on each texture and copy the count.
  TexturesArray(const TexturesArray& other);
  TexturesArray& operator=(const TexturesArray& other);

  // Stores the texture (retaining it, releasing the one it replaces) for
  // planes 0 to 2 and raises the plane count to plane + 1 when lower; other
  // planes are ignored.
  void SetTexture(platform::graphics::GpuTexture* texture, int32_t plane);
  // The texture of planes 0 to 2, null otherwise.
  platform::graphics::GpuTexture* GetTexture(int32_t plane) const;
  // Releases the three textures; the count becomes 0.
  void Clear();
  int32_t PlaneCount() const { return plane_count_; }

 private:
  platform::graphics::GpuTexture* textures_[kMaxTexturePlanes] = {nullptr, nullptr, nullptr};
  int32_t plane_count_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_TEXTURES_ARRAY_H

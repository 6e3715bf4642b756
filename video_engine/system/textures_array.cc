/*
 * Holds up to three texture references and the number of planes in use; copying, replacing and
 * clearing all go through the same retain and release calls, so each stored pointer owns one
 * reference.
 */
#include "video_engine/system/textures_array.h"

namespace oxe_engine {

namespace gfx = platform::graphics;

TexturesArray::~TexturesArray() { Clear(); }

// Assignment releases the old slots, so it needs the null values the member initializers have
// already put there.
TexturesArray::TexturesArray(const TexturesArray& other) { *this = other; }

TexturesArray& TexturesArray::operator=(const TexturesArray& other) {
  if (&other == this) {
    return *this;
  }
  for (int32_t p = 0; p < kMaxTexturePlanes; ++p) {
    // Retain comes before release: if both sets hold the same texture, releasing first could drop
    // its last reference.
    gfx::GpuTextureRetain(other.textures_[p]);
    gfx::GpuTextureRelease(textures_[p]);
    textures_[p] = other.textures_[p];
  }
  plane_count_ = other.plane_count_;
  return *this;
}

void TexturesArray::SetTexture(gfx::GpuTexture* texture, int32_t plane) {
  if (plane < 0 || plane >= kMaxTexturePlanes) {
    return;
  }
  gfx::GpuTextureRetain(texture);
  gfx::GpuTextureRelease(textures_[plane]);
  textures_[plane] = texture;
  // The count only grows here: setting plane 2 alone gives 3, with planes 0 and 1 still null.
  if (plane_count_ < plane + 1) {
    plane_count_ = plane + 1;
  }
}

gfx::GpuTexture* TexturesArray::GetTexture(int32_t plane) const {
  if (plane < 0 || plane >= kMaxTexturePlanes) {
    return nullptr;
  }
  return textures_[plane];
}

void TexturesArray::Clear() {
  for (auto& texture : textures_) {
    gfx::GpuTextureRelease(texture);
    texture = nullptr;
  }
  plane_count_ = 0;
}

}  // namespace oxe_engine

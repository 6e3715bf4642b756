#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

int32_t VideoRenderCallback::DisplayImage(uint32_t streamId, const RenderImage* image) {
  if (image == nullptr) return kRenderError;
  // Texture images have no drawing path on this platform.
  if (image->textureFlag != 0) return kRenderOk;
  return DisplayImage(streamId, image->data, image->width, image->height);
}

int32_t VideoRenderCallback::DisplayYuvImage(uint32_t streamId, const RenderImage* image) {
  if (image == nullptr) return kRenderError;
  if (image->textureFlag != 0) return kRenderOk;
  return DisplayYuvImage(streamId, image->data, image->width, image->height);
}

}  // namespace oxe_engine

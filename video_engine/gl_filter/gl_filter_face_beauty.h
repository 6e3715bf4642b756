// The camera's GL beauty filter: smooths and lightens the skin in the luma
// plane of an NV12 frame, weighted per pixel by the skin-tone table looked
// up with the pixel's chroma, and writes (luma, U, V, 1) into an RGBA
// framebuffer for the packing filter that follows it. Where the table says
// 0 (grey and other non-skin colours) the luma is left exactly as it came.
//
// Samplers, in order: "inputImageTexture" (luma), "inputImageTexture1"
// (chroma: U in luminance, V in alpha) and "EllipseMap" (the table). The
// levels are fixed at construction: soft light -0.47, smoothing 0.0,
// brightness 0.5 (no change of brightness).
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FILTER_FACE_BEAUTY_H
#define VIDEO_ENGINE_GL_FILTER_GL_FILTER_FACE_BEAUTY_H

#include <cstdint>

#include "video_engine/gl_filter/gl_filter.h"

namespace oxe_engine {

class GLFilterFaceBeauty : public GLFilter {
 public:
  GLFilterFaceBeauty();
  ~GLFilterFaceBeauty() override = default;

  const char* filterName() const override { return "FaceBeauty"; }

  // Queues params = (1 - 0.6a, 1 - 0.3a, 0.1 + 0.3b, 0.1 + 0.3b) for
  // smoothing level a and soft-light level b.
  void setParams(float smoothing, float soft_light);
  // Queues singleStepOffset = (2 / w, 2 / h) and logs it.
  void setTexelSize(float w, float h);

  float softLightLevel() const { return soft_light_; }
  float smoothingLevel() const { return smoothing_; }
  float brightnessLevel() const { return brightness_; }
  // Uniform locations, -1 until the set-up ran on the GL thread.
  int32_t paramsLocation() const { return params_location_; }
  int32_t brightnessLocation() const { return brightness_location_; }
  int32_t singleStepOffsetLocation() const { return step_location_; }

 protected:
  void onInitialized() override;
  void init_task() override;

 private:
  const float soft_light_ = -0.47f;
  const float smoothing_ = 0.0f;
  const float brightness_ = 0.5f;
  int32_t params_location_ = -1;
  int32_t brightness_location_ = -1;
  int32_t step_location_ = -1;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FILTER_FACE_BEAUTY_H

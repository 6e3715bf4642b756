// The camera's GL packing filter: turns a (luma, U, V) picture in an RGBA
// framebuffer into the exact bytes of an NV12 frame in another RGBA
// framebuffer of the same size, so that a plain RGBA read-back of its first
// width x height x 3 / 2 bytes (GL row order, bottom row first) is the NV12
// frame: luma plane, then interleaved U, V. One sampler,
// "inputImageTexture"; uniforms "uWidth" and "uHeight" hold the size.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FILTER_RGBA2NV12_H
#define VIDEO_ENGINE_GL_FILTER_GL_FILTER_RGBA2NV12_H

#include <cstdint>

#include "video_engine/gl_filter/gl_filter.h"

namespace oxe_engine {

class GLFilterRGBA2NV12 : public GLFilter {
 public:
  GLFilterRGBA2NV12();
  ~GLFilterRGBA2NV12() override = default;

  const char* filterName() const override { return "RGBA2NV12"; }

  // Uniform locations, -1 until the set-up ran on the GL thread.
  int32_t widthLocation() const { return width_location_; }
  int32_t heightLocation() const { return height_location_; }

 protected:
  void onInitialized() override;
  void init_task() override;

 private:
  int32_t width_location_ = -1;
  int32_t height_location_ = -1;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FILTER_RGBA2NV12_H

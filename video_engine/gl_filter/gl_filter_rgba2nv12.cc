/*
 * Sets up the packing shader, which needs the picture size as two float uniforms. Initialisation
 * queues a task behind the program build; it looks up the locations and queues the sizes.
 */
#include "video_engine/gl_filter/gl_filter_rgba2nv12.h"

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/gl_filter/gl_shaders.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

GLFilterRGBA2NV12::GLFilterRGBA2NV12() : GLFilter(kGLNV12VertexShader, kGLNV12FragmentShader) {}

void GLFilterRGBA2NV12::onInitialized() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLFilterRGBA2NV12::onInitialized()");
  GLFilter::onInitialized();
  runOnDraw(NewTask(SET_INIT_NV12_TASK));
}

void GLFilterRGBA2NV12::init_task() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLFilterRGBA2NV12::init_task()");
  width_location_ = uniformLocation("uWidth");
  height_location_ = uniformLocation("uHeight");
  // Queued from within a running task, both values are applied in the same pass, ahead of the
  // first draw.
  setFloat(width_location_, static_cast<float>(width()));
  setFloat(height_location_, static_cast<float>(height()));
}

}  // namespace oxe_engine

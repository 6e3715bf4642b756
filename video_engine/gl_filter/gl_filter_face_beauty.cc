/*
 * Sets up the beauty shader's samplers and uniforms. Construction only registers sampler names;
 * initialisation queues a task that runs after the program build, since uniform locations exist
 * only in a built program. That task looks them up and queues the values through the setters.
 */
#include "video_engine/gl_filter/gl_filter_face_beauty.h"

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/gl_filter/gl_shaders.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

GLFilterFaceBeauty::GLFilterFaceBeauty()
    : GLFilter(kGLDefaultVertexShader, kGLBeautyFragmentShader) {
  addSamplerName("inputImageTexture1");
  addSamplerName("EllipseMap");
}

void GLFilterFaceBeauty::onInitialized() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLFilterFaceBeauty::onInitialized()");
  GLFilter::onInitialized();
  runOnDraw(NewTask(SET_INIT_BEAUTY_TASK));
}

void GLFilterFaceBeauty::init_task() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLFilterFaceBeauty::init_task()");
  params_location_ = uniformLocation("params");
  brightness_location_ = uniformLocation("brightness");
  step_location_ = uniformLocation("singleStepOffset");
  // These values are queued while a task runs, so they reach the program in the same pass, before
  // the first draw.
  setParams(smoothing_, soft_light_);
  // The level is centred on 0.5, so 0.5 gives an offset of 0.
  setFloat(brightness_location_, (brightness_ - 0.5f) * 0.6f);
  setTexelSize(static_cast<float>(width()), static_cast<float>(height()));
}

void GLFilterFaceBeauty::setParams(float smoothing, float soft_light) {
  // With smoothing 0 and soft light -0.47 this gives (1, 1, -0.041, -0.041).
  const float params[4] = {1.0f - 0.6f * smoothing, 1.0f - 0.3f * smoothing,
                           0.1f + 0.3f * soft_light, 0.1f + 0.3f * soft_light};
  setFloatVec4(params_location_, params);
}

void GLFilterFaceBeauty::setTexelSize(float w, float h) {
  const float step[2] = {2.0f / w, 2.0f / h};
  setFloatVec2(step_location_, step);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLFilterFaceBeauty::setTexelSize() w = %f, h = %f", w, h);
}

}  // namespace oxe_engine

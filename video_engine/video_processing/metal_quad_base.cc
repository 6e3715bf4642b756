/*
 * Holds the geometry and GPU objects for drawing one quad of four vertices. The setters store a
 * value and raise a dirty flag; a subclass takes that flag, recomputes the texture coordinates
 * from a rotation table, crop and mirror, replaces both coordinate buffers and lets PrepareDraw
 * put them into the draw. The constructor makes no GPU object, so a subclass has to set its
 * function names and then call CreateRenderPipelineState itself.
 */
#include "video_engine/video_processing/metal_quad_base.h"

#include <cstring>

#include "video_engine/system/trace.h"
#include "video_engine/video_processing/metal_gpu_context.h"

namespace oxe_engine {

namespace {

using platform::graphics::GpuParamBuffer;

// The pairs belong to the top left, top right, bottom left and bottom right vertices. With 90, the
// top left vertex samples (0, 1), the bottom left of the source, so the picture appears turned
// clockwise.
constexpr float kQuadRotation0[kQuadCoordCount] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr float kQuadRotation90[kQuadCoordCount] = {0, 1, 0, 0, 1, 1, 1, 0};
constexpr float kQuadRotation180[kQuadCoordCount] = {1, 1, 0, 1, 1, 0, 0, 0};
constexpr float kQuadRotation270[kQuadCoordCount] = {1, 0, 1, 1, 0, 0, 0, 1};

// Releases the old buffer first and overwrites the slot even on failure, so no released pointer
// stays behind.
int32_t RemakeCoordBuffer(GpuParamBuffer** slot, const float* coords) {
  platform::graphics::GpuParamBufferRelease(*slot);
  *slot = platform::graphics::GpuParamBufferCreate(MetalGpuContext::Device(), coords,
                                                   kQuadCoordCount * sizeof(float));
  return *slot != nullptr ? kMetalQuadOk : kMetalQuadNotAvailable;
}

}  // namespace

MetalQuadBase::MetalQuadBase(int32_t rotation, double width, double height)
    : displayRotation_(rotation),
      frameRotation_(rotation),
      outputWidth_(width),
      outputHeight_(height),
      viewportWidth_(width),
      viewportHeight_(height) {
  std::memcpy(textureCoords_, kQuadRotation0, sizeof(textureCoords_));
}

MetalQuadBase::~MetalQuadBase() {
  platform::graphics::GpuDrawPipelineRelease(pipelineState_);
  platform::graphics::GpuParamBufferRelease(vertexBuffer_);
  platform::graphics::GpuParamBufferRelease(textureCoordBuffer_);
}

void MetalQuadBase::SetMirror(uint8_t mirror) {
  if (mirror_ == mirror) return;
  mirror_ = mirror;
  MarkCoordsDirty();
}

void MetalQuadBase::SetRotation(int32_t displayRotation, int32_t frameRotation) {
  if (displayRotation_ == displayRotation && frameRotation_ == frameRotation) return;
  displayRotation_ = displayRotation;
  frameRotation_ = frameRotation;
  MarkCoordsDirty();
}

void MetalQuadBase::SetDisplayMode(int32_t mode) {
  if (displayMode_ == mode) return;
  displayMode_ = mode;
  MarkCoordsDirty();
}

int32_t MetalQuadBase::CreateRenderPipelineState(platform::graphics::GpuImageFormat format) {
  platform::graphics::GpuDrawPipelineRelease(pipelineState_);
  // Cleared at once so that HasPipeline and the destructor do not see the released pipeline when
  // creation is skipped or fails.
  pipelineState_ = nullptr;
  // Traced as it stands when there is no device; otherwise the buffer is handed to the creation
  // call for its message.
  char error[128] = "no device";
  platform::graphics::GpuDevice* device = MetalGpuContext::Device();
  if (device != nullptr) {
    pipelineState_ = platform::graphics::GpuDrawPipelineCreate(
        device, MetalGpuContext::Function(vertexFunctionName_.c_str()),
        MetalGpuContext::Function(fragmentFunctionName_.c_str()), format, error, sizeof(error));
  }
  if (pipelineState_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0,
               "create newRenderPipelineStateWithDescriptor failed:%s", error);
    return kMetalQuadNotAvailable;
  }
  return kMetalQuadOk;
}

int32_t MetalQuadBase::UpdateVertexCoordBuffer() {
  return RemakeCoordBuffer(&vertexBuffer_, vertexPositions_);
}

int32_t MetalQuadBase::UpdateTextureCoordBuffer() {
  return RemakeCoordBuffer(&textureCoordBuffer_, textureCoords_);
}

const float* MetalQuadBase::GetRotationVertices(int32_t rotation) {
  switch (rotation) {
    case 90:
      return kQuadRotation90;
    case 180:
      return kQuadRotation180;
    case 270:
      return kQuadRotation270;
    default:
      return kQuadRotation0;
  }
}

void MetalQuadBase::ApplyMirror() {
  if (mirror_ == 0) return;
  // After a quarter turn the texture's y runs along the screen's horizontal, so flipping y is what
  // swaps left and right there.
  const int first = (frameRotation_ == 90 || frameRotation_ == 270) ? 1 : 0;
  for (int i = first; i < kQuadCoordCount; i += 2) textureCoords_[i] = 1.0f - textureCoords_[i];
}

void MetalQuadBase::SetTextureCropMargin(float margin, bool xAxis) {
  for (int i = xAxis ? 0 : 1; i < kQuadCoordCount; i += 2) {
    // Expects coordinates of exactly 0 or 1: a margin of 0.125 gives 0.125 and 0.875.
    textureCoords_[i] = textureCoords_[i] == 0.0f ? margin : 1.0f - margin;
  }
}

void MetalQuadBase::PrepareDraw(platform::graphics::GpuDrawRun* run) const {
  run->pipeline = pipelineState_;
  run->vertex_buffers[0].buffer = vertexBuffer_;
  run->vertex_buffers[1].buffer = textureCoordBuffer_;
  run->viewport.x = viewportX_;
  run->viewport.y = viewportY_;
  run->viewport.width = viewportWidth_;
  run->viewport.height = viewportHeight_;
}

bool MetalQuadBase::TakeCoordsDirty() {
  if (!coordsDirty_.load(std::memory_order_acquire)) return false;
  // Cleared before the caller reads the geometry, so a change marked during the calculation stays
  // pending for the next draw.
  coordsDirty_.store(false, std::memory_order_release);
  return true;
}

}  // namespace oxe_engine

/*
 * The setters only record geometry and raise the dirty flag; filling the texture coordinates from
 * a rotation table is left to the derived filter, which can then adjust them in place with
 * ApplyMirror and SetTextureCropMargin. That work has to come before UpdateTextureCoordBuffer,
 * which builds the GPU buffer from what the array holds at that moment. The object owns its
 * pipeline state and both buffers, replaces them one at a time and releases them in the
 * destructor.
 */
#include "video_engine/system/metal_base.h"

#include <cstring>

#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace gfx = platform::graphics;

namespace {

// Texture coordinates per display rotation, in the order of the vertex
// positions (top left, top right, bottom left, bottom right).
const float kRotation0[kMetalCoordCount] = {0, 0, 1, 0, 0, 1, 1, 1};
// Read in pairs: the top left corner samples (0, 1), the picture's bottom left, and the top right
// samples (0, 0), its top left, so the picture appears turned clockwise by a quarter.
const float kRotation90[kMetalCoordCount] = {0, 1, 0, 0, 1, 1, 1, 0};
const float kRotation180[kMetalCoordCount] = {1, 1, 0, 1, 1, 0, 0, 0};
const float kRotation270[kMetalCoordCount] = {1, 0, 1, 1, 0, 0, 0, 1};

constexpr size_t kPipelineErrorSize = 256;

}  // namespace

MetalBase::MetalBase(int32_t rotation, double width, double height)
    : displayRotation_(rotation),
      frameRotation_(rotation),
      outputWidth_(width),
      outputHeight_(height),
      lastWidth_(width),
      lastHeight_(height) {}

MetalBase::~MetalBase() {
  gfx::GpuBufferRelease(vertexBuffer_);
  gfx::GpuBufferRelease(textureCoordBuffer_);
  gfx::GpuRenderPipelineStateRelease(pipelineState_);
}

void MetalBase::SetMirror(uint8_t mirror) {
  if (mirror_ != mirror) {
    mirror_ = mirror;
    // Raised after the field is written, so a thread that sees the flag also sees the new value.
    coordsDirty_.store(true);
  }
}

void MetalBase::SetRotation(int32_t displayRotation, int32_t frameRotation) {
  if (displayRotation_ != displayRotation || frameRotation_ != frameRotation) {
    displayRotation_ = displayRotation;
    frameRotation_ = frameRotation;
    coordsDirty_.store(true);
  }
}

void MetalBase::SetDisplayMode(int32_t mode) {
  if (displayMode_ != mode) {
    displayMode_ = mode;
    coordsDirty_.store(true);
  }
}

int32_t MetalBase::CreateRenderPipelineState() {
  MetalDevice* device = MetalDevice::Instance();
  if (device->GetDevice() == nullptr || device->GetLibrary() == nullptr) {
    return kMetalNotAvailable;
  }
  gfx::GpuFunction* vertex =
      gfx::GpuLibraryNewFunction(device->GetLibrary(), vertexFunctionName_.c_str());
  gfx::GpuFunction* fragment =
      gfx::GpuLibraryNewFunction(device->GetLibrary(), fragmentFunctionName_.c_str());
  gfx::GpuRenderPipelineDescriptor descriptor;
  descriptor.vertex_function = vertex;
  descriptor.fragment_function = fragment;
  descriptor.color_pixel_format = gfx::kGpuPixelFormatBGRA8Unorm;
  char error[kPipelineErrorSize] = {};
  gfx::GpuRenderPipelineState* state =
      gfx::GpuDeviceNewRenderPipelineState(device->GetDevice(), &descriptor, error, sizeof(error));
  gfx::GpuFunctionRelease(vertex);
  gfx::GpuFunctionRelease(fragment);
  if (state == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1,
               "create newRenderPipelineStateWithDescriptor failed:%s", error);
    return kMetalNotAvailable;
  }
  // The old state is given up only once its successor exists; a failed rebuild leaves the earlier
  // one in place.
  gfx::GpuRenderPipelineStateRelease(pipelineState_);
  pipelineState_ = state;
  return kMetalOk;
}

int32_t MetalBase::RemakeBuffer(gfx::GpuBuffer** slot, const float* coords, const char* label) {
  // The old buffer goes first, so after a failed allocation the slot is null and the previous
  // coordinates are gone too.
  gfx::GpuBufferRelease(*slot);
  *slot = gfx::GpuDeviceNewBuffer(MetalDevice::Instance()->GetDevice(), coords,
                                  sizeof(float) * kMetalCoordCount);
  if (*slot == nullptr) return kMetalNotAvailable;
  gfx::GpuBufferSetLabel(*slot, label);
  return kMetalOk;
}

int32_t MetalBase::UpdateVertexCoordBuffer() {
  return RemakeBuffer(&vertexBuffer_, vertexPositions_, "vertex coor buffer");
}

int32_t MetalBase::UpdateTextureCoordBuffer() {
  return RemakeBuffer(&textureCoordBuffer_, textureCoords_, "texture coor buffer");
}

const float* MetalBase::GetRotationVertices(int32_t rotation) {
  switch (rotation) {
    case 90:
      return kRotation90;
    case 180:
      return kRotation180;
    case 270:
      return kRotation270;
    default:
      return kRotation0;
  }
}

void MetalBase::ApplyMirror() {
  if (mirror_ == 0) return;
  // Pictures turned by a quarter are mirrored along their other axis.
  const int first = (frameRotation_ == 90 || frameRotation_ == 270) ? 1 : 0;
  // For the table of 0 the x values 0, 1, 0, 1 become 1, 0, 1, 0 and y stays. A second call undoes
  // the first.
  for (int i = first; i < kMetalCoordCount; i += 2) textureCoords_[i] = 1.0f - textureCoords_[i];
}

void MetalBase::SetTextureCropMargin(float margin, bool xAxis) {
  for (int i = xAxis ? 0 : 1; i < kMetalCoordCount; i += 2) {
    // Expects coordinates of exactly 0 or 1: a margin of 0.125 turns 0, 1 into 0.125, 0.875. Run
    // again on that result, both would become 0.875, so start from a fresh table each time.
    textureCoords_[i] = textureCoords_[i] == 0.0f ? margin : 1.0f - margin;
  }
}

}  // namespace oxe_engine

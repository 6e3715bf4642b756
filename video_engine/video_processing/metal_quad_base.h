// The base of the GPU passes that draw one textured quad (the resamplers
// and the face beauty's render form): the names of the vertex and fragment
// functions, the render pipeline built from them, the vertex-position and
// texture-coordinate buffers, and the geometry (mirror, display and frame
// rotation, display mode, crop) from which the texture coordinates come.
//
// The geometry is plain arithmetic on eight floats and needs no GPU;
// whatever makes a GPU object answers kMetalQuadNotAvailable without a
// device, which on this machine is the default.
//
// Kept beside the passes until the engine's own filter base is in this tree:
// same fields, tables and maths, so the passes can move onto it unchanged.
// Threads: geometry setters may run on another thread than the drawing; the
// dirty flag is atomic and the drawing reads the other fields after it.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_QUAD_BASE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_QUAD_BASE_H

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/graphics/gpu_compute.h"

namespace oxe_engine {

constexpr int32_t kMetalQuadOk = 0;
constexpr int32_t kMetalQuadNotAvailable = -1;

constexpr int32_t kQuadDisplayModeFit = 1;
constexpr int32_t kQuadDisplayModeFill = 2;

// Four x, y pairs in the order of the vertex positions.
constexpr int kQuadCoordCount = 8;

class MetalQuadBase {
 public:
  // `rotation` sets both rotations; the output size is width x height.
  MetalQuadBase(int32_t rotation, double width, double height);
  virtual ~MetalQuadBase();
  MetalQuadBase(const MetalQuadBase&) = delete;
  MetalQuadBase& operator=(const MetalQuadBase&) = delete;

  // Store the value(s) and mark the coordinates dirty, only on a change.
  void SetMirror(uint8_t mirror);
  void SetRotation(int32_t displayRotation, int32_t frameRotation);
  void SetDisplayMode(int32_t mode);

  // Builds the render pipeline from the named functions, colour attachment
  // 0 of `format`: kMetalQuadOk, or kMetalQuadNotAvailable (traced "create
  // newRenderPipelineStateWithDescriptor failed:%s") when a function or the
  // device is missing.
  int32_t CreateRenderPipelineState(
      platform::graphics::GpuImageFormat format = platform::graphics::GpuImageFormat::kBGRA8Unorm);
  // Replace the 32-byte coordinate buffers with the current values.
  int32_t UpdateVertexCoordBuffer();
  int32_t UpdateTextureCoordBuffer();

  // The texture coordinates of a rotation of 90, 180 or 270 (anything else:
  // those of 0), eight floats of static storage.
  static const float* GetRotationVertices(int32_t rotation);
  // With the mirror flag set: t -> 1 - t for the x coordinates, or for the y
  // coordinates when the frame rotation is 90 or 270.
  void ApplyMirror();
  // For each coordinate of one axis (x when `xAxis`): 0 becomes `margin`,
  // anything else 1 - margin.
  void SetTextureCropMargin(float margin, bool xAxis);

  const float* TextureCoords() const { return textureCoords_; }
  const float* VertexPositions() const { return vertexPositions_; }
  bool CoordsDirty() const { return coordsDirty_.load(std::memory_order_acquire); }
  uint8_t Mirror() const { return mirror_; }
  int32_t DisplayRotation() const { return displayRotation_; }
  int32_t FrameRotation() const { return frameRotation_; }
  int32_t DisplayMode() const { return displayMode_; }
  double OutputWidth() const { return outputWidth_; }
  double OutputHeight() const { return outputHeight_; }
  const std::string& FilterName() const { return filterName_; }
  bool HasPipeline() const { return pipelineState_ != nullptr; }

 protected:
  // Fills a draw with the pipeline, the two coordinate buffers (vertex
  // buffers 0 and 1) and the viewport.
  void PrepareDraw(platform::graphics::GpuDrawRun* run) const;
  // Clears the dirty flag; true when it was set.
  bool TakeCoordsDirty();
  void MarkCoordsDirty() { coordsDirty_.store(true, std::memory_order_release); }

  std::string filterName_ = "MetalBase";
  uint8_t mirror_ = 0;
  int32_t displayRotation_ = 0;
  int32_t frameRotation_ = 0;
  double outputWidth_ = 0;
  double outputHeight_ = 0;
  double videoWidth_ = 0;
  double videoHeight_ = 0;
  int32_t displayMode_ = kQuadDisplayModeFill;
  float vertexPositions_[kQuadCoordCount] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
  float textureCoords_[kQuadCoordCount] = {};
  platform::graphics::GpuParamBuffer* vertexBuffer_ = nullptr;
  platform::graphics::GpuParamBuffer* textureCoordBuffer_ = nullptr;
  std::string vertexFunctionName_ = "oneInputVertex";
  std::string fragmentFunctionName_ = "passthroughFragment";
  platform::graphics::GpuDrawPipeline* pipelineState_ = nullptr;
  double viewportX_ = 0;
  double viewportY_ = 0;
  double viewportWidth_ = 0;
  double viewportHeight_ = 0;

 private:
  std::atomic<bool> coordsDirty_{true};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_QUAD_BASE_H

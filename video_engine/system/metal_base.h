// The base of the engine's one-input GPU filters (render, resample,
// beauty): the names of its vertex and fragment functions, its pipeline
// state, the vertex and texture-coordinate buffers, and the geometry
// (mirror, rotation, display mode, crop) from which the texture coordinates
// are computed. The coordinate maths is plain arithmetic on eight floats and
// needs no GPU; everything that makes a GPU object answers
// kMetalNotAvailable when the engine's device (MetalDevice) has none, which
// on this machine is the default: the filters then stay inactive.
//
// Threads: geometry setters run on the caller's thread while a filter draws
// on its render thread; the dirty flag that tells the filter to recompute is
// atomic, the other fields are written without a lock (the filter reads
// them after seeing the flag).
#ifndef VIDEO_ENGINE_SYSTEM_METAL_BASE_H
#define VIDEO_ENGINE_SYSTEM_METAL_BASE_H

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/graphics/gpu_device.h"

namespace oxe_engine {

class PixelBufferFrame;
class TexturesArray;

constexpr int32_t kMetalOk = 0;
// No GPU device, shader library or function: the filter cannot run.
constexpr int32_t kMetalNotAvailable = -1;

// Display modes: fit the whole picture, or fill the output and crop.
constexpr int32_t kMetalDisplayModeFit = 1;
constexpr int32_t kMetalDisplayModeFill = 2;

// Four x, y pairs in the order of the vertex positions.
constexpr int kMetalCoordCount = 8;

class MetalBase {
 public:
  // `rotation` sets both the display and the frame rotation; the output
  // size is width x height.
  MetalBase(int32_t rotation, double width, double height);
  virtual ~MetalBase();
  MetalBase(const MetalBase&) = delete;
  MetalBase& operator=(const MetalBase&) = delete;

  // What each filter provides: its set-up, and the processing of a frame in
  // a pixel buffer or in textures.
  virtual int32_t Setup() = 0;
  virtual int32_t Process(PixelBufferFrame& frame) = 0;
  virtual int32_t Process(TexturesArray& textures) = 0;

  // Store the value(s) and mark the coordinates dirty, only on a change.
  void SetMirror(uint8_t mirror);
  void SetRotation(int32_t displayRotation, int32_t frameRotation);
  void SetDisplayMode(int32_t mode);

  // Builds the pipeline state from the two named functions of the device's
  // library, colour attachment 0 in BGRA 8-bit: kMetalOk, or
  // kMetalNotAvailable (state stays null) without device, library or
  // function, or when the device refuses.
  int32_t CreateRenderPipelineState();
  // Replace the 32-byte buffers with the current vertex positions and
  // texture coordinates ("vertex coor buffer", "texture coor buffer"):
  // kMetalOk or kMetalNotAvailable.
  int32_t UpdateVertexCoordBuffer();
  int32_t UpdateTextureCoordBuffer();

  // The texture-coordinate table of a display rotation (90, 180, 270; any
  // other value gives the table of 0): eight floats, static storage.
  static const float* GetRotationVertices(int32_t rotation);
  // With the mirror flag set, v -> 1 - v for each x coordinate, or each y
  // coordinate when the frame rotation is 90 or 270.
  void ApplyMirror();
  // For each coordinate of one axis (x when `xAxis`): 0 becomes `margin`,
  // anything else 1 - margin.
  void SetTextureCropMargin(float margin, bool xAxis);

  // Views for filters and tests.
  const float* TextureCoords() const { return textureCoords_; }
  float* MutableTextureCoords() { return textureCoords_; }
  const float* VertexPositions() const { return vertexPositions_; }
  bool CoordsDirty() const { return coordsDirty_.load(); }
  void ClearCoordsDirty() { coordsDirty_.store(false); }
  uint8_t Mirror() const { return mirror_; }
  int32_t DisplayRotation() const { return displayRotation_; }
  int32_t FrameRotation() const { return frameRotation_; }
  int32_t DisplayMode() const { return displayMode_; }
  const std::string& FilterName() const { return filterName_; }
  const platform::graphics::GpuRenderPipelineState* PipelineState() const {
    return pipelineState_;
  }
  const platform::graphics::GpuBuffer* VertexBuffer() const { return vertexBuffer_; }
  const platform::graphics::GpuBuffer* TextureCoordBuffer() const { return textureCoordBuffer_; }

 protected:
  std::string filterName_ = "MetalBase";
  uint8_t mirror_ = 0;
  int32_t displayRotation_ = 0;
  int32_t frameRotation_ = 0;
  double outputWidth_ = 0;
  double outputHeight_ = 0;
  double videoWidth_ = 0;
  double videoHeight_ = 0;
  int32_t displayMode_ = kMetalDisplayModeFill;
  float vertexPositions_[kMetalCoordCount] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
  float textureCoords_[kMetalCoordCount] = {};
  platform::graphics::GpuBuffer* vertexBuffer_ = nullptr;
  platform::graphics::GpuBuffer* textureCoordBuffer_ = nullptr;
  std::string vertexFunctionName_ = platform::graphics::kGpuFunctionOneInputVertex;
  std::string fragmentFunctionName_ = platform::graphics::kGpuFunctionPassthroughFragment;
  platform::graphics::GpuRenderPipelineState* pipelineState_ = nullptr;
  std::atomic<bool> coordsDirty_{true};
  double lastX_ = 0;
  double lastY_ = 0;
  double lastWidth_ = 720;
  double lastHeight_ = 1280;

 private:
  // A fresh 32-byte buffer of `coords` labelled `label` in *slot (the old
  // one released): kMetalOk or kMetalNotAvailable.
  static int32_t RemakeBuffer(platform::graphics::GpuBuffer** slot, const float* coords,
                              const char* label);
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_METAL_BASE_H

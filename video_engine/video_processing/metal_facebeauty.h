// Face beauty of camera frames on the GPU: smooths and lightens skin in the
// luma plane of an NV12 pixel-buffer frame, weighted by the skin-tone table
// looked up with the pixel's chroma (the same computation and parameters as
// the GL beauty of the camera path).
//
// Two forms, chosen by the device model: newer devices run the compute
// function "faceBeautyComputeShader" into an output pixel buffer that
// becomes the frame's pixel buffer (luma and chroma); older ones run the
// render function "faceBeautyRenderShader" into an R8 texture that becomes
// plane 0 of the frame's texture set, leaving the pixel buffer as it was.
//
// Created by the processing module on the first frame with the effect on,
// initialised once, resized with the frames, run on the frame path.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_FACEBEAUTY_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_FACEBEAUTY_H

#include <cstdint>
#include <string>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/video_processing/metal_quad_base.h"
#include "video_engine/video_processing/metal_shader_library.h"

namespace oxe_engine {

class PixelBufferFrame;

constexpr int32_t kFaceBeautyOk = 0;
constexpr int32_t kFaceBeautyNoMemory = -1;

// Compute form for a machine name: "iPhone<N>," with N above 7, or
// "iPad<N>," with N above 5; the render form otherwise.
bool FaceBeautyUsesCompute(const std::string& machine);

class MetalFaceBeauty : public MetalQuadBase {
 public:
  MetalFaceBeauty();
  ~MetalFaceBeauty() override;

  // Table and parameter buffers, the form and its pipeline: 0, or
  // kFaceBeautyNoMemory when the table cannot be allocated (a pipeline that
  // cannot be built is traced and leaves frames unchanged).
  int32_t InitFaceBeauty();
  // Beautifies one NV12 frame (see the header comment).
  void Process(PixelBufferFrame& frame);

  bool ComputeMode() const { return computeMode_; }
  // Test control: the machine name InitFaceBeauty reads instead of the
  // device's (null: the device's again). The string must outlive its use.
  static void SetMachineNameForTesting(const char* machine);
  const FaceBeautyParams& Params() const { return params_; }
  const platform::graphics::GpuSize3& Threadgroups() const { return threadgroups_; }

 private:
  int32_t SetupEllipseBuffer();
  void SetupParamsBuffer();
  bool UseComputePipeline();
  void SetupComputePipeline(const char* name);
  void SetupRenderPipeline();
  bool SetupTexture();
  void ReleaseOutputs();
  void ProcessCompute(PixelBufferFrame& frame);
  void ProcessRender(PixelBufferFrame& frame);

  bool computeMode_ = false;
  platform::graphics::GpuComputePipeline* computePipeline_ = nullptr;
  platform::graphics::GpuImage* destLuma_ = nullptr;    // compute: "m_destTextureY"
  platform::graphics::GpuImage* destChroma_ = nullptr;  // compute: "m_destTextureUV"
  platform::graphics::GpuTexture* destTextureY_ = nullptr;   // handed to the frame
  platform::graphics::GpuTexture* destTextureUV_ = nullptr;  // compute form only
  platform::graphics::GpuParamBuffer* tableBuffer_ = nullptr;
  platform::graphics::GpuParamBuffer* paramsBuffer_ = nullptr;
  platform::graphics::GpuSize3 threads_;
  platform::graphics::GpuSize3 threadgroups_;
  float smoothing_ = 0.0f;    // a
  float softLight_ = -0.47f;  // b
  float brightness_ = 0.5f;   // l
  FaceBeautyParams params_ = {{0, 0, 0, 0}, 0};
  platform::graphics::TextureCache* textureCache_ = nullptr;
  platform::graphics::PixelBuffer* outputBuffer_ = nullptr;
};

// What the processing module holds: one face beauty.
class MetalFaceBeautyWrapper {
 public:
  // Null when either allocation fails.
  static MetalFaceBeautyWrapper* Create();
  virtual ~MetalFaceBeautyWrapper();
  MetalFaceBeautyWrapper(const MetalFaceBeautyWrapper&) = delete;
  MetalFaceBeautyWrapper& operator=(const MetalFaceBeautyWrapper&) = delete;

  int32_t Init();
  void Process(PixelBufferFrame& frame);
  MetalFaceBeauty* Get() const { return beauty_; }

 private:
  MetalFaceBeautyWrapper() = default;
  MetalFaceBeauty* beauty_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_FACEBEAUTY_H

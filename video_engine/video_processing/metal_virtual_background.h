// The GPU work of the virtual background around the segmentation model.
// Before the model, a compute pass scales the NV12 frame into a small BGRA
// model-input image, which is then copied, turned upright by the frame's
// rotation, into three byte planes R, G, B. After the model, its two float
// masks go into mask images and a compute pass composites the frame over a
// background picture (mode 2, "replace") or over a Gaussian-blurred copy of
// the model-input image (mode 1, "blur") into a target NV12 picture that is
// copied back into the frame. Other modes composite nothing and leave the
// frame as it was.
//
// The person weight of a pixel is the model's first mask against its
// second (person score over the sum of both, negative scores counting as
// none); masks and background picture are upright, so the composite maps
// each frame pixel through the frame's rotation.
//
// Created by the background process with the model's sizes, set up once,
// its target following the frame size and its background the picture size.
// All calls come from the background process's frame path.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_VIRTUAL_BACKGROUND_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_VIRTUAL_BACKGROUND_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/pixel_buffer.h"
#include "video_engine/video_processing/metal_compute_process.h"

namespace oxe_engine {

class PixelBufferFrame;

constexpr int32_t kVbModeBlur = 1;
constexpr int32_t kVbModeReplace = 2;
// Radius of the blur kernel.
constexpr int32_t kVbBlurRadius = 8;

class MetalVirtualBackground : public MetalComputeProcess {
 public:
  MetalVirtualBackground(double inputWidth, double inputHeight, double maskWidth,
                         double maskHeight);
  ~MetalVirtualBackground() override;

  // Pre-process pipeline and the model-input image: kMetalPassOk or the
  // failure (kMetalPassSetupFailed when the pipeline is absent).
  int32_t PreProcessInit();
  // Composite and blur pipelines, blur kernel, blur image and masks.
  int32_t PostProcessInit();
  // Scales `frame` into the model-input image.
  void PrepareInputImage(PixelBufferFrame& frame);
  // Copies the model-input image into `destination` (three planes R, G, B of
  // input width x height bytes, `destinationBytes` long), turned upright by
  // `rotation` (90 and 270 need a square input). Nothing is written when the
  // destination is too short or the image cannot be read (traced).
  void CopyFromInputBufferWithRGBPlanar(uint8_t* destination, size_t destinationBytes,
                                        int32_t rotation);
  // Stores the I420 picture `bytes` (width x height x 3 / 2 bytes) as the
  // NV12 background: kMetalPassOk, kMetalPassNoInput for null bytes or a
  // size below 1, or the failure of its pixel buffer or copy.
  int32_t SetupBackImg(const uint8_t* bytes, int32_t width, int32_t height);
  // Composites `frame` with the masks (2 x mask width x mask height floats,
  // `maskFloats` long) in `mode`.
  void Process(PixelBufferFrame& frame, const float* masks, size_t maskFloats, int32_t mode);

  // Writes width x height floats into the one-plane float buffer: one copy
  // when its rows are packed, else row by row with the rest of each row
  // zeroed. kMetalPassOk, or the lock's failure / kMetalPassNoInput.
  static int32_t CopyToPlane(platform::graphics::PixelBuffer* buffer, const float* values,
                             int32_t width, int32_t height);
  // Writes width x height bytes into plane `plane` the same way.
  static int32_t CopyBytesToPlane(platform::graphics::PixelBuffer* buffer, size_t plane,
                                  const uint8_t* bytes, int32_t width, int32_t height);
  // The blur kernel of radius r: r, then (2r + 1)^2 normalised Gaussian
  // weights (sigma r / 2) row by row.
  static std::vector<float> GaussKernel(int32_t radius);

  platform::graphics::PixelBuffer* MaskBuffer(int i) const { return maskBuffers_[i]; }
  platform::graphics::PixelBuffer* BackgroundBuffer() const { return backBuffer_; }
  platform::graphics::GpuImage* InputImage() const { return inputImage_; }

 private:
  int32_t SetupTargetTexture(int32_t width, int32_t height);
  int32_t SetupMaskTexture(int32_t width, int32_t height);
  int32_t SetupBackImgTexture(int32_t width, int32_t height);
  int32_t SetupInputImgTexture(int32_t width, int32_t height);
  int32_t SetupBlurImgTexture(int32_t width, int32_t height);
  int32_t SetupGaussKernelBuffer(int32_t radius);
  int32_t MakeBgraImage(int32_t width, int32_t height, const char* label,
                        platform::graphics::PixelBuffer** buffer,
                        platform::graphics::GpuImage** image);
  int32_t SetupMask(const float* masks, size_t maskFloats);
  int32_t ProcessReplaceCompute(TexturesArray* textures);
  int32_t ProcessBlurCompute(TexturesArray* textures);
  void ReleaseTarget();
  void ReleaseBackground();

  platform::graphics::GpuComputePipeline* preProcPipeline_ = nullptr;
  platform::graphics::GpuComputePipeline* replacePipeline_ = nullptr;
  platform::graphics::GpuComputePipeline* blurCompositePipeline_ = nullptr;
  platform::graphics::GpuComputePipeline* blurImagePipeline_ = nullptr;
  double inputWidth_;
  double inputHeight_;
  double maskWidth_;
  double maskHeight_;
  platform::graphics::GpuSize3 preThreads_;
  platform::graphics::GpuSize3 preGroups_;
  platform::graphics::GpuSize3 postThreads_;
  platform::graphics::GpuSize3 postGroups_;
  platform::graphics::PixelBuffer* target_ = nullptr;
  platform::graphics::GpuImage* targetLuma_ = nullptr;    // "m_vbTextureY"
  platform::graphics::GpuImage* targetChroma_ = nullptr;  // "m_vbTextureUV"
  platform::graphics::PixelBuffer* maskBuffers_[2] = {nullptr, nullptr};
  platform::graphics::GpuImage* maskImages_[2] = {nullptr, nullptr};  // alpha, beta
  platform::graphics::PixelBuffer* backBuffer_ = nullptr;
  platform::graphics::GpuImage* backLuma_ = nullptr;    // "m_backImgTextureY"
  platform::graphics::GpuImage* backChroma_ = nullptr;  // "m_backImgTextureUV"
  platform::graphics::PixelBuffer* inputBuffer_ = nullptr;
  platform::graphics::GpuImage* inputImage_ = nullptr;  // "m_inputImgTexture"
  platform::graphics::PixelBuffer* blurBuffer_ = nullptr;
  platform::graphics::GpuImage* blurImage_ = nullptr;  // "m_blurImgTexture"
  platform::graphics::GpuParamBuffer* kernelBuffer_ = nullptr;
  int32_t rotation_ = 0;
  int32_t compositeMode_ = 0;  // the mode the post-process threadgroups were set for
};

// What the background process holds: one virtual background.
class MetalVirtualBackgroundWrapper {
 public:
  // Null when either allocation fails.
  static MetalVirtualBackgroundWrapper* Create(double inputWidth, double inputHeight,
                                               double maskWidth, double maskHeight);
  virtual ~MetalVirtualBackgroundWrapper();
  MetalVirtualBackgroundWrapper(const MetalVirtualBackgroundWrapper&) = delete;
  MetalVirtualBackgroundWrapper& operator=(const MetalVirtualBackgroundWrapper&) = delete;

  int32_t PreProcessInit();
  int32_t PostProcessInit();
  void PrepareInputImage(PixelBufferFrame& frame);
  void CopyFromInputBufferWithRGBPlanar(uint8_t* destination, size_t destinationBytes,
                                        int32_t rotation);
  int32_t SetupBackImg(const uint8_t* bytes, int32_t width, int32_t height);
  void Process(PixelBufferFrame& frame, const float* masks, size_t maskFloats, int32_t mode);
  MetalVirtualBackground* Get() const { return background_; }

 private:
  MetalVirtualBackgroundWrapper() = default;
  MetalVirtualBackground* background_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_VIRTUAL_BACKGROUND_H

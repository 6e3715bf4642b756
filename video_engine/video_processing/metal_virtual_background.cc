/*
 * Composites video frames with a background picture or with a blurred copy of themselves, using
 * two float masks and GPU compute passes. PreProcessInit and PostProcessInit build the pipelines
 * and fixed-size images and have to succeed first. For a frame, PrepareInputImage renders it into
 * a BGRA image, CopyFromInputBufferWithRGBPlanar hands that image to the CPU as planar RGB, and
 * Process takes the masks, composites into a separate NV12 target and copies the result back into
 * the frame. Blur mode reads the BGRA image again, so PrepareInputImage must have run for the same
 * frame; replace mode reads the picture loaded by SetupBackImg. The wrapper at the end owns one
 * such object and forwards to it.
 */
#include "video_engine/video_processing/metal_virtual_background.h"

#include <cmath>
#include <cstring>
#include <new>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/metal_gpu_context.h"
#include "video_engine/video_processing/metal_shader_library.h"

namespace oxe_engine {

namespace pg = platform::graphics;

namespace {

// Passed as the first "%s" argument of the traces below, so a new trace needs that "%s" at the
// start of its format.
constexpr char kVbPrefix[] = "[MetalVirtualBackground] ";

#define VB_TRACE(level, ...) OXEV_TRACE(kTraceTypeModule, (level), 0, __VA_ARGS__)

// Copy and lock failures carry the key-log flag.
constexpr int kVbCopyLevel = kTraceKeyError;

// Copies `rows` rows of `row_bytes` from `source` into a locked plane of
// `stride` bytes per row: one copy when packed, else row by row with the
// plane zeroed first.
void CopyRows(uint8_t* plane, uint32_t stride, const uint8_t* source, size_t row_bytes,
              int32_t rows) {
  // `row_bytes` must not exceed `stride`, or a row would run into the next one; both callers check
  // this first. With 100-byte rows and a stride of 128, rows start at 0, 128 and 256, and the last
  // 28 bytes of each stay zero.
  if (stride == row_bytes) {
    std::memcpy(plane, source, row_bytes * rows);
    return;
  }
  std::memset(plane, 0, static_cast<size_t>(stride) * rows);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(plane + static_cast<size_t>(r) * stride, source + r * row_bytes, row_bytes);
  }
}

// Takes the addresses of the two slots so that it can null them, which lets the setup methods test
// for null and release again. The image goes first because it was created on top of the buffer.
void Release(pg::PixelBuffer** buffer, pg::GpuImage** image) {
  pg::GpuImageRelease(*image);
  pg::PixelBufferRelease(*buffer);
  *image = nullptr;
  *buffer = nullptr;
}

}  // namespace

// Only stores the sizes; GPU objects are made by the two init methods. The sizes are kept as
// doubles and cut to whole pixels wherever they are used, so 640.9 counts as 640.
MetalVirtualBackground::MetalVirtualBackground(double inputWidth, double inputHeight,
                                               double maskWidth, double maskHeight)
    : inputWidth_(inputWidth),
      inputHeight_(inputHeight),
      maskWidth_(maskWidth),
      maskHeight_(maskHeight) {
  name_ = "MetalVirtualBackground";
}

// Gives back everything the setup methods created: pipelines, kernel, target, background, then the
// mask, input and blur pairs. A new GPU member needs its release added here.
MetalVirtualBackground::~MetalVirtualBackground() {
  pg::GpuComputePipelineRelease(preProcPipeline_);
  pg::GpuComputePipelineRelease(replacePipeline_);
  pg::GpuComputePipelineRelease(blurCompositePipeline_);
  pg::GpuComputePipelineRelease(blurImagePipeline_);
  pg::GpuParamBufferRelease(kernelBuffer_);
  ReleaseTarget();
  ReleaseBackground();
  for (int i = 0; i < 2; ++i) Release(&maskBuffers_[i], &maskImages_[i]);
  Release(&inputBuffer_, &inputImage_);
  Release(&blurBuffer_, &blurImage_);
}

// Prepares what PrepareInputImage needs. The thread sizes stored here are used a second time by
// ProcessBlurCompute, so blur mode depends on this init as well as on PostProcessInit.
int32_t MetalVirtualBackground::PreProcessInit() {
  preProcPipeline_ = SetupComputePipeline(kShaderVbPreProcCompute);
  if (preProcPipeline_ == nullptr) return kMetalPassSetupFailed;
  const int32_t result = SetupInputImgTexture(static_cast<int32_t>(inputWidth_),
                                              static_cast<int32_t>(inputHeight_));
  if (result != kMetalPassOk) return result;
  // The grid covers the fixed input size, not the frame size, because the pass writes the input
  // image.
  SetupThreadgroupSize(preProcPipeline_, static_cast<int32_t>(inputWidth_),
                       static_cast<int32_t>(inputHeight_), &preThreads_, &preGroups_);
  return kMetalPassOk;
}

// Builds both composite modes at once, so Process can switch between blur and replace without
// creating a pipeline. The target and the background are left out because their sizes are known
// only when a frame or a picture arrives.
int32_t MetalVirtualBackground::PostProcessInit() {
  replacePipeline_ = SetupComputePipeline(kShaderVbReplaceCompute);
  if (replacePipeline_ == nullptr) return kMetalPassSetupFailed;
  blurCompositePipeline_ = SetupComputePipeline(kShaderVbBlurCompute);
  if (blurCompositePipeline_ == nullptr) return kMetalPassSetupFailed;
  blurImagePipeline_ = SetupComputePipeline(kShaderBlurImgCompute);
  if (blurImagePipeline_ == nullptr) return kMetalPassSetupFailed;
  // The braces run all three setups in order even if an early one fails; the loop then returns the
  // first failure.
  const int32_t results[] = {
      SetupGaussKernelBuffer(kVbBlurRadius),
      SetupBlurImgTexture(static_cast<int32_t>(inputWidth_), static_cast<int32_t>(inputHeight_)),
      SetupMaskTexture(static_cast<int32_t>(maskWidth_), static_cast<int32_t>(maskHeight_))};
  for (int32_t result : results) {
    if (result != kMetalPassOk) return result;
  }
  return kMetalPassOk;
}

// Returns the radius followed by a square of n * n weights, row by row, in the layout uploaded to
// the shaders. Radius 4 gives n = 9 and 82 floats, with the centre weight at 1 + 4 * 9 + 4 = 41.
// Sigma is half the radius in whole numbers, so radius 4 and 5 both use 2.
std::vector<float> MetalVirtualBackground::GaussKernel(int32_t radius) {
  const int32_t n = 2 * radius + 1;
  // A sigma of 0 (radius 1) would divide by zero: one pixel is the least.
  const double sigma = radius / 2 > 0 ? radius / 2 : 1;
  std::vector<float> kernel(static_cast<size_t>(n) * n + 1, 0.0f);
  kernel[0] = static_cast<float>(radius);
  double sum = 0.0;
  std::vector<double> weights(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      // Squared distance from the centre cell: for radius 4, the corner i = 0, j = 0 gives 16 + 16
      // = 32.
      const double d2 = (i - radius) * (i - radius) + (j - radius) * (j - radius);
      weights[i * n + j] = std::exp(-d2 / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
      sum += weights[i * n + j];
    }
  }
  // Dividing by the sum makes the weights add up to 1 up to rounding, so blurring keeps the
  // overall brightness although the square cuts off the tails of the curve. The shift by one skips
  // the radius in element 0.
  for (size_t k = 0; k < weights.size(); ++k) kernel[k + 1] = static_cast<float>(weights[k] / sum);
  return kernel;
}

// Replaces the kernel that both blur passes bind. A rejected radius leaves the previous buffer in
// place, while a failed creation leaves none.
int32_t MetalVirtualBackground::SetupGaussKernelBuffer(int32_t radius) {
  // The buffer grows with the square of the radius: 64 already means 129 * 129 + 1 = 16642 floats,
  // or 66568 bytes.
  if (radius < 1 || radius > 64) {
    VB_TRACE(kTraceError, "%ssafenew failed", kVbPrefix);
    return kMetalPassSetupFailed;
  }
  const std::vector<float> kernel = GaussKernel(radius);
  pg::GpuParamBufferRelease(kernelBuffer_);
  kernelBuffer_ = pg::GpuParamBufferCreate(MetalGpuContext::Device(), kernel.data(),
                                           kernel.size() * sizeof(float));
  if (kernelBuffer_ == nullptr) {
    VB_TRACE(kTraceError, "%ssafenew failed", kVbPrefix);
    return kMetalPassSetupFailed;
  }
  return kMetalPassOk;
}

// Creates a BGRA pixel buffer and a GPU image on it, so the CPU and the GPU reach the same
// picture. The old pair is dropped first, and on failure both slots are null; callers never see a
// buffer without its image.
int32_t MetalVirtualBackground::MakeBgraImage(int32_t width, int32_t height, const char* label,
                                              pg::PixelBuffer** buffer, pg::GpuImage** image) {
  Release(buffer, image);
  if (width < 1 || height < 1 || textureCache_ == nullptr) {
    VB_TRACE(kTraceError, "%sParameter verification failed: width(%d) height(%d)", kVbPrefix,
             width, height);
    return kMetalPassSetupFailed;
  }
  *buffer = pg::PixelBufferCreate(pg::kPixelFormatBGRA, width, height, nullptr);
  if (*buffer == nullptr) {
    VB_TRACE(kTraceError, "%sCVPixelBufferCreate failed: %d", kVbPrefix,
             kMetalPassAllocationFailed);
    return kMetalPassAllocationFailed;
  }
  if (pg::GpuImageCreateFromPixelBuffer(MetalGpuContext::Device(), *buffer,
                                        pg::GpuImageFormat::kBGRA8Unorm, width, height, 0, label,
                                        image) != pg::kGpuOk) {
    VB_TRACE(kTraceError, "%sCVMetalTextureCacheCreateTextureFromImage failed: %d", kVbPrefix,
             kMetalPassSetupFailed);
    Release(buffer, image);
    return kMetalPassSetupFailed;
  }
  return kMetalPassOk;
}

int32_t MetalVirtualBackground::SetupInputImgTexture(int32_t width, int32_t height) {
  return MakeBgraImage(width, height, "m_inputImgTexture", &inputBuffer_, &inputImage_);
}

int32_t MetalVirtualBackground::SetupBlurImgTexture(int32_t width, int32_t height) {
  return MakeBgraImage(width, height, "m_blurImgTexture", &blurBuffer_, &blurImage_);
}

// Builds the two single-channel float masks, index 0 for the first plane given to SetupMask and
// index 1 for the second. An index that fails ends up with a null buffer, and SetupMask refuses to
// run until both exist.
int32_t MetalVirtualBackground::SetupMaskTexture(int32_t width, int32_t height) {
  static const char* const kLabels[2] = {"m_alphaTexture", "m_betaTexture"};
  for (int i = 0; i < 2; ++i) {
    Release(&maskBuffers_[i], &maskImages_[i]);
    if (width < 1 || height < 1 || textureCache_ == nullptr) {
      VB_TRACE(kTraceError, "%sParameter verification failed: width(%d) height(%d)", kVbPrefix,
               width, height);
      return kMetalPassSetupFailed;
    }
    maskBuffers_[i] = pg::PixelBufferCreate(pg::kPixelFormatFloat32Mask, width, height, nullptr);
    if (maskBuffers_[i] == nullptr) {
      VB_TRACE(kTraceError, "%sCVPixelBufferCreate failed: %d", kVbPrefix,
               kMetalPassAllocationFailed);
      return kMetalPassAllocationFailed;
    }
    if (pg::GpuImageCreateFromPixelBuffer(MetalGpuContext::Device(), maskBuffers_[i],
                                          pg::GpuImageFormat::kR32Float, width, height, 0,
                                          kLabels[i], &maskImages_[i]) != pg::kGpuOk) {
      VB_TRACE(kTraceError, "%sCVMetalTextureCacheCreateTextureFromImage failed: %d", kVbPrefix,
               kMetalPassSetupFailed);
      Release(&maskBuffers_[i], &maskImages_[i]);
      return kMetalPassSetupFailed;
    }
  }
  return kMetalPassOk;
}

// Drops the two plane images before the buffer they share, then nulls all three so that a later
// call does not release them twice.
void MetalVirtualBackground::ReleaseTarget() {
  pg::GpuImageRelease(targetLuma_);
  pg::GpuImageRelease(targetChroma_);
  pg::PixelBufferRelease(target_);
  targetLuma_ = nullptr;
  targetChroma_ = nullptr;
  target_ = nullptr;
}

void MetalVirtualBackground::ReleaseBackground() {
  pg::GpuImageRelease(backLuma_);
  pg::GpuImageRelease(backChroma_);
  pg::PixelBufferRelease(backBuffer_);
  backLuma_ = nullptr;
  backChroma_ = nullptr;
  backBuffer_ = nullptr;
}

// Releases the old target before checking the size, so it is gone even when the new size is
// rejected. Process calls this when the frame size or the mode changes.
int32_t MetalVirtualBackground::SetupTargetTexture(int32_t width, int32_t height) {
  ReleaseTarget();
  if (width < 1 || height < 1 || textureCache_ == nullptr) {
    VB_TRACE(kTraceError, "%sParameter verification failed: width(%d) height(%d)", kVbPrefix,
             width, height);
    return kMetalPassSetupFailed;
  }
  return MakeNV12Target(width, height, kVbPrefix, "m_vbTextureY", "m_vbTextureUV", &target_,
                        &targetLuma_, &targetChroma_);
}

// Allocates the NV12 picture that replace mode reads; SetupBackImg fills it afterwards.
int32_t MetalVirtualBackground::SetupBackImgTexture(int32_t width, int32_t height) {
  ReleaseBackground();
  if (width < 1 || height < 1 || textureCache_ == nullptr) {
    VB_TRACE(kTraceError, "%sParameter verification failed: width(%d) height(%d)", kVbPrefix,
             width, height);
    return kMetalPassSetupFailed;
  }
  return MakeNV12Target(width, height, kVbPrefix, "m_backImgTextureY", "m_backImgTextureUV",
                        &backBuffer_, &backLuma_, &backChroma_);
}

// Runs the pre-processing shader from the frame's planes into the input image. Since that image
// was created on inputBuffer_, CopyFromInputBufferWithRGBPlanar can read the result there. Without
// textures, pipeline or image it returns and the previous picture stays.
void MetalVirtualBackground::PrepareInputImage(PixelBufferFrame& frame) {
  TexturesArray* textures = GetInputTextureArray(frame);
  if (textures == nullptr || preProcPipeline_ == nullptr || inputImage_ == nullptr) return;
  pg::GpuComputeRun run;
  run.pipeline = preProcPipeline_;
  // BindPlanes fills the first texture slots and returns the next free one, so the output follows
  // the frame's planes directly.
  const int32_t n = BindPlanes(textures, &run);
  run.textures[n].image = inputImage_;
  run.threadgroups = preGroups_;
  run.threads_per_threadgroup = preThreads_;
  pg::GpuRunCompute(run);
}

// Writes the input image as three full planes, R, then G, then B, turned by `rotation` degrees
// clockwise. Values other than 90, 180 and 270 copy it upright. If a check or the lock fails, the
// destination is left untouched.
void MetalVirtualBackground::CopyFromInputBufferWithRGBPlanar(uint8_t* destination,
                                                              size_t destinationBytes,
                                                              int32_t rotation) {
  const int32_t w = static_cast<int32_t>(inputWidth_);
  const int32_t h = static_cast<int32_t>(inputHeight_);
  const size_t plane = static_cast<size_t>(w) * h;
  // A quarter turn swaps the axes while the output keeps w by h, so it needs a square image. With
  // w = 4 and h = 2, i = 3 would give row 2 - 1 - 3 = -2.
  const bool turned = rotation == 90 || rotation == 270;
  if (destination == nullptr || inputBuffer_ == nullptr || destinationBytes < 3 * plane ||
      (turned && w != h)) {
    return;
  }
  const int32_t locked = pg::PixelBufferLockBaseAddress(inputBuffer_);
  if (locked != pg::kPixelBufferOk) {
    VB_TRACE(kVbCopyLevel, "%spixelBuffer lock failed res = %d", kVbPrefix, locked);
    return;
  }
  const uint8_t* src = pg::PixelBufferGetBaseAddress(inputBuffer_);
  const uint32_t stride = pg::PixelBufferGetBytesPerRow(inputBuffer_);
  // Walks the destination and looks up the source pixel for each position, so every output pixel
  // is written exactly once. On a 4 x 4 image at 90 degrees, destination (3, 0) reads source (0,
  // 0): the top left corner moves to the top right.
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      int32_t sx = i;
      int32_t sy = j;
      if (rotation == 90) {
        sx = j;
        sy = h - 1 - i;
      } else if (rotation == 180) {
        sx = w - 1 - i;
        sy = h - 1 - j;
      } else if (rotation == 270) {
        sx = w - 1 - j;
        sy = i;
      }
      // The source is addressed by its stride because its rows may be padded; the destination is
      // packed. BGRA keeps blue in byte 0, hence the reversed indexes below.
      const uint8_t* bgra = src + static_cast<size_t>(sy) * stride + 4 * sx;
      const size_t at = static_cast<size_t>(j) * w + i;
      destination[at] = bgra[2];
      destination[plane + at] = bgra[1];
      destination[2 * plane + at] = bgra[0];
    }
  }
  pg::PixelBufferUnlockBaseAddress(inputBuffer_);
}

// Fills one plane from packed bytes, with `width` counted in bytes. A failed lock returns the
// platform's own code, other failures return kMetalPassNoInput.
int32_t MetalVirtualBackground::CopyBytesToPlane(pg::PixelBuffer* buffer, size_t plane,
                                                 const uint8_t* bytes, int32_t width,
                                                 int32_t height) {
  if (buffer == nullptr || bytes == nullptr || width < 1 || height < 1) return kMetalPassNoInput;
  const int32_t locked = pg::PixelBufferLockBaseAddress(buffer);
  if (locked != pg::kPixelBufferOk) return locked;
  uint8_t* base = pg::PixelBufferGetBaseAddressOfPlane(buffer, plane);
  const uint32_t stride = pg::PixelBufferGetBytesPerRowOfPlane(buffer, plane);
  // Starts as a failure so that a plane too small for the data still passes through the unlock
  // before returning.
  int32_t result = kMetalPassNoInput;
  if (base != nullptr && stride >= static_cast<uint32_t>(width) &&
      pg::PixelBufferGetHeightOfPlane(buffer, plane) >= height) {
    CopyRows(base, stride, bytes, width, height);
    result = kMetalPassOk;
  }
  pg::PixelBufferUnlockBaseAddress(buffer);
  return result;
}

// The float counterpart of CopyBytesToPlane for buffers with a single plane. The stride is
// compared in bytes, so a mask 256 wide needs at least 1024 per row.
int32_t MetalVirtualBackground::CopyToPlane(pg::PixelBuffer* buffer, const float* values,
                                            int32_t width, int32_t height) {
  if (buffer == nullptr || values == nullptr || width < 1 || height < 1) return kMetalPassNoInput;
  const int32_t locked = pg::PixelBufferLockBaseAddress(buffer);
  if (locked != pg::kPixelBufferOk) return locked;
  uint8_t* base = pg::PixelBufferGetBaseAddress(buffer);
  const uint32_t stride = pg::PixelBufferGetBytesPerRow(buffer);
  const size_t row = static_cast<size_t>(width) * sizeof(float);
  int32_t result = kMetalPassNoInput;
  if (base != nullptr && stride >= row && pg::PixelBufferGetHeight(buffer) >= height) {
    CopyRows(base, stride, reinterpret_cast<const uint8_t*>(values), row, height);
    result = kMetalPassOk;
  }
  pg::PixelBufferUnlockBaseAddress(buffer);
  return result;
}

// Loads an I420 picture (Y, then U, then V, all packed) into the NV12 background. No length is
// passed, so the caller must supply width * height * 3 / 2 bytes, and the plane offsets fit an
// even width and height.
int32_t MetalVirtualBackground::SetupBackImg(const uint8_t* bytes, int32_t width, int32_t height) {
  if (bytes == nullptr || width < 1 || height < 1) {
    VB_TRACE(kTraceError, "%sinvalid size, SetupBackImg failed", kVbPrefix);
    return kMetalPassNoInput;
  }
  // A picture of the same size reuses the existing buffer and only overwrites its contents.
  if (backBuffer_ == nullptr || pg::PixelBufferGetWidth(backBuffer_) != width ||
      pg::PixelBufferGetHeight(backBuffer_) != height) {
    const int32_t made = SetupBackImgTexture(width, height);
    if (made != kMetalPassOk) return made;
  }
  int32_t result = CopyBytesToPlane(backBuffer_, 0, bytes, width, height);
  if (result != kMetalPassOk) {
    VB_TRACE(kVbCopyLevel, "%sCopyToCVPixelBufferRef failed ret = %d", kVbPrefix, result);
    return result;
  }
  // CopyBytesToPlane has already given up its own lock, so the chroma plane is written under a
  // second one.
  result = pg::PixelBufferLockBaseAddress(backBuffer_);
  if (result != pg::kPixelBufferOk) {
    VB_TRACE(kVbCopyLevel, "%spixelBuffer lock failed ret = %d", kVbPrefix, result);
    return result;
  }
  uint8_t* uv = pg::PixelBufferGetBaseAddressOfPlane(backBuffer_, 1);
  const uint32_t stride = pg::PixelBufferGetBytesPerRowOfPlane(backBuffer_, 1);
  const size_t luma = static_cast<size_t>(width) * height;
  const uint8_t* u = bytes + luma;
  // A chroma plane holds a quarter of the luma samples. For 640 x 360, luma is 230400 bytes, so U
  // starts at 230400 and V at 288000.
  const uint8_t* v = bytes + luma + luma / 4;
  const int32_t cw = width / 2;
  for (int32_t r = 0; r < height / 2; ++r) {
    for (int32_t i = 0; i < cw; ++i) {
      // Interleaves the two planes: U goes to the even bytes and V to the odd ones, while `stride`
      // skips any padding at the row ends.
      uv[r * stride + 2 * i] = u[r * cw + i];
      uv[r * stride + 2 * i + 1] = v[r * cw + i];
    }
  }
  pg::PixelBufferUnlockBaseAddress(backBuffer_);
  return kMetalPassOk;
}

// Splits `masks` into its two planes, stored back to back, and copies each into its own mask
// buffer. `maskFloats` counts floats, not bytes: a 256 x 144 mask needs 2 * 36864 = 73728, and the
// second plane starts at 36864.
int32_t MetalVirtualBackground::SetupMask(const float* masks, size_t maskFloats) {
  const int32_t w = static_cast<int32_t>(maskWidth_);
  const int32_t h = static_cast<int32_t>(maskHeight_);
  const size_t plane = static_cast<size_t>(w) * h;
  if (masks == nullptr || w < 1 || h < 1 || maskFloats < 2 * plane) {
    VB_TRACE(kTraceError, "%sinvalid input, SetupMask failed", kVbPrefix);
    return kMetalPassNoInput;
  }
  if (maskBuffers_[0] == nullptr || maskBuffers_[1] == nullptr) {
    VB_TRACE(kTraceError, "%sinvalid output, SetupMask failed", kVbPrefix);
    return kMetalPassNoInput;
  }
  for (int i = 0; i < 2; ++i) {
    const int32_t result = CopyToPlane(maskBuffers_[i], masks + i * plane, w, h);
    if (result != kMetalPassOk) {
      VB_TRACE(kVbCopyLevel, "%sCopyToCVPixelBufferRef failed ret = %d", kVbPrefix, result);
      return result;
    }
  }
  return kMetalPassOk;
}

// Composites one frame in place. An unknown mode or a frame without textures returns early and
// leaves the frame as it was, and so does a failed target setup or GPU run.
void MetalVirtualBackground::Process(PixelBufferFrame& frame, const float* masks,
                                     size_t maskFloats, int32_t mode) {
  if (mode != kVbModeBlur && mode != kVbModeReplace) return;
  TexturesArray* textures = GetInputTextureArray(frame);
  if (textures == nullptr) return;
  // The target depends on the frame size and the thread sizes also on the pipeline, so a change of
  // mode alone has to come through here too. The new values are recorded only once the target
  // exists.
  if (frame.m_width != static_cast<int32_t>(frameWidth_) ||
      frame.m_height != static_cast<int32_t>(frameHeight_) || mode != compositeMode_) {
    if (SetupTargetTexture(frame.m_width, frame.m_height) != kMetalPassOk) return;
    SetupThreadgroupSize(mode == kVbModeReplace ? replacePipeline_ : blurCompositePipeline_,
                         frame.m_width, frame.m_height, &postThreads_, &postGroups_);
    frameWidth_ = frame.m_width;
    frameHeight_ = frame.m_height;
    compositeMode_ = mode;
  }
  // Kept in a member because the composite passes bind it by address, so it has to stay alive and
  // unchanged until the run.
  rotation_ = frame.m_rotation;
  SetupMask(masks, maskFloats);
  const int32_t run = mode == kVbModeReplace ? ProcessReplaceCompute(textures)
                                             : ProcessBlurCompute(textures);
  if (run != pg::kGpuRunOk) return;
  // The shader reads the frame's planes while it writes, so the result goes to target_ first and
  // is copied back here. The frame's textures are refreshed only after that copy has succeeded.
  if (frame.CopyPixelBufferFrom(target_, 0) == 0) RefreshFrameTextures(frame, false);
}

// Binds the frame's planes, the target, the background and the masks in that order; the shader
// finds them by position, so the order must not change.
int32_t MetalVirtualBackground::ProcessReplaceCompute(TexturesArray* textures) {
  pg::GpuComputeRun run;
  run.pipeline = replacePipeline_;
  const int32_t n = BindPlanes(textures, &run);
  // The last slot used is n + 5, which must stay below the limit. If n is 2, slots 2 to 7 are
  // taken and eight bindings are needed.
  if (n + 6 > pg::kGpuMaxBindings) return pg::kGpuRunFailed;
  run.textures[n].image = targetLuma_;
  run.textures[n + 1].image = targetChroma_;
  run.textures[n + 2].image = backLuma_;
  run.textures[n + 3].image = backChroma_;
  run.textures[n + 4].image = maskImages_[0];
  run.textures[n + 5].image = maskImages_[1];
  run.buffers[0].bytes = &rotation_;
  run.buffers[0].length = sizeof(rotation_);
  run.threadgroups = postGroups_;
  run.threads_per_threadgroup = postThreads_;
  return pg::GpuRunCompute(run);
}

// Runs two passes: the first blurs the prepared input image into blurImage_, the second mixes that
// with the frame into the target. The second must not start if the first failed, as it would read
// an outdated blur.
int32_t MetalVirtualBackground::ProcessBlurCompute(TexturesArray* textures) {
  pg::GpuComputeRun blur;
  blur.pipeline = blurImagePipeline_;
  blur.textures[0].image = inputImage_;
  blur.textures[1].image = blurImage_;
  blur.buffers[0].buffer = kernelBuffer_;
  // The blur image has the same size as the input image, so the sizes computed in PreProcessInit
  // fit here.
  blur.threadgroups = preGroups_;
  blur.threads_per_threadgroup = preThreads_;
  if (pg::GpuRunCompute(blur) != pg::kGpuRunOk) return pg::kGpuRunFailed;
  pg::GpuComputeRun run;
  run.pipeline = blurCompositePipeline_;
  const int32_t n = BindPlanes(textures, &run);
  if (n + 5 > pg::kGpuMaxBindings) return pg::kGpuRunFailed;
  run.textures[n].image = targetLuma_;
  run.textures[n + 1].image = targetChroma_;
  run.textures[n + 2].image = maskImages_[0];
  run.textures[n + 3].image = maskImages_[1];
  run.textures[n + 4].image = blurImage_;
  // The composite gets the kernel as well, which moves the rotation to buffer 1; in replace mode
  // it sits at buffer 0.
  run.buffers[0].buffer = kernelBuffer_;
  run.buffers[1].bytes = &rotation_;
  run.buffers[1].length = sizeof(rotation_);
  run.threadgroups = postGroups_;
  run.threads_per_threadgroup = postThreads_;
  return pg::GpuRunCompute(run);
}

// Builds the wrapper and the object inside it without throwing. The caller gets either a complete
// pair, which it must delete, or null with nothing left allocated.
MetalVirtualBackgroundWrapper* MetalVirtualBackgroundWrapper::Create(double inputWidth,
                                                                     double inputHeight,
                                                                     double maskWidth,
                                                                     double maskHeight) {
  auto* wrapper = new (std::nothrow) MetalVirtualBackgroundWrapper;
  if (wrapper == nullptr) return nullptr;
  wrapper->background_ = new (std::nothrow)
      MetalVirtualBackground(inputWidth, inputHeight, maskWidth, maskHeight);
  if (wrapper->background_ == nullptr) {
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

// The wrapper is the sole owner of background_, so deleting it also frees all GPU objects below.
MetalVirtualBackgroundWrapper::~MetalVirtualBackgroundWrapper() { delete background_; }

// This and the other forwarders use background_ without a check, relying on Create to return only
// wrappers that have one.
int32_t MetalVirtualBackgroundWrapper::PreProcessInit() { return background_->PreProcessInit(); }

int32_t MetalVirtualBackgroundWrapper::PostProcessInit() {
  return background_->PostProcessInit();
}

void MetalVirtualBackgroundWrapper::PrepareInputImage(PixelBufferFrame& frame) {
  background_->PrepareInputImage(frame);
}

void MetalVirtualBackgroundWrapper::CopyFromInputBufferWithRGBPlanar(uint8_t* destination,
                                                                     size_t destinationBytes,
                                                                     int32_t rotation) {
  background_->CopyFromInputBufferWithRGBPlanar(destination, destinationBytes, rotation);
}

int32_t MetalVirtualBackgroundWrapper::SetupBackImg(const uint8_t* bytes, int32_t width,
                                                    int32_t height) {
  return background_->SetupBackImg(bytes, width, height);
}

void MetalVirtualBackgroundWrapper::Process(PixelBufferFrame& frame, const float* masks,
                                            size_t maskFloats, int32_t mode) {
  background_->Process(frame, masks, maskFloats, mode);
}

}  // namespace oxe_engine

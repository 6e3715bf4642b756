/*
 * Applies the beauty effect to a frame by one of two routes fixed at initialisation, and hands the
 * result over by replacing the frame's textures and, on the compute route, its pixel buffer.
 * Initialisation builds the lookup table, the parameters and one pipeline; the outputs wait for
 * the first frame, whose size they need. They are then reused until the size changes. The route
 * must be settled before the first frame, because it decides which outputs are made.
 */
#include "video_engine/video_processing/metal_facebeauty.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/metal_compute_process.h"
#include "video_engine/video_processing/metal_gpu_context.h"
#include "video_engine/video_processing/skin_tone_table.h"

namespace oxe_engine {

namespace pg = platform::graphics;

namespace {

std::atomic<const char*> g_machine_for_testing{nullptr};

// The model number of "<prefix><digits>,...", or -1 when the name is not
// of that form.
int32_t ModelNumber(const std::string& machine, const char* prefix) {
  // For "iPhone12,1" and the prefix "iPhone", the digits between index 6 and the comma at 8 give
  // 12. "iPad7,3" with the same prefix gives -1.
  const size_t prefix_length = std::strlen(prefix);
  if (machine.compare(0, prefix_length, prefix) != 0) return -1;
  const size_t comma = machine.find(',', prefix_length);
  // A missing comma or an empty number is rejected, and at most six digits are taken, so the value
  // stays at or below 999999 and cannot overflow.
  if (comma == std::string::npos || comma == prefix_length || comma - prefix_length > 6) return -1;
  int32_t number = 0;
  for (size_t i = prefix_length; i < comma; ++i) {
    if (machine[i] < '0' || machine[i] > '9') return -1;
    number = number * 10 + (machine[i] - '0');
  }
  return number;
}

// Copies a GPU image into a plane texture of the same texel layout.
void CopyImageToTexture(const pg::GpuImage* image, pg::GpuTexture* texture, uint8_t* scratch,
                        uint32_t row) {
  // `scratch` must hold `row` bytes for each image row. If reading the image fails, the texture
  // keeps its old contents.
  const int32_t w = pg::GpuImageWidth(image);
  const int32_t h = pg::GpuImageHeight(image);
  if (pg::GpuImageGetBytes(image, scratch, row, 0, 0, w, h) == pg::kGpuOk) {
    pg::GpuTextureReplaceRegion(texture, 0, 0, w, h, scratch, row);
  }
}

}  // namespace

bool FaceBeautyUsesCompute(const std::string& machine) {
  // The bounds are exclusive: "iPhone7,2" renders while "iPhone8,1" computes, and "iPad5,1"
  // renders while "iPad6,3" computes. A name with neither prefix gives -1 twice and falls through
  // to the render form.
  const int32_t iphone = ModelNumber(machine, "iPhone");
  if (iphone >= 0) return iphone > 7;
  const int32_t ipad = ModelNumber(machine, "iPad");
  if (ipad >= 0) return ipad > 5;
  return false;
}

MetalFaceBeauty::MetalFaceBeauty() : MetalQuadBase(0, 0, 0) { filterName_ = "MetalFaceBeauty"; }

MetalFaceBeauty::~MetalFaceBeauty() {
  ReleaseOutputs();
  pg::GpuComputePipelineRelease(computePipeline_);
  pg::GpuParamBufferRelease(tableBuffer_);
  pg::GpuParamBufferRelease(paramsBuffer_);
  pg::TextureCacheRelease(textureCache_);
}

int32_t MetalFaceBeauty::InitFaceBeauty() {
  if (SetupEllipseBuffer() != kFaceBeautyOk) return kFaceBeautyNoMemory;
  SetupParamsBuffer();
  // Decided before any pipeline is built and kept from then on, since SetupTexture and Process
  // branch on the same flag.
  computeMode_ = UseComputePipeline();
  if (computeMode_) {
    SetupComputePipeline(kShaderFaceBeautyCompute);
  } else {
    // Only the render form draws a quad and so needs vertex data. The coordinates for the current
    // rotation are put in place before the buffer updates run.
    std::memcpy(textureCoords_, GetRotationVertices(displayRotation_), sizeof(textureCoords_));
    UpdateVertexCoordBuffer();
    UpdateTextureCoordBuffer();
    SetupRenderPipeline();
  }
  return kFaceBeautyOk;
}

int32_t MetalFaceBeauty::SetupEllipseBuffer() {
  uint8_t* bytes = new (std::nothrow) uint8_t[kSkinToneTableBytes];
  if (bytes == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "[MetalFaceBeauty]new ellipseBuff failed");
    return kFaceBeautyNoMemory;
  }
  FillSkinToneTable(bytes);
  pg::GpuParamBufferRelease(tableBuffer_);
  tableBuffer_ = pg::GpuParamBufferCreate(MetalGpuContext::Device(), bytes, kSkinToneTableBytes);
  delete[] bytes;
  return kFaceBeautyOk;
}

void MetalFaceBeauty::SetupParamsBuffer() {
  // With smoothing_ at 0 the first two values are 1; at 1 they would be 0.4 and 0.7. The default
  // softLight_ of -0.47 gives 0.1 - 0.141 = -0.041 for the next two. A brightness_ of 0.5 is
  // neutral and gives 0, while 0 and 1 give -0.3 and 0.3. The buffer is built from these values
  // here, so later changes to the settings need another call.
  params_.params[0] = 1.0f - 0.6f * smoothing_;
  params_.params[1] = 1.0f - 0.3f * smoothing_;
  params_.params[2] = 0.1f + 0.3f * softLight_;
  params_.params[3] = 0.1f + 0.3f * softLight_;
  params_.brightness = (brightness_ - 0.5f) * 0.6f;
  pg::GpuParamBufferRelease(paramsBuffer_);
  paramsBuffer_ = pg::GpuParamBufferCreate(MetalGpuContext::Device(), &params_, sizeof(params_));
}

void MetalFaceBeauty::SetMachineNameForTesting(const char* machine) {
  g_machine_for_testing.store(machine);
}

bool MetalFaceBeauty::UseComputePipeline() {
  const char* forced = g_machine_for_testing.load();
  const bool compute =
      FaceBeautyUsesCompute(forced != nullptr ? std::string(forced) : GetDeviceMachineName());
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0,
             "Metal FaceBeauty pipline: computePipline(%d), renderPipline(%d) ", compute ? 1 : 0,
             compute ? 0 : 1);
  return compute;
}

void MetalFaceBeauty::SetupComputePipeline(const char* name) {
  pg::GpuComputePipelineRelease(computePipeline_);
  // This text remains for the trace if creation fails without writing a message of its own.
  char error[128] = "no device";
  computePipeline_ = pg::GpuComputePipelineCreate(
      MetalGpuContext::Device(), MetalGpuContext::Function(name), error, sizeof(error));
  if (computePipeline_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "create newComputePipelineState failed:%s",
               error);
  }
}

void MetalFaceBeauty::SetupRenderPipeline() {
  vertexFunctionName_ = kShaderOneInputVertex;
  fragmentFunctionName_ = kShaderFaceBeautyRender;
  // The target is single-channel because this form draws luma only. The function names travel
  // through members, so they are set before this call.
  CreateRenderPipelineState(pg::GpuImageFormat::kR8Unorm);
}

void MetalFaceBeauty::ReleaseOutputs() {
  // The images are released before the pixel buffer whose planes they were made from.
  pg::GpuImageRelease(destLuma_);
  pg::GpuImageRelease(destChroma_);
  pg::GpuTextureRelease(destTextureY_);
  pg::GpuTextureRelease(destTextureUV_);
  pg::PixelBufferRelease(outputBuffer_);
  destLuma_ = nullptr;
  destChroma_ = nullptr;
  destTextureY_ = nullptr;
  destTextureUV_ = nullptr;
  outputBuffer_ = nullptr;
}

bool MetalFaceBeauty::SetupTexture() {
  const int32_t w = static_cast<int32_t>(outputWidth_);
  const int32_t h = static_cast<int32_t>(outputHeight_);
  // The size is checked before the old outputs are released, so an invalid size leaves them in
  // place.
  if (w <= 0 || h <= 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0,
               "[MetalFaceBeauty]invalid m_outputSize, SetupTexture failed");
    return false;
  }
  ReleaseOutputs();
  pg::GpuDevice* device = MetalGpuContext::Device();
  // The render form replaces only the luma texture, so it needs no pixel buffer, chroma output or
  // threadgroup sizes.
  if (!computeMode_) {
    destTextureY_ = pg::GpuTextureCreate(device, w, h, 1, "m_destTextureY");
    return destTextureY_ != nullptr;
  }
  // Made on first need and kept across resizes; ReleaseOutputs leaves it alone.
  if (textureCache_ == nullptr) {
    textureCache_ = pg::TextureCacheCreate(device);
    if (textureCache_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVMetalTextureCacheCreate failed: %d",
                 kMetalPassSetupFailed);
      return false;
    }
  }
  outputBuffer_ = pg::PixelBufferCreate(pg::kPixelFormatNV12Full, w, h, nullptr);
  if (outputBuffer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVPixelBufferCreate failed: %d",
               kMetalPassAllocationFailed);
    return false;
  }
  // The compute pass writes through these images into outputBuffer_, while the textures made below
  // are what the frame receives. The creation results are not looked at here, because a failed
  // output shows as null in the final test.
  pg::GpuImageCreateFromPixelBuffer(device, outputBuffer_, pg::GpuImageFormat::kR8Unorm, w, h, 0,
                                    "m_destTextureY", &destLuma_);
  pg::GpuImageCreateFromPixelBuffer(device, outputBuffer_, pg::GpuImageFormat::kRG8Unorm, w / 2,
                                    h / 2, 1, "m_destTextureUV", &destChroma_);
  destTextureY_ = pg::GpuTextureCreate(device, w, h, 1, "m_destTextureY");
  destTextureUV_ = pg::GpuTextureCreate(device, w / 2, h / 2, 2, "m_destTextureUV");
  MetalComputeProcess::SetupThreadgroupSize(computePipeline_, w, h, &threads_, &threadgroups_);
  return destLuma_ != nullptr && destChroma_ != nullptr && destTextureY_ != nullptr &&
         destTextureUV_ != nullptr;
}

void MetalFaceBeauty::Process(PixelBufferFrame& frame) {
  if (frame.m_width != static_cast<int32_t>(outputWidth_) ||
      frame.m_height != static_cast<int32_t>(outputHeight_)) {
    outputWidth_ = frame.m_width;
    outputHeight_ = frame.m_height;
    viewportWidth_ = outputWidth_;
    viewportHeight_ = outputHeight_;
    if (!SetupTexture()) {
      // Zeroing the size makes the next frame differ from it, so setup is tried again. Outputs
      // from a partly failed attempt are released at the start of that retry.
      outputWidth_ = 0;
      outputHeight_ = 0;
      return;
    }
  }
  // Both forms need chroma for the skin-tone lookup and write their result back into this set, so
  // a frame without two planes is left alone.
  if (frame.m_textureArray == nullptr || frame.m_textureArray->PlaneCount() < 2) return;
  if (computeMode_) {
    ProcessCompute(frame);
  } else {
    ProcessRender(frame);
  }
}

void MetalFaceBeauty::ProcessCompute(PixelBufferFrame& frame) {
  if (computePipeline_ == nullptr || destLuma_ == nullptr) return;
  pg::GpuComputeRun run;
  run.pipeline = computePipeline_;
  TexturesArray* planes = frame.m_textureArray;
  const int32_t n = planes->PlaneCount();
  for (int32_t i = 0; i < n; ++i) run.textures[i].texture = planes->GetTexture(i);
  // The outputs follow the inputs: with two planes at 0 and 1, luma goes to 2 and chroma to 3.
  run.textures[n].image = destLuma_;
  run.textures[n + 1].image = destChroma_;
  run.buffers[0].buffer = tableBuffer_;
  run.buffers[1].buffer = paramsBuffer_;
  run.threadgroups = threadgroups_;
  run.threads_per_threadgroup = threads_;
  if (pg::GpuRunCompute(run) != pg::kGpuRunOk) return;
  // Reached only after a successful run, so a failed one leaves the frame with its original
  // buffer.
  frame.SetPixelBuffer(outputBuffer_);
  // The frame's plane textures are GPU-side copies here (as the platform's
  // texture cache makes them): give it copies of the new planes.
  const uint32_t row = static_cast<uint32_t>(frame.m_width);
  // One luma-sized block serves both copies in turn, as chroma needs less: at 640 x 480 luma takes
  // 307200 bytes and chroma 640 x 240 = 153600.
  uint8_t* scratch = new (std::nothrow) uint8_t[static_cast<size_t>(row) * frame.m_height];
  if (scratch == nullptr) return;
  CopyImageToTexture(destLuma_, destTextureY_, scratch, row);
  // A chroma row holds row / 2 texels of two bytes each. Halving first matches the image's
  // rounded-down width: 641 gives 640 bytes.
  CopyImageToTexture(destChroma_, destTextureUV_, scratch, 2 * (row / 2));
  delete[] scratch;
  planes->SetTexture(destTextureY_, 0);
  planes->SetTexture(destTextureUV_, 1);
}

void MetalFaceBeauty::ProcessRender(PixelBufferFrame& frame) {
  if (!HasPipeline() || destTextureY_ == nullptr) return;
  pg::GpuDrawRun run;
  PrepareDraw(&run);
  run.target.texture = destTextureY_;
  run.clear = true;
  run.clear_color.w = 1.0f;
  TexturesArray* planes = frame.m_textureArray;
  for (int32_t i = 0; i < planes->PlaneCount(); ++i) {
    run.fragment_textures[i].texture = planes->GetTexture(i);
  }
  // The table and parameters take the same buffer indexes, 0 and 1, as in the compute form.
  run.fragment_buffers[0].buffer = tableBuffer_;
  run.fragment_buffers[1].buffer = paramsBuffer_;
  if (pg::GpuRunDraw(run) != pg::kGpuRunOk) return;
  // Chroma stays the frame's own texture, since only plane 0 was drawn.
  planes->SetTexture(destTextureY_, 0);
}

MetalFaceBeautyWrapper* MetalFaceBeautyWrapper::Create() {
  auto* wrapper = new (std::nothrow) MetalFaceBeautyWrapper;
  if (wrapper == nullptr) return nullptr;
  wrapper->beauty_ = new (std::nothrow) MetalFaceBeauty;
  if (wrapper->beauty_ == nullptr) {
    // beauty_ is null at this point, so the wrapper's destructor has nothing further to free.
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

MetalFaceBeautyWrapper::~MetalFaceBeautyWrapper() { delete beauty_; }

// Must run before the first Process: outputs are made for the form chosen here and are not rebuilt
// while the frame size stays the same.
int32_t MetalFaceBeautyWrapper::Init() { return beauty_->InitFaceBeauty(); }

void MetalFaceBeautyWrapper::Process(PixelBufferFrame& frame) { beauty_->Process(frame); }

}  // namespace oxe_engine

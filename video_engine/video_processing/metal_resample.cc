/*
 * Converts YUV frames to BGRA by drawing them as one quad into a render target kept by the
 * resampler. CreateMetalResampler picks the subclass by image type and wraps it for its holder.
 * Resample then runs in a fixed order: UpdateGeometry records the sizes and marks the coordinates
 * dirty, CalculateForCrop turns them into coordinates, buffers and viewport, and DrawTextures
 * binds the planes and draws. Constructors do not report GPU failures; these surface as a null
 * target or pipeline, which PrepareTargetDraw refuses.
 */
#include "video_engine/video_processing/metal_resample.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_processing/metal_compute_process.h"
#include "video_engine/video_processing/metal_gpu_context.h"
#include "video_engine/video_processing/metal_shader_library.h"

namespace oxe_engine {

namespace pg = platform::graphics;

namespace {

// Full-range BT.601 as three columns of four floats (the fourth unused).
constexpr float kNV12ConversionMatrix[12] = {1.0f, 1.0f,    1.0f,   0.0f, 0.0f, -0.343f,
                                             1.765f, 0.0f,  1.4f,   -0.711f, 0.0f, 0.0f};

// True for the quarter turns, where the source's width runs along the output's height. Any other
// value, 0 and 180 included, leaves the axes as they are.
bool Turned(int32_t rotation) { return rotation == 90 || rotation == 270; }

// Lets the holder own a resampler through its small interface.
class HeldMetalResampler : public GpuResampler {
 public:
  explicit HeldMetalResampler(MetalResample* resample) : resample_(resample) {}
  // The adapter owns the resampler. MetalResample's virtual destructor lets this delete reach the
  // subclass, which for NV12 releases the conversion buffer.
  ~HeldMetalResampler() override { delete resample_; }
  // Folds every nonzero value to 1, so going from one nonzero value to another does not count as a
  // change and recompute the coordinates.
  void SetMirror(int32_t mirror) override { resample_->SetMirror(mirror != 0 ? 1 : 0); }
  int32_t Resample(PixelBufferFrame& input, PixelBufferFrame& output) override {
    return resample_->Resample(input, output);
  }
  // The size the resampler was made for: its larger and smaller side in the
  // orientation of the targets it holds.
  int32_t OutputWidth() const override { return width_; }
  int32_t OutputHeight() const override { return height_; }
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  MetalResample* resample_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace

// SetupRenderTarget reads the output size that the MetalQuadBase constructor stored, so it has to
// run before that size is cleared below.
MetalResample::MetalResample(int32_t rotation, int32_t width, int32_t height)
    : MetalQuadBase(rotation, width, height) {
  std::memcpy(textureCoords_, GetRotationVertices(rotation), sizeof(textureCoords_));
  UpdateVertexCoordBuffer();
  UpdateTextureCoordBuffer();
  SetupRenderTarget();
  // Zero means that the geometry is not set yet. The early return in UpdateGeometry needs nonzero
  // sizes, so the first Resample computes everything even if its source has the rotation given
  // here.
  outputWidth_ = 0;
  outputHeight_ = 0;
}

MetalResample::~MetalResample() {
  // The images go before the pixel buffers they were created from.
  pg::GpuImageRelease(portraitTexture_);
  pg::GpuImageRelease(landscapeTexture_);
  pg::PixelBufferRelease(portraitBuffer_);
  pg::PixelBufferRelease(landscapeBuffer_);
  pg::TextureCacheRelease(textureCache_);
}

void MetalResample::SetupRenderTarget() {
  pg::GpuDevice* device = MetalGpuContext::Device();
  if (textureCache_ == nullptr) textureCache_ = pg::TextureCacheCreate(device);
  if (textureCache_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVMetalTextureCacheCreate failed: %d",
               kMetalPassSetupFailed);
    return;
  }
  const int32_t w = static_cast<int32_t>(outputWidth_);
  const int32_t h = static_cast<int32_t>(outputHeight_);
  // The targets do not depend on the order of the requested sides: 1280 x 720 and 720 x 1280 both
  // give a 720 x 1280 portrait and a 1280 x 720 landscape target.
  const int32_t short_side = std::min(w, h);
  const int32_t long_side = std::max(w, h);
  portraitBuffer_ = pg::PixelBufferCreate(pg::kPixelFormatBGRA, short_side, long_side, nullptr);
  if (portraitBuffer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVPixelBufferCreate failed: %d",
               kMetalPassAllocationFailed);
    return;
  }
  pg::GpuImageCreateFromPixelBuffer(device, portraitBuffer_, pg::GpuImageFormat::kBGRA8Unorm,
                                    short_side, long_side, 0, "resampleportraitTexture",
                                    &portraitTexture_);
  landscapeBuffer_ = pg::PixelBufferCreate(pg::kPixelFormatBGRA, long_side, short_side, nullptr);
  if (landscapeBuffer_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVPixelBufferCreate failed: %d",
               kMetalPassAllocationFailed);
    return;
  }
  pg::GpuImageCreateFromPixelBuffer(device, landscapeBuffer_, pg::GpuImageFormat::kBGRA8Unorm,
                                    long_side, short_side, 0, "landscapeTexture",
                                    &landscapeTexture_);
}

void MetalResample::UpdateGeometry(const PixelBufferFrame& source) {
  // Mirror and display mode are not compared here, because their setters mark the coordinates
  // dirty themselves.
  if (displayRotation_ == source.m_rotation && outputWidth_ != 0 && outputHeight_ != 0 &&
      videoWidth_ == source.m_width && videoHeight_ == source.m_height) {
    return;
  }
  videoWidth_ = source.m_width;
  videoHeight_ = source.m_height;
  displayRotation_ = source.m_rotation;
  frameRotation_ = source.m_rotation;
  // Judges the orientation as seen after rotation: a 1280 x 720 source with rotation 90 is shown
  // as 720 x 1280 and is therefore not landscape. A square source counts as portrait.
  const bool landscape = Turned(source.m_rotation) ? source.m_height > source.m_width
                                                   : source.m_width > source.m_height;
  // The two sides are sorted below, so it does not matter which way round the destination holds
  // them, for instance after an earlier call wrote them back swapped.
  const double a = destination_->m_width;
  const double b = destination_->m_height;
  outputWidth_ = landscape ? std::max(a, b) : std::min(a, b);
  outputHeight_ = landscape ? std::min(a, b) : std::max(a, b);
  MarkCoordsDirty();
}

// Compares the output's aspect a with the aspect v of the source as shown. For a 640 x 480 source
// and a 1280 x 720 output, v / a is 0.75 and m is 0.5 - 0.375 = 0.125: an eighth goes at the top
// and at the bottom, leaving 640 x 360.
void MetalResample::CalculateFillCrop() {
  const double a = outputWidth_ / outputHeight_;
  const double v =
      Turned(displayRotation_) ? videoHeight_ / videoWidth_ : videoWidth_ / videoHeight_;
  if (a == v) return;
  const float m = static_cast<float>(0.5 - 0.5 * std::min(a, v) / std::max(a, v));
  // A source narrower than the output loses height, a wider one loses width. A quarter turn
  // exchanges the texture axes, so the same comparison then selects the other one.
  SetTextureCropMargin(m, (v < a) == Turned(displayRotation_));
}

void MetalResample::CalculateForCrop() {
  if (!TakeCoordsDirty()) return;
  if (videoWidth_ == 0 || videoHeight_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "video size zero");
    return;
  }
  if (outputWidth_ == 0 || outputHeight_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "output size zero");
    return;
  }
  // Starts again from the table's zeros and ones. Cropping coordinates that were already cropped
  // would turn both 0.125 and 0.875 into 0.875 and collapse the picture.
  std::memcpy(textureCoords_, GetRotationVertices(displayRotation_), sizeof(textureCoords_));
  static const float kDefaultQuad[kQuadCoordCount] = {-1, 1, 1, 1, -1, -1, 1, -1};
  std::memcpy(vertexPositions_, kDefaultQuad, sizeof(vertexPositions_));
  if (displayMode_ == kQuadDisplayModeFill) CalculateFillCrop();
  // The crop is symmetric, so mirroring merely exchanges m and 1 - m and keeps the same part of
  // the picture.
  ApplyMirror();
  UpdateTextureCoordBuffer();
  UpdateVertexCoordBuffer();
  viewportX_ = 0;
  viewportY_ = 0;
  viewportWidth_ = outputWidth_;
  viewportHeight_ = outputHeight_;
}

pg::GpuImage* MetalResample::CurrentTarget() const {
  // Uses the same comparison as Landscape. A square output takes the portrait target, which then
  // has the same size as the landscape one.
  return outputWidth_ > outputHeight_ ? landscapeTexture_ : portraitTexture_;
}

bool MetalResample::PrepareTargetDraw(pg::GpuDrawRun* run) const {
  pg::GpuImage* target = CurrentTarget();
  // Stops here when construction left no target or pipeline; both DrawTextures versions pass this
  // on as kMetalResampleUnavailable.
  if (target == nullptr || !HasPipeline()) return false;
  PrepareDraw(run);
  run->target.image = target;
  run->clear = true;
  run->clear_color.w = 1.0f;
  return true;
}

int32_t MetalResample::Resample(PixelBufferFrame& source, PixelBufferFrame& destination) {
  // Set first because UpdateGeometry reads the destination's size through it. The pointer remains
  // after the return, so it must not be used outside a call.
  destination_ = &destination;
  UpdateGeometry(source);
  CalculateForCrop();
  if (source.m_textureArray == nullptr || DrawTextures(*source.m_textureArray) != kMetalQuadOk) {
    return kMetalResampleUnavailable;
  }
  pg::GpuImage* target = CurrentTarget();
  destination.SetPixelBuffer(pg::GpuImagePixelBuffer(target));
  // The written size follows the source's orientation and can swap the caller's sides: a 640 x 480
  // destination becomes 480 x 640 for a portrait source.
  destination.m_width = static_cast<int32_t>(outputWidth_);
  destination.m_height = static_cast<int32_t>(outputHeight_);
  destination.m_imageType = kRawTypeBGRAPixelBuffer;
  return kMetalQuadOk;
}

MetalNV12Resample::MetalNV12Resample(int32_t rotation, int32_t width, int32_t height)
    : MetalResample(rotation, width, height) {
  filterName_ = "MetalNV12Resample";
  // Has to be set before CreateRenderPipelineState looks the function up by name. The base
  // constructor runs before this body and so cannot build the pipeline itself.
  fragmentFunctionName_ = kShaderYuvFullRangeFragment;
  conversionBuffer_ = pg::GpuParamBufferCreate(MetalGpuContext::Device(), kNV12ConversionMatrix,
                                               sizeof(kNV12ConversionMatrix));
  CreateRenderPipelineState();
}

MetalNV12Resample::~MetalNV12Resample() { pg::GpuParamBufferRelease(conversionBuffer_); }

int32_t MetalNV12Resample::DrawTextures(TexturesArray& textures) {
  pg::GpuDrawRun run;
  if (!PrepareTargetDraw(&run)) return kMetalResampleUnavailable;
  // The slots match YuvFullRangeFragment: luma in 0, paired chroma in 1 and the conversion matrix
  // in buffer 0.
  run.fragment_textures[0].texture = textures.GetTexture(0);
  run.fragment_textures[1].texture = textures.GetTexture(1);
  run.fragment_buffers[0].buffer = conversionBuffer_;
  return pg::GpuRunDraw(run) == pg::kGpuRunOk ? kMetalQuadOk : kMetalResampleUnavailable;
}

MetalI420Resample::MetalI420Resample(int32_t rotation, int32_t width, int32_t height)
    : MetalResample(rotation, width, height) {
  filterName_ = "MetalI420Resample";
  fragmentFunctionName_ = kShaderYuvI420Fragment;
  CreateRenderPipelineState();
}

int32_t MetalI420Resample::DrawTextures(TexturesArray& textures) {
  pg::GpuDrawRun run;
  if (!PrepareTargetDraw(&run)) return kMetalResampleUnavailable;
  // Y, U and V go to slots 0, 1 and 2 as YuvI420Fragment reads them; that function has its
  // conversion constants built in and needs no buffer.
  for (int32_t i = 0; i < 3; ++i) run.fragment_textures[i].texture = textures.GetTexture(i);
  return pg::GpuRunDraw(run) == pg::kGpuRunOk ? kMetalQuadOk : kMetalResampleUnavailable;
}

GpuResampler* CreateMetalResampler(int32_t image_type, int32_t rotation, int32_t width,
                                   int32_t height) {
  // Sizes are tested before construction, since the constructor creates render targets from them.
  if (MetalGpuContext::Device() == nullptr || width <= 0 || height <= 0) return nullptr;
  MetalResample* resample = nullptr;
  if (image_type == kRawTypeNV12) {
    resample = new (std::nothrow) MetalNV12Resample(rotation, width, height);
  } else if (image_type == kRawTypeI420) {
    resample = new (std::nothrow) MetalI420Resample(rotation, width, height);
  }
  if (resample == nullptr) return nullptr;
  // The resampler may exist without targets or pipeline; Resample then reports that it is
  // unavailable. Until the adapter exists, this function still owns the resampler and must delete
  // it on failure.
  auto* held = new (std::nothrow) HeldMetalResampler(resample);
  if (held == nullptr) {
    delete resample;
    return nullptr;
  }
  // Keeps the requested size apart from the resampler's own output size, which is zero until the
  // first Resample and swaps when the source turns.
  held->SetSize(width, height);
  return held;
}

}  // namespace oxe_engine

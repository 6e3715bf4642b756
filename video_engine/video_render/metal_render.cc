/*
 * Draws video pictures into a view by running a GPU pass into an offscreen BGRA image, reading the
 * pixels back and handing them to the view. Call init first: it queues the layer preparation, and
 * pictures arriving before that has run are dropped with an ok result. The two renderers at the
 * end turn their input into texture bindings, uploading raw I420 bytes or borrowing a frame's
 * textures, and pass them to the shared Draw. Draw recomputes the viewport and texture coordinates
 * when the view or video size changes. A token shared with queued work lets a renderer go while
 * that work is pending.
 */
#include "video_engine/video_render/metal_render.h"

#include <algorithm>
#include <cstring>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/metal_gpu_context.h"
#include "video_engine/video_processing/metal_shader_library.h"
#include "video_engine/video_render/render_main_queue.h"

namespace oxe_engine {

namespace {

using platform::graphics::GpuBufferBinding;
using platform::graphics::GpuImageFormat;
using platform::graphics::GpuTextureBinding;

// The renderers' trace id: the channel id is not passed down.
constexpr int32_t kMetalRenderTraceId = 268435450;

// Four x,y pairs in clip space, y pointing up: top left, top right, bottom left, bottom right.
// Texture coordinates must follow the same corner order.
constexpr float kFullQuad[kQuadCoordCount] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};

// Full-range BT.601 as three columns of four floats: R = Y + 1.4 V',
// G = Y - 0.343 U' - 0.711 V', B = Y + 1.765 U'.
constexpr float kNv12ColorMatrix[12] = {1.0f, 1.0f,    1.0f,   0.0f, 0.0f,  -0.343f,
                                        1.765f, 0.0f,  1.4f,   -0.711f, 0.0f, 0.0f};

// Matches exactly 90 and 270; an equivalent angle such as -90 or 450 counts as not rotated.
bool Rotated(int32_t rotation) { return rotation == 90 || rotation == 270; }

}  // namespace

// ------------------------------------------------------------------ MetalRender

MetalRender::MetalRender(uint32_t streamId, int32_t rotation)
    : MetalQuadBase(rotation, 0.0, 0.0), streamId_(streamId) {
  // Queued work gets this token instead of a pointer to the renderer, so a task running after the
  // destructor can find out that its owner is gone.
  token_ = RenderMainToken::Create(this);
  mainQueue_ = AcquireRenderMainQueue();
  viewportWidth_ = 0;
  viewportHeight_ = 0;
}

// The token is marked first, under its lock: a layer task already running is waited for, and later
// ones skip their work. ClearView can then read the view and size fields with no task rewriting
// them. The subclass destructor has already released its textures or matrix, so nothing here may
// depend on those.
MetalRender::~MetalRender() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId, "~MetalRender begin");
  if (token_ != nullptr) {
    std::lock_guard<std::mutex> hold(token_->lock());
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId, "enter destroy.");
    token_->MarkDestroyedLocked();
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId, "m_needRemainFrame %d.",
             needRemainFrame_);
  if (needRemainFrame_ == 0) ClearView();
  // Work still queued finds the token marked and leaves this renderer alone.
  if (token_ != nullptr) token_->Release();
  ReleaseRenderMainQueue(mainQueue_);
  platform::graphics::GpuImageRelease(drawable_);
}

// The view is stored without ownership and must outlive this renderer, since the destructor may
// still present to it. It is set before posting because PrepareLayer reads it. A result of 0 means
// that preparation was queued, not that drawing can start.
int32_t MetalRender::init(platform::graphics::RenderView* view) {
  if (view == nullptr) return -1;
  view_ = view;
  PostToRenderMain<&MetalRender::PrepareLayerTask>(token_);
  return 0;
}

// Holds the token's lock for all of PrepareLayer, so the destructor, which takes the same lock,
// cannot get past its marking step while the task uses the renderer.
void MetalRender::PrepareLayerTask(RenderMainToken* token) {
  std::lock_guard<std::mutex> hold(token->lock());
  MetalRender* self = static_cast<MetalRender*>(token->OwnerLocked());
  if (self == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "The render_channel is destroyed, skip draw frame.");
    return;
  }
  self->PrepareLayer();
}

void MetalRender::PrepareLayer() {
  int32_t width = 0;
  int32_t height = 0;
  view_->Size(&width, &height);
  char frame[64];
  std::snprintf(frame, sizeof(frame), "{{0, 0}, {%d, %d}}", width, height);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId,
             "prepareCAMetalLayer view:%p frame:%s hidden:%d", static_cast<void*>(view_), frame, 0);
  outputWidth_ = width;
  outputHeight_ = height;
  viewportX_ = 0;
  viewportY_ = 0;
  viewportWidth_ = width;
  viewportHeight_ = height;
  // Needed for the first Draw: the view size just stored would otherwise match, and
  // CalculateForCrop would return without computing any geometry.
  MarkCoordsDirty();
  // Published last: the drawing thread reads the fields above only after
  // it sees the layer ready.
  layerReady_.store(true);
}

// Defaults that accept a picture and draw nothing. MetalI420Render replaces all three,
// MetalNV12Render the last two, so raw bytes given to the latter are dropped with 0.
int32_t MetalRender::render(const uint8_t*, int32_t, int32_t, int64_t) { return 0; }
int32_t MetalRender::render(PixelBufferFrame&, int64_t) { return 0; }
int32_t MetalRender::render(TexturesArray&, int64_t) { return 0; }

platform::graphics::GpuViewport MetalRender::Viewport() const {
  platform::graphics::GpuViewport viewport;
  viewport.x = viewportX_;
  viewport.y = viewportY_;
  viewport.width = viewportWidth_;
  viewport.height = viewportHeight_;
  return viewport;
}

// Setting the size and marking the coordinates belong together: CalculateForCrop compares only the
// view size itself and learns of a new video size through the mark.
void MetalRender::MarkVideoSize(double width, double height) {
  videoWidth_ = width;
  videoHeight_ = height;
  MarkCoordsDirty();
}

// Ignores rotation. The height must not be zero, which CalculateForCrop checks before it asks for
// the ratio.
float MetalRender::VideoRatio() const {
  return static_cast<float>(videoWidth_) / static_cast<float>(videoHeight_);
}

// Runs at the start of each draw and returns early unless the view size changed or the coordinates
// were marked. The order matters: reset to the full view, then fit or fill, then mirror, then copy
// the finished arrays to the GPU buffers.
void MetalRender::CalculateForCrop() {
  int32_t width = 0;
  int32_t height = 0;
  view_->Size(&width, &height);
  const bool changed = TakeCoordsDirty();
  if (!changed && width == outputWidth_ && height == outputHeight_) return;
  outputWidth_ = width;
  outputHeight_ = height;
  if (videoWidth_ == 0 || videoHeight_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId, "video size zero");
    return;
  }
  // The zero size is already stored, so when the view gets a real size again the comparison above
  // differs and the geometry is recomputed.
  if (outputWidth_ == 0 || outputHeight_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId, "output size zero");
    return;
  }
  if (outputWidth_ != viewportWidth_ || outputHeight_ != viewportHeight_) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kMetalRenderTraceId,
               "m_outputSize.width: %f, rendersize.width: %f, m_outputSize.height: %f, "
               "rendersize.height: %f",
               outputWidth_, viewportWidth_, outputHeight_, viewportHeight_);
  }
  // The full-view reset is required because CalculateRatioMode shrinks only one axis and relies on
  // the other covering the view.
  viewportX_ = 0;
  viewportY_ = 0;
  viewportWidth_ = outputWidth_;
  viewportHeight_ = outputHeight_;
  // Both arrays restart from fixed tables, so crop margins and mirroring from an earlier pass do
  // not accumulate.
  std::memcpy(textureCoords_, GetRotationVertices(displayRotation_), sizeof(textureCoords_));
  std::memcpy(vertexPositions_, kFullQuad, sizeof(vertexPositions_));
  const float outputRatio = static_cast<float>(outputWidth_) / static_cast<float>(outputHeight_);
  const float videoRatio = VideoRatio();
  // With equal ratios, or a display mode other than fit and fill, the picture covers the whole
  // view, stretched if the ratios differ.
  if (outputRatio != videoRatio) {
    if (displayMode_ == kQuadDisplayModeFit) {
      CalculateRatioMode(outputRatio, videoRatio);
    } else if (displayMode_ == kQuadDisplayModeFill) {
      CalculateCropMargin(outputRatio, videoRatio);
    }
  }
  ApplyMirror();
  UpdateVertexCoordBuffer();
  UpdateTextureCoordBuffer();
  ++geometryUpdates_;
}

// Shrinks one side of the viewport and centres it. A 640x640 video in a 1000x500 view has ratios 1
// and 2, giving width 500 at x 250; a 1280x720 video in an 800x800 view gives height 450 at y 175.
void MetalRender::CalculateRatioMode(float outputRatio, float videoRatio) {
  if (videoRatio <= outputRatio) {
    viewportWidth_ = outputHeight_ * videoRatio;
    viewportX_ = (outputWidth_ - viewportWidth_) / 2;
  } else {
    viewportHeight_ = outputWidth_ / videoRatio;
    viewportY_ = (outputHeight_ - viewportHeight_) / 2;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0,
             "fill in mode: original ration %f, videoRation: %f, render with: %f, render "
             "height: %f",
             static_cast<double>(outputRatio), static_cast<double>(videoRatio), viewportWidth_,
             viewportHeight_);
}

// The margin is the fraction of the texture cut from each of two opposite edges. A 1280x720 video
// in a square view gives 0.5 - 0.5 / 1.778 = 0.219, so the middle 0.5625 of the width, 720 pixels,
// stays visible. The first branch crops across the screen and the second up and down it;
// horizontalIsV swaps the texture axis for quarter turns.
void MetalRender::CalculateCropMargin(float outputRatio, float videoRatio) {
  const bool horizontalIsV = CropHorizontalIsV();
  if (outputRatio <= videoRatio) {
    const float margin = 0.5f - (outputRatio * 0.5f) / videoRatio;
    SetTextureCropMargin(margin, !horizontalIsV);
  } else {
    const float margin = 0.5f - (videoRatio * 0.5f) / outputRatio;
    SetTextureCropMargin(margin, horizontalIsV);
  }
}

// Keeps the offscreen image while the size is unchanged. The readback buffer is resized along with
// it, at four bytes per pixel, because Present writes a whole image into it without checking its
// length. After a failed creation drawable_ is null, so the next draw tries again.
int32_t MetalRender::EnsureDrawable() {
  const int32_t width = static_cast<int32_t>(outputWidth_);
  const int32_t height = static_cast<int32_t>(outputHeight_);
  if (drawable_ != nullptr && platform::graphics::GpuImageWidth(drawable_) == width &&
      platform::graphics::GpuImageHeight(drawable_) == height) {
    return kMetalRenderOk;
  }
  platform::graphics::GpuImageRelease(drawable_);
  drawable_ = platform::graphics::GpuImageCreate(MetalGpuContext::Device(),
                                                 GpuImageFormat::kBGRA8Unorm, width, height,
                                                 "drawable");
  if (drawable_ == nullptr) return kMetalRenderNoDrawable;
  presentBuffer_.resize(static_cast<size_t>(width) * height * 4);
  return kMetalRenderOk;
}

int32_t MetalRender::Draw(const GpuTextureBinding* planes, int32_t count,
                          const GpuBufferBinding* fragmentBuffer) {
  if (!layerReady_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "no init.");
    return kMetalRenderOk;
  }
  // Must precede the checks below, which test the sizes and buffers it refreshes.
  CalculateForCrop();
  if (outputWidth_ == 0 || outputHeight_ == 0 || viewportWidth_ == 0 || viewportHeight_ == 0 ||
      vertexBuffer_ == nullptr || textureCoordBuffer_ == nullptr) {
    return kMetalRenderNothingToDraw;
  }
  if (pipelineState_ == nullptr || EnsureDrawable() != kMetalRenderOk) {
    return kMetalRenderNoDrawable;
  }
  platform::graphics::GpuDrawRun run;
  PrepareDraw(&run);
  run.target.image = drawable_;
  // In fit mode the viewport leaves bars uncovered; clearing the target keeps pixels of the
  // previous picture from showing there.
  run.clear = true;
  run.clear_color.w = 1.0f;
  for (int32_t i = 0; i < count && i < platform::graphics::kGpuMaxBindings; ++i) {
    run.fragment_textures[i] = planes[i];
  }
  if (fragmentBuffer != nullptr) run.fragment_buffers[0] = *fragmentBuffer;
  if (platform::graphics::GpuRunDraw(run) != platform::graphics::kGpuRunOk) {
    return kMetalRenderGpuFailed;
  }
  return Present();
}

// Only a lost surface is passed on to the caller. A failed readback skips the presentation and
// still counts as ok.
int32_t MetalRender::Present() {
  const int32_t width = platform::graphics::GpuImageWidth(drawable_);
  const int32_t height = platform::graphics::GpuImageHeight(drawable_);
  const uint32_t stride = static_cast<uint32_t>(width) * 4;
  if (platform::graphics::GpuImageGetBytes(drawable_, presentBuffer_.data(), stride, 0, 0, width,
                                           height) != platform::graphics::kGpuOk) {
    return kMetalRenderOk;
  }
  const int32_t presented = view_->Present(presentBuffer_.data(), stride, width, height,
                                           platform::graphics::RenderPixelOrder::kBgra, false);
  return presented == platform::graphics::kRenderViewSurfaceLost ? kMetalRenderSurfaceLost
                                                                  : kMetalRenderOk;
}

// Uses the sizes from the last draw or preparation, without asking the view again, and does
// nothing if the layer was never prepared.
void MetalRender::ClearView() {
  if (view_ == nullptr || !layerReady_.load()) return;
  const int32_t width = static_cast<int32_t>(outputWidth_);
  const int32_t height = static_cast<int32_t>(outputHeight_);
  if (width <= 0 || height <= 0 || viewportWidth_ == 0 || viewportHeight_ == 0) return;
  // A pass that only clears to opaque black.
  std::vector<uint8_t> black(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  view_->Present(black.data(), static_cast<uint32_t>(width) * 4, width, height,
                 platform::graphics::RenderPixelOrder::kBgra, false);
}

// ------------------------------------------------------------------ MetalI420Render

MetalI420Render::MetalI420Render(uint32_t streamId, int32_t rotation)
    : MetalRender(streamId, rotation) {
  filterName_ = "MetalI420Render";
  fragmentFunctionName_ = kShaderYuvI420Fragment;
  // Starting values only: CalculateForCrop replaces them according to displayRotation_ once it
  // completes a recomputation.
  std::memcpy(textureCoords_, GetRotationVertices(0), sizeof(textureCoords_));
  UpdateVertexCoordBuffer();
  UpdateTextureCoordBuffer();
  CreateRenderPipelineState();
}

MetalI420Render::~MetalI420Render() { ReleaseTextures(); }

void MetalI420Render::ReleaseTextures() {
  for (platform::graphics::GpuTexture*& texture : textures_) {
    if (texture != nullptr) {
      platform::graphics::GpuTextureSetPurgeableEmpty(texture);
      platform::graphics::GpuTextureRelease(texture);
      texture = nullptr;
    }
  }
}

// Replaces the whole set. Some entries may be null on failure, which render checks for itself
// before uploading.
bool MetalI420Render::MakeTextures(int32_t width, int32_t height) {
  ReleaseTextures();
  // Chroma planes round up, as the packed I420 layout does for odd sizes.
  const int32_t cw = (width + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  platform::graphics::GpuDevice* device = MetalGpuContext::Device();
  textures_[0] = platform::graphics::GpuTextureCreate(device, width, height, 1, "textureY");
  textures_[1] = platform::graphics::GpuTextureCreate(device, cw, ch, 1, "textureU");
  textures_[2] = platform::graphics::GpuTextureCreate(device, cw, ch, 1, "textureV");
  ++textureSetsMade_;
  return textures_[0] != nullptr && textures_[1] != nullptr && textures_[2] != nullptr;
}

int32_t MetalI420Render::TextureWidth(int32_t plane) const {
  return plane >= 0 && plane < 3 ? platform::graphics::GpuTextureWidth(textures_[plane]) : 0;
}

int32_t MetalI420Render::TextureHeight(int32_t plane) const {
  return plane >= 0 && plane < 3 ? platform::graphics::GpuTextureHeight(textures_[plane]) : 0;
}

int32_t MetalI420Render::render(const uint8_t* buffer, int32_t width, int32_t height,
                                int64_t) {
  if (buffer == nullptr || width <= 0 || height <= 0) return kMetalRenderNothingToDraw;
  // Zeroing the size forces new textures after a switch from pixel buffers, whose path changes the
  // size but not textures_. Without it, raw 640x480, then a 1280x720 pixel buffer, then raw
  // 1280x720 would find the size equal and upload into the 640x480 textures.
  if (inputKind_ != 1) {
    videoWidth_ = 0;
    videoHeight_ = 0;
    inputKind_ = 1;
  }
  if (width != videoWidth_ || height != videoHeight_) {
    MarkVideoSize(width, height);
    MakeTextures(width, height);
  }
  if (textures_[0] == nullptr || textures_[1] == nullptr || textures_[2] == nullptr) {
    return kMetalRenderNothingToDraw;
  }
  const int32_t cw = (width + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  // The planes are packed with no row padding. For 5x3, Y takes 15 bytes, U starts at 15 and V at
  // 21, each chroma plane being 3x2, so the buffer must hold 27 bytes.
  const uint8_t* u = buffer + static_cast<size_t>(width) * height;
  const uint8_t* v = u + static_cast<size_t>(cw) * ch;
  platform::graphics::GpuTextureReplaceRegion(textures_[0], 0, 0, width, height, buffer,
                                              static_cast<uint32_t>(width));
  platform::graphics::GpuTextureReplaceRegion(textures_[1], 0, 0, cw, ch, u,
                                              static_cast<uint32_t>(cw));
  platform::graphics::GpuTextureReplaceRegion(textures_[2], 0, 0, cw, ch, v,
                                              static_cast<uint32_t>(cw));
  return DrawTextures(textures_);
}

int32_t MetalI420Render::DrawTextures(platform::graphics::GpuTexture* const* planes) {
  GpuTextureBinding bindings[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (planes[i] == nullptr) return kMetalRenderNothingToDraw;
    bindings[i].texture = planes[i];
  }
  return Draw(bindings, 3, nullptr);
}

// Draws the frame's own textures without copying them and leaves textures_ alone. The size is
// recorded even when the frame turns out to have no texture array.
int32_t MetalI420Render::render(PixelBufferFrame& frame, int64_t) {
  if (inputKind_ != 2) {
    videoWidth_ = 0;
    videoHeight_ = 0;
    inputKind_ = 2;
  }
  if (frame.m_width != videoWidth_ || frame.m_height != videoHeight_) {
    MarkVideoSize(frame.m_width, frame.m_height);
  }
  if (frame.m_textureArray == nullptr) return kMetalRenderNothingToDraw;
  platform::graphics::GpuTexture* planes[3];
  for (int32_t i = 0; i < 3; ++i) planes[i] = frame.m_textureArray->GetTexture(i);
  return DrawTextures(planes);
}

// Carries no size, so the geometry stays that of the last size recorded by the other two
// overloads.
int32_t MetalI420Render::render(TexturesArray& textures, int64_t) {
  platform::graphics::GpuTexture* planes[3];
  for (int32_t i = 0; i < 3; ++i) planes[i] = textures.GetTexture(i);
  return DrawTextures(planes);
}

// ------------------------------------------------------------------ MetalNV12Render

MetalNV12Render::MetalNV12Render(uint32_t streamId, int32_t rotation)
    : MetalRender(streamId, rotation) {
  filterName_ = "MetalNV12Render";
  fragmentFunctionName_ = kShaderYuvFullRangeFragment;
  // A nonzero starting size lets a bare texture array be drawn before any frame has given its
  // size. A first frame of exactly 1280x720 still gets its geometry, through the mark set by
  // PrepareLayer.
  videoWidth_ = 1280;
  videoHeight_ = 720;
  std::memcpy(textureCoords_, GetRotationVertices(rotation), sizeof(textureCoords_));
  UpdateVertexCoordBuffer();
  UpdateTextureCoordBuffer();
  colorMatrix_ = platform::graphics::GpuParamBufferCreate(MetalGpuContext::Device(),
                                                          kNv12ColorMatrix,
                                                          sizeof(kNv12ColorMatrix));
  CreateRenderPipelineState();
}

MetalNV12Render::~MetalNV12Render() { platform::graphics::GpuParamBufferRelease(colorMatrix_); }

// Gives the ratio as seen on screen: 1280x720 turned by 90 degrees counts as 720/1280 = 0.5625, so
// fit and fill compare like with like.
float MetalNV12Render::VideoRatio() const {
  const float w = static_cast<float>(videoWidth_);
  const float h = static_cast<float>(videoHeight_);
  return Rotated(displayRotation_) ? h / w : w / h;
}

bool MetalNV12Render::CropHorizontalIsV() const { return Rotated(displayRotation_); }

int32_t MetalNV12Render::render(PixelBufferFrame& frame, int64_t renderTimeMs) {
  // Checked here as well as in Draw, so a frame arriving too early returns ok before its size is
  // recorded or its textures are looked at.
  if (!LayerReady()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "no init.");
    return kMetalRenderOk;
  }
  if (frame.m_width != videoWidth_ || frame.m_height != videoHeight_) {
    MarkVideoSize(frame.m_width, frame.m_height);
  }
  if (frame.m_textureArray == nullptr) return kMetalRenderNothingToDraw;
  return render(*frame.m_textureArray, renderTimeMs);
}

// Needs both planes, or nothing is drawn. The colour matrix goes to the shader as fragment buffer
// 0, and the geometry uses the last recorded size.
int32_t MetalNV12Render::render(TexturesArray& textures, int64_t) {
  GpuTextureBinding bindings[2];
  for (int32_t i = 0; i < 2; ++i) {
    bindings[i].texture = textures.GetTexture(i);
    if (bindings[i].texture == nullptr) return kMetalRenderNothingToDraw;
  }
  GpuBufferBinding matrix;
  matrix.buffer = colorMatrix_;
  return Draw(bindings, 2, &matrix);
}

}  // namespace oxe_engine

/*
 * Builds and feeds the GPU renderer of one stream. A picture comes in through RenderFrame or
 * RenderPixelBufferFrame, is compared with the kind of the picture before it, goes through
 * SetupRender when no renderer fits, and is drawn before the call returns; NoteDrawResult then
 * turns the draw's result into reports to the event relay. Display mode and mirror are stored as
 * well as passed to the live renderer, because SetupRender replays them into each renderer it
 * builds. The private helpers take no lock themselves, except ApplyDisplayMode; the others rely on
 * the caller holding it.
 */
#include "video_engine/video_render/metal_render_channel.h"

#include <new>

#include "platform/graphics/render_view.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/metal_render.h"
#include "video_engine/video_render/render_event_relay.h"

namespace oxe_engine {

MetalRenderChannel::MetalRenderChannel(uint32_t streamId)
    : streamId_(streamId),
      lock_(CriticalSectionWrapper::Create()),
      appState_(SysInfoGetWrapper::Create()) {}

// The renderer goes under the lock, so a draw in progress ends first. The lock itself is deleted
// last, after the scope that holds it has closed. The view is only forgotten, not deleted.
MetalRenderChannel::~MetalRenderChannel() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, static_cast<int32_t>(streamId_),
             "~MetalRenderChannel");
  {
    CriticalSectionScoped hold(lock_);
    if (renderer_ != nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "delete _render");
      delete renderer_;
      renderer_ = nullptr;
    }
    view_ = nullptr;
  }
  delete appState_;
  delete lock_;
}

// A missing or failing state query counts as not active, so the picture is dropped rather than
// drawn in an unknown state.
bool MetalRenderChannel::DrawAvailable() {
  uint8_t state = kAppStateActive;
  if (appState_ == nullptr || appState_->GetAppState(state) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, "GetAppState failed");
    return false;
  }
  return state == kAppStateActive;
}

void MetalRenderChannel::SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) {
  CriticalSectionScoped hold(lock_);
  relay_ = relay;
}

// Both flags turn a repeated result into one report. With results -4, -4, 0, -4 the surface loss
// is reported twice, at the first and the last. Results -1 and -2 change neither flag, since they
// show neither a loss nor a recovery, and nothing here clears gpuFailReported_.
void MetalRenderChannel::NoteDrawResult(int32_t result) {
  if (result == kMetalRenderSurfaceLost) {
    if (!surfaceLost_ && relay_ != nullptr) relay_->ReportSurfaceLost(streamId_);
    surfaceLost_ = true;
    return;
  }
  if (result == kMetalRenderGpuFailed) {
    if (!gpuFailReported_ && relay_ != nullptr) {
      relay_->ReportGpuFailed(streamId_, kRenderDowngradeToOpenGLES);
    }
    gpuFailReported_ = true;
    return;
  }
  if (result == kMetalRenderOk) surfaceLost_ = false;
}

// The caller holds the lock. The old renderer is destroyed before the new one is made, so two
// never share the view. If the allocation fails renderer_ stays null, and the next picture tries
// again.
void MetalRenderChannel::SetupRender(int32_t frameKind, int32_t rotation) {
  if (renderer_ != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "delete _render");
    delete renderer_;
    renderer_ = nullptr;
  }
  if (frameKind == kRawTypeNV12) {
    renderer_ = new (std::nothrow) MetalNV12Render(streamId_, rotation);
  } else {
    renderer_ = new (std::nothrow) MetalI420Render(streamId_, rotation);
  }
  if (renderer_ == nullptr) return;
  ++renderersBuilt_;
  renderer_->init(view_);
  // A new renderer knows nothing of earlier setting calls, so the stored values are handed over
  // here.
  renderer_->SetDisplayMode(displayMode_);
  renderer_->SetMirror(mirror_);
  renderer_->SetNeedRemainFrame(keepLastFrame_);
}

int32_t MetalRenderChannel::RenderFrame(uint32_t streamId, VideoFrame& frame) {
  CriticalSectionScoped hold(lock_);
  if (!running_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, static_cast<int32_t>(streamId_),
               "Render not start, StreamID:0x%x", streamId);
    return kRenderError;
  }
  // Any kind but NV12 draws through the I420 renderer: a change between
  // two such kinds keeps the renderer (and its prepared layer).
  const bool wantNv12 = frame.rawType == kRawTypeNV12;
  const bool haveNv12 = currentFrameKind_ == kRawTypeNV12;
  if (renderer_ == nullptr || wantNv12 != haveNv12) {
    const uint16_t orientation = frame.orientation == kRotationUnset ? 0 : frame.orientation;
    SetupRender(frame.rawType, orientation);
  }
  currentFrameKind_ = frame.rawType;
  // An inactive application is no error to the caller: the picture is dropped, and lastDrawResult_
  // keeps the value of the draw before.
  if (renderer_ == nullptr || !DrawAvailable()) return kRenderOk;
  uint32_t needed = 0;
  // A 640x480 picture needs 640*480 luma bytes and two chroma planes of 320*240, 460800 bytes in
  // all.
  if (CalcI420BufferSize(frame.width, frame.height, &needed) != 0 || frame.Buffer() == nullptr ||
      frame.Length() < needed) {
    // A picture shorter than its size says is never read past its end.
    lastDrawResult_ = kRenderError;
    return kRenderOk;
  }
  lastDrawResult_ = renderer_->render(frame.Buffer(), static_cast<int32_t>(frame.width),
                                      static_cast<int32_t>(frame.height), frame.renderTimeMs);
  NoteDrawResult(lastDrawResult_);
  return kRenderOk;
}

int32_t MetalRenderChannel::RenderPixelBufferFrame(uint32_t, PixelBufferFrame& frame) {
  CriticalSectionScoped hold(lock_);
  // Here the exact kind is compared, not just NV12 against the rest as in RenderFrame.
  if (renderer_ == nullptr || frame.m_imageType != currentFrameKind_) {
    SetupRender(frame.m_imageType, frame.m_rotation);
    currentFrameKind_ = frame.m_imageType;
  }
  if (renderer_ == nullptr || !DrawAvailable()) return kRenderOk;
  // Adding 360 keeps the remainder from going negative: a frame at 90 with a user rotation of -180
  // gives 270, not -90.
  const int32_t combined = (frame.m_rotation + userRotation_ + 360) % 360;
  if (combined != combinedRotation_ || frame.m_rotation != frameRotation_) {
    combinedRotation_ = combined;
    frameRotation_ = frame.m_rotation;
    renderer_->SetRotation(combinedRotation_, frameRotation_);
  }
  lastDrawResult_ = renderer_->render(frame, frame.m_renderTimeMs);
  NoteDrawResult(lastDrawResult_);
  return kRenderOk;
}

// The message must hold one %d, which receives the mode.
void MetalRenderChannel::ApplyDisplayMode(int32_t mode, const char* message) {
  CriticalSectionScoped hold(lock_);
  if (mode == displayMode_) return;
  displayMode_ = mode;
  if (renderer_ != nullptr) renderer_->SetDisplayMode(mode);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, 0, message, mode);
}

int32_t MetalRenderChannel::SetDisplayMode(int32_t mode, int32_t) {
  ApplyDisplayMode(mode, "SetDisplayMode mode:%d");
  return kRenderOk;
}

// The four region values are ignored; only the display mode has an effect.
int32_t MetalRenderChannel::set_image(uint32_t, int32_t displayMode, float, float, float, float) {
  ApplyDisplayMode(displayMode, "set_image mode:%d");
  return kRenderOk;
}

void MetalRenderChannel::SetMirror(bool, bool mirrorYAxis) {
  CriticalSectionScoped hold(lock_);
  mirror_ = mirrorYAxis ? 1 : 0;
  if (renderer_ != nullptr) renderer_->SetMirror(mirror_);
}

int32_t MetalRenderChannel::SetKeepLastFrame(int32_t flag) {
  CriticalSectionScoped hold(lock_);
  keepLastFrame_ = flag != 0 ? 1 : 0;
  return kRenderOk;
}

// Takes effect at the next pixel-buffer picture, where it is added to the frame's own rotation.
void MetalRenderChannel::SetRotation(int32_t degrees) {
  CriticalSectionScoped hold(lock_);
  userRotation_ = degrees;
}

int32_t MetalRenderChannel::InitView(void* view) {
  if (view == nullptr) return kRenderError;
  CriticalSectionScoped hold(lock_);
  view_ = static_cast<platform::graphics::RenderView*>(view);
  // The I420 renderer starts preparing its layer now rather than at the
  // first picture, which would otherwise be dropped.
  if (renderer_ == nullptr) SetupRender(kRawTypeUnset, 0);
  return kRenderOk;
}

int32_t MetalRenderChannel::start() {
  running_.store(true);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, static_cast<int32_t>(streamId_), "render start");
  return kRenderOk;
}

// Takes no lock, so it does not wait: a RenderFrame already past its running check still finishes
// its draw.
int32_t MetalRenderChannel::stop() {
  running_.store(false);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, static_cast<int32_t>(streamId_), "render stop");
  return kRenderOk;
}

int32_t MetalRenderChannel::SetNeedRemainFrame(int32_t flag) {
  CriticalSectionScoped hold(lock_);
  if (renderer_ != nullptr) renderer_->SetNeedRemainFrame(flag != 0 ? 1 : 0);
  return kRenderOk;
}

int32_t MetalRenderChannel::CurrentFrameKind() {
  CriticalSectionScoped hold(lock_);
  return currentFrameKind_;
}

int32_t MetalRenderChannel::LastDrawResult() {
  CriticalSectionScoped hold(lock_);
  return lastDrawResult_;
}

uint64_t MetalRenderChannel::RenderersBuilt() {
  CriticalSectionScoped hold(lock_);
  return renderersBuilt_;
}

// The visitor runs under the channel lock and may be given null. It must not keep the pointer, as
// the next change of picture kind can delete the renderer.
void MetalRenderChannel::WithRenderer(void (*visit)(MetalRender*, void*), void* context) {
  CriticalSectionScoped hold(lock_);
  visit(renderer_, context);
}

}  // namespace oxe_engine

/*
 * Builds, replaces and destroys one drawing channel per stream, and passes start, stop and mode
 * calls on to all of them. AddIncomingRenderStream holds renderer_cs_ while SetupRenderChannel
 * picks a creator from a process-wide table, connects the new channel to relay_ and the window,
 * and hands it back to be filed in channels_ by stream id. The table has a mutex of its own, taken
 * inside the renderer lock. gpu_left_ goes from false to true once and steers only channels made
 * later, so a caller must add its streams again to move them. Receivers go straight to the relay,
 * without renderer_cs_.
 */
#include "video_engine/video_render/video_render_iphone_impl.h"

#include <mutex>
#include <new>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/render_channel_factory.h"
#include "video_engine/video_render/render_event_relay.h"

namespace oxe_engine {

namespace {
// A function-local static is built on first use, so the mutex exists even when another file's
// static initialiser asks for it.
std::mutex& CreatorsMutex() {
  static std::mutex mutex;
  return mutex;
}
// Callers hold CreatorsMutex while they use the reference. The first call fills the table with the
// defaults.
RenderChannelCreators& InstalledCreators() {
  static RenderChannelCreators creators = DefaultRenderChannelCreators();
  return creators;
}
// Returns a copy, so the mutex is free again before any creator runs.
RenderChannelCreators CurrentCreators() {
  std::lock_guard<std::mutex> hold(CreatorsMutex());
  return InstalledCreators();
}
bool RenderGpuDeviceAvailable() { return MetalDevice::Instance()->GetDevice() != nullptr; }
}  // namespace

RenderChannelCreators DefaultRenderChannelCreators() {
  RenderChannelCreators creators;
  creators.createGpuChannel = &CreateGpuRenderChannel;
  creators.createGlesChannel = &CreateGlesRenderChannel;
  creators.gpuAvailable = &RenderGpuDeviceAvailable;
  return creators;
}

// The table is copied, so the caller's object need not outlive the call.
void InstallRenderChannelCreators(const RenderChannelCreators* creators) {
  std::lock_guard<std::mutex> hold(CreatorsMutex());
  InstalledCreators() = creators != nullptr ? *creators : DefaultRenderChannelCreators();
}

// The relay is allocated with nothrow, so relay_ may be null. The receiver methods test for that
// and then do nothing, still answering kRenderOk.
VideoRenderIPhoneImpl::VideoRenderIPhoneImpl(int32_t id, int32_t renderType, void* window,
                                             int32_t fullScreen)
    : id_(id), renderer_cs_(CriticalSectionWrapper::Create()), window_(window),
      render_type_(renderType),
      relay_(new (std::nothrow) RenderEventRelay(id)) {
  (void)fullScreen;
  // The device object is a singleton, so this setting is shared by all renderers of the process.
  MetalDevice::Instance()->SetRenderType(renderType);
}

VideoRenderIPhoneImpl::~VideoRenderIPhoneImpl() {
  // No report reaches a receiver through this renderer from now on.
  if (relay_ != nullptr) {
    // Cleared before renderer_cs_ is taken: each setter waits for a call in flight, and a
    // downgrade in flight may need renderer_cs_ to rebuild its channel. Waiting with the lock held
    // could deadlock.
    relay_->SetRenderLost(nullptr);
    relay_->SetFailNotify(nullptr);
    relay_->SetDowngradeTarget(nullptr);
  }
  {
    CriticalSectionScoped hold(renderer_cs_);
    for (auto& entry : channels_) delete entry.second;
    channels_.clear();
  }
  delete renderer_cs_;
}

int32_t VideoRenderIPhoneImpl::Init() {
  CriticalSectionScoped hold(renderer_cs_);
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::ChangeWindow(void* window) {
  CriticalSectionScoped hold(renderer_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "window:0x%p", window);
  // Channels read the window once, in SetupRenderChannel, so existing ones keep the window they
  // were set up with.
  window_ = window;
  return kRenderOk;
}

// Expects renderer_cs_ to be held, since it reads gpu_left_ and window_. A GPU creator that
// answers null is not followed by a try with OpenGL ES; the null goes back to the caller.
VideoRenderChannel* VideoRenderIPhoneImpl::SetupRenderChannel(uint32_t streamId) {
  const RenderChannelCreators creators = CurrentCreators();
  VideoRenderChannel* channel = nullptr;
  if (render_type_ == kRenderTypeOpenGLES) {
    if (creators.createGlesChannel != nullptr) channel = creators.createGlesChannel(streamId);
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "render with opengl");
  } else if (!gpu_left_ && creators.gpuAvailable != nullptr && creators.gpuAvailable() &&
             creators.createGpuChannel != nullptr) {
    channel = creators.createGpuChannel(streamId);
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "render with metal");
  } else {
    // Also reached after a downgrade, or when the table has no GPU creator, so this trace does not
    // prove that the device lacks Metal.
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_,
               "Error, the device not support metal! Transfer to OpenGL");
    if (creators.createGlesChannel != nullptr) channel = creators.createGlesChannel(streamId);
  }
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "SetupRenderChannel mode:%d",
             render_type_);
  if (channel != nullptr) {
    // The relay goes in before InitView, so the channel already has it if setting up the view
    // gives it something to report.
    channel->SetEventRelay(relay_);
    channel->InitView(window_);
  }
  return channel;
}

VideoRenderCallback* VideoRenderIPhoneImpl::AddIncomingRenderStream(uint32_t streamId,
                                                                    float zOrder, float left,
                                                                    float top, float right,
                                                                    float bottom) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
             "streamId:0x%x zOrder:%f left:%f top:%f right:%f bottom:%f ", streamId,
             static_cast<double>(zOrder), static_cast<double>(left), static_cast<double>(top),
             static_cast<double>(right), static_cast<double>(bottom));
  CriticalSectionScoped hold(renderer_cs_);
  // The new channel is made before the stream's old one goes, so the
  // render main queue the channels hold is kept across the replacement (a
  // downgrade replaces the channel from that queue's own thread).
  VideoRenderChannel* channel = SetupRenderChannel(streamId);
  auto found = channels_.find(streamId);
  if (found != channels_.end()) {
    delete found->second;
    channels_.erase(found);
  }
  // The old channel is gone by this point, so a stream whose replacement could not be made is left
  // with no channel.
  if (channel == nullptr) return nullptr;
  // Uses the last mode given to SetDisplayMode, so a replacement channel keeps the mode. zOrder is
  // only traced.
  channel->set_image(streamId, display_mode_, left, top, right, bottom);
  channels_[streamId] = channel;
  return channel;
}

int32_t VideoRenderIPhoneImpl::DeleteIncomingRenderStream(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "streamId:0x%x", streamId);
  CriticalSectionScoped hold(renderer_cs_);
  auto found = channels_.find(streamId);
  if (found != channels_.end()) {
    delete found->second;
    channels_.erase(found);
  }
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::StartRender() {
  CriticalSectionScoped hold(renderer_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  // Reaches only the channels present now; one added later is not started by this call.
  for (auto& entry : channels_) entry.second->start();
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::StopRender() {
  // Under the lock too: a channel must not be destroyed while it is stopped.
  CriticalSectionScoped hold(renderer_cs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  for (auto& entry : channels_) entry.second->stop();
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::SetDisplayMode(int32_t mode, int32_t parameter) {
  CriticalSectionScoped hold(renderer_cs_);
  // Stored before the empty check, so a mode set while there are no channels still reaches the
  // first one added.
  display_mode_ = mode;
  if (channels_.empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_, "No renderer");
    return kRenderOk;
  }
  int32_t result = kRenderOk;
  // The map runs in ascending stream id, so with several channels the answer is that of the
  // highest id.
  for (auto& entry : channels_) result = entry.second->SetDisplayMode(mode, parameter);
  return result;
}

int32_t VideoRenderIPhoneImpl::SetNeedRemainFrame(int32_t flag) {
  CriticalSectionScoped hold(renderer_cs_);
  if (channels_.empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_, "No renderer");
    return kRenderOk;
  }
  int32_t result = kRenderOk;
  for (auto& entry : channels_) result = entry.second->SetNeedRemainFrame(flag);
  return result;
}

size_t VideoRenderIPhoneImpl::ChannelCount() {
  CriticalSectionScoped hold(renderer_cs_);
  return channels_.size();
}

int32_t VideoRenderIPhoneImpl::RenderFrameRate(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Not implement, StreamId: 0x%x", streamId);
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::RegisterRenderHook() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Not implement, window");
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::DeregisterRenderHook() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Not implement, window");
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::SetIsDataChannel(int32_t flag) {
  (void)flag;
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::SetRegion(const RenderRegion& region) {
  (void)region;
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::SetRegionV2(uint32_t x, uint32_t y, float scale) {
  (void)x;
  (void)y;
  (void)scale;
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::GetRegion(uint32_t* x, uint32_t* y, float* scale) {
  (void)x;
  (void)y;
  (void)scale;
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::SetLayer(int32_t layer) {
  (void)layer;
  return kRenderError;
}

int32_t VideoRenderIPhoneImpl::PerferedVideoType() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::FullScreen() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::RegisterRenderLost(RenderLost* callback) {
  if (relay_ != nullptr) relay_->SetRenderLost(callback);
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::DeregisterRenderLost() { return RegisterRenderLost(nullptr); }

int32_t VideoRenderIPhoneImpl::RegisterRenderFailNotify(RenderFailNotify* notify) {
  if (relay_ != nullptr) relay_->SetFailNotify(notify);
  return kRenderOk;
}

int32_t VideoRenderIPhoneImpl::DeRegisterRenderFailNotify() {
  return RegisterRenderFailNotify(nullptr);
}

void VideoRenderIPhoneImpl::RegisterDowngradeNotifyTarget(RenderDowngradeNotify* target) {
  if (relay_ != nullptr) relay_->SetDowngradeTarget(target);
}

// Takes the lock because a downgrade can change gpu_left_ on another thread.
bool VideoRenderIPhoneImpl::MayDrawOnGpu() {
  CriticalSectionScoped hold(renderer_cs_);
  return render_type_ != kRenderTypeOpenGLES && !gpu_left_;
}

// Test and set happen under one hold of the lock, so of two competing downgrades only the first
// gets kRenderOk and the other gets kRenderError. No channel is touched here.
int32_t VideoRenderIPhoneImpl::UpdateRenderForDowngradeNotify() {
  CriticalSectionScoped hold(renderer_cs_);
  if (render_type_ == kRenderTypeOpenGLES || gpu_left_) return kRenderError;
  gpu_left_ = true;
  OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_, "leave the GPU path, render with opengl");
  return kRenderOk;
}

}  // namespace oxe_engine

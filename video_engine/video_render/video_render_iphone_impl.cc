#include "video_engine/video_render/video_render_iphone_impl.h"

#include <mutex>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/render_channel_pending.h"

namespace oxe_engine {

namespace {
std::mutex& CreatorsMutex() {
  static std::mutex mutex;
  return mutex;
}
RenderChannelCreators& InstalledCreators() {
  static RenderChannelCreators creators = DefaultRenderChannelCreators();
  return creators;
}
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

void InstallRenderChannelCreators(const RenderChannelCreators* creators) {
  std::lock_guard<std::mutex> hold(CreatorsMutex());
  InstalledCreators() = creators != nullptr ? *creators : DefaultRenderChannelCreators();
}

VideoRenderIPhoneImpl::VideoRenderIPhoneImpl(int32_t id, int32_t renderType, void* window,
                                             int32_t fullScreen)
    : id_(id), renderer_cs_(CriticalSectionWrapper::Create()), window_(window),
      render_type_(renderType) {
  (void)fullScreen;
  MetalDevice::Instance()->SetRenderType(renderType);
}

VideoRenderIPhoneImpl::~VideoRenderIPhoneImpl() {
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
  window_ = window;
  return kRenderOk;
}

VideoRenderChannel* VideoRenderIPhoneImpl::SetupRenderChannel(uint32_t streamId) {
  const RenderChannelCreators creators = CurrentCreators();
  VideoRenderChannel* channel = nullptr;
  if (render_type_ == kRenderTypeOpenGLES) {
    if (creators.createGlesChannel != nullptr) channel = creators.createGlesChannel(streamId);
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "render with opengl");
  } else if (creators.gpuAvailable != nullptr && creators.gpuAvailable() &&
             creators.createGpuChannel != nullptr) {
    channel = creators.createGpuChannel(streamId);
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "render with metal");
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_,
               "Error, the device not support metal! Transfer to OpenGL");
    if (creators.createGlesChannel != nullptr) channel = creators.createGlesChannel(streamId);
  }
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, id_, "SetupRenderChannel mode:%d",
             render_type_);
  if (channel != nullptr) channel->InitView(window_);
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
  auto found = channels_.find(streamId);
  if (found != channels_.end()) {
    delete found->second;
    channels_.erase(found);
  }
  VideoRenderChannel* channel = SetupRenderChannel(streamId);
  if (channel == nullptr) return nullptr;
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
  display_mode_ = mode;
  if (channels_.empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, id_, "No renderer");
    return kRenderOk;
  }
  int32_t result = kRenderOk;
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

}  // namespace oxe_engine

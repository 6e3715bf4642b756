// The codec interface's operations on a receive channel's own picture
// output: the key frame it may ask the far sender for, its place in the
// merged picture, and the window and display settings of a decoder that
// draws by itself. The render functions use the latter for a render with
// no render module of its own, and the decoder deletion for merged
// channels. Each holds the channel manager's scoped lookup for the whole
// call (the channel stays alive), records 12104 when the channel does not
// exist and 12106 when it refuses.
#include <cstdint>

#include "video_engine/system/trace.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_file_impl.h"

namespace oxe_engine {

namespace {

// Channel ids the interface hands on to a decode channel: a larger id is a
// capture's, which draws through its render module, never by itself.
constexpr uint32_t kDisplayMaxChannelId = 255;

int32_t DisplayTraceId(int32_t instance, int32_t channel_id) {
  return ViETraceId(instance, channel_id);
}

// The decode channel, or null with "No channel %d" and 12104.
ViEChannel* DisplayChannel(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                           int32_t channel_id) {
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, DisplayTraceId(shared.instance_id(), channel_id),
               "No channel %d", channel_id);
    shared.SetLastError(kViECodecInvalidChannelId);
  }
  return channel;
}

// 0, or the refusal: the line `text` (with the channel id), 12106, -1.
int32_t DisplayRefusal(ViESharedData& shared, int32_t channel_id, int32_t result,
                       const char* text) {
  if (result == 0) return 0;
  OXEV_TRACE(kTraceTypeModule, kTraceError, DisplayTraceId(shared.instance_id(), channel_id), text,
             channel_id);
  shared.SetLastError(kViECodecUnknownError);
  return -1;
}

}  // namespace

int32_t ViECodecImpl::ForceIdrRequest(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, DisplayTraceId(instance_id(), channel_id),
             "videoChannel:%d", channel_id);
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->ForceIdrRequest(), "ForceIdrRequest() failed.");
}

int32_t ViECodecImpl::UpdatePostion(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->UpdatePostion(), "UpdatePostion failed.");
}

int32_t ViECodecImpl::RemoveStreamEx(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->RemoveStreamEx(), "removeStreamEx failed.");
}

int32_t ViECodecImpl::SetNativeWindow(int32_t channel_id, void* window, int32_t crop_type) {
  if (static_cast<uint32_t>(channel_id) > kDisplayMaxChannelId) return 0;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->SetNativeWindow(window, crop_type),
                        "SetNativeWindow failed channelID:%d");
}

int32_t ViECodecImpl::GetSnapshot(int32_t channel_id, ViEPicture* picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, DisplayTraceId(instance_id(), channel_id),
             "ViECodecImpl GetRenderSnapshot enter!");
  if (picture == nullptr && static_cast<uint32_t>(channel_id) > kDisplayMaxChannelId) return 0;
  VideoFrame frame;
  {
    ViEChannelManagerScoped scoped(*channel_manager());
    ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
    if (channel == nullptr) return -1;
    if (picture == nullptr) return 0;
    if (channel->LastPicture(&frame) != 0) {
      return DisplayRefusal(*this, channel_id, -1, "channel %d has no decoded picture");
    }
  }
  // Converted with no lock held: a JPEG takes a while.
  const int32_t made =
      ViEPictureFromI420Frame(DisplayTraceId(instance_id(), channel_id), frame, *picture,
                              picture->type != kViEPictureI420);
  frame.FreeBuffer();
  return DisplayRefusal(*this, channel_id, made, "channel %d snapshot conversion failed");
}

int32_t ViECodecImpl::SetDisplayMode(int32_t channel_id, int32_t mode) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->SetDisplayMode(mode),
                        "setDisplayMode failed channelID:%d");
}

int32_t ViECodecImpl::SetDevOrientation(int32_t channel_id, int32_t on, int32_t on_again) {
  (void)on_again;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  // The switch is only kept: whatever the channel answers, the call stands.
  channel->SetDevOrientation(on);
  return 0;
}

int32_t ViECodecImpl::SetScaleRate(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  channel->SetScaleRate();
  return 0;
}

int32_t ViECodecImpl::MirrorRenderStream(int32_t channel_id, int32_t mirror_x, int32_t mirror_y) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->MirrorRenderStream(mirror_x, mirror_y),
                        "MirrorRenderStream failed channelID:%d");
}

int32_t ViECodecImpl::SetDisplayOrientation(int32_t channel_id, int32_t angle) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->SetDisplayOrientation(angle),
                        "SetDisplayOrientation failed channelID:%d");
}

int32_t ViECodecImpl::SetEnableSuperResolution(int32_t channel_id, int32_t enable,
                                               int32_t value) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = DisplayChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return DisplayRefusal(*this, channel_id, channel->SetEnableSuperResolution(enable, value),
                        "SetEnableSuperResolution failed channelID:%d");
}

}  // namespace oxe_engine

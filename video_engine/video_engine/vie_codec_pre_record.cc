// The codec interface's frame-dump recorder points of a decode channel: a
// recorder before each decode (through its coding module) and one in its
// decoded-data hook slot. (The encoder's points are with its other
// operations, vie_codec_ars_ops.cc.)
#include <cstdint>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

int32_t ViECodecImpl::SetDecInPreRecord(int32_t channel_id, DataHook* hook) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) {
    SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  channel->SetDecInPreRecord(hook);
  return 0;
}

int32_t ViECodecImpl::SetDecOutPreRecord(int32_t channel_id, DataHook* hook) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) {
    SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  return channel->SetDecOutPreRecord(hook);
}

}  // namespace oxe_engine

// The codec interface's frame-dump recorder points of one channel. The
// decode channel takes a recorder before each decode (through its coding
// module) and in its decoded-data hook slot; the encoder object keeps no
// recorder slot, so only a detach succeeds for an encoder channel.
#include <cstdint>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

// The encoder side of a detach: 0 for an existing encoder and no recorder;
// -1 with a last error otherwise.
int32_t EncoderRecorderPoint(ViESharedData& shared, int32_t channel_id, DataHook* hook) {
  ViEChannelManagerScoped scoped(*shared.channel_manager());
  if (scoped.Encoder(channel_id) == nullptr) {
    shared.SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  if (hook != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, ViETraceId(shared.instance_id(), channel_id),
               "no encoder recorder point");
    shared.SetLastError(kViECodecUnknownError);
    return -1;
  }
  return 0;
}

}  // namespace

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

int32_t ViECodecImpl::SetEncInPreRecord(int32_t channel_id, DataHook* hook) {
  return EncoderRecorderPoint(*this, channel_id, hook);
}

int32_t ViECodecImpl::SetEncOutPreRecord(int32_t channel_id, DataHook* hook) {
  return EncoderRecorderPoint(*this, channel_id, hook);
}

}  // namespace oxe_engine

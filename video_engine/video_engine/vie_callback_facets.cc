// The codec and image-process interfaces' registrations of the
// application's event observers: each finds the engine object that raises
// the event (a send or receive channel through the channel manager), hands
// it the observer or clears it (null), and records a last error when the
// object does not exist. The capture and render interfaces keep their own
// registrations (vie_capture_impl.cc, vie_render_impl_notify.cc).
#include <cstdint>
#include <mutex>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_processing/video_processing_module.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

namespace {

// ---- codec ----

// -1 with 12106 when the channel refused.
int32_t CallbackRefused(ViESharedData& shared, int32_t result) {
  if (result == 0) return 0;
  shared.SetLastError(kViECodecUnknownError);
  return -1;
}

template <typename Op>
int32_t OnReceiveChannel(ViESharedData& shared, ViEChannelManager* channels, int32_t channel_id,
                         Op op) {
  ViEChannelManagerScoped scoped(*channels);
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(shared.instance_id()), "No channel %d",
               channel_id);
    shared.SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  return CallbackRefused(shared, op(channel));
}

// ---- capture ----

}  // namespace

// ---- codec interface ----

int32_t ViECodecImpl::RegisterDecoderSizeChg(int32_t channel_id, ViEDecoderSizeChange* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderSizeChg(observer)
                               : channel->DeregisterDecoderSizeChg();
  });
}

int32_t ViECodecImpl::RegisterDecoderFreeze(int32_t channel_id, ViEDecoderFreeze* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderFreeze(observer)
                               : channel->DeregisterDecoderFreeze();
  });
}

int32_t ViECodecImpl::RegisterDecoderPtChg(int32_t channel_id, ViEDecoderPTChange* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderPtChg(observer)
                               : channel->DeregisterDecoderPtChg();
  });
}

int32_t ViECodecImpl::RegisterHardDecodeErrorNotify(int32_t channel_id,
                                                    ViEHardDecodeErrorNotify* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterHardDecodeErrorNotify(observer)
                               : channel->DeregisterHardDecodeErrorNotify();
  });
}

// ---- image process interface ----

int32_t ViEImageProcessImpl::RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB* callback) {
  VideoProcessingModule::RegisterBPAbnormalStatusCallback(callback);
  return 0;
}

int32_t ViEImageProcessImpl::RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB* callback) {
  VideoProcessingModule::RegisterAiAbilityUpdateCallback(callback);
  return 0;
}

}  // namespace oxe_engine

// The channel operations of the engine's interfaces: what the encoder,
// decoder, capture and render channel functions ask of the base, codec,
// capture and render interfaces. Each looks its channel, capturer or
// renderer up through the managers' scoped lookups (which keep the object
// alive for the call), forwards, and records a last error when the lookup
// or the operation fails.
#include <cstdint>
#include <mutex>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"

namespace oxe_engine {

namespace {

int32_t FacetTraceId(int32_t instance) { return (instance << 16) + 0xFFFF; }

// The encoder of a send channel, or null with `error` recorded.
ViEEncoder* EncoderOf(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                      int32_t channel_id, int32_t error) {
  ViEEncoder* encoder = scoped.Encoder(channel_id);
  if (encoder == nullptr) shared.SetLastError(error);
  return encoder;
}

ViEChannel* ChannelOf(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                      int32_t channel_id, int32_t error) {
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) shared.SetLastError(error);
  return channel;
}

// -1 with the codec's unknown error recorded when `result` is not 0.
int32_t CodecResult(ViESharedData& shared, int32_t result) {
  if (result == 0) return 0;
  shared.SetLastError(kViECodecUnknownError);
  return -1;
}

}  // namespace

// ---- base ----

int32_t ViEBaseImpl::StartSend(int32_t channel_id) {
  if (!CheckInitialized("StartSend")) return -1;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViEBaseInvalidChannelId);
  if (encoder == nullptr) return -1;
  // Sending is the encoder running: a paused encoder resumes.
  encoder->Restart();
  return 0;
}

int32_t ViEBaseImpl::StopSend(int32_t channel_id) {
  if (!CheckInitialized("StopSend")) return -1;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViEBaseInvalidChannelId);
  if (encoder == nullptr) return -1;
  encoder->Pause();
  return 0;
}

int32_t ViEBaseImpl::StopRecord(int32_t channel_id, int32_t value) {
  (void)value;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViEBaseInvalidChannelId);
  if (encoder == nullptr) return -1;
  encoder->StopRecord();
  return 0;
}

// ---- codec: send side ----

int32_t ViECodecImpl::SetDataCallBack(int32_t channel_id, void* user,
                                      EncodedDataCallback callback) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  return CodecResult(*this, encoder->SetDataCallBack(user, callback));
}

int32_t ViECodecImpl::SetDataDelivery(int32_t channel_id, int32_t on) {
  // The wait for a picture's callbacks in flight is made once the manager
  // lock is released (a callback may create or delete a channel), or joins
  // the caller's scope.
  DeferredGateWaits waits;
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  encoder->SetDataDelivery(on != 0);
  return 0;
}

int32_t ViECodecImpl::SetSessionStarting(int32_t channel_id, int32_t starting) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  // The coding module's own codes (-32: no memory) are handed back as they are.
  return encoder->SetSessionStarting(starting);
}

int32_t ViECodecImpl::SendKeyFrame(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  return CodecResult(*this, encoder->SendKeyFrame());
}

int32_t ViECodecImpl::SetBitrate(int32_t channel_id, uint32_t ars_kbit, uint32_t encoder_kbit) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  return CodecResult(*this, encoder->SetBitrate(ars_kbit, encoder_kbit));
}

int32_t ViECodecImpl::DropFrame(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  encoder->DropFrame(1);
  return 0;
}

int32_t ViECodecImpl::SetResizeMode(int32_t channel_id, int32_t mode) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (encoder == nullptr) return -1;
  return CodecResult(*this, encoder->SetResizeMode(mode));
}

int32_t ViECodecImpl::DeliverFrame(int32_t channel_id, uint8_t* data, uint32_t length,
                                   uint32_t width, uint32_t height) {
  // The encode runs the encoder's input hooks on this thread (the
  // application's, which may call the engine, channel creation and
  // deletion included): as for a decoder's input, the scope ends before it
  // and the pin keeps the channel, and with it the encoder it uses (the
  // channel's deletion waits for the pins before it destroys either).
  std::optional<ViEChannelInputPin> pin;
  ViEEncoder* encoder = nullptr;
  {
    ViEChannelManagerScoped scoped(*channel_manager());
    encoder = EncoderOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
    if (encoder == nullptr) return -1;
    pin.emplace(scoped, *channel_manager(), channel_id);
    if (pin->channel() == nullptr) {
      SetLastError(kViECodecInvalidChannelId);
      return -1;
    }
  }
  return CodecResult(*this, encoder->EncodeFrame(data, length, width, height, 0));
}

// ---- codec: receive side ----

int32_t ViECodecImpl::SetReceiveCodec(int32_t channel_id, const VideoCodec& codec) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ChannelOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (channel == nullptr) return -1;
  if (channel->SetReceiveCodec(codec) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, FacetTraceId(instance_id()),
               "Could not set receive codec for channel %d", channel_id);
    SetLastError(kViECodecUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECodecImpl::SetDecodeStartFlag(int32_t channel_id, int32_t flag) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ChannelOf(scoped, *this, channel_id, kViECodecInvalidChannelId);
  if (channel == nullptr) return -1;
  channel->SetDecodeStartFlag(flag);
  return 0;
}

int32_t ViECodecImpl::InputData(int32_t channel_id, const DecoderInputRecord& frame) {
  // The per-frame path: a failed lookup is traced by the scoped lookup
  // only, nothing on success.
  std::optional<ViEChannelInputPin> pin;
  if (!PinInputChannel(channel_id, &pin)) return -1;
  return pin->channel()->InputData(frame);
}

int32_t ViECodecImpl::InputDataEx(int32_t channel_id, const DecoderInputRecord& frame,
                                  const FrameRect* position, int32_t use_position) {
  std::optional<ViEChannelInputPin> pin;
  if (!PinInputChannel(channel_id, &pin)) return -1;
  return pin->channel()->InputDataEx(frame, position, use_position);
}

bool ViECodecImpl::PinInputChannel(int32_t channel_id, std::optional<ViEChannelInputPin>* pin) {
  // The decode and its deliveries on this thread call the application,
  // whose engine calls take family locks ordered before the manager's: the
  // scope ends before them, the pin keeps the channel.
  ViEChannelManagerScoped scoped(*channel_manager());
  pin->emplace(scoped, *channel_manager(), channel_id);
  if ((*pin)->channel() != nullptr) return true;
  SetLastError(kViECodecInvalidChannelId);
  pin->reset();
  return false;
}

// ---- render ----

int32_t ViERenderImpl::CreateRenderer(void* window, int32_t render_type, uint64_t stream_id) {
  const int32_t result = render_manager()->CreateRenderer(window, render_type, stream_id);
  if (result != 0) {
    SetLastError(result);
    return -1;
  }
  // The window's renderer comes with its module, so what is registered on
  // the render before a stream is attached (notifications, hooks) has a
  // renderer to go to.
  ViERenderer* renderer = nullptr;
  {
    ViEChannelManagerScoped channels(*channel_manager());
    renderer = render_manager()->CreateRenderStream(window);
  }
  if (renderer == nullptr) {
    render_manager()->DeleteRenderer(window);
    SetLastError(kViERenderRendererFailed);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::DeleteRenderer(void* window) {
  if (render_manager()->DeleteRenderer(window) != 0) {
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  return 0;
}

bool ViERenderImpl::IsWindowInUse(void* window) { return render_manager()->WindowInUse(window); }

int32_t ViERenderImpl::AddRenderer(int32_t stream_id, void* window) {
  ViERenderer* renderer = nullptr;
  {
    ViERenderManagerScoped renders(*render_manager());
    renderer = renders.Renderer(window);
  }
  if (renderer == nullptr) renderer = render_manager()->CreateRenderStream(window);
  if (renderer == nullptr || render_manager()->AddRenderStream(stream_id, window) == nullptr) {
    SetLastError(kViERenderUnknownError);
    return -1;
  }
  // The provider: a capturer by capture id, else a decode channel.
  ViEInputManagerScoped captures(*input_manager());
  ViECapturer* capturer = captures.Capture(stream_id);
  if (capturer != nullptr) {
    if (capturer->RegisterFrameCallback(stream_id, renderer) == 0) return 0;
  } else {
    ViEChannelManagerScoped channels(*channel_manager());
    ViEChannel* channel = channels.Channel(stream_id);
    if (channel != nullptr && channel->RegisterFrameCallback(stream_id, renderer) == 0) return 0;
  }
  render_manager()->RemoveRenderStream(stream_id, window);
  SetLastError(kViERenderInvalidRenderId);
  return -1;
}

int32_t ViERenderImpl::RemoveRenderer(int32_t stream_id, void* window) {
  // The provider's and the stream's waits for a delivery in flight are
  // made once the manager locks are released (or by the caller's scope).
  DeferredGateWaits waits;
  ViERenderer* renderer = nullptr;
  {
    ViERenderManagerScoped renders(*render_manager());
    renderer = renders.Renderer(window);
  }
  if (renderer != nullptr) {
    // The provider stops calling the renderer before the stream goes.
    ViEInputManagerScoped captures(*input_manager());
    ViECapturer* capturer = captures.Capture(stream_id);
    if (capturer != nullptr) {
      capturer->DeregisterFrameCallback(renderer);
    } else {
      ViEChannelManagerScoped channels(*channel_manager());
      ViEChannel* channel = channels.Channel(stream_id);
      if (channel != nullptr) channel->DeregisterFrameCallback(renderer);
    }
  }
  if (render_manager()->RemoveRenderStream(stream_id, window) != 0) {
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::StartRender(int32_t render_id, void* window) {
  (void)render_id;
  ViERenderManagerScoped renders(*render_manager());
  ViERenderer* renderer = renders.Renderer(window);
  // A render started before any stream (its renderer serves none yet) has
  // nothing to start yet.
  if (renderer == nullptr || renderer->RenderCallback() == nullptr) return 0;
  if (renderer->StartRender() != 0) {
    SetLastError(kViERenderUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::StopRender(int32_t render_id, void* window) {
  (void)render_id;
  ViERenderManagerScoped renders(*render_manager());
  ViERenderer* renderer = renders.Renderer(window);
  if (renderer == nullptr || renderer->RenderCallback() == nullptr) return 0;
  if (renderer->StopRender() != 0) {
    SetLastError(kViERenderUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::SetWindowResolution(uint32_t render_width, uint32_t render_height,
                                           uint32_t dec_width, uint32_t dec_height) {
  ViEFrameMergeBase::SetWindowResolution(render_width, render_height, dec_width, dec_height);
  return 0;
}

int32_t ViERenderImpl::AddRendererEx(int32_t stream_id, void* window) {
  {
    // Captures are not merged.
    ViEInputManagerScoped captures(*input_manager());
    if (captures.Capture(stream_id) != nullptr) return 0;
  }
  {
    ViEChannelManagerScoped channels(*channel_manager());
    if (channels.Channel(stream_id) == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "%s FrameProvider id %d doesn't exist",
                 __func__, stream_id);
      SetLastError(kViERenderInvalidRenderId);
      return -1;
    }
  }
  ViERenderer* renderer = nullptr;
  {
    ViERenderManagerScoped renders(*render_manager());
    renderer = renders.Renderer(window);
  }
  if (renderer == nullptr) renderer = render_manager()->CreateRenderStream(window);
  if (renderer == nullptr || render_manager()->AddRenderStream(stream_id, window) == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "%s Unknown Error. StreamId: 0x%x", __func__,
               static_cast<unsigned>(stream_id));
    SetLastError(kViERenderAddDecoderFailed);
    return -1;
  }
  // The channel hands its pictures to the merge, not to the renderer: the
  // renderer is the merge's receiver instead of the channel's observer.
  ViEFrameMergeBase::MergeSetUp();
  if (ViEFrameMergeBase::RegisterFrameCallbackEx(stream_id, renderer) != 0) {
    SetLastError(kViERenderRegisterFailed);
    return -1;
  }
  ViEFrameMergeBase::StartMergeThread();
  return 0;
}

int32_t ViERenderImpl::RemoveRendererEx(int32_t stream_id, void* window) {
  // The merge's wait for a delivery in flight is made once the manager
  // locks are released (or by the caller's scope), as for a single stream.
  DeferredGateWaits waits;
  ViERenderer* renderer = nullptr;
  {
    ViERenderManagerScoped renders(*render_manager());
    renderer = renders.Renderer(window);
  }
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, " %s No render exist with renderId: %d",
               __func__, stream_id);
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  bool capture = false;
  {
    ViEInputManagerScoped captures(*input_manager());
    capture = captures.Capture(stream_id) != nullptr;
  }
  if (!capture) {
    {
      ViEChannelManagerScoped channels(*channel_manager());
      if (channels.Channel(stream_id) == nullptr) {
        OXEV_TRACE(kTraceTypeModule, kTraceError, -1, " %s no channel with id %d exists ",
                   __func__, stream_id);
        SetLastError(kViERenderInvalidRenderId);
        return -1;
      }
    }
    // The merge thread stops delivering to the renderer (the
    // deregistration parks it, and waits for a delivery in flight).
    ViEFrameMergeBase::DeregisterFrameCallbackEx(renderer);
  }
  if (render_manager()->RemoveRenderStream(stream_id, window) != 0) {
    SetLastError(kViERenderRefused);
    return -1;
  }
  return 0;
}

}  // namespace oxe_engine

// The codec interface's send-codec change and its adaptive-resolution and
// picture-switch operations on a channel's encoder object. Each looks the
// encoder up through the channel manager's scoped lookup (which keeps it
// alive for the call) and forwards; a channel without an encoder records
// 12104.
#include <cstdint>
#include <cstring>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

namespace {

int32_t ArsTraceId(int32_t instance, int32_t channel_id) {
  return (instance << 16) + (channel_id == -1 ? 0xFFFF : (channel_id & 0xFFFF));
}

bool NameStarts(const VideoCodec& codec, const char* prefix) {
  return std::strncmp(codec.plName, prefix, 4) == 0;
}

ViEEncoder* ArsEncoder(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                       int32_t channel_id) {
  ViEEncoder* encoder = scoped.Encoder(channel_id);
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ArsTraceId(shared.instance_id(), channel_id),
               "No channel %d", channel_id);
    shared.SetLastError(kViECodecInvalidChannelId);
  }
  return encoder;
}

// The encoder object's codec class: 1 for the H.265 family, else 0.
int32_t CodecClass(int32_t type) {
  return type == kVideoCodecH265Scc || type == kVideoCodecH265Hard || type == kVideoCodecH265Auto
             ? 1
             : 0;
}

}  // namespace

// Whether the payload name fits the codec type; only the still-picture
// type checks payload type and size.
bool ViECodecValid(const VideoCodec& codec) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "codecType:%d", codec.codecType);
  switch (codec.codecType) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 12: case 14:
      if (NameStarts(codec, "H264")) return true;
      break;
    case 6: case 7: case 8: case 13: case 16: case 17:
      if (NameStarts(codec, "H265")) return true;
      break;
    case 21:
      if (NameStarts(codec, "I420")) return true;
      break;
    case 22: case 23:
      return true;
    case 19: {
      if (NameStarts(codec, "JPEG")) return true;
      if (codec.plType >= 128) {
        OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "Invalid codec payload type: %d",
                   codec.plType);
        return false;
      }
      const uint32_t larger = codec.width > codec.height ? codec.width : codec.height;
      const uint32_t smaller = codec.width > codec.height ? codec.height : codec.width;
      if (larger <= 4096 && smaller <= 2400) return true;
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Invalid codec size: %u x %u", codec.width,
                 codec.height);
      return false;
    }
    default:
      break;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "Codec type doesn't match plName %s",
             codec.plName);
  return false;
}

int32_t ViECodecImpl::SetSendCodec(int32_t channel_id, const VideoCodec& codec,
                                   int32_t data_channel, int32_t reserved) {
  (void)reserved;
  const int32_t trace_id = ArsTraceId(instance_id(), channel_id);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id,
             "codec: %d, plType: %d, width: %d, height: %d, bitrate: %d, maxBr: %d, minBr: %d, "
             "frameRate: %d, bUsing360p: %d bMirrorY:%dbExternalResample: %d, "
             "bExternalStreamCtrl: %d, dataType: %d)",
             codec.codecType, codec.plType, codec.width, codec.height,
             static_cast<int>(codec.startBitrate), static_cast<int>(codec.maxBitrate),
             static_cast<int>(codec.minBitrate), codec.maxFramerate, codec.bUsing360p,
             codec.bMirrorY, codec.bExternalResample, codec.bExternalStreamCtrl, codec.dataType);
  if (!ViECodecValid(codec)) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id, "Codec InValid.");
    SetLastError(kViECodecInvalidCodec);
    return -1;
  }
  // The managers' order (vie_shared_data.h): inputs before channels. The
  // capturer feeding the encoder is looked up below while the channel
  // lookup is still in use.
  ViEInputManagerScoped inputs(*input_manager());
  ViEChannelManagerScoped scoped(*channel_manager());
  if (scoped.Channel(channel_id) == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id, "No channel %d", channel_id);
    SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  VideoCodec copy = codec;
  if (copy.maxBitrate == 0) {
    const uint32_t fromSize =
        static_cast<uint32_t>(copy.height) * copy.width * copy.maxFramerate / 1000;
    copy.maxBitrate = copy.startBitrate > fromSize ? copy.startBitrate : fromSize;
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id, "New max bitrate set to %d kbps",
               static_cast<int>(copy.maxBitrate));
  }
  ViEEncoder* encoder = scoped.Encoder(channel_id);
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id, "No encoder found for channel %d",
               channel_id);
    SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  VideoCodec current;
  ClearVideoCodec(&current);
  encoder->GetEncoder(&current);
  encoder->SetCodecClass(CodecClass(copy.codecType));
  bool restart = false;
  if (current.codecType != copy.codecType || current.width != copy.width ||
      current.height != copy.height || current.bHardware != copy.bHardware) {
    if (scoped.ChannelUsingViEEncoder(channel_id)) {
      OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id,
                 "Settings differs from other channels using encoder");
      SetLastError(kViECodecInUse);
      return -1;
    }
    restart = true;
  }
  ViECapturer* provider = inputs.FrameProvider(encoder);
  // A stopped sender stays stopped: only an encoder this call paused is
  // restarted.
  const bool wasPaused = encoder->Paused();
  if (restart) encoder->Pause();
  if (encoder->SetEncoder(copy, 0) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id, "Could not change encoder for channel %d",
               channel_id);
    // The coding module lets the running encoder go before the new one is
    // set up, and a refused one leaves none: the channel would take input
    // and deliver nothing, paused too when this call paused it. A refused
    // change leaves the channel with the codec it had, encoding.
    if (current.codecType != kVideoCodecUnknown) {
      encoder->SetCodecClass(CodecClass(current.codecType));
      if (encoder->SetEncoder(current, 0) != 0) {
        OXEV_TRACE(kTraceTypeModule, kTraceKeyError, trace_id,
                   "Could not restore the encoder of channel %d", channel_id);
      } else if (provider != nullptr) {
        provider->FrameCallbackChanged();
      }
      encoder->SendKeyFrame();
    }
    if (restart && !wasPaused) encoder->Restart();
    SetLastError(kViECodecUnknownError);
    return -1;
  }
  if (data_channel != 0) encoder->SetDataConfMode(data_channel);
  if (provider != nullptr) provider->FrameCallbackChanged();
  if (restart) {
    encoder->SendKeyFrame();
    if (!wasPaused) encoder->Restart();
  }
  return 0;
}

#define ARS_LOOKUP()                                             \
  ViEChannelManagerScoped scoped(*channel_manager());            \
  ViEEncoder* encoder = ArsEncoder(scoped, *this, channel_id);   \
  if (encoder == nullptr) return -1

int32_t ViECodecImpl::EnableARS(int32_t channel_id, int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1), "(videoChannel: %d)",
             channel_id);
  ARS_LOOKUP();
  return encoder->EnableARS(flag);
}

int32_t ViECodecImpl::EnableMotionDetect(int32_t channel_id, int32_t flag) {
  ARS_LOOKUP();
  encoder->EnableMotionDetect(flag);
  return 0;
}

int32_t ViECodecImpl::EnableARSCtrlSize(int32_t channel_id, int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1), "(videoChannel: %d)",
             channel_id);
  ARS_LOOKUP();
  encoder->EnableARSCtrlSize(flag);
  return 0;
}

int32_t ViECodecImpl::EnableARSCtrlFps(int32_t channel_id, int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1), "(videoChannel: %d)",
             channel_id);
  ARS_LOOKUP();
  encoder->EnableARSCtrlFps(flag);
  return 0;
}

int32_t ViECodecImpl::EnableComplementVideoARS(int32_t channel_id, int32_t flag) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1), "(videoChannel: %d)",
             channel_id);
  ARS_LOOKUP();
  encoder->EnableComplementVideoARS(flag);
  return 0;
}

int32_t ViECodecImpl::SetARSFramerateRange(int32_t channel_id, uint32_t max_frame_rate,
                                           uint32_t min_frame_rate) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1),
             "videoChannel: %d maxFramerate: %d minFramerate: %d", channel_id,
             static_cast<int>(max_frame_rate), static_cast<int>(min_frame_rate));
  ARS_LOOKUP();
  encoder->SetARSFramerateRange(max_frame_rate, min_frame_rate);
  return 0;
}

int32_t ViECodecImpl::SetARSFramesizeRange(int32_t channel_id, uint32_t count,
                                           const uint32_t* widths, const uint32_t* heights,
                                           const uint32_t* min_frame_rates,
                                           const uint32_t* max_frame_rates) {
  ARS_LOOKUP();
  encoder->SetARSFramesizeRange(count, widths, heights, min_frame_rates, max_frame_rates);
  return 0;
}

int32_t ViECodecImpl::SetImageScaleStatus(int32_t channel_id, int32_t enable) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1),
             "(videoChannel: %d, enable: %d)", channel_id, enable);
  ARS_LOOKUP();
  return encoder->ScaleInputImage(enable);
}

int32_t ViECodecImpl::SetImageScaleType(int32_t channel_id, int32_t value) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1),
             "videoChannel: %d, enable: %d", channel_id, value);
  ARS_LOOKUP();
  return encoder->SetImageScaleType(value);
}

int32_t ViECodecImpl::SetUpResampleCallback(int32_t channel_id, ViEUpResample* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1),
             "videoChannel: %d, pfnUpResample: 0x%08llx", channel_id,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  ARS_LOOKUP();
  return encoder->SetUpResampleCallback(callback);
}

int32_t ViECodecImpl::EnableMirrorLeftRight(int32_t channel_id, int32_t enable) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1),
             "videoChannel: %d, enable: %d", channel_id, enable);
  ARS_LOOKUP();
  return encoder->EnableMirrorLeftRight(enable);
}

int32_t ViECodecImpl::GetSendCodec(int32_t channel_id, VideoCodec* codec) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = scoped.Encoder(channel_id);
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ArsTraceId(instance_id(), channel_id),
               "No encoder for channel %d", channel_id);
    SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  return encoder->GetEncoder(codec);
}

int32_t ViECodecImpl::ResetEncoder(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ArsTraceId(instance_id(), -1), "videoChannel: %d",
             channel_id);
  ARS_LOOKUP();
  return encoder->ResetEncoder();
}

int32_t ViECodecImpl::GetSurfaceId(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  return scoped.Encoder(channel_id) != nullptr ? 0 : -1;
}

int32_t ViECodecImpl::SetSurfaceSize(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  return scoped.Encoder(channel_id) != nullptr ? 0 : -1;
}

int32_t ViECodecImpl::SetCodecContext(void* context) {
  return VideoCodingModule::SetCodecContext(context);
}

int32_t ViECodecImpl::RegisterEncInputDataHook(int32_t channel_id, DataHook* hook) {
  ARS_LOOKUP();
  encoder->RegisterEncInputDataHook(hook);
  return 0;
}

int32_t ViECodecImpl::DeregisterEncInputDataHook(int32_t channel_id) {
  ARS_LOOKUP();
  encoder->DeregisterEncInputDataHook();
  return 0;
}

int32_t ViECodecImpl::RegisterEncOutputDataHook(int32_t channel_id, DataHook* hook) {
  ARS_LOOKUP();
  encoder->RegisterEncOutputDataHook(hook);
  return 0;
}

int32_t ViECodecImpl::DeregisterEncOutputDataHook(int32_t channel_id) {
  ARS_LOOKUP();
  encoder->DeregisterEncOutputDataHook();
  return 0;
}

int32_t ViECodecImpl::SetEncInPreRecord(int32_t channel_id, DataHook* hook) {
  ARS_LOOKUP();
  encoder->SetEncInPreRecord(hook);
  return 0;
}

int32_t ViECodecImpl::SetEncOutPreRecord(int32_t channel_id, DataHook* hook) {
  ARS_LOOKUP();
  encoder->SetEncOutPreRecord(hook);
  return 0;
}

#undef ARS_LOOKUP

}  // namespace oxe_engine

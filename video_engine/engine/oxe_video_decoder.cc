// Decoder channel functions: creation and deletion, start and stop, the
// decoder parameters and their receive-codec record, and the entry of
// received encoded frames (the receive road's hot path: two shared locks
// for the lookup, released before the decode; a scan of the 29-entry
// table, no allocation and no trace line on success).
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

constexpr const char* kDecTag = "Dfx_0_Bs_Dec";
constexpr const char* kDecFailTag = "Dfx_1_Bs_Dec";

OxeDecoderChannel* Dec(OXE_V_HANDLE handle) { return static_cast<OxeDecoderChannel*>(handle); }

OXE_V_DEC_PARAMS DefaultDecParams() {
  OXE_V_DEC_PARAMS p{};
  p.eCodecType = OXE_V_DECODER_H264_SW;
  p.uiPayloadType = 1;
  p.uiMaxWidth = 1920;
  p.uiMaxHeight = 1200;
  return p;
}

int32_t CreateInternal(OXE_V_HANDLE* out, uint32_t merge_enable, uint64_t stream_id) {
  const int32_t slot = OxeFindFreeSlot(OxeTable::kDecoder);
  if (slot < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s No free decoder channel id to create a new decoder channel!", kDecTag);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  OxeDecoderChannel* channel = new (std::nothrow) OxeDecoderChannel();
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstDecChannelHandle is NULL!", kDecFailTag);
    return OXE_V_ERR_NO_MEMORY;
  }
  channel->merge_enable = merge_enable;
  channel->stream_id = stream_id;
  if (!OxeCreateRecorders(&channel->recorders, stream_id, kDumpDecoderInput, kDumpDecoderOutput)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstDecChannelHandle is NULL!", kDecFailTag);
    delete channel;
    return OXE_V_ERR_NO_MEMORY;
  }
  if (OxeBase()->CreateDecChannel(&channel->channel_id, merge_enable) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s  CreateDecChannel(ChannelId[%d]) failed!",
               kDecFailTag, channel->channel_id);
    const int32_t error = OxeLastError();
    OxeDestroyRecorders(&channel->recorders);
    delete channel;
    return error;
  }
  channel->params = DefaultDecParams();
  OxeStoreHandle(OxeTable::kDecoder, slot, channel);
  *out = channel;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hDecHandle", static_cast<void*>(channel));
  return OXE_V_OK;
}

int32_t Create(const char* name, OXE_V_HANDLE* out, uint32_t merge_enable, uint64_t stream_id) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kExclusive);
    result = scope.result();
    if (result == 0 && out == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s phDecHandle is NULL!", kDecTag);
      result = OXE_V_ERR_BAD_PARAM;
    }
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u\r\n                %-37s%llu",
                 "pMergeEnable", merge_enable, "streamId",
                 static_cast<unsigned long long>(stream_id));
      OxeInstallChannelTeardown();
      result = CreateInternal(out, merge_enable, stream_id);
    }
  }
  Trace::TraceFxnOut(name);
  return result;
}

template <typename Body>
int32_t WithDecoder(const char* name, OXE_V_HANDLE handle, OxeHold hold, Body body) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  // What a decoder function stops or removes may be in a delivery on
  // another thread, whose receiver may call this family: its wait is made
  // once the decoder lock is released (from inside a delivery, by the
  // completion thread: a stopped channel's picture in flight may be another
  // hook stopping this thread's channel).
  DeferredGateWaits waits;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kDecoder, hold);
    result = scope.result();
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hDecHandle", handle);
      result = FindDecbDeletedInVideoEngine(handle);
    }
    if (result == 0) result = body(Dec(handle));
  }
  Trace::TraceFxnOut(name);
  return result;
}

// The largest width and height a decoder type takes (0: checked by area).
void TypeMaxSize(uint32_t type, uint32_t* width, uint32_t* height) {
  switch (type) {
    case 2000: case 2001: *width = 3840, *height = 2176; break;
    case 2032: *width = 7680, *height = 4352; break;
    default: *width = 1920, *height = 1088; break;
  }
}

int32_t Decoder_CheckParams(const OXE_V_DEC_PARAMS& p) {
  const uint32_t t = p.eCodecType;
  if (p.bDataChannel == 1 && t == 2030 && p.uiLtrMaxNum > 10) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams->uiLtrMaxNum %d is invailed", p.uiLtrMaxNum);
    return OXE_V_ERR_DEC_LTR_COUNT;
  }
  if (t != 2000 && t != 2001 && t != 2002 && t != 2003 && t != 2020 && t != 2030 && t != 2031 &&
      t != 2032) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s CodecType(%d) is invalid!", kDecTag, t);
    return OXE_V_ERR_DEC_CODEC_TYPE;
  }
  if ((t == 2000 || t == 2020) && OxeCodecSwitch(2) == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s OXE_V_DECODER_H264_SW and OXE_V_DECODER_SVC_SW is not support !", kDecFailTag);
    return OXE_V_ERR_DEC_H264_OFF;
  }
  if (t == 2030 && OxeCodecSwitch(3) == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_V_DECODER_H265_SW is not support !");
    return OXE_V_ERR_DEC_H265_OFF;
  }
  if (t == 2031 && (OxeCodec()->IsSupportHardCodec(1) & 0x2000) == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_V_DECODER_H265_HW is not supported!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.uiPayloadType < 1 || p.uiPayloadType > 127) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "PayloadType(%d) is invalid! not in the range[%d, %d]",
               p.uiPayloadType, 1, 127);
    return OXE_V_ERR_DEC_PAYLOAD_TYPE;
  }
  if (t == 2030 || t == 2031) {
    const uint64_t area = static_cast<uint64_t>(p.uiMaxWidth) * p.uiMaxHeight;
    if (area < 90ull * 90 || area > 7680ull * 4352) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "MaxWidth(%d) or  uiMaxHeight(%d) is invalid! ,codec width range: [%d*%d,%d*%d]",
                 p.uiMaxWidth, p.uiMaxHeight, 90, 90, 7680, 4352);
      return OXE_V_ERR_DEC_SIZE;
    }
    return 0;
  }
  uint32_t max_w = 0;
  uint32_t max_h = 0;
  TypeMaxSize(t, &max_w, &max_h);
  if (p.uiMaxWidth < 90 || p.uiMaxWidth > max_w) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "MaxWidth=%d is invalid! ,codec width range: [%d,%d]",
               p.uiMaxWidth, 90, max_w);
    return OXE_V_ERR_DEC_MAX_WIDTH;
  }
  if (p.uiMaxHeight < 90 || p.uiMaxHeight > max_h) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "MaxHeight=%d is invalid! ,codec height range: [%d, %d]", p.uiMaxHeight, 90, max_h);
    return OXE_V_ERR_DEC_MAX_HEIGHT;
  }
  return 0;
}

int32_t DecParamsConversion(const OxeDecoderChannel* channel, const OXE_V_DEC_PARAMS& p,
                            VideoCodec* codec) {
  ClearVideoCodec(codec);
  int32_t engine_type = 0;
  if (OXE_Video_CodecTypeConversionTo(static_cast<int32_t>(p.eCodecType), &engine_type) != 0) {
    return OXE_V_ERR_BAD_PARAM;
  }
  codec->codecType = engine_type;
  codec->bIsData = static_cast<int32_t>(p.bDataChannel);
  codec->plType = static_cast<uint8_t>(p.uiPayloadType);
  codec->width = static_cast<uint16_t>(p.uiMaxWidth);
  codec->height = static_cast<uint16_t>(p.uiMaxHeight);
  codec->dataType = p.eCodecDataType < 4 ? static_cast<int32_t>(p.eCodecDataType) : 0;
  codec->encStreamId = channel->stream_id;
  switch (p.eCodecType) {
    case 2000: case 2020: SetPayloadName(codec, "H264"); break;
    case 2001: {
      const int32_t hard = OxeCodec()->IsSupportHardCodec(0);
      SetPayloadName(codec, (hard & 1) != 0 ? "H264_INTEL" : "H264");
      codec->bHardware = ((hard & 1) == 0 && (hard & 0x874) != 0) ? 1 : 0;
      break;
    }
    case 2002: case 2003: SetPayloadName(codec, "H264_INTEL"), codec->bHardware = 1; break;
    case 2030:
      SetPayloadName(codec, "H265");
      if (p.bDataChannel != 0) codec->uiMaxRefNumData = p.uiLtrMaxNum;
      break;
    case 2031: break;
    case 2032: SetPayloadName(codec, "H265"), codec->bHardware = 1; break;
    default: return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t SetParamsBody(OxeDecoderChannel* channel, OXE_V_DEC_PARAMS* p) {
  const int32_t checked = Decoder_CheckParams(*p);
  if (checked != 0) return checked;
  const OXE_V_DEC_PARAMS& old = channel->params;
  if (p->eCodecType != old.eCodecType || p->uiMaxWidth != old.uiMaxWidth ||
      p->uiMaxHeight != old.uiMaxHeight || p->uiPayloadType != old.uiPayloadType) {
    VideoCodec codec;
    const int32_t converted = DecParamsConversion(channel, *p, &codec);
    if (converted != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DecParamsConversion(...) failed!");
      return converted;
    }
    if (OxeCodec()->SetReceiveCodec(channel->channel_id, codec) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "Decoder Channel SetReceiveCodec(ChannelId=%d, ...) failed!", channel->channel_id);
      return OxeLastError();
    }
  }
  channel->params = *p;
  channel->params_set = 1;
  return 0;
}

// The frame checks of both input entries, before anything of the channel
// is read: the record's length must describe bytes the caller has.
int32_t CheckInputFrame(const OXE_V_DEC_INPUT_FRAME* frame) {
  if (frame == nullptr || (frame->pcData == nullptr && frame->uiLength != 0) ||
      frame->uiLength > static_cast<uint32_t>(INT32_MAX)) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "pstFrame or its data is invalid!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t InputInternal(OXE_V_HANDLE handle, const OXE_V_DEC_INPUT_FRAME* frame,
                      const OXE_V_DEC_FRAME_EXT_INFO* ext, bool extended) {
  if (handle == nullptr) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "hDecHandle is NULL!");
    return OXE_V_ERR_BAD_HANDLE;
  }
  const int32_t frame_checked = CheckInputFrame(frame);
  if (frame_checked != 0) return frame_checked;
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Decoder_InputData");
  // The decode and its deliveries (the frame hooks, the output-buffer
  // callback, the messages, the media layer's outputs) call the
  // application, whose OXE_V_ calls take family locks exclusively (a
  // stream's addition to a render, a creation, a deletion, a message
  // callback's registration) in orders of their own: no lock of the engine
  // is held across them. The record is found and pinned under the decoder
  // lock (its input gate; a deletion's release waits for it), and what the
  // input reads of it is copied there.
  std::optional<CallGate::Call> pinned;
  int32_t channel_id = -1;
  uint32_t merge_enable = 0;
  ViECodec* codec = nullptr;
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kShared);
    if (scope.result() != 0) return scope.result();
    if (OxeFindHandle(OxeTable::kDecoder, handle) < 0 || Dec(handle)->deleting.load() != 0) {
      OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
                 "hDecHandle(0x%p) has been deleted by another thread, or hDecHandle is not invalid "
                 "decode handle.",
                 handle);
      return OXE_V_ERR_BAD_HANDLE;
    }
    OxeDecoderChannel* channel = Dec(handle);
    if (channel->started == 0) {
      OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Dec channel(0x%p) has not startedd!", handle);
      return OXE_V_ERR_NOT_STARTED;
    }
    pinned.emplace(channel->input_gate);
    channel_id = channel->channel_id;
    merge_enable = channel->merge_enable;
    codec = OxeCodec();
  }
  // The calls made from inside see the decoder family as under a shared
  // hold: a creation or a parameter change answers OXE_V_ERR_IN_CALLBACK,
  // a deletion is completed once this input returned.
  OxeFamilyCallMark inside(OxeLock::kDecoder);
  DecoderInputRecord record;
  record.data = frame->pcData;
  record.length = static_cast<int32_t>(frame->uiLength);
  record.timeStamp = frame->uiTimeStamp;
  record.payloadType = frame->ucFrameFlag;
  record.frameType = static_cast<int32_t>(frame->uiFrameType);
  record.time = static_cast<int64_t>(frame->ulTimeValue);
  int32_t result;
  if (extended) {
    FrameRect position;
    const FrameRect* place = nullptr;
    if (ext != nullptr) {
      position.x = static_cast<int32_t>(ext->uiLeft);
      position.y = static_cast<int32_t>(ext->uiTop);
      position.width = static_cast<int32_t>(ext->uiWidth);
      position.height = static_cast<int32_t>(ext->uiHeight);
      place = &position;
    }
    result = codec->InputDataEx(channel_id, record, place, static_cast<int32_t>(merge_enable));
  } else {
    result = codec->InputData(channel_id, record);
  }
  if (result != 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Dec channel(0x%p) Receive frame Failed, iRet=%d!",
               handle, result);
  }
  return result;
}

// The application's output-buffer callback as the decode channel asks for
// it: the channel needs `size` bytes, the application answers a buffer.
class OxeBufPtrSource : public GetBufPtrCallback {
 public:
  OxeBufPtrSource(uint64_t user, OXE_V_GET_BUF_PTR_CALLBACK callback)
      : user_(user), callback_(callback) {}
  void* GetBufPtr(uint32_t size) override {
    if (callback_ == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "_pfnGetBufPtrCallback is NULL");
      return nullptr;
    }
    // A pass that was ended asks for no buffer: it raises nothing more.
    if (PassMark::Ended()) return nullptr;
    uint32_t request = size;
    rtc_thread::CallOutMark mark;
    return callback_(user_, &request);
  }

 private:
  const uint64_t user_;
  const OXE_V_GET_BUF_PTR_CALLBACK callback_;
};

int32_t SetBufPtrBody(OxeDecoderChannel* channel, uint64_t user,
                      OXE_V_GET_BUF_PTR_CALLBACK callback) {
  if (callback != nullptr) {
    OxeBufPtrSource* source = new (std::nothrow) OxeBufPtrSource(user, callback);
    if (source == nullptr) return OXE_V_ERR_NO_MEMORY;
    const int32_t result = OxeCodec()->RegisterGetBufPtrCallback(channel->channel_id, source);
    if (result != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 " failed RegisterAudioNetCallback! uiUserID:%llu EncodeChannel_ID:%d",
                 static_cast<unsigned long long>(user), channel->channel_id);
      delete source;
      return result;
    }
    // The channel no longer calls the old object once the registration's
    // wait was made.
    DeferredGateWaits::DeleteAfterWaits(channel->buffer_source);
    channel->buffer_source = source;
    return OXE_V_OK;
  }
  if (channel->buffer_source == nullptr) return OXE_V_OK;
  const int32_t result = OxeCodec()->DeRegisterGetBufPtrCallback(channel->channel_id);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               " failed DeregisterAudioNetCallback! uiUserID:%llu EncodeChannel_ID:%d",
               static_cast<unsigned long long>(user), channel->channel_id);
    return result;
  }
  DeferredGateWaits::DeleteAfterWaits(channel->buffer_source);
  channel->buffer_source = nullptr;
  return OXE_V_OK;
}

int32_t PostProcessBody(OxeDecoderChannel* channel, const OXE_V_POST_PROCESS_PARAMS& p) {
  if (OxeEngineObject() == nullptr || OxeCodec() == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pVideoEngine or pstVieCodec is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  const int32_t id = channel->channel_id;
  const int32_t vqa = OxeCodec()->SetEnableVQA(id, p.vqaInterval);
  if (vqa != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Decoder Channel(%d) SetEnableVQA failed!", id);
    return vqa;
  }
  channel->vqa_interval = p.vqaInterval;
  if (OxeCodec()->SetEnableSharpness(id, p.bSharpness) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Decoder Channel(%d) SetEnableSharpness failed!", id);
    return OxeLastError();
  }
  channel->sharpness = p.bSharpness;
  if (OxeCodec()->SetEnableDering(id, p.bDering) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Decoder Channel(%d) SetEnableDering failed!", id);
    return OxeLastError();
  }
  channel->dering = p.bDering;
  return OXE_V_OK;
}

void TracePostProcess(const OXE_V_POST_PROCESS_PARAMS& p) {
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "bSuperResolution", p.bSuperResolution);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "bSharpness", p.bSharpness);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "bDeblocking", p.bDeblocking);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "bColorEnhance", p.bColorEnhance);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "bDering", p.bDering);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "vqaInterval", p.vqaInterval);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%f", "superResolutionMultiple",
             static_cast<double>(p.superResolutionMultiple));
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%f", "superResolutionSharpness",
             static_cast<double>(p.superResolutionSharpness));
}

int32_t StatisticsBody(OXE_V_HANDLE handle, OxeDecoderChannel* channel, uint32_t type,
                       OxeDecChrStatistics* stat) {
  if (channel->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstDecChannelHandle(0x%p) has not start currently!",
               kDecTag, handle);
    return OXE_V_ERR_NOT_STARTED;
  }
  const int32_t id = channel->channel_id;
  const int32_t kind = static_cast<int32_t>(type);
  stat->uiMaxWidth = channel->params.uiMaxWidth;
  stat->uiMaxHeight = channel->params.uiMaxHeight;
  int32_t r = OxeCodec()->GetDecodedSize(id, kind, &stat->uiDecodedWidth, &stat->uiDecodedHeight);
  if (r != 0) {
    stat->uiDecodedWidth = stat->uiDecodedHeight = 0;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetDecodedSize(ChannelId:%d, ...) failed!", id);
    return r;
  }
  r = OxeCodec()->GetDecodedVQAScore(id, kind, &stat->uiVqaScore);
  if (r != 0) {
    stat->uiVqaScore = 0;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetDecodedSize(ChannelId:%d, ...) failed!", id);
    return r;
  }
  r = OxeCodec()->GetDecFrameRate(id, kind, &stat->fDecodedFrameRate);
  if (r != 0) {
    stat->fDecodedFrameRate = 0.0f;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "(ChannelId[%d], ) failed!", id);
    return r;
  }
  static_assert(sizeof(stat->auiRest) / sizeof(stat->auiRest[0]) >= kViEDecStatWords,
                "the record holds the engine's words");
  (void)OxeCodec()->GetChrDecoderStatistics(id, stat->auiRest);
  return OXE_V_OK;
}

}  // namespace

int32_t FindDecbDeletedInVideoEngine(OXE_V_HANDLE handle) {
  if (!OxeChannelsReachable()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s OXE Video Engine is not inited!", kDecTag);
    return OXE_V_ERR_NOT_INITED;
  }
  if (handle == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hDecHandle is NULL!", kDecTag);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (OxeFindHandle(OxeTable::kDecoder, handle) < 0 || Dec(handle)->deleting.load() != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hDecHandle(0x%p) has been deleted by another thread, or hDecHandle is not "
               "invalid decode handle.",
               kDecTag, handle);
    return OXE_V_ERR_BAD_HANDLE;
  }
  return 0;
}

namespace {

enum class StopClaim { kNotStarted, kClaimed, kInProgress };

StopClaim ClaimStop(OxeDecoderChannel* channel) {
  std::lock_guard<std::mutex> hold(channel->stop_lock);
  if (channel->started.load() == 0) return StopClaim::kNotStarted;
  if (channel->stopping) return StopClaim::kInProgress;
  channel->stopping = true;
  return StopClaim::kClaimed;
}

void EndStop(OxeDecoderChannel* channel, bool stopped) {
  std::lock_guard<std::mutex> hold(channel->stop_lock);
  if (stopped) channel->started.store(0);
  channel->stopping = false;
}

}  // namespace

int32_t DecoderChannel_Stop_Internal(OXE_V_HANDLE handle) {
  OxeDecoderChannel* channel = Dec(handle);
  const StopClaim claim = ClaimStop(channel);
  if (claim == StopClaim::kNotStarted) {
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "%s pstDecChannelHandle(0x%p) has not start currently!",
               kDecTag, handle);
    return 0;
  }
  // The engine channel's stop returns once no decoded picture is in flight
  // on another thread (this thread's own, when a hook stops its channel, is
  // not waited for; inside a call out none is: the caller's scope leaves
  // the wait to the completion thread); it is made with no channel lock
  // held, since such a picture's receiver may be stopping the channel too. A Stop that finds
  // another one under way makes the same call, which repeats nothing: from
  // a hook it returns at once and leaves the rest to the Stop under way,
  // elsewhere it returns once no picture is delivered any more.
  const int32_t result = OxeCodec()->SetDecodeStartFlag(channel->channel_id, 0);
  if (claim == StopClaim::kInProgress) return result;
  EndStop(channel, result == 0);
  if (result != 0) return result;
  OxeStopRecorders(&channel->recorders);
  return 0;
}

OxeDecoderChannel* DecoderChannel_Take_Internal(OXE_V_HANDLE handle, int32_t* result) {
  *result = FindDecbDeletedInVideoEngine(handle);
  if (*result != 0) return nullptr;
  OxeStoreHandle(OxeTable::kDecoder, OxeFindHandle(OxeTable::kDecoder, handle), nullptr);
  OxeDeletionBegin();
  return Dec(handle);
}

namespace {

// Nothing of the channel reaches the application once the cut's waits are
// made: it is stopped, its recorders, hooks, observers and output-buffer
// callback are detached (their waits left to the deletion's scope; what
// they used is freed after them).
void DecoderCut(OXE_V_HANDLE handle, void* record) {
  OxeDecoderChannel* channel = Dec(record);
  if (channel->started != 0 && DecoderChannel_Stop_Internal(handle) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Stop decoder channel failed, ChannelID=%d, handle=0x%p!",
               channel->channel_id, handle);
  }
  OxeCodec()->SetDecInPreRecord(channel->channel_id, nullptr);
  OxeCodec()->SetDecOutPreRecord(channel->channel_id, nullptr);
  DecoderChannel_DeregisterAllHooks(handle);
  DecoderChannel_DeregisterEventMsgs(handle);
  OxeDecoderCallbacksRemove(handle);
  if (channel->buffer_source != nullptr) {
    OxeCodec()->DeRegisterGetBufPtrCallback(channel->channel_id);
    DeferredGateWaits::DeleteAfterWaits(channel->buffer_source);
    channel->buffer_source = nullptr;
  }
}

// The receive channel goes (its delivery thread is joined), then the
// recorders and the record.
int32_t DecoderRelease(OXE_V_HANDLE handle, void* record) {
  OxeDecoderChannel* channel = Dec(record);
  // A merging channel leaves the merged picture first, so the picture
  // other streams still fill shows no last picture of this one.
  if (channel->merge_enable != 0 && OxeCodec()->RemoveStreamEx(channel->channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeleteDecChannel(ChannelId[%d]) failed!",
               channel->channel_id);
  }
  // Every render holding the channel lets it go, a merged one too: a render
  // left with the deleted channel as its stream could never remove it (the
  // channel is gone), and so could never be deleted.
  OxeDetachRendersOf(handle);
  // The caller's inputs that pinned the record before it left its table
  // still decode into the receive channel: it goes once they returned (so
  // its id is not handed to a new channel that would get their frames).
  channel->input_gate.WaitForCallsElsewhere();
  int32_t result = 0;
  if (OxeBase()->DeleteDecChannel(channel->channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeleteDecChannel(ChannelId[%d]) failed!",
               channel->channel_id);
    result = OxeLastError();
  }
  OxeDestroyRecorders(&channel->recorders);
  delete channel;
  OxeDeletionEnd();
  return result;
}

// A channel deleted from inside a decoder's delivery on the thread that
// holds the decoder family shared (the caller's input) stayed in its
// table, marked: it leaves the table here, once that hold has ended.
int32_t DecoderTakeAndRelease(OXE_V_HANDLE handle, void* record) {
  OxeWithFamilyLock(OxeLock::kDecoder, [](void* h) {
    const int32_t slot = OxeFindHandle(OxeTable::kDecoder, h);
    if (slot >= 0) OxeStoreHandle(OxeTable::kDecoder, slot, nullptr);
  }, handle);
  return DecoderRelease(handle, record);
}

// From a decoder's hook (or output buffer), inside the caller's input: the
// decoder family is held shared by this thread, so the channel cannot be
// taken out of its table now. It is marked deleted instead (every call of
// the family answers 0xF00002 for it from here on; `deleting` is read
// under the family lock held shared, which this mark is made under), cut
// here, and taken out and released once this thread left the family.
int32_t DeleteInPlace(OXE_V_HANDLE handle) {
  OxeDecoderChannel* marked = nullptr;
  const int32_t result = WithDecoder("OXE_V_Decoder_Delete", handle, OxeHold::kShared,
                                     [&](OxeDecoderChannel* channel) {
    if (channel->deleting.exchange(1) != 0) return OXE_V_ERR_BAD_HANDLE;
    OxeDeletionBegin();
    marked = channel;
    return OXE_V_OK;
  });
  if (marked == nullptr) return result;
  return OxeFinishDeletion(handle, marked, &DecoderCut, &DecoderTakeAndRelease);
}

}  // namespace

int32_t DecoderChannel_Finish_Internal(OXE_V_HANDLE handle, OxeDecoderChannel* channel) {
  return OxeFinishDeletion(handle, channel, &DecoderCut, &DecoderRelease);
}

int32_t DecoderChannel_Delete_Internal(OXE_V_HANDLE handle) {
  int32_t result = 0;
  OxeDecoderChannel* channel = DecoderChannel_Take_Internal(handle, &result);
  return channel != nullptr ? DecoderChannel_Finish_Internal(handle, channel) : result;
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Decoder_Create(OXE_V_HANDLE* phDecHandle) {
  return Create("OXE_V_Decoder_Create", phDecHandle, 0, 0);
}

int32_t OXE_V_Decoder_Create_Ex(OXE_V_HANDLE* phDecHandle, OXE_V_DEC_CREATE_EX_PARAMS* params) {
  return Create("OXE_V_Decoder_Create_Ex", phDecHandle,
                params != nullptr ? params->uiMergeEnable : 0,
                params != nullptr ? params->ulStreamId : 0);
}

int32_t OXE_V_Decoder_Delete(OXE_V_HANDLE hDecHandle) {
  if (OxeHoldsShared(OxeLock::kDecoder)) return DeleteInPlace(hDecHandle);
  // Taken out under the decoder lock, finished without it: finishing waits
  // for the channel's threads, whose hooks may call this family.
  OxeDecoderChannel* taken = nullptr;
  const int32_t result = WithDecoder("OXE_V_Decoder_Delete", hDecHandle, OxeHold::kExclusive,
                                     [&](OxeDecoderChannel*) {
    int32_t taking = 0;
    taken = DecoderChannel_Take_Internal(hDecHandle, &taking);
    return taking;
  });
  return taken != nullptr ? DecoderChannel_Finish_Internal(hDecHandle, taken) : result;
}

int32_t OXE_V_Decoder_Start(OXE_V_HANDLE hDecHandle) {
  // From a decoder's hook, inside the caller's input (which holds the
  // decoder family shared: "stop and start again, this size is not mine"),
  // the start is made under that hold: it keeps every call that changes the
  // channels' records (parameters, deletion, creation: exclusive) out, and
  // the channel's stop lock keeps it apart from a Stop (shared as well).
  const OxeHold hold = OxeHoldsShared(OxeLock::kDecoder) ? OxeHold::kShared : OxeHold::kExclusive;
  return WithDecoder("OXE_V_Decoder_Start", hDecHandle, hold, [&](OxeDecoderChannel* channel) {
    if (channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Dec channel(0x%08llx) has some params not config!",
                 kDecTag, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hDecHandle)));
      return OXE_V_ERR_PARAMS_NOT_SET;
    }
    // Claimed under the stop lock and made with it released, as a Stop is:
    // the start takes the channel manager's lock, which a picture's
    // delivery holds while its hook may be stopping the channel.
    {
      std::lock_guard<std::mutex> claim(channel->stop_lock);
      if (channel->started != 0 || channel->starting) {
        OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "%s pstDecChannelHandle(0x%p) has started already!",
                   kDecTag, hDecHandle);
        return OXE_V_OK;
      }
      channel->starting = true;
    }
    const int32_t result = OxeCodec()->SetDecodeStartFlag(channel->channel_id, 1);
    std::lock_guard<std::mutex> end(channel->stop_lock);
    if (result == 0) channel->started = 1;
    channel->starting = false;
    return result;
  });
}

int32_t OXE_V_Decoder_Stop(OXE_V_HANDLE hDecHandle) {
  return WithDecoder("OXE_V_Decoder_Stop", hDecHandle, OxeHold::kShared,
                     [&](OxeDecoderChannel*) { return DecoderChannel_Stop_Internal(hDecHandle); });
}

int32_t OXE_V_Decoder_SetParams(OXE_V_HANDLE hDecHandle, OXE_V_DEC_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams: %s is NULL, failed!", kDecTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithDecoder("OXE_V_Decoder_SetParams", hDecHandle, OxeHold::kExclusive,
                     [&](OxeDecoderChannel* channel) { return SetParamsBody(channel, pstParams); });
}

int32_t OXE_V_Decoder_GetParams(OXE_V_HANDLE hDecHandle, OXE_V_DEC_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstParams is NULL, failed!", kDecTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithDecoder("OXE_V_Decoder_GetParams", hDecHandle, OxeHold::kShared,
                     [&](OxeDecoderChannel* channel) {
    if (channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Dec channel(0x%08llx) has some params not config!",
                 kDecFailTag, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hDecHandle)));
      return OXE_V_ERR_PARAMS_NOT_SET;
    }
    *pstParams = channel->params;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Decoder_InputData(OXE_V_HANDLE hDecHandle, OXE_V_DEC_INPUT_FRAME* pstFrame) {
  return InputInternal(hDecHandle, pstFrame, nullptr, false);
}

int32_t OXE_V_Decoder_InputData_Ex(OXE_V_HANDLE hDecHandle, OXE_V_DEC_INPUT_FRAME* pstFrame,
                                   OXE_V_DEC_FRAME_EXT_INFO* pstExtInfo) {
  return InputInternal(hDecHandle, pstFrame, pstExtInfo, true);
}

int32_t OXE_V_Decoder_SetForceHardDecode(uint32_t) { return OXE_V_OK; }

int32_t OXE_V_Decoder_SetPostProcessParams(OXE_V_HANDLE hDecHandle,
                                           OXE_V_POST_PROCESS_PARAMS* pstParams) {
  if (hDecHandle == nullptr || pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams or hDecHandle is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithDecoder("OXE_V_Decoder_SetPostProcessParams", hDecHandle, OxeHold::kExclusive,
                     [&](OxeDecoderChannel* channel) {
    TracePostProcess(*pstParams);
    return PostProcessBody(channel, *pstParams);
  });
}

int32_t OXE_V_Decoder_SetBufPtrCallback(OXE_V_HANDLE hDecHandle, uint64_t uiUserID,
                                        OXE_V_GET_BUF_PTR_CALLBACK fxnCallback) {
  return WithDecoder("OXE_V_Decoder_SetBufPtrCallback", hDecHandle, OxeHold::kExclusive,
                     [&](OxeDecoderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%llu", "uiUserID",
               static_cast<unsigned long long>(uiUserID));
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "fxnCallback",
               reinterpret_cast<void*>(fxnCallback));
    return SetBufPtrBody(channel, uiUserID, fxnCallback);
  });
}

int32_t OXE_V_Decoder_GetStatistics(OXE_V_HANDLE hDecHandle, uint32_t eType,
                                    OxeDecChrStatistics* pstStat) {
  if (hDecHandle == nullptr || pstStat == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "hDecHandle is 0x%08llx, pstStat is 0x%08llx",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hDecHandle)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pstStat)));
    return OXE_V_ERR_BAD_PARAM;
  }
  if (eType >= 4) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eType:%d is not in range[%d, ^%d]", eType, 0, 3);
    return OXE_V_ERR_BAD_PARAM;
  }
  memset(pstStat, 0, sizeof(*pstStat));
  const int32_t entered = OxeFrameEnter("OXE_V_Decoder_GetStatistics");
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kDecoder, OxeHold::kShared);
    result = scope.result();
    if (result == 0 && OxeAutoTestLog()) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hDecHandle", hDecHandle);
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "pstStat", static_cast<void*>(pstStat));
    }
    if (result == 0) result = FindDecbDeletedInVideoEngine(hDecHandle);
    if (result == 0) result = StatisticsBody(hDecHandle, Dec(hDecHandle), eType, pstStat);
  }
  Trace::TraceFxnOut("OXE_V_Decoder_GetStatistics");
  return result;
}

int32_t OXE_V_Decoder_EnableCaculateFreezeTime(OXE_V_HANDLE hDecHandle, uint32_t enable) {
  return WithDecoder("OXE_V_Decoder_EnableCaculateFreezeTime", hDecHandle, OxeHold::kShared,
                     [&](OxeDecoderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "enable", enable);
    return OxeCodec()->EnableCalculateFreezeTime(channel->channel_id, enable);
  });
}

}  // extern "C"

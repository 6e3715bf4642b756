/*
 * Wraps one encoder channel of the video engine, from creating it through configuring and running
 * it to giving it back. CreateEncoder obtains the handle, and later calls pass it to the engine,
 * mostly translating plain arguments into zero-initialised engine records. SetEncoderParams has to
 * run before the H.264, H.265 and adaptive-rate setters, because it stores the codec type, scale-P
 * count and LTRF flag they read. Start and Stop keep a started flag, and Delete ends the handle's
 * life. Engine failures go through Report; some methods then pass on the engine's own code while
 * others reduce it to kRtcEncoderErr.
 */
#include "media/video/rtc_video_encoder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "media/api/rtc_media_qel.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/video/rtc_video_codec_config.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace rtc_video_encoder {

// Engine failures are kept in the video ring.
constexpr int32_t kVideoKind = 1;

// Fixed values of the engine records this layer always asks for.
constexpr uint32_t kEncQuality = 2;
constexpr uint32_t kEffectPriority = 1;
constexpr uint32_t kRcTypeVbr = 1;
constexpr uint32_t kRcTypeCbr = 0;
constexpr uint32_t kChannelModeData = 3;
constexpr uint32_t kChannelModeVideo = 2;
constexpr float kSmartRoomsFrameRate = 25.0f;
constexpr uint32_t kChrOverTimeInterval = 33;
constexpr uint32_t kChrDelayOverTimeInterval = 5;
constexpr uint32_t kH265PeakRatio = 5;
constexpr uint32_t kH265WppThreads = 2;
constexpr uint32_t kH265QualityHigh = 4;
constexpr uint32_t kH265QualityNormal = 3;
// A configured ratio from 1 to 100 adds that percentage to a bitrate; a value outside the range
// adds nothing, which is how the default of 0 switches the margin off.
constexpr uint32_t kRatioMin = 1;
constexpr uint32_t kRatioMax = 100;
constexpr uint32_t kPercent = 100;

// The line number is an argument because __LINE__ written in here would name this helper, not the
// call that failed.
void Report(const char* format, int32_t code, int32_t line) {
  RTCReportOxeInterfaceError(kVideoKind, format, code, __FILE__, line);
}

// Log lines carry this short form of the handle, so the lines of one channel can be matched with
// each other; it is for logging and never goes to the engine.
uint32_t HandleLow(OXE_V_HANDLE handle) { return Low16(handle); }

}  // namespace rtc_video_encoder


CRTCVideoEncoder::CRTCVideoEncoder(OXE_V_HANDLE handle, CRTCVideoUpStream* owner)
    : m_hEncoder(handle), m_pOwner(owner) {}

// Releases nothing in the engine: the channel is given back by Delete, which has to be called
// before the object goes away.
CRTCVideoEncoder::~CRTCVideoEncoder() { MEDIA_LOG(kLogInfo, "Destructor"); }

// Returns null when either the engine refuses the channel or the object cannot be allocated, so a
// caller has one failure to test. A channel returned here has no parameters yet and is not
// started.
CRTCVideoEncoder* CRTCVideoEncoder::CreateEncoder(CRTCVideoUpStream* owner, uint64_t streamId) {
  OXE_V_HANDLE handle = nullptr;
  OXE_V_ENCODRCREATE_EX_PARAMS create = {};
  create.ulStreamId = streamId;
  const int32_t result = OXE_V_Encoder_CreateEx_QEL(&handle, &create);
  if (result != 0) {
    rtc_video_encoder::Report("OXE_V_Encoder_Create failed. ret:%d", result, __LINE__);
    return nullptr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_Create ok, hEncoder(%u), %llu", rtc_video_encoder::HandleLow(handle),
            static_cast<unsigned long long>(streamId));
  // The nothrow form makes a failed allocation yield null instead of an exception, which would
  // skip the branch below and its release of the handle.
  CRTCVideoEncoder* encoder = new (std::nothrow) CRTCVideoEncoder(handle, owner);
  if (encoder == nullptr) {
    // Nobody else knows the channel: give it back rather than leak it.
    OXE_V_Encoder_Delete_QEL(handle);
    MEDIA_LOG(kLogError, "new CRTCVideoEncoder failed");
  }
  return encoder;
}

// The user pointer travels through the engine as a 64-bit integer, so whatever it points to has to
// outlive the registration.
int32_t CRTCVideoEncoder::RegisterEncoderDataCallBack(void* user, OXE_V_ENC_DATA_CALLBACK callback) {
  const int32_t result = OxeVideoEngine()->Encoder_SetDataCallBack(
      m_hEncoder, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user)), callback);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetPktCallBack failed. ret:%d", result, __LINE__);
    return result;
  }
  // Stored only once the engine has accepted the callback, so that deregistration can present the
  // same user value.
  m_pDataUser = user;
  return result;
}

// Deregistering is the same engine call with a null callback and the user value kept at
// registration.
int32_t CRTCVideoEncoder::DeregisterEncoderDataCallback() {
  const int32_t result = OxeVideoEngine()->Encoder_SetDataCallBack(
      m_hEncoder, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pDataUser)), nullptr);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetPktCallBack failed. ret:%d", result, __LINE__);
  }
  return result;
}

// The callback is bound to this channel's handle and to the hardware-encoder error message alone;
// other engine messages need their own registration.
int32_t CRTCVideoEncoder::RegisterEncoderErrorCallback(uint64_t mediaUserId,
                                                       OXE_V_MSG_CALLBACK callback) {
  const int32_t result = OxeVideoEngine()->Engine_SetMsgCallback(
      mediaUserId, OXE_V_MSG_HARD_ENCODER_ERROR, m_hEncoder, callback);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_HARD_ENCODER_ERROR) failed. ret:%d", result,
           __LINE__);
  }
  return result;
}

void CRTCVideoEncoder::SetIsExternalSend(uint32_t externalSend) {
  m_bExternalSend = externalSend;
  MEDIA_LOG(kLogInfo, "bExternalSend(%u)", externalSend);
}

// Maps protocol and hardware flag to an engine codec type; an unknown protocol ends up as software
// H.264. The hardware flag is read from the member and not from params, so SetEncoderParams stores
// it before calling this.
int32_t CRTCVideoEncoder::ChooseEncoderType(const EncoderParams& params) const {
  int32_t codecType = OXE_V_ENCODER_H264_SW;
  switch (params.emEncProtocol) {
    case kRtcEncProtocolH264:
      codecType = m_bHardEncoder != 0 ? OXE_V_ENCODER_H264_HW : OXE_V_ENCODER_H264_SW;
      break;
    case kRtcEncProtocolH265:
      codecType = m_bHardEncoder != 0 ? OXE_V_ENCODER_H265_HW : OXE_V_ENCODER_H265_SCC_SW;
      break;
    case kRtcEncProtocolH265Screen:
      // Screen content has no hardware encoder.
      codecType = OXE_V_ENCODER_H265_SCC_SW;
      break;
    default:
      break;
  }
  MEDIA_LOG(kLogInfo, "CODEC_TYPE:%d", codecType);
  return codecType;
}

// Picks the configuration key by the stored codec type: software and hardware H.264 share one key,
// and every other type uses the H.265 key. The answer is therefore meaningful only after
// m_iCodecType has been set.
uint32_t CRTCVideoEncoder::MaxBitrateRatio() const {
  const bool h264 = m_iCodecType == OXE_V_ENCODER_H264_SW || m_iCodecType == OXE_V_ENCODER_H264_HW;
  const int32_t value = WujGetGlobalInt32CfgWithDefVal(
      h264 ? kCfgH264MaxBitrateRatio : kCfgH265MaxBitrateRatio, 0);
  // A negative setting turns into a very large unsigned number, for example -1 into 4294967295,
  // and so fails the range check of the caller and adds no margin.
  return static_cast<uint32_t>(value);
}

// Raises a bitrate by the configured percentage, rounding the added part down. With ratio 20, 1000
// becomes 1000 + 20000 / 100 = 1200; with ratio 10, 333 becomes 333 + 33 = 366. With ratio 0 or
// 101 the bitrate comes out unchanged.
void CRTCVideoEncoder::GetMaxEncodeBitrateByConfig(uint32_t* out, uint32_t bitrate) const {
  *out = bitrate;
  const uint32_t ratio = MaxBitrateRatio();
  if (ratio >= rtc_video_encoder::kRatioMin && ratio <= rtc_video_encoder::kRatioMax) {
    *out = bitrate + (bitrate * ratio) / rtc_video_encoder::kPercent;
  }
  MEDIA_LOG(kLogInfo, "ratio: %u, codecType: %d, oriBitrate: %u, maxBitrate: %u", ratio,
            m_iCodecType, bitrate, *out);
}

// Overload for 16-bit fields. The work is done in 32 bits because the intermediate product may not
// fit in 16: 2000 at ratio 50 gives 100000 on the way to a result of 3000.
void CRTCVideoEncoder::GetMaxEncodeBitrateByConfig(uint16_t* out, uint16_t bitrate) const {
  uint32_t wide = 0;
  GetMaxEncodeBitrateByConfig(&wide, bitrate);
  *out = static_cast<uint16_t>(wide & 0xFFFFu);
}

// Stores what later calls need, fills the engine's main record, then sends a second record with
// the bitrate range of each resolution. A non-zero result can come from either engine call; if the
// first one fails, the second is not made.
int32_t CRTCVideoEncoder::SetEncoderParams(const EncoderParams& params) {
  using namespace rtc_video_encoder;
  // These three members are set first: ChooseEncoderType below reads the hardware flag, and the
  // codec-specific setters later read the scale-P count and LTRF flag.
  m_bHardEncoder = params.bHardEncoder;
  m_uiScalePNum = params.uiScalePNum;
  m_bEnableLtrf = params.bEnableLtrf;

  OXE_V_ENC_PARAMS enc = {};
  enc.bDataChannel = params.bDataChannel;
  enc.uiPayloadType = params.uiPayloadType;
  enc.uiKeyInterval = params.uiKeyInterval;
  enc.uiEncQuality = kEncQuality;
  enc.eEffectPriority = kEffectPriority;
  enc.eCodecType = ChooseEncoderType(params);
  // Has to be stored before the bitrates are computed, since the margin is looked up by this
  // member; otherwise the ratio of the previously set codec would be applied.
  m_iCodecType = enc.eCodecType;
  enc.eCodecDataType = 0;
  MEDIA_LOG(kLogInfo, "stEncoderParams width:%u, height:%u, bHardEncoder:%d, emEncProtocol:%d",
            params.uiWidth, params.uiHeight, static_cast<int32_t>(params.bHardEncoder),
            static_cast<int32_t>(params.emEncProtocol));
  enc.uiWidth = params.uiWidth;
  enc.uiHeight = params.uiHeight;
  m_uiWidth = params.uiWidth;
  m_uiHeight = params.uiHeight;
  // On the devices this check recognises, the requested frame rate is ignored and 25 is used.
  enc.fFrameRate = Media_IsAndroidSmartRoomsEnc() != 0 ? kSmartRoomsFrameRate : params.fFrameRate;
  enc.uiExtParam = params.uiExtParam;
  // Constant bitrate is left only for a video channel without bVbr; a data channel is variable
  // whatever bVbr says.
  enc.eRCType = params.bDataChannel != 0 ? kRcTypeVbr : kRcTypeCbr;
  if (params.bVbr != 0) {
    enc.eRCType = kRcTypeVbr;
  }
  enc.eChannelMode = params.bDataChannel != 0 ? kChannelModeData : kChannelModeVideo;
  // Without a resolution set there are no bitrates or levels to send, so the call ends here before
  // the engine has been asked for anything.
  if (params.pResSet == nullptr) {
    MEDIA_LOG(kLogError, "OpenEncoder failed. pResSet is null");
    return kRtcEncoderErr;
  }
  const VideoResolutionSet& set = *params.pResSet;
  // Bounds the loop and the mirrored index below. With an empty set the loop does not run, so
  // levels - 1 - i is never evaluated with levels at 0.
  const uint32_t levels = std::min(set.uiNum, OXE_V_MAX_RESOLUTION_LEVEL);
  enc.uiResolutionLevel = levels;
  if (params.bDataChannel != 0) {
    // A data channel starts at the set's full maximum, with neither the start cap nor the
    // percentage margin.
    enc.uiBitRate = set.usMaxBitRate;
  } else {
    // The cap is applied before the margin, so the start rate may end above the cap: at ratio 20,
    // a rate cut to the cap is sent as the cap plus 20 percent.
    GetMaxEncodeBitrateByConfig(
        &enc.uiBitRate, std::min<uint32_t>(set.usMaxBitRate, kRtcEncoderStartBitrateCap));
  }
  // The ceiling gets the margin on both kinds of channel, including the data channel whose start
  // rate above had none.
  GetMaxEncodeBitrateByConfig(&enc.uiMaxBitRate, set.usMaxBitRate);
  enc.uiReserved1 = 0;
  enc.bInternalBtrCtrl = 0;
  enc.bEncodeAdaptMode = 0;

  // The set lists the largest resolution first; the engine wants the
  // smallest first.
  std::string text = "index:1, uiHeight:2, uiWidth:3, uiMaxFrameRate:4, uiMinFrameRate:5 ";
  for (uint32_t i = 0; i < levels; ++i) {
    const VideoResolution& entry = set.astRes[i];
    // Mirrors the order: with three levels, set entry 0 goes to slot 2, entry 1 to slot 1 and
    // entry 2 to slot 0.
    OXE_V_RESOLUTION_ARCH& arch = enc.stResolutionArch[levels - 1 - i];
    arch.uiWidth = entry.usWidth;
    arch.uiHeight = entry.usHeight;
    arch.uiMinFrameRate = entry.usMinFrameRate;
    arch.uiMaxFrameRate = entry.usMaxFrameRate;
    char item[96];
    // The logged index is the position in the caller's set, which runs opposite to the engine's
    // slot number.
    snprintf(item, sizeof(item), "[%u, %u, %u, %u, %u]", i, entry.usHeight, entry.usWidth,
             entry.usMaxFrameRate, entry.usMinFrameRate);
    text += item;
  }
  MEDIA_LOG(kLogInfo, "%s", text.c_str());
  MEDIA_LOG(kLogInfo, "uiWidth:%u, uiHeight:%u, fFrameRate:%f, uiMaxBitRate:%u, uiBitRate:%u, eRCType:%u",
            enc.uiWidth, enc.uiHeight, static_cast<double>(enc.fFrameRate), enc.uiMaxBitRate,
            enc.uiBitRate, enc.eRCType);
  enc.bMirrorY = params.bMirrorY;
  const uint32_t codecType = static_cast<uint32_t>(enc.eCodecType);
  // Both flags depend on the codec type finally chosen, not on the requested protocol, so a
  // protocol that fell back to software H.264 gets the flags of that type.
  enc.bExternalResample = CRTCVideoCodecConfigSingleton::GetResampleFlag(codecType);
  enc.bExternalStreamCtrl = CRTCVideoCodecConfigSingleton::GetStreamControlFlag(codecType);

  int32_t result = OXE_V_Encoder_SetParams_QEL(m_hEncoder, &enc);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetParams:ret(%d)", result, __LINE__);
    return result;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetParams ok hEncoder:%u", rtc_video_encoder::HandleLow(m_hEncoder));

  OXE_V_QULITY_MODE_PARAMS quality = {};
  const uint16_t qmLevels =
      std::min<uint16_t>(static_cast<uint16_t>(set.uiNum), OXE_V_MAX_RESOLUTION_LEVEL);
  quality.uiResolutionLevel = qmLevels;
  for (uint32_t i = 0; i < qmLevels; ++i) {
    // Uses the same mirrored order as the resolution table, so that a slot holds the rates of the
    // resolution in the same slot. Only the upper rate gets the configured margin.
    OXE_V_QM_RATE& rate = quality.qmRateArch[qmLevels - 1 - i];
    rate.uiMinQmRate = set.astRes[i].usMinBitRate;
    GetMaxEncodeBitrateByConfig(&rate.uiMaxQmRate, set.astRes[i].usMaxBitRate);
  }
  result = OxeVideoEngine()->Encoder_SetQulityModeParams(m_hEncoder, 1, &quality);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetQulityModeParams:ret(%d)", result, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetQulityModeParams ok hEncoder:%u", rtc_video_encoder::HandleLow(m_hEncoder));
  }
  return result;
}

// Takes no input: both thresholds are the fixed values from the top, and the engine's own result
// is passed back.
int32_t CRTCVideoEncoder::SetChrParams() {
  OXE_V_CHR_PARAMS chr = {};
  chr.uiEncOverTimeInterval = rtc_video_encoder::kChrOverTimeInterval;
  chr.uiEncDelayOverTimeInterval = rtc_video_encoder::kChrDelayOverTimeInterval;
  const int32_t result = OxeVideoEngine()->Encoder_SetChrParams(m_hEncoder, &chr);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetChrParams:ret(%d)", result, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetChrParams ok hEncoder:%u", rtc_video_encoder::HandleLow(m_hEncoder));
  }
  return result;
}

// Sends a complete H.264 record built from constants, the given peak ratio and two stored members;
// nothing is read back first, so values set earlier are replaced. Use UpdateEncoder264Params to
// change only the stored members.
int32_t CRTCVideoEncoder::SetEncoder264Params(uint32_t peakRatio) {
  OXE_V_H264_PARAMS h264 = {};
  // The profile follows the forced-hardware query and not m_bHardEncoder: a channel that is
  // hardware only through its parameters still gets OXE_V_H264_HP.
  h264.eProfile = Media_IsHardEncoderForced() != 0 ? OXE_V_H264_BP : OXE_V_H264_HP;
  h264.bCabac = 1;
  h264.uiSliceBytes = 0;
  h264.uiPeakRatio = peakRatio;
  h264.uiScalePNum = m_uiScalePNum;
  h264.bEnableEmptyFrame = 0;
  h264.iShortTermRefFrmCnt = 0;
  h264.iLongTermRefFrmCnt = 1;
  h264.iLongTermRefFrmInterval = 0;
  h264.bEnableLtrf = m_bEnableLtrf;
  const int32_t result = OXE_V_Encoder_SetH264Params_QEL(m_hEncoder, &h264);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetH264Params:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetH264Params ok ssrc(%d)", static_cast<int32_t>(m_uiSsrc));
  return kRtcEncoderOk;
}

// The switch moves two settings together: non-zero gives quality level 4 with static-frame
// skipping off, zero gives level 3 with skipping on.
int32_t CRTCVideoEncoder::SetEncoder265Params(uint32_t qualitySwitch) {
  using namespace rtc_video_encoder;
  OXE_V_H265_PARAMS h265 = {};
  h265.uiPeakRatio = kH265PeakRatio;
  h265.uiWppThreadNum = kH265WppThreads;
  h265.eQualityLevel = qualitySwitch != 0 ? kH265QualityHigh : kH265QualityNormal;
  h265.iHierarchical = 1;
  h265.bTransformSkipOn = 0;
  h265.bSkipStaticFrameOn = qualitySwitch == 0 ? 1 : 0;
  // For H.265 the stored scale-P count is handed over as the number of temporal layers.
  h265.iTemporallayerNum = static_cast<int32_t>(m_uiScalePNum);
  const int32_t result = OXE_V_Encoder_SetH265Params_QEL(m_hEncoder, &h265);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetH265Params:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

// Brings the engine in line with the stored scale-P count and LTRF flag. It starts from the
// engine's current record so that the peak ratio, profile and other fields survive, and it writes
// nothing when both values already match.
int32_t CRTCVideoEncoder::UpdateEncoder264Params() {
  OXE_V_H264_PARAMS h264 = {};
  int32_t result = OxeVideoEngine()->Encoder_GetH264Params(m_hEncoder, &h264);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_GetH264Params:ret(%d)", result, __LINE__);
    return result;
  }
  if (h264.uiScalePNum != m_uiScalePNum) {
    MEDIA_LOG(kLogInfo, "H264 ScalePNum %u changed to %u", h264.uiScalePNum, m_uiScalePNum);
    // Changed in the fetched record itself, so the LTRF write further down carries the new count
    // too and does not put the old one back.
    h264.uiScalePNum = m_uiScalePNum;
    result = OXE_V_Encoder_SetH264Params_QEL(m_hEncoder, &h264);
    if (result != 0) {
      rtc_video_encoder::Report("err>OXE_V_Encoder_SetH264Params:ret(%d)", result, __LINE__);
      return result;
    }
  }
  // Also the normal way out after a change of the scale-P count alone; when both values differ,
  // the engine gets two writes.
  if (h264.bEnableLtrf == m_bEnableLtrf) {
    return kRtcEncoderOk;
  }
  MEDIA_LOG(kLogInfo, "H264 Ltrf %d changed to %d", static_cast<int32_t>(h264.bEnableLtrf),
            static_cast<int32_t>(m_bEnableLtrf));
  h264.bEnableLtrf = m_bEnableLtrf;
  result = OXE_V_Encoder_SetH264Params_QEL(m_hEncoder, &h264);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetH264Params:ret(%d)", result, __LINE__);
  }
  return result;
}

// Only the resize mode is up to the caller; colour enhancement and denoising are switched off with
// each call.
int32_t CRTCVideoEncoder::SetPreProcessParams(uint32_t resizeMode) {
  OXE_V_PRE_PROCESS_PARAMS pre = {};
  pre.bColorEnhance = 0;
  pre.bDenoise = 0;
  pre.eResizeMode = resizeMode;
  const int32_t result = OXE_V_Encoder_SetPreProcessParams_QEL(m_hEncoder, &pre);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetPreProcessParams:ret(%d)", result, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetPreProcessParams ok hEncoder:%u", rtc_video_encoder::HandleLow(m_hEncoder));
  }
  return result;
}

// Gives the engine's adaptive control one range spanning the whole resolution set. Entries with
// bitrates 500 to 2000 and 200 to 800 give 200 to 2000, before the margin on the upper end; frame
// rates are merged in the same way.
int32_t CRTCVideoEncoder::SetArsParams(const VideoResolutionSet& resSet, uint32_t resolutionCtrlOff) {
  const VideoResolution& first = resSet.astRes[0];
  // Entry 0 supplies the starting values, because a minimum started from zero would stay zero. The
  // loop therefore begins at 1 and is skipped for a set of one entry.
  uint32_t maxBitrate = first.usMaxBitRate;
  uint32_t minBitrate = first.usMinBitRate;
  uint32_t maxFrameRate = first.usMaxFrameRate;
  uint32_t minFrameRate = first.usMinFrameRate;
  // A set never holds more than its array, whatever it announces.
  const uint32_t count = std::min(resSet.uiNum, kRtcMaxResolutionEntries);
  for (uint32_t i = 1; i < count; ++i) {
    const VideoResolution& entry = resSet.astRes[i];
    maxBitrate = std::max<uint32_t>(maxBitrate, entry.usMaxBitRate);
    minBitrate = std::min<uint32_t>(minBitrate, entry.usMinBitRate);
    maxFrameRate = std::max<uint32_t>(maxFrameRate, entry.usMaxFrameRate);
    minFrameRate = std::min<uint32_t>(minFrameRate, entry.usMinFrameRate);
  }
  OXE_V_ARS_PARAMS ars = {};
  // The argument is an off switch and the engine field an on switch, hence the inversion;
  // frame-rate control stays on either way.
  ars.bCtrlResolution = resolutionCtrlOff == 0 ? 1 : 0;
  ars.bMotiondetect = 0;
  ars.bCtrlFrameRate = 1;
  // The margin is picked by the stored codec type, so this call belongs after SetEncoderParams;
  // the lower bound is passed as it is.
  GetMaxEncodeBitrateByConfig(&ars.uiMaxBitRate, maxBitrate);
  ars.uiMinBitRate = minBitrate;
  ars.uiMaxFrameRate = maxFrameRate;
  ars.uiMinFrameRate = minFrameRate;
  const tBOOL enable = 1;
  MEDIA_LOG(kLogInfo,
            "OXE_V_Encoder_SetArsParams, hEncChannel:%u, bEnableArs:%d, bCtrlResolution:%d, "
            "bCtrlFrameRate:%d, bitrate scope[%u, %u], framerate scope[%u, %u], bMotiondetect:%d",
            rtc_video_encoder::HandleLow(m_hEncoder), enable, static_cast<int32_t>(ars.bCtrlResolution),
            static_cast<int32_t>(ars.bCtrlFrameRate), ars.uiMinBitRate, ars.uiMaxBitRate,
            ars.uiMinFrameRate, ars.uiMaxFrameRate, static_cast<int32_t>(ars.bMotiondetect));
  const int32_t result = OXE_V_Encoder_SetArsParams_QEL(m_hEncoder, enable, &ars);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetArsParams:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_SetArsParams ok hEncoder:%u", rtc_video_encoder::HandleLow(m_hEncoder));
  return kRtcEncoderOk;
}

// The flag is raised only after the engine has accepted the start, so a Stop after a failed Start
// does not reach the engine.
int32_t CRTCVideoEncoder::Start() {
  const int32_t result = OXE_V_Encoder_Start_QEL(m_hEncoder);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_Start ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  m_bStarted = 1;
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_Start ok hEncoder(%u)", rtc_video_encoder::HandleLow(m_hEncoder));
  return kRtcEncoderOk;
}

int32_t CRTCVideoEncoder::Stop() {
  // Stopping a channel that is not running counts as success, so teardown code may call Stop
  // without checking first.
  if (m_bStarted == 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Encoder_Stop not start");
    return kRtcEncoderOk;
  }
  const int32_t result = OXE_V_Encoder_Stop_QEL(m_hEncoder);
  // On failure the started flag stays set, so a further Stop tries the engine again instead of
  // returning early.
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_Stop ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  m_bStarted = 0;
  MEDIA_LOG(kLogInfo, "OXE_V_Encoder_Stop ok hEncoder(%u)", rtc_video_encoder::HandleLow(m_hEncoder));
  return kRtcEncoderOk;
}

// Can be repeated: a second call finds the null handle and reports success. It does not call Stop
// itself, and it returns the engine's own code.
int32_t CRTCVideoEncoder::Delete() {
  if (m_hEncoder == nullptr) {
    MEDIA_LOG(kLogInfo, "The encoder is already closed.");
    return kRtcEncoderOk;
  }
  // The copy keeps the value for the log line below, after the member has been cleared.
  const OXE_V_HANDLE handle = m_hEncoder;
  const int32_t result = OXE_V_Encoder_Delete_QEL(handle);
  // Whatever the engine answered, the handle is no longer ours to use.
  m_hEncoder = nullptr;
  // With the flag cleared, a Stop after Delete returns early and does not pass a null handle to
  // the engine.
  m_bStarted = 0;
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_Delete ret(%d)", result, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Encoder_Delete ok ssrc(%d) hEncoder(%u)",
              static_cast<int32_t>(m_uiSsrc), rtc_video_encoder::HandleLow(handle));
  }
  return result;
}

// Returns kRtcEncoderOk on every path: a null stat is skipped without an engine call, and an
// engine failure shows only in the error report, not in the result.
int32_t CRTCVideoEncoder::GetSendStatisticInfo(OXE_V_ENC_STATISTICS* stat) {
  if (stat == nullptr) {
    return kRtcEncoderOk;
  }
  const int32_t result = OxeVideoEngine()->Encoder_GetStatistics(m_hEncoder, 0, stat);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_GetStatistics:ret(%d)", result, __LINE__);
  }
  return kRtcEncoderOk;
}

// Asks the engine for a key frame on this channel; success means that the request was accepted,
// not that a frame has been produced.
int32_t CRTCVideoEncoder::SendKeyFrame() {
  const int32_t result = OxeVideoEngine()->Encoder_SetKeyFrame(m_hEncoder);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetKeyFrame:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

// Hands info and useFlag to the engine unchanged and keeps no copy; this is separate from
// m_bEnableLtrf, which travels in the H.264 record.
int32_t CRTCVideoEncoder::SetLtrfInfo(uint64_t info, uint32_t useFlag) {
  const int32_t result = OxeVideoEngine()->Encoder_SetLtrfInfo(m_hEncoder, info, useFlag);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetLtrfInfo:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

// Sets the rate exactly as given: the configured percentage margin is not added here, unlike the
// maximum rates sent by SetEncoderParams and SetArsParams.
int32_t CRTCVideoEncoder::SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  // The engine call takes one rate for encoder and adaptive control alike;
  // the total is what the transport may send including overhead.
  (void)totalBitrate;
  const int32_t result = OxeVideoEngine()->Encoder_SetBitrate(m_hEncoder, encoderBitrate);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_SetBitrate:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

// Keeps no record of the request, so each call is a separate one to the engine.
int32_t CRTCVideoEncoder::DropFrame() {
  const int32_t result = OxeVideoEngine()->Encoder_DropFrame(m_hEncoder);
  if (result != 0) {
    rtc_video_encoder::Report("err>OXE_V_Encoder_DropFrame:ret(%d)", result, __LINE__);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

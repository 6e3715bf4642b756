/*
 * Drives one decoder channel of the video engine, from creation to deletion, behind a small
 * wrapper object. CreateDecoder opens the channel and keeps its handle, which the other engine
 * calls here then use. Callback registration ties the channel to an owner, SetBasicParams tells
 * the engine which codec each payload type carries, and InputData feeds frames, first applying the
 * drop mode and the merged-picture placement held in atomics. Stop acts only after a successful
 * Start, and Delete clears the handle, so whatever needs the channel has to come before it. Engine
 * calls answer 0 for success; failures are reported and mostly turned into kRtcDecoderErr.
 */
#include "media/video/rtc_video_decoder.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/video/rtc_video_codec_config.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/qarn_os.h"

namespace rtc_video_decoder {
namespace {

constexpr int32_t kDecoderErrorKind = 1;  // the video error ring
constexpr uint32_t kDecoderWatchdogManager = 0;
// Names the timed task in GetMaxWidthOrHeight. TimeTakenStart and TimeTakenEnd have to be given
// the same key, so both take it from here.
constexpr const char* kMaxSizeTaskKey = "VOS_INT CRTCVideoDecoder::GetMaxWidthOrHeight()";
constexpr uint32_t kDecoderStatisticsType = 0;

// Common exit for engine failures. `format` needs exactly one %d, which receives `code`. The file
// and line macros expand inside this helper, so every report carries the same position and the
// message text has to tell which engine call failed.
void ReportDecoderError(const char* format, int32_t code) {
  RTCReportOxeInterfaceError(kDecoderErrorKind, format, code, __FILE__, __LINE__);
}

// The hook functions are logged by their low 16 bits only.
uint32_t HookLogValue(OXE_V_HOOK_CALLBACK hook) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook) & 0xFFFFu);
}

// Keeps the low 32 bits of the pointer so that log lines about one channel can be matched. On a
// 64-bit platform two handles may share that value, so it serves for logging and not as an
// identity.
uint32_t HandleLogValue(OXE_V_HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace
}  // namespace rtc_video_decoder


// Opens the engine channel first, because the wrapper is constructed around its handle. The result
// is null when the engine refuses the channel or the wrapper cannot be allocated, so callers have
// to test it. A nonzero `isCombine` asks the engine for merging at creation; the per-frame
// placement comes later through SetCombineInfo.
CRTCVideoDecoder* CRTCVideoDecoder::CreateDecoder(uint32_t isCombine, uint64_t streamId) {
  OXE_V_HANDLE handle = nullptr;
  OXE_V_DEC_CREATE_EX_PARAMS create = {};
  create.uiMergeEnable = isCombine;
  create.ulStreamId = streamId;
  const int32_t ret = OxeVideoEngine()->Decoder_Create_Ex(&handle, &create);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("OXE_V_Decoder_Create failed. ret:%d", ret);
    return nullptr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_Create_Ex ok hDecoder(%u), streamId(%llu)",
            rtc_video_decoder::HandleLogValue(handle), static_cast<unsigned long long>(streamId));
  return new (std::nothrow) CRTCVideoDecoder(handle);
}

// The owner pointer travels as the integer user value of the registration, so m_pOwner must be set
// beforehand. Passing a null callback is how DeregisterDecoderCallbacks takes a registration back.
int32_t CRTCVideoDecoder::SetMsgCallback(uint32_t msgType, OXE_V_MSG_CALLBACK callback) {
  return OxeVideoEngine()->Engine_SetMsgCallback(reinterpret_cast<uintptr_t>(m_pOwner), msgType,
                                                 m_hDecoder, callback);
}

// Registers as much as the engine accepts: a refused message or hook is reported and the next one
// is still tried. The answer is kRtcDecoderOk in every case, so a caller learns of a partial
// registration from the log and not from the result.
int32_t CRTCVideoDecoder::RegisterDecoderCallbacks(void* owner,
                                                   const DecoderCallbackParams& params) {
  // Has to precede the registrations below, since SetMsgCallback and both hook methods read
  // m_pOwner and hand it to the engine.
  m_pOwner = owner;
  int32_t ret = SetMsgCallback(OXE_V_MSG_IDR_REQUEST, params.pfnMsgCallback);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_IDR_REQUEST) :ret(%d)", ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_DECODE_PT_CHANGED, params.pfnMsgCallback);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_PT_CHANGED):ret(%d)", ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_DECODE_SIZE_CHANGED, params.pfnMsgCallback);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_SIZE_CHANGED):ret(%d)",
                       ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_RECV_KEY_FRAME, params.pfnMsgCallback);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RECV_KEY_FRAME):ret(%d)", ret);
  } else {
    MEDIA_LOG(kLogInfo, "err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RECV_KEY_FRAME):ret(%d) success",
              ret);
  }
  (void)RegisterDecoderOutputCallback(params.pfnDecoderOutput, params.uiDecoderDataFormat);
  (void)RegisterDecoderRenderOutputCallback(params.pfnDecoderRenderOutput,
                                            params.uiDecoderRenderDataFormat);
  ret = SetMsgCallback(OXE_V_MSG_DECODE_SUPER_FAILED, params.pfnMsgCallback);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_SUPER_FAILED):ret(%d)",
                       ret);
  }
  return kRtcDecoderOk;
}

// Installs the decoder-output hook, which exists here for I420 only. A null hook or the "none"
// format is an error, while another format is accepted without registering anything.
int32_t CRTCVideoDecoder::RegisterDecoderOutputCallback(OXE_V_HOOK_CALLBACK hook,
                                                        uint32_t dataFormat) {
  MEDIA_LOG(kLogInfo, "uiExtDataFormat(%d) fxnHook(0x%u)", static_cast<int32_t>(dataFormat),
            rtc_video_decoder::HookLogValue(hook));
  if (hook == nullptr || dataFormat == kRtcDecoderFormatNone) {
    MEDIA_LOG(kLogError,
              "err>>RegisterDecoderOutputCallback(OXE_V_HOOK_DECODER_OUTPUT): fxnHook(0x%u) "
              "external data format(%d)",
              rtc_video_decoder::HookLogValue(hook), static_cast<int32_t>(dataFormat));
    return kRtcDecoderErr;
  }
  // Formats such as RGBA and BGRA are served by the render-output hook instead, so having nothing
  // to install here counts as success.
  if (dataFormat != kRtcDecoderFormatI420) {
    return kRtcDecoderOk;
  }
  const int32_t ret = OxeVideoEngine()->DFX_SetHookCallback(
      m_hDecoder, reinterpret_cast<uintptr_t>(m_pOwner), OXE_V_HOOK_DECODER_OUTPUT, hook);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>>OXE_V_DFX_SetHookCallback(OXE_V_HOOK_DECODER_OUTPUT):ret(%d)", ret);
    return kRtcDecoderErr;
  }
  return kRtcDecoderOk;
}

// Unlike the plain output hook, this one has a separate engine hook type per pixel format, and a
// format outside the three in the switch is an error.
int32_t CRTCVideoDecoder::RegisterDecoderRenderOutputCallback(OXE_V_HOOK_CALLBACK hook,
                                                              uint32_t dataFormat) {
  MEDIA_LOG(kLogInfo, "uiExtDataFormat(%d) fxnHook(0x%u)", static_cast<int32_t>(dataFormat),
            rtc_video_decoder::HookLogValue(hook));
  if (hook == nullptr || dataFormat == kRtcDecoderFormatNone) {
    MEDIA_LOG(kLogError,
              "err>>RegisterDecoderRenderOutputCallback: fxnHook(0x%u) external data format(%d)",
              rtc_video_decoder::HookLogValue(hook), static_cast<int32_t>(dataFormat));
    return kRtcDecoderErr;
  }
  // Zero means that no hook type was found. An unknown format leaves it at zero, the engine call
  // is skipped, and `ret` keeps its initial kRtcDecoderErr, so the common failure branch below
  // ends the method.
  uint32_t hookType = 0;
  switch (dataFormat) {
    case kRtcDecoderFormatI420:
      hookType = OXE_V_HOOK_DECODER_OUTPUT_I420;
      break;
    case kRtcDecoderFormatRgba:
      hookType = OXE_V_HOOK_DECODER_OUTPUT_RGBA;
      break;
    case kRtcDecoderFormatBgra:
      hookType = OXE_V_HOOK_DECODER_OUTPUT_BGRA;
      break;
    default:
      MEDIA_LOG(kLogError, "err>>OXE_V_DFX_SetHookCallback uiExtDataFormat:%d is invalid",
                static_cast<int32_t>(dataFormat));
      break;
  }
  int32_t ret = kRtcDecoderErr;
  if (hookType != 0) {
    ret = OxeVideoEngine()->DFX_SetHookCallback(m_hDecoder, reinterpret_cast<uintptr_t>(m_pOwner),
                                                hookType, hook);
  }
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>>OXE_V_DFX_SetHookCallback uiExtDataFormat:%d :ret(%d)",
              static_cast<int32_t>(dataFormat), ret);
    return kRtcDecoderErr;
  }
  return kRtcDecoderOk;
}

// Each removal is tried even if an earlier one failed, so one refusal does not keep the others
// registered. The result is kRtcDecoderOk regardless. It works on m_hDecoder and therefore belongs
// before Delete, which clears that handle.
int32_t CRTCVideoDecoder::DeregisterDecoderCallbacks() {
  int32_t ret = SetMsgCallback(OXE_V_MSG_DECODE_PT_CHANGED, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>>dereg OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_PT_CHANGED):ret(%d)",
                       ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_DECODE_SIZE_CHANGED, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError(
        "err>>dereg OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_SIZE_CHANGED):ret(%d)", ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_IDR_REQUEST, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>>dereg OXE_V_Engine_SetMsgCallback(OXE_V_MSG_IDR_RECIEVE):ret(%d)",
                       ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_RECV_KEY_FRAME, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>>dereg OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RECV_KEY_FRAME):ret(%d)",
                       ret);
  }
  ret = SetMsgCallback(OXE_V_MSG_DECODE_SUPER_FAILED, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>dereg OXE_V_Engine_SetMsgCallback(OXE_V_MSG_DECODE_SUPER_FAILED):ret(%d)",
                       ret);
  }
  // The render-output hook stays with the channel until it is deleted.
  ret = OxeVideoEngine()->DFX_SetHookCallback(m_hDecoder, reinterpret_cast<uintptr_t>(m_pOwner),
                                              OXE_V_HOOK_DECODER_OUTPUT, nullptr);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>>OXE_V_DFX_SetHookCallback(OXE_V_HOOK_DECODER_OUTPUT):ret(%d)", ret);
  }
  return kRtcDecoderOk;
}

// Picks the engine decoder for entry `index` of two parallel arrays, payload types and protocols.
// On refusal `out` is left untouched; on success only its codec type and data type are written.
int32_t CRTCVideoDecoder::ChooseCodecType(uint32_t index, const DecoderBasicParams* params,
                                          OXE_V_DEC_PARAMS* out) {
  // The index test also covers an empty list: with usPtCount 0 even index 0 is refused, and with
  // usPtCount 2 the valid indices are 0 and 1.
  if (params == nullptr || out == nullptr || params->pusPts == nullptr ||
      params->pusProtocols == nullptr || index >= params->usPtCount) {
    MEDIA_LOG(kLogError, "params is error");
    return kRtcDecoderCodecRefused;
  }
  const uint16_t protocol = params->pusProtocols[index];
  // The hardware query first waits for the codec configuration to finish loading, so the first
  // H.264 set-up can hold this thread for up to 3 s. If the load is still unfinished then, the
  // choice rests on whatever the record holds.
  if (protocol == kRtcDecodeProtocolH264) {
    out->eCodecType = CRTCVideoCodecConfigSingleton::IsSupportH264HardDecoder() != 0 ? OXE_V_DECODER_H264_HW
                                                               : OXE_V_DECODER_H264_SW;
  } else if (protocol == kRtcDecodeProtocolH265) {
    // Hardware H.265 decoding is not used even where the device has it.
    out->eCodecType = OXE_V_DECODER_H265_SW;
  } else {
    MEDIA_LOG(kLogError, "err>SetRemoteVideoParams fail, decode protocol is invalid: %d %d",
              static_cast<int32_t>(protocol), static_cast<int32_t>(params->pusPts[index]));
    return kRtcDecoderCodecRefused;
  }
  out->eCodecDataType = 0;
  return kRtcDecoderCodecChosen;
}

// Makes one engine call per payload type, since a call carries a single payload type and codec. An
// empty list makes no call and succeeds.
int32_t CRTCVideoDecoder::SetBasicParams(const DecoderBasicParams* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "params is error");
    return kRtcDecoderErr;
  }
  MEDIA_LOG(kLogInfo, "down decoder(%u) ssrc(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder), params->uiSsrc);
  OXE_V_DEC_PARAMS decParams;
  // The block is reused for all entries. Size limits and the data-channel flag stay the same while
  // payload type and codec change per round, and fields not set here reach the engine as zero.
  memset(&decParams, 0, sizeof(decParams));
  decParams.bDataChannel = params->bDataChannel;
  decParams.uiMaxWidth = params->uiMaxWidth;
  decParams.uiMaxHeight = params->uiMaxHeight;
  for (uint32_t i = 0; i < params->usPtCount; ++i) {
    // A refused entry ends the walk with kRtcDecoderOk. For the protocols H.264, unknown, H.265,
    // the first is configured, the second stops the loop and the third is not looked at.
    if (ChooseCodecType(i, params, &decParams) == kRtcDecoderCodecRefused) {
      return kRtcDecoderOk;
    }
    decParams.uiPayloadType = params->pusPts[i];
    MEDIA_LOG(kLogInfo,
              "OXE_V_Decoder_SetParams:decoder(%u), ssrc(%u),Pt(%u),CodecType(%d),CodecDataType(%d)",
              rtc_video_decoder::HandleLogValue(m_hDecoder), params->uiSsrc, decParams.uiPayloadType,
              static_cast<int32_t>(decParams.eCodecType),
              static_cast<int32_t>(decParams.eCodecDataType));
    MEDIA_LOG(kLogInfo, "OXE_V_Decoder_SetParams_QEL eCodecType:%d",
              static_cast<int32_t>(decParams.eCodecType));
    // An engine failure also ends the walk, this time with kRtcDecoderErr. Payload types already
    // accepted in earlier rounds are not taken back.
    const int32_t ret = OXE_V_Decoder_SetParams_QEL(m_hDecoder, &decParams);
    if (ret != 0) {
      rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_SetParams:ret(%d)", ret);
      return kRtcDecoderErr;
    }
    MEDIA_LOG(kLogInfo, "OXE_V_Decoder_SetParams ok decoder(%u) ssrc(%d)",
              rtc_video_decoder::HandleLogValue(m_hDecoder), static_cast<int32_t>(params->uiSsrc));
  }
  return kRtcDecoderOk;
}

// Passes the engine's own code to the caller, where Stop reduces a failure to kRtcDecoderErr. The
// started flag and time change only on success, so a failed start leaves Stop with nothing to do.
int32_t CRTCVideoDecoder::Start() {
  const int32_t ret = OXE_V_Decoder_Start_QEL(m_hDecoder);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_Start ret(%d)", ret);
    return ret;
  }
  m_bStarted = 1;
  m_ulStartTime = QARN_GetTimeMs();
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_Start ok hDecoder(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder));
  return ret;
}

// Stopping a decoder that is not running logs an error but answers kRtcDecoderOk without calling
// the engine. If the engine refuses the stop, the flag and start time stay as they were, so the
// call can be repeated.
int32_t CRTCVideoDecoder::Stop() {
  if (m_bStarted == 0) {
    MEDIA_LOG(kLogError, "decoder(%u) is not started", rtc_video_decoder::HandleLogValue(m_hDecoder));
    return kRtcDecoderOk;
  }
  const int32_t ret = OXE_V_Decoder_Stop_QEL(m_hDecoder);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_Stop ret(%d)", ret);
    return kRtcDecoderErr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_Stop ok hDecoder(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder));
  m_bStarted = 0;
  m_ulStartTime = 0;
  return kRtcDecoderOk;
}

// Closes the engine channel, not the wrapper object, and neither stops decoding nor removes
// callbacks itself. A repeated call finds the null handle and succeeds.
int32_t CRTCVideoDecoder::Delete() {
  if (m_hDecoder == nullptr) {
    MEDIA_LOG(kLogInfo, "The decoder is already closed.");
    return kRtcDecoderOk;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_Delete start hDecoder(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder));
  const int32_t ret = OXE_V_Decoder_Delete_QEL(m_hDecoder);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_Delete ret(%d)", ret);
    return kRtcDecoderErr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_Delete ok hDecoder(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder));
  // Cleared only after the engine confirmed the deletion; after a failure the handle is still
  // there for another attempt.
  m_hDecoder = nullptr;
  return kRtcDecoderOk;
}

// Hands one frame to the engine unless the drop mode discards it. A discarded frame also answers
// kRtcDecoderOk, so the caller cannot tell it from a decoded one. Only frames of the droppable
// type are ever discarded here; others pass in every mode.
int32_t CRTCVideoDecoder::InputData(OXE_V_DEC_INPUT_FRAME* frame) {
  if (frame == nullptr) {
    return kRtcDecoderErr;
  }
  if (frame->uiFrameType == kRtcDecoderDroppableFrameType) {
    const uint32_t mode = m_uiDropMode.load(std::memory_order_relaxed);
    if (mode == kRtcDecoderDropHalf) {
      // The count advances only for droppable frames in this mode, and an even old value means
      // drop. Starting from 0, the first such frame is dropped (0), the second passes (1), and the
      // third is dropped (2).
      const uint32_t before = m_uiDropCount++;
      if ((before & 1u) == 0) {
        return kRtcDecoderOk;
      }
    } else if (mode == kRtcDecoderDropAll) {
      return kRtcDecoderOk;
    }
  }
  int32_t ret = 0;
  if (m_uiFrameCombine.load(std::memory_order_relaxed) != 0) {
    OXE_V_DEC_FRAME_EXT_INFO ext;
    // The slots follow the order in which SetCombineInfo stores them, so the left edge comes from
    // its renderWidth and the top from renderHeight. For renderWidth 640, renderHeight 0, extWidth
    // 320 and extHeight 180, the engine is told to place a 320x180 frame at left 640, top 0.
    ext.uiLeft = m_auiFrameExt[0].load(std::memory_order_relaxed);
    ext.uiTop = m_auiFrameExt[1].load(std::memory_order_relaxed);
    ext.uiWidth = m_auiFrameExt[2].load(std::memory_order_relaxed);
    ext.uiHeight = m_auiFrameExt[3].load(std::memory_order_relaxed);
    ret = OxeVideoEngine()->Decoder_InputData_Ex(m_hDecoder, frame, &ext);
  } else {
    ret = OxeVideoEngine()->Decoder_InputData(m_hDecoder, frame);
  }
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_InputData error(ret:%d)", ret);
    return kRtcDecoderErr;
  }
  return kRtcDecoderOk;
}

void CRTCVideoDecoder::SetCombineInfo(const RtcVideoStreamPlace& info) {
  MEDIA_LOG(kLogInfo, "combine coordinator. decoder: %u, isCombine: %u, left: %u, renderWidth: %u",
            rtc_video_decoder::HandleLogValue(m_hDecoder), info.isCombine, info.left, info.renderWidth);
  // The whole description is kept here, but InputData reads only the atomics stored below, so a
  // changed placement must be written to both.
  m_stCombineInfo = info;
  // The fourth to seventh words are the frame's place in the merged picture.
  m_auiFrameExt[0].store(info.renderWidth, std::memory_order_relaxed);
  m_auiFrameExt[1].store(info.renderHeight, std::memory_order_relaxed);
  m_auiFrameExt[2].store(info.extWidth, std::memory_order_relaxed);
  m_auiFrameExt[3].store(info.extHeight, std::memory_order_relaxed);
  // Selects between the two engine input calls. With isCombine 0, InputData ignores the stored
  // placement and uses the plain call.
  m_uiFrameCombine.store(info.isCombine, std::memory_order_relaxed);
}

int32_t CRTCVideoDecoder::EnableCaculateFreezeTime(bool on) {
  const int32_t ret = OxeVideoEngine()->Decoder_EnableCaculateFreezeTime(m_hDecoder, on ? 1u : 0u);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>> OXE_V_Decoder_EnableCaculateFreezeTime:ret(%d)", ret);
    return kRtcDecoderErr;
  }
  return kRtcDecoderOk;
}

// A null `statistics` answers kRtcDecoderOk without asking the engine. Otherwise the engine's own
// code is returned, so failures are not limited to kRtcDecoderErr.
int32_t CRTCVideoDecoder::GetRecvStatisticInfos(OxeDecChrStatistics* statistics) {
  if (statistics == nullptr) {
    return kRtcDecoderOk;
  }
  const int32_t ret =
      OxeVideoEngine()->Decoder_GetStatistics(m_hDecoder, rtc_video_decoder::kDecoderStatisticsType, statistics);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_GetChrStatistics:ret(%d)", ret);
  }
  return ret;
}

// Asks the engine for the channel's current limits instead of remembering those given to
// SetBasicParams, and returns the longer side: 1280 for both 1280x720 and 720x1280. A result of 0
// can mean that the query failed.
uint32_t CRTCVideoDecoder::GetMaxWidthOrHeight() {
  OXE_V_DEC_PARAMS params;
  memset(&params, 0, sizeof(params));
  TimeTakenStart(rtc_video_decoder::kDecoderWatchdogManager, rtc_video_decoder::kMaxSizeTaskKey, __LINE__, "OXE_V_Decoder_GetParams");
  const int32_t ret = OxeVideoEngine()->Decoder_GetParams(m_hDecoder, &params);
  // Ends the timing before the result is tested, so the failure return below does not leave the
  // measurement open.
  TimeTakenEnd(rtc_video_decoder::kDecoderWatchdogManager, rtc_video_decoder::kMaxSizeTaskKey);
  if (ret != 0) {
    rtc_video_decoder::ReportDecoderError("err>OXE_V_Decoder_GetParams:ret(%d)", ret);
    return 0;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Decoder_GetParams ok decoder(%u)", rtc_video_decoder::HandleLogValue(m_hDecoder));
  return params.uiMaxWidth > params.uiMaxHeight ? params.uiMaxWidth : params.uiMaxHeight;
}

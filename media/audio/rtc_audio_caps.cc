// The audio caps record applied process-wide, its parameter dispatch and
// voice-enhancement settings, the start-up algorithm defaults, and the
// capability queries of the caps-info record.
#include <cstring>
#include <new>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "platform/os/text_cut.h"

namespace rtc_audio_caps {

// Compared for equality with the whole caps mask, not tested as a bit. A record with kCapsVqe
// alone (0x800) is applied on the caller's thread, while 0x802, which adds kCapsParams, takes the
// queue.
constexpr uint32_t kVqeOnlyMask = kCapsVqe;
constexpr uint32_t kVqeCapture = 1u << 0;
constexpr uint32_t kVqeRender = 1u << 1;
// Bits 0, 2, 4 and 5 (0x35) all lead to one RTCAudioModifyDevice call, however many of them are
// set. Bit 3 is left out because it has its own handler, RTCAudioModifyDeviceOption.
constexpr uint32_t kDevMaskAnyDevice = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5);
constexpr uint32_t kDevMaskOption = 1u << 3;
constexpr uint32_t kVolumeSpeaker = 1u << 1;
constexpr int32_t kDirectionCapture = 1;
constexpr int32_t kDirectionRender = 0;
constexpr int32_t kStartupVqeVersion = 1;
// The copy is given room for 30 bytes, this plus one, which has to stay within the 32-byte acName
// of a codec entry; the static_assert in RTCAudioGetCodecsCaps guards that.
constexpr uint32_t kCodecNameChars = 29;
// Must not be smaller than RTC_AUDIO_CAPS_INFO::acVersion (128 bytes): RTCAudioGetAudioCaps copies
// that many bytes out of a local buffer of this size.
constexpr uint32_t kVersionSize = 128;
constexpr uint32_t kCodecMaskInputScale = 1u << 0;
constexpr uint32_t kCodecMaskSecond = 1u << 1;
constexpr uint32_t kInfoDeviceInput = 1u << 0;
constexpr uint32_t kInfoDeviceOutput = 1u << 1;

// Zero counts as success and reports nothing. There is no return value, so a failed engine call
// never stops the caller's following steps.
void Report(const char* name, int32_t ret) {
  if (ret != 0) {
    CRTCAudio::ReportOxeError(name, ret);
  }
}

// One switch drives both directions. The two engine calls are independent, so a failure on the
// capture side still lets the render side change.
void SetHowlingDetect(const RTC_AUDIO_CAPS* caps) {
  const int32_t on = static_cast<int32_t>(caps->bHowlingDetect);
  MEDIA_LOG(kLogInfo, "bOpenHowingDetect=%d", on);
  Report("OXE_EnableHowlingCheck", RtcAudioControl()->EnableHowlingCheck(kDirectionCapture, on));
  Report("OXE_EnableHowlingCheck", RtcAudioControl()->EnableHowlingCheck(kDirectionRender, on));
}

// Shared by the parameter dispatch, which passes the record's value, and by the start-up defaults,
// which pass 1.
void SetVqeVersion(int32_t version) {
  MEDIA_LOG(kLogInfo, "iVqeVersion=%d", version);
  Report("OXE_SetVqeVersion", RtcAudioControl()->SetVqeVersion(version));
}

void SetVadFlag(const RTC_AUDIO_CAPS* caps) {
  MEDIA_LOG(kLogInfo, "vadFlag=%d", static_cast<int32_t>(caps->uiVadFlag));
  Report("OXE_EnableVoiceDetect",
         RtcAudioControl()->EnableVoiceDetect(static_cast<int32_t>(caps->uiVadFlag)));
}

// Hands the engine one model path to load or unload and then tells the media layer how it went.
// The path is taken from a fixed field that may lack a terminator, so it is measured and copied
// before it is used as a string.
void SetSingleAIModel(const RTC_AUDIO_CAPS* caps) {
  const uint32_t load = caps->stAiModel.bLoad;
  const uint32_t mask = caps->uiAiModelMask;
  char path[sizeof(caps->stAiModel.acPath)];
  // strnlen stops at the end of the 260-byte field. A field with no terminator gives 260 and is
  // refused below, with no engine call and no event; the longest path accepted has 259 characters,
  // which leaves one byte for the terminator.
  const size_t length = strnlen(caps->stAiModel.acPath, sizeof(caps->stAiModel.acPath));
  if (length >= sizeof(path)) {
    MEDIA_LOG(kLogError, "RTCAudioSetAIModelImpl failed");
    return;
  }
  memcpy(path, caps->stAiModel.acPath, length);
  path[length] = '\0';
  // The engine gets the load flag reduced to 0 or 1, whereas the event below carries the word as
  // the record had it.
  const int32_t ret = RtcAudioControl()->VqeSetParamPath(load != 0 ? 1 : 0, mask, path);
  MEDIA_LOG(kLogInfo, "OXE_VqeSetParamPath result: %d, load: %d, modelMask: %d", ret,
            static_cast<int32_t>(load), static_cast<int32_t>(mask));
  Report("OXE_VqeSetParamPath", ret);
  // Three words in fixed order: load flag, model mask, engine result. The event goes out after a
  // failed engine call too, so a receiver has to look at the third word.
  uint32_t result[3] = {load, mask, static_cast<uint32_t>(ret)};
  RtcAudioForwardEvent(MEDIA_EVENT_AUDIO_VQE_MODEL, 0, result, sizeof(result));
}

// Declared inside the namespace because the definition further down uses the qualified name from
// outside it, which the language allows only for a member already declared.
void GetDeviceCapsByType(uint32_t type, RTC_AUDIO_CAPS_INFO* info);

}  // namespace rtc_audio_caps

// Entry point for a caps record on any thread. The caller's bytes are copied first, the callbacks
// are swapped at once, and the rest is applied in place or posted to the message thread.
// kRtcAudioOk means the record was taken, not that the engine accepted its settings; the error
// answer is for a null record or a failed allocation.
int32_t CRTCAudio::ApplyGlobalAudioCaps(const void* caps) {
  if (caps == nullptr) {
    return kRtcAudioErr;
  }
  // The record is 7080 bytes on 64-bit targets, so the copy lives on the heap instead of the
  // calling thread's stack. With nothrow, a failed allocation becomes an error answer before
  // anything has changed.
  RTC_AUDIO_CAPS* copy = new (std::nothrow) RTC_AUDIO_CAPS;
  if (copy == nullptr) {
    return kRtcAudioErr;
  }
  memcpy(copy, caps, sizeof(*copy));
  // The callbacks are replaced in the caller's own call, on any thread and
  // inside a callback too: from its return on no replaced callback starts.
  // What the engine's taps do about them follows with the rest.
  if ((copy->uiCapsMask & kCapsCallbacks) != 0) {
    // Has to come before the hand-off below. The second half, run by RTCAudioSetGlobalAudioCaps,
    // receives only the callback mask and works from the callbacks stored by then.
    RtcAudioReplaceDataCallbacks(copy);
  }
  // A VQE-only record changes no state the queue orders: it applies at once.
  if (copy->uiCapsMask == rtc_audio_caps::kVqeOnlyMask || IsRtcAudioMsgThread() != 0) {
    // On the message thread the record is applied directly, so its settings are in force when the
    // call returns instead of waiting behind messages already queued.
    RTCAudioSetGlobalAudioCaps(copy);
  } else {
    // The record travels as an address and a size, and the copy is deleted right after. This
    // relies on the send having taken the bytes by the time it returns.
    AudioSendAsynMsgGlobal(MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS, 0, 0, copy, sizeof(*copy),
                           kRtcAudioMsgRecvId);
  }
  delete copy;
  return kRtcAudioOk;
}

// Receiving side of the post made by ApplyGlobalAudioCaps. It does not replace the callbacks
// again, since that was done in the caller's own call; repeating it here could put back callbacks
// that a later call has already replaced.
int32_t CRTCAudio::ApplyPostedGlobalAudioCaps(const void* caps) {
  if (caps == nullptr) {
    return kRtcAudioErr;
  }
  // The message's bytes need not be aligned for the record.
  RTC_AUDIO_CAPS* copy = new (std::nothrow) RTC_AUDIO_CAPS;
  if (copy == nullptr) {
    return kRtcAudioErr;
  }
  memcpy(copy, caps, sizeof(*copy));
  RTCAudioSetGlobalAudioCaps(copy);
  delete copy;
  return kRtcAudioOk;
}

// Tests each group bit on its own, so one record can change several groups. The order is that of
// the code, not of the bit values: mask 0x18 (route and volume) sets the volume first and the
// route second. Engine errors are reported without ending the run, and the answer is kRtcAudioOk
// in every case. `caps` must not be null.
int32_t RTCAudioSetGlobalAudioCaps(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_caps;  // NOLINT: this file's own constants
  const uint32_t mask = caps->uiCapsMask;
  MEDIA_LOG(kLogInfo, "pstAudioCaps->uiParamMask(0x%x)", mask);
  if ((mask & kCapsDevices) != 0) {
    MEDIA_LOG(kLogInfo, "device mask(0x%x)", caps->uiDeviceMask);
    // The two device tests are separate: a device mask of 0x08 changes options only, while 0x0C
    // modifies the device first and then its options.
    if ((caps->uiDeviceMask & kDevMaskAnyDevice) != 0) {
      RTCAudioModifyDevice(caps);
    }
    if ((caps->uiDeviceMask & kDevMaskOption) != 0) {
      RTCAudioModifyDeviceOption(caps);
    }
  }
  if ((mask & kCapsVolume) != 0) {
    MEDIA_LOG(kLogInfo, "volume mask(0x%x)", caps->uiVolumeMask);
    if ((caps->uiVolumeMask & kVolumeSpeaker) != 0) {
      RTCAudioSetSpkVolume(caps->ucSpeakerVolume);
    }
  }
  if ((mask & kCapsMute) != 0) {
    MEDIA_LOG(kLogInfo, "mute mask(0x%x)", caps->uiMuteMask);
  }
  if ((mask & kCapsParams) != 0) {
    MEDIA_LOG(kLogInfo, "pstAudioCaps->stAudioParams.uiParamMask(0x%x)", caps->uiAudioParamMask);
    RTCAudioSetParams(caps);
  }
  if ((mask & kCapsRoute) != 0) {
    // Runs before the route manager step further down. A record that carries both a route and a
    // new manager switch therefore has its route handled under the switch as it stood before.
    RTCAudioSetAudioRoute(caps->uiAudioRoute);
  }
  if ((mask & kCapsCallbacks) != 0) {
    MEDIA_LOG(kLogInfo, "callback mask(0x%x)", caps->uiCallbackMask);
    RtcAudioFollowDataCallbacks(caps->uiCallbackMask);
  }
  if ((mask & kCapsDefaultRoute) != 0) {
    RTCAudioSetAudioDefaultRoute(caps->uiDefaultRoute);
  }
  if ((mask & kCapsVqe) != 0) {
    RTCAudioSetVqeParams(caps);
  }
  if ((mask & kCapsBypassVqe) != 0) {
    MEDIA_LOG(kLogInfo, "isPassVqe=%d", static_cast<int32_t>(caps->bBypassHwVqe));
  }
  if ((mask & kCapsRouteManager) != 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetEnableAudioRouteManager bEnableAudioRouteManagr=%d",
              static_cast<int32_t>(caps->bEnableAudioRouteManager));
    // The switch is kept in two places, this module's own state and the engine. The local one
    // changes first and stays changed if the engine call fails.
    RTCAudioSetRouteManagerSwitch(caps->bEnableAudioRouteManager);
    rtc_audio_caps::Report("OXE_SetEnableAudioRouteManager",
           RtcAudioControl()->SetEnableAudioRouteManager(caps->bEnableAudioRouteManager != 0));
  }
  if ((mask & kCapsInterrupt) != 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetDealInterruptByOXE interruptDealByOXE=%d",
              static_cast<int32_t>(caps->bInterruptDealByOXE));
    rtc_audio_caps::Report("OXE_SetDealInterruptByOXE",
           RtcAudioControl()->SetDealInterruptByOXE(caps->bInterruptDealByOXE != 0));
  }
  if ((mask & kCapsAiModel) != 0) {
    SetSingleAIModel(caps);
  }
  if ((mask & kCapsTrace) != 0) {
    MEDIA_LOG(kLogInfo, "RTCAudioSetOXETrace(%d), recordAudioLevel:(%d)",
              static_cast<int32_t>(caps->bTrace), static_cast<int32_t>(caps->uiRecordAudioLevel));
  }
  MEDIA_LOG(kLogInfo, "RETURN");
  return kRtcAudioOk;
}

// Picks a single parameter from the record's own parameter mask. The rank is the order of the
// branches, not the bit number: mask 0x90 holds voice detection (0x10) and howling (0x80), and
// only howling is applied. Two parameters need two records.
void RTCAudioSetParams(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_caps;  // NOLINT: this file's own helpers
  const uint32_t mask = caps->uiAudioParamMask;
  MEDIA_LOG(kLogInfo, "params mask(0x%x)", mask);
  // One parameter per record: the first bit in this order wins.
  if ((mask & kParamVolumeInfo) != 0) {
    RTCAudioSetGlobalVolumeInfo(caps);
  } else if ((mask & kParamBgmShare) != 0) {
    RTCAudioOperateBGMShare(caps->bBgmShare);
  } else if ((mask & kParamNotifyTime) != 0) {
    CRTCAudio::RTCAudioSetNotifyTime(caps->uiNotifyTime);
  } else if ((mask & kParamHowling) != 0) {
    SetHowlingDetect(caps);
  } else if ((mask & kParamDeviceVqe) != 0) {
    MEDIA_LOG(kLogInfo, "bPassingDeviceVQE=%d", static_cast<int32_t>(caps->bPassDeviceVqe));
  } else if ((mask & kParamVqeVersion) != 0) {
    SetVqeVersion(caps->iVqeVersion);
  } else if ((mask & kParamVad) != 0) {
    SetVadFlag(caps);
  } else if ((mask & kParamVqeMode) != 0) {
    MEDIA_LOG(kLogInfo, "vqeMode=%d", static_cast<int32_t>(caps->uiVqeMode));
  }
}

// Handles the capture and render blocks independently, each under its own bit of uiVqeMask. For a
// VQE-only record this runs on the caller's thread, otherwise on the message thread, so code added
// here must not count on the queue's ordering.
void RTCAudioSetVqeParams(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_caps;  // NOLINT: this file's own constants
  const RtcAudioVqeBlock& vqe = caps->stVqe;
  if ((vqe.uiVqeMask & kVqeCapture) != 0) {
    const int32_t* up = vqe.aiUp;
    MEDIA_LOG(kLogInfo,
              "set up vqe, upVqeEnable=%d, aec=%d, anr=%d, tnr=%d, agc=%d, avc=%d, aiVad=%d, "
              "dereverb=%d, hcEnable=%d, aiDrb: %d, aiRes: %d, pnr: %d, md: %d",
              up[kVqeUpEnable], up[kVqeUpAec], up[kVqeUpAnr], up[kVqeUpTnr], up[kVqeUpAgc],
              up[kVqeUpAvc], up[kVqeUpAiVad], up[kVqeUpDereverb], up[kVqeUpHc], up[kVqeUpAiDrb],
              up[kVqeUpAiRes], up[kVqeUpPnr], up[kVqeUpMd]);
    if (up[kVqeUpEnable] != 0) {
      rtc_audio_caps::Report("OXE_SetTNRStatus", RtcAudioControl()->SetTNRStatus(up[kVqeUpTnr]));
    } else {
      const int32_t switches[8] = {up[kVqeUpAec],   up[kVqeUpAnr], up[kVqeUpTnr],
                                   up[kVqeUpAgc],   up[kVqeUpAvc], up[kVqeUpAiVad],
                                   up[kVqeUpDereverb], up[kVqeUpHc]};
      rtc_audio_caps::Report("OXE_SetUpVqeStatus", RtcAudioControl()->SetUpVqeStatus(0, switches));
    }
  }
  if ((vqe.uiVqeMask & kVqeRender) != 0) {
    const int32_t* down = vqe.aiDown;
    MEDIA_LOG(kLogInfo, "set down vqe, downVqeEnable=%d, anr=%d, agc=%d, aiVad=%d, drc=%d",
              down[kVqeDownEnable], down[kVqeDownAnr], down[kVqeDownAgc], down[kVqeDownAiVad],
              down[kVqeDownDrc]);
    rtc_audio_caps::Report("OXE_SetDownVqeStatus",
           RtcAudioControl()->SetDownVqeStatus(down[kVqeDownEnable] != 0 ? 1 : 0,
                                               down[kVqeDownAnr], down[kVqeDownAgc]));
  }
}

// Only the values 1 and 0 act, and both return the engine's own result. Another value, such as 2,
// makes no engine call and answers kRtcAudioOk.
int32_t RTCAudioOperateBGMShare(uint32_t on) {
  MEDIA_LOG(kLogInfo, "OperateBGMShare bOpen[%u]", on);
  if (on == 1) {
    const int32_t ret = RtcAudioControl()->OpenBGMShare();
    if (ret != 0) {
      rtc_audio_caps::Report("OXE_Open_BGM_Share", ret);
      MEDIA_LOG(kLogError, "OXE_Open_BGM_Share err");
    } else {
      MEDIA_LOG(kLogInfo, "OXE_Open_BGM_Share ok.");
    }
    return ret;
  }
  if (on == 0) {
    const int32_t ret = RtcAudioControl()->CloseBGMShare();
    if (ret != 0) {
      rtc_audio_caps::Report("OXE_Close_BGM_Share", ret);
      MEDIA_LOG(kLogError, "OXE_Close_BGM_Share err");
    } else {
      MEDIA_LOG(kLogInfo, "OXE_Close_BGM_Share ok.");
    }
    return ret;
  }
  return kRtcAudioOk;
}

// Puts the engine into a known state after it has started: upstream SVC, voice detection and
// howling checks off, VQM on in both directions, VQE version 1. Each step runs whether or not the
// one before succeeded. A later caps record changes voice detection, howling and the VQE version
// through the same engine calls.
void RTCAudioInitCoreAlgorithmCaps() {
  using namespace rtc_audio_caps;  // NOLINT: this file's own constants
  const RtcAudioControlOps* ops = RtcAudioControl();
  rtc_audio_caps::Report("OXE_EnableUpstreamSVC", ops->EnableUpstreamSVC(0, 0));
  rtc_audio_caps::Report("OXE_EnableVoiceDetect", ops->EnableVoiceDetect(0));
  int32_t ret = ops->EnableHowlingCheck(kDirectionRender, 0);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_EnableHowlingCheck", ret);
    MEDIA_LOG(kLogError, "OXE_EnableHowlingCheck close down error.");
  }
  ret = ops->EnableHowlingCheck(kDirectionCapture, 0);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_EnableHowlingCheck", ret);
    MEDIA_LOG(kLogError, "OXE_EnableHowlingCheck close up error.");
  }
  ret = ops->EnableVQM(kDirectionRender, 1);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_EnableVQM", ret);
    MEDIA_LOG(kLogError, "OXE_EnableVQM close down error.");
  }
  ret = ops->EnableVQM(kDirectionCapture, 1);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_EnableVQM", ret);
    MEDIA_LOG(kLogError, "OXE_EnableVQM close up error.");
  }
  SetVqeVersion(kStartupVqeVersion);
}

int32_t CRTCAudio::RTCAudioStartBGMDetect() {
  if (IsRtcAudioMsgThread() == 0) {
    // Off the message thread the request is only posted, without a payload, so the kRtcAudioOk
    // that follows says nothing about how it is handled later.
    AudioSendAsynMsgGlobal(MEDIA_MSG_ASYN_AUDIO_START_BGM_DETECT, 0, 0, nullptr, 0,
                           kRtcAudioMsgRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "audio start bgm detect");
  return kRtcAudioErr;
}

int32_t CRTCAudio::RTCAudioStopBGMDetect() {
  if (IsRtcAudioMsgThread() == 0) {
    AudioSendAsynMsgGlobal(MEDIA_MSG_ASYN_AUDIO_STOP_BGM_DETECT, 0, 0, nullptr, 0,
                           kRtcAudioMsgRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "audio stop bgm detect");
  return kRtcAudioErr;
}

// ---- queries ----

int32_t RTCAudioGetNumCodecs(uint32_t* count) {
  // `count` is written only when the engine query succeeds. A null pointer and an engine error
  // also answer kRtcAudioOk, so a caller has to set its count to 0 beforehand and read that
  // instead of the return value.
  if (!CRTCAudio::IsEngineLoaded()) {
    MEDIA_LOG(kLogError, "mma is uninit!");
    return kRtcAudioQueryUninit;
  }
  if (count == nullptr) {
    MEDIA_LOG(kLogError, "puiNumCodecs is null!");
    return kRtcAudioOk;
  }
  int32_t number = 0;
  const int32_t ret = RtcAudioControl()->GetNofCodecs(&number);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_GetNofCodecs", ret);
    MEDIA_LOG(kLogError, "OXE_GetNofCodecs error! ret(%d)", ret);
    // The engine stays marked as loaded: the next start-up does not retry.
    MEDIA_LOG(kLogInfo, "OXE_Terminate(%d)", RtcAudioEngine()->Terminate());
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "OXE_GetNofCodecs success,codec num(%d)", number);
  *count = number > 0 ? static_cast<uint32_t>(number) : 0;
  MEDIA_LOG(kLogInfo, "codec num(%d)", number);
  return kRtcAudioOk;
}

// Reads one codec description into `codec` and normalises its name. Each path answers kRtcAudioOk,
// a null record and an engine error included; an engine error shows only in the log and the error
// report.
int32_t RTCAudioGetCodecCapsInfo(int32_t index, OXE_CodecInst* codec) {
  if (codec == nullptr) {
    MEDIA_LOG(kLogError, "pstCodecCaps is null!");
    return kRtcAudioOk;
  }
  OXE_EncoderMode mode;
  memset(&mode, 0, sizeof(mode));
  const int32_t ret = RtcAudioControl()->GetCodecInfor(index, codec, &mode);
  if (ret != 0) {
    rtc_audio_caps::Report("OXE_GetCodecInfor", ret);
    MEDIA_LOG(kLogError, "err>OXE_GetCodecInfor error");
    return kRtcAudioOk;
  }
  // Ends the name inside its array whatever the engine wrote, because the log and the strcmp below
  // read it as a C string.
  codec->cCodecName[sizeof(codec->cCodecName) - 1] = '\0';
  MEDIA_LOG(kLogInfo,
            "cCodecName:%s iPayloadType:%d iSampleFreq:%d iChannels:%d iRate:%d iPacketSize:%d "
            "eComplexity:%d cFecFlag:%d cLossPercent:%d iVadFlag:%d iHpfFlag:%d",
            codec->cCodecName, codec->iPayloadType, codec->iSampleFreq, codec->iChannels,
            codec->iRate, codec->iPacketSize, codec->iComplexity, codec->ucFecFlag,
            codec->ucLossPerc, mode.iDtx, mode.iMode2);
  // Callers see the plain name "opus", the same one CRTCAudioCoder uses. The array is cleared
  // first because the new name is shorter: strcpy alone would leave "6K" behind its terminator.
  if (strcmp(codec->cCodecName, "OPUS16K") == 0) {
    memset(codec->cCodecName, 0, sizeof(codec->cCodecName));
    strcpy(codec->cCodecName, "opus");
  }
  MEDIA_LOG(kLogInfo, "index:%-2d, payload:%-3d, name:%s", index, codec->iPayloadType,
            codec->cCodecName);
  return kRtcAudioOk;
}

// Fills the codec part of the caps-info record. The array allocated here belongs to the record
// until RTCAudioFreeAudioCaps, and pstCodecs is overwritten without a look at its old value, so
// the record should not still hold an earlier array.
void RTCAudioGetCodecsCaps(RTC_AUDIO_CAPS_INFO* info) {
  using namespace rtc_audio_caps;  // NOLINT: this file's own constants
  // Must start at 0: RTCAudioGetNumCodecs leaves it alone when the engine is not loaded or the
  // query fails, and 0 then leads to the branch without an allocation.
  uint32_t count = 0;
  RTCAudioGetNumCodecs(&count);
  if (count != 0) {
    info->ucCodecCount = static_cast<uint8_t>(count);
    info->pstCodecs = new (std::nothrow) RtcAudioCodecEntry[count];
    if (info->pstCodecs == nullptr) {
      MEDIA_LOG(kLogError, "pstAudioCodec is null!");
      return;
    }
    memset(info->pstCodecs, 0, sizeof(RtcAudioCodecEntry) * count);
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    for (uint32_t i = 0; i < count; ++i) {
      RTCAudioGetCodecCapsInfo(static_cast<int32_t>(i), &codec);
      static_assert(kCodecNameChars < sizeof(RtcAudioCodecEntry::acName), "the entry holds the cut name");
      platform::os::CopyCut(info->pstCodecs[i].acName, kCodecNameChars + 1, codec.cCodecName);
      info->pstCodecs[i].uiPayloadType = static_cast<uint32_t>(codec.iPayloadType);
    }
  } else {
    // Null keeps the later delete[] harmless when there are no codecs.
    info->pstCodecs = nullptr;
  }
  info->uiCapability = kCapabilityWord;
  // uiCodecMask is input from the caller. A field whose bit is not set keeps the value it came
  // with.
  if ((info->uiCodecMask & kCodecMaskInputScale) != 0) {
    info->uiInputScale = 0;
  }
  if ((info->uiCodecMask & kCodecMaskSecond) != 0) {
    info->uiSecondCodec = 1;
  }
}

// Describes the single device of one direction. A type other than kDeviceTypeInput is treated as
// output. While the engine is not loaded, the function returns with the record's pointers and
// counts untouched.
void rtc_audio_caps::GetDeviceCapsByType(uint32_t type, RTC_AUDIO_CAPS_INFO* info) {
  if (!CRTCAudio::IsEngineLoaded()) {
    MEDIA_LOG(kLogError, "rtc audio is uninit!");
    MEDIA_LOG(kLogError, "Get audio device number failed");
    return;
  }
  // One device each way on this platform.
  const bool input = type == kDeviceTypeInput;
  // Allocated as an array of one because RTCAudioFreeAudioCaps releases it with delete[]; a plain
  // new would not match.
  RtcAudioDeviceEntry* entries = new (std::nothrow) RtcAudioDeviceEntry[1];
  if (entries == nullptr) {
    MEDIA_LOG(kLogError, input ? "pstInputDevice is null." : "pstOutPutDevice is null.");
  } else {
    // Only the name is filled in, so clearing the entry makes both text fields empty strings and
    // the two values 0.
    memset(entries, 0, sizeof(RtcAudioDeviceEntry));
    strcpy(entries[0].acName, input ? "microphone" : "speaker");
    MEDIA_LOG(kLogInfo, input ? "mic Index[%u], Device Name:%s" : "spk Index[%u], Device Name:%s",
              0u, entries[0].acName);
  }
  // Pointer and count are set together: one entry with count 1, or null with count 0 after a
  // failed allocation.
  if (input) {
    info->pstInputDevices = entries;
    info->ucInputCount = entries != nullptr ? 1 : 0;
  } else {
    info->pstOutputDevices = entries;
    info->ucOutputCount = entries != nullptr ? 1 : 0;
  }
}

// The record is both question and answer: the caller sets the masks, and only the groups they
// select are filled. The version is asked for regardless. With uiParamMask 0x41 the devices picked
// by uiDeviceMask and the codecs are filled, and the route is left alone. After the null check the
// answer is kRtcAudioOk even if a part could not be obtained.
int32_t CRTCAudio::RTCAudioGetAudioCaps(void* record) {
  using namespace rtc_audio_caps;  // NOLINT: this file's own constants
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "param is null");
    return kRtcAudioQueryNullArg;
  }
  RTC_AUDIO_CAPS_INFO* info = static_cast<RTC_AUDIO_CAPS_INFO*>(record);
  MEDIA_LOG(kLogInfo, "audioCapsInfo.uiParamMask:%u, stAudioVolume.uiParamMask: %u",
            info->uiParamMask, info->uiVolumeMask);
  char version[kVersionSize];
  memset(version, 0, sizeof(version));
  // The buffer is zeroed and the engine is told one byte less than its size, so the last byte
  // stays zero and the text can be logged as a string.
  const int32_t ret = RtcAudioControl()->GetVersion(version, sizeof(version) - 1);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "OXE_GetVersion err");
  } else {
    MEDIA_LOG(kLogInfo, "OXE_GetVersion:%s", version);
    memcpy(info->acVersion, version, sizeof(info->acVersion));
  }
  MEDIA_LOG(kLogInfo, "Enter1 pstAudioCapsInfo->uiParamMask:%u stAudioDevice.uiParamMask:%u",
            info->uiParamMask, info->uiDeviceMask);
  if ((info->uiParamMask & kCapsInfoDevices) != 0) {
    if ((info->uiDeviceMask & kInfoDeviceInput) != 0) {
      GetDeviceCapsByType(kDeviceTypeInput, info);
    }
    if ((info->uiDeviceMask & kInfoDeviceOutput) != 0) {
      GetDeviceCapsByType(kDeviceTypeOutput, info);
    }
  }
  if ((info->uiParamMask & kCapsInfoCodecs) != 0) {
    RTCAudioGetCodecsCaps(info);
  }
  if ((info->uiParamMask & kCapsInfoRoute) != 0) {
    RTCAudioGetAudioRoute(&info->uiAudioRoute);
  }
  return kRtcAudioOk;
}

// Releases the arrays hung on the record by RTCAudioGetAudioCaps, not the record itself, which
// stays the caller's. Each pointer is set to null after its delete[], so a second call does
// nothing. The pointers must be null or come from the query, so a record needs clearing before its
// first use.
void CRTCAudio::RTCAudioFreeAudioCaps(void* record) {
  if (record == nullptr) {
    return;
  }
  RTC_AUDIO_CAPS_INFO* info = static_cast<RTC_AUDIO_CAPS_INFO*>(record);
  delete[] info->pstInputDevices;
  info->pstInputDevices = nullptr;
  delete[] info->pstOutputDevices;
  info->pstOutputDevices = nullptr;
  delete[] info->pstCodecs;
  info->pstCodecs = nullptr;
}

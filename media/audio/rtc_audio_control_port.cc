// The default engine table of the session audio control: the engine's
// exports where they exist, shims where the engine's signature differs, and
// stand-ins answering OXE_ERR_NOT_AVAILABLE for the file-playback,
// recording and version entries the engine does not export yet.
#include <atomic>
#include <cstring>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "media/audio/rtc_audio_control.h"

namespace rtc_audio_control_port {

int32_t SetDevParams(const RtcAudioDevParam* params) {
  if (params == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  OXE_AudioDeviceParams engine;
  memset(&engine, 0, sizeof(engine));
  engine.uiDevDir = params->uiDevice;
  engine.bEnableExternal = params->bExternal;
  engine.uiSampleRate = params->uiSampleRate;
  engine.uiChannels = params->uiChannels;
  return OXE_SetAudioDeviceParams(&engine);
}

// The engine keeps only the noise-reduction and howling-control switches of
// the capture side.
int32_t SetUpVqe(int32_t enable, const int32_t* switches) {
  if (switches == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  OXE_UpVqeParam param;
  param.iTnr = switches[kVqeUpTnr - kVqeUpAec];
  param.iHc = switches[kVqeUpHc - kVqeUpAec];
  return OXE_SetUpVqeStatus(enable, &param);
}

// ANR in the low word, AGC in the high word.
int32_t SetDownVqe(int32_t enable, int32_t anr, int32_t agc) {
  const uint64_t pair = static_cast<uint64_t>(static_cast<uint32_t>(anr)) |
                        (static_cast<uint64_t>(static_cast<uint32_t>(agc)) << 32);
  return OXE_SetDownVqeStatus(enable, pair);
}

int32_t SetParamPath(uint32_t load, uint32_t mask, const char* path) {
  OXE_VqeParamPath param;
  memset(&param, 0, sizeof(param));
  param.iMode = load != 0 ? 1 : 0;
  param.iDataType = static_cast<int32_t>(mask);
  if (path != nullptr) {
    strncpy(param.acPath, path, sizeof(param.acPath) - 1);
  }
  return OXE_VqeSetParamPath(&param);
}

int32_t NoVersion(char*, uint32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoIndex(int32_t*) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoStart(int32_t, const RtcAudioFileIo*, int32_t, int32_t, float) {
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t NoPause(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoStop(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoScaling(int32_t, float) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoRecordStart(const RtcAudioFileIo*, const OXE_CodecInst*) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NoRecordStop() { return OXE_ERR_NOT_AVAILABLE; }

RtcAudioControlOps MakeDefault() {
  RtcAudioControlOps ops = {};
  ops.SetAudioDeviceParams = SetDevParams;
  ops.SetMicVolumeScale = OXE_SetMicVolumeScale;
  ops.GetMicVolumeScale = OXE_GetMicVolumeScale;
  ops.SetSpeakerVolume = OXE_SetSpeakerVolume;
  ops.SetSpeakerVolumeScale = OXE_SetSpeakerVolumeScale;
  ops.GetSpeakerVolumeScale = OXE_GetSpeakerVolumeScale;
  ops.SetAudioRoute = OXE_SetAudioRoute;
  ops.SetAudioDefaultRoute = OXE_SetAudioDefaultRoute;
  ops.GetAudioRoute = OXE_GetAudioRoute;
  ops.SetRouteMode = OXE_SetRouteMode;
  ops.SetCategoryByOXE = OXE_SetCategoryByOXE;
  ops.GetInputLevel = OXE_GetInputLevel;
  ops.GetOutputLevel = OXE_GetOutputLevel;
  ops.EnableMicCheck = OXE_EnableMicCheck;
  ops.EnableVoiceDetect = OXE_EnableVoiceDetect;
  ops.SetEnableAudioRouteManager = OXE_SetEnableAudioRouteManager;
  ops.SetDealInterruptByOXE = OXE_SetDealInterruptByOXE;
  ops.SetVqeVersion = OXE_SetVqeVersion;
  ops.EnableHowlingCheck = OXE_EnableHowlingCheck;
  ops.EnableVQM = OXE_EnableVQM;
  ops.EnableUpstreamSVC = OXE_EnableUpstreamSVC;
  ops.SetTNRStatus = OXE_SetTNRStatus;
  ops.SetUpVqeStatus = SetUpVqe;
  ops.SetDownVqeStatus = SetDownVqe;
  ops.OpenBGMShare = OXE_Open_BGM_Share;
  ops.CloseBGMShare = OXE_Close_BGM_Share;
  ops.VqeSetParamPath = SetParamPath;
  ops.GetVersion = NoVersion;
  ops.GetNofCodecs = oxe_engine::OXE_Codec_GetCount;
  ops.GetCodecInfor = oxe_engine::OXE_Codec_GetCodecInfo;
  ops.PlayPCMCreateIndex = NoIndex;
  ops.PlayPCMStartDevice = NoStart;
  ops.PausePlayingFile = NoPause;
  ops.StopPlayingFile = NoStop;
  ops.SetFilePlayoutScaling = NoScaling;
  ops.StartRecordingAll = NoRecordStart;
  ops.StopRecordingAll = NoRecordStop;
  ops.StartRecordingMicrophone = NoRecordStart;
  ops.StopRecordingMicrophone = NoRecordStop;
  return ops;
}

std::atomic<const RtcAudioControlOps*> g_controlOps{nullptr};

}  // namespace rtc_audio_control_port

const RtcAudioControlOps* RtcAudioDefaultControlOps() {
  static const RtcAudioControlOps ops = rtc_audio_control_port::MakeDefault();
  return &ops;
}

const RtcAudioControlOps* RtcAudioControl() {
  const RtcAudioControlOps* ops = rtc_audio_control_port::g_controlOps.load();
  return ops != nullptr ? ops : RtcAudioDefaultControlOps();
}

void RtcAudioSetControlOps(const RtcAudioControlOps* ops) {
  rtc_audio_control_port::g_controlOps.store(ops);
}

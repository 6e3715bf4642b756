// The default engine table of the session audio control: the engine's
// exports where they exist, and shims where the engine's signature differs
// (file descriptions, recording sinks, the version buffer).
#include <atomic>
#include <cstring>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_file.h"
#include "audio_engine/file/oxe_file.h"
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

int32_t GetVersion(char* out, uint32_t size) {
  if (out == nullptr || size == 0 || size > static_cast<uint32_t>(INT32_MAX)) {
    return OXE_ERR_INVALPARAM;
  }
  return OXE_GetVersion(out, static_cast<int32_t>(size));
}

// The engine calls a recording's writer with both channels and a length;
// the audio side's sinks take only the first channel's data.
int32_t WriteToSink(int16_t* first, int16_t* /*second*/, int32_t* /*bytes*/, void* user) {
  const RtcAudioSinkRecord* sink = static_cast<const RtcAudioSinkRecord*>(user);
  if (sink != nullptr && sink->pfnSink != nullptr && first != nullptr) {
    sink->pfnSink(sink->pUser, first);
  }
  return 0;
}

// The audio side's file-I/O record as the engine's description. A sink
// record becomes a writer pair held in `pair`: the engine copies both
// descriptions while opening the file, so they need not outlive the call.
bool ToEngineDesc(const RtcAudioFileIo* io, OXE_FileCallbacks* pair, OXE_FileDesc* desc) {
  if (io == nullptr || io->pTarget == nullptr) {
    return false;
  }
  memset(desc, 0, sizeof(*desc));
  if (io->iKind == kFileIoName) {
    desc->iType = OXE_FILE_SRC_PATH;
    desc->pData = const_cast<void*>(io->pTarget);
    return true;
  }
  if (io->iKind == kFileIoCallback) {
    pair->pfn = reinterpret_cast<void*>(WriteToSink);
    pair->pUser = const_cast<void*>(io->pTarget);
    desc->iType = OXE_FILE_SRC_CALLBACK;
    desc->pData = pair;
    return true;
  }
  return false;
}

int32_t PlayStart(int32_t index, const RtcAudioFileIo* io, int32_t loop, int32_t format,
                  float scaling) {
  // Playback reads a named file only: a sink cannot be read from.
  if (io == nullptr || io->iKind != kFileIoName) {
    return OXE_ERR_INVALPARAM;
  }
  OXE_FileCallbacks unused = {};
  OXE_FileDesc desc;
  if (!ToEngineDesc(io, &unused, &desc)) {
    return OXE_ERR_INVALPARAM;
  }
  return OXE_PlayPCM_StartDevice(index, &desc, loop, format, scaling);
}

int32_t RecordAllStart(const RtcAudioFileIo* io, const OXE_CodecInst* codec) {
  OXE_FileCallbacks pair = {};
  OXE_FileDesc desc;
  if (!ToEngineDesc(io, &pair, &desc)) {
    return OXE_ERR_INVALPARAM;
  }
  return OXE_StartRecordingAll(&desc, codec);
}

int32_t MicrophoneRecordStart(const RtcAudioFileIo* io, const OXE_CodecInst* codec) {
  OXE_FileCallbacks pair = {};
  OXE_FileDesc desc;
  if (!ToEngineDesc(io, &pair, &desc)) {
    return OXE_ERR_INVALPARAM;
  }
  return OXE_StartRecordingMicrophone(&desc, codec);
}

// The taps: the engine calls one adapter per position, which hands the
// frame on in the audio side's record to the tap registered there.
constexpr int32_t kTapPositions = 2;
std::atomic<RtcAudioPlayTap> g_playTaps[kTapPositions];
std::atomic<RtcAudioNodeTap> g_nodeTaps[kTapPositions];

template <int32_t kPosition>
void PlayAdapter(const OXE_PlayData* data) {
  const RtcAudioPlayTap tap = g_playTaps[kPosition].load();
  if (tap == nullptr || data == nullptr) {
    return;
  }
  RtcAudioPlayRecord record;
  record.iPosition = kPosition;
  record.iSamples = data->iSamplesPerChannel;
  record.psData = data->psData;
  record.iLength = data->iLength;
  record.iSampleRate = data->iSampleRate;
  record.iBitsPerSample = data->iBitsPerSample;
  tap(&record);
}

int32_t RegPlayTap(int32_t position, RtcAudioPlayTap tap) {
  if (position < 0 || position >= kTapPositions) {
    return OXE_ERR_INVALPARAM;
  }
  g_playTaps[position].store(tap);
  OXE_PlayDataCallBackFunc adapter = nullptr;
  if (tap != nullptr) {
    adapter = position == 0 ? PlayAdapter<0> : PlayAdapter<1>;
  }
  return OXE_RegPlayDataCallBack(position, adapter, nullptr);
}

template <int32_t kPosition>
void NodeAdapter(const OXE_AudioDataCallbackFrame* frame) {
  const RtcAudioNodeTap tap = g_nodeTaps[kPosition].load();
  if (tap == nullptr || frame == nullptr) {
    return;
  }
  RtcAudioNodeRecord record;
  record.iSampleRate = frame->iSampleRate;
  record.iBitsPerSample = frame->iSampleFormat;
  record.iChannels = frame->iChannels;
  record.pData = frame->pData;
  record.iLength = frame->iLength;
  tap(&record);
}

int32_t RegNodeTap(int32_t position, const RtcAudioNodeFormat* format, RtcAudioNodeTap tap) {
  if (position < 0 || position >= kTapPositions || format == nullptr || tap == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  g_nodeTaps[position].store(tap);
  OXE_AudioDataFormat engine;
  engine.iFrequency = format->iSampleRate;
  engine.iBitPerSample = format->iBitsPerSample;
  engine.iChannels = format->iChannels;
  return OXE_Register_AudioData_Callback(position, &engine,
                                         position == 0 ? NodeAdapter<0> : NodeAdapter<1>);
}

int32_t UnRegNodeTap(int32_t position) {
  if (position < 0 || position >= kTapPositions) {
    return OXE_ERR_INVALPARAM;
  }
  const int32_t ret = OXE_UnRegister_AudioData_Callback(position);
  g_nodeTaps[position].store(nullptr);
  return ret;
}

int32_t FeedMix(const RtcAudioEngineFeed* feed) {
  if (feed == nullptr) {
    return OXE_ERR_INVALPARAM;
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = feed->psData;
  frame.iLength = static_cast<int32_t>(feed->uiLength);
  frame.iSampleRate = static_cast<int32_t>(feed->uiSampleRate);
  frame.iBitsPerSample = static_cast<int32_t>(feed->uiBitsPerSample);
  frame.iChannels = static_cast<int32_t>(feed->uiChannels);
  return OXE_FeedAudioMixData(&frame);
}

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
  ops.GetVersion = GetVersion;
  ops.GetNofCodecs = oxe_engine::OXE_Codec_GetCount;
  ops.GetCodecInfor = oxe_engine::OXE_Codec_GetCodecInfo;
  ops.PlayPCMCreateIndex = OXE_PlayPCM_CreateIndex;
  ops.PlayPCMStartDevice = PlayStart;
  ops.PausePlayingFile = OXE_PausePlayingFile;
  ops.StopPlayingFile = OXE_StopPlayingFile;
  ops.SetFilePlayoutScaling = OXE_SetFilePlayoutScaling;
  ops.StartRecordingAll = RecordAllStart;
  ops.StopRecordingAll = OXE_StopRecordingAll;
  ops.StartRecordingMicrophone = MicrophoneRecordStart;
  ops.StopRecordingMicrophone = OXE_StopRecordingMicrophone;
  ops.RegPlayDataCallBack = RegPlayTap;
  ops.RegisterAudioDataCallback = RegNodeTap;
  ops.UnRegisterAudioDataCallback = UnRegNodeTap;
  ops.FeedAudioMixData = FeedMix;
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

// The engine's entries for log settings, the version text, codec
// enumeration, file playback into the speaker mix, the record-all recording
// and the stand-alone resampler.
#include "audio_engine/engine/oxe_voice_engine_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_session.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_build_info.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/file/oxe_multimedia.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"

namespace {

constexpr int32_t kFeMaxLogMode = 15;
constexpr int32_t kFeMinLogSizeKb = 1;
constexpr int32_t kFeMaxLogSizeKb = 102400;
constexpr int32_t kFePlaySlots = OXE_CONF_PLAY_SLOTS;
constexpr int32_t kFeAllSlots = OXE_CONF_PLAY_SLOTS;  // index 5 stops every slot
constexpr float kFeMaxScale = 10.0f;
constexpr int32_t kFeMaxFormat = 3;
constexpr uint8_t kFeCodecLibDefault = OXE_CODEC_LIB_DEFAULT;
constexpr size_t kFeDateTextSize = 128;

#define FILE_API_LOG(level, function, ...) \
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, (level), (function), __VA_ARGS__)
#define FE_FAIL(code, function, text) OXE_Engine_ReportError((code), (function), (text))

bool FeInited() { return OXE_Engine_GetState() == OXE_STATE_INITED; }
bool FeSlotIndex(int32_t index) { return index >= 0 && index < kFePlaySlots; }
bool FeScaleInRange(float value) { return value >= 0.0f && value <= kFeMaxScale; }

const OXE_EngineLinks* FeLinks() { return OXE_EngineLinks_Get(); }

bool FeAnyChannelPlays() {
  for (uint32_t id = 0; id < OXE_CONF_CHANNELS; ++id) {
    int32_t playing = 0;
    if (OXE_Conf_GetPlayout(id, &playing) == 0 && playing != 0) return true;
  }
  return false;
}

bool FeAnyChannel() {
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    if (OXE_CheckChID(id) == 0) return true;
  }
  return false;
}

OXE_PlayCommon* FeSlot(int32_t index) {
  OXE_Conference* conf = OXE_Conf_Get();
  return conf != nullptr ? &conf->astSlot[index] : nullptr;
}

OXE_RecordCodec FeRecordCodecOf(const OXE_CodecInst* codec) {
  OXE_RecordCodec record;
  memset(&record, 0, sizeof(record));
  // At most 29 characters of the name; the record keeps its terminator.
  for (int32_t i = 0; i < OXE_RECORD_CODEC_NAME_LEN - 1 && codec->cCodecName[i] != '\0'; ++i) {
    record.acName[i] = codec->cCodecName[i];
  }
  record.iSampleFreq = codec->iSampleFreq;
  record.iRate = codec->iRate;
  return record;
}

// The echo-cancelling unit for a recording-only stream: on when the system
// cannot be read, or on system versions 8 and 9 except the "iPhone4,1".
uint8_t FeRecordingEchoSwitch() {
  char machine[256] = {0};
  char version[256] = {0};
  if (OXE_iOS_GetSystemInfo(machine, version, nullptr) != 0) return 1;
  const int major = atoi(version);
  return (major == 8 || major == 9) && strcmp(machine, "iPhone4,1") != 0 ? 1 : 0;
}

bool FeDevicesMayStop() {
  return OXE_EngineRun_CheckToStopPlay() == 1 && OXE_EngineRun_CheckToStopRecord() == 1;
}

}  // namespace

// ------------------------------------------------------- log and version ----

int32_t OXE_SetLogFile(int32_t iMode, int32_t iSizeinKbytes) {
  static const char kName[] = "OXE_SetLogFile";
  FILE_API_LOG(OXE_LOG_API, kName, "--> (iMode = %d, iSizeinKbytes = %d)", iMode, iSizeinKbytes);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "Engine UnInitialize");
  if (iMode < 0 || iMode > kFeMaxLogMode || iSizeinKbytes < kFeMinLogSizeKb ||
      iSizeinKbytes > kFeMaxLogSizeKb) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  }
  if (OXE_Log_SetLevel(static_cast<uint32_t>(iMode)) != 0) {
    return FE_FAIL(OXE_ERR_LOG, kName, "Log_SetLevel error");
  }
  if (OXE_Log_SetThreshHold(static_cast<uint32_t>(iSizeinKbytes)) != 0) {
    return FE_FAIL(OXE_ERR_LOG, kName, "OXE_Log_SetThreshHold");
  }
  FILE_API_LOG(OXE_LOG_API, kName, "<--");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_SetParam(const OXE_LogParams* params) {
  static const char kName[] = "OXE_SetParam";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_SetParam()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetParam---OXE UnInitialize");
  if (params == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetParam---INVALID PARAM");
  if (params->iParaNum <= 0) {
    FILE_API_LOG(OXE_LOG_ERR, kName, "OXE_SetParam %d ---iParaNum error", params->iParaNum);
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetParam ---iParaNum error");
  }
  char path[sizeof(params->acLogPath) + 1];
  memcpy(path, params->acLogPath, sizeof(params->acLogPath));
  path[sizeof(params->acLogPath)] = '\0';
  FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log path:%s", path);
  int32_t result = OXE_Log_SetPath(path);
  FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log path iRet:%d", result);
  if (params->iParaNum >= 2) {
    FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log mode iMode:%d", params->iMode);
    if (params->iMode >= 0 && params->iMode <= kFeMaxLogMode) {
      result = OXE_Log_SetLevel(static_cast<uint32_t>(params->iMode));
      FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log mode iRet:%d", result);
    } else {
      FILE_API_LOG(OXE_LOG_ERR_KEY, kName, "OXE_SetParam--- set log mode error! ");
    }
  }
  if (params->iParaNum >= 3) {
    const int32_t size = params->iSizeinKbytes;
    FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log size iSizeinKbytes:%d", size);
    if (size >= kFeMinLogSizeKb && size <= kFeMaxLogSizeKb) {
      result = OXE_Log_SetThreshHold(static_cast<uint32_t>(size));
      FILE_API_LOG(OXE_LOG_API, kName, "OXE_SetParam--- set log size iRet:%d", result);
    } else {
      FILE_API_LOG(OXE_LOG_ERR_KEY, kName, "OXE_SetParam--- set log size error! ");
    }
  }
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_SetParam");
  OXE_Engine_SetLastError(0);
  return result;
}

int32_t OXE_SetLogStatus(int32_t on) {
  OXE_Log_Enable(on != 0 ? 1 : 0);
  return 0;
}

// The engine's key lines go to its own log and to the registered function.
int32_t OXE_RegKeyLogCallback(void* user, OXE_KeyLogFunc function) {
  static const char kName[] = "OXE_RegKeyLogCallback";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_RegKeyLogCallback");
  if (function == nullptr) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_RegKeyLogCallback---INVALID PARAM");
  }
  OXE_Log_SetKeyLineFunc(user, function);
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_RegKeyLogCallback");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetVersion(char* buffer, int32_t size) {
  static const char kName[] = "OXE_GetVersion";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_GetVersion(%d)", size);
  if (buffer == nullptr || size <= 0) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetVersion---INVALID PARAM");
  }
  char date[kFeDateTextSize];
  snprintf(date, sizeof(date), "(Compile Date: %s %s)", OXE_BUILD_DATE, OXE_BUILD_TIME);
  const size_t version = strlen(OXE_VERSION_TEXT);
  const size_t dated = strlen(date);
  // The bounded copy and append clear the text when the whole does not fit.
  if (version + dated + 1 > static_cast<size_t>(size)) {
    buffer[0] = '\0';
    FILE_API_LOG(OXE_LOG_ERR, kName, "<-- OXE_GetVersion-strcat_s error");
  } else {
    memcpy(buffer, OXE_VERSION_TEXT, version);
    memcpy(buffer + version, date, dated + 1);
  }
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_GetVersion(pszVersion = %s)", buffer);
  return 0;
}

// ---------------------------------------------------------------- codecs ----

int32_t OXE_GetNofCodecs(int32_t* count) {
  static const char kName[] = "OXE_GetNofCodecs";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_GetNofCodecs()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetNofCodecs---OXE UnInitialize");
  if (count == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetNofCodecs---INVALID PARAM");
  const int32_t result = oxe_engine::OXE_Codec_GetCount(count);
  if (result != 0) return FE_FAIL(result, kName, "OXE_GetNofCodecs---OXE_Codec_Mgr_GetSupportNum");
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_GetNofCodecs(piNum = %d)", *count);
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetCodecInfor(int32_t index, OXE_CodecInst* codec, OXE_EncoderMode* mode) {
  static const char kName[] = "OXE_GetCodecInfor";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_GetCodecInfor(%d)", index);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetCodecInfor---OXE UnInitialize");
  if (codec == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetCodecInfor---INVALID PARAM");
  if (index < 0) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetCodecInfor---INVALID PARAM error codec NO.");
  }
  const int32_t result = oxe_engine::OXE_Codec_GetCodecInfo(index, codec, mode);
  codec->ucFecFlag = kFeCodecLibDefault;
  codec->ucLossPerc = kFeCodecLibDefault;
  codec->iComplexity = 0;
  if (result != 0) return FE_FAIL(result, kName, "OXE_GetCodecInfor---OXE_Codec_Mgr_GetDefaultInfo");
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_GetCodecInfor");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------------- local playback ----

int32_t OXE_PlayPCM_CreateIndex(int32_t* index) {
  static const char kName[] = "OXE_PlayPCM_CreateIndex";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, ", OXE UnInitialize");
  if (index == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, ", INVALID PARAM");
  const int32_t result = OXE_Conf_PlayPCM_GetIndex(index);
  if (result != 0) return FE_FAIL(result, kName, "---OXE_Conf_PlayPCM_GetIndex Error");
  if (*index == kFeAllSlots) {
    return FE_FAIL(OXE_ERR_NOTSUPPORT, kName, "--- NOT_SUPPORT Play too many PCM");
  }
  FILE_API_LOG(OXE_LOG_API, kName, "Call end: %d", *index);
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_PlayPCM_StartDevice(int32_t iPlayIndex, const OXE_FileDesc* file,
                                int32_t iLoopCount, int32_t iFormat, float fScale) {
  static const char kName[] = "OXE_PlayPCM_StartDevice";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg: ( iPlayIndex: %d, %d, %d, %f)", iPlayIndex,
               iLoopCount, iFormat, static_cast<double>(fScale));
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, ", OXE UnInitialize");
  if (!FeSlotIndex(iPlayIndex) || file == nullptr || !FeScaleInRange(fScale) || iLoopCount < -1 ||
      iFormat < 0 || iFormat > kFeMaxFormat) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, ", INVALID PARAM");
  }
  const OXE_PlayParams play = {.iLoopCount = iLoopCount, .iFormat = iFormat, .fScale = fScale};
  const int32_t result = OXE_Conf_PlayPCM_Index(iPlayIndex, file, &play);
  if (result != 0) return FE_FAIL(result, kName, "---OXE_Conf_PlayPCM_Index Error");
  if (!FeAnyChannelPlays()) {
    const int32_t started = OXE_Audio_StartPlay();
    if (started != 0) {
      FE_FAIL(started, kName, "---OXE_Audio_StartPlay failed");
      OXE_Conf_StopPlayPCM(iPlayIndex);
      return -1;
    }
  }
  FILE_API_LOG(OXE_LOG_API, kName, "Call end");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_PausePlayingFile(int32_t iPlayIndex, int32_t iIsPaused) {
  static const char kName[] = "OXE_PausePlayingFile";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_PausePlayingFile(iIsPaused = %d,iPlayIndex: %d)",
               iIsPaused, iPlayIndex);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_PausePlayingFile---OXE UnInitialize");
  if (!FeSlotIndex(iPlayIndex)) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_PausePlayingFile---INVALID PARAM");
  }
  void* mixer = nullptr;
  if (OXE_Conference_GetHandle(&mixer) != 0 || FeSlot(iPlayIndex) == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName,
                "OXE_PausePlayingFile--- OXE_Conference_GetHandle failed");
  }
  OXE_MultiMedia_PausePlayingFile(FeSlot(iPlayIndex), iIsPaused != 0 ? 1 : 0);
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_PausePlayingFile");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_SetFilePlayoutScaling(int32_t iPlayIndex, float fScale) {
  static const char kName[] = "OXE_SetFilePlayoutScaling";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_SetFilePlayoutScaling(fScale= %f,iPlayIndex: %d)",
               static_cast<double>(fScale), iPlayIndex);
  if (!FeInited()) {
    return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetFilePlayoutScaling---OXE UnInitialize");
  }
  if (!FeSlotIndex(iPlayIndex) || !FeScaleInRange(fScale)) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetFilePlayoutScaling---INVALID PARAM");
  }
  void* mixer = nullptr;
  if (OXE_Conference_GetHandle(&mixer) != 0 || FeSlot(iPlayIndex) == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName,
                "OXE_SetFilePlayoutScaling--- OXE_Conference_GetHandle failed");
  }
  OXE_MultiMedia_SetPlayingScale(FeSlot(iPlayIndex), fScale);
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_SetFilePlayoutScaling");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StopPlayingFile(int32_t iPlayIndex) {
  static const char kName[] = "OXE_StopPlayingFile";
  OXE_OS_CriticalSection* api = OXE_Engine_GetApiLock();
  if (api != nullptr) OXE_OS_CriticalSection_Enter(api);
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_StopPlayingFile iPlayIndex: %d", iPlayIndex);
  int32_t result = 0;
  const int32_t state = OXE_Engine_GetState();
  if (state != OXE_STATE_INITED && state != OXE_STATE_UNINITING) {
    result = FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StopPlayingFile---OXE UnInitialize");
  } else if (iPlayIndex < 0 || iPlayIndex > kFeAllSlots) {
    result = FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_StopPlayingFile---INVALID PARAM");
  } else {
    OXE_Conf_StopPlayPCM(iPlayIndex);
    if (OXE_EngineRun_CheckToStopPlay() == 1) {
      const int32_t stopped = OXE_Audio_StopPlay();
      if (stopped != 0) {
        FILE_API_LOG(OXE_LOG_ERR_KEY, kName,
                     "Error In OXE_StopPlayingFile, OXE_Audio_StopPlay Error %d", stopped);
      }
      if (OXE_EngineRun_CheckToStopRecord() == 1 && !FeAnyChannel()) {
        FILE_API_LOG(OXE_LOG_INFO, kName, "OXE_StopPlayingFile---call OXE_AudDev_StreamDestory");
        FeLinks()->pfnAudDevDestroyStreams();
      }
      if (stopped != 0) {
        result = FE_FAIL(stopped, kName, "OXE_StopPlayingFile---OXE_Conf_StopPlayingFile");
      }
    }
    if (result == 0) {
      FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_StopPlayingFile");
      OXE_Engine_SetLastError(0);
    }
  }
  if (api != nullptr) OXE_OS_CriticalSection_Leave(api);
  return result;
}

// ------------------------------------------------- microphone recording ----

int32_t OXE_StartRecordingMicrophone(const OXE_FileDesc* file, const OXE_CodecInst* codec) {
  static const char kName[] = "OXE_StartRecordingMicrophone";
  FILE_API_LOG(OXE_LOG_API, kName, "--> ()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (FeLinks()->pfnAudDevIsExternal(OXE_DEV_CAPTURE) != 0) {
    return FE_FAIL(OXE_ERR_NOTSUPPORT, kName, "---NOT Supported function with external device");
  }
  if (file == nullptr || codec == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "---INVALID PARAM");
  const OXE_RecordCodec record = FeRecordCodecOf(codec);
  FILE_API_LOG(OXE_LOG_API, kName,
               "--> (enType = %d, cCodecName = %s,iPayloadType = %d,iSampleFreq = %d,iChannels = %d,"
               "iRate = %d,iPacketSize = %d)",
               file->iType, record.acName, codec->iPayloadType, codec->iSampleFreq,
               codec->iChannels, codec->iRate, codec->iPacketSize);
  void* mixer = nullptr;
  OXE_Conference* conf = OXE_Conf_Get();
  if (OXE_Conference_GetHandle(&mixer) != 0 || conf == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName, "--- OXE_Conference_GetHandle failed");
  }
  int32_t result = OXE_MultiMedia_StartRecordingCommon(&conf->stMicRecord, file, &record);
  if (result != 0) return FE_FAIL(result, kName, "---OXE_Conf_StartRecordingMicrophone");
  if (OXE_EngineRun_NoChannelSending() == 0) {
    OXE_EngineRun_StartProcessThread();
    OXE_Engine_SetLastError(0);
    return 0;
  }
  result = FeLinks()->pfnAudDevCreateStream(
      OXE_DEV_CAPTURE_AND_RENDER,
      OXE_AudDev_SetStreamParam(FeRecordingEchoSwitch(), OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) return FE_FAIL(result, kName, "---OXE_AudDev_CreateStream Error");
  FILE_API_LOG(OXE_LOG_INFO, kName, "---call OXE_AudDev_CreateStream OK");
  result = OXE_Audio_StartRecord();
  if (result != 0) {
    if (FeDevicesMayStop()) FeLinks()->pfnAudDevDestroyStreams();
    return FE_FAIL(result, kName, "---OXE_Audio_StartRecord Error");
  }
  OXE_EngineRun_StartProcessThread();
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StopRecordingMicrophone(void) {
  static const char kName[] = "OXE_StopRecordingMicrophone";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_StopRecordingMicrophone()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  void* mixer = nullptr;
  OXE_Conference* conf = OXE_Conf_Get();
  if (OXE_Conference_GetHandle(&mixer) != 0 || conf == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName,
                   "OXE_StopRecordingMicrophone--- OXE_Conference_GetHandle failed");
  }
  const int32_t result = OXE_MutiMedia_StopRecordingCommon(&conf->stMicRecord);
  if (result != 0) return FE_FAIL(result, kName, "OXE_StopRecordingMicrophone");
  if (OXE_EngineRun_NoChannelSending() != 0) {
    FILE_API_LOG(OXE_LOG_INFO, kName, "stop record");
    const int32_t stopped = OXE_Audio_StopRecord();
    if (stopped != 0) {
      FILE_API_LOG(OXE_LOG_ERR_KEY, kName,
                   "Error In OXE_StopRecordingMicrophone, OXE_Audio_StopRecord Error %d", stopped);
    }
    if (FeDevicesMayStop() && !FeAnyChannel()) {
      FILE_API_LOG(OXE_LOG_INFO, kName, "OXE_StopRecordingMicrophone---call OXE_AudDev_StreamDestory");
      FeLinks()->pfnAudDevDestroyStreams();
    }
  }
  if (OXE_EngineRun_CheckToStopProcess() == 1) OXE_EngineRun_StopProcessThread();
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_StopRecordingMicrophone");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------------- record-all ----

int32_t OXE_StartRecordingAll(const OXE_FileDesc* file, const OXE_CodecInst* codec) {
  static const char kName[] = "OXE_StartRecordingAll";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (file == nullptr || codec == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  const OXE_RecordCodec record = FeRecordCodecOf(codec);
  FILE_API_LOG(OXE_LOG_API, kName,
               "(enType = %d, cCodecName = %s,iPayloadType = %d,iSampleFreq = %d,iChannels = %d,"
               "iRate = %d,iPacketSize = %d)",
               file->iType, record.acName, codec->iPayloadType, codec->iSampleFreq,
               codec->iChannels, codec->iRate, codec->iPacketSize);
  void* mixer = nullptr;
  OXE_PlayCommon* context = OXE_Conf_GetRecordAllContext();
  if (OXE_Conference_GetHandle(&mixer) != 0 || context == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName, "OXE_Conference_GetHandle failed");
  }
  OXE_StopRecordAllThread();
  int32_t result = OXE_MultiMedia_StartRecordingCommon(context, file, &record);
  if (result != 0) return FE_FAIL(result, kName, "OXE_MultiMedia_StartRecordingCommon");
  result = OXE_StartRecordAllThread();
  if (result != 0) return FE_FAIL(result, kName, "OXE_StartRecordingAll---OXE_StartRecordAllThread");
  FILE_API_LOG(OXE_LOG_API, kName, "Call end");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StopRecordingAll(void) {
  static const char kName[] = "OXE_StopRecordingAll";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg: OXE_StopRecordingAll()");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StopRecordingAll, OXE UnInitialize");
  void* mixer = nullptr;
  OXE_PlayCommon* context = OXE_Conf_GetRecordAllContext();
  if (OXE_Conference_GetHandle(&mixer) != 0 || context == nullptr) {
    return FE_FAIL(OXE_CONF_ERR_NO_MIXER, kName, "OXE_StopRecordingAll--- OXE_Conference_GetHandle failed");
  }
  OXE_StopRecordAllThread();
  OXE_MutiMedia_StopRecordingCommon(context);
  FILE_API_LOG(OXE_LOG_API, kName, "Call end: OXE_StopRecordingAll");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------------------ data hooks ----

int32_t OXE_AudioDataHook_Register(int32_t iChannel, int32_t id,
                                   int32_t (*function)(OXE_ADHookData*), void* user,
                                   int32_t reserved) {
  static const char kName[] = "OXE_AudioDataHook_Register";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_AudioDataHook_Register(%d, %d, %d)", iChannel, id,
               reserved);
  if (!FeInited()) {
    return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_AudioDataHook_Register---Engine UnInitialize");
  }
  if (id < 1 || id > OXE_ADHOOK_MAX_ID || function == nullptr) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_AudioDataHook_Register---INVALID PARAM");
  }
  const bool global = id <= OXE_ADHOOK_GLOBAL_IDS;
  if (!global && (iChannel < 0 || OXE_CheckChID(static_cast<uint32_t>(iChannel)) != 0)) {
    return FE_FAIL(OXE_ERR_INVALCHANNELID, kName, "OXE_AudioDataHook_Register---INVALID CHANNEL");
  }
  const uint32_t row = global ? 0u : static_cast<uint32_t>(iChannel);
  const int32_t result = OXE_ADHook_Register(row, id, function, user);
  if (result != 0) {
    return FE_FAIL(result, kName, "OXE_AudioDataHook_Register---OXE_ADHook_Register");
  }
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_AudioDataHook_Register");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_AudioDataHook_UnRegister(int32_t iChannel, int32_t id) {
  static const char kName[] = "OXE_AudioDataHook_UnRegister";
  FILE_API_LOG(OXE_LOG_API, kName, "--> Enter(%d, %d)", iChannel, id);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (id < 1 || id > OXE_ADHOOK_MAX_ID) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  const bool global = id <= OXE_ADHOOK_GLOBAL_IDS;
  if (!global && (iChannel < 0 || OXE_CheckChID(static_cast<uint32_t>(iChannel)) != 0)) {
    return FE_FAIL(OXE_ERR_INVALCHANNELID, kName, "INVALID CHANNEL");
  }
  OXE_ADHook_UnRegister(global ? 0u : static_cast<uint32_t>(iChannel), id);
  FILE_API_LOG(OXE_LOG_API, kName, "<-- End");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------------------------ DTMF ----

int32_t OXE_SendDTMF(int32_t iChannel, int32_t iDigit, int32_t iInBand) {
  static const char kName[] = "OXE_SendDTMF";
  FILE_API_LOG(OXE_LOG_API, kName, "--> OXE_SendDTMF(iChannel = %d, iDigit = %d, iInBand = %d)",
               iChannel, iDigit, iInBand);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SendDTMF---OXE UnInitialize");
  if (iDigit < 0 || iDigit >= OXE_DTMF_DIGITS) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SendDTMF---INVALID PARAM");
  }
  OXE_Channel* channel = nullptr;
  if (iChannel < 0 || OXE_CheckChID(static_cast<uint32_t>(iChannel)) != 0 ||
      OXE_EngineRun_GetChannel(&channel, static_cast<uint32_t>(iChannel)) != 0 ||
      channel->pStream == nullptr) {
    return FE_FAIL(OXE_ERR_INVALCHANNELID, kName, "OXE_SendDTMF---INVALID CHANNEL");
  }
  OXE_Stream* pair = static_cast<OXE_Stream*>(channel->pStream);
  const int32_t result = oxe_engine::OXE_StreamSend_PutDigit(pair->pstSend, iDigit, iInBand);
  if (result != 0) return FE_FAIL(result, kName, "OXE_SendDTMF---OXE_StreamSend_PutDigit");
  FILE_API_LOG(OXE_LOG_API, kName, "<-- OXE_SendDTMF");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------ stand-alone resampler ----

int32_t OXE_OpenResample(int32_t iSfrq, int32_t iDfrq, void** pHandle) {
  static const char kName[] = "OXE_OpenResample";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg: OXE_OpenResample(iSfrq:%d,iDfrq:%d,pHandle)", iSfrq,
               iDfrq);
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_OpenResample, OXE UnInitialize");
  if (pHandle == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_OpenResample, INVALID PARAM");
  const int32_t result = pcm_resample_create(iSfrq, iDfrq, iSfrq / 100, iDfrq / 100, pHandle);
  if (result != 0) return FE_FAIL(result, kName, "OXE_OpenResample, OXE_Audio_ResampleCreate");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_ReinitResample(void* handle) {
  static const char kName[] = "OXE_ReinitResample";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg: OXE_ReinitResample(pHandle)");
  if (handle == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_ReinitResample, INVALID PARAM");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_ReinitResample, OXE UnInitialize");
  pcm_resample_reinit(handle);
  return 0;
}

int32_t OXE_ApplyResample(const int16_t* in, int16_t* out, void* handle) {
  static const char kName[] = "OXE_ApplyResample";
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_ApplyResample, OXE UnInitialize");
  if (in == nullptr || out == nullptr || handle == nullptr) {
    return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_ApplyResample, INVALID PARAM");
  }
  const int32_t result = pcm_resample_apply(in, out, handle);
  if (result != 0) return FE_FAIL(result, kName, "OXE_ApplyResample, OXE_Audio_ResampleApply");
  return 0;
}

int32_t OXE_CloseResample(void* handle) {
  static const char kName[] = "OXE_CloseResample";
  FILE_API_LOG(OXE_LOG_API, kName, "Call beg: OXE_CloseResample(pHandle:)");
  if (!FeInited()) return FE_FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_CloseResample, OXE UnInitialize");
  if (handle == nullptr) return FE_FAIL(OXE_ERR_INVALPARAM, kName, "OXE_CloseResample, INVALID PARAM");
  // Releasing here: the flat interface offers no other way to free a handle,
  // and clearing the history alone would leak every resampler opened.
  pcm_resample_close(handle);
  return 0;
}

#undef FE_FAIL
#undef FILE_API_LOG

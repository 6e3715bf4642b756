// Made by tests/exercise/gen_calls.py from the headers: do not edit; change the
// generator (or the hand-written operations) and run it again.
// One breadth operation per flat function of the media interface the worlds do
// not call themselves: arguments chosen by type and name, the answer checked.
#include "tests/exercise/exercise_args.h"

#include <cstring>
#include <string>

namespace exercise {
namespace {

void Call_MEDIA_SetEnableEncodedStream(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetEnableEncodedStream", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetEnableEncodedStream(v0); }));
  ExpectMediaCode("MEDIA_SetEnableEncodedStream", answer);
}

void Call_MEDIA_SetHardCodecForced(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetHardCodecForced", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetHardCodecForced(v0); }));
  ExpectMediaCode("MEDIA_SetHardCodecForced", answer);
}

void Call_MEDIA_SetH265Disabled(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetH265Disabled", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetH265Disabled(v0); }));
  ExpectMediaCode("MEDIA_SetH265Disabled", answer);
}

void Call_MEDIA_SetVideoResolutionMode(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetVideoResolutionMode", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetVideoResolutionMode(v0); }));
  ExpectMediaCode("MEDIA_SetVideoResolutionMode", answer);
}

void Call_MEDIA_SetKeyFrameInterval(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetKeyFrameInterval", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetKeyFrameInterval(v0); }));
  ExpectMediaCode("MEDIA_SetKeyFrameInterval", answer);
}

void Call_MEDIA_SetSupportHdSvc(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetSupportHdSvc", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetSupportHdSvc(v0); }));
  ExpectMediaCode("MEDIA_SetSupportHdSvc", answer);
}

void Call_MEDIA_SetEnableFHD(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetEnableFHD", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetEnableFHD(v0); }));
  ExpectMediaCode("MEDIA_SetEnableFHD", answer);
}

void Call_MEDIA_SetKorvixCodeTableType(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetKorvixCodeTableType", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetKorvixCodeTableType(v0); }));
  ExpectMediaCode("MEDIA_SetKorvixCodeTableType", answer);
}

void Call_Media_SetEnableCHRParam(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SetEnableCHRParam", std::to_string(static_cast<int64_t>(v0)), [&] { return Media_SetEnableCHRParam(v0); }));
  ExpectMediaCode("Media_SetEnableCHRParam", answer);
}

void Call_Media_EnableVideoMuteForceImage(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  (void)Invoke("Media_EnableVideoMuteForceImage", std::to_string(static_cast<int64_t>(v0)), [&] { return Media_EnableVideoMuteForceImage(v0); });
}

void Call_Media_EnableVideoH264HW(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  (void)Invoke("Media_EnableVideoH264HW", std::to_string(static_cast<int64_t>(v0)), [&] { return Media_EnableVideoH264HW(v0); });
}

void Call_MEDIA_InterruptStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_InterruptStream", s.text + std::string(", ") + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_InterruptStream(s.id, v1, v2); }));
  ExpectMediaCode("MEDIA_InterruptStream", answer);
}

void Call_MEDIA_ResumeStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_ResumeStream", s.text + std::string(", ") + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_ResumeStream(s.id, v1, v2); }));
  ExpectMediaCode("MEDIA_ResumeStream", answer);
}

void Call_MEDIA_UnRegisterExtCodecEngine(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_UnRegisterExtCodecEngine", std::string(), [&] { return MEDIA_UnRegisterExtCodecEngine(); });
}

void Call_MEDIA_ReInitVideo(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  (void)Invoke("MEDIA_ReInitVideo", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_ReInitVideo(v0); });
}

void Call_MEDIA_UpdateCpuLevel(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  (void)Invoke("MEDIA_UpdateCpuLevel", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_UpdateCpuLevel(v0); });
}

void Call_MEDIA_GetAlgoInfo(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_GetAlgoInfo", Ptr(v0), [&] { MEDIA_GetAlgoInfo(static_cast<void*>(v0)); });
}

void Call_MEDIA_GetAbilityMask(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_GetAbilityMask", std::string(), [&] { return MEDIA_GetAbilityMask(); });
}

void Call_MEDIA_GetMaxCapture(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  const int32_t v1 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_GetMaxCapture", Ptr(v0) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_GetMaxCapture(static_cast<void*>(v0), v1); }));
  ExpectMediaCode("MEDIA_GetMaxCapture", answer);
}

void Call_MEDIA_GetVideoCaps(OpContext& c) {
  Args a(c);
  MEDIA_VIDEO_CAPS_INFO* v0 = static_cast<MEDIA_VIDEO_CAPS_INFO*>(a.Buf());
  (void)Invoke("MEDIA_GetVideoCaps", Ptr(v0), [&] { return MEDIA_GetVideoCaps(v0); });
}

void Call_MEDIA_SetAndroidObjects(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetAndroidObjects", std::string(), [&] { return MEDIA_SetAndroidObjects(); }));
  ExpectMediaCode("MEDIA_SetAndroidObjects", answer);
}

void Call_MEDIA_SetEnvObjects(OpContext& c) {
  Args a(c);
  InvokeVoid("MEDIA_SetEnvObjects", "null", [&] { MEDIA_SetEnvObjects(nullptr); });
}

void Call_MEDIA_StunSetIceInfo(OpContext& c) {
  Args a(c);
  const char* v0 = a.Text();
  void* v1 = a.Buf();
  const int32_t v2 = a.I32();
  (void)Invoke("MEDIA_StunSetIceInfo", a.TextName(v0) + std::string(", ") + Ptr(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_StunSetIceInfo(v0, static_cast<const void*>(v1), v2); });
}

void Call_MEDIA_StunClearIceInfo(OpContext& c) {
  Args a(c);
  const char* v0 = a.Text();
  (void)Invoke("MEDIA_StunClearIceInfo", a.TextName(v0), [&] { return MEDIA_StunClearIceInfo(v0); });
}

void Call_MEDIA_SetDisableRed(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetDisableRed", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetDisableRed(v0); }));
  ExpectMediaCode("MEDIA_SetDisableRed", answer);
}

void Call_MEDIA_SetBGMDetectSensitivity(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetBGMDetectSensitivity", std::string(), [&] { return MEDIA_SetBGMDetectSensitivity(); }));
  ExpectMediaCode("MEDIA_SetBGMDetectSensitivity", answer);
}

void Call_MEDIA_StartBGMDetect(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_StartBGMDetect", std::string(), [&] { return MEDIA_StartBGMDetect(); }));
  ExpectMediaCode("MEDIA_StartBGMDetect", answer);
}

void Call_MEDIA_StopBGMDetect(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_StopBGMDetect", std::string(), [&] { return MEDIA_StopBGMDetect(); }));
  ExpectMediaCode("MEDIA_StopBGMDetect", answer);
}

void Call_MEDIA_SetBGMCaptureExcludeApp(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetBGMCaptureExcludeApp", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetBGMCaptureExcludeApp(v0); }));
  ExpectMediaCode("MEDIA_SetBGMCaptureExcludeApp", answer);
}

void Call_MEDIA_AudioEnableEncoding(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_AudioEnableEncoding", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_AudioEnableEncoding(s.id, v1); }));
  ExpectMediaCode("MEDIA_AudioEnableEncoding", answer);
}

void Call_MEDIA_AudioEnableVoiceDetect(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_AudioEnableVoiceDetect", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_AudioEnableVoiceDetect(v0); }));
  ExpectMediaCode("MEDIA_AudioEnableVoiceDetect", answer);
}

void Call_MEDIA_AudioEnableOriginalVoice(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  MEDIA_ORIGINAL_VOICE_OPTION* v1 = static_cast<MEDIA_ORIGINAL_VOICE_OPTION*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_AudioEnableOriginalVoice", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + Ptr(v1), [&] { return MEDIA_AudioEnableOriginalVoice(v0, v1); }));
  ExpectMediaCode("MEDIA_AudioEnableOriginalVoice", answer);
}

void Call_MEDIA_AudioSetOutputDevicesRawPlay(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_AudioSetOutputDevicesRawPlay", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_AudioSetOutputDevicesRawPlay(v0); }));
  ExpectMediaCode("MEDIA_AudioSetOutputDevicesRawPlay", answer);
}

void Call_MEDIA_SetCategoryByOXE(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetCategoryByOXE", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetCategoryByOXE(v0); }));
  ExpectMediaCode("MEDIA_SetCategoryByOXE", answer);
}

void Call_MEDIA_AudioFilePlay(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AudioFilePlay", Ptr(v0), [&] { return MEDIA_AudioFilePlay(static_cast<void*>(v0)); });
}

void Call_MEDIA_AudioMicCheck(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AudioMicCheck", Ptr(v0), [&] { return MEDIA_AudioMicCheck(static_cast<void*>(v0)); });
}

void Call_MEDIA_AudioDeviceTest(OpContext& c) {
  Args a(c);
  MEDIA_AUDIO_DEVICE_TEST* v0 = static_cast<MEDIA_AUDIO_DEVICE_TEST*>(a.Buf());
  (void)Invoke("MEDIA_AudioDeviceTest", Ptr(v0), [&] { return MEDIA_AudioDeviceTest(v0); });
}

void Call_MEDIA_SetMicLevelTimer(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetMicLevelTimer", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetMicLevelTimer(v0); }));
  ExpectMediaCode("MEDIA_SetMicLevelTimer", answer);
}

void Call_MEDIA_SetSpkLevelTimer(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetSpkLevelTimer", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetSpkLevelTimer(v0); }));
  ExpectMediaCode("MEDIA_SetSpkLevelTimer", answer);
}

void Call_MEDIA_GetSpeakerDeviceType(OpContext& c) {
  Args a(c);
  const char* v0 = a.Text();
  int32_t* v1 = static_cast<int32_t*>(a.Buf());
  (void)Invoke("MEDIA_GetSpeakerDeviceType", a.TextName(v0) + std::string(", ") + Ptr(v1), [&] { return MEDIA_GetSpeakerDeviceType(v0, v1); });
}

void Call_MEDIA_GetMicDeviceType(OpContext& c) {
  Args a(c);
  const char* v0 = a.Text();
  int32_t* v1 = static_cast<int32_t*>(a.Buf());
  (void)Invoke("MEDIA_GetMicDeviceType", a.TextName(v0) + std::string(", ") + Ptr(v1), [&] { return MEDIA_GetMicDeviceType(v0, v1); });
}

void Call_MEDIA_SetOxeDeviceTypeQueryEnable(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetOxeDeviceTypeQueryEnable", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetOxeDeviceTypeQueryEnable(v0); }));
  ExpectMediaCode("MEDIA_SetOxeDeviceTypeQueryEnable", answer);
}

void Call_MEDIA_SetRouteMode(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  (void)Invoke("MEDIA_SetRouteMode", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_SetRouteMode(v0); });
}

void Call_MEDIA_AudioSetVqeFloatOptimization(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_AudioSetVqeFloatOptimization", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_AudioSetVqeFloatOptimization(v0); }));
  ExpectMediaCode("MEDIA_AudioSetVqeFloatOptimization", answer);
}

void Call_MEDIA_StartRecordingMicrophone(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_StartRecordingMicrophone", std::string(), [&] { return MEDIA_StartRecordingMicrophone(); }));
  ExpectMediaCode("MEDIA_StartRecordingMicrophone", answer);
}

void Call_MEDIA_StopRecordingMicrophone(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_StopRecordingMicrophone", std::string(), [&] { return MEDIA_StopRecordingMicrophone(); }));
  ExpectMediaCode("MEDIA_StopRecordingMicrophone", answer);
}

void Call_MEDIA_GetAppVolumeInfo(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_GetAppVolumeInfo", std::string(), [&] { return MEDIA_GetAppVolumeInfo(); }));
  ExpectMediaCode("MEDIA_GetAppVolumeInfo", answer);
}

void Call_MEDIA_SetSpecifyNodesVQEOption(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetSpecifyNodesVQEOption", Ptr(v0), [&] { return MEDIA_SetSpecifyNodesVQEOption(static_cast<const void*>(v0)); }));
  ExpectMediaCode("MEDIA_SetSpecifyNodesVQEOption", answer);
}

void Call_MEDIA_GetPNRStatistics(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_GetPNRStatistics", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_GetPNRStatistics(s.id, v1); }));
  ExpectMediaCode("MEDIA_GetPNRStatistics", answer);
}

void Call_MEDIA_SetNlpCombinedStatus(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetNlpCombinedStatus", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_SetNlpCombinedStatus(s.id, v1); }));
  ExpectMediaCode("MEDIA_SetNlpCombinedStatus", answer);
}

void Call_MEDIA_SetIsTcEnvironment(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetIsTcEnvironment", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_SetIsTcEnvironment(s.id, v1); }));
  ExpectMediaCode("MEDIA_SetIsTcEnvironment", answer);
}

void Call_Media_SetAudioForcedForwarding(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SetAudioForcedForwarding", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return Media_SetAudioForcedForwarding(s.id, v1); }));
  ExpectMediaCode("Media_SetAudioForcedForwarding", answer);
}

void Call_Media_ControlVoiceprintRecord(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_ControlVoiceprintRecord", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return Media_ControlVoiceprintRecord(s.id, v1); }));
  ExpectMediaCode("Media_ControlVoiceprintRecord", answer);
}

void Call_Media_SaveVoiceprintRecordFile(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SaveVoiceprintRecordFile", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return Media_SaveVoiceprintRecordFile(s.id, v1); }));
  ExpectMediaCode("Media_SaveVoiceprintRecordFile", answer);
}

void Call_Media_RegisterVoiceprint(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_RegisterVoiceprint", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return Media_RegisterVoiceprint(s.id, v1); }));
  ExpectMediaCode("Media_RegisterVoiceprint", answer);
}

void Call_Meida_DisableVoiceprintRecordSaveFile(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("Meida_DisableVoiceprintRecordSaveFile", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return Meida_DisableVoiceprintRecordSaveFile(s.id, v1); }));
  ExpectMediaCode("Meida_DisableVoiceprintRecordSaveFile", answer);
}

void Call_MEDIA_AUX_FeedAudioMixData(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_FeedAudioMixData", Ptr(v0), [&] { return MEDIA_AUX_FeedAudioMixData(static_cast<void*>(v0)); });
}

void Call_MEDIA_EnableAutoExtractAuidoEmb(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  InvokeVoid("MEDIA_EnableAutoExtractAuidoEmb", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { MEDIA_EnableAutoExtractAuidoEmb(s.id, v1); });
}

void Call_MEDIA_CaptureInput(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_CaptureInput", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_CaptureInput(s.id, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_CaptureInput", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
  ExpectMediaCode("MEDIA_CaptureInput", answer);
}

void Call_MEDIA_EncoderInput(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_EncoderInput", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_EncoderInput(s.id, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_EncoderInput", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
  ExpectMediaCode("MEDIA_EncoderInput", answer);
}

void Call_MEDIA_SupportMaxStream(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  SessionPick s = a.Session();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SupportMaxStream", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + s.text, [&] { return MEDIA_SupportMaxStream(v0, s.id); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SupportMaxStream", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("MEDIA_SupportMaxStream", answer);
}

void Call_MEDIA_UpdatePacketLossMode(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_UpdatePacketLossMode", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_UpdatePacketLossMode(s.id, v1); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_UpdatePacketLossMode", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
  ExpectMediaCode("MEDIA_UpdatePacketLossMode", answer);
}

void Call_MEDIA_CameraCheck(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_CameraCheck", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_CameraCheck(s.id, v1); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_CameraCheck", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
  ExpectMediaCode("MEDIA_CameraCheck", answer);
}

void Call_MEDIA_SetStrategyCaps(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  void* v2 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetStrategyCaps", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return MEDIA_SetStrategyCaps(s.id, v1, static_cast<void*>(v2)); }));
  const bool pointersGiven = (static_cast<void*>(v2)) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SetStrategyCaps", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("MEDIA_SetStrategyCaps", answer);
}

void Call_MEDIA_RemoteStreamStatusNotify(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  MEDIA_REMOTE_STREAM_STATUS* v1 = static_cast<MEDIA_REMOTE_STREAM_STATUS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_RemoteStreamStatusNotify", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_RemoteStreamStatusNotify(s.id, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_RemoteStreamStatusNotify", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
  ExpectMediaCode("MEDIA_RemoteStreamStatusNotify", answer);
}

void Call_Media_SetWatchParam(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SetWatchParam", s.text + std::string(", ") + Ptr(v1), [&] { return Media_SetWatchParam(s.id, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("Media_SetWatchParam", answer, static_cast<int64_t>(static_cast<int32_t>(0)));
    return;
  }
  ExpectMediaCode("Media_SetWatchParam", answer);
}

void Call_Media_SetVideoStatusBySsrc(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SetVideoStatusBySsrc", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return Media_SetVideoStatusBySsrc(s.id, v1, v2); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("Media_SetVideoStatusBySsrc", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("Media_SetVideoStatusBySsrc", answer);
}

void Call_Media_SetWindowResolution(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  InvokeVoid("Media_SetWindowResolution", s.text + std::string(", ") + Ptr(v1), [&] { Media_SetWindowResolution(s.id, static_cast<void*>(v1)); });
}

void Call_Media_SetSelfVideoEncode(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("Media_SetSelfVideoEncode", s.text + std::string(", ") + Ptr(v1), [&] { return Media_SetSelfVideoEncode(s.id, static_cast<void*>(v1)); }));
  const bool pointersGiven = (static_cast<void*>(v1)) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("Media_SetSelfVideoEncode", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("Media_SetSelfVideoEncode", answer);
}

void Call_MEDIA_SetCameraMode(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  InvokeVoid("MEDIA_SetCameraMode", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { MEDIA_SetCameraMode(s.id, v1); });
}

void Call_MEDIA_SetEmptyPacketSendStart(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const uint32_t v2 = a.U32();
  InvokeVoid("MEDIA_SetEmptyPacketSendStart", s.text + std::string(", ") + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { MEDIA_SetEmptyPacketSendStart(s.id, v1, v2); });
}

void Call_MEDIA_RestartFastSend(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  InvokeVoid("MEDIA_RestartFastSend", s.text + std::string(", ") + std::to_string(v1), [&] { MEDIA_RestartFastSend(s.id, v1); });
}

void Call_MEDIA_UpdateCaptureEncodeParams(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  InvokeVoid("MEDIA_UpdateCaptureEncodeParams", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { MEDIA_UpdateCaptureEncodeParams(s.id, v1); });
}

void Call_MEDIA_SetMutiStreamRTCPType(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const uint32_t v2 = a.U32();
  InvokeVoid("MEDIA_SetMutiStreamRTCPType", s.text + std::string(", ") + std::to_string(v1) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { MEDIA_SetMutiStreamRTCPType(s.id, v1, v2); });
}

void Call_MEDIA_SendKeepAlive(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SendKeepAlive", s.text + std::string(", ") + std::to_string(v1), [&] { return MEDIA_SendKeepAlive(s.id, v1); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SendKeepAlive", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("MEDIA_SendKeepAlive", answer);
}

void Call_MEDIA_SendDataPacket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  uint8_t* v2 = static_cast<uint8_t*>(a.Buf());
  const uint32_t v3 = static_cast<uint32_t>(a.Length());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SendDataPacket", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(v3), [&] { return MEDIA_SendDataPacket(s.id, v1, v2, v3); }));
  const bool pointersGiven = (v2) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SendDataPacket", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
}

void Call_MEDIA_SendPacket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SendPacket", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return MEDIA_SendPacket(s.id, v1, v2, v3); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SendPacket", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
}

void Call_MEDIA_SetDataSocket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SetDataSocket", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_SetDataSocket(s.id, v1); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SetDataSocket", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("MEDIA_SetDataSocket", answer);
}

void Call_MEDIA_SendEmptyPacket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = static_cast<uint32_t>(a.Below(5));
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_SendEmptyPacket", s.text + std::string(", ") + std::to_string(v1), [&] { return MEDIA_SendEmptyPacket(s.id, v1); }));
  const bool pointersGiven = true;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_SendEmptyPacket", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
  ExpectMediaCode("MEDIA_SendEmptyPacket", answer);
}

void Call_MEDIA_Aux_SetSrtpInfo(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  MEDIA_SRTP_PARAMS* v2 = static_cast<MEDIA_SRTP_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_Aux_SetSrtpInfo", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return MEDIA_Aux_SetSrtpInfo(s.id, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_Aux_SetSrtpInfo", answer, static_cast<int64_t>(static_cast<int32_t>(1)));
    return;
  }
}

void Call_MEDIA_Aux_DataConf_RecvPacket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  uint8_t* v2 = static_cast<uint8_t*>(a.Buf());
  const uint32_t v3 = static_cast<uint32_t>(a.Length());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_Aux_DataConf_RecvPacket", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(v3), [&] { return MEDIA_Aux_DataConf_RecvPacket(s.id, v1, v2, v3); }));
  const bool pointersGiven = (v2) != nullptr;
  if (s.unknown && pointersGiven) {
    ExpectSessionUnknown("MEDIA_Aux_DataConf_RecvPacket", answer, static_cast<int64_t>(static_cast<int32_t>(-1)));
    return;
  }
}

void Call_MEDIA_TrackTmmbr(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_TrackTmmbr", "null", [&] { return MEDIA_TrackTmmbr(nullptr); });
}

void Call_MEDIA_AUX_UpdateUpStream(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_UpdateUpStream", Ptr(v0), [&] { return MEDIA_AUX_UpdateUpStream(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_UpdateDownStream(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_UpdateDownStream", Ptr(v0), [&] { MEDIA_AUX_UpdateDownStream(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_UnInitSession(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_UnInitSession", std::string(), [&] { return MEDIA_AUX_UnInitSession(); });
}

void Call_MEDIA_AUX_LeaveConf(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_LeaveConf", std::string(), [&] { return MEDIA_AUX_LeaveConf(); });
}

void Call_MEDIA_AUX_AuxSetInitParam(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_AuxSetInitParam", Ptr(v0), [&] { MEDIA_AUX_AuxSetInitParam(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_JoinDataConf(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_JoinDataConf", Ptr(v0), [&] { MEDIA_AUX_JoinDataConf(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_GetNegotiateData(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_GetNegotiateData", Ptr(v0), [&] { MEDIA_AUX_GetNegotiateData(static_cast<void*>(v0)); });
}

void Call_MEDIA_AUX_InitSession(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_InitSession", Ptr(v0), [&] { MEDIA_AUX_InitSession(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_GetStartShareParams(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_GetStartShareParams", Ptr(v0), [&] { MEDIA_AUX_GetStartShareParams(static_cast<void*>(v0)); });
}

void Call_MEDIA_AUX_SetCpuDetectResult(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_SetCpuDetectResult", Ptr(v0), [&] { return MEDIA_AUX_SetCpuDetectResult(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_SetAnnoNameDisplay(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  InvokeVoid("MEDIA_AUX_SetAnnoNameDisplay", Ptr(v0), [&] { MEDIA_AUX_SetAnnoNameDisplay(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_SetCastShareParam(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_SetCastShareParam", Ptr(v0), [&] { return MEDIA_AUX_SetCastShareParam(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_SetASRenderViewSize(OpContext& c) {
  Args a(c);
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  (void)Invoke("MEDIA_AUX_SetASRenderViewSize", "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_AUX_SetASRenderViewSize(nullptr, v1, v2); });
}

void Call_MEDIA_AUX_GetPaintProp(OpContext& c) {
  Args a(c);
  int32_t* v1 = static_cast<int32_t*>(a.Buf());
  int32_t* v2 = static_cast<int32_t*>(a.Buf());
  int32_t* v3 = static_cast<int32_t*>(a.Buf());
  (void)Invoke("MEDIA_AUX_GetPaintProp", "null" + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + Ptr(v3), [&] { return MEDIA_AUX_GetPaintProp(nullptr, v1, v2, v3); });
}

void Call_MEDIA_AUX_SetPaintProp(OpContext& c) {
  Args a(c);
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  const int32_t v3 = a.I32();
  (void)Invoke("MEDIA_AUX_SetPaintProp", "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return MEDIA_AUX_SetPaintProp(nullptr, v1, v2, v3); });
}

void Call_MEDIA_AUX_SetForegroundAnnoWindow(OpContext& c) {
  Args a(c);
  InvokeVoid("MEDIA_AUX_SetForegroundAnnoWindow", std::string(), [&] { MEDIA_AUX_SetForegroundAnnoWindow(); });
}

void Call_MEDIA_AUX_GetShareRenderScaleOffset(OpContext& c) {
  Args a(c);
  float* v1 = static_cast<float*>(a.Buf());
  float* v2 = static_cast<float*>(a.Buf());
  float* v3 = static_cast<float*>(a.Buf());
  float* v4 = static_cast<float*>(a.Buf());
  (void)Invoke("MEDIA_AUX_GetShareRenderScaleOffset", "null" + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + Ptr(v3) + std::string(", ") + Ptr(v4), [&] { return MEDIA_AUX_GetShareRenderScaleOffset(nullptr, v1, v2, v3, v4); });
}

void Call_MEDIA_AUX_GetRemotePPIVal(OpContext& c) {
  Args a(c);
  float* v1 = static_cast<float*>(a.Buf());
  float* v2 = static_cast<float*>(a.Buf());
  (void)Invoke("MEDIA_AUX_GetRemotePPIVal", "null" + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2), [&] { return MEDIA_AUX_GetRemotePPIVal(nullptr, v1, v2); });
}

void Call_MEDIA_AUX_SetSharePreview(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_SetSharePreview", "null", [&] { return MEDIA_AUX_SetSharePreview(nullptr); });
}

void Call_MEDIA_AUX_ChangeResolution(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  const uint32_t v1 = a.U32();
  InvokeVoid("MEDIA_AUX_ChangeResolution", Ptr(v0) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { MEDIA_AUX_ChangeResolution(static_cast<const void*>(v0), v1); });
}

void Call_MEDIA_AUX_UpdateViewDataInfo(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_UpdateViewDataInfo", "null", [&] { return MEDIA_AUX_UpdateViewDataInfo(nullptr); });
}

void Call_MEDIA_AUX_GetScreenData(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_GetScreenData", Ptr(v0), [&] { return MEDIA_AUX_GetScreenData(static_cast<void*>(v0)); });
}

void Call_MEDIA_AUX_GetQosData(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  InvokeVoid("MEDIA_AUX_GetQosData", Ptr(v0) + std::string(", ") + Ptr(v1), [&] { MEDIA_AUX_GetQosData(static_cast<void*>(v0), v1); });
}

void Call_MEDIA_AUX_SetAnnoPen(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  const int32_t v3 = a.I32();
  (void)Invoke("MEDIA_AUX_SetAnnoPen", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)), [&] { return MEDIA_AUX_SetAnnoPen(v0, v1, v2, v3); });
}

void Call_MEDIA_AUX_SetAnnoBrush(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int32_t v1 = a.I32();
  (void)Invoke("MEDIA_AUX_SetAnnoBrush", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_AUX_SetAnnoBrush(v0, v1); });
}

void Call_MEDIA_AUX_DrawAnnotationStart(OpContext& c) {
  Args a(c);
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  (void)Invoke("MEDIA_AUX_DrawAnnotationStart", "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_AUX_DrawAnnotationStart(nullptr, v1, v2); });
}

void Call_MEDIA_AUX_DrawAnnotationUpdate(OpContext& c) {
  Args a(c);
  const int32_t v1 = a.I32();
  const int32_t v2 = a.I32();
  (void)Invoke("MEDIA_AUX_DrawAnnotationUpdate", "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_AUX_DrawAnnotationUpdate(nullptr, v1, v2); });
}

void Call_MEDIA_AUX_DrawAnnotationDone(OpContext& c) {
  Args a(c);
  const uint32_t v1 = a.U32();
  (void)Invoke("MEDIA_AUX_DrawAnnotationDone", "null" + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_AUX_DrawAnnotationDone(nullptr, v1); });
}

void Call_MEDIA_AUX_EndAnnoShare(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_EndAnnoShare", "null", [&] { return MEDIA_AUX_EndAnnoShare(nullptr); });
}

void Call_MEDIA_Aux_NativeSDKFunc(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_Aux_NativeSDKFunc", Ptr(v0), [&] { return MEDIA_Aux_NativeSDKFunc(static_cast<void*>(v0)); });
}

void Call_MEDIA_AUX_SendKeyFrame(OpContext& c) {
  Args a(c);
  InvokeVoid("MEDIA_AUX_SendKeyFrame", std::string(), [&] { MEDIA_AUX_SendKeyFrame(); });
}

void Call_MEDIA_AUX_UpdateNetLossType(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  InvokeVoid("MEDIA_AUX_UpdateNetLossType", std::to_string(static_cast<int64_t>(v0)), [&] { MEDIA_AUX_UpdateNetLossType(v0); });
}

void Call_MEDIA_AUX_PrepareDataShare(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_PrepareDataShare", Ptr(v0), [&] { return MEDIA_AUX_PrepareDataShare(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_ReleasePreparedDataShare(OpContext& c) {
  Args a(c);
  (void)Invoke("MEDIA_AUX_ReleasePreparedDataShare", std::string(), [&] { return MEDIA_AUX_ReleasePreparedDataShare(); });
}

void Call_MEDIA_AUX_UpdateDisplayInfo(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_UpdateDisplayInfo", Ptr(v0), [&] { return MEDIA_AUX_UpdateDisplayInfo(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_SetSkipPrivacyWindowInfo(OpContext& c) {
  Args a(c);
  const uint32_t v1 = static_cast<uint32_t>(a.Count());
  (void)Invoke("MEDIA_AUX_SetSkipPrivacyWindowInfo", "null" + std::string(", ") + std::to_string(v1), [&] { return MEDIA_AUX_SetSkipPrivacyWindowInfo(nullptr, v1); });
}

void Call_MEDIA_AUX_SetAudioMixInfo(OpContext& c) {
  Args a(c);
  void* v0 = a.Buf();
  (void)Invoke("MEDIA_AUX_SetAudioMixInfo", Ptr(v0), [&] { return MEDIA_AUX_SetAudioMixInfo(static_cast<const void*>(v0)); });
}

void Call_MEDIA_AUX_UpdateConfRunningMode(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  InvokeVoid("MEDIA_AUX_UpdateConfRunningMode", std::to_string(static_cast<int64_t>(v0)), [&] { MEDIA_AUX_UpdateConfRunningMode(v0); });
}

void Call_MEDIA_AUX_UpdateShareRenderFrameMode(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  (void)Invoke("MEDIA_AUX_UpdateShareRenderFrameMode", std::to_string(static_cast<int64_t>(v0)), [&] { return MEDIA_AUX_UpdateShareRenderFrameMode(v0); });
}

void Call_MEDIA_DataConf_OpenUpStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_OpenUpStream", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_DataConf_OpenUpStream(s.id, static_cast<const void*>(v1)); }));
  ExpectMediaCode("MEDIA_DataConf_OpenUpStream", answer);
}

void Call_MEDIA_DataConf_CloseUpStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_CloseUpStream", s.text, [&] { return MEDIA_DataConf_CloseUpStream(s.id); }));
  ExpectMediaCode("MEDIA_DataConf_CloseUpStream", answer);
}

void Call_MEDIA_DataConf_OpenDownStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_OpenDownStream", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_DataConf_OpenDownStream(s.id, static_cast<const void*>(v1)); }));
  ExpectMediaCode("MEDIA_DataConf_OpenDownStream", answer);
}

void Call_MEDIA_DataConf_CloseDownStream(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_CloseDownStream", s.text, [&] { return MEDIA_DataConf_CloseDownStream(s.id); }));
  ExpectMediaCode("MEDIA_DataConf_CloseDownStream", answer);
}

void Call_MEDIA_DataConf_RecvPacket(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  uint8_t* v2 = static_cast<uint8_t*>(a.Buf());
  const uint32_t v3 = static_cast<uint32_t>(a.Length());
  const uint32_t v4 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_RecvPacket", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2) + std::string(", ") + std::to_string(v3) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return MEDIA_DataConf_RecvPacket(s.id, v1, v2, v3, v4); }));
  ExpectMediaCode("MEDIA_DataConf_RecvPacket", answer);
}

void Call_MEDIA_DataConf_UpStreamChrStatistics(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_UpStreamChrStatistics", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_DataConf_UpStreamChrStatistics(s.id, static_cast<void*>(v1)); }));
  ExpectMediaCode("MEDIA_DataConf_UpStreamChrStatistics", answer);
}

void Call_MEDIA_DataConf_DownStreamChrStatistics(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  void* v1 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStreamChrStatistics", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_DataConf_DownStreamChrStatistics(s.id, static_cast<void*>(v1)); }));
  ExpectMediaCode("MEDIA_DataConf_DownStreamChrStatistics", answer);
}

void Call_MEDIA_DataConf_UpdateMaxRecvBandwidth(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_UpdateMaxRecvBandwidth", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)), [&] { return MEDIA_DataConf_UpdateMaxRecvBandwidth(s.id, v1, v2); }));
  ExpectMediaCode("MEDIA_DataConf_UpdateMaxRecvBandwidth", answer);
}

void Call_MEDIA_DataConf_UpStream_SetAssignedTMMBR(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_UpStream_SetAssignedTMMBR", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_DataConf_UpStream_SetAssignedTMMBR(s.id, v1); }));
  ExpectMediaCode("MEDIA_DataConf_UpStream_SetAssignedTMMBR", answer);
}

void Call_MEDIA_DataConf_DownStream_SetAssignedTMMBR(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStream_SetAssignedTMMBR", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_DataConf_DownStream_SetAssignedTMMBR(s.id, v1); }));
  ExpectMediaCode("MEDIA_DataConf_DownStream_SetAssignedTMMBR", answer);
}

void Call_MEDIA_DataConf_DownStream_SendIdrRequest(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStream_SendIdrRequest", s.text, [&] { return MEDIA_DataConf_DownStream_SendIdrRequest(s.id); }));
  ExpectMediaCode("MEDIA_DataConf_DownStream_SendIdrRequest", answer);
}

void Call_MEDIA_DataConf_DownStream_SetExpectFrameRate(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStream_SetExpectFrameRate", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return MEDIA_DataConf_DownStream_SetExpectFrameRate(s.id, v1); }));
  ExpectMediaCode("MEDIA_DataConf_DownStream_SetExpectFrameRate", answer);
}

void Call_MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken", s.text + std::string(", ") + Ptr(v1), [&] { return MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(s.id, v1); }));
  ExpectMediaCode("MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken", answer);
}

void Call_MEDIA_DataConf_UpStream_SetHighExtAttribute(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  void* v2 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_UpStream_SetHighExtAttribute", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return MEDIA_DataConf_UpStream_SetHighExtAttribute(s.id, v1, static_cast<void*>(v2)); }));
  ExpectMediaCode("MEDIA_DataConf_UpStream_SetHighExtAttribute", answer);
}

void Call_MEDIA_DataConf_DownStream_SetHighExtAttribute(OpContext& c) {
  Args a(c);
  SessionPick s = a.Session();
  const int32_t v1 = a.I32();
  void* v2 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("MEDIA_DataConf_DownStream_SetHighExtAttribute", s.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return MEDIA_DataConf_DownStream_SetHighExtAttribute(s.id, v1, static_cast<void*>(v2)); }));
  ExpectMediaCode("MEDIA_DataConf_DownStream_SetHighExtAttribute", answer);
}

void Call_OXE_V_Engine_GetCameraCount_QEL(OpContext& c) {
  Args a(c);
  uint32_t* v0 = static_cast<uint32_t*>(a.Buf());
  (void)Invoke("OXE_V_Engine_GetCameraCount_QEL", Ptr(v0), [&] { return OXE_V_Engine_GetCameraCount_QEL(v0); });
}

void Call_OXE_V_Engine_EnumCamera_QEL(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  OXE_V_CAMERA_INFO* v1 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  (void)Invoke("OXE_V_Engine_EnumCamera_QEL", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_EnumCamera_QEL(v0, v1); });
}

void Call_OXE_V_Engine_GetCodecCount_QEL(OpContext& c) {
  Args a(c);
  uint32_t* v0 = static_cast<uint32_t*>(a.Buf());
  (void)Invoke("OXE_V_Engine_GetCodecCount_QEL", Ptr(v0), [&] { return OXE_V_Engine_GetCodecCount_QEL(v0); });
}

void Call_OXE_V_Engine_EnumCodec_QEL(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  OXE_V_CODEC_CAPABILITY* v1 = static_cast<OXE_V_CODEC_CAPABILITY*>(a.Buf());
  (void)Invoke("OXE_V_Engine_EnumCodec_QEL", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_EnumCodec_QEL(v0, v1); });
}

void Call_OXE_V_Encoder_SetParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_ENC_PARAMS* v1 = static_cast<OXE_V_ENC_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Encoder_SetArsParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const tBOOL v1 = static_cast<tBOOL>(a.Small());
  OXE_V_ARS_PARAMS* v2 = static_cast<OXE_V_ARS_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetArsParams_QEL", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_SetArsParams_QEL(v0.handle, v1, v2); });
}

void Call_OXE_V_Encoder_GetArsParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  tBOOL* v1 = static_cast<tBOOL*>(a.Buf());
  OXE_V_ARS_PARAMS* v2 = static_cast<OXE_V_ARS_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_GetArsParams_QEL", v0.text + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_GetArsParams_QEL(v0.handle, v1, v2); });
}

void Call_OXE_V_Encoder_SetH264Params_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H264_PARAMS* v1 = static_cast<OXE_V_H264_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetH264Params_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetH264Params_QEL(v0.handle, v1); });
}

void Call_OXE_V_Encoder_SetH265Params_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H265_PARAMS* v1 = static_cast<OXE_V_H265_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetH265Params_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetH265Params_QEL(v0.handle, v1); });
}

void Call_OXE_V_Encoder_SetPreProcessParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_PRE_PROCESS_PARAMS* v1 = static_cast<OXE_V_PRE_PROCESS_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetPreProcessParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetPreProcessParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Decoder_SetParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  OXE_V_DEC_PARAMS* v1 = static_cast<OXE_V_DEC_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Decoder_SetParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Decoder_SetParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Decoder_SetPostProcessParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  OXE_V_POST_PROCESS_PARAMS* v1 = static_cast<OXE_V_POST_PROCESS_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Decoder_SetPostProcessParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Decoder_SetPostProcessParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Render_SetParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_PARAMS* v1 = static_cast<OXE_V_RENDER_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Render_SetParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_SetParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Capture_SetParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_PARAMS* v1 = static_cast<OXE_V_CAPTURE_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Capture_SetParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Engine_GetCapabilityCount_QEL(OpContext& c) {
  Args a(c);
  OXE_V_CAMERA_INFO* v0 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  (void)Invoke("OXE_V_Engine_GetCapabilityCount_QEL", Ptr(v0) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_GetCapabilityCount_QEL(v0, v1); });
}

void Call_OXE_V_Engine_EnumCapability_QEL(OpContext& c) {
  Args a(c);
  OXE_V_CAMERA_INFO* v0 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  const uint32_t v1 = a.U32();
  OXE_V_CAPABILITY* v2 = static_cast<OXE_V_CAPABILITY*>(a.Buf());
  (void)Invoke("OXE_V_Engine_EnumCapability_QEL", Ptr(v0) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Engine_EnumCapability_QEL(v0, v1, v2); });
}

void Call_OXE_V_Engine_SetCameraMode_QEL(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  (void)Invoke("OXE_V_Engine_SetCameraMode_QEL", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Engine_SetCameraMode_QEL(v0); });
}

void Call_OXE_V_Capture_SetEncodeParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_ENCODE_PARAMS* v1 = static_cast<OXE_V_CAPTURE_ENCODE_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Capture_SetEncodeParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetEncodeParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Encoder_SetQulityModeParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const tBOOL v1 = static_cast<tBOOL>(a.Small());
  OXE_V_QM_PARAMS* v2 = static_cast<OXE_V_QM_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetQulityModeParams_QEL", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_SetQulityModeParams_QEL(v0.handle, v1, v2); });
}

void Call_OXE_V_Encoder_GetStatistics_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const uint32_t v1 = a.U32();
  OXE_V_ENC_STATISTICS* v2 = static_cast<OXE_V_ENC_STATISTICS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_GetStatistics_QEL", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_GetStatistics_QEL(v0.handle, v1, v2); });
}

void Call_OXE_V_Encoder_SetChrParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_ENC_CHR_PARAMS* v1 = static_cast<OXE_V_ENC_CHR_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Encoder_SetChrParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetChrParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Render_SetRegion_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  (void)Invoke("OXE_V_Render_SetRegion_QEL", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return OXE_V_Render_SetRegion_QEL(v0.handle, v1, v2, v3, v4); });
}

void Call_OXE_V_Render_GetRegion_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  uint32_t* v2 = static_cast<uint32_t*>(a.Buf());
  float* v3 = static_cast<float*>(a.Buf());
  (void)Invoke("OXE_V_Render_GetRegion_QEL", v0.text + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + Ptr(v3), [&] { return OXE_V_Render_GetRegion_QEL(v0.handle, v1, v2, v3); });
}

void Call_OXE_V_Render_GetParams_QEL(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_PARAMS* v1 = static_cast<OXE_V_RENDER_PARAMS*>(a.Buf());
  (void)Invoke("OXE_V_Render_GetParams_QEL", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_GetParams_QEL(v0.handle, v1); });
}

void Call_OXE_V_Hook_Enable_QEL(OpContext& c) {
  Args a(c);
  (void)Invoke("OXE_V_Hook_Enable_QEL", std::string(), [&] { return OXE_V_Hook_Enable_QEL(); });
}

void Call_OXE_V_Recorder_Stop_QEL(OpContext& c) {
  Args a(c);
  (void)Invoke("OXE_V_Recorder_Stop_QEL", std::string(), [&] { return OXE_V_Recorder_Stop_QEL(); });
}

}  // namespace

void RegisterMediaCallOps() {
  RegisterOps({
      {"call MEDIA_SetEnableEncodedStream", 0, 1, true, Call_MEDIA_SetEnableEncodedStream},
      {"call MEDIA_SetHardCodecForced", 0, 1, true, Call_MEDIA_SetHardCodecForced},
      {"call MEDIA_SetH265Disabled", 0, 1, true, Call_MEDIA_SetH265Disabled},
      {"call MEDIA_SetVideoResolutionMode", 0, 1, true, Call_MEDIA_SetVideoResolutionMode},
      {"call MEDIA_SetKeyFrameInterval", 0, 1, true, Call_MEDIA_SetKeyFrameInterval},
      {"call MEDIA_SetSupportHdSvc", 0, 1, true, Call_MEDIA_SetSupportHdSvc},
      {"call MEDIA_SetEnableFHD", 0, 1, true, Call_MEDIA_SetEnableFHD},
      {"call MEDIA_SetKorvixCodeTableType", 0, 1, true, Call_MEDIA_SetKorvixCodeTableType},
      {"call Media_SetEnableCHRParam", 0, 1, true, Call_Media_SetEnableCHRParam},
      {"call Media_EnableVideoMuteForceImage", 0, 1, true, Call_Media_EnableVideoMuteForceImage},
      {"call Media_EnableVideoH264HW", 0, 1, true, Call_Media_EnableVideoH264HW},
      {"call MEDIA_InterruptStream", 0, 1, true, Call_MEDIA_InterruptStream},
      {"call MEDIA_ResumeStream", 0, 1, true, Call_MEDIA_ResumeStream},
      {"call MEDIA_UnRegisterExtCodecEngine", 0, 1, true, Call_MEDIA_UnRegisterExtCodecEngine},
      {"call MEDIA_ReInitVideo", 0, 1, true, Call_MEDIA_ReInitVideo},
      {"call MEDIA_UpdateCpuLevel", 0, 1, true, Call_MEDIA_UpdateCpuLevel},
      {"call MEDIA_GetAlgoInfo", 0, 1, true, Call_MEDIA_GetAlgoInfo},
      {"call MEDIA_GetAbilityMask", 0, 1, true, Call_MEDIA_GetAbilityMask},
      {"call MEDIA_GetMaxCapture", 0, 1, true, Call_MEDIA_GetMaxCapture},
      {"call MEDIA_GetVideoCaps", 0, 1, true, Call_MEDIA_GetVideoCaps},
      {"call MEDIA_SetAndroidObjects", 0, 1, true, Call_MEDIA_SetAndroidObjects},
      {"call MEDIA_SetEnvObjects", 0, 1, true, Call_MEDIA_SetEnvObjects},
      {"call MEDIA_StunSetIceInfo", 0, 1, true, Call_MEDIA_StunSetIceInfo},
      {"call MEDIA_StunClearIceInfo", 0, 1, true, Call_MEDIA_StunClearIceInfo},
      {"call MEDIA_SetDisableRed", 0, 1, true, Call_MEDIA_SetDisableRed},
      {"call MEDIA_SetBGMDetectSensitivity", 0, 1, true, Call_MEDIA_SetBGMDetectSensitivity},
      {"call MEDIA_StartBGMDetect", 0, 1, true, Call_MEDIA_StartBGMDetect},
      {"call MEDIA_StopBGMDetect", 0, 1, true, Call_MEDIA_StopBGMDetect},
      {"call MEDIA_SetBGMCaptureExcludeApp", 0, 1, true, Call_MEDIA_SetBGMCaptureExcludeApp},
      {"call MEDIA_AudioEnableEncoding", 0, 1, true, Call_MEDIA_AudioEnableEncoding},
      {"call MEDIA_AudioEnableVoiceDetect", 0, 1, true, Call_MEDIA_AudioEnableVoiceDetect},
      {"call MEDIA_AudioEnableOriginalVoice", 0, 1, true, Call_MEDIA_AudioEnableOriginalVoice},
      {"call MEDIA_AudioSetOutputDevicesRawPlay", 0, 1, true, Call_MEDIA_AudioSetOutputDevicesRawPlay},
      {"call MEDIA_SetCategoryByOXE", 0, 1, true, Call_MEDIA_SetCategoryByOXE},
      {"call MEDIA_AudioFilePlay", 0, 1, true, Call_MEDIA_AudioFilePlay},
      {"call MEDIA_AudioMicCheck", 0, 1, true, Call_MEDIA_AudioMicCheck},
      {"call MEDIA_AudioDeviceTest", 0, 1, true, Call_MEDIA_AudioDeviceTest},
      {"call MEDIA_SetMicLevelTimer", 0, 1, true, Call_MEDIA_SetMicLevelTimer},
      {"call MEDIA_SetSpkLevelTimer", 0, 1, true, Call_MEDIA_SetSpkLevelTimer},
      {"call MEDIA_GetSpeakerDeviceType", 0, 1, true, Call_MEDIA_GetSpeakerDeviceType},
      {"call MEDIA_GetMicDeviceType", 0, 1, true, Call_MEDIA_GetMicDeviceType},
      {"call MEDIA_SetOxeDeviceTypeQueryEnable", 0, 1, true, Call_MEDIA_SetOxeDeviceTypeQueryEnable},
      {"call MEDIA_SetRouteMode", 0, 1, true, Call_MEDIA_SetRouteMode},
      {"call MEDIA_AudioSetVqeFloatOptimization", 0, 1, true, Call_MEDIA_AudioSetVqeFloatOptimization},
      {"call MEDIA_StartRecordingMicrophone", 0, 1, true, Call_MEDIA_StartRecordingMicrophone},
      {"call MEDIA_StopRecordingMicrophone", 0, 1, true, Call_MEDIA_StopRecordingMicrophone},
      {"call MEDIA_GetAppVolumeInfo", 0, 1, true, Call_MEDIA_GetAppVolumeInfo},
      {"call MEDIA_SetSpecifyNodesVQEOption", 0, 1, true, Call_MEDIA_SetSpecifyNodesVQEOption},
      {"call MEDIA_GetPNRStatistics", 0, 1, true, Call_MEDIA_GetPNRStatistics},
      {"call MEDIA_SetNlpCombinedStatus", 0, 1, true, Call_MEDIA_SetNlpCombinedStatus},
      {"call MEDIA_SetIsTcEnvironment", 0, 1, true, Call_MEDIA_SetIsTcEnvironment},
      {"call Media_SetAudioForcedForwarding", 0, 1, true, Call_Media_SetAudioForcedForwarding},
      {"call Media_ControlVoiceprintRecord", 0, 1, true, Call_Media_ControlVoiceprintRecord},
      {"call Media_SaveVoiceprintRecordFile", 0, 1, true, Call_Media_SaveVoiceprintRecordFile},
      {"call Media_RegisterVoiceprint", 0, 1, true, Call_Media_RegisterVoiceprint},
      {"call Meida_DisableVoiceprintRecordSaveFile", 0, 1, true, Call_Meida_DisableVoiceprintRecordSaveFile},
      {"call MEDIA_AUX_FeedAudioMixData", 0, 1, true, Call_MEDIA_AUX_FeedAudioMixData},
      {"call MEDIA_EnableAutoExtractAuidoEmb", 0, 1, true, Call_MEDIA_EnableAutoExtractAuidoEmb},
      {"call MEDIA_CaptureInput", 0, 1, true, Call_MEDIA_CaptureInput},
      {"call MEDIA_EncoderInput", 0, 1, true, Call_MEDIA_EncoderInput},
      {"call MEDIA_SupportMaxStream", 0, 1, true, Call_MEDIA_SupportMaxStream},
      {"call MEDIA_UpdatePacketLossMode", 0, 1, true, Call_MEDIA_UpdatePacketLossMode},
      {"call MEDIA_CameraCheck", 0, 1, true, Call_MEDIA_CameraCheck},
      {"call MEDIA_SetStrategyCaps", 0, 1, true, Call_MEDIA_SetStrategyCaps},
      {"call MEDIA_RemoteStreamStatusNotify", 0, 1, true, Call_MEDIA_RemoteStreamStatusNotify},
      {"call Media_SetWatchParam", 0, 1, true, Call_Media_SetWatchParam},
      {"call Media_SetVideoStatusBySsrc", 0, 1, true, Call_Media_SetVideoStatusBySsrc},
      {"call Media_SetWindowResolution", 0, 1, true, Call_Media_SetWindowResolution},
      {"call Media_SetSelfVideoEncode", 0, 1, true, Call_Media_SetSelfVideoEncode},
      {"call MEDIA_SetCameraMode", 0, 1, true, Call_MEDIA_SetCameraMode},
      {"call MEDIA_SetEmptyPacketSendStart", 0, 1, true, Call_MEDIA_SetEmptyPacketSendStart},
      {"call MEDIA_RestartFastSend", 0, 1, true, Call_MEDIA_RestartFastSend},
      {"call MEDIA_UpdateCaptureEncodeParams", 0, 1, true, Call_MEDIA_UpdateCaptureEncodeParams},
      {"call MEDIA_SetMutiStreamRTCPType", 0, 1, true, Call_MEDIA_SetMutiStreamRTCPType},
      {"call MEDIA_SendKeepAlive", 0, 1, true, Call_MEDIA_SendKeepAlive},
      {"call MEDIA_SendDataPacket", 0, 1, true, Call_MEDIA_SendDataPacket},
      {"call MEDIA_SendPacket", 0, 1, true, Call_MEDIA_SendPacket},
      {"call MEDIA_SetDataSocket", 0, 1, true, Call_MEDIA_SetDataSocket},
      {"call MEDIA_SendEmptyPacket", 0, 1, true, Call_MEDIA_SendEmptyPacket},
      {"call MEDIA_Aux_SetSrtpInfo", 0, 1, true, Call_MEDIA_Aux_SetSrtpInfo},
      {"call MEDIA_Aux_DataConf_RecvPacket", 0, 1, true, Call_MEDIA_Aux_DataConf_RecvPacket},
      {"call MEDIA_TrackTmmbr", 0, 1, true, Call_MEDIA_TrackTmmbr},
      {"call MEDIA_AUX_UpdateUpStream", 0, 1, true, Call_MEDIA_AUX_UpdateUpStream},
      {"call MEDIA_AUX_UpdateDownStream", 0, 1, true, Call_MEDIA_AUX_UpdateDownStream},
      {"call MEDIA_AUX_UnInitSession", 0, 1, true, Call_MEDIA_AUX_UnInitSession},
      {"call MEDIA_AUX_LeaveConf", 0, 1, true, Call_MEDIA_AUX_LeaveConf},
      {"call MEDIA_AUX_AuxSetInitParam", 0, 1, true, Call_MEDIA_AUX_AuxSetInitParam},
      {"call MEDIA_AUX_JoinDataConf", 0, 1, true, Call_MEDIA_AUX_JoinDataConf},
      {"call MEDIA_AUX_GetNegotiateData", 0, 1, true, Call_MEDIA_AUX_GetNegotiateData},
      {"call MEDIA_AUX_InitSession", 0, 1, true, Call_MEDIA_AUX_InitSession},
      {"call MEDIA_AUX_GetStartShareParams", 0, 1, true, Call_MEDIA_AUX_GetStartShareParams},
      {"call MEDIA_AUX_SetCpuDetectResult", 0, 1, true, Call_MEDIA_AUX_SetCpuDetectResult},
      {"call MEDIA_AUX_SetAnnoNameDisplay", 0, 1, true, Call_MEDIA_AUX_SetAnnoNameDisplay},
      {"call MEDIA_AUX_SetCastShareParam", 0, 1, true, Call_MEDIA_AUX_SetCastShareParam},
      {"call MEDIA_AUX_SetASRenderViewSize", 0, 1, true, Call_MEDIA_AUX_SetASRenderViewSize},
      {"call MEDIA_AUX_GetPaintProp", 0, 1, true, Call_MEDIA_AUX_GetPaintProp},
      {"call MEDIA_AUX_SetPaintProp", 0, 1, true, Call_MEDIA_AUX_SetPaintProp},
      {"call MEDIA_AUX_SetForegroundAnnoWindow", 0, 1, true, Call_MEDIA_AUX_SetForegroundAnnoWindow},
      {"call MEDIA_AUX_GetShareRenderScaleOffset", 0, 1, true, Call_MEDIA_AUX_GetShareRenderScaleOffset},
      {"call MEDIA_AUX_GetRemotePPIVal", 0, 1, true, Call_MEDIA_AUX_GetRemotePPIVal},
      {"call MEDIA_AUX_SetSharePreview", 0, 1, true, Call_MEDIA_AUX_SetSharePreview},
      {"call MEDIA_AUX_ChangeResolution", 0, 1, true, Call_MEDIA_AUX_ChangeResolution},
      {"call MEDIA_AUX_UpdateViewDataInfo", 0, 1, true, Call_MEDIA_AUX_UpdateViewDataInfo},
      {"call MEDIA_AUX_GetScreenData", 0, 1, true, Call_MEDIA_AUX_GetScreenData},
      {"call MEDIA_AUX_GetQosData", 0, 1, true, Call_MEDIA_AUX_GetQosData},
      {"call MEDIA_AUX_SetAnnoPen", 0, 1, true, Call_MEDIA_AUX_SetAnnoPen},
      {"call MEDIA_AUX_SetAnnoBrush", 0, 1, true, Call_MEDIA_AUX_SetAnnoBrush},
      {"call MEDIA_AUX_DrawAnnotationStart", 0, 1, true, Call_MEDIA_AUX_DrawAnnotationStart},
      {"call MEDIA_AUX_DrawAnnotationUpdate", 0, 1, true, Call_MEDIA_AUX_DrawAnnotationUpdate},
      {"call MEDIA_AUX_DrawAnnotationDone", 0, 1, true, Call_MEDIA_AUX_DrawAnnotationDone},
      {"call MEDIA_AUX_EndAnnoShare", 0, 1, true, Call_MEDIA_AUX_EndAnnoShare},
      {"call MEDIA_Aux_NativeSDKFunc", 0, 1, true, Call_MEDIA_Aux_NativeSDKFunc},
      {"call MEDIA_AUX_SendKeyFrame", 0, 1, true, Call_MEDIA_AUX_SendKeyFrame},
      {"call MEDIA_AUX_UpdateNetLossType", 0, 1, true, Call_MEDIA_AUX_UpdateNetLossType},
      {"call MEDIA_AUX_PrepareDataShare", 0, 1, true, Call_MEDIA_AUX_PrepareDataShare},
      {"call MEDIA_AUX_ReleasePreparedDataShare", 0, 1, true, Call_MEDIA_AUX_ReleasePreparedDataShare},
      {"call MEDIA_AUX_UpdateDisplayInfo", 0, 1, true, Call_MEDIA_AUX_UpdateDisplayInfo},
      {"call MEDIA_AUX_SetSkipPrivacyWindowInfo", 0, 1, true, Call_MEDIA_AUX_SetSkipPrivacyWindowInfo},
      {"call MEDIA_AUX_SetAudioMixInfo", 0, 1, true, Call_MEDIA_AUX_SetAudioMixInfo},
      {"call MEDIA_AUX_UpdateConfRunningMode", 0, 1, true, Call_MEDIA_AUX_UpdateConfRunningMode},
      {"call MEDIA_AUX_UpdateShareRenderFrameMode", 0, 1, true, Call_MEDIA_AUX_UpdateShareRenderFrameMode},
      {"call MEDIA_DataConf_OpenUpStream", 0, 1, true, Call_MEDIA_DataConf_OpenUpStream},
      {"call MEDIA_DataConf_CloseUpStream", 0, 1, true, Call_MEDIA_DataConf_CloseUpStream},
      {"call MEDIA_DataConf_OpenDownStream", 0, 1, true, Call_MEDIA_DataConf_OpenDownStream},
      {"call MEDIA_DataConf_CloseDownStream", 0, 1, true, Call_MEDIA_DataConf_CloseDownStream},
      {"call MEDIA_DataConf_RecvPacket", 0, 1, true, Call_MEDIA_DataConf_RecvPacket},
      {"call MEDIA_DataConf_UpStreamChrStatistics", 0, 1, true, Call_MEDIA_DataConf_UpStreamChrStatistics},
      {"call MEDIA_DataConf_DownStreamChrStatistics", 0, 1, true, Call_MEDIA_DataConf_DownStreamChrStatistics},
      {"call MEDIA_DataConf_UpdateMaxRecvBandwidth", 0, 1, true, Call_MEDIA_DataConf_UpdateMaxRecvBandwidth},
      {"call MEDIA_DataConf_UpStream_SetAssignedTMMBR", 0, 1, true, Call_MEDIA_DataConf_UpStream_SetAssignedTMMBR},
      {"call MEDIA_DataConf_DownStream_SetAssignedTMMBR", 0, 1, true, Call_MEDIA_DataConf_DownStream_SetAssignedTMMBR},
      {"call MEDIA_DataConf_DownStream_SendIdrRequest", 0, 1, true, Call_MEDIA_DataConf_DownStream_SendIdrRequest},
      {"call MEDIA_DataConf_DownStream_SetExpectFrameRate", 0, 1, true, Call_MEDIA_DataConf_DownStream_SetExpectFrameRate},
      {"call MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken", 0, 1, true, Call_MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken},
      {"call MEDIA_DataConf_UpStream_SetHighExtAttribute", 0, 1, true, Call_MEDIA_DataConf_UpStream_SetHighExtAttribute},
      {"call MEDIA_DataConf_DownStream_SetHighExtAttribute", 0, 1, true, Call_MEDIA_DataConf_DownStream_SetHighExtAttribute},
      {"call OXE_V_Engine_GetCameraCount_QEL", 0, 1, true, Call_OXE_V_Engine_GetCameraCount_QEL},
      {"call OXE_V_Engine_EnumCamera_QEL", 0, 1, true, Call_OXE_V_Engine_EnumCamera_QEL},
      {"call OXE_V_Engine_GetCodecCount_QEL", 0, 1, true, Call_OXE_V_Engine_GetCodecCount_QEL},
      {"call OXE_V_Engine_EnumCodec_QEL", 0, 1, true, Call_OXE_V_Engine_EnumCodec_QEL},
      {"call OXE_V_Encoder_SetParams_QEL", 0, 1, true, Call_OXE_V_Encoder_SetParams_QEL},
      {"call OXE_V_Encoder_SetArsParams_QEL", 0, 1, true, Call_OXE_V_Encoder_SetArsParams_QEL},
      {"call OXE_V_Encoder_GetArsParams_QEL", 0, 1, true, Call_OXE_V_Encoder_GetArsParams_QEL},
      {"call OXE_V_Encoder_SetH264Params_QEL", 0, 1, true, Call_OXE_V_Encoder_SetH264Params_QEL},
      {"call OXE_V_Encoder_SetH265Params_QEL", 0, 1, true, Call_OXE_V_Encoder_SetH265Params_QEL},
      {"call OXE_V_Encoder_SetPreProcessParams_QEL", 0, 1, true, Call_OXE_V_Encoder_SetPreProcessParams_QEL},
      {"call OXE_V_Decoder_SetParams_QEL", 0, 1, true, Call_OXE_V_Decoder_SetParams_QEL},
      {"call OXE_V_Decoder_SetPostProcessParams_QEL", 0, 1, true, Call_OXE_V_Decoder_SetPostProcessParams_QEL},
      {"call OXE_V_Render_SetParams_QEL", 0, 1, true, Call_OXE_V_Render_SetParams_QEL},
      {"call OXE_V_Capture_SetParams_QEL", 0, 1, true, Call_OXE_V_Capture_SetParams_QEL},
      {"call OXE_V_Engine_GetCapabilityCount_QEL", 0, 1, true, Call_OXE_V_Engine_GetCapabilityCount_QEL},
      {"call OXE_V_Engine_EnumCapability_QEL", 0, 1, true, Call_OXE_V_Engine_EnumCapability_QEL},
      {"call OXE_V_Engine_SetCameraMode_QEL", 0, 1, true, Call_OXE_V_Engine_SetCameraMode_QEL},
      {"call OXE_V_Capture_SetEncodeParams_QEL", 0, 1, true, Call_OXE_V_Capture_SetEncodeParams_QEL},
      {"call OXE_V_Encoder_SetQulityModeParams_QEL", 0, 1, true, Call_OXE_V_Encoder_SetQulityModeParams_QEL},
      {"call OXE_V_Encoder_GetStatistics_QEL", 0, 1, true, Call_OXE_V_Encoder_GetStatistics_QEL},
      {"call OXE_V_Encoder_SetChrParams_QEL", 0, 1, true, Call_OXE_V_Encoder_SetChrParams_QEL},
      {"call OXE_V_Render_SetRegion_QEL", 0, 1, true, Call_OXE_V_Render_SetRegion_QEL},
      {"call OXE_V_Render_GetRegion_QEL", 0, 1, true, Call_OXE_V_Render_GetRegion_QEL},
      {"call OXE_V_Render_GetParams_QEL", 0, 1, true, Call_OXE_V_Render_GetParams_QEL},
      {"call OXE_V_Hook_Enable_QEL", 0, 1, true, Call_OXE_V_Hook_Enable_QEL},
      {"call OXE_V_Recorder_Stop_QEL", 0, 1, true, Call_OXE_V_Recorder_Stop_QEL},
  });
}

}  // namespace exercise

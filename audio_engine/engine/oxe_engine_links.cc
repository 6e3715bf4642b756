/*
 * Holds the table of function pointers through which the engine reaches its neighbours, and lets
 * another table replace it at run time. The default table is built once on first use; g_links
 * holds either null, meaning that default, or the table last installed. OXE_EngineLinks_Get
 * resolves this on each call, so a replacement reaches callers the next time they ask. The C
 * functions at the end adapt the transport and codec functions of namespace oxe_engine to the
 * untyped signatures in the table.
 */
#include "audio_engine/engine/oxe_engine_links.h"

#include <atomic>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/engine/oxe_voice_engine.h"

namespace {

// One assignment per field, by name: a moved line cannot wire an entry to the
// wrong function, and a field added to the table but not here stays null,
// which the table's test catches.
OXE_EngineLinks MakeDefaultLinks() {
  // The empty braces set each pointer to null, which is what makes a forgotten assignment
  // detectable.
  OXE_EngineLinks links{};

  links.pfnConfCreate = OXE_Conf_Create;
  links.pfnConfDestroy = OXE_Conf_Destroy;
  links.pfnConferenceGetHandle = OXE_Conference_GetHandle;
  links.pfnConfRegChannel = OXE_Conf_RegChannel;
  links.pfnConfUnRegChannel = OXE_Conf_UnRegChannel;
  links.pfnConfChannelMixOutput = OXE_Conf_Channel_Mix_Output;
  links.pfnConfUpGetFrame = OXE_Conf_UpGetFrame;
  links.pfnConfPutRecordAll = OXE_Conf_PutRecordAll;
  links.pfnConfPutMicCheckFrame = OXE_Conf_PutMicCheckFrame;
  links.pfnConfGetUpMixOutput = OXE_Conf_GetUpMixOutput;
  links.pfnConfGetChannelPlayoutStatus = OXE_Conf_GetChannelPlayoutStatus;
  links.pfnConfGetLocalPlayStatus = OXE_Conf_GetLocalPlayStatus;
  links.pfnConfGetMicCheckStatus = OXE_Conf_GetMicCheckStatus;
  links.pfnConfGetMicRecordStatus = OXE_Conf_GetMicRecordStatus;

  links.pfnAudioCreate = OXE_Audio_Create;
  links.pfnAudioDestory = OXE_Audio_Destory;
  links.pfnAudioSetVqeVersion = OXE_Audio_SetVqeVersion;
  links.pfnAudioMarkMicFrame = OXE_Audio_MarkMicFrame;
  links.pfnAudioVQEUp = OXE_Audio_VQEUp;
  links.pfnAudioGetProcessRate = OXE_Audio_GetProcessRate;
  links.pfnAudioStopPlay = OXE_Audio_StopPlay;
  links.pfnAudioStopRecord = OXE_Audio_StopRecord;
  // Field and function names differ here and in the next line, as they do for a few device
  // notification entries, so search for both names when changing one.
  links.pfnAudioGetUpVqmSwitch = OXE_Audio_IsUpVqmEnabled;
  links.pfnAudioUpdateUpEnergy = OXE_Audio_UpEnergyNorm;

  links.pfnAudDevCreateStream = OXE_AudDev_CreateStream;
  links.pfnAudDevDestroyStreams = OXE_AudDev_DestroyStreams;
  links.pfnAudDevIsExternal = OXE_AudDev_IsExternal;
  links.pfnAudDevIsRunning = OXE_AudDev_IsRunning;
  links.pfnAudDevRestartDevice = OXE_AudDev_RestartDevice;
  links.pfnAudDevGetPlaybackDevLen = OXE_AudDev_GetPlaybackDevLen;
  links.pfnAudDevGetRecordingDevLen = OXE_AudDev_GetRecordingDevLen;
  links.pfnIosIsInterrupted = OXE_iOS_IsInterrupted;
  links.pfnIosCheckOtherAudioAndReActive = OXE_iOS_CheckOtherAudioAndReActive;
  links.pfnIosGetClkLatencyParam = OXE_iOS_GetClkLatencyParam;
  links.pfnPutCaptureFrame = OXE_PutCaptureFrame;
  links.pfnGetRenderFrame = OXE_GetRenderFrame;
  links.pfnDeviceNotifySetErrCode = DeviceNotifySetErrCode;
  links.pfnDeviceNotifyErrCodeReport = DeviceNotifyErrCodeReport;
  links.pfnDeviceNotifySetSysApiResult = DeviceNotifySetSysApiReslut;
  links.pfnDeviceNotifyErrCodeInit = DeviceNotifyIosCoreAudioErrCodeInit;
  links.pfnDeviceNotifyRelease = DeviceNotifyRelease;
  links.pfnNotify = OXE_Notify;
  links.pfnNotifyCallBackRemove = OXE_NotifyCallBack_Remove;
  links.pfnOpsReportMicVolumeScale = OXE_OpsReport_MicVolumeScale;

  links.pfnStreamCreate = OXE_Stream_Create;
  links.pfnStreamFree = OXE_Stream_Free;
  links.pfnStreamSendRecordCallBackProc = StreamSendRecordCallBackProc;
  links.pfnStreamPutFrame = OXE_Stream_PutFrame;
  links.pfnStreamSetMuteMark = OXE_Stream_SetMuteMark;
  links.pfnStreamGetRtpPacket = OXE_Stream_GetRtpPacket;
  links.pfnStreamResetSend = OXE_Stream_ResetSend;
  links.pfnStreamSetComplexityMode = OXE_Stream_SetComplexityMode;
  links.pfnStreamSetShareMusic = OXE_Stream_SetShareMusic;

  // These four are the C entries defined at the end of this file, not the functions of the same
  // names in oxe_engine, whose handle type would not match the table. The same holds for the two
  // codec table entries below.
  links.pfnTransportCreate = OXE_Transport_Create;
  links.pfnTransportFree = OXE_Transport_Free;
  links.pfnTransportStartSend = OXE_Transport_StartSend;
  links.pfnTransportDataSend = OXE_Transport_DataSend;

  links.pfnVqmCreateModule = OXE_VQM_CreateModule;
  links.pfnVqmDeleteModule = OXE_VQM_DeleteModule;
  links.pfnVqmChannelStatusChange = OXE_VQM_ChannelStatusChange;
  links.pfnVqmUpdateSendStat = OXE_VQM_UpdateSendStat;
  links.pfnVqmUpdateRecvDelay = OXE_VQM_UpdateRecvDelay;
  links.pfnVqmStoreUserInfo = OXE_VQM_StoreUserInfo;
  links.pfnVqmMeasureUpLevel = OXE_VQM_MeasureUpLevel;
  links.pfnVqmDiagnosesCount = OXE_VQM_DiagnosesCount;
  links.pfnVqmCalcPcmLevel = OXE_VQM_CalcPcmLevel;
  links.pfnVqmSetAecDelay = OXE_VQM_SetAecDelay;
  links.pfnVqmSetHeadSetMode = OXE_VQM_SetHeadSetMode;

  links.pfnADHookInit = OXE_ADHook_Init;
  links.pfnADHookUnInit = OXE_ADHook_UnInit;
  links.pfnADHookChannelClear = OXE_ADHook_ChannelClear;
  links.pfnADHookSetDefaultPathCheck = OXE_ADHook_SetDefaultPathCheck;
  links.pfnADHookTrace = OXE_ADHook_Trace;

  links.pfnDelayMonitorPoint = OXE_DelayMonitor_Point;
  links.pfnDelayMonitorIsEnabled = OXE_DelayMonitor_IsEnabled;
  links.pfnRtpDumpCreate = OXE_RtpDump_Create;
  links.pfnRtpDumpFree = OXE_RtpDump_Free;

  links.pfnCodecMgrClear = OXE_Codec_Mgr_Clear;
  links.pfnCodecMgrCallBackRegCodec = OXE_Codec_Mgr_CallBackRegCodec;
  links.pfnComplexityControlCreate = OXE_ComplexityControl_Create;
  links.pfnComplexityControlDestroy = OXE_ComplexityControl_Destroy;
  links.pfnComplexityControlGet = OXE_ComplexityControl_Get;

  // These stop entries belong to the engine itself; going through the table lets a test observe or
  // replace what teardown stops.
  links.pfnStopPlayingFile = OXE_StopPlayingFile;
  links.pfnStopListen = OXE_StopListen;
  links.pfnStopSend = OXE_StopSend;
  links.pfnStopPlayout = OXE_StopPlayout;
  return links;
}

// Built on first use, so no other static initialiser can see it half filled.
const OXE_EngineLinks& DefaultLinks() {
  // The language runs this initialiser once even when several threads arrive together, and the
  // object keeps its address, so pointers to it stay valid until the program ends.
  static const OXE_EngineLinks links = MakeDefaultLinks();
  return links;
}

// Null selects the default table.
std::atomic<const OXE_EngineLinks*> g_links{nullptr};

}  // namespace

// Gives the default even while another table is installed, so a test can copy it, change one field
// and install the copy.
const OXE_EngineLinks* OXE_EngineLinks_Default(void) { return &DefaultLinks(); }

const OXE_EngineLinks* OXE_EngineLinks_Get(void) {
  // Loaded once into a local: with a second load for the return, a Set(nullptr) in between could
  // turn a passed check into a null result.
  const OXE_EngineLinks* links = g_links.load();
  return links != nullptr ? links : &DefaultLinks();
}

// The swap is atomic, but a caller that already holds a pointer from Get goes on using the earlier
// table, so that table must outlive such use.
void OXE_EngineLinks_Set(const OXE_EngineLinks* links) { g_links.store(links); }

// The table's entries for the channel transport and the codec table. Those
// modules keep C++ functions over their own record types; these C entries
// take the untyped handles the table passes around.
extern "C" {

// Creates through a typed local because a void** cannot be passed as OXE_Transport**. The result
// is stored on failure too, so the caller's handle is overwritten whatever code comes back, and
// stays null if nothing was made.
int32_t OXE_Transport_Create(void** transport, uint32_t channel, OXE_PacketPool* recvPool) {
  if (transport == nullptr) {
    return OXE_TRANSPORT_ERR_INVALID;
  }
  OXE_Transport* made = nullptr;
  int32_t result = oxe_engine::OXE_Transport_Create(&made, channel, recvPool);
  *transport = made;
  return result;
}

void OXE_Transport_Free(void* transport) {
  // The cast is valid only for a handle that came from the create entry above; nothing here can
  // detect another pointer. The start and send entries rely on the same rule.
  oxe_engine::OXE_Transport_Free(static_cast<OXE_Transport*>(transport));
}

int32_t OXE_Transport_StartSend(void* transport) {
  return oxe_engine::OXE_Transport_StartSend(static_cast<OXE_Transport*>(transport));
}

// The frame is passed on untouched, and the transport's code goes back to the caller unchanged.
int32_t OXE_Transport_DataSend(void* transport, OXE_EncodedFrame* frame) {
  return oxe_engine::OXE_Transport_DataSend(static_cast<OXE_Transport*>(transport), frame);
}

// The namespace qualifier is essential: without it the name would find this very function and
// recurse without end. The registration entry below needs it for the same reason.
void OXE_Codec_Mgr_Clear(void) { oxe_engine::OXE_Codec_Mgr_Clear(); }

int32_t OXE_Codec_Mgr_CallBackRegCodec(void) {
  return oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
}

}  // extern "C"

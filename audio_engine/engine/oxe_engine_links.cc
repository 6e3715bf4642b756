#include "audio_engine/engine/oxe_engine_links.h"

#include <atomic>

namespace {

const OXE_EngineLinks kDefaultLinks = {
    OXE_Conf_Create,
    OXE_Conf_Destroy,
    OXE_Conference_GetHandle,
    OXE_Conf_RegChannel,
    OXE_Conf_UnRegChannel,
    OXE_Conf_Channel_Mix_Output,
    OXE_Conf_UpGetFrame,
    OXE_Conf_PutRecordAll,
    OXE_Conf_PutMicCheckFrame,
    OXE_Conf_GetUpMixOutput,
    OXE_Conf_GetChannelPlayoutStatus,
    OXE_Conf_GetLocalPlayStatus,
    OXE_Conf_GetMicCheckStatus,
    OXE_Conf_GetMicRecordStatus,

    OXE_Audio_Create,
    OXE_Audio_Destory,
    OXE_Audio_SetVqeVersion,
    OXE_Audio_MarkMicFrame,
    OXE_Audio_VQEUp,
    OXE_Audio_GetProcessRate,
    OXE_Audio_StopPlay,
    OXE_Audio_StopRecord,
    OXE_Audio_GetUpVqmSwitch,
    OXE_Audio_UpdateUpEnergy,

    OXE_AudDev_CreateStream,
    OXE_AudDev_DestroyStreams,
    OXE_AudDev_IsExternal,
    OXE_AudDev_IsRunning,
    OXE_AudDev_RestartDevice,
    OXE_iOS_IsInterrupted,
    OXE_iOS_CheckOtherAudioAndReActive,
    DeviceNotifySetErrCode,
    DeviceNotifyErrCodeReport,
    OXE_Notify,
    OXE_NotifyCallBack_Remove,

    OXE_Stream_Create,
    OXE_Stream_Free,
    StreamSendRecordCallBackProc,
    OXE_Stream_PutFrame,
    OXE_Stream_SetMuteMark,
    OXE_Stream_GetRtpPacket,
    OXE_Stream_ResetSend,
    OXE_Stream_SetComplexityMode,

    OXE_Transport_Create,
    OXE_Transport_Free,
    OXE_Transport_StartSend,
    OXE_Transport_DataSend,

    OXE_VQM_CreateModule,
    OXE_VQM_DeleteModule,
    OXE_VQM_ChannelStatusChange,
    OXE_VQM_UpdateSendStat,
    OXE_VQM_StoreUserInfo,
    OXE_VQM_MeasureUpLevel,

    OXE_ADHook_Init,
    OXE_ADHook_UnInit,
    OXE_ADHook_ChannelClear,
    OXE_ADHook_SetDefaultPathCheck,
    OXE_ADHook_Trace,

    OXE_DelayMonitor_Point,
    OXE_DelayMonitor_IsEnabled,
    OXE_RtpDump_Create,
    OXE_RtpDump_Free,

    OXE_Codec_Mgr_Clear,
    OXE_Codec_Mgr_CallBackRegCodec,
    OXE_Codec_Mgr_Delete,
    OXE_ComplexityControl_Create,
    OXE_ComplexityControl_Destroy,
    OXE_ComplexityControl_Get,

    OXE_StopPlayingFile,
    OXE_StopListen,
    OXE_StopSend,
    OXE_StopPlayout,
};

std::atomic<const OXE_EngineLinks*> g_links{&kDefaultLinks};

}  // namespace

const OXE_EngineLinks* OXE_EngineLinks_Default(void) { return &kDefaultLinks; }

const OXE_EngineLinks* OXE_EngineLinks_Get(void) { return g_links.load(); }

void OXE_EngineLinks_Set(const OXE_EngineLinks* links) {
  g_links.store(links == nullptr ? &kDefaultLinks : links);
}

#include "audio_engine/conference/oxe_conference.h"

#include <sched.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "audio_engine/conference/oxe_multimedia_seams.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"

namespace {

constexpr int32_t kMinMixRate = 8000;
constexpr int32_t kHighMixRate = 48000;
constexpr int32_t kLowMixRate = 16000;
constexpr float kSilentScale = 1e-5f;
constexpr int32_t kSilentSendRate = 8000;
constexpr int32_t kRecordAllSleepMs = 10;
constexpr uint32_t kRecordAllStopWaitMs = 1000;
constexpr int32_t kPlayIndexAll = 5;
constexpr int32_t kNotifyPlayEnd = 7;
constexpr int32_t kFileEnd = 4;
constexpr int32_t kMaxSamples = OXE_CONF_FRAME_BYTES / 2;

std::atomic<OXE_Conference*> g_conf{nullptr};

#define CONF_LOG(level, ...) OXE_LOG(OXE_LOG_CONF, (level), __VA_ARGS__)

class Hold {
 public:
  explicit Hold(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~Hold() { OXE_OS_CriticalSection_Leave(lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

int32_t SamplesOf(int32_t rate) {
  const int32_t n = rate / 100;
  return n < 0 ? 0 : (n > kMaxSamples ? kMaxSamples : n);
}

bool InitPlayCommon(OXE_PlayCommon* context) {
  context->hLock = OXE_OS_CriticalSection_Create();
  context->pstFile = nullptr;
  context->fScale = 1.0f;
  context->iState = OXE_PLAY_IDLE;
  return context->hLock != nullptr;
}

bool FileOpen(const OXE_PlayCommon& context) { return context.pstFile != nullptr; }

// The caller holds the slot's lock.
bool SlotPlaying(const OXE_PlayCommon& slot) {
  return slot.pstFile != nullptr && slot.iState != OXE_PLAY_STOPPED;
}

// From any thread: a file starts and stops on the application's thread while
// the render thread plays it.
bool SlotPlayingNow(const OXE_PlayCommon& slot) {
  Hold hold(slot.hLock);
  return SlotPlaying(slot);
}

void FreeChannel(OXE_ConfChannel* channel) {
  if (channel == nullptr) return;
  pcm_resample_close(channel->pSendResampler);
  pcm_resample_close(channel->pRecvResampler);
  OXE_OS_CriticalSection_Destroy(channel->hLock);
  delete channel;
}

void DestroyConference(OXE_Conference* conf) {
  for (OXE_ConfChannel*& channel : conf->apChannel) {
    FreeChannel(channel);
    channel = nullptr;
  }
  OXE_OS_CriticalSection_Destroy(conf->stMicRecord.hLock);
  for (OXE_PlayCommon& slot : conf->astSlot) OXE_OS_CriticalSection_Destroy(slot.hLock);
  OXE_OS_CriticalSection_Destroy(conf->stRecordAll.hLock);
  OXE_OS_CriticalSection_Destroy(conf->hChannelLock);
  OXE_OS_CriticalSection_Destroy(conf->hPlayIndexLock);
  OXE_PCMPool_Destroy(conf->pstMicCheckPool);
  OXE_PCMPool_Destroy(conf->pstRecordAllSendPool);
  OXE_PCMPool_Destroy(conf->pstRecordAllSpeakerPool);
  OXE_OS_Event_Destroy(conf->hRecordAllExit);
  delete conf;
}

int32_t ComputeMixRate(OXE_Conference* conf) {
  Hold hold(conf->hChannelLock);
  int32_t r = kMinMixRate;
  bool any = false;
  for (OXE_ConfChannel* channel : conf->apChannel) {
    if (channel == nullptr) continue;
    any = true;
    r = std::max(r, channel->iSendRate.load());
    r = std::max(r, channel->iRecvPrevSrcRate.load());
  }
  if (!any) {
    for (const OXE_PlayCommon& slot : conf->astSlot) {
      Hold slotHold(slot.hLock);
      if (SlotPlaying(slot)) r = std::max(r, slot.iSampleRate);
    }
    int32_t recordRate = 0;
    OXE_MultiMedia_GetRecordFreq(&recordRate);
    r = std::max(r, recordRate);
  }
  return r == kHighMixRate ? kHighMixRate : kLowMixRate;
}

// Frees or re-creates the resampler for (from, to) when the pair changed.
void KeepResampler(void** resampler, int32_t from, int32_t to, bool changed, const char* failure) {
  if (from == to) {
    pcm_resample_close(*resampler);
    *resampler = nullptr;
    return;
  }
  if (!changed && *resampler != nullptr) return;
  pcm_resample_close(*resampler);
  *resampler = nullptr;
  const int32_t result = pcm_resample_create(from, to, from / 100, to / 100, resampler);
  if (result != 0) {
    *resampler = nullptr;
    CONF_LOG(OXE_LOG_ERR, failure, result, from, to);
  }
}

void PrepareChannel(OXE_Conference* conf, OXE_ConfChannel* channel, int32_t rate, bool* silenced,
                    OXE_PCM_MixInput* candidates, int32_t* candidateCount) {
  const int32_t samples = SamplesOf(rate);
  const int32_t source = channel->iRecvSrcRate;
  if (source == rate) {
    pcm_resample_close(channel->pRecvResampler);
    channel->pRecvResampler = nullptr;
  } else if (source != 0 &&
             (source != channel->iRecvPrevSrcRate.load() || rate != conf->iPrevMixRate ||
              channel->pRecvResampler == nullptr)) {
    CONF_LOG(OXE_LOG_INFO,
             ". OXE_Conf_DownProcessFramePreProcess, downSrcFreq = %d,downFreq = %d,DownDstFreq = %d,downPreFrameFreq = %d",
             source, rate, rate, channel->iRecvPrevSrcRate.load());
    KeepResampler(&channel->pRecvResampler, source, rate, true,
                  "OXE_Conf_DownProcess pcm_resample_create err %d Src ClockRate %d Dst ClockRate %d\n");
  }
  if (source != 0) channel->iRecvPrevSrcRate.store(source);
  if (channel->pRecvResampler != nullptr) {
    pcm_resample_apply(channel->asRecvFrame, conf->asScratch, channel->pRecvResampler);
    memcpy(channel->asRecvFrame, conf->asScratch, static_cast<size_t>(samples) * 2);
  }
  const float scale = channel->fOutputScale.load();
  const float target = scale > kSilentScale ? scale : 1.0f;
  float used = target;
  if (OXE_PCM_ApplyGain(channel->asRecvFrame, samples, &used, target, channel->fPrevOutputGain) == 0) {
    channel->fPrevOutputGain = used;
  }
  if (channel->iPlayout.load() == 0) {
    memset(channel->asRecvFrame, 0, sizeof(channel->asRecvFrame));
  }
  channel->stSource.psData = channel->asRecvFrame;
  if (scale > kSilentScale) {
    OXE_PCM_MixInput& input = candidates[(*candidateCount)++];
    input.samples = channel->asRecvFrame;
    input.energy = static_cast<int32_t>(channel->stSource.uiEnergy);
    input.selected = 0;
  } else {
    channel->stSource.iSelected = 0;
    *silenced = true;
  }
}

void ServeFiles(OXE_Conference* conf, int32_t rate, const int16_t** fileList, int32_t* fileCount) {
  if (OXE_Conf_IsFilePlaying() == 0) return;
  for (int32_t index = 0; index < OXE_CONF_PLAY_SLOTS; ++index) {
    OXE_PlayCommon& slot = conf->astSlot[index];
    bool ended = false;
    {
      Hold hold(slot.hLock);
      if (slot.pstFile == nullptr) continue;
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = conf->asFileFrame[index];
      frame.iSampleRate = rate;
      const int32_t result = OXE_MultiMedia_ReadPlayingFile(&slot, &frame);
      if (result == 0) {
        fileList[(*fileCount)++] = conf->asFileFrame[index];
      } else if (result == kFileEnd) {
        slot.iState = OXE_PLAY_STOPPED;
        OXE_MultiMedia_StopPlayingFileCommon(&slot);
        ended = true;
      } else {
        CONF_LOG(OXE_LOG_ERR, "Conf File Read err %d\n", result);
      }
    }
    if (ended) {
      CONF_LOG(OXE_LOG_INFO, "OXE_Conf_DownProcessLocalFrame OXE_PLAY_PCM_END_NOTIFY");
      {
        Hold hold(conf->hPlayIndexLock);
        conf->aiPlayIndex[index] = OXE_PLAY_INDEX_FREE;
      }
      int32_t value = index;
      OXE_EngineLinks_Get()->pfnNotify(kNotifyPlayEnd, &value);
    }
  }
  if (*fileCount > 0) {
    OXE_PCM_Mix(SamplesOf(rate), fileList, conf->asFileMix, *fileCount);
  }
}

// Reads one frame of the record-all pool once it was primed (five frames).
bool ReadPcmPool(OXE_PCMPool* pool, uint8_t* primed, int16_t* dest, int32_t samples,
                 int64_t* captureTime, int32_t dir) {
  if (*primed == 0) {
    if (OXE_PCMPool_GetDataCount(pool, nullptr) < OXE_CONF_RECORD_ALL_KEEP) return false;
    *primed = 1;
  }
  OXE_AudioFrame* frame = nullptr;
  if (OXE_PCMPool_Read(pool, &frame) != 0 || frame == nullptr) {
    *primed = 0;
    CONF_LOG(OXE_LOG_ERR, ". OXE_ReadPcmPool,  failed dir is %d", dir);
    return false;
  }
  const int32_t bytes = std::min(frame->iLength, samples * 2);
  memset(dest, 0, static_cast<size_t>(samples) * 2);
  memcpy(dest, frame->psData, static_cast<size_t>(std::max(bytes, 0)));
  if (captureTime != nullptr) *captureTime = frame->llCaptureTime;
  OXE_PCMPool_Release(frame);
  return true;
}

void* RecordAllThread(void* arg) {
  OXE_Conference* conf = static_cast<OXE_Conference*>(arg);
  int16_t send[kMaxSamples];
  int16_t speaker[kMaxSamples];
  int16_t mixed[kMaxSamples];
  while (conf->ucRecordAllRun.load() != 0) {
    OXE_OS_Sleep(kRecordAllSleepMs);
    const int32_t a = OXE_PCMPool_GetDataCount(conf->pstRecordAllSendPool, nullptr);
    const int32_t b = OXE_PCMPool_GetDataCount(conf->pstRecordAllSpeakerPool, nullptr);
    const int32_t a1 = std::max(0, a - OXE_CONF_RECORD_ALL_KEEP);
    const int32_t b1 = std::max(0, b - OXE_CONF_RECORD_ALL_KEEP);
    const int32_t n = (a1 > 0 && b1 > 0) ? std::min(a1, b1) : std::max(a1, b1);
    for (int32_t i = 0; i < n; ++i) {
      int32_t rate = conf->iConfOutRate.load();
      if (rate == 0) rate = kLowMixRate;
      const int32_t samples = SamplesOf(rate);
      int64_t captureTime = 0;
      const bool haveSend =
          ReadPcmPool(conf->pstRecordAllSendPool, &conf->ucSendPrimed, send, samples, &captureTime, 1);
      const bool haveSpeaker = ReadPcmPool(conf->pstRecordAllSpeakerPool, &conf->ucSpeakerPrimed,
                                           speaker, samples, nullptr, 0);
      if (!haveSend && !haveSpeaker) continue;
      const int16_t* inputs[2] = {send, speaker};
      if (haveSend && haveSpeaker) {
        OXE_PCM_Mix(samples, inputs, mixed, 2);
      } else {
        memcpy(mixed, haveSend ? send : speaker, static_cast<size_t>(samples) * 2);
      }
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = mixed;
      frame.iLength = samples * 2;
      frame.iSampleRate = rate;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      frame.llCaptureTime = captureTime;
      int32_t result = 0;
      {
        Hold hold(conf->stRecordAll.hLock);
        result = OXE_MultiMedia_RecordSound(&conf->stRecordAll, &frame);
      }
      if (result != 0) CONF_LOG(OXE_LOG_ERR, ". RecordAll File Write err = 0x%x", result);
    }
  }
  CONF_LOG(OXE_LOG_INFO, "Call end: OXE_RecordAll_ThreadFunc");
  OXE_OS_Event_Set(conf->hRecordAllExit, 1);
  return nullptr;
}

OXE_ConfChannel* Channel(OXE_Conference* conf, uint32_t channel) {
  return channel < OXE_CONF_CHANNELS ? conf->apChannel[channel] : nullptr;
}

}  // namespace

OXE_Conference* OXE_Conf_Get(void) { return g_conf.load(); }

int32_t OXE_Conf_Create(void) {
  if (g_conf.load() != nullptr) return 0;
  OXE_Conference* conf = new (std::nothrow) OXE_Conference();
  if (conf == nullptr) return OXE_CONF_ERR_NOMEM;
  conf->iOutChannels = 1;
  conf->iOutBits = 16;
  conf->iLastPlayIndex = -1;
  bool ok = InitPlayCommon(&conf->stMicRecord) && InitPlayCommon(&conf->stRecordAll);
  for (OXE_PlayCommon& slot : conf->astSlot) ok = InitPlayCommon(&slot) && ok;
  conf->hChannelLock = OXE_OS_CriticalSection_Create();
  conf->hPlayIndexLock = OXE_OS_CriticalSection_Create();
  conf->hRecordAllExit = OXE_OS_Event_Create(0);
  ok = ok && conf->hChannelLock != nullptr && conf->hPlayIndexLock != nullptr &&
       conf->hRecordAllExit != nullptr &&
       OXE_PCMPool_Init(&conf->pstMicCheckPool, OXE_CONF_POOL_FRAMES, OXE_CONF_FRAME_BYTES) == 0 &&
       OXE_PCMPool_Init(&conf->pstRecordAllSendPool, OXE_CONF_POOL_FRAMES, OXE_CONF_FRAME_BYTES) == 0 &&
       OXE_PCMPool_Init(&conf->pstRecordAllSpeakerPool, OXE_CONF_POOL_FRAMES, OXE_CONF_FRAME_BYTES) == 0;
  if (!ok) {
    DestroyConference(conf);
    return OXE_CONF_ERR_NOMEM;
  }
  g_conf.store(conf);
  return 0;
}

void OXE_Conf_Destroy(void) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return;
  for (uint32_t id = 0; id < OXE_CONF_CHANNELS; ++id) OXE_Conf_UnRegChannel(id);
  if (FileOpen(conf->stMicRecord)) OXE_MultiMedia_StopPlayingFileCommon(&conf->stMicRecord);
  for (OXE_PlayCommon& slot : conf->astSlot) {
    if (FileOpen(slot)) OXE_MultiMedia_StopPlayingFileCommon(&slot);
  }
  OXE_StopRecordAllThread();
  if (FileOpen(conf->stRecordAll)) OXE_MultiMedia_StopPlayingFileCommon(&conf->stRecordAll);
  g_conf.store(nullptr);
  DestroyConference(conf);
}

int32_t OXE_Conference_GetHandle(void** handle) {
  OXE_Conference* conf = g_conf.load();
  if (handle != nullptr) *handle = conf;
  return conf != nullptr ? 0 : OXE_CONF_ERR_NO_MIXER;
}

int32_t OXE_Conf_RegChannel(uint32_t channel) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (channel >= OXE_CONF_CHANNELS) return OXE_CONF_ERR_PARAM;
  Hold hold(conf->hChannelLock);
  if (conf->apChannel[channel] != nullptr) return 0;
  OXE_ConfChannel* made = new (std::nothrow) OXE_ConfChannel();
  if (made == nullptr) return OXE_CONF_ERR_NOMEM;
  made->hLock = OXE_OS_CriticalSection_Create();
  if (made->hLock == nullptr) {
    delete made;
    return OXE_CONF_ERR_NOMEM;
  }
  made->fInputScale.store(1.0f);
  made->fPrevInputGain = 1.0f;
  made->fOutputScale.store(1.0f);
  made->fPrevOutputGain = 1.0f;
  conf->apChannel[channel] = made;
  return 0;
}

void OXE_Conf_UnRegChannel(uint32_t channel) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr || channel >= OXE_CONF_CHANNELS) return;
  CONF_LOG(OXE_LOG_INFO, "--> OXE_Conf_UnRegChannel(iChannel=%d)", static_cast<int32_t>(channel));
  {
    Hold hold(conf->hChannelLock);
    FreeChannel(conf->apChannel[channel]);
    conf->apChannel[channel] = nullptr;
  }
  CONF_LOG(OXE_LOG_INFO, "<-- OXE_Conf_UnRegChannel");
}

int32_t OXE_Conf_OutFreqSet(uint32_t channel, int32_t rate) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  {
    Hold channels(conf->hChannelLock);
    OXE_ConfChannel* ch = Channel(conf, channel);
    if (ch == nullptr) return OXE_CONF_ERR_PARAM;
    Hold hold(ch->hLock);
    ch->iSendRate.store(rate);
  }
  if (rate != conf->iConfOutRate.load()) {
    conf->iConfOutRate.store(rate);
    CONF_LOG(OXE_LOG_INFO, "OXE_Conf_OutFreqSet change %d\n", rate);
  }
  return 0;
}

// The channel's table entry stays put (and the channel alive) while the
// caller holds the table's lock to the end of its scope.
#define OXE_CONF_CHANNEL_OR_RETURN(ch, channel)                     \
  OXE_Conference* conf = g_conf.load();                             \
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;                \
  Hold channelsHeld(conf->hChannelLock);                            \
  OXE_ConfChannel* ch = Channel(conf, (channel));                   \
  if (ch == nullptr) return OXE_CONF_ERR_PARAM

int32_t OXE_Conf_SetPlayout(uint32_t channel, int32_t on) {
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  ch->iPlayout.store(on);
  return 0;
}

int32_t OXE_Conf_GetPlayout(uint32_t channel, int32_t* out) {
  if (out == nullptr) return OXE_CONF_ERR_PARAM;
  *out = 0;
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  *out = ch->iPlayout.load();
  return 0;
}

int32_t OXE_Conf_SetSend(uint32_t channel, int32_t on) {
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  ch->iSend.store(on);
  return 0;
}

int32_t OXE_Conf_SetOutputScale(uint32_t channel, float scale) {
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  ch->fOutputScale.store(scale);
  return 0;
}

int32_t OXE_Conf_SetInputScale(uint32_t channel, float scale) {
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  ch->fInputScale.store(scale);
  return 0;
}

int32_t OXE_Conf_GetInputScale(uint32_t channel, float* out) {
  if (out == nullptr) return OXE_CONF_ERR_PARAM;
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  *out = ch->fInputScale.load();
  return 0;
}

void OXE_Conf_SetMicCheck(int32_t on) {
  OXE_Conference* conf = g_conf.load();
  if (conf != nullptr) conf->ucMicCheck.store(on != 0 ? 1 : 0);
}

int32_t OXE_Conf_GetMicCheck(void) {
  OXE_Conference* conf = g_conf.load();
  return conf != nullptr ? conf->ucMicCheck.load() : 0;
}

int32_t OXE_Conf_Channel_Mix_Output(OXE_AudioFrame* frame) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (frame == nullptr || frame->psData == nullptr) return OXE_CONF_ERR_PARAM;
  const int32_t bytes = std::max(0, std::min(frame->iLength, OXE_CONF_FRAME_BYTES));
  memcpy(conf->asLocalSendFrame, frame->psData, static_cast<size_t>(bytes));
  conf->iSendConfRate.store(frame->iSampleRate);
  Hold hold(conf->stMicRecord.hLock);
  OXE_MultiMedia_RecordSound(&conf->stMicRecord, frame);
  return 0;
}

int32_t OXE_Conf_UpGetFrame(uint32_t channel, OXE_AudioFrame* out) {
  if (out == nullptr || out->psData == nullptr) return OXE_CONF_ERR_PARAM;
  OXE_CONF_CHANNEL_OR_RETURN(ch, channel);
  const int32_t send = ch->iSendRate.load();
  if (send == 0) {
    memset(out->psData, 0, kSilentSendRate / 50);
    out->iLength = kSilentSendRate / 50;
    out->iSampleRate = kSilentSendRate;
    out->iBitsPerSample = 16;
    out->iChannels = 1;
    return 0;
  }
  Hold hold(ch->hLock);
  const int32_t from = conf->iSendConfRate.load();
  const int32_t inSamples = SamplesOf(from);
  memset(ch->asSendFrame, 0, sizeof(ch->asSendFrame));
  memcpy(ch->asSendFrame, conf->asLocalSendFrame, static_cast<size_t>(inSamples) * 2);
  float used = ch->fInputScale.load();
  if (OXE_PCM_ApplyGain(ch->asSendFrame, inSamples, &used, used, ch->fPrevInputGain) == 0) {
    ch->fPrevInputGain = used;
  }
  const bool changed = from != ch->iSendSrcRate || send != ch->iSendDstRate;
  KeepResampler(&ch->pSendResampler, from, send, changed,
                "OXE_Conf_Up pcm_resample_create err %d Src ClockRate %d Dst ClockRate %d\n");
  ch->iSendSrcRate = from;
  ch->iSendDstRate = send;
  const int32_t outSamples = SamplesOf(send);
  if (ch->pSendResampler != nullptr) {
    pcm_resample_apply(ch->asSendFrame, out->psData, ch->pSendResampler);
  } else {
    memcpy(out->psData, ch->asSendFrame, static_cast<size_t>(outSamples) * 2);
  }
  out->iLength = outSamples * 2;
  out->iSampleRate = send;
  out->iBitsPerSample = 16;
  out->iChannels = 1;
  return 0;
}

int32_t OXE_ConfDown_PutFrame(uint32_t channel, const OXE_AudioFrame* frame, void* stream) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr || frame == nullptr || frame->psData == nullptr) return 0;
  Hold channels(conf->hChannelLock);
  OXE_ConfChannel* ch = Channel(conf, channel);
  if (ch == nullptr) return 0;
  const int32_t bytes = std::max(0, std::min(frame->iLength, OXE_CONF_FRAME_BYTES));
  memcpy(ch->asRecvFrame, frame->psData, static_cast<size_t>(bytes));
  ch->iRecvSrcRate = frame->iSampleRate;
  ch->iFrameTag = frame->iFrameStamp;
  ch->stSource.pStream = stream;
  return 0;
}

int32_t OXE_Conf_DownGetFrame(OXE_AudioFrame* out) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (out == nullptr || out->psData == nullptr) return OXE_CONF_ERR_PARAM;
  const int32_t rate = ComputeMixRate(conf);
  conf->iMixRate.store(rate);
  const int32_t samples = SamplesOf(rate);
  const int32_t bytes = samples * 2;
  // The files first: their end is told to the application, which may call
  // back into the mixer, so no lock of the mixer's is held then.
  const int16_t* fileList[OXE_CONF_PLAY_SLOTS];
  int32_t fileCount = 0;
  const bool filePlaying = OXE_Conf_IsFilePlaying() != 0;
  ServeFiles(conf, rate, fileList, &fileCount);
  const bool stampFrames = OXE_EngineLinks_Get()->pfnDelayMonitorIsEnabled() != 0;
  // The channels stay registered until the mix is out: the application's
  // thread registers and removes them while this render thread mixes.
  Hold channels(conf->hChannelLock);
  OXE_PCM_MixInput candidates[OXE_CONF_CHANNELS];
  OXE_PCM_MixInput all[OXE_CONF_CHANNELS];
  OXE_ConfChannel* owners[OXE_CONF_CHANNELS];
  int32_t candidateCount = 0;
  int32_t allCount = 0;
  bool silenced = false;
  for (OXE_ConfChannel* channel : conf->apChannel) {
    if (channel == nullptr) continue;
    const int32_t before = candidateCount;
    PrepareChannel(conf, channel, rate, &silenced, candidates, &candidateCount);
    if (candidateCount > before) owners[before] = channel;
    all[allCount].samples = channel->asRecvFrame;
    all[allCount].energy = static_cast<int32_t>(channel->stSource.uiEnergy);
    all[allCount].selected = 0;
    ++allCount;
  }
  conf->iPrevMixRate = rate;
  if (candidateCount > OXE_PCM_LOUDEST) {
    OXE_PCM_MixLoudest(samples, candidates, conf->aiAcc, candidateCount);
  } else {
    for (int32_t i = 0; i < candidateCount; ++i) candidates[i].selected = 1;
  }
  const int16_t* mixList[OXE_CONF_CHANNELS + 2];
  int32_t mixCount = 0;
  for (int32_t i = 0; i < candidateCount; ++i) {
    owners[i]->stSource.uiEnergy = static_cast<uint32_t>(candidates[i].energy);
    owners[i]->stSource.iSelected = candidates[i].selected;
    if (candidates[i].selected != 0) mixList[mixCount++] = candidates[i].samples;
  }
  if (FileOpen(conf->stRecordAll)) {
    if (!silenced) {
      if (mixCount > 0) {
        OXE_PCM_Mix(samples, mixList, conf->asRecordFrame, mixCount);
      } else {
        memset(conf->asRecordFrame, 0, sizeof(conf->asRecordFrame));
      }
    } else {
      // A locally silenced participant is still recorded: select among all.
      OXE_PCM_MixLoudest(samples, all, conf->aiAcc, allCount);
      const int16_t* recordList[OXE_CONF_CHANNELS];
      int32_t recordCount = 0;
      for (int32_t i = 0; i < allCount; ++i) {
        if (all[i].selected != 0) recordList[recordCount++] = all[i].samples;
      }
      if (recordCount > 0) {
        OXE_PCM_Mix(samples, recordList, conf->asRecordFrame, recordCount);
      } else {
        memset(conf->asRecordFrame, 0, sizeof(conf->asRecordFrame));
      }
    }
    OXE_AudioFrame record;
    memset(&record, 0, sizeof(record));
    record.psData = conf->asRecordFrame;
    record.iLength = bytes;
    record.iSampleRate = rate;
    record.iBitsPerSample = 16;
    record.iChannels = 1;
    if (OXE_PCMPool_Write(conf->pstRecordAllSpeakerPool, &record) != 0) {
      CONF_LOG(OXE_LOG_ERR, ". OXE_Conf_DownGetFrame, RecordAllPool OXE_PCMPool_Write failed, err = 0x%x",
               OXE_CONF_ERR_POOL_FULL);
    }
  }
  if (filePlaying) mixList[mixCount++] = conf->asFileMix;
  OXE_AudioFrame* check = nullptr;
  if (OXE_PCMPool_Read(conf->pstMicCheckPool, &check) == 0 && check != nullptr) {
    if (check->iLength >= bytes) mixList[mixCount++] = check->psData;
  }
  out->iChannels = conf->iOutChannels;
  out->iSampleRate = rate;
  out->iBitsPerSample = 16;
  out->iLength = bytes;
  if (mixCount == 0) {
    memset(out->psData, 0, static_cast<size_t>(bytes));
  } else {
    OXE_PCM_Mix(samples, mixList, out->psData, mixCount);
  }
  OXE_ConfChannel* first = conf->apChannel[0];
  if (first != nullptr && stampFrames) {
    out->iFrameStamp = first->iFrameTag;
  }
  if (check != nullptr) OXE_PCMPool_Release(check);
  for (OXE_ConfChannel* channel : conf->apChannel) {
    if (channel != nullptr) memset(channel->asRecvFrame, 0, static_cast<size_t>(bytes));
  }
  return 0;
}

int32_t OXE_Conf_GetMixFreq(int32_t* out) {
  OXE_Conference* conf = g_conf.load();
  const int32_t rate = conf != nullptr ? ComputeMixRate(conf) : kLowMixRate;
  if (out != nullptr) *out = rate;
  return 0;
}

int32_t OXE_Conf_IsFilePlaying(void) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return 0;
  for (const OXE_PlayCommon& slot : conf->astSlot) {
    if (SlotPlayingNow(slot)) return 1;
  }
  return 0;
}

int32_t OXE_Conf_PlayPCM_GetIndex(int32_t* index) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (index == nullptr) return OXE_CONF_ERR_PARAM;
  Hold hold(conf->hPlayIndexLock);
  const int32_t last = conf->iLastPlayIndex;
  int32_t found = kPlayIndexAll;
  for (int32_t i = last + 1; i < OXE_CONF_PLAY_SLOTS && found == kPlayIndexAll; ++i) {
    if (conf->aiPlayIndex[i] == OXE_PLAY_INDEX_FREE) found = i;
  }
  if (found == kPlayIndexAll && last >= 0) {
    for (int32_t i = 0; i <= last && found == kPlayIndexAll; ++i) {
      if (conf->aiPlayIndex[i] == OXE_PLAY_INDEX_FREE) found = i;
    }
  }
  if (found == kPlayIndexAll) {
    for (int32_t i = 0; i < last && found == kPlayIndexAll; ++i) {
      if (conf->aiPlayIndex[i] == OXE_PLAY_INDEX_FAILED) found = i;
    }
  }
  if (found != kPlayIndexAll) {
    conf->aiPlayIndex[found] = OXE_PLAY_INDEX_USED;
    conf->iLastPlayIndex = found;
  }
  *index = found;
  return 0;
}

int32_t OXE_Conf_PlayPCM_Index(int32_t index, const OXE_FileDesc* description,
                               const OXE_PlayParams* play) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (index < 0 || index >= OXE_CONF_PLAY_SLOTS) return OXE_CONF_ERR_PARAM;
  OXE_PlayCommon& slot = conf->astSlot[index];
  if (FileOpen(slot)) return OXE_CONF_ERR_PARAM;
  const int32_t result = OXE_MultiMedia_StartPlayingFileCommon(&slot, description, play);
  if (result != 0) {
    {
      Hold hold(conf->hPlayIndexLock);
      conf->aiPlayIndex[index] = OXE_PLAY_INDEX_FAILED;
    }
    CONF_LOG(OXE_LOG_ERR, "Index(%d)---StartPlayingFile fail", index);
  }
  return result;
}

int32_t OXE_Conf_StopPlayPCM(int32_t index) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  const int32_t first = index == kPlayIndexAll ? 0 : index;
  const int32_t last = index == kPlayIndexAll ? OXE_CONF_PLAY_SLOTS - 1 : index;
  if (first < 0 || last >= OXE_CONF_PLAY_SLOTS) return OXE_CONF_ERR_PARAM;
  for (int32_t i = first; i <= last; ++i) {
    {
      Hold slotHold(conf->astSlot[i].hLock);
      OXE_MultiMedia_StopPlayingFileCommon(&conf->astSlot[i]);
      conf->astSlot[i].iState = OXE_PLAY_STOPPED;
    }
    Hold hold(conf->hPlayIndexLock);
    conf->aiPlayIndex[i] = OXE_PLAY_INDEX_FREE;
  }
  return 0;
}

int32_t OXE_Conf_PutRecordAll(OXE_AudioFrame* frame) {
  OXE_Conference* conf = g_conf.load();
  if (frame == nullptr) return OXE_CONF_ERR_PARAM;
  if (conf == nullptr || !FileOpen(conf->stRecordAll)) return 0;
  if (OXE_PCMPool_Write(conf->pstRecordAllSendPool, frame) != 0) {
    CONF_LOG(OXE_LOG_ERR, ". OXE_PCMPool_Write failed, err = 0x%x", OXE_CONF_ERR_POOL_FULL);
    return OXE_CONF_ERR_POOL_FULL;
  }
  return 0;
}

int32_t OXE_StartRecordAllThread(void) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  Hold hold(conf->hChannelLock);
  if (conf->ucHasRecordAllThread != 0) {
    CONF_LOG(OXE_LOG_INFO, "Call end: OXE_StartRecordAllThread already Start");
    return 0;
  }
  conf->ucRecordAllRun.store(1);
  const int32_t priority = sched_get_priority_max(SCHED_RR) / 2;
  if (OXE_OS_Thread_Create(RecordAllThread, conf, priority, &conf->hRecordAllThread) != 1) {
    conf->ucRecordAllRun.store(0);
    return -1;
  }
  conf->ucHasRecordAllThread = 1;
  return 0;
}

int32_t OXE_StopRecordAllThread(void) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  CONF_LOG(OXE_LOG_INFO, "Call beg: OXE_StopRecordAllThread");
  Hold hold(conf->hChannelLock);
  conf->ucRecordAllRun.store(0);
  if (conf->ucHasRecordAllThread != 0) {
    uint32_t state = 0;
    OXE_OS_Event_TimedWait(conf->hRecordAllExit, &state, 0, kRecordAllStopWaitMs);
    // The thread has signalled (or is about to end): reclaim it.
    OXE_OS_Thread_Join(conf->hRecordAllThread);
    conf->ucHasRecordAllThread = 0;
  }
  CONF_LOG(OXE_LOG_INFO, "Call end: OXE_StopRecordAllThread");
  return 0;
}

int32_t OXE_RecordGetFrameRegister(void* function) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) {
    CONF_LOG(OXE_LOG_ERR, "module conf is not created");
    return OXE_CONF_ERR_NOT_CREATED;
  }
  conf->pfnRecordGetFrame = function;
  return 0;
}

int32_t OXE_Conf_PutMicCheckFrame(OXE_AudioFrame* frame) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr) return OXE_CONF_ERR_NO_MIXER;
  if (frame == nullptr) return OXE_CONF_ERR_PARAM;
  return OXE_PCMPool_Write(conf->pstMicCheckPool, frame) == 0 ? 0 : OXE_CONF_ERR_POOL_FULL;
}

int32_t OXE_Conf_GetUpMixOutput(int16_t** data, int32_t* rate) {
  OXE_Conference* conf = g_conf.load();
  if (data != nullptr) *data = conf != nullptr ? conf->asLocalSendFrame : nullptr;
  if (rate != nullptr) *rate = conf != nullptr ? conf->iSendConfRate.load() : 0;
  return conf != nullptr ? 0 : OXE_CONF_ERR_NO_MIXER;
}

int32_t OXE_Conf_GetChannelPlayoutStatus(uint32_t channel) {
  int32_t on = 0;
  OXE_Conf_GetPlayout(channel, &on);
  return on;
}

int32_t OXE_Conf_GetLocalPlayStatus(int32_t slot) {
  OXE_Conference* conf = g_conf.load();
  if (conf == nullptr || slot < 0 || slot >= OXE_CONF_PLAY_SLOTS) return 0;
  return SlotPlayingNow(conf->astSlot[slot]) ? 1 : 0;
}

int32_t OXE_Conf_GetMicCheckStatus(void) { return OXE_Conf_GetMicCheck(); }

int32_t OXE_Conf_GetMicRecordStatus(void) {
  OXE_Conference* conf = g_conf.load();
  return conf != nullptr && FileOpen(conf->stMicRecord) ? 1 : 0;
}

OXE_PlayCommon* OXE_Conf_GetRecordAllContext(void) {
  OXE_Conference* conf = g_conf.load();
  return conf != nullptr ? &conf->stRecordAll : nullptr;
}

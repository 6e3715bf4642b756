/*
 * Drives playback from both ends: one path pulls decoded frames out of the listening channels,
 * mixes and processes them, while another feeds received packet records into the channels'
 * streams. The two paths hold different mutexes, so the no-packet counters they share are atomics:
 * the pull counts them up and an accepted packet clears them. A third path counts network arrivals
 * per channel; a distribution that gets through clears those counts, so a high count means packets
 * arrive but are not distributed. External render mode adds two threads joined by a frame pool,
 * one pulling frames into it and one handing them to the registered callback. Its shutdown has to
 * join both threads before it destroys the events and the pool they use.
 */
#include "audio_engine/engine/oxe_render_pull.h"

#include <pthread.h>
#include <sched.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr int32_t kPullMs = 10;
constexpr int32_t kLocalPlaySlots = 5;
constexpr int32_t kDelayPointMix = 11;
constexpr int32_t kDelayPointChain = 12;
constexpr int32_t kDefaultRate = 16000;
// 10 ms at the default rate in mono 16-bit: 16000 / 100 = 160 samples of 2 bytes.
constexpr int32_t kDefaultMixBytes = 320;
constexpr uint32_t kMixErrLogEvery = 500;
constexpr int32_t kLogLevelPlayErr = 10;

// Filled by field name, like the engine's neighbour table.
OXE_RenderLinks MakeDefaultRenderLinks() {
  OXE_RenderLinks links{};
  links.pfnConfDownPutFrame = OXE_ConfDown_PutFrame;
  links.pfnConfDownGetFrame = OXE_Conf_DownGetFrame;
  links.pfnAudioVQEDown = OXE_Audio_VQEDown;
  links.pfnAudioGetDownVqmSwitch = OXE_Audio_IsDownVqmEnabled;
  links.pfnVqmMeasureDownLevel = OXE_VQM_MeasureDownLevel;
  return links;
}

// Built on the first call; the function-local static makes that first use thread-safe and keeps
// the address stable, so callers may hold the pointer.
const OXE_RenderLinks& DefaultRenderLinks() {
  static const OXE_RenderLinks links = MakeDefaultRenderLinks();
  return links;
}

// Null selects the default table.
std::atomic<const OXE_RenderLinks*> g_renderLinks{nullptr};
// Has to be set before the first pull: RaiseRenderThread marks itself done even when it skips, so
// clearing this later does not bring the raise back.
std::atomic<int32_t> g_skipRaise{0};
std::atomic<bool> g_raised{false};

// Fixed buffers of the render pull (render mutex held while in use).
int16_t g_mixed[OXE_RENDER_BUFFER_BYTES / 2];
int16_t g_decoded[OXE_RENDER_BUFFER_BYTES / 2];
int16_t g_processed[OXE_RENDER_BUFFER_BYTES / 2];
// A plain integer is enough because PullChannel runs with the render mutex held.
uint32_t g_putFailures = 0;

// Gives the calling thread round-robin real-time scheduling, once per process: the exchange lets
// the first caller through and turns later ones away. A refused request is logged and the pull
// goes on under the old policy.
void RaiseRenderThread() {
  if (g_raised.exchange(true) || g_skipRaise.load() != 0) {
    return;
  }
  sched_param param;
  memset(&param, 0, sizeof(param));
  param.sched_priority = OXE_OS_ClampPriority(SCHED_RR, OXE_RENDER_THREAD_PRIORITY);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "render thread keeps its scheduling policy");
  }
}

// Decides whether a pull has anything to do. A channel counts when it listens or when the mixer
// link reports its playout status as 1; otherwise one active local playback slot is enough. The
// render mutex is held by the caller.
bool AnyPlaybackWanted(const OXE_EngineLinks* links) {
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    OXE_Channel* channel = nullptr;
    if (OXE_EngineRun_GetChannel(&channel, id) == 0 &&
        (channel->uiListenState.load() == 1 || links->pfnConfGetChannelPlayoutStatus(id) == 1)) {
      return true;
    }
  }
  for (int32_t slot = 0; slot < kLocalPlaySlots; ++slot) {
    if (links->pfnConfGetLocalPlayStatus(slot) == 1) {
      return true;
    }
  }
  return false;
}

// Thins out the warnings as an outage grows: every value up to 10 s, even seconds up to 100 s,
// then multiples of 5. So 11 is skipped, 12 warns, 101 is skipped and 105 warns.
bool ShouldWarn(int32_t seconds) {
  if (seconds <= 10) return true;
  if (seconds <= 100) return seconds % 2 == 0;
  return seconds % 5 == 0;
}

// Tracks how long a channel has gone without packets, measured in pulls of 10 ms rather than by a
// clock. It must run once per pull of the channel, or the times no longer match real time.
void PacketTimeoutProcess(OXE_Channel* channel) {
  const int32_t elapsed = (channel->iNoPacketPullCount.fetch_add(1) + 1) * kPullMs;
  // The comparison is strict: the 50th empty pull gives 500 ms and still plays, the 51st gives 510
  // ms and sets the flag.
  if (elapsed > OXE_NOPACKET_SILENCE_MS) {
    channel->ucTimedOut.store(1);
  }
  // Each time the threshold is passed, the elapsed time moves into the running total and the pull
  // count restarts. With a threshold of 2000, pull 201 adds 2010 ms and reports 2 seconds. The
  // flag ucTimedOut is left set, so the channel stays silent across the restart.
  if (elapsed > channel->iNoPacketThreshold) {
    // Summed in 64 bits and capped at INT32_MAX, so a very long outage cannot wrap the total to a
    // negative time.
    const int64_t total = static_cast<int64_t>(channel->iNoPacketTime.load()) + elapsed;
    const int32_t saturated = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    channel->iNoPacketTime.store(saturated);
    const int32_t seconds = saturated / 1000;
    if (ShouldWarn(seconds)) {
      OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "OXE_EngineRun_PakcetTimeoutProcess",
                 "WARNING:Channel: %u,Failed to Receive RTP Packet Over %d MilliSecond, Total Time: "
                 "%u Second",
                 channel->uiId, channel->iNoPacketThreshold, static_cast<uint32_t>(seconds));
    }
    channel->iNoPacketPullCount.store(0);
  }
  // Packets still waiting in the stream end the outage as well. This comes last so that it
  // overrides a flag set a few lines earlier, and the current pull is then not silenced.
  if (OXE_Stream_GetBufferedPackets(channel->pStream) > 0) {
    channel->iNoPacketPullCount.store(0);
    channel->iNoPacketTime.store(0);
    channel->ucTimedOut.store(0);
  }
}

// Moves one frame of a channel from its stream to the mixer. The buffer g_decoded is shared by all
// channels, so the frame must be handed over before the next channel is pulled; the render mutex
// guards it.
void PullChannel(OXE_Channel* channel, const OXE_RenderLinks* render) {
  PacketTimeoutProcess(channel);
  memset(g_decoded, 0, sizeof(g_decoded));
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = g_decoded;
  uint64_t sender = 0;
  const int32_t result = OXE_Stream_GetFrame(channel->pStream, &frame, &sender);
  if (result != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
            "Error In OXE_ChannelDownSchedule, OXE_Stream_GetFrame Error channel %u 0x%x", channel->uiId,
            result);
    // The channel adds nothing to this period's mix; the remaining channels are still pulled.
    return;
  }
  // The stream is read even during an outage and its samples are then overwritten with zeros. The
  // mixer still gets a frame for the channel, and the level measurement below sees the silence
  // too.
  if (channel->ucTimedOut.load() != 0) {
    std::fill_n(g_decoded, OXE_PCM_FRAME_BYTES / 2, static_cast<int16_t>(0));
  }
  if (render->pfnAudioGetDownVqmSwitch() != 0) {
    render->pfnVqmMeasureDownLevel(channel->uiId, &frame);
  }
  const int32_t put = render->pfnConfDownPutFrame(channel->uiId, &frame, channel->pStream);
  // The counter advances on failures alone, because the right side is not evaluated for a zero
  // result. Failures 1, 501, 1001 and so on are logged, counted over all channels together.
  if (put != 0 && g_putFailures++ % kMixErrLogEvery == 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
            "Error In OXE_ChannelDownSchedule, OXE_ConfDown_PutFrame Error 0x%x", put);
  }
}

// ---- play-data callbacks and external render mode ----

constexpr int32_t kExtPoolFrames = 20;
constexpr int32_t kExtFrameBytes = 960;
constexpr uint32_t kExtWaitMs = 21;
constexpr uint32_t kExtWakeGapMs = 9;
constexpr int32_t kExtMaxPulls = 20;
constexpr int32_t kExtDefaultPulls = 2;
constexpr int32_t kJbCountMask = 0x7F;
constexpr uint32_t kExtRenderLogEvery = 1000;
constexpr int32_t kExtThreadPriority = 40;
constexpr int32_t kPlayDataKindExternal = 1;

struct PlayDataSlot {
  OXE_PlayDataCallBack callback;
  void* user;
};

// State shared by the two external render threads. The pull thread fills `frame` and copies it
// into the pool; the callback thread reads the pool. The has...Thread flags say whether a handle
// can be joined, while the ...Running flags ask the loops to end.
struct ExternalRender {
  OXE_PCMPool* pool = nullptr;
  OXE_OS_Event* pullEvent = nullptr;  // wakes the get-play-data thread
  OXE_OS_Event* dataEvent = nullptr;  // wakes the play-data-callback thread
  std::atomic<bool> pullRunning{false};
  std::atomic<bool> dataRunning{false};
  OXE_OS_ThreadHandle pullThread{};
  OXE_OS_ThreadHandle dataThread{};
  bool hasPullThread = false;
  bool hasDataThread = false;
  int16_t frame[kExtFrameBytes / 2];
  int32_t rate = 0;
  int32_t channels = 1;
  int32_t length = 0;
  std::atomic<uint32_t> renderCount{0};
  std::atomic<uint32_t> lastPacketTime{0};
};

PlayDataSlot g_playData[OXE_PLAY_DATA_KINDS];
ExternalRender g_ext;

// Wakes the pull thread when a packet follows the previous one by more than 9 ms. The time is
// stored for each packet, not for each wake: with packets at 100, 105 and 115 ms, the second (gap
// 5) does not wake it and the third (gap 10) does. The unsigned difference stays right when the
// tick counter wraps.
void WakeExternalRender() {
  const uint32_t now = OXE_OS_GetTickMs();
  const uint32_t previous = g_ext.lastPacketTime.exchange(now);
  if (OXE_AudDev_IsRdrRunning() != 0 && g_ext.pullEvent != nullptr && now - previous > kExtWakeGapMs) {
    OXE_OS_Event_Set(g_ext.pullEvent, 1);
  }
}

// Tells the pull thread whether there is something to render without network packets. Here a
// non-zero slot status counts, whereas AnyPlaybackWanted accepts 1 alone.
bool LocalPlaybackOrMicCheck() {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  for (int32_t slot = 0; slot < kLocalPlaySlots; ++slot) {
    if (links->pfnConfGetLocalPlayStatus(slot) != 0) return true;
  }
  return links->pfnConfGetMicCheckStatus() != 0;
}

// Producer of external render mode. It wakes on the event or after 21 ms, pulls a batch of frames
// sized by the fullest jitter buffer, writes them to the pool and then signals the callback thread
// once.
void* ExternalGetPlayDataThread(void*) {
  OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "OXE_External_GetPlayData_ThreadFunc");
  while (g_ext.pullRunning.load()) {
    uint32_t state = 0;
    const int32_t timedOut = OXE_OS_Event_TimedWait(g_ext.pullEvent, &state, 0, kExtWaitMs);
    // Shutdown clears the flag and then sets the event, so the flag is tested again here to leave
    // before another batch is pulled.
    if (!g_ext.pullRunning.load()) break;
    // A timeout means no wake from the network side, so a batch is pulled just for local playback
    // or a microphone check.
    if (timedOut == 1 && !LocalPlaybackOrMicCheck()) continue;
    // Keeps the low 7 bits of the packet count, then takes two pulls per packet: 0 packets give 2
    // pulls, 3 give 6, and 15 would give 30 but are held to 20, the number of frames in the pool.
    const int32_t packets = OXE_EngineRun_MaxJbPackets() & kJbCountMask;
    int32_t pulls = packets == 0 ? kExtDefaultPulls : 2 * packets;
    if (pulls > kExtMaxPulls) pulls = kExtMaxPulls;
    for (int32_t i = 0; i < pulls; ++i) {
      // Described afresh for each pull, since the render function gets a writable frame and may
      // change its length and format.
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = g_ext.frame;
      frame.iLength = g_ext.length;
      frame.iSampleRate = g_ext.rate;
      frame.iBitsPerSample = 16;
      frame.iChannels = g_ext.channels;
      if (OXE_EngineLinks_Get()->pfnGetRenderFrame(&frame) != 0) {
        OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_DETAIL,
                "OXE_External_GetPlayData_ThreadFunc Failed to call OXE_Audio_GetFrame().");
        // One failed pull does not end the batch; the next one is still tried.
        continue;
      }
      if (OXE_PCMPool_Write(g_ext.pool, &frame) != 0) {
        OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_DETAIL,
                "OXE_External_GetPlayData_ThreadFunc OXE_PCMPool_Write fail.");
      }
    }
    OXE_OS_Event_Set(g_ext.dataEvent, 1);
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "OXE_GetPlayData_ThreadFunc thread exit.");
  return nullptr;
}

// Consumer of external render mode. It drains the pool frame by frame and sleeps when the pool is
// empty. The wait has no timeout, so both a finished batch and shutdown must set dataEvent, or the
// thread would not wake. Frames still in the pool when the flag is cleared are not delivered.
void* ExternalPlayDataThread(void*) {
  OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "OXE_External_PlayDataCB_ThreadFunc");
  while (g_ext.dataRunning.load()) {
    OXE_AudioFrame* frame = nullptr;
    if (OXE_PCMPool_Read(g_ext.pool, &frame) != 0 || frame == nullptr) {
      uint32_t state = 0;
      OXE_OS_Event_Wait(g_ext.dataEvent, &state, 0);
      continue;
    }
    // Counts frames taken from the pool, whether or not a callback is registered for the external
    // kind.
    const uint32_t count = g_ext.renderCount.fetch_add(1) + 1;
    if (count % kExtRenderLogEvery == 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Ext Render Times %u", count);
    }
    OXE_EngineRun_CallPlayData(kPlayDataKindExternal, frame);
    // The frame goes back to the pool as soon as the callback returns, so a callback that needs
    // the samples later has to copy them.
    OXE_PCMPool_Release(frame);
  }
  return nullptr;
}

}  // namespace

const OXE_RenderLinks* OXE_RenderLinks_Default(void) { return &DefaultRenderLinks(); }

void OXE_RenderLinks_Set(const OXE_RenderLinks* links) { g_renderLinks.store(links); }

void OXE_RenderPull_SetSkipPriorityRaise(int32_t skip) { g_skipRaise.store(skip); }

// Runs one 10 ms period: checks, channel pulls, mix, processing chain, copy to the caller. The
// render mutex covers all use of the fixed buffers from the pulls to the copy, and each exit after
// it is entered has to leave it.
int32_t OXE_EngineRun_GetFrame_New(OXE_AudioFrame* frame) {
  memset(g_mixed, 0, sizeof(g_mixed));
  RaiseRenderThread();
  OXE_OS_CriticalSection* renderMutex = OXE_EngineRun_GetRenderMutex();
  if (renderMutex == nullptr || frame == nullptr || frame->psData == nullptr) {
    return OXE_ENGINERUN_ERR_NOT_READY;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  const OXE_RenderLinks* render = g_renderLinks.load();
  if (render == nullptr) {
    render = &DefaultRenderLinks();
  }
  OXE_OS_CriticalSection_Enter(renderMutex);
  if (!AnyPlaybackWanted(links)) {
    OXE_OS_CriticalSection_Leave(renderMutex);
    return OXE_ENGINERUN_ERR_NO_POOL;
  }
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    OXE_Channel* channel = nullptr;
    // Stricter than the check above: a channel that passed by its playout status alone keeps the
    // pull going but is not read from its stream.
    if (OXE_EngineRun_GetChannel(&channel, id) == 0 && channel->uiListenState.load() == 1) {
      PullChannel(channel, render);
    }
  }
  OXE_AudioFrame mix;
  memset(&mix, 0, sizeof(mix));
  mix.psData = g_mixed;
  // A starting description for the mixer to replace. If the mixer leaves it alone, the period is
  // 320 bytes of 16 kHz mono.
  mix.iLength = kDefaultMixBytes;
  mix.iSampleRate = kDefaultRate;
  mix.iBitsPerSample = 16;
  mix.iChannels = 1;
  // A failed mix is replaced by silence and the period carries on, so the caller still gets a
  // frame and a result of 0.
  if (render->pfnConfDownGetFrame(&mix) != 0) {
    memset(g_mixed, 0, sizeof(g_mixed));
  }
  links->pfnDelayMonitorPoint(kDelayPointMix, mix.iFrameStamp);
  // Copies the mix's length and format so that the output is described even where the chain leaves
  // fields alone; the separate sample buffer keeps input and output from overlapping.
  OXE_AudioFrame processed = mix;
  processed.psData = g_processed;
  render->pfnAudioVQEDown(&mix, &processed);
  links->pfnDelayMonitorPoint(kDelayPointChain, processed.iFrameStamp);
  int32_t bytes = processed.iLength;
  // Bounds the copy by the size of g_processed. The caller's iLength is not consulted, so its
  // buffer must always have room for the full 1920 bytes.
  if (bytes < 0 || bytes > OXE_RENDER_BUFFER_BYTES) {
    bytes = OXE_RENDER_BUFFER_BYTES;
  }
  memcpy(frame->psData, g_processed, static_cast<size_t>(bytes));
  frame->iLength = bytes;
  frame->iSampleRate = processed.iSampleRate;
  frame->iBitsPerSample = processed.iBitsPerSample;
  frame->iChannels = processed.iChannels;
  OXE_OS_CriticalSection_Leave(renderMutex);
  // Called after the render mutex is released, so the procedure does not hold up other users of
  // the render state.
  OXE_EngineRun_CallNetateProc();
  return 0;
}

// Copies the new record in through the transport, then takes one packet from the pool and routes
// it. That packet need not be the one just copied. Once the copy has succeeded the result is 0,
// even if taking or storing a packet fails; such failures are only logged.
int32_t OXE_RecvPktDistribute(uint32_t id, const void* packet, uint32_t size, int32_t kind) {
  OXE_OS_CriticalSection* recvMutex = OXE_EngineRun_GetRecvMutex();
  if (recvMutex == nullptr) {
    return OXE_ENGINERUN_ERR_CHANNEL_EMPTY;
  }
  OXE_OS_CriticalSection_Enter(recvMutex);
  OXE_Channel* channel = nullptr;
  if (OXE_EngineRun_GetChannel(&channel, id) != 0) {
    OXE_OS_CriticalSection_Leave(recvMutex);
    return OXE_ENGINERUN_ERR_CHANNEL_EMPTY;
  }
  const int32_t copied = oxe_engine::OXE_Transport_DataRecvEX(
      static_cast<OXE_Transport*>(channel->pTransport), packet, size, kind != 0 ? 1 : 0);
  if (copied != 0) {
    OXE_OS_CriticalSection_Leave(recvMutex);
    return copied;
  }
  OXE_Packet* received = nullptr;
  const int32_t got = OXE_PacketPool_GetPack(channel->pstRecvPool, &received);
  if (got != 0 || received == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
            "Error In OXE_RecvPktDistributeEx, OXE_PacketPool_GetPack error 0x%x", got);
  } else if (channel->uiListenState.load() != 1) {
    // A channel that does not listen still has its packet taken out and returned, so records do
    // not pile up in its pool.
    OXE_PacketPool_ReleasePack(received);
  } else if (received->enPackType != OXE_PACK_RTP) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "Error In OXE_RecvPktDistribute, enPackType is not RTP %d",
            static_cast<int32_t>(received->enPackType));
    OXE_PacketPool_ReleasePack(received);
  } else {
    // Ends the outage counted by PacketTimeoutProcess. The pull may be changing the same fields
    // under the other mutex, which is why they are atomics; the exchange makes the "again" message
    // appear once per outage.
    channel->iNoPacketPullCount.store(0);
    channel->iNoPacketTime.store(0);
    if (channel->ucTimedOut.exchange(0) != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Recv RTP again channel %d", static_cast<int32_t>(id));
    }
    const int32_t waiting = OXE_PacketPool_GetDataCount(channel->pstRecvPool);
    if (waiting > 0 && static_cast<uint32_t>(waiting) > channel->uiRecvPoolHighMark) {
      channel->uiRecvPoolHighMark = static_cast<uint32_t>(waiting);
    }
    const int32_t put = OXE_Stream_PutPacket(channel->pStream, received);
    if (put != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "Error In OXE_RecvPktDistribute, OXE_Stream_PutPacket error 0x%x", put);
    }
    const uint32_t now = OXE_OS_GetTickMs();
    // Zero means that no period has started, so a tick of 0 is stored as 1. The first packet just
    // starts the period; statistics are computed by the first packet at least 5000 ms later, which
    // starts the next one.
    if (channel->uiLastJitterStatTime == 0) {
      channel->uiLastJitterStatTime = now == 0 ? 1 : now;
    } else if (now - channel->uiLastJitterStatTime >= OXE_JITTER_STAT_PERIOD_MS) {
      channel->uiLastJitterStatTime = now == 0 ? 1 : now;
      OXE_Stream_ComputeStat(channel->pStream);
    }
  }
  // Clears the arrival counts of all channels, not just this one: a single distribution that gets
  // here shows that the path is moving.
  for (uint32_t other = 0; other < OXE_MAX_CHANNEL_NUM; ++other) {
    OXE_Channel* any = nullptr;
    if (OXE_EngineRun_GetChannel(&any, other) == 0) {
      any->uiNetPacketCount.store(0);
    }
  }
  OXE_OS_CriticalSection_Leave(recvMutex);
  // Reports the playout device as running. The receive mutex is already released, so the report
  // cannot block the distribution's lock.
  OXE_EngineLinks_Get()->pfnDeviceNotifyErrCodeReport(OXE_NTF_DEV_PLAYOUT, 0);
  return 0;
}

// Counts arrivals since the last distribution and acts from the 100th on. Notices come at 100,
// 125, 150 and so on; a restart is asked for at 250, 500 and further multiples, provided the
// render device is running. An empty slot leaves the count at 0 and ends the call early. The links
// are called without the receive mutex.
void OXE_EngineRun_NetworkPacketRecv(uint32_t id, int32_t kind) {
  if (kind == OXE_PACK_RTCP) {
    return;
  }
  WakeExternalRender();
  OXE_OS_CriticalSection* recvMutex = OXE_EngineRun_GetRecvMutex();
  if (recvMutex == nullptr) {
    return;
  }
  OXE_OS_CriticalSection_Enter(recvMutex);
  OXE_Channel* channel = nullptr;
  uint32_t count = 0;
  if (OXE_EngineRun_GetChannel(&channel, id) == 0) {
    count = channel->uiNetPacketCount.fetch_add(1) + 1;
  }
  OXE_OS_CriticalSection_Leave(recvMutex);
  if (count < OXE_NETPKT_STALL_COUNT) {
    return;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  if (count % OXE_NETPKT_NOTIFY_EVERY == 0) {
    links->pfnNotify(OXE_NOTIFY_PLAY_STALL, nullptr);
    OXE_LOG(OXE_LOG_MEDIAENGINE, kLogLevelPlayErr, "play err, uiRecvPktErrCount=%d",
            static_cast<int32_t>(count));
  }
  const int32_t restart =
      (count % OXE_NETPKT_RESTART_EVERY == 0 && links->pfnAudDevIsRunning(OXE_DEV_RENDER) != 0) ? 1 : 0;
  // Called for each counted packet from the 100th on, mostly with 0; the argument is 1 just on the
  // restart counts.
  OXE_EngineRun_RestartIosDevice(OXE_DEV_RENDER, restart);
  // During an interruption the count starts over, so it does not climb to the restart count of
  // 250. The channel is looked up again because the slot may have changed while the mutex was
  // released.
  if (links->pfnIosIsInterrupted() != 0) {
    OXE_OS_CriticalSection_Enter(recvMutex);
    if (OXE_EngineRun_GetChannel(&channel, id) == 0) {
      channel->uiNetPacketCount.store(0);
    }
    OXE_OS_CriticalSection_Leave(recvMutex);
  }
}

int32_t OXE_EngineRun_SetPlayDataCallBack(int32_t kind, OXE_PlayDataCallBack callback, void* user) {
  OXE_OS_CriticalSection* mutex = OXE_EngineRun_GetPlayDataMutex();
  if (kind < 0 || kind >= OXE_PLAY_DATA_KINDS || mutex == nullptr) return -1;
  // Callback and user pointer change together under the mutex, so a call never sees one from the
  // old registration and one from the new. A null callback turns the kind off.
  OXE_OS_CriticalSection_Enter(mutex);
  g_playData[kind].callback = callback;
  g_playData[kind].user = user;
  OXE_OS_CriticalSection_Leave(mutex);
  return 0;
}

// The mutex stays held while the callback runs, so another thread replacing the callback waits
// until the running call is over. A slow callback therefore also delays registration and the other
// kinds. The record lives on the stack and is valid during the call alone.
void OXE_EngineRun_CallPlayData(int32_t kind, const OXE_AudioFrame* frame) {
  OXE_OS_CriticalSection* mutex = OXE_EngineRun_GetPlayDataMutex();
  if (kind < 0 || kind >= OXE_PLAY_DATA_KINDS || mutex == nullptr || frame == nullptr) return;
  OXE_OS_CriticalSection_Enter(mutex);
  const PlayDataSlot slot = g_playData[kind];
  if (slot.callback != nullptr) {
    OXE_PlayData data;
    memset(&data, 0, sizeof(data));
    data.iKind = kind;
    data.pUser = slot.user;
    // Samples in 10 ms: 48000 gives 480, whatever the channel count.
    data.iSamplesPerChannel = frame->iSampleRate / 100;
    data.psData = frame->psData;
    data.iLength = frame->iLength;
    data.iSampleRate = frame->iSampleRate;
    data.iBitsPerSample = frame->iBitsPerSample;
    data.iChannels = frame->iChannels;
    slot.callback(&data);
  }
  OXE_OS_CriticalSection_Leave(mutex);
}

int32_t OXE_EngineRun_External_InitCapture(void) { return 0; }

// Can be called again while running: the pool, events and threads that exist are kept, and just
// the frame format is replaced. The events come before the threads because the thread loops wait
// on them.
int32_t OXE_EngineRun_External_InitRender(int32_t rate, int32_t channels) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "OXE_EngineRun_External_InitRender iSampleRate=%d,iChannels=%d",
          rate, channels);
  if (g_ext.pool != nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "need not init pOutputDataPool again");
  } else if (OXE_PCMPool_Init(&g_ext.pool, kExtPoolFrames, kExtFrameBytes) != 0) {
    g_ext.pool = nullptr;
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
            ". OXE_EngineRun_CreateExternalThread, output pool failed, err = 0x%x", 8215);
  }
  if (g_ext.pullEvent == nullptr) g_ext.pullEvent = OXE_OS_Event_Create(0);
  if (g_ext.dataEvent == nullptr) g_ext.dataEvent = OXE_OS_Event_Create(0);
  if (g_ext.pullEvent == nullptr || g_ext.dataEvent == nullptr) {
    OXE_EngineRun_Delete();
    return OXE_ENGINERUN_ERR_EVENT;
  }
  // A frame never exceeds what the pool and the render pull hold.
  const int32_t safeChannels = channels < 1 ? 1 : (channels > 2 ? 2 : channels);
  // Bytes in 10 ms of 16-bit samples: rate / 100 samples times 2 bytes is rate / 50 per channel.
  // 16000 in mono gives 320, and 48000 in mono gives 960, exactly the limit.
  int32_t length = safeChannels * rate / 50;
  if (length < 0 || length > kExtFrameBytes) length = kExtFrameBytes;
  g_ext.rate = rate;
  g_ext.channels = safeChannels;
  g_ext.length = length;
  // Set before the threads are created, since each loop tests its flag on entry and would
  // otherwise end at once.
  g_ext.pullRunning.store(true);
  g_ext.dataRunning.store(true);
  if (!g_ext.hasPullThread) {
    // Thread creation reports success as 1, unlike the calls here that return 0.
    if (OXE_OS_Thread_Create(ExternalGetPlayDataThread, nullptr, kExtThreadPriority, &g_ext.pullThread) != 1) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "create OXE_External_GetPlayData_ThreadFunc failed!");
      OXE_EngineRun_Delete();
      return OXE_ENGINERUN_ERR_THREAD;
    }
    g_ext.hasPullThread = true;
  }
  if (!g_ext.hasDataThread) {
    if (OXE_OS_Thread_Create(ExternalPlayDataThread, nullptr, kExtThreadPriority, &g_ext.dataThread) != 1) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "create OXE_External_PlayDataCB_ThreadFunc failed!");
      OXE_EngineRun_Delete();
      return OXE_ENGINERUN_ERR_THREAD;
    }
    g_ext.hasDataThread = true;
  }
  return 0;
}

// The order matters: clear both flags, wake and join each thread, then destroy what they used. The
// producer is joined first, so nothing writes to the pool while the consumer is being stopped.
int32_t OXE_EngineRun_External_Shutdown_Render(void) {
  g_ext.pullRunning.store(false);
  g_ext.dataRunning.store(false);
  if (g_ext.hasPullThread) {
    OXE_OS_Event_Set(g_ext.pullEvent, 1);
    OXE_OS_Thread_Join(g_ext.pullThread);
    g_ext.hasPullThread = false;
  }
  if (g_ext.hasDataThread) {
    OXE_OS_Event_Set(g_ext.dataEvent, 1);
    OXE_OS_Thread_Join(g_ext.dataThread);
    g_ext.hasDataThread = false;
  }
  OXE_OS_Event_Destroy(g_ext.pullEvent);
  OXE_OS_Event_Destroy(g_ext.dataEvent);
  // Null pointers let a later OXE_EngineRun_External_InitRender create new events and a new pool
  // instead of reusing destroyed ones.
  g_ext.pullEvent = nullptr;
  g_ext.dataEvent = nullptr;
  OXE_PCMPool_Destroy(g_ext.pool);
  g_ext.pool = nullptr;
  return 0;
}

uint32_t OXE_EngineRun_GetExtRenderCount(void) { return g_ext.renderCount.load(); }

// Sizes the batch of the external pull thread. Empty slots are passed over, and the result is 0
// when no channel has packets waiting.
int32_t OXE_EngineRun_MaxJbPackets(void) {
  int32_t best = 0;
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    OXE_Channel* channel = nullptr;
    if (OXE_EngineRun_GetChannel(&channel, id) == 0) {
      const int32_t packets = OXE_Stream_GetBufferedPackets(channel->pStream);
      if (packets > best) best = packets;
    }
  }
  return best;
}

/*
 * Runs the engine's two worker threads and the channel table they share. Captured PCM enters
 * through OXE_EngineRun_PutFrame into a pool and wakes the process thread, which takes it through
 * the processing chain and the mixer into OXE_ChannelUpProcess for the channels that take capture.
 * Packets made there go into the channel's send pool and wake the send thread, which hands them to
 * the transport. The state lives in g_run: slots are atomic pointers, and the locks that a
 * deletion passes through keep a channel alive while a thread uses it. OXE_EngineRun_Create must
 * succeed before a channel can be created, and OXE_EngineRun_Delete joins both threads before it
 * frees what they use.
 */
#include "audio_engine/engine/oxe_engine_run.h"

#include <string.h>

#include <new>

#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/os/step_clock.h"

namespace {

constexpr int32_t kMaxPassesMinusOne = 2;  // at most four frames per wake-up
constexpr uint32_t kRestartEveryTimeouts = 6;
// Compared with ">" before the counter goes up: counts 0, 1 and 2 each allow a restart and leave
// 1, 2 and 3; at 3 the limit is reported instead.
constexpr uint8_t kMaxRestarts = 2;  // the counter may reach 3
// Compared with the count before its increment, so the warning comes on the 500th empty poll in a
// row.
constexpr uint32_t kEmptyPollWarn = 499;
constexpr uint32_t kBadLogEvery = 10;
constexpr int32_t kMaxPreparedFrames = 4;
constexpr int32_t kNoPacketThresholdMs = 1000;
constexpr uint8_t kDataTypeSwitchMute = 2;
constexpr uint8_t kDataTypeSwitchMuteFrames = 100;

struct RunState {
  OXE_OS_ThreadHandle hThreadProcess;
  bool bHasProcessThread;
  std::atomic<bool> bProcessRunning;
  OXE_OS_ThreadHandle hThreadNetSend;
  bool bHasSendThread;
  std::atomic<bool> bSendRunning;
  OXE_OS_Event* hProcessEvent;
  OXE_OS_Event* hSendEvent;
  OXE_OS_CriticalSection* hRecvMutex;
  OXE_OS_CriticalSection* hSendMutex;
  OXE_OS_CriticalSection* hProcessMutex;
  OXE_OS_CriticalSection* hRenderMutex;
  OXE_OS_CriticalSection* hEncoderMutex;
  OXE_OS_CriticalSection* hPlayDataMutex;
  OXE_OS_CriticalSection* hRestartMutex;
  // Written by OXE_EngineRun_PutFrame on the capture side and read by the process thread.
  OXE_PCMPool* pstUpPcmPool;
  // Gate for captured frames: while it is 0, OXE_EngineRun_PutFrame drops what it is given. The
  // process thread opens it when there is work and closes it when there is none or when it leaves.
  std::atomic<uint8_t> ucUpActive;
  // Tick of the last captured frame or of the last stall silence, whichever came later; both swap
  // in their own tick to get iInterval.
  std::atomic<uint32_t> uiLastCaptureTime;
  // Process thread only.
  int32_t iPassCounter;
  // Stalls since the last frame that the mixer accepted. Atomic because
  // OXE_EngineRun_GetThreadTimeoutCount reads it from outside the process thread.
  std::atomic<uint32_t> uiThreadTimeoutCounter;
  uint32_t uiBadLogCounter;
  // Send thread only.
  uint32_t auiEmptyPollCount[OXE_MAX_CHANNEL_NUM];
  // Raised and cleared under hRestartMutex while the engine runs; atomic so that the getter can
  // read it without the lock.
  std::atomic<uint8_t> ucRestartCount;
  // The index is the channel id and a null slot is free. Whoever exchanges a pointer out of its
  // slot owns that channel and has to release it.
  std::atomic<OXE_Channel*> apChannel[OXE_MAX_CHANNEL_NUM];
  // Fixed frame buffers of the process thread.
  int16_t asUpFrame[OXE_PCM_FRAME_BYTES / 2];
  int16_t asSilence[OXE_PCM_FRAME_BYTES / 2];
  // One set for all channels, reused by each OXE_ChannelUpProcess call in turn, so two such calls
  // must not overlap.
  OXE_AudioFrame astPrepared[kMaxPreparedFrames];
  // Set as the last step of creation, so seeing it true means that the pool, the mutexes and the
  // events exist.
  std::atomic<bool> bCreated;
};

RunState g_run;

// Kept across run-state re-creation: set by the interface at any time.
std::atomic<uint8_t> g_encodingEnabled{1};
std::atomic<OXE_NetateProc> g_netateProc{nullptr};
std::atomic<void*> g_netateUser{nullptr};
std::atomic<OXE_EngineRun_WaitFunc> g_processWait{nullptr};
std::atomic<void*> g_processWaitUser{nullptr};

// Data types 0 and 2 take captured audio; 1 and 3 do not. This looks at the type alone, so a
// channel that is not sending can still pass.
bool TakesCapture(const OXE_Channel* channel) {
  uint32_t type = channel->uiDataType.load();
  return type == 0 || type == 2;
}

// Asks for the handle afresh on each call, so a mixer that comes or goes is noticed. Both a zero
// result and a non-null handle are needed.
bool MixerAvailable() {
  void* handle = nullptr;
  return OXE_EngineLinks_Get()->pfnConferenceGetHandle(&handle) == 0 && handle != nullptr;
}

// Overwrites the handles and pointers without freeing anything. The threads must be joined and the
// objects destroyed beforehand, or they are lost; OXE_EngineRun_Delete keeps that order.
void ResetRunState() {
  g_run.hThreadProcess = OXE_OS_ThreadHandle();
  g_run.bHasProcessThread = false;
  g_run.bProcessRunning.store(false);
  g_run.hThreadNetSend = OXE_OS_ThreadHandle();
  g_run.bHasSendThread = false;
  g_run.bSendRunning.store(false);
  g_run.hProcessEvent = nullptr;
  g_run.hSendEvent = nullptr;
  g_run.hRecvMutex = nullptr;
  g_run.hSendMutex = nullptr;
  g_run.hProcessMutex = nullptr;
  g_run.hRenderMutex = nullptr;
  g_run.hEncoderMutex = nullptr;
  g_run.hPlayDataMutex = nullptr;
  g_run.hRestartMutex = nullptr;
  g_run.pstUpPcmPool = nullptr;
  g_run.ucUpActive.store(0);
  g_run.uiLastCaptureTime.store(0);
  g_run.iPassCounter = 0;
  g_run.uiThreadTimeoutCounter.store(0);
  g_run.uiBadLogCounter = 0;
  memset(g_run.auiEmptyPollCount, 0, sizeof(g_run.auiEmptyPollCount));
  g_run.ucRestartCount.store(0);
  for (auto& slot : g_run.apChannel) {
    slot.store(nullptr);
  }
  memset(g_run.asUpFrame, 0, sizeof(g_run.asUpFrame));
  memset(g_run.asSilence, 0, sizeof(g_run.asSilence));
  memset(g_run.astPrepared, 0, sizeof(g_run.astPrepared));
  g_run.bCreated.store(false);
}

// Frees a channel that no slot refers to. OXE_EngineRun_ChannelCreate also calls it for a
// half-built channel, so some of the parts may not have been created yet.
void ChannelRelease(OXE_Channel* channel) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "--> Enter OXE_ChannelRelease");
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  links->pfnStreamFree(channel->pStream);
  links->pfnTransportFree(channel->pTransport);
  // The transport was created on this receive pool, so it is freed before the pool goes.
  OXE_PacketPool_Destroy(channel->pstRecvPool);
  OXE_PacketPool_Destroy(channel->pstSendPool);
  for (void*& dump : channel->apRtpDump) {
    if (dump != nullptr) {
      links->pfnRtpDumpFree(dump);
      dump = nullptr;
    }
  }
  delete channel;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "<-- Out OXE_ChannelRelease");
}

// Called once playing or recording has been stopped, so that the next start has its full number of
// device restarts again. It waits for the lock, whereas OXE_EngineRun_RestartIosDevice gives up
// when the lock is taken.
void RestartCounterReset() {
  OXE_OS_CriticalSection_Enter(g_run.hRestartMutex);
  g_run.ucRestartCount.store(0);
  OXE_OS_CriticalSection_Leave(g_run.hRestartMutex);
}

// Hand-overs to the two threads, for a driver that steps the device on a
// virtual clock and waits until what a step set off has run.
platform::os::HandOverCount g_processHandOvers;
platform::os::HandOverCount g_sendHandOvers;

// Counts a hand-over to the process or send thread, which may be stopping
// on another thread meanwhile: one counted after the stop took the count
// (and joined the thread) would never be served, and every later driver
// waiting for the process's hand-overs would wait for good. A stop seen
// after counting takes the count back here (Take is an exchange: whichever
// of the two takes it serves it, once).
void PostHandOverTo(platform::os::HandOverCount& count, const std::atomic<bool>& running) {
  if (!running.load()) return;
  count.Posted();
  if (!running.load()) platform::os::HandOverCount::Served(count.Take());
}

// Returns 1 when the wait ended without a signal, which the caller reads as a capture stall. An
// installed wait function decides this alone, even on a virtual clock.
int32_t WaitForProcessRound() {
  OXE_EngineRun_WaitFunc wait = g_processWait.load();
  if (wait != nullptr) {
    return wait(g_processWaitUser.load(), g_run.hProcessEvent, OXE_PROCESS_WAIT_MS);
  }
  uint32_t state = 0;
  if (platform::os::ClockIsVirtual()) {
    // On a virtual clock the driver decides when capture happens: however
    // long it takes in real time, the end of a wait is never read as a
    // capture stall.
    OXE_OS_Event_TimedWait(g_run.hProcessEvent, &state, 0, OXE_PROCESS_WAIT_MS);
    return 0;
  }
  return OXE_OS_Event_TimedWait(g_run.hProcessEvent, &state, 0, OXE_PROCESS_WAIT_MS) == 1 ? 1
                                                                                          : 0;
}

// A sending channel is work whatever its data type. Recording and mic check run inside the mixer,
// so they are asked about only when there is one.
bool ProcessHasWork(bool mixer) {
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel != nullptr && channel->uiSendState.load() == 1) {
      return true;
    }
  }
  if (!mixer) {
    return false;
  }
  return OXE_EngineLinks_Get()->pfnConfGetMicRecordStatus() != 0 || OXE_EngineLinks_Get()->pfnConfGetMicCheckStatus() != 0;
}

// One captured frame through the chain, the mixer and every capturing channel.
int32_t ProcessCapturedFrame(OXE_AudioFrame* captured, OXE_AudioFrame* up) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  if (captured->ucProcessed == 0) {
    links->pfnAudioMarkMicFrame();
  }
  links->pfnAudioVQEUp(captured, up);
  // Unsigned subtraction stays right when the tick counter wraps: a stamp of 0xFFFFFFF0 and a tick
  // of 0x10 give 32 ms.
  up->iProcessTime = static_cast<int32_t>(OXE_OS_GetTickMs() - static_cast<uint32_t>(captured->iTimeStamp));
  up->llCaptureTime = captured->llCaptureTime;
  links->pfnDelayMonitorPoint(1, captured->iFrameStamp);
  // The frame goes back to the pool here, so everything still needed from it must have been copied
  // into up or reported before this line.
  OXE_PCMPool_Release(captured);
  // If the mixer refuses the frame, no channel gets it, the stall counters stay as they are, and
  // the non-zero result ends the burst in the thread loop.
  int32_t result = links->pfnConfChannelMixOutput(up);
  if (result == 0) {
    for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
      OXE_Channel* channel = g_run.apChannel[id].load();
      if (channel != nullptr && TakesCapture(channel)) {
        OXE_ChannelUpProcess(id, up, 0);
      }
    }
    links->pfnDeviceNotifyErrCodeReport(OXE_NTF_DEV_CAPTURE, 0);
    // Real audio went through, so the stall is over and the next one counts from 1 again.
    g_run.uiThreadTimeoutCounter.store(0);
    g_run.uiBadLogCounter = 0;
  }
  return result;
}

// No capture for 500 ms: keep the channels sending with muted silence, report
// the stall and ask for a capture restart every sixth time-out.
int32_t HandleCaptureStall() {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // fetch_add returns the old value; the added 1 makes this the number of the current stall.
  uint32_t timeouts = g_run.uiThreadTimeoutCounter.fetch_add(1) + 1;
  ++g_run.uiBadLogCounter;
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "OXE_ChannelUpSchedule",
             "schedel is timeout. set 0 data: g_upThreadTimeout=%d, g_upProcessTimeout=%d, "
             "muteFrameNum=%d, ibadReadCounter=%d, ibadLogCounter=%d",
             OXE_PROCESS_WAIT_MS, OXE_PROCESS_WAIT_MS, 1,
             static_cast<int>(timeouts), static_cast<int>(g_run.uiBadLogCounter));

  uint32_t now = OXE_OS_GetTickMs();
  OXE_AudioFrame silence;
  memset(&silence, 0, sizeof(silence));
  // Cleared for each stall because the buffer is passed on as writable data and may have been
  // changed last time.
  memset(g_run.asSilence, 0, sizeof(g_run.asSilence));
  silence.psData = g_run.asSilence;
  silence.iLength = OXE_PCM_FRAME_BYTES;
  silence.iSampleRate = links->pfnAudioGetProcessRate();
  silence.iBitsPerSample = 16;
  silence.iChannels = 1;
  silence.iTimeStamp = static_cast<int32_t>(now);
  silence.iProcessTime = 0;
  // The swap restarts the measurement at each stall. With the last capture at tick 1000 and a
  // stall at 1500 the silence reports 500, and a real frame at 1520 then reports 20.
  silence.iInterval = static_cast<int32_t>(now - g_run.uiLastCaptureTime.exchange(now));
  // External capture brings its own capture times, so no local tick is mixed in; 0 stands in for
  // the missing value.
  silence.llCaptureTime = links->pfnAudDevIsExternal(OXE_DEV_CAPTURE) != 0 ? 0 : now;

  if (links->pfnConfChannelMixOutput(&silence) == 0) {
    for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
      OXE_Channel* channel = g_run.apChannel[id].load();
      if (channel == nullptr || !TakesCapture(channel)) {
        continue;
      }
      // Must be set before the call below, which reads the flag for the packet's mute mark. With
      // no countdown running, the first frame to get that far carries the mark and clears the
      // flag, so later real audio is not marked.
      channel->ucMuteFlag.store(1);
      OXE_ChannelUpProcess(id, &silence, 1);
      // These three run once per capturing channel: a stall with two such channels notifies and
      // reports twice.
      links->pfnNotify(OXE_NOTIFY_CAPTURE_STALL, nullptr);
      links->pfnDeviceNotifySetErrCode(OXE_NTF_DEV_CAPTURE, OXE_DEVERR_CAPTURE_STALL);
      links->pfnDeviceNotifyErrCodeReport(OXE_NTF_DEV_CAPTURE, 1);
      // Checked per channel, so a counter cleared by the channel before must
      // not log again as a multiple of ten.
      if (g_run.uiBadLogCounter != 0 && g_run.uiBadLogCounter % kBadLogEvery == 0) {
        OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO_KEY, "OXE_ChannelUpSchedule",
                   "mic record err, ibadLogCounter=%d", static_cast<int>(g_run.uiBadLogCounter));
        g_run.uiBadLogCounter = 0;
      }
    }
  }
  // True at stalls 6, 12, 18 and so on, and only if the capture device claims to be running; a
  // device that was stopped on purpose is not restarted.
  int32_t restartWanted = (timeouts % kRestartEveryTimeouts == 0 &&
                           links->pfnAudDevIsRunning(OXE_DEV_CAPTURE) != 0)
                              ? 1
                              : 0;
  // Called even when no restart is wanted, because it also handles an iOS interruption.
  OXE_EngineRun_RestartIosDevice(OXE_DEV_CAPTURE, restartWanted);
  // Stalls during an interruption do not add up, so six new ones are needed after it ends before a
  // restart is asked for.
  if (links->pfnIosIsInterrupted() != 0) {
    g_run.uiThreadTimeoutCounter.store(0);
  }
  // An error result stops the burst, so one time-out produces one silent frame per channel and not
  // several.
  return OXE_ENGINERUN_ERR_NOT_READY;
}

// Handles at most one captured frame under the process mutex. Taking the lock per frame lets
// OXE_EngineRun_ChannelFinish and the other users of this mutex in between two frames. A result of
// 0 asks the thread loop for another pass.
int32_t ProcessPass(bool timedOut) {
  OXE_OS_CriticalSection_Enter(g_run.hProcessMutex);
  int32_t result = 0;

  if (!ProcessHasWork(MixerAvailable())) {
    // With nobody to feed, the gate closes, so the capture side stops filling the pool.
    g_run.ucUpActive.store(0);
    result = -1;
  } else {
    if (g_run.ucUpActive.load() == 0) {
      // First pass after an idle time: frames left over from earlier activity are dropped so that
      // old audio is not sent. The gate opens after the clear, so frames accepted from then on are
      // kept.
      int32_t stale = OXE_PCMPool_GetDataCount(g_run.pstUpPcmPool, nullptr);
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "OXE_Process_ThreadFunc begin %d", stale);
      OXE_PCMPool_Clear(g_run.pstUpPcmPool);
      g_run.ucUpActive.store(1);
    }
    OXE_AudioFrame up;
    memset(&up, 0, sizeof(up));
    // Cleared for each pass, so a chain that does not write to the up frame leaves silence there
    // and not the previous frame.
    memset(g_run.asUpFrame, 0, sizeof(g_run.asUpFrame));
    up.psData = g_run.asUpFrame;
    up.iLength = OXE_PCM_FRAME_BYTES;
    OXE_AudioFrame* captured = nullptr;
    // An empty pool without a time-out leaves the result at 0, so the thread loop just looks again
    // until its passes are used up.
    if (OXE_PCMPool_Read(g_run.pstUpPcmPool, &captured) == 0) {
      result = ProcessCapturedFrame(captured, &up);
    } else if (timedOut) {
      result = HandleCaptureStall();
    }
  }
  OXE_OS_CriticalSection_Leave(g_run.hProcessMutex);
  return result;
}

// Body of the process thread: wait for a wake-up or the time-out, run a burst of passes, then
// report the hand-overs taken at the start as served.
void* OXE_Process_ThreadFunc(void* /*arg*/) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Enter Main Process Thread");
  if (OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "VARN_Process") == 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Set OXE_Process_ThreadFunc thread name succeed");
  } else {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "Set OXE_Process_ThreadFunc thread name failed");
  }
  // This is only logged. The loop asks for the mixer again on each pass and also serves sending
  // channels without one.
  if (!MixerAvailable()) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, " OXE_Process_ThreadFunc getConfHanle failed");
  }
  while (g_run.bProcessRunning.load()) {
    bool timedOut = WaitForProcessRound() == 1;
    // Taken before the burst: a hand-over that is counted while the passes run stays for the next
    // round, so nothing is reported served before a full round has followed it.
    const uint32_t handOvers = g_processHandOvers.Take();
    for (;;) {
      // Checked before each pass, so a stop waits for one pass at most. The hand-overs already
      // taken are reported as served on this way out too, or a driver would wait for them without
      // end.
      if (!g_run.bProcessRunning.load()) {
        g_run.ucUpActive.store(0);
        platform::os::HandOverCount::Served(handOvers);
        OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Leave Main Process Thread");
        return nullptr;
      }
      int32_t result = ProcessPass(timedOut);
      // The counter is tested after the pass: it reads 0, 1 and 2 for the first three and lets
      // them go on, and the fourth sees 3 and ends the burst. What is still in the pool waits for
      // the next round.
      if (result != 0 || g_run.iPassCounter > kMaxPassesMinusOne) {
        break;
      }
      ++g_run.iPassCounter;
    }
    g_run.iPassCounter = 0;
    platform::os::HandOverCount::Served(handOvers);
  }
  g_run.ucUpActive.store(0);
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Leave Main Process Thread");
  return nullptr;
}

// One packet per channel, in id order; true when something was sent.
bool SendPass() {
  // The caller holds the send mutex, which keeps the channels found here from being freed during
  // the pass.
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  bool sent = false;
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    OXE_Channel* channel = g_run.apChannel[id].load();
    if (channel == nullptr) {
      continue;
    }
    OXE_Packet* packet = nullptr;
    if (OXE_PacketPool_GetPack(channel->pstSendPool, &packet) != 0) {
      // Channels that do not take capture are expected to have nothing to send: their count keeps
      // rising but no warning is logged. After a warning the count starts from 0, so it repeats
      // every 500 empty polls.
      uint32_t before = g_run.auiEmptyPollCount[id]++;
      if (before >= kEmptyPollWarn && TakesCapture(channel)) {
        g_run.auiEmptyPollCount[id] = 0;
        OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "OXE_SendEncodedFrameSchedule",
                   "WARNING: Net Send Thread,Channel [%d],OXE_PacketPool_GetPack Failed too Many "
                   "Times",
                   static_cast<int>(id));
      }
      continue;
    }
    g_run.auiEmptyPollCount[id] = 0;
    sent = true;
    OXE_EncodedFrame frame;
    // The frame points back to the packet, so the packet must stay out of the pool until the
    // transport call has returned.
    OXE_EncodedFrame_FromPacket(&frame, packet);
    links->pfnTransportDataSend(channel->pTransport, &frame);
    // Time the packet spent waiting, read before the release because the packet belongs to the
    // pool afterwards.
    int32_t delay = static_cast<int32_t>(OXE_OS_GetTickMs() - static_cast<uint32_t>(packet->iEntryTime));
    OXE_PacketPool_ReleasePack(packet);
    links->pfnVqmUpdateSendStat(id, delay);
  }
  return sent;
}

// Body of the send thread. It also wakes without a signal after OXE_SEND_WAIT_MS, so a packet
// queued without a wake-up waits no longer than that for its turn.
void* OXE_UDPSend_ThreadFunc(void* /*arg*/) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Enter Net Send Thread");
  if (OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "VARN_UDPSend") == 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Set OXE_UDPSend_ThreadFunc thread name succeed");
  } else {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "Set OXE_UDPSend_ThreadFunc thread name failed");
  }
  while (g_run.bSendRunning.load()) {
    uint32_t state = 0;
    OXE_OS_Event_TimedWait(g_run.hSendEvent, &state, 0, OXE_SEND_WAIT_MS);
    const uint32_t handOvers = g_sendHandOvers.Take();
    bool sent = false;
    do {
      if (!g_run.bSendRunning.load()) {
        platform::os::HandOverCount::Served(handOvers);
        OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Leave Net Send Thread");
        return nullptr;
      }
      // Locked for each pass and not for the whole drain, so a deletion waiting for this mutex can
      // get through between two passes.
      OXE_OS_CriticalSection_Enter(g_run.hSendMutex);
      // While nobody sends, queued packets stay where they are. Once one channel sends, SendPass
      // empties the pools of all channels, whatever their own send state.
      if (OXE_EngineRun_NoChannelSending() == 1) {
        OXE_OS_CriticalSection_Leave(g_run.hSendMutex);
        break;
      }
      sent = SendPass();
      OXE_OS_CriticalSection_Leave(g_run.hSendMutex);
    } while (sent);
    platform::os::HandOverCount::Served(handOvers);
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Leave Net Send Thread");
  return nullptr;
}

// Both threads must be joined before this. It also runs after a failed creation, when some handles
// are still null, and it leaves the old pointer values in place for ResetRunState to clear.
void DestroyRunObjects() {
  OXE_OS_Event_Destroy(g_run.hProcessEvent);
  OXE_OS_Event_Destroy(g_run.hSendEvent);
  OXE_OS_CriticalSection* mutexes[] = {g_run.hRecvMutex,     g_run.hSendMutex,
                                       g_run.hProcessMutex,  g_run.hRenderMutex,
                                       g_run.hEncoderMutex,  g_run.hPlayDataMutex,
                                       g_run.hRestartMutex};
  for (OXE_OS_CriticalSection* mutex : mutexes) {
    OXE_OS_CriticalSection_Destroy(mutex);
  }
  OXE_PCMPool_Destroy(g_run.pstUpPcmPool);
}

}  // namespace

// Copies the header values but only links the packet through pstPacket, so the frame is valid no
// longer than the packet is held. The clearing at the start gives fields without a counterpart a
// zero.
void OXE_EncodedFrame_FromPacket(OXE_EncodedFrame* frame, OXE_Packet* packet) {
  memset(frame, 0, sizeof(*frame));
  frame->ucMarker = packet->ucMarker;
  frame->uiPayloadType = packet->ucPayloadType;
  frame->uiNewSeq = packet->uiNewSeq;
  frame->uiMediaTimeStamp = packet->uiMediaTimeStamp;
  frame->pstPacket = packet;
  frame->uiPayloadLen = packet->uiPayloadLen;
  frame->llCaptureTime = packet->llCaptureTime;
  frame->ucMuteMark = packet->ucMuteMark;
  frame->ucAudioLevel = packet->ucAudioLevel;
  frame->ullUserId = packet->ullUserId;
  frame->iSilence = 0;
  frame->ucFirstFrameFlag = packet->ucFirstFrameFlag;
  frame->ucLaterFrameFlag = packet->ucLaterFrameFlag;
}

// The reset comes first so that OXE_EngineRun_Delete, which undoes every failed step below, finds
// null for whatever was not reached. An engine that exists must be deleted before this is called
// again, because the reset drops its handles.
int32_t OXE_EngineRun_Create(void) {
  ResetRunState();
  if (OXE_PCMPool_Init(&g_run.pstUpPcmPool, OXE_UP_POOL_FRAMES, OXE_PCM_FRAME_BYTES) != 0) {
    OXE_EngineRun_Delete();
    return OXE_ENGINERUN_ERR_NOMEM;
  }
  OXE_OS_CriticalSection** mutexes[] = {&g_run.hRecvMutex,     &g_run.hSendMutex,
                                        &g_run.hProcessMutex,  &g_run.hRenderMutex,
                                        &g_run.hEncoderMutex,  &g_run.hPlayDataMutex,
                                        &g_run.hRestartMutex};
  for (OXE_OS_CriticalSection** mutex : mutexes) {
    *mutex = OXE_OS_CriticalSection_Create();
    if (*mutex == nullptr) {
      OXE_EngineRun_Delete();
      return OXE_ENGINERUN_ERR_MUTEX;
    }
  }
  g_run.hProcessEvent = OXE_OS_Event_Create(0);
  g_run.hSendEvent = OXE_OS_Event_Create(0);
  if (g_run.hProcessEvent == nullptr || g_run.hSendEvent == nullptr) {
    OXE_EngineRun_Delete();
    return OXE_ENGINERUN_ERR_EVENT;
  }
  // From here on channels can be created and the mutex getters return their locks.
  g_run.bCreated.store(true);
  return 0;
}

// Rendering and both threads are stopped first, so the channels can then be freed without passing
// through the locks. After a failed creation no thread exists, and the two stop calls return at
// once.
void OXE_EngineRun_Delete(void) {
  OXE_EngineRun_External_Shutdown_Render();
  OXE_EngineRun_StopProcessThread();
  OXE_EngineRun_StopUdpSendThread();
  // Channels still present (none after an orderly teardown) go with the state.
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    OXE_Channel* channel = g_run.apChannel[id].exchange(nullptr);
    if (channel != nullptr) {
      OXE_EngineLinks_Get()->pfnConfUnRegChannel(id);
      ChannelRelease(channel);
    }
  }
  DestroyRunObjects();
  ResetRunState();
}

// The lowest free slot becomes the id; on failure after the null check the id reads 0xFFFFFFFF.
// The slot is found early but filled only when the channel is complete, so two creations must not
// overlap.
int32_t OXE_EngineRun_ChannelCreate(uint32_t* id) {
  if (id == nullptr) {
    return OXE_ENGINERUN_ERR_NOMEM;
  }
  *id = 0xFFFFFFFFu;
  if (!g_run.bCreated.load()) {
    return OXE_ENGINERUN_ERR_NOT_READY;
  }
  uint32_t slot = OXE_MAX_CHANNEL_NUM;
  for (uint32_t i = 0; i < OXE_MAX_CHANNEL_NUM; ++i) {
    if (g_run.apChannel[i].load() == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == OXE_MAX_CHANNEL_NUM) {
    return OXE_ENGINERUN_ERR_NO_FREE_CHANNEL;
  }
  OXE_Channel* channel = new (std::nothrow) OXE_Channel();
  if (channel == nullptr) {
    return OXE_ENGINERUN_ERR_NOMEM;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // Each further step runs only if the ones before it succeeded, and the first error is the one
  // returned.
  int32_t result = links->pfnStreamCreate(&channel->pStream, slot);
  if (result == 0 && (OXE_PacketPool_Create(&channel->pstRecvPool, OXE_RECV_POOL_PACKETS) != 0 ||
                      OXE_PacketPool_Create(&channel->pstSendPool, OXE_SEND_POOL_PACKETS) != 0)) {
    result = OXE_ENGINERUN_ERR_NOMEM;
  }
  if (result == 0) {
    result = links->pfnTransportCreate(&channel->pTransport, slot, channel->pstRecvPool);
  }
  if (result == 0) {
    result = links->pfnConfRegChannel(slot);
  }
  // Registration with the mixer is the last step, so when anything failed there is nothing to
  // unregister and releasing the channel is enough.
  if (result != 0) {
    ChannelRelease(channel);
    return result;
  }
  // Dumps are optional: the first one that cannot be created is logged and ends the loop, and the
  // channel is created all the same.
  for (int32_t i = 0; i < OXE_RTP_DUMP_NUM; ++i) {
    if (links->pfnRtpDumpCreate(&channel->apRtpDump[i], slot, i) != 0) {
      channel->apRtpDump[i] = nullptr;
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "OXE_EngineRun_Rtpdump_Init---OXE_RtpDump_Create err");
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "Error In OXE_EngineRun_ChannelCreate, OXE_EngineRun_Rtpdump_Init Error %d", -1);
      break;
    }
  }
  // The fields are set before the pointer is stored, because running threads can find the channel
  // from that store on.
  channel->uiId = slot;
  channel->iNoPacketThreshold = kNoPacketThresholdMs;
  g_run.apChannel[slot].store(channel);
  *id = slot;
  // Both starts return 0 when their thread already runs, so only the first channel really starts
  // them.
  if (OXE_EngineRun_StartProcessThread() != 0 || OXE_EngineRun_StartUdpSendThread() != 0) {
    // A channel without its threads would never send: undo it.
    OXE_EngineRun_ChannelDelete(slot);
    *id = 0xFFFFFFFFu;
    return OXE_ENGINERUN_ERR_THREAD;
  }
  return 0;
}

// First half of a deletion: takes the channel out of the table, so that threads no longer find it,
// but frees nothing. The exchange gives the pointer to one caller only; a second one gets null,
// which OXE_EngineRun_ChannelFinish ignores. The result must be passed on to that function.
OXE_Channel* OXE_EngineRun_ChannelDetach(uint32_t id) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "--> OXE_EngineRun_ChannelDetach(iChannel = %d)",
          static_cast<int>(id));
  if (id >= OXE_MAX_CHANNEL_NUM || !g_run.bCreated.load()) {
    return nullptr;
  }
  OXE_Channel* channel = g_run.apChannel[id].exchange(nullptr);
  if (channel != nullptr) {
    // A thread that already holds the pointer sees this too: OXE_ChannelUpProcess checks the send
    // state for each prepared frame.
    channel->uiSendState.store(0);
  }
  return channel;
}

// The engine's threads find a channel only inside their own lock (receive,
// send, process, render) and keep nothing of it past that lock, but they
// call the application from inside it (the send function, the data hooks),
// and the application may call the engine again from there, taking another
// of the locks. So the deletion passes through the four one at a time,
// never holding one while it waits for the next: once through all of them
// no thread still uses the detached channel, and no order of locks held by
// the threads and the deleter can close into a cycle.
void OXE_EngineRun_ChannelFinish(uint32_t id, OXE_Channel* channel) {
  if (channel == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "<-- Return OXE_EngineRun_ChannelFinish");
    return;
  }
  OXE_OS_CriticalSection_Enter(g_run.hRecvMutex);
  OXE_OS_CriticalSection_Leave(g_run.hRecvMutex);
  OXE_OS_CriticalSection_Enter(g_run.hSendMutex);
  // The send thread counts in this field under the same mutex. Clearing it keeps a later channel
  // in this slot from inheriting the old count.
  g_run.auiEmptyPollCount[id] = 0;
  OXE_OS_CriticalSection_Leave(g_run.hSendMutex);
  OXE_OS_CriticalSection_Enter(g_run.hProcessMutex);
  OXE_OS_CriticalSection_Leave(g_run.hProcessMutex);
  OXE_OS_CriticalSection_Enter(g_run.hRenderMutex);
  OXE_OS_CriticalSection_Leave(g_run.hRenderMutex);
  // By now no engine thread can still be using the channel, so it can leave the mixer and be
  // freed.
  OXE_EngineLinks_Get()->pfnConfUnRegChannel(id);
  ChannelRelease(channel);

  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // The channel is already out of the table, so this and the checks below judge by the channels
  // that remain.
  if (OXE_EngineRun_CheckToStopPlay() == 1) {
    int32_t result = links->pfnAudioStopPlay();
    if (result != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY,
              "Error In OXE_EngineRun_ChannelFinish iChannel=%d, OXE_Audio_StopPlay Error 0x%x",
              static_cast<int>(id), static_cast<unsigned>(result));
    }
    RestartCounterReset();
  }
  if (OXE_EngineRun_CheckToStopRecord() == 1) {
    int32_t result = links->pfnAudioStopRecord();
    if (result != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY,
              "Error In OXE_EngineRun_ChannelFinish iChannel=%d OXE_Audio_StopRecord Error 0x%x",
              static_cast<int>(id), static_cast<unsigned>(result));
    }
    RestartCounterReset();
  }
  // The send thread serves channels and nothing else, so an empty table is enough to stop it. The
  // process thread also serves recording and mic check, hence its separate check.
  if (OXE_EngineRun_ChannelCount() == 0) {
    OXE_EngineRun_StopUdpSendThread();
  }
  if (OXE_EngineRun_CheckToStopProcess() == 1) {
    OXE_EngineRun_StopProcessThread();
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "<-- OXE_EngineRun_ChannelFinish");
}

void OXE_EngineRun_ChannelDelete(uint32_t id) {
  OXE_EngineRun_ChannelFinish(id, OXE_EngineRun_ChannelDetach(id));
}

// Tells about this moment only: without one of the engine locks the channel may be gone right
// after the answer.
int32_t OXE_CheckChID(uint32_t id) {
  if (id >= OXE_MAX_CHANNEL_NUM || g_run.apChannel[id].load() == nullptr) {
    return OXE_ENGINERUN_ERR_CHANNEL_EMPTY;
  }
  return 0;
}

// The pointer stays usable while the caller holds the receive, send, process or render mutex,
// because a deletion has to pass through each of them before it frees the channel. On an error the
// output is null, if there is an output at all.
int32_t OXE_EngineRun_GetChannel(OXE_Channel** channel, uint32_t id) {
  if (channel == nullptr) {
    return OXE_ENGINERUN_ERR_CHANNEL_EMPTY;
  }
  *channel = id < OXE_MAX_CHANNEL_NUM ? g_run.apChannel[id].load() : nullptr;
  return *channel == nullptr ? OXE_ENGINERUN_ERR_CHANNEL_EMPTY : 0;
}

int32_t OXE_EngineRun_StartProcessThread(void) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StartProcessThread, begin stEngineRun.hThreadProcess");
  if (g_run.bHasProcessThread) {
    return 0;
  }
  // Set before the thread exists; otherwise the new thread could read false and leave at once. A
  // failed creation takes it back.
  g_run.bProcessRunning.store(true);
  if (OXE_OS_Thread_Create(OXE_Process_ThreadFunc, nullptr, OXE_THREAD_PRI_ENGINE,
                           &g_run.hThreadProcess) != 1) {
    g_run.bProcessRunning.store(false);
    return OXE_ENGINERUN_ERR_THREAD;
  }
  g_run.bHasProcessThread = true;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StartProcessThread, end stEngineRun.hThreadProcess");
  return 0;
}

// Must not be called on the process thread itself, nor with the process mutex held: the join would
// then wait for a thread that cannot finish.
int32_t OXE_EngineRun_StopProcessThread(void) {
  if (!g_run.bHasProcessThread) {
    return 0;
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StopProcessThread, begin stEngineRun.hThreadProcess");
  g_run.bProcessRunning.store(false);
  // Ends a wait in progress, so the join need not sit out the time-out.
  OXE_OS_Event_Set(g_run.hProcessEvent, 1);
  OXE_OS_Thread_Join(g_run.hThreadProcess);
  OXE_OS_Thread_Close(g_run.hThreadProcess);
  // Hand-overs still counted here have no thread left to serve them, so they are settled now. One
  // counted even later is taken back by PostHandOverTo.
  platform::os::HandOverCount::Served(g_processHandOvers.Take());
  g_run.bHasProcessThread = false;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StopProcessThread, end stEngineRun.hThreadProcess");
  return 0;
}

// Works like the start of the process thread: the running flag comes first and a failed creation
// clears it.
int32_t OXE_EngineRun_StartUdpSendThread(void) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StartUdpSendThread, begin stEngineRun.hThreadNetSend");
  if (g_run.bHasSendThread) {
    return 0;
  }
  g_run.bSendRunning.store(true);
  if (OXE_OS_Thread_Create(OXE_UDPSend_ThreadFunc, nullptr, OXE_THREAD_PRI_ENGINE,
                           &g_run.hThreadNetSend) != 1) {
    g_run.bSendRunning.store(false);
    return OXE_ENGINERUN_ERR_THREAD;
  }
  g_run.bHasSendThread = true;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StartUdpSendThread, end stEngineRun.hThreadNetSend");
  return 0;
}

// Same order as for the process thread: flag, event, join, then the leftover hand-overs. The
// caller must not hold the send mutex, which the thread may need to finish its pass.
int32_t OXE_EngineRun_StopUdpSendThread(void) {
  if (!g_run.bHasSendThread) {
    return 0;
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StopUdpSendThread, begin stEngineRun.hThreadNetSend");
  g_run.bSendRunning.store(false);
  OXE_OS_Event_Set(g_run.hSendEvent, 1);
  OXE_OS_Thread_Join(g_run.hThreadNetSend);
  OXE_OS_Thread_Close(g_run.hThreadNetSend);
  platform::os::HandOverCount::Served(g_sendHandOvers.Take());
  g_run.bHasSendThread = false;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
          "OXE_EngineRun_StopUdpSendThread, end stEngineRun.hThreadNetSend");
  return 0;
}

// Entry for captured audio. A null frame or a closed gate is dropped with result 0. Otherwise the
// result is that of the mixer handle query, so without a mixer it reports an error although the
// frame was offered to the pool.
int32_t OXE_EngineRun_PutFrame(OXE_AudioFrame* frame) {
  if (frame == nullptr || g_run.ucUpActive.load() == 0) {
    return 0;
  }
  if (g_run.pstUpPcmPool == nullptr) {
    return OXE_ENGINERUN_ERR_NO_POOL;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  links->pfnDelayMonitorPoint(0, frame->iFrameStamp);
  uint32_t now = OXE_OS_GetTickMs();
  frame->iTimeStamp = static_cast<int32_t>(now);
  // The tick starts at 0 after a reset, so the first frame reports the whole tick value as its
  // interval: 5000 at tick 5000.
  frame->iInterval = static_cast<int32_t>(now - g_run.uiLastCaptureTime.exchange(now));
  // Frames from an external device keep the capture time they came with.
  if (links->pfnAudDevIsExternal(OXE_DEV_CAPTURE) == 0) {
    frame->llCaptureTime = now;
  }
  // A full pool drops the newest frame.
  OXE_PCMPool_Write(g_run.pstUpPcmPool, frame);
  int32_t waiting = OXE_PCMPool_GetDataCount(g_run.pstUpPcmPool, nullptr);
  if (waiting > 3) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_DETAIL, "AudioUpPcmPool %d", waiting);
  }
  void* mixer = nullptr;
  int32_t mixerResult = links->pfnConferenceGetHandle(&mixer);
  // Mic check gets the frame as it was captured, before the processing chain has seen it.
  if (mixerResult == 0 && mixer != nullptr && links->pfnConfGetMicCheckStatus() != 0) {
    links->pfnConfPutMicCheckFrame(frame);
  }
  // Counted before the event is set, so the thread that wakes up finds the hand-over when it takes
  // the count.
  PostHandOverTo(g_processHandOvers, g_run.bProcessRunning);
  OXE_OS_Event_Set(g_run.hProcessEvent, 1);
  return mixerResult;
}

// Does its work under the process mutex, so the channel cannot be freed meanwhile. If the channel
// is already sending, sending is started on its transport as well.
int32_t OXE_EngineRun_StartRecv(uint32_t id) {
  if (!g_run.bCreated.load()) {
    return OXE_ENGINERUN_ERR_NOT_READY;
  }
  OXE_OS_CriticalSection_Enter(g_run.hProcessMutex);
  OXE_Channel* channel = nullptr;
  int32_t result = OXE_EngineRun_GetChannel(&channel, id);
  if (result == 0) {
    channel->uiLastJitterStatTime = 0;
    if (channel->uiSendState.load() == 1) {
      result = OXE_EngineLinks_Get()->pfnTransportStartSend(channel->pTransport);
    }
  }
  OXE_OS_CriticalSection_Leave(g_run.hProcessMutex);
  return result;
}

// Resets the encoder side of one channel between two passes of the process thread; uiSendState is
// left alone. The capture pool is common to all channels, so frames waiting there for others are
// dropped too, even if the id has no channel.
void OXE_EngineRun_StopSend(uint32_t id) {
  if (!g_run.bCreated.load()) {
    return;
  }
  OXE_OS_CriticalSection_Enter(g_run.hProcessMutex);
  OXE_Channel* channel = nullptr;
  if (OXE_EngineRun_GetChannel(&channel, id) == 0) {
    OXE_EngineLinks_Get()->pfnStreamResetSend(channel->pStream);
  }
  OXE_PCMPool_Clear(g_run.pstUpPcmPool);
  OXE_OS_CriticalSection_Leave(g_run.hProcessMutex);
}

// Returns 1 when nothing needs the playout device. A channel counts as playing at status 1
// exactly, a local slot at any status but 0, and a running mic check also keeps the device.
int32_t OXE_EngineRun_CheckToStopPlay(void) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  if (!MixerAvailable()) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY,
            " OXE_EngineRun_CheckStopPlay getConfHanle failed");
    // Without a mixer no channel or local slot can be playing.
    return 1;
  }
  for (uint32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    if (g_run.apChannel[id].load() != nullptr) {
      int32_t status = links->pfnConfGetChannelPlayoutStatus(id);
      if (status == 1) {
        OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "ChannelPlayoutStatus: %d", status);
        return 0;
      }
    }
  }
  for (int32_t slot = 0; slot < 5; ++slot) {
    int32_t status = links->pfnConfGetLocalPlayStatus(slot);
    if (status != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "LocalPlayStatus %d", status);
      return 0;
    }
  }
  int32_t micCheck = links->pfnConfGetMicCheckStatus();
  if (micCheck != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "MicCheckStatus %d", micCheck);
    return 0;
  }
  return 1;
}

// The channels are checked before the mixer, so a sending channel that takes capture keeps the
// recording alive even without one. A sending channel of data type 1 does not hold it.
int32_t OXE_EngineRun_CheckToStopRecord(void) {
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel != nullptr && channel->uiSendState.load() == 1 && TakesCapture(channel)) {
      return 0;
    }
  }
  if (!MixerAvailable()) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY,
            " OXE_EngineRun_CheckStopPlay getConfHanle failed");
    return 1;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  return (links->pfnConfGetMicRecordStatus() == 0 && links->pfnConfGetMicCheckStatus() == 0) ? 1
                                                                                              : 0;
}

// A channel in the table keeps the thread even if it neither sends nor takes capture.
int32_t OXE_EngineRun_CheckToStopProcess(void) {
  if (OXE_EngineRun_ChannelCount() > 0) {
    return 0;
  }
  if (!MixerAvailable()) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY,
            " OXE_EngineRun_CheckToStopProcess getConfHanle failed");
    return 1;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  return (links->pfnConfGetMicRecordStatus() == 0 && links->pfnConfGetMicCheckStatus() == 0) ? 1
                                                                                              : 0;
}

// An interruption is dealt with first and costs no restart attempt, whether a restart was wanted
// or not. Directions other than capture and render are ignored.
void OXE_EngineRun_RestartIosDevice(int32_t direction, int32_t restartWanted) {
  if (direction != OXE_DEV_CAPTURE && direction != OXE_DEV_RENDER) {
    return;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  if (links->pfnIosIsInterrupted() != 0) {
    links->pfnIosCheckOtherAudioAndReActive();
    return;
  }
  if (restartWanted == 0) {
    return;
  }
  // Tries the lock without waiting: if another caller is busy with the counter, this request is
  // dropped.
  if (OXE_OS_CriticalSection_TryEnter(g_run.hRestartMutex) != 1) {
    return;
  }
  // Once three restarts are used up, further requests report an error until RestartCounterReset
  // has run.
  if (g_run.ucRestartCount.load() > kMaxRestarts) {
    // The notification numbers the devices its own way (playout 0).
    const int32_t device = DeviceNotifyDeviceOf(direction);
    links->pfnDeviceNotifySetErrCode(device, OXE_DEVERR_RESTART_LIMIT);
    links->pfnDeviceNotifyErrCodeReport(device, 1);
  } else {
    uint8_t times = static_cast<uint8_t>(g_run.ucRestartCount.load() + 1);
    g_run.ucRestartCount.store(times);
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO_KEY,
            "mic(1) or play(2) err, type[%d], restart input device, times=%d", direction, times);
    // An external device is left to its owner, but the attempt has been counted all the same.
    if (links->pfnAudDevIsExternal(direction) == 0) {
      links->pfnAudDevRestartDevice(direction);
    }
  }
  OXE_OS_CriticalSection_Leave(g_run.hRestartMutex);
}

// Turns one processed or silent frame into packets for one channel. Its callers here run on the
// process thread with the process mutex held, which keeps the channel alive and gives this call
// astPrepared to itself.
void OXE_ChannelUpProcess(uint32_t id, OXE_AudioFrame* frame, int32_t /*silence*/) {
  OXE_Channel* channel = nullptr;
  if (frame == nullptr || OXE_EngineRun_GetChannel(&channel, id) != 0) {
    return;
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  int16_t* mixData = nullptr;
  int32_t mixRate = 0;
  if (MixerAvailable() && links->pfnConfGetUpMixOutput(&mixData, &mixRate) == 0) {
    // mixRate / 100 is the number of samples in 10 ms, 160 at 16000 Hz.
    links->pfnADHookTrace(id, 36, mixData, mixRate / 100, mixRate, 1);
  } else {
    OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "OXE_TraceProcessMix", "getConfHanle failed");
  }
  links->pfnConfUpGetFrame(id, frame);
  // The frame must be recorded once and not once per channel, so only the lowest capturing id does
  // it. With channels 1 and 3, the call for 1 records; the call for 3 stops at 1 and skips it.
  for (uint32_t first = 0; first < OXE_MAX_CHANNEL_NUM; ++first) {
    OXE_Channel* candidate = g_run.apChannel[first].load();
    if (candidate != nullptr && TakesCapture(candidate)) {
      if (first == id) {
        links->pfnConfPutRecordAll(frame);
      }
      break;
    }
  }
  // Goes in as the room in astPrepared and comes back as the number of frames made; the clamp
  // below keeps the loop inside the array.
  int32_t count = kMaxPreparedFrames;
  memset(g_run.astPrepared, 0, sizeof(g_run.astPrepared));
  int32_t result =
      links->pfnStreamSendRecordCallBackProc(channel->pStream, frame, g_run.astPrepared, &count, 0);
  if (result == OXE_STREAM_ERR_NOTHING_TO_ENCODE) {
    return;
  }
  if (count > kMaxPreparedFrames) {
    count = kMaxPreparedFrames;
  }
  bool singleChannel = OXE_EngineRun_ChannelCount() == 1;
  for (int32_t i = 0; i < count; ++i) {
    OXE_AudioFrame* prepared = &g_run.astPrepared[i];
    links->pfnDelayMonitorPoint(2, prepared->iFrameStamp);
    // The stamp from the capture side survives only with the delay monitor on and a single
    // channel. Otherwise the frame gets the channel's own running count.
    if (!(links->pfnDelayMonitorIsEnabled() != 0 && singleChannel)) {
      prepared->iFrameStamp = channel->iSentFrames.load(std::memory_order_relaxed);
    }
    if (channel->uiSendState.load() != 1) {
      continue;
    }
    if (links->pfnAudioGetUpVqmSwitch() != 0) {
      links->pfnVqmMeasureUpLevel(id, prepared);
    }
    links->pfnAudioUpdateUpEnergy(prepared->psData, prepared->iLength / 2);
    links->pfnVqmStoreUserInfo(id, channel->pStream);
    // Disabled encoding blanks the samples but still encodes and sends them, so the packet flow
    // goes on. It comes after the level and energy calls, which therefore see the real signal.
    if (g_encodingEnabled.load() == 0 && prepared->psData != nullptr && prepared->iLength > 0) {
      memset(prepared->psData, 0, static_cast<size_t>(prepared->iLength));
    }
    // Counts in steps of 10 ms for 16-bit mono: 640 bytes at 16000 Hz give 640 * 50 / 16000 = 2,
    // that is 20 ms. Without a sample rate 10 is added, which also avoids a division by zero.
    channel->iSentFrames.fetch_add(
        prepared->iSampleRate != 0 ? prepared->iLength * 50 / prepared->iSampleRate : 10,
        std::memory_order_relaxed);
    result = links->pfnStreamPutFrame(channel->pStream, prepared);
    // A full buffer drops this frame only; the channel keeps sending.
    if (result != 0 && result != OXE_STREAM_ERR_OVERFLOW) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "Error In OXE_ChannelUpProcess, OXE_Stream_PutFrame Error 0x%x, ChID %d",
              static_cast<unsigned>(result), static_cast<int>(id));
      return;
    }
    // The mark is read before it may be cleared, so the last frame of a countdown still carries
    // it. From 100, the hundredth frame takes the countdown from 1 to 0 and clears the flag, and
    // the next one goes out unmarked. A countdown of 0 marks a single frame.
    uint8_t mute = channel->ucMuteFlag.load();
    uint8_t countdown = channel->ucMuteCountdown.load();
    if (countdown == 0 || --countdown == 0) {
      channel->ucMuteFlag.store(0);
    }
    channel->ucMuteCountdown.store(countdown);
    links->pfnStreamSetMuteMark(channel->pStream, mute);
    result = links->pfnStreamGetRtpPacket(channel->pStream, channel->pstSendPool);
    if (result != 0) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "Error In OXE_ChannelUpProcess, OXE_Stream_GetRtpPacket Error 0x%x, ChID %d",
              static_cast<unsigned>(result), static_cast<int>(id));
      return;
    }
    // Counted before the wake-up, once for each frame that was packed, so packets can leave while
    // further prepared frames are still being encoded.
    PostHandOverTo(g_sendHandOvers, g_run.bSendRunning);
    OXE_OS_Event_Set(g_run.hSendEvent, 1);
  }
}

// Going from a type without capture (1 or 3) to one with it (0 or 2) marks the next 100 frames as
// muted. From 1 to 0 does this, from 0 to 2 does not, and a countdown that is already running is
// not restarted.
int32_t OXE_EngineRun_SetChannelDataType(uint32_t id, uint32_t dataType) {
  OXE_Channel* channel = nullptr;
  int32_t result = OXE_EngineRun_GetChannel(&channel, id);
  if (result != 0) {
    return result;
  }
  uint32_t previous = channel->uiDataType.exchange(dataType);
  bool wasOut = previous == 1 || previous == 3;
  bool nowIn = dataType == 0 || dataType == 2;
  if (wasOut && nowIn && channel->ucMuteCountdown.load() == 0) {
    channel->ucMuteFlag.store(kDataTypeSwitchMute);
    channel->ucMuteCountdown.store(kDataTypeSwitchMuteFrames);
  }
  return 0;
}

int32_t OXE_EngineRun_CodecExchangeBgmMode(int32_t share) {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "[BGM]enter bIsShareBgm=%d", share);
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  int32_t result = 0;
  // The process mutex keeps "VARN_Process" from encoding and channels from
  // going away while their encoders are switched.
  OXE_OS_CriticalSection_Enter(g_run.hProcessMutex);
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel == nullptr || channel->pStream == nullptr) {
      continue;
    }
    const int32_t switched = links->pfnStreamSetShareMusic(channel->pStream, share, nullptr);
    // Channels that do not send Opus, or have no encoder yet, only keep the mode.
    if (switched != OXE_STREAM_ERR_NO_ENCODER) {
      // The last channel with an encoder decides the result; with no such channel it stays 0.
      result = switched;
    }
  }
  OXE_OS_CriticalSection_Leave(g_run.hProcessMutex);
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "[BGM]leave.");
  return result;
}

// Returns 1 for an empty table too. The send thread asks this before each pass to leave its drain
// loop early.
int32_t OXE_EngineRun_NoChannelSending(void) {
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel != nullptr && channel->uiSendState.load() == 1) {
      return 0;
    }
  }
  return 1;
}

int32_t OXE_EngineRun_NoChannelSendingOrListening(void) {
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel != nullptr &&
        (channel->uiSendState.load() == 1 || channel->uiListenState.load() == 1)) {
      return 0;
    }
  }
  return 1;
}

// Counted from the table each time, so there is no separate total to keep in step when a channel
// is created or detached.
int32_t OXE_EngineRun_ChannelCount(void) {
  int32_t count = 0;
  for (auto& slot : g_run.apChannel) {
    if (slot.load() != nullptr) {
      ++count;
    }
  }
  return count;
}

// Ignores the send state, unlike OXE_EngineRun_CheckToStopRecord, so a channel that is set up but
// not sending counts here.
int32_t OXE_EngineRun_AnyChannelCaptures(void) {
  for (auto& slot : g_run.apChannel) {
    OXE_Channel* channel = slot.load();
    if (channel != nullptr && TakesCapture(channel)) {
      return 1;
    }
  }
  return 0;
}

// Takes effect from the next prepared frame: with 0, OXE_ChannelUpProcess sends blanked audio and
// does not stop sending.
void OXE_EngineRun_SetEncodingEnabled(uint8_t enabled) { g_encodingEnabled.store(enabled); }

void OXE_EngineRun_SetNetateProc(OXE_NetateProc proc, void* user) {
  // The user value is stored first, so a thread that sees the new function also finds the value
  // that belongs to it. OXE_EngineRun_CallNetateProc loads the two in the opposite order for the
  // same reason.
  g_netateUser.store(user);
  g_netateProc.store(proc);
}

void OXE_EngineRun_CallNetateProc(void) {
  OXE_NetateProc proc = g_netateProc.load();
  if (proc != nullptr) {
    proc(g_netateUser.load());
  }
}

void OXE_EngineRun_SetProcessWait(OXE_EngineRun_WaitFunc wait, void* user) {
  // Stored before the function, as for the other callback pair, because the process thread loads
  // the function first.
  g_processWaitUser.store(user);
  g_processWait.store(wait);
}

// Counts no hand-over, so a driver that waits for the hand-overs does not wait for what this
// wake-up sets off.
void OXE_EngineRun_WakeSendThread(void) { OXE_OS_Event_Set(g_run.hSendEvent, 1); }

// Unlike the wake-up of the send thread this counts a hand-over, so a driver can wait until the
// round it causes has run. Before creation there is no event and the call does nothing.
void OXE_EngineRun_WakeProcessThread(void) {
  if (g_run.hProcessEvent == nullptr) return;
  PostHandOverTo(g_processHandOvers, g_run.bProcessRunning);
  OXE_OS_Event_Set(g_run.hProcessEvent, 1);
}

OXE_PCMPool* OXE_EngineRun_GetUpPool(void) { return g_run.pstUpPcmPool; }

// This and the other mutex getters return null until creation is complete, so callers must check
// the result. The lock is destroyed by OXE_EngineRun_Delete and must not be kept beyond that.
OXE_OS_CriticalSection* OXE_EngineRun_GetRecvMutex(void) {
  return g_run.bCreated.load() ? g_run.hRecvMutex : nullptr;
}

OXE_OS_CriticalSection* OXE_EngineRun_GetRenderMutex(void) {
  return g_run.bCreated.load() ? g_run.hRenderMutex : nullptr;
}

OXE_OS_CriticalSection* OXE_EngineRun_GetPlayDataMutex(void) {
  return g_run.bCreated.load() ? g_run.hPlayDataMutex : nullptr;
}

OXE_OS_CriticalSection* OXE_EngineRun_GetEncoderMutex(void) {
  return g_run.bCreated.load() ? g_run.hEncoderMutex : nullptr;
}

OXE_OS_CriticalSection* OXE_EngineRun_GetProcessMutex(void) {
  return g_run.bCreated.load() ? g_run.hProcessMutex : nullptr;
}

int32_t OXE_EngineRun_IsCreated(void) { return g_run.bCreated.load() ? 1 : 0; }

// Tells whether a thread is still to be joined. During a stop it stays 1 until the join is done,
// although the thread has already been told to leave.
int32_t OXE_EngineRun_IsProcessThreadRunning(void) { return g_run.bHasProcessThread ? 1 : 0; }

int32_t OXE_EngineRun_IsSendThreadRunning(void) { return g_run.bHasSendThread ? 1 : 0; }

// 1 means that OXE_EngineRun_PutFrame currently accepts frames.
int32_t OXE_EngineRun_IsUpActive(void) { return g_run.ucUpActive.load(); }

uint32_t OXE_EngineRun_GetThreadTimeoutCount(void) { return g_run.uiThreadTimeoutCounter.load(); }

// Ranges from 0 to 3; at 3 no further restart is tried.
uint32_t OXE_EngineRun_GetRestartCount(void) { return g_run.ucRestartCount.load(); }

// Received audio and active speakers.
//
// A received packet is unprotected (or copied) into the object's packet
// buffer and demultiplexed on the thread that delivered it; the receive
// thread "RTCA-RecvPktProc", woken after every render pull of the engine,
// lets the receive streams feed what they queued to the engine. While they
// do, they report each RTP packet's user and audio level, which the
// active-speaker thread "RTCA-MaxSpokeMan" turns into a periodic report.
//
// The receive thread feeds the jitter buffers that the device's real-time
// thread drains every 10 ms: in a call with video it would otherwise wait
// behind the encoders, decoders and renderers for its turn, and a turn lost
// for longer than the buffer holds empties it (a drop-out, then a deeper
// buffer for the rest of the call). It takes the real-time policy the audio
// engine's own threads use, where the system allows it.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/common/media_log.h"

namespace {

// The energy scale: level 0 (loudest) is 100, 60 and more is 0.
constexpr double kSilentLevel = 60.0;
constexpr double kEnergyScale = 100.0;
// The per-user line is logged in the first computed cycle and every 501st.
constexpr uint32_t kSpokesmanLogCycle = 500;
// The statistics' inspection period on a virtual clock.
constexpr int64_t kVirtualInspectPeriodUs = 1000000;
// The receive thread's round-robin priority: the audio engine's processing
// and send threads' (below the audio device's own thread).
constexpr int kRecvThreadPriority = 40;
std::atomic<bool> g_recvPriorityRefusalLogged{false};

void RaiseRecvThread() {
  sched_param param{};
  param.sched_priority = std::min(std::max(kRecvThreadPriority, sched_get_priority_min(SCHED_RR)),
                                  sched_get_priority_max(SCHED_RR));
  const int refused = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
  if (refused != 0 && !g_recvPriorityRefusalLogged.exchange(true)) {
    MEDIA_LOG(kLogInfo, "RTCA-RecvPktProc keeps the normal policy (real time refused: %d)",
              refused);
  }
}

}  // namespace

// ---- received packets ----

void CRTCAudio::RTCAudioRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length) {
  // Any length beyond the packet buffer is refused alike (and never turns
  // negative on its way into the base).
  const int32_t offered = length > kRtcAudioPacketBufferSize
                              ? static_cast<int32_t>(kRtcAudioPacketBufferSize) + 1
                              : static_cast<int32_t>(length);
  // The lock covers the unprotection through the shared packet buffer only;
  // the packet is routed from a copy of its own after it. Routing takes the
  // stream table's and the engine's locks, and the engine calls the
  // application (the decoder's hooks, the send function) from inside its
  // own: an application handing a packet back from there would wait for
  // this lock while its holder waits for the engine.
  uint8_t packet[kRtcAudioPacketBufferSize];
  int32_t inBuffer = 0;
  uint32_t rejoin = 0;
  int32_t libResult = 0;
  int32_t step = 0;
  {
    CRTCAutoLock hold(&m_recvLock);
    step = GuardedUnprotect(static_cast<int32_t>(pktType), data, offered, &inBuffer, &rejoin,
                            &libResult);
    if (step != RTC_AUDIO_SRTP_DROP && inBuffer > 0) {
      memcpy(packet, PacketBuffer(), static_cast<size_t>(inBuffer));
    }
  }
  if (rejoin != 0) {
    const MediaEventFunc callback = GetEventCallback();
    if (callback != nullptr) {
      MediaDeliver(m_streamDeliveries, callback, static_cast<uint32_t>(MEDIA_EVENT_AUDIO_UNPROTECT_FLAG),
                   static_cast<uint32_t>(libResult), nullptr, 0u);
    }
  }
  // A packet that was refused (by length or by unprotection) is not in the
  // buffer and goes no further.
  if (step == RTC_AUDIO_SRTP_DROP) {
    return;
  }
  if (m_pAudioStreamMgr != nullptr) {
    m_pAudioStreamMgr->RecvPacket(static_cast<int32_t>(pktType), packet,
                                  static_cast<uint32_t>(inBuffer));
  }
  if (pktType == RTC_AUDIO_PKT_RTP) WakeRecvPktProc();
}

// ---- the receive thread ----

int32_t CRTCAudio::WakeRecvPktProc() {
  if (!m_bSemReady) {
    return kRtcAudioErr;
  }
  if (m_bRecvThreadStarted.load()) {
    m_uiRecvWakes.fetch_add(1);
    m_recvHandOvers.Posted();
    // The thread's stop may have taken the count between the look above and
    // the count (a wake from the network thread's visit of every session):
    // counted after it, the hand-over would never be served and a step
    // driver would wait for it for good. Take is an exchange: whichever of
    // the two takes it serves it, once.
    if (!m_bRecvThreadStarted.load()) platform::os::HandOverCount::Served(m_recvHandOvers.Take());
  }
  QARN_SemPost(m_hRecvGetPktSem);
  return kRtcAudioOk;
}

void CRTCAudio::CreateRecvPktProcThread() {
  if (m_bRecvThreadStarted) {
    return;
  }
  m_bRecvPktProcThreadAlive.store(1);
  // The thread's reference is taken before it starts, so the object cannot
  // go away between the creation and the thread's first step.
  IncRef();
  const int ret = QARN_PthreadCreate(&m_hRecvPktProcThread, nullptr, RecvPktProcThread, this);
  if (ret != 0) {
    DecRef();
    MEDIA_LOG(kLogError, "create m_hRecvPktProcThread failed, ret(%d)", ret);
    return;
  }
  m_bRecvThreadStarted = true;
  MEDIA_LOG(kLogInfo, "m_hRecvPktProcThread ok");
}

void* CRTCAudio::RecvPktProcThread(void* object) {
  if (QARN_PthreadSetName("RTCA-RecvPktProc") != 0) {
    MEDIA_LOG(kLogError, "QARN_PthreadSetName RTCA-RecvPktProc fail !");
  }
  CRTCAudio* audio = static_cast<CRTCAudio*>(object);
  if (audio == nullptr) {
    MEDIA_LOG(kLogError, "pAudio is NULL.");
    return nullptr;
  }
  RaiseRecvThread();
  audio->RecvPktProcLoop();
  audio->DecRef();
  MEDIA_LOG(kLogInfo, "audio recv packet proc thread exit");
  return nullptr;
}

void CRTCAudio::RecvPktProcLoop() {
  MEDIA_LOG(kLogInfo, "m_bRecvPktProcThreadAlive(%d)",
            static_cast<int32_t>(m_bRecvPktProcThreadAlive.load()));
  while (m_bRecvPktProcThreadAlive.load() != 0) {
    if (m_bSemReady) {
      QARN_SemWait(m_hRecvGetPktSem);
    }
    const uint32_t handOvers = m_recvHandOvers.Take();
    if (m_bRecvPktProcThreadAlive.load() == 0) {
      platform::os::HandOverCount::Served(handOvers);
      break;
    }
    if (m_pAudioStreamMgr != nullptr) {
      m_pAudioStreamMgr->ProcessDownStreams();
    }
    InspectOnVirtualClock();
    platform::os::HandOverCount::Served(handOvers);
    m_uiRecvPasses.fetch_add(1);
    if (!m_bSemReady) {
      // Without a semaphore nothing wakes the thread: poll at the render rate.
      QARN_Sleep(kSpokesmanZeroPeriodWaitMs);
    }
  }
}

// The statistics inspection every second of the virtual clock: posted from
// the receive round, which the device's steps drive, so that a simulated
// call reports at its own pace and the same every run.
void CRTCAudio::InspectOnVirtualClock() {
  if (!platform::os::ClockIsVirtual()) {
    m_llNextVirtualInspectUs = -1;
    return;
  }
  const int64_t now = platform::os::ClockNowUs();
  if (m_llNextVirtualInspectUs < 0) {
    m_llNextVirtualInspectUs = now + kVirtualInspectPeriodUs;
    return;
  }
  if (now < m_llNextVirtualInspectUs) return;
  m_llNextVirtualInspectUs += kVirtualInspectPeriodUs;
  if (m_llNextVirtualInspectUs <= now) m_llNextVirtualInspectUs = now + kVirtualInspectPeriodUs;
  AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0, kRtcAudioMsgRecvId);
}

void CRTCAudio::KillRecvPktProcThread() {
  if (!m_bRecvThreadStarted) {
    return;
  }
  m_bRecvPktProcThreadAlive.store(0);
  MEDIA_LOG(kLogInfo, "m_hRecvPktProcThread(%u)",
            static_cast<uint32_t>(m_hRecvPktProcThread & 0xFFFFFFFFu));
  WakeRecvPktProc();
  // The thread itself, deleting the object with its last reference, is past
  // its loop and cannot wait for itself: it is left to end on its own.
  const int ret = pthread_equal(m_hRecvPktProcThread, pthread_self()) != 0
                      ? pthread_detach(m_hRecvPktProcThread)
                      : QARN_PthreadJoin(m_hRecvPktProcThread);
  MEDIA_LOG(kLogInfo, "m_hRecvPktProcThread closed! ret(%d)", ret);
  m_bRecvThreadStarted = false;
  // The stop's own wake-up has no pass behind it.
  m_uiRecvPasses.store(m_uiRecvWakes.load());
  platform::os::HandOverCount::Served(m_recvHandOvers.Take());
}

// ---- active speakers ----

int32_t CRTCAudio::RecvPacketHook(void* object, int32_t isRtcp, OXE_Packet* record) {
  CRTCAudio* audio = static_cast<CRTCAudio*>(object);
  if (audio == nullptr || record == nullptr || isRtcp != 0) {
    return 0;
  }
  CRTCAutoLock hold(&audio->m_spokesmanLock);
  RtcSpokesmanBatch* filling = audio->m_pFillingBatch;
  if (filling->count < kSpokesmanBatchSize) {
    RtcSpokesmanSample& sample = filling->samples[filling->count++];
    sample.userNo = record->ullUserId;
    sample.ssrc = record->uiSsrc;
    sample.level = record->ucAudioLevel;
  }
  if (filling->count >= kSpokesmanBatchSize) {
    // The full batch becomes the ready one; the previous ready batch, taken
    // or not, is emptied and filled next.
    audio->m_pFillingBatch = audio->m_pReadyBatch;
    audio->m_pReadyBatch = filling;
    audio->m_pFillingBatch->count = 0;
    audio->m_bSpokesmanBatchReady = 1;
  }
  return 0;
}

void CRTCAudio::CreateMaxSpokesmanThread() {
  if (m_bSpokesThreadStarted) {
    MEDIA_LOG(kLogError, "m_bSpokesManThreadAlive(%u)",
              static_cast<uint32_t>(m_hSpokesManThread & 0xFFFFFFFFu));
    return;
  }
  m_bSpokesManThreadAlive.store(1);
  IncRef();
  const int ret =
      QARN_PthreadCreate(&m_hSpokesManThread, nullptr, RTCAudioReportMaxSpokesmanThreadFunc, this);
  if (ret != 0) {
    DecRef();
    MEDIA_LOG(kLogError, "CreateMaxSpokesmanThread failed, ret(%d)", ret);
    return;
  }
  m_bSpokesThreadStarted = true;
  MEDIA_LOG(kLogInfo, "CreateMaxSpokesmanThread ok");
}

void CRTCAudio::KillMaxSpokesmanThread() {
  if (!m_bSpokesThreadStarted) {
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_spokesWaitLock);
    m_bSpokesManThreadAlive.store(0);
  }
  m_spokesWake.notify_all();
  MEDIA_LOG(kLogInfo, "m_bSpokesManThreadAlive(%u)",
            static_cast<uint32_t>(m_hSpokesManThread & 0xFFFFFFFFu));
  const int ret = pthread_equal(m_hSpokesManThread, pthread_self()) != 0
                      ? pthread_detach(m_hSpokesManThread)
                      : QARN_PthreadJoin(m_hSpokesManThread);
  MEDIA_LOG(kLogInfo, "m_bSpokesManThreadAlive closed! ret(%d)", ret);
  m_bSpokesThreadStarted = false;
}

void* CRTCAudio::RTCAudioReportMaxSpokesmanThreadFunc(void* object) {
  if (QARN_PthreadSetName("RTCA-MaxSpokeMan") != 0) {
    MEDIA_LOG(kLogError, "QARN_PthreadSetName RTCA-MaxSpokeMan fail !");
  }
  CRTCAudio* audio = static_cast<CRTCAudio*>(object);
  if (audio == nullptr) {
    MEDIA_LOG(kLogError, "pAudio is NULL.");
    return nullptr;
  }
  audio->SpokesmanLoop();
  audio->DecRef();
  MEDIA_LOG(kLogInfo, "audio spoke man proc thread exit");
  return nullptr;
}

void CRTCAudio::SpokesmanLoop() {
  while (m_bSpokesManThreadAlive.load() != 0) {
    RunSpokesmanReportCycle();
    WaitSpokesmanPeriod();
  }
}

void CRTCAudio::WaitSpokesmanPeriod() {
  uint32_t period = GetSpokesmanPeriodMs();
  if (period == 0) {
    // A period of 0 would run the cycles back to back.
    period = kSpokesmanZeroPeriodWaitMs;
  }
  std::unique_lock<std::mutex> hold(m_spokesWaitLock);
  // On the process clock: in step mode the cycles follow virtual time.
  m_spokesWake.WaitForMs(hold, period, [this] { return m_bSpokesManThreadAlive.load() == 0; });
}

void CRTCAudio::RunSpokesmanReportCycle() {
  {
    CRTCAutoLock hold(&m_spokesmanLock);
    if (m_bSpokesmanBatchReady != 0) {
      RtcSpokesmanBatch* working = m_pWorkingBatch;
      m_pWorkingBatch = m_pReadyBatch;
      m_pReadyBatch = working;
      m_bSpokesmanBatchReady = 0;
    }
  }
  MEDIA_SPOKESMAN_REPORT report;
  memset(&report, 0, sizeof(report));
  RTCCalcAudioMaxSpokesmanFromRtpPkt(&report);
  // The session's report: nothing once its audio is closed or it is deleted.
  const MediaEventFunc callback = GetEventCallback();
  if (callback != nullptr) {
    MediaDeliver(m_streamDeliveries, callback, static_cast<uint32_t>(MEDIA_EVENT_AUDIO_ACTIVE_SPEAKER),
                 m_uiSessionId, &report, static_cast<uint32_t>(sizeof(report)));
  }
  m_pWorkingBatch->count = 0;
}

void CRTCAudio::RTCCalcAudioMaxSpokesmanFromRtpPkt(MEDIA_SPOKESMAN_REPORT* report) {
  const RtcSpokesmanBatch& batch = *m_pWorkingBatch;
  if (report == nullptr || batch.count == 0) {
    return;
  }
  // The distinct users of the batch, ascending (at most one per sample).
  uint64_t users[kSpokesmanBatchSize];
  uint32_t userCount = 0;
  for (uint32_t i = 0; i < batch.count; ++i) {
    const uint64_t user = batch.samples[i].userNo;
    uint32_t at = 0;
    while (at < userCount && users[at] < user) {
      ++at;
    }
    if (at < userCount && users[at] == user) {
      continue;
    }
    for (uint32_t j = userCount; j > at; --j) {
      users[j] = users[j - 1];
    }
    users[at] = user;
    ++userCount;
  }
  const bool logCycle = m_uiSpokesmanLogCount == 0;
  for (uint32_t u = 0; u < userCount; ++u) {
    uint32_t samples = 0;
    for (uint32_t i = 0; i < batch.count; ++i) {
      samples += batch.samples[i].userNo == users[u] ? 1u : 0u;
    }
    // Weights 2^(n-1), 2^(n-2), ..., 4, 2 and 2 for the last: the newer
    // samples count less, and all of them add up to 2^n.
    double weighted = 0.0;
    uint64_t weight = 1ull << (samples - 1);
    uint32_t seen = 0;
    uint32_t ssrc = 0;
    for (uint32_t i = 0; i < batch.count; ++i) {
      if (batch.samples[i].userNo != users[u]) {
        continue;
      }
      ++seen;
      const uint64_t w = seen == samples ? 2u : weight;
      weighted += static_cast<double>(batch.samples[i].level) * static_cast<double>(w);
      weight >>= 1;
      ssrc = batch.samples[i].ssrc;
    }
    const double mean = weighted / static_cast<double>(1ull << samples);
    const double clamped = mean < kSilentLevel ? mean : kSilentLevel;
    const uint8_t energy =
        static_cast<uint8_t>((kSilentLevel - clamped) * kEnergyScale / kSilentLevel + 0.5);
    MEDIA_SPOKESMAN_ENTRY& entry = report->entries[report->userCount];
    entry.userNo = users[u];
    entry.energy = energy;
    entry.ssrc = ssrc;
    if (logCycle) {
      MEDIA_LOG(kLogInfo, "OXE_USERID_VOLUME_INFO_NOTIFY Ssrc(%d) userNo(%llu) ucEnergy(%d)",
                static_cast<int32_t>(ssrc), static_cast<unsigned long long>(users[u]),
                static_cast<int32_t>(energy));
    }
    ++report->userCount;
    report->totalEnergy = static_cast<uint8_t>(report->totalEnergy + energy);
    if (report->userCount >= MEDIA_MAX_SPOKESMAN_USERS) {
      MEDIA_LOG(kLogError, "ucTtlUserCnt out of range: %d",
                static_cast<int32_t>(report->userCount));
      break;
    }
  }
  m_uiSpokesmanLogCount =
      m_uiSpokesmanLogCount >= kSpokesmanLogCycle ? 0 : m_uiSpokesmanLogCount + 1;
}

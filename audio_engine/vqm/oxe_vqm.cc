/*
 * Watches the health of a call: callers count frames, packets and errors per channel, and a worker
 * thread ticks once a second to judge them. Each tick closes the one-second statistics; every
 * fifth also checks the counters against the elapsed time, notifies the engine, copies audio
 * levels and reports AEC changes. The state hangs off g_vqm, with diagLock for diagnosis,
 * reportLock for AEC values and statLock for statistics and levels. OXE_VQM_CreateModule comes
 * first; the first channel created starts the thread, the last one deleted joins it. Freeze
 * tracking sits in g_vqmFreeze and works without the handle.
 */
#include "audio_engine/vqm/oxe_vqm.h"

#include <string.h>

#include <atomic>
#include <new>

#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "audio_engine/vqm/oxe_vqm_level.h"
#include "audio_engine/utility/oxe_json.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr uint32_t kVqmTickMs = 1000;
constexpr uint32_t kVqmCycleTicks = 5;
// Grace time after capture start, playout start, an interruption or a route change, during which
// low counts are expected and not judged.
constexpr uint32_t kVqmSettleMs = 5000;
constexpr uint32_t kVqmExpectNum = 75;  // three quarters of the 10 ms frames
constexpr uint32_t kVqmExpectDen = 1000;
// Gaps from 220 ms up count as a freeze. The time booked is the gap less the 20 ms base, so a 300
// ms gap adds 280 ms.
constexpr uint32_t kVqmFreezeMinMs = 220;
constexpr uint32_t kVqmFreezeBaseMs = 20;
constexpr uint32_t kVqmLongGapMs = 1000;
constexpr uint32_t kVqmDecodeErrLimit = 10;
// State returned while play or listen is stopped, and also for a channel number out of range.
constexpr uint8_t kVqmFreezeOff = 6;
constexpr uint8_t kVqmTagNoFreeze = 127;
constexpr int32_t kVqmFreezeQuery = 5;
constexpr int32_t kVqmLevelRate = 16000;
constexpr int32_t kVqmLevelSamples = 160;  // 10 ms at the measuring rate
constexpr int32_t kVqmPoints = 4;
constexpr uint32_t kVqmKbit = 1000;
constexpr uint32_t kVqmHundredths = 100;

#define VQM_LOG(level, ...) OXE_LOG(OXE_LOG_VQM, (level), __VA_ARGS__)

// Counters and flags of one channel, guarded by diagLock. The record of channel 0 doubles as the
// device record: frame counts, the interruption and route flags and the two exception totals are
// kept there whichever channel reported them.
struct VqmMetrics {
  uint32_t bInterrupted;
  uint32_t bRouteChanged;
  uint32_t bSending;
  uint32_t bListening;
  uint32_t bPlaying;
  // Counted in 10 ms frames and set back to zero at the end of each diagnosis cycle, like the
  // packet and error counters below.
  uint32_t uiCaptureFrameNum;
  uint32_t uiPlayFrameNum;
  uint32_t uiRecvNetPktNum;
  uint32_t uiNetAteOutPktNum;
  uint32_t uiSsrcChangeNum;
  uint32_t uiPtNotSupportNum;
  uint32_t uiDecodeErrNum;
  uint32_t uiJbOutLossNum;
  // These two totals survive VqmClearCounters, so the read-out shows them summed over the life of
  // the record, unlike uiDecodeErrNum, which covers the running cycle.
  uint32_t uiCaptureNoRunNum;
  uint32_t uiPlayExceptionNum;
};

struct VqmFreeze {
  uint8_t ucState;
  uint8_t ucPlayStarted;
  uint8_t ucListenStarted;
  uint8_t ucMuteFlag;
  // Set by a frame of kind 1. The next frame's gap is then taken as 0, so the pause after such a
  // frame is not booked as a freeze.
  uint8_t ucResetFlag;
  // 0 means no frame has arrived yet, so the first frame yields no gap.
  uint32_t uiLastFrameTime;
  OXE_VQM_FreezeTimes times;
  uint16_t usLastSeq;
  uint64_t ullLastUserId;
};

// One measured value: maximum, minimum (0 none yet) and sum of the running
// second, and what the last second left.
struct VqmGroup {
  uint32_t max;
  uint32_t lastMax;
  uint32_t min;
  uint32_t lastMin;
  uint32_t sum;
  uint32_t lastAvg;
};

// Harvested levels of one measuring point (dB, negative).
struct VqmLevelBlock {
  int32_t speechMax, speechMin, speechCur;
  int32_t noiseMax, noiseMin, noiseCur;
  int32_t speechRing[OXE_VQM_LEVEL_RING];
  int32_t noiseRing[OXE_VQM_LEVEL_RING];
  uint32_t lowFrames;
  int32_t avgSnr;
};

struct VqmStatic {
  VqmGroup rate;    // R
  VqmGroup second;  // S
  VqmGroup jitter;  // J
  // Overwritten with the caller's running total, whereas sentTotal is added up here. Both are
  // compared with the value saved at the last roll to get the packets of one second.
  uint32_t recvTotal;
  uint32_t recvSecond;
  uint32_t curRate, curSecond, curJitter;
  uint32_t sentTotal, sentAtSecond;
  uint32_t recvAtSecond;
  VqmLevelBlock levels[kVqmPoints];
  // Counts and sums grow for as long as the record lives; the maxima restart at each read-out by
  // OXE_VQM_GetChannelStatInfo.
  uint32_t encodeCount, e1Max, e1Sum, e3Max, e2Max, e2Sum;
  uint32_t delayCount, delayMax, delaySum;
  OXE_VQM_UserInfoList sendUsers;
};

// The whole module state. It is value-initialised, so each pointer starts null and VqmFreeHandle
// can be called on a half-built handle.
struct VqmHandle {
  VqmMetrics* metrics[OXE_VQM_CHANNELS];
  OXE_OS_ThreadHandle thread;
  bool hasThread;
  // Guards the metrics, the start and end times, the pending exception and channelNum.
  OXE_OS_CriticalSection* diagLock;
  // Guards the latest AEC delay and mode with their change counts, so their setters do not wait
  // for a running diagnosis.
  OXE_OS_CriticalSection* reportLock;
  OXE_OS_Event* wake;
  std::atomic<uint8_t> run;
  uint32_t tickCount;
  uint32_t captureStartTime;
  uint32_t playoutStartTime;
  uint32_t lastDiagTime;
  uint32_t interruptEndTime;
  uint32_t routeChangeTime;
  // A playout failure found in one cycle and announced in the next, unless a route change, a play
  // start or stop, or a channel being created or deleted explains it first.
  bool exceptionPending;
  int32_t exceptionCode;
  uint32_t expectFrameNum;
  // Whether the previous cycle found a problem. It lets VqmDiagnose send the all-clear once, on
  // the change from bad to good.
  bool lastReported;
  bool reported;
  uint32_t channelNum;
  int16_t latestDelay;
  uint32_t delayChangeNum;
  int16_t latestMode;
  uint32_t modeChangeNum;
  // Guards statics and every level record below.
  OXE_OS_CriticalSection* statLock;
  // Entry 0 exists as long as the handle does; the others come and go with their channels, and an
  // entry is null when its allocation failed, so users test it.
  VqmStatic* statics[OXE_VQM_CHANNELS];
  OXE_VQMPCMLevel micLevel;
  OXE_VQMPCMLevel speakerLevel;
  OXE_VQMPCMLevel* levelIn[OXE_VQM_CHANNELS];
  OXE_VQMPCMLevel* levelOut[OXE_VQM_CHANNELS];
};

// Published after the handle is fully built and taken back to null before it is torn down; a null
// value makes the entry points that need the handle return early.
std::atomic<VqmHandle*> g_vqm{nullptr};
std::atomic<int32_t> g_vqmManual{0};
// Kept outside the handle, so frames can be tracked before the module is created.
// OXE_VQM_CreateModule zeroes the whole array, and creating or deleting a channel clears its
// entry.
VqmFreeze g_vqmFreeze[OXE_VQM_CHANNELS];

// Holds a lock for the length of a scope, so early returns release it. Copying is disabled because
// a copy would leave the same lock twice.
class VqmHold {
 public:
  explicit VqmHold(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~VqmHold() { OXE_OS_CriticalSection_Leave(lock_); }
  VqmHold(const VqmHold&) = delete;
  VqmHold& operator=(const VqmHold&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

void VqmStaticFree(VqmStatic*& info);
void VqmLevelFree(OXE_VQMPCMLevel*& level);
void VqmHarvest(VqmHandle* h);
void VqmRollSecond(VqmHandle* h);
void VqmChannelRecordsCreate(VqmHandle* h, uint32_t channel);
void VqmChannelRecordsFree(VqmHandle* h, uint32_t channel);
void VqmChannelZeroReset(VqmHandle* h);

uint32_t VqmNow() { return OXE_OS_GetTickMs(); }
// `now` is earlier than `mark` + `span` (unsigned clock arithmetic).
bool VqmWithin(uint32_t now, uint32_t mark, uint32_t span) { return now - mark < span; }

// A record with valid 1 carries a problem code; valid 0 with zeros tells that the earlier problem
// has gone.
void VqmNotifyDiagnosis(int32_t channel, int32_t valid, int32_t code) {
  OXE_VQM_Diagnosis record = {channel, valid, code};
  OXE_EngineLinks_Get()->pfnNotify(OXE_VQM_NOTIFY_DIAGNOSIS, &record);
}

// Runs with diagLock held by VqmDiagnose, so the notify function is entered under that lock.
// Setting reported keeps the all-clear from being sent in the same cycle.
void VqmReport(VqmHandle* h, int32_t channel, int32_t code, const char* why) {
  VQM_LOG(OXE_LOG_INFO, ".OXE_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),%s", channel, why);
  VqmNotifyDiagnosis(channel, 1, code);
  h->reported = true;
}

// The receive rules for one channel: the first that matches gives the code.
void VqmReceiveCheck(VqmHandle* h, int32_t channel, const VqmMetrics* m) {
  const uint32_t n = m->uiNetAteOutPktNum;
  if (m->uiRecvNetPktNum == 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_NO_PACKETS, "neverRecv NetPacket!");
  } else if (n == 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_NO_PACKETS, "No NetAteOut RtpPacket!");
  } else if (n * 25 / 100 < m->uiSsrcChangeNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_SSRC, "too many SSRC!");
  } else if (n * 50 / 100 < m->uiPtNotSupportNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_PT, "Codec Pt NotSupport!");
  } else if (m->uiDecodeErrNum > kVqmDecodeErrLimit || n * 25 / 100 < m->uiDecodeErrNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_DECODE, "Decode Error!");
  } else if (m->uiJbOutLossNum > 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_JB_LOSS, "JBOutLossRate Over 50 percent ");
  }
}

// Takes a member pointer so one loop serves both the sending and the playing flag; channels
// without a record are passed over.
bool VqmAny(const VqmHandle* h, uint32_t VqmMetrics::*flag) {
  for (const VqmMetrics* m : h->metrics) {
    if (m != nullptr && m->*flag != 0) return true;
  }
  return false;
}

// Steps of the cycle up to the checks; false when the cycle skips them.
bool VqmChecksAllowed(VqmHandle* h, VqmMetrics* dev, uint32_t now) {
  // An interruption suppresses the checks while it lasts and for 5 s after its end. A pending
  // playout exception is left in place and is looked at in a later cycle.
  if (dev->bInterrupted != 0 || VqmWithin(now, h->interruptEndTime, kVqmSettleMs)) return false;
  if (dev->bRouteChanged != 0) {
    // The flag stays set while the new route settles, so later cycles come back here. Once 5 s
    // have passed it is cleared and the checks go on in the same cycle.
    if (dev->bRouteChanged != 1 || VqmWithin(now, h->routeChangeTime, kVqmSettleMs)) return false;
    dev->bRouteChanged = 0;
    h->exceptionPending = false;  // the route change explains it
  } else if (h->exceptionPending) {
    VQM_LOG(OXE_LOG_INFO, ".OXE_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),Play_Exception caused NoVoice!", 0);
    VqmNotifyDiagnosis(0, 1, h->exceptionCode);
    h->exceptionPending = false;
    h->reported = true;
  }
  return true;
}

// Looks for causes from the device outwards: playout first, then capture, then the receive path of
// each channel. A device failure returns at once, so a stalled device does not also produce
// network reports.
void VqmRunChecks(VqmHandle* h, VqmMetrics* dev, uint32_t now) {
  const bool playSettled = !VqmWithin(now, h->playoutStartTime, kVqmSettleMs);
  if (playSettled && VqmAny(h, &VqmMetrics::bPlaying) && dev->uiPlayFrameNum < h->expectFrameNum) {
    ++dev->uiPlayExceptionNum;
    // No notification goes out here; VqmChecksAllowed sends it next cycle. reported is set all the
    // same, so that this cycle does not count as good and trigger the all-clear.
    h->exceptionPending = true;
    h->exceptionCode = OXE_VQM_DIAG_PLAY_EXCEPTION;
    h->reported = true;
    return;
  }
  if (!VqmWithin(now, h->captureStartTime, kVqmSettleMs) && VqmAny(h, &VqmMetrics::bSending) &&
      dev->uiCaptureFrameNum < h->expectFrameNum) {
    ++dev->uiCaptureNoRunNum;
    VqmReport(h, 0, OXE_VQM_DIAG_CAPTURE_NOT_RUNNING, "Capture NoRunning caused NoVoice!");
    return;
  }
  // Without settled playout the packet counts may cover just part of the cycle, so the receive
  // rules wait as well.
  if (!playSettled) return;
  for (int32_t c = 0; c < OXE_VQM_CHANNELS; ++c) {
    const VqmMetrics* m = h->metrics[c];
    if (m != nullptr && m->bListening != 0 && m->bPlaying != 0) VqmReceiveCheck(h, c, m);
  }
}

// Called at the end of each cycle, even when the checks were skipped, so that frames counted
// during an interruption or route change do not leak into the next judgement. Metrics of channel 0
// exist for the life of the handle, hence no null test on dev.
void VqmClearCounters(VqmHandle* h) {
  VqmMetrics* dev = h->metrics[0];
  dev->uiCaptureFrameNum = 0;
  dev->uiPlayFrameNum = 0;
  for (VqmMetrics* m : h->metrics) {
    if (m == nullptr) continue;
    if (m->uiSsrcChangeNum != 0 || m->uiPtNotSupportNum != 0 || m->uiDecodeErrNum != 0 ||
        m->uiJbOutLossNum != 0) {
      VQM_LOG(OXE_LOG_INFO,
              "OXE_VQM_DiagnosesClearException,SSRCCnt = %d,PtCnt = %d,DecodeCnt = %d,JBDiscardCnt = %d,",
              m->uiSsrcChangeNum, m->uiPtNotSupportNum, m->uiDecodeErrNum, m->uiJbOutLossNum);
    }
    m->uiRecvNetPktNum = 0;
    m->uiNetAteOutPktNum = 0;
    m->uiSsrcChangeNum = 0;
    m->uiPtNotSupportNum = 0;
    m->uiDecodeErrNum = 0;
    m->uiJbOutLossNum = 0;
  }
}

// One diagnosis cycle: work out the expected frames, run the checks if allowed, then clear the
// counters. lastDiagTime moves together with the clearing, so counters and expected number cover
// the same span.
void VqmDiagnose(VqmHandle* h) {
  {
    VqmHold hold(h->diagLock);
    h->reported = false;
    const uint32_t now = VqmNow();
    // Three quarters of the 10 ms frames that fit in the elapsed time. A cycle of 5000 ms could
    // hold 500 frames and gives 5000 * 75 / 1000 = 375; with 374 counted frames the device is
    // taken as stalled.
    h->expectFrameNum = (now - h->lastDiagTime) * kVqmExpectNum / kVqmExpectDen;
    h->lastDiagTime = now;
    VqmMetrics* dev = h->metrics[0];
    if (VqmChecksAllowed(h, dev, now)) VqmRunChecks(h, dev, now);
    VqmClearCounters(h);
  }
  // Sent after diagLock is released, and just when the last cycle had a problem and this one has
  // none, so a steady good state stays silent.
  if (!h->reported && h->lastReported) VqmNotifyDiagnosis(0, 0, 0);
  h->lastReported = h->reported;
}

// Sends report `id` {first: a, second: b}.
void VqmSendReport(int32_t id, const char* first, int32_t a, const char* second, int32_t b) {
  OXEJson* object = OXEJsonCreateObject();
  OXEJsonAddItemToObject(object, first, OXEJsonCreateNumber(a));
  OXEJsonAddItemToObject(object, second, OXEJsonCreateNumber(b));
  OXE_OpsReportCallBack(id, object);
  OXEJsonDelete(object);
}

// Copies the values and zeroes the counts under reportLock, then logs and sends without it, so the
// setters are not held up by building reports. Changes arriving meanwhile are counted for the next
// cycle.
void VqmAecReports(VqmHandle* h) {
  int16_t delay;
  int16_t mode;
  uint32_t delayChanges;
  uint32_t modeChanges;
  {
    VqmHold hold(h->reportLock);
    delay = h->latestDelay;
    mode = h->latestMode;
    delayChanges = h->delayChangeNum;
    modeChanges = h->modeChangeNum;
    h->delayChangeNum = 0;
    h->modeChangeNum = 0;
  }
  if (delayChanges != 0) {
    VQM_LOG(OXE_LOG_INFO, "Report AEC Delay Changed: Delay=[%u], ChangeNum:[%u]",
            static_cast<uint32_t>(delay), delayChanges);
    VqmSendReport(OXE_OPS_AEC_DELAY, "latestDelay", delay, "delayChangeNum",
                  static_cast<int32_t>(delayChanges));
  }
  if (modeChanges != 0) {
    VQM_LOG(OXE_LOG_INFO, "Report AEC HeadSet Mode Changed: Mode=[%d], ChangeNum:[%u]", mode,
            modeChanges);
    VqmSendReport(OXE_OPS_AEC_HEADSET, "latestMode", mode, "modeChangeNum",
                  static_cast<int32_t>(modeChanges));
  }
}

// One tick, run by the worker thread or by OXE_VQM_Tick. The one-second statistics roll on each
// tick; ticks 5, 10, 15 and so on add the diagnosis, the level harvest and the AEC reports.
void VqmTickOn(VqmHandle* h) {
  ++h->tickCount;
  const bool cycle = h->tickCount % kVqmCycleTicks == 0;
  if (cycle) {
    VqmDiagnose(h);
    VqmHarvest(h);
  }
  VqmRollSecond(h);
  if (cycle) VqmAecReports(h);
}

void* VqmThreadFunc(void* arg) {
  VqmHandle* h = static_cast<VqmHandle*>(arg);
  VQM_LOG(OXE_LOG_INFO, "Enter VQM Process Thread");
  if (OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "OXE_VQM") == 0) {
    VQM_LOG(OXE_LOG_INFO, "Set OXE_VQM_Process_ThreadFunc thread name succeed");
  } else {
    VQM_LOG(OXE_LOG_ERR, "Set OXE_VQM_Process_ThreadFunc thread name failed");
  }
  {
    VqmHold hold(h->diagLock);
    // Starts the first cycle's clock here. Otherwise the expected frame count would include the
    // time before the thread ran and a working device would look stalled.
    h->lastDiagTime = VqmNow();
  }
  while (h->run.load() != 0) {
    uint32_t state = 0;
    OXE_OS_Event_TimedWait(h->wake, &state, 0, kVqmTickMs);
    // Checked again after the wait because VqmStop clears run and then sets the event; this leaves
    // at once instead of running one more tick.
    if (h->run.load() == 0) break;
    if (g_vqmManual.load() == 0) VqmTickOn(h);
  }
  VQM_LOG(OXE_LOG_INFO, "Leave VQM Process Thread");
  return nullptr;
}

// Called with diagLock held when the first channel appears. The new thread takes the same lock
// before its loop, so it waits there until the status change is complete.
void VqmStart(VqmHandle* h) {
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Start begin g_pstOXEVqmHandle->hVqmThread");
  h->run.store(1);
  if (!h->hasThread) {
    // The create call reports success with 1. On any other result hasThread stays false, and
    // VqmStop then has nothing to join.
    h->hasThread = OXE_OS_Thread_Create(VqmThreadFunc, h, 0, &h->thread) == 1;
  }
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Start end g_pstOXEVqmHandle->hVqmThread");
}

// Must be called without diagLock or statLock: the thread takes both during a tick, and joining it
// while holding either would deadlock. run is cleared before the event is set so the woken thread
// sees it and leaves.
void VqmStop(VqmHandle* h) {
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Stop begin g_pstOXEVqmHandle->hVqmThread");
  h->run.store(0);
  if (h->hasThread) {
    OXE_OS_Event_Set(h->wake, 1);
    OXE_OS_Thread_Join(h->thread);
    h->hasThread = false;
  }
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Stop end g_pstOXEVqmHandle->hVqmThread");
}

// Needs the worker thread to be gone already, since it uses the locks and records released here.
// Also cleans up after each failure in OXE_VQM_CreateModule.
void VqmFreeHandle(VqmHandle* h) {
  for (VqmMetrics*& m : h->metrics) {
    delete m;
    m = nullptr;
  }
  for (int32_t c = 0; c < OXE_VQM_CHANNELS; ++c) {
    VqmStaticFree(h->statics[c]);
    VqmLevelFree(h->levelIn[c]);
    VqmLevelFree(h->levelOut[c]);
  }
  // The microphone and speaker records are part of the handle itself, so just their resamplers are
  // released here.
  pcm_resample_close(h->micLevel.pResampler);
  pcm_resample_close(h->speakerLevel.pResampler);
  OXE_OS_CriticalSection_Destroy(h->diagLock);
  OXE_OS_CriticalSection_Destroy(h->reportLock);
  OXE_OS_CriticalSection_Destroy(h->statLock);
  OXE_OS_Event_Destroy(h->wake);
  delete h;
}

// Must run before the frame's values are stored in f, because the record carries the previous
// sequence number and arrival time next to the new ones. jump is 1 when the sequence numbers were
// not consecutive.
void VqmFreezeNotify(uint8_t jump, const VqmFreeze& f, const OXE_VQM_FrameInfo* info,
                     uint32_t gap) {
  OXE_VQM_FreezeNotify record = {jump, f.usLastSeq, info->usSeq, f.uiLastFrameTime, gap,
                                 info->ullUserId};
  VQM_LOG(OXE_LOG_INFO, "freeze notify userID %llu curSn %u lastSn %u freezeTime %u",
          static_cast<unsigned long long>(info->ullUserId), info->usSeq, f.usLastSeq, gap);
  OXE_EngineLinks_Get()->pfnNotify(OXE_VQM_NOTIFY_FREEZE, &record);
}


// ---- per-channel statistics and level records (under statLock) ----

OXE_VQMPCMLevel* VqmLevelNew(const char* what, uint32_t channel) {
  OXE_VQMPCMLevel* level = new (std::nothrow) OXE_VQMPCMLevel();
  if (level == nullptr) {
    VQM_LOG(OXE_LOG_ERR, what, static_cast<int32_t>(channel));
    return nullptr;
  }
  const int32_t ret = OXE_VQMPCMLevel_Init(level);
  if (ret != OXE_VQM_LEVEL_OK) VQM_LOG(OXE_LOG_ERR, ". OXE_VQMPCMLevel_Init err %d", ret);
  return level;
}

// Takes the pointer by reference and nulls it, so a second call does nothing and VqmPointLevel
// reports the record as absent.
void VqmLevelFree(OXE_VQMPCMLevel*& level) {
  if (level == nullptr) return;
  pcm_resample_close(level->pResampler);
  delete level;
  level = nullptr;
}

// Clears a record that stays (microphone, speaker) and releases its resampler.
void VqmLevelReset(OXE_VQMPCMLevel* level, int32_t which) {
  pcm_resample_close(level->pResampler);
  const int32_t ret = OXE_VQMPCMLevel_Init(level);
  if (ret != OXE_VQM_LEVEL_OK) VQM_LOG(OXE_LOG_ERR, ". OXE_VQMPCMLevel_Init err%d %d", which, ret);
}

void VqmStaticFree(VqmStatic*& info) {
  if (info == nullptr) return;
  OXE_VQM_UserInfoList_Free(&info->sendUsers);
  delete info;
  info = nullptr;
}

// Fills just the empty slots, so a channel created twice keeps its figures. Each allocation stands
// alone: if one fails its slot stays null and the others still work.
void VqmChannelRecordsCreate(VqmHandle* h, uint32_t channel) {
  VqmHold hold(h->statLock);
  if (h->statics[channel] == nullptr) {
    h->statics[channel] = new (std::nothrow) VqmStatic();
    if (h->statics[channel] == nullptr) {
      VQM_LOG(OXE_LOG_ERR, "VQM: malloc staticInfo err %d", static_cast<int32_t>(channel));
    }
  }
  if (h->levelIn[channel] == nullptr) {
    h->levelIn[channel] = VqmLevelNew("VQM: malloc AudioLevelChannelIn err %d", channel);
  }
  if (h->levelOut[channel] == nullptr) {
    h->levelOut[channel] = VqmLevelNew("VQM: malloc AudioLevelChannelOut err %d", channel);
  }
}

void VqmChannelRecordsFree(VqmHandle* h, uint32_t channel) {
  VqmHold hold(h->statLock);
  VqmStaticFree(h->statics[channel]);
  VqmLevelFree(h->levelIn[channel]);
  VqmLevelFree(h->levelOut[channel]);
}

// Channel 0 keeps its records; deleting it starts them afresh.
void VqmChannelZeroReset(VqmHandle* h) {
  VqmHold hold(h->statLock);
  if (h->statics[0] != nullptr) {
    // The nodes must be freed before the assignment below, which overwrites the head pointer and
    // would leak them.
    OXE_VQM_UserInfoList_Free(&h->statics[0]->sendUsers);
    *h->statics[0] = VqmStatic();
  }
  VqmLevelReset(&h->micLevel, 1);
  VqmLevelReset(&h->speakerLevel, 2);
}

// Keeps the finished second for the read-out and starts the next one. max and min restart from the
// current value, not 0, so a second without updates reports the last known value for both.
void VqmGroupRoll(VqmGroup* g, uint32_t current, uint32_t avg) {
  g->lastAvg = avg;
  g->lastMax = g->max;
  g->lastMin = g->min;
  g->max = current;
  g->min = current;
  g->sum = 0;
}

// Closes the running second of each channel. The averages use the packets since the last roll: 50
// packets sent one per call at a rate of 24000 sum to 1200000, and 1200000 / (50 * 1000) gives 24.
void VqmRollSecond(VqmHandle* h) {
  VqmHold hold(h->statLock);
  for (VqmStatic* st : h->statics) {
    if (st == nullptr) continue;
    uint32_t sent = st->sentTotal - st->sentAtSecond;
    // A second without packets would divide by zero. The divisor becomes 1, and without packets
    // the send sums are 0, so the average comes out as 0.
    if (sent == 0) sent = 1;
    uint32_t recv = st->recvTotal - st->recvAtSecond;
    if (recv == 0) recv = 1;
    const uint64_t rateAvg = st->rate.sum / (static_cast<uint64_t>(sent) * kVqmKbit);
    // Scaled by 100 to keep two decimals in an integer; the multiplication is done in 64 bits so
    // that a large sum does not overflow.
    const uint64_t secondAvg = static_cast<uint64_t>(st->second.sum) * kVqmHundredths / sent;
    VqmGroupRoll(&st->rate, st->curRate, static_cast<uint32_t>(rateAvg));
    VqmGroupRoll(&st->second, st->curSecond, static_cast<uint32_t>(secondAvg));
    VqmGroupRoll(&st->jitter, st->curJitter, st->jitter.sum / recv);
    st->sentAtSecond = st->sentTotal;
    st->recvAtSecond = st->recvTotal;
  }
}

void VqmHarvestPoint(VqmLevelBlock* b, const OXE_VQMPCMLevel* level) {
  for (int32_t i = 0; i < OXE_VQM_LEVEL_RING; ++i) {
    // Copies from iRingIndex onwards with wrap-around, so entry 0 of the block is the slot the
    // index points at, wherever that is in the source ring.
    const int32_t at = (level->iRingIndex + i) % OXE_VQM_LEVEL_RING;
    b->speechRing[i] = static_cast<int32_t>(level->adSpeechRing[at]);
    b->noiseRing[i] = static_cast<int32_t>(level->adNoiseRing[at]);
  }
  b->speechCur = static_cast<int32_t>(level->report.dSpeechLevel);
  b->noiseCur = static_cast<int32_t>(level->report.dNoiseLevel);
  b->lowFrames = static_cast<uint32_t>(level->report.ullLowFrames);
  b->avgSnr = level->report.iAvgSnr;
  // Levels are negative, so 0 marks an extreme not taken yet.
  const bool first = b->noiseMax == 0;
  // Only the maxima need the first-time case: a level of -60 could not exceed the initial 0, while
  // it is below 0 and so replaces an untouched minimum by itself. The extremes then hold until the
  // channel's record is reset or freed.
  if (first || b->noiseMax < b->noiseCur) b->noiseMax = b->noiseCur;
  if (first) b->speechMax = b->speechCur;
  if (b->speechMax < b->speechCur) b->speechMax = b->speechCur;
  if (b->noiseMin > b->noiseCur) b->noiseMin = b->noiseCur;
  if (b->speechMin > b->speechCur) b->speechMin = b->speechCur;
}

void VqmLevelClearAverages(OXE_VQMPCMLevel* level) {
  level->dSpeechAvg1s = level->dNoiseAvg1s = OXE_VQM_LEVEL_FLOOR;
  level->dSpeechAvg5s = level->dNoiseAvg5s = OXE_VQM_LEVEL_FLOOR;
}

// Copies the four measuring points into each channel's record. The microphone and speaker are
// shared by the channels, so their levels are repeated in each one and a read-out needs a single
// record. Blocks are indexed by point number minus 1.
void VqmHarvest(VqmHandle* h) {
  VqmHold hold(h->statLock);
  for (int32_t c = 0; c < OXE_VQM_CHANNELS; ++c) {
    VqmStatic* st = h->statics[c];
    if (st == nullptr) continue;
    VqmHarvestPoint(&st->levels[OXE_VQM_POINT_MIC - 1], &h->micLevel);
    if (h->levelIn[c] != nullptr) {
      VqmHarvestPoint(&st->levels[OXE_VQM_POINT_CHANNEL_IN - 1], h->levelIn[c]);
    }
    if (h->levelOut[c] != nullptr) {
      VqmHarvestPoint(&st->levels[OXE_VQM_POINT_CHANNEL_OUT - 1], h->levelOut[c]);
    }
    VqmHarvestPoint(&st->levels[OXE_VQM_POINT_SPEAKER - 1], &h->speakerLevel);
  }
  // Done after the loop, once each channel has its copy, so the next interval starts from the
  // floor value.
  VqmLevelClearAverages(&h->micLevel);
  VqmLevelClearAverages(&h->speakerLevel);
}

// The channel matters just for the two channel points, and for those the result can be null. Call
// with statLock held, since the record may be freed once the lock is released.
OXE_VQMPCMLevel* VqmPointLevel(VqmHandle* h, uint32_t channel, int32_t point) {
  switch (point) {
    case OXE_VQM_POINT_MIC:
      return &h->micLevel;
    case OXE_VQM_POINT_CHANNEL_IN:
      return h->levelIn[channel];
    case OXE_VQM_POINT_CHANNEL_OUT:
      return h->levelOut[channel];
    default:
      return &h->speakerLevel;
  }
}

// Makes the point's resampler fit `rate` (none at the measuring rate itself).
void VqmFitResampler(OXE_VQMPCMLevel* level, int32_t rate, int32_t point) {
  if (level->iResampleRate == rate) return;
  VQM_LOG(OXE_LOG_INFO,
          ". OXE_VQM_ReCreateResampleHandle, vqm resample enPcmPoint:%d, procRate:%u, vqm sampleRate:%u.",
          point, static_cast<uint32_t>(rate), static_cast<uint32_t>(kVqmLevelRate));
  if (level->pResampler != nullptr) {
    pcm_resample_close(level->pResampler);
    level->pResampler = nullptr;
    VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_ReCreateResampleHandle, resample handle close");
  }
  // The resampler is built for 10 ms blocks: at 48000 Hz it takes 480 samples and gives 160. Audio
  // at 16000 Hz is measured directly.
  if (rate != kVqmLevelRate) {
    const int32_t ret =
        pcm_resample_create(rate, kVqmLevelRate, rate / 100, kVqmLevelSamples, &level->pResampler);
    if (ret != PCM_RESAMPLE_OK) {
      VQM_LOG(OXE_LOG_ERR, ". OXE_VQM_ReCreateResampleHandle, create resample handle failed. ret %d",
              ret);
      level->pResampler = nullptr;
    }
  }
  // Stored even when the creation failed, so a rate that cannot be converted is tried once and not
  // on each frame; such frames are measured at their own rate.
  level->iResampleRate = rate;
}

}  // namespace

// Calling it again while the module exists returns 0 and changes nothing. Any failure frees what
// was built and leaves g_vqm null. The thread is not started here but with the first channel.
int32_t OXE_VQM_CreateModule(void) {
  if (g_vqm.load() != nullptr) return 0;
  VqmHandle* h = new (std::nothrow) VqmHandle();
  if (h == nullptr) return OXE_VQM_ERR_NOMEM;
  h->diagLock = OXE_OS_CriticalSection_Create();
  h->reportLock = OXE_OS_CriticalSection_Create();
  h->statLock = OXE_OS_CriticalSection_Create();
  if (h->diagLock == nullptr || h->reportLock == nullptr || h->statLock == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_MUTEX;
  }
  h->wake = OXE_OS_Event_Create(0);
  if (h->wake == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_EVENT;
  }
  // Channel 0's records are made up front, and deleting channel 0 does not free them. Code that
  // uses metrics[0] without a null test depends on this.
  h->metrics[0] = new (std::nothrow) VqmMetrics();
  h->statics[0] = new (std::nothrow) VqmStatic();
  h->levelIn[0] = new (std::nothrow) OXE_VQMPCMLevel();
  h->levelOut[0] = new (std::nothrow) OXE_VQMPCMLevel();
  if (h->metrics[0] == nullptr || h->statics[0] == nullptr || h->levelIn[0] == nullptr ||
      h->levelOut[0] == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_NOMEM;
  }
  // The logged number on failure is the position in this list plus 1, not the measuring point.
  OXE_VQMPCMLevel* const initial[] = {h->levelIn[0], h->levelOut[0], &h->micLevel,
                                      &h->speakerLevel};
  for (int32_t i = 0; i < kVqmPoints; ++i) {
    const int32_t ret = OXE_VQMPCMLevel_Init(initial[i]);
    if (ret != OXE_VQM_LEVEL_OK) VQM_LOG(OXE_LOG_ERR, ". OXE_VQMPCMLevel_Init err%d %d", i + 1, ret);
  }
  memset(g_vqmFreeze, 0, sizeof(g_vqmFreeze));
  // Stored last, so no other thread can reach a handle with missing locks or records.
  g_vqm.store(h);
  return 0;
}

void OXE_VQM_DeleteModule(void) {
  // The exchange lets one caller win: a second call gets null and returns. The thread is joined
  // before the memory it works on is freed.
  VqmHandle* h = g_vqm.exchange(nullptr);
  if (h == nullptr) return;
  VqmStop(h);
  VqmFreeHandle(h);
}

// Tracks the life of channels and their send, listen and play flags. Each CREATED needs its
// DELETED, because channelNum counts calls and not distinct channels: two CREATED and one DELETED
// leave the thread running.
void OXE_VQM_ChannelStatusChange(uint32_t channel, int32_t status) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || channel >= OXE_VQM_CHANNELS) return;
  bool stop = false;
  // Lock order: diagnosis, then statistics (the channel records).
  {
    VqmHold hold(h->diagLock);
    VqmMetrics* m = h->metrics[channel];
    const uint32_t now = VqmNow();
    switch (status) {
      case OXE_VQM_CH_CREATED:
        if (channel != 0 && m == nullptr) {
          h->metrics[channel] = new (std::nothrow) VqmMetrics();
          if (h->metrics[channel] == nullptr) {
            VQM_LOG(OXE_LOG_ERR, "VQM: malloc DiagMetrics err %d", static_cast<int32_t>(channel));
          }
        }
        if (channel != 0) VqmChannelRecordsCreate(h, channel);
        h->exceptionPending = false;
        g_vqmFreeze[channel] = VqmFreeze();
        if (h->channelNum++ == 0) VqmStart(h);
        return;
      case OXE_VQM_CH_DELETED:
        // Channel 0 is emptied, not freed, because its metrics also hold the device counters that
        // other channels still use.
        if (channel != 0) {
          delete m;
          h->metrics[channel] = nullptr;
          VqmChannelRecordsFree(h, channel);
        } else {
          if (m != nullptr) {
            m->bInterrupted = m->bRouteChanged = m->bSending = m->bListening = m->bPlaying = 0;
          }
          VqmChannelZeroReset(h);
        }
        h->exceptionPending = false;
        g_vqmFreeze[channel] = VqmFreeze();
        // The test for 0 keeps an extra DELETED from wrapping the unsigned count, which would stop
        // the thread from starting with the next first channel.
        if (h->channelNum > 0 && --h->channelNum == 0) stop = true;
        break;
      default:
        if (m == nullptr) return;
        if (status == OXE_VQM_CH_SEND_START) {
          m->bSending = 1;
          // One start time serves the whole device, so a send start on any channel gives the
          // capture check a fresh 5 s grace. playoutStartTime works the same way.
          h->captureStartTime = now;
        } else if (status == OXE_VQM_CH_SEND_STOP) {
          m->bSending = 0;
        } else if (status == OXE_VQM_CH_LISTEN_START) {
          m->bListening = 1;
        } else if (status == OXE_VQM_CH_LISTEN_STOP) {
          m->bListening = 0;
        } else if (status == OXE_VQM_CH_PLAY_START) {
          m->bPlaying = 1;
          h->playoutStartTime = now;
          h->exceptionPending = false;
        } else if (status == OXE_VQM_CH_PLAY_STOP) {
          m->bPlaying = 0;
          h->exceptionPending = false;
        }
        return;
    }
  }
  // Joined after diagLock has been released, because the worker may be waiting for that lock.
  if (stop) VqmStop(h);
}

// Called for each media event. An event for a channel without a record is dropped, even when it
// would have gone to the device record.
void OXE_VQM_DiagnosesCount(uint32_t channel, int32_t type, int32_t value) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || channel >= OXE_VQM_CHANNELS || type < 0 || type > OXE_VQM_EV_ROUTE_CHANGE) {
    return;
  }
  VqmHold hold(h->diagLock);
  VqmMetrics* m = h->metrics[channel];
  VqmMetrics* dev = h->metrics[0];
  if (m == nullptr) return;
  switch (type) {
    case OXE_VQM_EV_CAPTURE_FRAME:
      // value is a duration in milliseconds turned into 10 ms frames: 20 adds 2, and anything
      // under 10 adds nothing.
      dev->uiCaptureFrameNum += static_cast<uint32_t>(value) / 10;
      break;
    case OXE_VQM_EV_PLAY_FRAME:
      dev->uiPlayFrameNum += static_cast<uint32_t>(value) / 10;
      break;
    case OXE_VQM_EV_NET_PACKET:
      ++m->uiRecvNetPktNum;
      break;
    case OXE_VQM_EV_NETATE_OUT:
      ++m->uiNetAteOutPktNum;
      break;
    case OXE_VQM_EV_JB_LOSS:
      ++m->uiJbOutLossNum;
      break;
    case OXE_VQM_EV_SSRC_CHANGE:
      ++m->uiSsrcChangeNum;
      break;
    case OXE_VQM_EV_PT_UNSUPPORTED:
      ++m->uiPtNotSupportNum;
      break;
    case OXE_VQM_EV_DECODE_ERROR:
      ++m->uiDecodeErrNum;
      break;
    case OXE_VQM_EV_INTERRUPT_BEGIN:
      dev->bInterrupted = 1;
      break;
    case OXE_VQM_EV_INTERRUPT_END:
      dev->bInterrupted = 0;
      h->interruptEndTime = VqmNow();
      break;
    // The range check above leaves route changes for this case. The flag stays set until
    // VqmChecksAllowed sees that 5 s have passed since the latest change.
    default:
      dev->bRouteChanged = 1;
      h->routeChangeTime = VqmNow();
      break;
  }
}

void OXE_VQM_SetAecDelay(int16_t delay) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return;
  VqmHold hold(h->reportLock);
  h->latestDelay = delay;
  // Counts calls, not differences: setting the same delay twice gives 2 changes in the next
  // report.
  ++h->delayChangeNum;
}

void OXE_VQM_SetHeadSetMode(int16_t mode) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return;
  VqmHold hold(h->reportLock);
  h->latestMode = mode;
  ++h->modeChangeNum;
}

// Kinds 1 and 2 stop play and listen, 3 and 4 start them, and anything else just reads the state.
// The state becomes 0 when both have been started, in either order, and stopping either one sets
// it to 6.
int32_t OXE_VQM_FreezeStatusSet(int32_t kind, uint32_t channel) {
  if (channel >= OXE_VQM_CHANNELS) return kVqmFreezeOff;
  VqmFreeze& f = g_vqmFreeze[channel];
  switch (kind) {
    case 1:
      f.ucState = kVqmFreezeOff;
      f.ucPlayStarted = 0;
      break;
    case 2:
      f.ucState = kVqmFreezeOff;
      f.ucListenStarted = 0;
      break;
    case 3:
      f.ucPlayStarted = 1;
      break;
    case 4:
      f.ucListenStarted = 1;
      break;
    case kVqmFreezeQuery:
    default:
      return f.ucState;
  }
  if (f.ucPlayStarted != 0 && f.ucListenStarted != 0) f.ucState = 0;
  return f.ucState;
}

// Books the time between two frames of a channel. The gap is first cut to 0 where a pause is
// expected, then split by sequence number: an unbroken sequence adds to the sequence freeze time,
// a jump to the loss times.
int32_t OXE_FreezeTimeStatistics(const OXE_VQM_FrameInfo* info, uint32_t channel) {
  if (info == nullptr || channel >= OXE_VQM_CHANNELS) return -1;
  VqmFreeze& f = g_vqmFreeze[channel];
  const uint32_t now = VqmNow();
  uint32_t gap = 0;
  // The signed test drops a negative difference, so a clock that stepped back gives a gap of 0 and
  // not a huge unsigned one.
  if (f.uiLastFrameTime != 0 && static_cast<int32_t>(now - f.uiLastFrameTime) >= 0) {
    gap = now - f.uiLastFrameTime;
  }
  if (f.ucResetFlag != 0) {
    gap = 0;
    f.ucResetFlag = 0;
  }
  // The cast makes the sequence wrap: after 65535 the number 0 counts as consecutive.
  const bool consecutive = info->usSeq == static_cast<uint16_t>(f.usLastSeq + 1);
  if (gap >= kVqmLongGapMs) {
    VQM_LOG(OXE_LOG_INFO_KEY, "channel is %d, nowUserId is %llu, lastUserId is %llu",
            static_cast<int32_t>(channel), static_cast<unsigned long long>(info->ullUserId),
            static_cast<unsigned long long>(f.ullLastUserId));
  }
  // Two values from here on: gap feeds the total, freezeGap the freeze figures. They differ for
  // tag 127, whose gap still counts in the total but not as a freeze.
  uint32_t freezeGap = gap;
  if (info->ucHasUser != 0) {
    // A different speaker starts a new stretch, so the silence between the two is not a freeze. An
    // id of 0 on either side is unknown and is treated as a change.
    if (info->ullUserId == 0 || f.ullLastUserId == 0 || info->ullUserId != f.ullLastUserId) {
      VQM_LOG(OXE_LOG_INFO, "UserId from last %llu to new %llu",
              static_cast<unsigned long long>(f.ullLastUserId),
              static_cast<unsigned long long>(info->ullUserId));
      gap = 0;
    }
    if (info->ucKind == 0) {
      f.ucMuteFlag = 0;
    } else if (info->ucKind == 2) {
      f.ucMuteFlag = 1;
      gap = 0;
    } else if (info->ucKind == 1) {
      gap = 0;
      f.ucResetFlag = 1;
    }
    freezeGap = info->ucTag == kVqmTagNoFreeze ? 0 : gap;
  }
  if (consecutive) {
    if (freezeGap >= kVqmFreezeMinMs) {
      f.times.uiSeqFreezeTime += freezeGap - kVqmFreezeBaseMs;
      VqmFreezeNotify(0, f, info, freezeGap);
    }
  } else {
    // After a jump the gap is booked in full, long or short. With 300 ms uiLossGapTime grows by
    // 300 and uiLossFreezeTime by 280; with 100 ms just the first grows, by 100.
    f.times.uiLossGapTime += freezeGap;
    if (freezeGap >= kVqmFreezeMinMs) {
      f.times.uiLossFreezeTime += freezeGap - kVqmFreezeBaseMs;
      VqmFreezeNotify(1, f, info, freezeGap);
    }
  }
  f.times.uiTotalGapTime += gap;
  f.uiLastFrameTime = now;
  f.usLastSeq = info->usSeq;
  f.ullLastUserId = info->ullUserId;
  return 0;
}

int32_t OXE_VQM_GetFreezeTimes(uint32_t channel, OXE_VQM_FreezeTimes* out) {
  if (channel >= OXE_VQM_CHANNELS || out == nullptr) return -1;
  *out = g_vqmFreeze[channel].times;
  return 0;
}

int32_t OXE_VQM_ThreadRunning(void) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return 0;
  VqmHold hold(h->diagLock);
  return h->hasThread ? 1 : 0;
}

// In manual mode the worker thread keeps waking each second but skips its tick, so OXE_VQM_Tick
// alone sets the pace.
void OXE_VQM_SetManualTicks(int32_t manual) { g_vqmManual.store(manual != 0 ? 1 : 0); }

// Runs a tick on the caller's thread whatever the manual setting is; five calls from a fresh
// handle complete one diagnosis cycle.
void OXE_VQM_Tick(void) {
  VqmHandle* h = g_vqm.load();
  if (h != nullptr) VqmTickOn(h);
}

// ---- send and receive statistics ----
// The producers are single threads, but a channel's records can be freed by
// an API thread and the monitor reads them every second, so every access
// holds the statistics lock (uncontended but for one read a second).

void OXE_VQM_UpdateSendStatInfo(uint32_t channel, const OXE_VQM_SendStat* stat, uint32_t flags) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || stat == nullptr || channel >= OXE_VQM_CHANNELS) return;
  VqmHold hold(h->statLock);
  VqmStatic* st = h->statics[channel];
  if (st == nullptr) return;
  if ((flags & OXE_VQM_SEND_RATE) != 0) {
    st->curRate = stat->uiRate;
    if (stat->uiRate > st->rate.max) st->rate.max = stat->uiRate;
    // A minimum of 0 means none yet, so the first rate is taken as it is.
    if (st->rate.min == 0 || stat->uiRate < st->rate.min) st->rate.min = stat->uiRate;
  }
  if ((flags & OXE_VQM_SEND_SECOND) != 0) {
    st->curSecond = stat->uiSecond;
    if (stat->uiSecond > st->second.max) st->second.max = stat->uiSecond;
    // Here 0 can be a real value, so an empty sentTotal marks the first report instead. The packet
    // branch must therefore stay below this one, as it raises sentTotal.
    if (st->sentTotal == 0 || stat->uiSecond < st->second.min) st->second.min = stat->uiSecond;
  }
  if ((flags & OXE_VQM_SEND_PACKETS) != 0) {
    st->sentTotal += stat->uiPackets;
    // Adds the latest values once per call, including any stored just above. With one packet per
    // call, as in OXE_VQM_UpdateSendStat, the number of additions equals the packet count
    // VqmRollSecond divides by.
    st->rate.sum += st->curRate;
    st->second.sum += st->curSecond;
  }
  if ((flags & OXE_VQM_SEND_ENCODE) != 0) {
    ++st->encodeCount;
    st->e1Sum += stat->uiE1;
    st->e2Sum += stat->uiE2;
    if (stat->uiE1 > st->e1Max) st->e1Max = stat->uiE1;
    if (stat->uiE3 > st->e3Max) st->e3Max = stat->uiE3;
    if (stat->uiE2 > st->e2Max) st->e2Max = stat->uiE2;
  }
  if ((flags & OXE_VQM_SEND_DELAY) != 0) {
    ++st->delayCount;
    st->delaySum += stat->uiSendDelay;
    if (stat->uiSendDelay > st->delayMax) st->delayMax = stat->uiSendDelay;
  }
}

void OXE_VQM_UpdateSendStat(uint32_t channel, int32_t delayMs) {
  OXE_VQM_SendStat stat = {};
  stat.uiPackets = 1;
  // A packet stamped after "now" (a clock step) counts as sent at once.
  stat.uiSendDelay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
  OXE_VQM_UpdateSendStatInfo(channel, &stat, OXE_VQM_SEND_PACKETS | OXE_VQM_SEND_DELAY);
}

void OXE_VQM_UpdateRecvDelay(uint32_t channel, uint32_t bufferDelayMs, uint32_t received,
                             uint32_t lost) {
  OXE_VQM_RecvStat stat = {bufferDelayMs, received, lost};
  OXE_VQM_UpdateRecvStat(channel, &stat,
                         OXE_VQM_RECV_JITTER | OXE_VQM_RECV_TOTAL | OXE_VQM_RECV_SECOND);
}

void OXE_VQM_UpdateRecvStat(uint32_t channel, const OXE_VQM_RecvStat* stat, uint32_t flags) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || stat == nullptr || channel >= OXE_VQM_CHANNELS) return;
  VqmHold hold(h->statLock);
  VqmStatic* st = h->statics[channel];
  if (st == nullptr) return;
  if ((flags & OXE_VQM_RECV_JITTER) != 0) {
    st->curJitter = stat->uiJitter;
    if (stat->uiJitter > st->jitter.max) st->jitter.max = stat->uiJitter;
    // Has to come before recvTotal is updated: while that is still 0 the first jitter becomes the
    // minimum, which would otherwise stay at its initial 0.
    if (st->recvTotal == 0 || stat->uiJitter < st->jitter.min) st->jitter.min = stat->uiJitter;
    st->jitter.sum += stat->uiJitter;
  }
  if ((flags & OXE_VQM_RECV_TOTAL) != 0) st->recvTotal = stat->uiRecvTotal;
  if ((flags & OXE_VQM_RECV_SECOND) != 0) st->recvSecond = stat->uiSecond;
}

// ---- levels ----

void OXE_VQM_CalcChannelPcmLevel(const int16_t* data, int32_t bytes, int32_t rate,
                                 uint32_t channel, int32_t point) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || data == nullptr || bytes <= 0 || rate <= 0 || point < OXE_VQM_POINT_MIC ||
      point > OXE_VQM_POINT_SPEAKER || channel >= OXE_VQM_CHANNELS) {
    return;
  }
  // The record is measured under the statistics lock: a channel deleted
  // meanwhile must not free it under the measuring thread.
  VqmHold hold(h->statLock);
  OXE_VQMPCMLevel* level = VqmPointLevel(h, channel, point);
  if (level == nullptr) return;
  VqmFitResampler(level, rate, point);
  const int16_t* samples = data;
  // The length is in bytes of 16-bit samples.
  int32_t count = bytes / 2;
  int32_t measureRate = rate;
  int16_t converted[kVqmLevelSamples];
  // The resampler reads exactly 10 ms; a shorter frame is measured as it is.
  if (level->pResampler != nullptr && count >= rate / 100) {
    const int32_t ret = pcm_resample_apply(data, converted, level->pResampler);
    if (ret == PCM_RESAMPLE_OK) {
      samples = converted;
      count = kVqmLevelSamples;
      measureRate = kVqmLevelRate;
    } else {
      VQM_LOG(OXE_LOG_ERR, ". OXE_VQM_ReSamplePcmData, pcm_resample_apply failed iRet = %d", ret);
    }
  }
  OXE_VQMPCMLevel_Process(level, samples, count, measureRate);
}

void OXE_VQM_CalcPcmLevel(const int16_t* data, int32_t bytes, int32_t rate, int32_t point) {
  OXE_VQM_CalcChannelPcmLevel(data, bytes, rate, 0, point);
}

void OXE_VQM_MeasureUpLevel(uint32_t channel, const OXE_AudioFrame* frame) {
  if (frame == nullptr) return;
  OXE_VQM_CalcChannelPcmLevel(frame->psData, frame->iLength, frame->iSampleRate, channel,
                              OXE_VQM_POINT_CHANNEL_IN);
}

void OXE_VQM_MeasureDownLevel(uint32_t channel, const OXE_AudioFrame* frame) {
  if (frame == nullptr) return;
  OXE_VQM_CalcChannelPcmLevel(frame->psData, frame->iLength, frame->iSampleRate, channel,
                              OXE_VQM_POINT_CHANNEL_OUT);
}

// ---- channel statistics read-out ----

namespace {

// Levels are stored as negative dB and handed out as magnitudes, so -42 becomes 42; the largest
// level therefore shows as the smallest number.
uint32_t VqmNegated(int32_t level) { return static_cast<uint32_t>(-level); }

// Writes six single values, then the speech ring, then the noise ring: 6 + 2 * OXE_VQM_LEVEL_RING
// words, which must fit in the OXE_VQM_STAT_LEVEL_WORDS spacing used by the caller.
void VqmPutLevels(uint32_t* w, const VqmLevelBlock& b) {
  w[0] = VqmNegated(b.speechMax);
  w[1] = VqmNegated(b.speechMin);
  w[2] = VqmNegated(b.speechCur);
  w[3] = VqmNegated(b.noiseMax);
  w[4] = VqmNegated(b.noiseMin);
  w[5] = VqmNegated(b.noiseCur);
  for (int32_t i = 0; i < OXE_VQM_LEVEL_RING; ++i) {
    w[6 + i] = VqmNegated(b.speechRing[i]);
    w[6 + OXE_VQM_LEVEL_RING + i] = VqmNegated(b.noiseRing[i]);
  }
}

}  // namespace

// Fills the caller's word array, which must have room for each OXE_VQM_STAT index used; its size
// is not passed. The two locks are taken one after the other and not nested, so the error counts
// may be slightly older than the rest.
int32_t OXE_VQM_GetChannelStatInfo(uint32_t channel, uint32_t* words) {
  VqmHandle* h = g_vqm.load();
  if (words == nullptr) return OXE_VQM_ERR_PARAM;
  if (h == nullptr || channel >= OXE_VQM_CHANNELS) return OXE_VQM_ERR_NO_STAT;
  uint32_t decodeErrors = 0;
  uint32_t captureErrors = 0;
  uint32_t playErrors = 0;
  {
    VqmHold hold(h->diagLock);
    // Covers just the current diagnosis cycle, since VqmClearCounters zeroes it every five ticks.
    if (h->metrics[channel] != nullptr) decodeErrors = h->metrics[channel]->uiDecodeErrNum;
    captureErrors = h->metrics[0]->uiCaptureNoRunNum;
    playErrors = h->metrics[0]->uiPlayExceptionNum;
  }
  VqmHold hold(h->statLock);
  VqmStatic* st = h->statics[channel];
  if (st == nullptr) return OXE_VQM_ERR_NO_STAT;
  words[OXE_VQM_STAT_RECV_PKTS] = st->recvTotal;
  words[OXE_VQM_STAT_RATE_MAX] = st->rate.lastMax / kVqmKbit;
  words[OXE_VQM_STAT_RATE_MAX + 1] = st->rate.lastMin / kVqmKbit;
  words[OXE_VQM_STAT_RATE_MAX + 2] = st->rate.lastAvg;
  // Brought to the same hundredths as the average, which VqmRollSecond has already scaled.
  words[OXE_VQM_STAT_SECOND_MAX] = st->second.lastMax * kVqmHundredths;
  words[OXE_VQM_STAT_SECOND_MAX + 1] = st->second.lastMin * kVqmHundredths;
  words[OXE_VQM_STAT_SECOND_MAX + 2] = st->second.lastAvg;
  words[OXE_VQM_STAT_JITTER_MAX] = st->jitter.lastMax;
  words[OXE_VQM_STAT_JITTER_MAX + 1] = st->jitter.lastMin;
  words[OXE_VQM_STAT_JITTER_MAX + 2] = st->jitter.lastAvg;
  for (int32_t p = 0; p < kVqmPoints; ++p) {
    VqmPutLevels(&words[OXE_VQM_STAT_LEVELS + p * OXE_VQM_STAT_LEVEL_WORDS], st->levels[p]);
  }
  words[OXE_VQM_STAT_LOW_IN] = st->levels[OXE_VQM_POINT_CHANNEL_IN - 1].lowFrames;
  words[OXE_VQM_STAT_LOW_OUT] = st->levels[OXE_VQM_POINT_CHANNEL_OUT - 1].lowFrames;
  words[OXE_VQM_STAT_DECODE_ERR] = decodeErrors;
  words[OXE_VQM_STAT_CAPTURE_ERR] = captureErrors;
  words[OXE_VQM_STAT_PLAY_ERR] = playErrors;
  const uint32_t encode[] = {st->encodeCount, st->e1Max,      st->e1Sum,
                             st->e3Max,       st->e2Max,      st->e2Sum,
                             st->delayCount,  st->delayMax,   st->delaySum};
  memcpy(&words[OXE_VQM_STAT_ENCODE], encode, sizeof(encode));
  // Reading restarts these maxima, so each read-out shows the peak since the one before, and two
  // readers would take peaks from each other.
  st->e1Max = st->e3Max = st->e2Max = st->delayMax = 0;
  const OXE_VQM_FreezeTimes& f = g_vqmFreeze[channel].times;
  words[OXE_VQM_STAT_SEQ_FREEZE] = f.uiSeqFreezeTime;
  words[OXE_VQM_STAT_LOSS_GAP] = f.uiLossGapTime;
  words[OXE_VQM_STAT_TOTAL_GAP] = f.uiTotalGapTime;
  words[OXE_VQM_STAT_LOSS_FREEZE] = f.uiLossFreezeTime;
  // The SNR values keep their sign as a bit pattern; a reader must convert the word back to a
  // signed integer.
  words[OXE_VQM_STAT_SPEAKER_SNR] =
      static_cast<uint32_t>(st->levels[OXE_VQM_POINT_SPEAKER - 1].avgSnr);
  words[OXE_VQM_STAT_MIC_SNR] = static_cast<uint32_t>(st->levels[OXE_VQM_POINT_MIC - 1].avgSnr);
  words[OXE_VQM_STAT_CHANNEL_IN_SNR] =
      static_cast<uint32_t>(st->levels[OXE_VQM_POINT_CHANNEL_IN - 1].avgSnr);
  return 0;
}

// ---- user lists ----

void OXE_VQM_UserInfoList_Store(OXE_VQM_UserInfoList* list, uint64_t userId, uint32_t value) {
  if (list == nullptr) return;
  if (list->uiCount >= OXE_VQM_USER_LIST_MAX) {
    // Full: shift the values towards the head, so the nodes (and the memory)
    // stay and the oldest entry drops out.
    for (OXE_VQM_UserInfoNode* n = list->head; n != nullptr && n->next != nullptr; n = n->next) {
      n->ullUserId = n->next->ullUserId;
      n->uiValue = n->next->uiValue;
    }
    list->tail->ullUserId = userId;
    list->tail->uiValue = value;
    return;
  }
  OXE_VQM_UserInfoNode* node = new (std::nothrow) OXE_VQM_UserInfoNode();
  if (node == nullptr) {
    VQM_LOG(OXE_LOG_ERR, "OXE_VQM_StoreUserInfo-OXE_malloc-pstUserInfoTemp-error!");
    return;
  }
  node->ullUserId = userId;
  node->uiValue = value;
  node->prev = list->tail;
  if (list->tail != nullptr) {
    list->tail->next = node;
  } else {
    list->head = node;
  }
  list->tail = node;
  ++list->uiCount;
}

void OXE_VQM_UserInfoList_Free(OXE_VQM_UserInfoList* list) {
  if (list == nullptr) return;
  OXE_VQM_UserInfoNode* n = list->head;
  while (n != nullptr) {
    // Read before the delete, since the node is gone afterwards.
    OXE_VQM_UserInfoNode* next = n->next;
    delete n;
    n = next;
  }
  // Leaves an empty list that can be filled again, and makes a second call harmless.
  list->head = list->tail = nullptr;
  list->uiCount = 0;
}

void OXE_VQM_StoreUserInfo(uint32_t channel, void* pair) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || pair == nullptr || channel >= OXE_VQM_CHANNELS) return;
  uint8_t energy = 0;
  // Energy and user are fetched before statLock is taken, so no call into the audio or stream code
  // is made while holding it.
  OXE_Audio_GetUpEnergy(&energy);
  const uint64_t user = OXE_Stream_GetUser(pair);
  VqmHold hold(h->statLock);
  VqmStatic* st = h->statics[channel];
  if (st != nullptr) OXE_VQM_UserInfoList_Store(&st->sendUsers, user, energy);
}

// Copies up to max entries, oldest first, and returns how many. Either array may be null to skip
// that column; -1 means there is no module or no record, while 0 is an empty list.
int32_t OXE_VQM_GetSendUsers(uint32_t channel, uint64_t* users, uint32_t* values, int32_t max) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || channel >= OXE_VQM_CHANNELS) return -1;
  VqmHold hold(h->statLock);
  const VqmStatic* st = h->statics[channel];
  if (st == nullptr) return -1;
  int32_t n = 0;
  for (const OXE_VQM_UserInfoNode* node = st->sendUsers.head; node != nullptr && n < max;
       node = node->next, ++n) {
    if (users != nullptr) users[n] = node->ullUserId;
    if (values != nullptr) values[n] = node->uiValue;
  }
  return n;
}

#undef VQM_LOG

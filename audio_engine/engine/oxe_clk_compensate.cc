/*
 * Keeps a ring of played audio and hands it back as the echo canceller's reference, delayed to
 * suit the latency of the audio devices. The render side writes frames through OXE_ClkComp_Apply
 * and the capture side reads them. Reads give silence at first, while the ring fills and the
 * device latency is measured; then the read position is moved once and real samples follow. An
 * overflow resets the ring and starts a new alignment. The ring and the statistics have separate
 * locks that are never held together, and the latency figures and thresholds are shared by all
 * instances.
 */
#include "audio_engine/engine/oxe_clk_compensate.h"

#include <stddef.h>
#include <string.h>

#include <atomic>
#include <new>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

// Latency parameters below this use a fixed 10 ms target instead of the measured device lengths.
constexpr int32_t kShortLatencyParam = 40;
constexpr int32_t kLongLatencyParam = 80;
constexpr int32_t kTargetShortMs = 10;
constexpr int32_t kTargetMarginMs = 20;
// In samples: how far a measured latency may lie from the expected value and still count as a
// match.
constexpr int32_t kCandidateWindow = 10;
constexpr uint32_t kMaxReadSamples = OXE_CLK_READ_BUFFER_BYTES / 2;

// Shared by all instances; the engine has one.
std::atomic<uint32_t> g_startThreshold{0};
// Both thresholds count samples at the processing rate, like the ring itself. Measuring starts at
// the first one and the alignment happens at the second.
std::atomic<uint32_t> g_alignThreshold{0};
std::atomic<uint32_t> g_latencyStat{0};       // S, samples at the capture rate
std::atomic<uint32_t> g_latencyCandidate{0};  // K

#define CLK_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

// Holds a lock for its scope, so the early returns below cannot leave it taken.
class Hold {
 public:
  explicit Hold(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~Hold() { OXE_OS_CriticalSection_Leave(lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

uint32_t Ms(uint32_t samples, uint32_t rate) {
  // The 64-bit product cannot overflow. 480 samples at 48000 Hz give 10, and a rate of 0 gives 0
  // instead of a division by zero.
  return rate == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(samples) * 1000 / rate);
}

// Copies n samples out of (or into) the ring at `at`, wrapping at the end.
void CopyOut(const OXE_ClkCompRing* ring, int16_t** at, int16_t* dest, uint32_t n) {
  // The caller must hold the ring's lock and have checked that n samples are there. With 100
  // samples to the end and n = 160, 100 come from the end and 60 from the start, and the position
  // becomes 60. Reaching the end exactly also wraps, so the position never rests on psEnd.
  const uint32_t toEnd = static_cast<uint32_t>(ring->psEnd - *at);
  const uint32_t first = n < toEnd ? n : toEnd;
  memcpy(dest, *at, first * sizeof(int16_t));
  memcpy(dest + first, ring->psStart, (n - first) * sizeof(int16_t));
  *at = n < toEnd ? *at + n : ring->psStart + (n - first);
}

// The counterpart of CopyOut, with the same wrapping. The caller holds the ring's lock, has
// checked the room, and raises uiCount itself.
void CopyIn(OXE_ClkCompRing* ring, const int16_t* src, uint32_t n) {
  const uint32_t toEnd = static_cast<uint32_t>(ring->psEnd - ring->psWrite);
  const uint32_t first = n < toEnd ? n : toEnd;
  memcpy(ring->psWrite, src, first * sizeof(int16_t));
  memcpy(ring->psStart, src + first, (n - first) * sizeof(int16_t));
  ring->psWrite = n < toEnd ? ring->psWrite + n : ring->psStart + (n - first);
}

// Stores a frame whole or not at all. Each lock is released before the next is taken, and the
// reset at the end runs with none held.
void Write(OXE_ClkComp* comp, const int16_t* samples, uint32_t n) {
  OXE_ClkCompMonitor* monitor = comp->pstMonitor;
  if (monitor != nullptr) {
    Hold hold(monitor->hLock);
    ++monitor->uiWrites;
  }
  OXE_ClkCompRing* ring = comp->pstRing;
  bool stored = false;
  {
    Hold hold(ring->hLock);
    if (ring->uiCount + n <= ring->uiCapacity) {
      CopyIn(ring, samples, n);
      ring->uiCount += n;
      stored = true;
    }
  }
  if (stored) return;
  uint32_t writes = 0;
  uint32_t reads = 0;
  if (monitor != nullptr) {
    Hold hold(monitor->hLock);
    ++monitor->uiOverflows;
    writes = monitor->uiWrites;
    reads = monitor->uiReads;
  }
  // Until something has been read, a full ring only means that the capture side is not running, so
  // it is not logged as an error.
  if (reads != 0) CLK_LOG(OXE_LOG_ERR, "AEC Ref is full write %u read %u", writes, reads);
  // The frame is dropped; the next read starts a new alignment.
  OXE_ClkComp_Reset(comp);
}

// The ring's read and write offsets for the log: the render side moves the
// write position under the ring's lock while the capture side aligns.
void RingOffsets(OXE_ClkCompRing* ring, unsigned* read, unsigned* write) {
  Hold hold(ring->hLock);
  *read = static_cast<unsigned>(ring->psRead - ring->psStart);
  *write = static_cast<unsigned>(ring->psWrite - ring->psStart);
}

// Before alignment: watch the ring fill, then align it once. Always silence.
void CalculateBufSize(OXE_ClkComp* comp) {
  // Runs once for each capture frame until the alignment succeeds. Nothing is read from the ring
  // meanwhile, so each write brings it closer to the thresholds. If a device length is not
  // available, the frame is skipped and the next one tries again.
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  uint32_t playback = 0;
  uint32_t recording = 0;
  if (links->pfnAudDevGetPlaybackDevLen(&playback) != 0 ||
      links->pfnAudDevGetRecordingDevLen(&recording) != 0) {
    return;
  }
  // 10 ms at the capture rate, 480 samples at 48000 Hz. The target and the latency figures below
  // count at this rate, while `buffered` counts at the processing rate.
  const uint32_t t10 = comp->uiCaptureRate / 1000 * 10;
  const uint32_t target = comp->iLatencyParam < kShortLatencyParam ? t10 : playback + recording;
  uint32_t buffered = 0;
  OXE_ClkComp_GetBufSize(comp->pstRing, &buffered);
  if (buffered < g_startThreshold.load()) return;
  CLK_LOG(OXE_LOG_DETAIL, "PlayBack Devlen %d Recording Devlen %d tCircularBufSize %d",
          static_cast<int32_t>(playback), static_cast<int32_t>(recording),
          static_cast<int32_t>(buffered));
  uint32_t stat = g_latencyStat.load();
  // Keeps the smallest target seen since the last reset: the first one is taken as it is, and
  // later ones replace it only when they are not larger.
  if (stat == 0 || stat >= target) {
    stat = target;
    g_latencyStat.store(stat);
  } else {
    // A target about 10 ms above the minimum is remembered as a candidate. With a minimum of 960
    // and 480 samples per 10 ms, x is 1440, so a target from 1430 to 1450 sets the candidate to
    // 1440.
    const int64_t x = static_cast<int64_t>(stat) + t10;
    if (x >= static_cast<int64_t>(target) - kCandidateWindow &&
        x <= static_cast<int64_t>(target) + kCandidateWindow) {
      g_latencyCandidate.store(static_cast<uint32_t>(x));
    }
  }
  const uint32_t perMs = comp->uiCaptureRate / 1000;
  if (comp->pstMonitor != nullptr) {
    Hold hold(comp->pstMonitor->hLock);
    comp->pstMonitor->uiCurrentMs = Ms(buffered, comp->uiProcRate);
    comp->pstMonitor->uiPlayback = playback;
    comp->pstMonitor->uiRecording = recording;
  }
  CLK_LOG(OXE_LOG_DETAIL, " (ulRecDevLen+ulPbDevLen) = %d(%dms) ulDevLenStat =  %d(%dms)",
          static_cast<int32_t>(target), perMs != 0 ? static_cast<int32_t>(target / perMs) : 0,
          static_cast<int32_t>(stat), perMs != 0 ? static_cast<int32_t>(stat / perMs) : 0);
  // Below this level the call has only gathered figures. Later frames go on measuring until the
  // ring holds enough to align.
  if (buffered < g_alignThreshold.load()) return;
  CLK_LOG(OXE_LOG_DETAIL, ">>>>>> ClkComp_CircularBufSize %d(%dms), start CalculateBufSize->(%d, %d)(%dms,%dms)",
          static_cast<int32_t>(buffered), static_cast<int32_t>(Ms(buffered, comp->uiProcRate)),
          static_cast<int32_t>(playback), static_cast<int32_t>(recording),
          perMs != 0 ? static_cast<int32_t>(playback / perMs) : 0,
          perMs != 0 ? static_cast<int32_t>(recording / perMs) : 0);
  uint32_t size = stat;
  const uint32_t candidate = g_latencyCandidate.load();
  // A candidate wins over the minimum and becomes the new minimum, so a latency one step higher is
  // kept once it has been seen.
  if (candidate != 0) {
    size = candidate;
    g_latencyStat.store(candidate);
  }
  CLK_LOG(OXE_LOG_INFO, " ulDevLenStat = %d (%d ms), other Delay (%d ms)", static_cast<int32_t>(size),
          perMs != 0 ? static_cast<int32_t>(size / perMs) : 0, 0);
  if (comp->fRatio <= 0.0f) return;
  // Turns capture-rate samples into ring samples: 1920 at 48000 Hz with a 16000 Hz ring has a
  // ratio of 3 and gives 640.
  const uint32_t wanted = static_cast<uint32_t>(static_cast<float>(size) / comp->fRatio);
  CLK_LOG(OXE_LOG_DETAIL, "after adjust Buf Size: %d (samples in 8k)(%dms)", static_cast<int32_t>(wanted),
          static_cast<int32_t>(Ms(wanted, comp->uiProcRate)));
  OXE_ClkCompRing* ring = comp->pstRing;
  unsigned readAt = 0;
  unsigned writeAt = 0;
  RingOffsets(ring, &readAt, &writeAt);
  CLK_LOG(OXE_LOG_DETAIL, "Current Buf readPoint: %x, writePoint: %x Size %d(%dms)", readAt,
          writeAt, static_cast<int32_t>(buffered),
          static_cast<int32_t>(Ms(buffered, comp->uiProcRate)));
  uint32_t now = 0;
  bool adjusted = false;
  {
    // One look and one move: a render-side reset in between would move the
    // read position by a stale amount, back into samples from before the
    // reset. The ring's lock is recursive.
    Hold hold(ring->hLock);
    OXE_ClkComp_GetBufSize(ring, &now);
    // A reset since the fill was measured: the next frame measures again.
    if (now < g_alignThreshold.load()) return;
    // Negative when the ring holds more than wanted, which is cut by dropping the oldest samples:
    // 640 wanted and 1600 held give -960.
    const int64_t delta = static_cast<int64_t>(wanted) - static_cast<int64_t>(now);
    if (delta < INT32_MIN || delta > INT32_MAX) return;
    adjusted = OXE_ClkComp_AdjustCircularBuf(ring, static_cast<int32_t>(delta)) == 0;
    // If the move does not fit, the flag stays clear, and the next capture frame measures and
    // tries again.
    if (adjusted) {
      comp->ucAligned.store(1);
      OXE_ClkComp_GetBufSize(ring, &now);
    }
  }
  if (adjusted) {
    RingOffsets(ring, &readAt, &writeAt);
    CLK_LOG(OXE_LOG_INFO, "after adjust Buf readPoint: %x, writePoint: %x Size: %d(%dms)", readAt,
            writeAt, static_cast<int32_t>(now),
            static_cast<int32_t>(Ms(now, comp->uiProcRate)));
  }
}

// Serves an aligned reader: updates the statistics, then takes one whole frame or gives silence.
// An underflow leaves the ring and the alignment as they are.
void Read(OXE_ClkComp* comp, int16_t* samples, uint32_t n) {
  OXE_ClkCompMonitor* monitor = comp->pstMonitor;
  OXE_ClkCompRing* ring = comp->pstRing;
  uint32_t count = 0;
  // This count serves the statistics and the log only. The render side may write in between, so
  // the decision to read is made again under the ring's lock.
  OXE_ClkComp_GetBufSize(ring, &count);
  if (monitor != nullptr) {
    Hold hold(monitor->hLock);
    const int32_t l = comp->iLatencyParam;
    if (l < kShortLatencyParam) {
      monitor->iHighThreshold = l;
      monitor->iTarget = kTargetShortMs;
    } else if (l < kLongLatencyParam) {
      monitor->iHighThreshold = l;
      // Rounds down to a full ten and takes off the margin: 55 becomes 50 - 20 = 30 ms. From 80
      // on, neither branch runs and the earlier values stay.
      monitor->iTarget = l - (l % 10) - kTargetMarginMs;
    }
    monitor->uiWindowTotal += Ms(count, comp->uiProcRate);
    ++monitor->uiWindowFrames;
    if (comp->uiProcRate != 0) {
      // The maxima are cleared here on request, under the lock, just before the current values are
      // put in.
      if (monitor->ucResetMaxima != 0) {
        monitor->uiMaxMs = 0;
        monitor->uiMaxTarget = 0;
        monitor->ucResetMaxima = 0;
      }
      monitor->uiCurrentMs = Ms(count, comp->uiProcRate);
      // From here on this field carries the target in milliseconds, while before alignment
      // CalculateBufSize stores the playback device length in samples.
      monitor->uiPlayback = static_cast<uint32_t>(monitor->iTarget);
      monitor->uiRecording = 0;
      if (monitor->uiCurrentMs > monitor->uiMaxMs) monitor->uiMaxMs = monitor->uiCurrentMs;
      if (monitor->uiPlayback > monitor->uiMaxTarget) monitor->uiMaxTarget = monitor->uiPlayback;
    }
  }
  bool read = false;
  {
    Hold hold(ring->hLock);
    // A partial frame is left in the ring for a later read, since mixing it with silence would
    // shift the reference against the microphone.
    if (ring->uiCount >= n) {
      CopyOut(ring, &ring->psRead, samples, n);
      ring->uiCount -= n;
      read = true;
    }
  }
  if (!read) {
    memset(samples, 0, n * sizeof(int16_t));
    if (monitor != nullptr) {
      uint32_t underflows = 0;
      uint32_t writes = 0;
      uint32_t reads = 0;
      {
        Hold hold(monitor->hLock);
        underflows = ++monitor->uiUnderflows;
        writes = monitor->uiWrites;
        reads = monitor->uiReads;
      }
      // Only each OXE_CLK_UNDERFLOW_LOG_EVERY-th underflow is logged, as a stopped render side
      // would otherwise log on every frame.
      if (underflows % OXE_CLK_UNDERFLOW_LOG_EVERY == 0) {
        CLK_LOG(OXE_LOG_ERR, "AEC Ref is empty emptyRefCnt:%d writed %d read %d buflen %d num %d",
                static_cast<int32_t>(underflows), static_cast<int32_t>(writes),
                static_cast<int32_t>(reads), static_cast<int32_t>(count), static_cast<int32_t>(n));
      }
    }
    return;
  }
  if (monitor != nullptr) {
    Hold hold(monitor->hLock);
    ++monitor->uiReads;
  } else {
    CLK_LOG(OXE_LOG_DETAIL, "OXE_ClkComp_Apply pClkComp->psClkMonitor is NULL!");
  }
}

}  // namespace

// On success the caller owns *out and frees it with OXE_ClkComp_Release. On failure *out is null,
// unless `out` itself was, and nothing stays allocated.
int32_t OXE_CLK_Monitor_Init(OXE_ClkComp** out, uint32_t captureRate, uint32_t procRate,
                             uint32_t frames) {
  if (out == nullptr) return OXE_CLK_ERR;
  *out = nullptr;
  // The ring holds `frames` frames of 10 ms: 50 frames at 16000 Hz make 50 * 160 = 8000 samples. A
  // processing rate below 100 gives 0 and is refused.
  const uint32_t capacity = frames * (procRate / 100);
  if (capacity == 0) return OXE_CLK_ERR;
  OXE_ClkComp* comp = new (std::nothrow) OXE_ClkComp();
  if (comp == nullptr) return OXE_CLK_ERR;
  comp->fRatio = procRate != 0 ? static_cast<float>(captureRate) / static_cast<float>(procRate) : 0.0f;
  comp->uiCaptureRate = captureRate;
  comp->uiProcRate = procRate;
  comp->uiSamples10ms = procRate / 100;
  comp->pstMonitor = new (std::nothrow) OXE_ClkCompMonitor();
  // The monitor is optional. Without it or its lock the compensation still works, only without
  // statistics, which is why its users test it for null.
  if (comp->pstMonitor != nullptr) {
    comp->pstMonitor->hLock = OXE_OS_CriticalSection_Create();
    if (comp->pstMonitor->hLock == nullptr) {
      delete comp->pstMonitor;
      comp->pstMonitor = nullptr;
    }
  }
  if (comp->pstMonitor == nullptr) CLK_LOG(OXE_LOG_ERR, "OXE_CLK_Monitor_Init err");
  // At 16000 Hz each millisecond counts 16 samples. The values are shared, so creating another
  // instance replaces them for all.
  g_startThreshold.store(procRate / 1000 * OXE_CLK_START_MS);
  g_alignThreshold.store(procRate / 1000 * OXE_CLK_ALIGN_MS);
  comp->iLatencyParam = OXE_EngineLinks_Get()->pfnIosGetClkLatencyParam();
  OXE_ClkCompRing* ring = new (std::nothrow) OXE_ClkCompRing();
  int16_t* samples = new (std::nothrow) int16_t[capacity]();
  OXE_OS_CriticalSection* lock = OXE_OS_CriticalSection_Create();
  // These pieces do not belong to `comp` yet, so they are freed here. OXE_ClkComp_Release then
  // finds no ring and frees the monitor and `comp`.
  if (ring == nullptr || samples == nullptr || lock == nullptr) {
    delete ring;
    delete[] samples;
    OXE_OS_CriticalSection_Destroy(lock);
    comp->pstRing = nullptr;
    OXE_ClkComp_Release(comp);
    return OXE_CLK_ERR;
  }
  ring->psStart = samples;
  ring->psEnd = samples + capacity;
  ring->uiCapacity = capacity;
  ring->uiCount = 0;
  ring->psRead = samples;
  ring->psWrite = samples;
  ring->hLock = lock;
  comp->pstRing = ring;
  g_latencyStat.store(0);
  g_latencyCandidate.store(0);
  *out = comp;
  return 0;
}

// Both sides enter here, the render side to write and the capture side to read. Any mode other
// than OXE_CLK_MODE_WRITE is a read.
void OXE_ClkComp_Apply(OXE_ClkComp* comp, int32_t mode, int16_t* samples, uint32_t count) {
  if (comp == nullptr || samples == nullptr || comp->pstRing == nullptr) return;
  // The read buffer holds one 10 ms frame at 48 kHz; a write is bounded by the ring.
  if (count > kMaxReadSamples) count = kMaxReadSamples;
  if (mode == OXE_CLK_MODE_WRITE) {
    Write(comp, samples, count);
  } else if (comp->ucAligned.load() == 0) {
    // The reader gets silence even on the call that completes the alignment. Real samples start
    // with its next frame.
    memset(samples, 0, count * sizeof(int16_t));
    CalculateBufSize(comp);
  } else {
    Read(comp, samples, count);
  }
}

// Empties the ring and goes back to measuring. The ring's memory is kept, so the other side may go
// on calling OXE_ClkComp_Apply meanwhile.
void OXE_ClkComp_Reset(OXE_ClkComp* comp) {
  if (comp == nullptr) return;
  comp->ucAligned.store(0);
  OXE_ClkCompMonitor* monitor = comp->pstMonitor;
  if (monitor != nullptr) {
    Hold hold(monitor->hLock);
    // These four are settings, not statistics, so they are saved across the clearing.
    const int32_t high = monitor->iHighThreshold;
    const int32_t target = monitor->iTarget;
    const int32_t low = monitor->iLowThreshold;
    const uint32_t window = monitor->uiWindowLength;
    // Everything but the lock: the other side reads the lock's pointer to
    // take it, so the pointer is never written, not even with its own value
    // (a reader between a clear and a restore would take no lock at all).
    static_assert(
        offsetof(OXE_ClkCompMonitor, hLock) + sizeof(monitor->hLock) == sizeof(OXE_ClkCompMonitor),
        "the lock is the monitor's last member");
    memset(monitor, 0, offsetof(OXE_ClkCompMonitor, hLock));
    monitor->iHighThreshold = high;
    monitor->iTarget = target;
    monitor->iLowThreshold = low;
    monitor->uiWindowLength = window;
  }
  OXE_ClkCompRing* ring = comp->pstRing;
  if (ring != nullptr) {
    Hold hold(ring->hLock);
    // Again under the ring's lock, so an alignment cannot mark the ring
    // aligned between the flag above and the emptying here.
    comp->ucAligned.store(0);
    // The old samples stay in memory; only the positions and the count say that the ring is empty.
    ring->psRead = ring->psStart;
    ring->psWrite = ring->psStart;
    ring->uiCount = 0;
  }
  // The smallest latency starts over too, so a device change after the reset is not judged by old
  // figures.
  g_latencyStat.store(0);
  g_latencyCandidate.store(0);
}

// Changes the delay by moving only the read position. A negative delta drops the oldest samples; a
// positive one steps back over samples already read and so lengthens the delay. If the move does
// not fit, nothing changes and an error is returned.
int32_t OXE_ClkComp_AdjustCircularBuf(OXE_ClkCompRing* ring, int32_t delta) {
  if (ring == nullptr) return OXE_CLK_ERR;
  Hold hold(ring->hLock);
  if (delta == 0) return 0;
  if (delta < 0) {
    // Negated in 64 bits, because -INT32_MIN does not fit in 32.
    const uint32_t drop = static_cast<uint32_t>(-static_cast<int64_t>(delta));
    if (ring->uiCount < drop) return OXE_CLK_ERR;
    const uint32_t toEnd = static_cast<uint32_t>(ring->psEnd - ring->psRead);
    // Wraps past the end: in a ring of 8000 with the read offset at 7900, dropping 300 leads to
    // 200.
    ring->psRead = drop < toEnd ? ring->psRead + drop : ring->psRead + drop - ring->uiCapacity;
    ring->uiCount -= drop;
    return 0;
  }
  const uint32_t add = static_cast<uint32_t>(delta);
  // Only the free part of the ring can be stepped back over; going further would pass the write
  // position.
  if (ring->uiCapacity - ring->uiCount < add) return OXE_CLK_ERR;
  const uint32_t fromStart = static_cast<uint32_t>(ring->psRead - ring->psStart);
  // Wraps before the start: from offset 100 in a ring of 8000, stepping back 300 leads to 7800.
  ring->psRead = add <= fromStart ? ring->psRead - add : ring->psRead + ring->uiCapacity - add;
  ring->uiCount += add;
  return 0;
}

int32_t OXE_ClkComp_GetBufSize(OXE_ClkCompRing* ring, uint32_t* count) {
  if (ring == nullptr || count == nullptr) return OXE_CLK_ERR;
  // CalculateBufSize calls this while already holding the same lock, which works because the lock
  // is recursive.
  Hold hold(ring->hLock);
  *count = ring->uiCount;
  return 0;
}

// Destroys the locks along with the data, so neither side may still be inside OXE_ClkComp_Apply or
// call it afterwards. It also accepts a half-built instance without monitor or ring.
void OXE_ClkComp_Release(OXE_ClkComp* comp) {
  if (comp == nullptr) return;
  if (comp->pstMonitor != nullptr) {
    OXE_OS_CriticalSection_Destroy(comp->pstMonitor->hLock);
    delete comp->pstMonitor;
  }
  if (comp->pstRing != nullptr) {
    OXE_OS_CriticalSection_Destroy(comp->pstRing->hLock);
    delete[] comp->pstRing->psStart;
    delete comp->pstRing;
  }
  delete comp;
}

uint32_t OXE_ClkComp_GetStartThreshold(void) { return g_startThreshold.load(); }
uint32_t OXE_ClkComp_GetAlignThreshold(void) { return g_alignThreshold.load(); }

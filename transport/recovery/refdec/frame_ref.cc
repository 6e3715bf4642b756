/*
 * Decides whether a received video frame can be decoded, by checking that the frame it refers to
 * is there and is itself decodable. One route parses the bitstream for picture order counts (POC)
 * and looks the reference up in tables keyed by POC and by timestamp, both sharing one state per
 * frame. The other reads no payload and follows only the timestamps sent with the frames, which
 * also suits encrypted streams. The base class holds the tables, checks and counters under m_lock,
 * while its H.264 and H.265 subclasses supply AnalysisPoc. On both routes a key frame drops the
 * older entries and starts afresh.
 */
#include "transport/recovery/refdec/frame_ref.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "support/commonlib/time_taken/time_taken.h"
#include "transport/recovery/refdec/iqz264d_ref.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

// The two limits work as a pair: the time at which the POC table reaches 1000 entries is noted,
// and once it holds more than 2000, everything created up to that time is dropped.
constexpr size_t kTrimMarkEntries = 1000;
constexpr size_t kTrimAboveEntries = 2000;
constexpr int32_t kSeqJumpLimit = 100;
constexpr uint32_t kDiffTsFactor = 10;
// Reference-extension history kept behind the newest frame once it is
// large: 30 s of 90 kHz time.
constexpr int32_t kHistoryKeepTs = 30 * 90000;
// Handed to the H.264 header decoder at creation. The callbacks below ignore the user data they
// receive.
constexpr uint64_t kDecoderUserValue = 0xC0FFEE;
constexpr uint32_t kWatchdogManager = 0;
const char kWatchdogTask[] = "FrameRefBase::~FrameRefBase";

void* SystemMalloc(uint64_t /*userData*/, uint32_t size) { return std::malloc(size); }
void SystemFree(uint64_t /*userData*/, void* block) { std::free(block); }

// Forwards a header-decoder message, formatted, to the transport log.
void CodecLog(uint64_t /*userData*/, int32_t /*level*/, const char* format, ...) {
  // vsnprintf cuts a message at 511 characters. The decoder's own level is ignored, so whatever
  // arrives is logged as an error.
  char text[512];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (written < 0) {
    return;
  }
  // The text goes through "%s" because it may contain percent signs, which must not be read as a
  // format again.
  LogPrint(kLogError, "CodecLog", __LINE__, "%s", text);
}

// Gives a short number that tells instances apart in the log; it is not unique.
uint32_t AddressLow16(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 0xFFFF);
}

// Next Annex B start code at or after `from`, scanning while pos + 4 <
// length; sets its length (3 or 4). `length` when none.
uint32_t NextStartCode(const uint8_t* data, uint32_t length, uint32_t from, uint32_t& scLength) {
  // The bound keeps data[i + 3] in range and also skips a code at the very end: with length 8 the
  // last position tried is 3, so a 3-byte code there still has two bytes after it. `length` must
  // not be close enough to the 32-bit limit for i + 4 to wrap.
  for (uint32_t i = from; i + 4 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0) {
      if (data[i + 2] == 0 && data[i + 3] == 1) {
        scLength = 4;
        return i;
      }
      if (data[i + 2] == 1) {
        scLength = 3;
        return i;
      }
    }
  }
  scLength = 0;
  return length;
}

}  // namespace

// Encryption outranks the codec, since the payload cannot be parsed then. Callers must handle
// null, which comes back for other codecs and when the allocation fails.
std::unique_ptr<FrameRefBase> FrameRefBase::Create(bool enableE2EE, TroxCodecType codecType,
                                                   platform::os::Clock* clock) {
  TROX_LOG(kLogInfo, "enableE2EE: %d, type: %d", enableE2EE ? 1 : 0, static_cast<int>(codecType));
  if (enableE2EE) {
    return std::unique_ptr<FrameRefBase>(new (std::nothrow) EncryptFrameRef(clock));
  }
  switch (codecType) {
    case TROX_CODEC_H265:
      return std::unique_ptr<FrameRefBase>(new (std::nothrow) HevcFrameRef(clock));
    case TROX_CODEC_H264:
      return std::unique_ptr<FrameRefBase>(new (std::nothrow) AvcFrameRef(clock));
    default:
      return nullptr;
  }
}

// The four tables and the states made by NewState all draw on the one pool m_nodes. A null clock
// is replaced by the process clock.
FrameRefBase::FrameRefBase(platform::os::Clock* clock)
    : m_pocFrameInfo(0, std::hash<int32_t>(), std::equal_to<int32_t>(),
                     PoolAllocator<std::pair<const int32_t, std::shared_ptr<PocState>>>(&m_nodes)),
      m_tsFrameInfo(0, std::hash<uint32_t>(), std::equal_to<uint32_t>(),
                    PoolAllocator<std::pair<const uint32_t, std::shared_ptr<PocState>>>(&m_nodes)),
      m_historyFrameInfo(0, std::hash<uint32_t>(), std::equal_to<uint32_t>(),
                         PoolAllocator<std::pair<const uint32_t, PocState>>(&m_nodes)),
      m_analysisFailedFrames(0, std::hash<uint32_t>(), std::equal_to<uint32_t>(),
                             PoolAllocator<std::pair<const uint32_t, int32_t>>(&m_nodes)),
      m_clock(clock != nullptr ? clock : platform::os::Clock::Process()) {
  // Bucket arrays sized once for what trimming keeps, so they never grow on
  // the per-frame path.
  m_pocFrameInfo.max_load_factor(1.0f);
  m_tsFrameInfo.max_load_factor(1.0f);
  m_historyFrameInfo.max_load_factor(1.0f);
  m_analysisFailedFrames.max_load_factor(1.0f);
  // Trimming runs after an insert, so a table holds 2001 entries before anything is dropped. The 2
  // spare places cover that insert without a rehash at load factor 1.
  m_pocFrameInfo.reserve(kTrimAboveEntries + 2);
  m_tsFrameInfo.reserve(kTrimAboveEntries + 2);
  m_historyFrameInfo.reserve(kTrimAboveEntries + 2);
  m_analysisFailedFrames.reserve(kTrimAboveEntries + 2);
}

// The returned state goes into both the POC and the timestamp table. A change made through one, as
// in RefedFrameExistByCache, is therefore seen through the other.
std::shared_ptr<PocState> FrameRefBase::NewState(const PocState& value) {
  return std::allocate_shared<PocState>(PoolAllocator<PocState>(&m_nodes), value);
}

void FrameRefBase::TrimHistory(uint32_t newestTs) {
  // Frames since the last key frame, for the reference-extension check. A
  // stream without key frames would grow this without end: past the
  // bound, entries more than kHistoryKeepTs of RTP time behind the newest
  // frame go (a frame that names one of them then waits for a key frame).
  if (m_historyFrameInfo.size() <= kTrimAboveEntries) return;
  // Call with m_lock held. With the newest frame at 10000000, entries older than 7300000 are
  // erased. If all lie within the 30 s, none is, and the table stays above the bound.
  for (auto it = m_historyFrameInfo.begin(); it != m_historyFrameInfo.end();) {
    it = TimestampDiff(newestTs, it->first) > kHistoryKeepTs ? m_historyFrameInfo.erase(it)
                                                              : std::next(it);
  }
}

FrameRefBase::~FrameRefBase() {
  TROX_LOG(kLogInfo, "enter");
  Reset();
  TROX_LOG(kLogInfo, "leave");
}

void FrameRefBase::SetParams(int32_t /*maxWidth*/, int32_t /*maxHeight*/) {}

void FrameRefBase::SetPacketId(const TroxPacketId& id) { m_packetId = id; }

// Empties the frame tables, but leaves the learned POC step, the timestamp distance, the last
// sequence number and the error counters as they are. The lock is released between clearing the
// analysis tables and clearing the other two, so the whole is not one atomic step.
void FrameRefBase::Reset() {
  TROX_LOG(kLogInfo, "enter");
  TimeTakenSubEventStart(kWatchdogManager, kWatchdogTask, "ClearAnalysisFrameInfo");
  ClearAnalysisFrameInfo();
  TimeTakenSubEventEnd(kWatchdogManager, kWatchdogTask, "ClearAnalysisFrameInfo");
  CriticalSectionLock lock(&m_lock);
  if (!m_historyFrameInfo.empty()) {
    TimeTakenSubEventStart(kWatchdogManager, kWatchdogTask, "m_historyFrameInfo.clear()");
    m_historyFrameInfo.clear();
    TimeTakenSubEventEnd(kWatchdogManager, kWatchdogTask, "m_historyFrameInfo.clear()");
  }
  TROX_LOG(kLogInfo, "m_historyFrameInfo clear over");
  if (!m_analysisFailedFrames.empty()) {
    TimeTakenSubEventStart(kWatchdogManager, kWatchdogTask, "m_analysisFailedFrames.clear()");
    m_analysisFailedFrames.clear();
    TimeTakenSubEventEnd(kWatchdogManager, kWatchdogTask, "m_analysisFailedFrames.clear()");
  }
  TROX_LOG(kLogInfo, "m_analysisFailedFrames clear over");
  TROX_LOG(kLogInfo, "leave");
}

void FrameRefBase::ClearAnalysisFrameInfo() {
  // Some callers already hold m_lock here, as the FrameRefAnalysis overload with a result does, so
  // the lock has to be recursive.
  CriticalSectionLock lock(&m_lock);
  TROX_LOG_ID(kLogDebug, m_packetId, "enter, m_tsFrameInfo size:%d, m_pocFrameInfo size:%d",
              static_cast<int>(m_tsFrameInfo.size()), static_cast<int>(m_pocFrameInfo.size()));
  m_pocFrameInfo.clear();
  TROX_LOG_ID(kLogDebug, m_packetId, "m_pocFrameInfo clear");
  m_tsFrameInfo.clear();
  TROX_LOG_ID(kLogDebug, m_packetId, "m_tsFrameInfo clear");
  TROX_LOG_ID(kLogDebug, m_packetId, "leave");
}

bool FrameRefBase::RefedFrameExist(RefFrameInfo& info) {
  return info.keyFrame ? RefedFrameExistForKey(info) : FrameRefAnalysis(info);
}

// The old tables are dropped before the key frame is parsed, because later frames must not match a
// POC from before it. If parsing fails, the tables stay empty and the frames that follow find no
// reference until another key frame succeeds.
bool FrameRefBase::RefedFrameExistForKey(RefFrameInfo& info) {
  ClearAnalysisFrameInfo();
  {
    CriticalSectionLock lock(&m_lock);
    m_analysisFailedFrames.clear();
  }
  int32_t selfPoc = -1;
  int32_t refPoc = -1;
  const int32_t result = AnalysisPoc(info, selfPoc, refPoc);
  CriticalSectionLock lock(&m_lock);
  if (result != 0) {
    TROX_LOG_ID(kLogError, m_packetId, "key analysis failed, ret 0x%x, ts %u",
                static_cast<uint32_t>(result), info.timestamp);
    // Noted directly and not through Log4AnalysisError, so a failed key frame does not raise the
    // error counters.
    m_analysisFailedFrames[info.timestamp] = result;
    return false;
  }
  TROX_LOG_ID(kLogDebug, m_packetId, "key success ts %u selfPoc %d refPoc %d", info.timestamp,
              selfPoc, refPoc);
  // An incomplete key frame is stored too, as not decodable, and the frames that refer to it
  // inherit that. Creation time 0 puts it among the first to go when the tables are trimmed.
  auto state = NewState(PocState{info.timestamp, info.refFrameTs, info.isComplete, selfPoc,
                                 refPoc, info.isComplete, 0});
  m_pocFrameInfo[selfPoc] = state;
  m_tsFrameInfo[info.timestamp] = state;
  // Forgets the learned step, so that UpdatePocDiff takes the next forward step it sees as the new
  // one.
  if (m_isZero) {
    m_pocDiff = 0;
    TROX_LOG_ID(kLogInfo, m_packetId, "zero stream, need update pocdiff. pocdiff = 0.");
  }
  return info.isComplete;
}

// Runs the checks from cheap to specific and stores the frame only when all pass. A refused frame
// is absent from the tables, so frames that refer to it are refused as well. A stored frame may
// still be undecodable, and the return value tells which.
bool FrameRefBase::FrameRefAnalysis(RefFrameInfo& info) {
  int32_t selfPoc = -1;
  int32_t refPoc = -1;
  const int32_t result = AnalysisPoc(info, selfPoc, refPoc);
  if (result != 0) {
    Log4AnalysisError(info, result, selfPoc, refPoc);
    return false;
  }
  // Both start at -1, so this also catches a parser that succeeded without setting them.
  if (selfPoc < 0 || refPoc < 0) {
    Log4AnalysisError(info, kRefInvalidPoc, selfPoc, refPoc);
    return false;
  }
  CriticalSectionLock lock(&m_lock);
  // The table is emptied at each key frame, so the same POC under another timestamp means the
  // count has restarted and the key frame between was missed. The same timestamp is just the same
  // frame analysed again.
  auto same = m_pocFrameInfo.find(selfPoc);
  if (same != m_pocFrameInfo.end() && same->second->timestamp != info.timestamp) {
    Log4AnalysisError(info, kRefLostKeyFrame, selfPoc, refPoc);
    return false;
  }
  // Must come before the check below, which needs a step to measure against.
  UpdatePocDiff(selfPoc, refPoc);
  if (m_pocDiff != 0 && selfPoc > refPoc) {
    // Two limits on how far back a reference may lie. With a step of 2, a distance above 8 is
    // refused for every frame, and one above 4 only when nri is 0. With a step of 1 the limits are
    // 4 and 2. Unsigned arithmetic avoids signed overflow in the subtraction.
    const uint32_t d = static_cast<uint32_t>(selfPoc) - static_cast<uint32_t>(refPoc);
    const uint32_t twice = 2 * m_pocDiff;
    const uint32_t small = twice < 4 ? twice : 4;
    if (d > 4 * m_pocDiff || (d > small && info.nri == 0)) {
      Log4AnalysisError(info, kRefLargePocDiff, selfPoc, refPoc);
      // The setting lifts only the refusal; the failure has already been logged and counted.
      if (!m_hardTerminalNoCheck) {
        return false;
      }
      TROX_LOG_ID(kLogError, m_packetId, "not check poc. continue.");
    }
  }
  auto ref = m_pocFrameInfo.find(refPoc);
  if (ref == m_pocFrameInfo.end()) {
    Log4AnalysisError(info, kRefNotExist, selfPoc, refPoc);
    return false;
  }
  const std::shared_ptr<PocState> refState = ref->second;
  const uint32_t diffTs = static_cast<uint32_t>(TimestampDiff(info.timestamp, refState->timestamp));
  // A reference much further back than usual hints at lost frames: if the last accepted distance
  // was 3000, anything above 30000 is suspect. It counts only while loss is reported, and the
  // 64-bit product cannot overflow.
  if (m_normalDiffTs != 0 && static_cast<uint64_t>(diffTs) > kDiffTsFactor * static_cast<uint64_t>(m_normalDiffTs) &&
      m_lossRate != 0) {
    TROX_LOG_ID(kLogInfo, m_packetId, "packet loss detected, ts/seq check. lossRate: %u",
                m_lossRate);
    // The frame is refused only if the sequence number has also jumped by more than 100. A 0 on
    // either side means unknown and lets the frame pass. This refusal is not counted in the
    // statistics.
    if (m_lastSeq != 0 && info.seqNum != 0 && SeqNumDiff(info.seqNum, m_lastSeq) > kSeqJumpLimit) {
      TROX_LOG_ID(kLogInfo, m_packetId,
                  "ref ts diff too large. diffTs: %u, normal diffTs: %u, curr ts: %u, lastSeq: %u, "
                  "curr seq: %u, lossRate: %u",
                  diffTs, m_normalDiffTs, info.timestamp, static_cast<uint32_t>(m_lastSeq),
                  static_cast<uint32_t>(info.seqNum), m_lossRate);
      return false;
    }
  }
  // Updated only for accepted frames, so a refused outlier does not become the new normal.
  m_normalDiffTs = diffTs;
  TROX_LOG_ID(kLogDebug, m_packetId, "success ts %u selfPoc %d refPoc %d refTs %u",
              info.timestamp, selfPoc, refPoc, refState->timestamp);
  // Decodability is passed down the chain: the frame must be complete and its reference decodable
  // at this moment.
  auto state = NewState(PocState{info.timestamp, info.refFrameTs, info.isComplete, selfPoc,
                                 refPoc, info.isComplete && refState->decodable,
                                 static_cast<int64_t>(m_clock->NowMs())});
  m_pocFrameInfo[selfPoc] = state;
  m_tsFrameInfo[info.timestamp] = state;
  // With steady inserts, the 1000th entry sets the mark and the 2001st triggers the trim, which
  // leaves about the newest 1001.
  if (m_pocFrameInfo.size() == kTrimMarkEntries) {
    m_trimMarkMs = state->createTimeMs;
  } else if (m_pocFrameInfo.size() > kTrimAboveEntries) {
    TrimAnalysisFrameInfo();
  }
  return state->decodable;
}

void FrameRefBase::TrimAnalysisFrameInfo() {
  CriticalSectionLock lock(&m_lock);
  // Both tables use the same cut-off, so that a state normally leaves both together.
  for (auto it = m_tsFrameInfo.begin(); it != m_tsFrameInfo.end();) {
    it = it->second->createTimeMs <= m_trimMarkMs ? m_tsFrameInfo.erase(it) : std::next(it);
  }
  for (auto it = m_pocFrameInfo.begin(); it != m_pocFrameInfo.end();) {
    it = it->second->createTimeMs <= m_trimMarkMs ? m_pocFrameInfo.erase(it) : std::next(it);
  }
  // Everything that survived this pass becomes a candidate for the next one.
  m_trimMarkMs = static_cast<int64_t>(m_clock->NowMs());
}

void FrameRefBase::UpdatePocDiff(int32_t selfPoc, int32_t refPoc) {
  // Keeps the smallest forward step seen: distances of 4, 2 and 6 leave 2. A frame whose reference
  // comes later in output order says nothing about the step and is skipped.
  if (selfPoc <= refPoc) {
    return;
  }
  const uint32_t d = static_cast<uint32_t>(selfPoc) - static_cast<uint32_t>(refPoc);
  if (m_pocDiff == 0 || d < m_pocDiff) {
    m_pocDiff = d;
    TROX_LOG_ID(kLogInfo, m_packetId, "update pocDiff. selfPoc %d, refedPoc %d, m_pocDiff: %d",
                selfPoc, refPoc, static_cast<int32_t>(m_pocDiff));
  }
}

// Answers for a frame already analysed without parsing it again. Unknown means the caller has to
// take the full route through RefedFrameExist; key frames always do, since that route also resets
// the tables.
int32_t FrameRefBase::RefedFrameExistByCache(const RefFrameInfo& info) {
  if (info.keyFrame) {
    return kRefCacheUnknown;
  }
  CriticalSectionLock lock(&m_lock);
  auto it = m_tsFrameInfo.find(info.timestamp);
  if (it == m_tsFrameInfo.end()) {
    return kRefCacheUnknown;
  }
  if (!info.isComplete) {
    return kRefCacheNotDecodable;
  }
  const std::shared_ptr<PocState> state = it->second;
  if (state->decodable) {
    return kRefCacheDecodable;
  }
  // The frame was stored while it was incomplete or its reference undecodable, and is complete
  // now. Only the reference's current flag is read; the chain behind it is not worked out again.
  state->complete = true;
  auto ref = m_pocFrameInfo.find(state->refPoc);
  if (ref == m_pocFrameInfo.end()) {
    Log4AnalysisError(info, kRefInfoExistRefNotExist, state->selfPoc, state->refPoc);
    return kRefCacheNotDecodable;
  }
  state->decodable = ref->second->decodable;
  m_pocFrameInfo[state->selfPoc] = state;
  return state->decodable ? kRefCacheDecodable : kRefCacheNotDecodable;
}

// Uses timestamps alone. A frame enters the history only if it is complete and its reference is
// already there, so presence implies an unbroken chain back to the key frame. Once a frame is
// refused, those that build on it are refused too, until the next key frame.
bool FrameRefBase::RefedFrameComplete(const RefFrameInfo& info) {
  if (!info.isComplete) {
    return false;
  }
  CriticalSectionLock lock(&m_lock);
  // The POC fields stay -1 because nothing is parsed on this route.
  const PocState entry{info.timestamp, info.refFrameTs, info.isComplete, -1, -1,
                       info.isComplete, 0};
  if (info.keyFrame) {
    TROX_LOG_ID(kLogInfo, m_packetId, "New key frame %u", info.timestamp);
    m_historyFrameInfo.clear();
    m_historyFrameInfo[info.timestamp] = entry;
    return true;
  }
  if (m_historyFrameInfo.find(info.refFrameTs) != m_historyFrameInfo.end()) {
    m_historyFrameInfo[info.timestamp] = entry;
    TrimHistory(info.timestamp);
    return true;
  }
  TROX_LOG_ID(kLogError, m_packetId, "The ref(%u) of frame(%u) is not complete.", info.refFrameTs,
              info.timestamp);
  return false;
}

// Reports the POCs and the reference's timestamp to the caller. Unlike the overload above, it
// checks neither POC distance nor sequence numbers, does not ask whether the reference is
// decodable, and counts no errors.
int32_t FrameRefBase::FrameRefAnalysis(RefFrameInfo& info, TroxFrameAnalysisResult& result) {
  CriticalSectionLock lock(&m_lock);
  int32_t selfPoc = -1;
  int32_t refPoc = -1;
  const int32_t ret = AnalysisPoc(info, selfPoc, refPoc);
  if (ret != 0) {
    TROX_LOG_ID(kLogError, m_packetId, "analysis failed, ret 0x%x, ts %u",
                static_cast<uint32_t>(ret), info.timestamp);
    return -1;
  }
  // POC 0 is taken as the start of a new sequence: the tables are cleared and the frame is
  // reported as its own reference.
  uint32_t refTs = info.timestamp;
  if (selfPoc == 0) {
    ClearAnalysisFrameInfo();
  } else {
    auto ref = m_pocFrameInfo.find(refPoc);
    if (ref == m_pocFrameInfo.end()) {
      TROX_LOG_ID(kLogError, m_packetId, "can not find refed frame, ts %u, selfPoc %d, refPoc %d",
                  info.timestamp, selfPoc, refPoc);
      return -1;
    }
    refTs = ref->second->timestamp;
  }
  TROX_LOG_ID(kLogDebug, m_packetId, "Success ts %u selfPoc %d refPoc %d refTs %u",
              info.timestamp, selfPoc, refPoc, refTs);
  auto state = NewState(PocState{info.timestamp, 0, info.isComplete, selfPoc, refPoc,
                                 info.isComplete, 0});
  m_pocFrameInfo[selfPoc] = state;
  m_tsFrameInfo[info.timestamp] = state;
  result.selfPoc = selfPoc;
  result.refPoc = refPoc;
  result.refTs = refTs;
  return 0;
}

void FrameRefBase::Log4AnalysisError(const RefFrameInfo& info, int32_t code, int32_t selfPoc,
                                     int32_t refPoc) {
  CriticalSectionLock lock(&m_lock);
  // A frame may be checked many times while it waits, so a repeat of the same code is neither
  // logged nor counted. Only the latest code is kept per timestamp; codes that alternate are
  // counted each time.
  auto known = m_analysisFailedFrames.find(info.timestamp);
  if (known != m_analysisFailedFrames.end() && known->second == code) {
    return;
  }
  // Only there to log each failure once per frame: bounded by clearing.
  if (m_analysisFailedFrames.size() > kTrimAboveEntries) m_analysisFailedFrames.clear();
  m_analysisFailedFrames[info.timestamp] = code;
  switch (code) {
    case kRefInvalidPoc:
      ++m_invalidPocCnt;
      TROX_LOG_ID(kLogError, m_packetId, "invalid poc: selfPoc %d, refedPoc %d, ts %u", selfPoc,
                  refPoc, info.timestamp);
      break;
    case kRefLostKeyFrame:
      ++m_lostKeyFrameCnt;
      TROX_LOG_ID(kLogError, m_packetId, "There may be lost key frame, ts %u", info.timestamp);
      break;
    case kRefLargePocDiff:
      ++m_largePocDiffCnt;
      TROX_LOG_ID(kLogError, m_packetId, "Large diff, self %d, refed %d, ts %u, nri %u diff %d",
                  selfPoc, refPoc, info.timestamp, info.nri, static_cast<int32_t>(m_pocDiff));
      break;
    case kRefNotExist:
      ++m_refNotExistCnt;
      TROX_LOG_ID(kLogError, m_packetId, "refed not exist, refPoc %d, ts %u, selfPoc %d", refPoc,
                  info.timestamp, selfPoc);
      break;
    case kRefInfoExistRefNotExist:
      // This case has no counter of its own, so the total can exceed the sum of the separate
      // counters.
      TROX_LOG_ID(kLogError, m_packetId,
                  "info exist, but refed not exist, refPoc %d, ts %u, selfPoc %d", refPoc,
                  info.timestamp, selfPoc);
      break;
    default:
      ++m_otherErrorCnt;
      TROX_LOG_ID(kLogError, m_packetId, "analysis failed, ret 0x%x, ts %u",
                  static_cast<uint32_t>(code), info.timestamp);
      break;
  }
  ++m_allErrorCnt;
}

void FrameRefBase::SetRefCheckParam(bool isHardTernimalNoCheck) {
  TROX_LOG_ID(kLogInfo, m_packetId, "set ref check. isHardTernimalNoCheck: %d.",
              isHardTernimalNoCheck ? 1 : 0);
  CriticalSectionLock lock(&m_lock);
  m_hardTerminalNoCheck = isHardTernimalNoCheck;
}

void FrameRefBase::SetIsZero(bool isZero) {
  TROX_LOG_ID(kLogInfo, m_packetId, "set isZero. isZero: %d.", isZero ? 1 : 0);
  CriticalSectionLock lock(&m_lock);
  m_isZero = isZero;
}

// 0 counts as unknown and switches off the sequence-jump check in FrameRefAnalysis.
void FrameRefBase::SetLastSeqNum(uint16_t seq) {
  CriticalSectionLock lock(&m_lock);
  m_lastSeq = seq;
}

// While this is 0, the timestamp and sequence check in FrameRefAnalysis is skipped altogether.
void FrameRefBase::SetLossRate(uint32_t lossRate) {
  CriticalSectionLock lock(&m_lock);
  m_lossRate = lossRate;
}

void FrameRefBase::GetStatistics(RefAnalysisStatistics& stats) {
  // Held over all six copies so that the numbers belong together. They run on from construction;
  // Reset does not clear them.
  CriticalSectionLock lock(&m_lock);
  stats.refFrameErrorCnt = m_allErrorCnt;
  stats.invalidPocCnt = m_invalidPocCnt;
  stats.lostKeyFrameCnt = m_lostKeyFrameCnt;
  stats.largePocDiffCnt = m_largePocDiffCnt;
  stats.refNotExistCnt = m_refNotExistCnt;
  stats.otherErrorCnt = m_otherErrorCnt;
}

size_t FrameRefBase::PocTableSize() {
  CriticalSectionLock lock(&m_lock);
  return m_pocFrameInfo.size();
}

size_t FrameRefBase::TsTableSize() {
  CriticalSectionLock lock(&m_lock);
  return m_tsFrameInfo.size();
}

// --- H.264 ---

AvcFrameRef::AvcFrameRef(platform::os::Clock* clock) : FrameRefBase(clock) {}

AvcFrameRef::~AvcFrameRef() {
  if (m_decoder != nullptr) {
    (void)IQZ264DRef_Delete(m_decoder);
    m_decoder = nullptr;
  }
}

uint8_t AvcFrameRef::AnalysisLayerId(const uint8_t* data, uint32_t length) {
  const int32_t pos = FindNalHeader(data, length);
  // 0 is also a valid layer, so the caller cannot tell a missing header from the lowest layer
  // except by the log.
  if (pos < 0) {
    TROX_LOG_ID(kLogError, PacketId(), "No nalHeader");
    return 0;
  }
  return H264Info::AnalysisLayerId(data, length, static_cast<uint32_t>(pos));
}

int32_t AvcFrameRef::AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) {
  if (!m_decoderCreated) {
    // Set before the attempt, so that creation is tried once and a failure is not repeated for
    // each frame.
    m_decoderCreated = true;
    IQZ264DRef_InitParam init{kDecoderUserValue, SystemMalloc, SystemFree, CodecLog};
    const uint32_t ret = IQZ264DRef_Create(&m_decoder, &init);
    if (ret != 0) {
      m_decoder = nullptr;
    }
    TROX_LOG_ID(kLogInfo, PacketId(), "Init %u, ret %d", AddressLow16(this),
                static_cast<int32_t>(ret));
  }
  uint32_t scLength = 0;
  // A null pointer is scanned with length 0, so nothing is read before the check that follows.
  uint32_t unitStart = NextStartCode(info.data, info.data != nullptr ? info.length : 0, 0, scLength);
  if (info.data == nullptr || unitStart >= info.length) {
    TROX_LOG_ID(kLogError, PacketId(), "nals size is 0, stream is illegal");
    return -1;
  }
  int32_t poc = selfPoc;
  int32_t ref = refPoc;
  int32_t frameNum = m_lastFrameNum;
  while (unitStart < info.length) {
    uint32_t nextLength = 0;
    const uint32_t next = NextStartCode(info.data, info.length, unitStart + scLength, nextLength);
    IQZ264DRef_InArgs in{info.data + unitStart, static_cast<int32_t>(next - unitStart), 1};
    IQZ264DRef_OutArgs out{};
    const uint32_t ret = IQZ264DRef_Decode(m_decoder, &in, &out);
    // Further slices of the same picture report this code, which is normal when a key frame has
    // several slices.
    if (ret != 0 && ret != IQZ264DREF_ERR_NOT_FIRST_SLICE) {
      return static_cast<int32_t>(ret);
    }
    poc = out.iPoc;
    frameNum = out.iFrameNum;
    ref = out.aiRefPoc[0];
    // A key frame is walked to its end because its parameter sets come before the slices: SPS, PPS
    // and two IDR slices make four decode calls, and the last one's output stands. For other
    // frames the first unit is enough.
    if (!info.keyFrame) {
      break;
    }
    unitStart = next;
    scLength = nextLength;
  }
  selfPoc = poc;
  refPoc = ref;
  // When frame numbers are consecutive, the POC difference is the exact step: frame 7 with POC 14,
  // then frame 8 with POC 16, gives 2. The -1 means no earlier frame, and the 64-bit addition
  // cannot overflow.
  if (m_lastFrameNum != -1 && static_cast<int64_t>(frameNum) == static_cast<int64_t>(m_lastFrameNum) + 1) {
    m_pocDiff = static_cast<uint32_t>(selfPoc) - static_cast<uint32_t>(m_lastPoc);
    TROX_LOG_ID(kLogDebug, PacketId(),
                "update pocDiff. frameNum %d, selfPoc %d, refedPoc %d, m_lastPoc: %d, m_pocDiff: %d",
                frameNum, selfPoc, refPoc, m_lastPoc, static_cast<int32_t>(m_pocDiff));
  }
  m_lastFrameNum = frameNum;
  m_lastPoc = selfPoc;
  return 0;
}

void AvcFrameRef::UpdatePocDiff(int32_t selfPoc, int32_t refPoc) {
  // AnalysisPoc already derives the step from frame numbers, so the smallest-distance estimate
  // fills in only while there is none.
  if (m_pocDiff == 0) {
    FrameRefBase::UpdatePocDiff(selfPoc, refPoc);
  }
}

// --- H.265 ---

HevcFrameRef::HevcFrameRef(platform::os::Clock* clock) : FrameRefBase(clock) {}

HevcFrameRef::~HevcFrameRef() = default;

uint8_t HevcFrameRef::AnalysisLayerId(const uint8_t* data, uint32_t length) {
  const int32_t pos = FindNalHeader(data, length);
  if (pos < 0) {
    TROX_LOG_ID(kLogError, PacketId(), "No nalHeader");
    return 0;
  }
  return H265Info::AnalysisLayerId(data, length, static_cast<uint32_t>(pos));
}

void HevcFrameRef::SetParams(int32_t maxWidthIn, int32_t maxHeightIn) {
  // The product is limited, not each side: 4096 by 2160 gives exactly 0x870000 and still passes.
  // Refused values leave the earlier size in place. Call this before the first analysis, because
  // the decoder is created once with the size known then.
  const uint32_t product = static_cast<uint32_t>(maxWidthIn) * static_cast<uint32_t>(maxHeightIn);
  if (product == 0 || product > 0x870000u) {
    TROX_LOG_ID(kLogError, PacketId(), "Params error maxWidth %d, maxHeight %d", maxWidthIn,
                maxHeightIn);
    return;
  }
  maxWidth = maxWidthIn;
  maxHeight = maxHeightIn;
}

int32_t HevcFrameRef::AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) {
  if (!m_decoderCreated) {
    m_decoderCreated = true;
    int32_t width = maxWidth;
    int32_t height = maxHeight;
    // Up to 1920 the size is made square, 1280 by 720 becoming 1280 by 1280, so landscape and
    // portrait ask for the same decoder. Larger sizes are passed unchanged.
    if (width <= 1920 && height <= 1920) {
      width = height = width > height ? width : height;
    }
    uint32_t ret = 0;
    m_decoder = CreateHevcRefDecoder(width, height, ret);
    TROX_LOG_ID(kLogInfo, PacketId(), "Init %u, ret %d", AddressLow16(this),
                static_cast<int32_t>(ret));
  }
  // Creation is not retried, so after a failure every later call ends here too.
  if (m_decoder == nullptr) {
    return static_cast<int32_t>(kHevcRefNotAnalysed);
  }
  HevcRefOutput out;
  const uint32_t ret = m_decoder->DecodeFrame(info.data, info.length, info.timestamp, out);
  if (ret != 0) {
    return static_cast<int32_t>(ret);
  }
  // Handed back through `info`, which is why the parameter is not const. On a decode error neither
  // this nor the POCs are touched.
  info.sccFlag = out.sccFlag;
  selfPoc = out.poc;
  refPoc = out.refPoc;
  return 0;
}

// --- End-to-end encrypted ---

bool EncryptFrameRef::RefedFrameExist(RefFrameInfo& /*info*/) {
  // Encrypted payload has no readable headers. RefedFrameComplete still works for these streams,
  // since it needs only timestamps.
  TROX_LOG_ID(kLogError, PacketId(), "It's not supported for encrypted data.");
  return false;
}

uint8_t EncryptFrameRef::AnalysisLayerId(const uint8_t* /*data*/, uint32_t /*length*/) {
  TROX_LOG_ID(kLogError, PacketId(), "It's not supported for encrypted data.");
  return 0;
}

int32_t EncryptFrameRef::AnalysisPoc(RefFrameInfo& /*info*/, int32_t& /*selfPoc*/,
                                     int32_t& /*refPoc*/) {
  // Reports success but leaves both POCs at the caller's -1, so the overload that fills a result
  // finds no reference and returns -1.
  return 0;
}

}  // namespace trox

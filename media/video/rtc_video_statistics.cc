/*
 * Turns what the streams of a video or aux object report into periodic statistics records for the
 * event callback. A timer callback only posts an inspect message to its owner; an inspect step
 * takes one snapshot through RtcVideoStatsSource and folds it into two accumulators, one for the
 * dot-data period and one for the UI period. When a period's counter has reached its length,
 * BuildReport completes the record with maxima and means from the accumulator and turns running
 * totals into growth since that period's previous report. Each period has its own counter, start
 * times, accumulator and previous totals. Nothing here locks them, so inspections of one object
 * must not overlap.
 */
#include "media/video/rtc_video_statistics.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "media/common/media_log.h"
#include "media/session/media_codes.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video.h"
#include "support/msg/qarn_os.h"

namespace rtc_video_statistics_impl {

// Has to be a macro so that __FUNCTION__ and __LINE__ name the place that logs; it is undefined
// again at the end of the file.
#define IO_LOG(level, ...) \
  DoLog("qel_io", (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

// Spaces the video summary logs across every video object of the process.
std::atomic<uint32_t> g_uiVideoReportCounter{0};

// The summary is logged when the counter's old value is a multiple of this: counting from 0, for
// the 1st, 6th and 11th video dot-data report.
constexpr uint32_t kSummaryEvery = 5;
// Converts a period length, counted in inspections, into milliseconds for the cap on a decoder's
// run time.
constexpr uint32_t kMsPerInspection = 1000;

// The video object's streams as the statistics see them. What the streams
// cannot report yet (engine and transport figures) stays zero.
class VideoOwnerSource : public RtcVideoStatsSource {
 public:
  // Keeps a plain pointer and checks it nowhere, so the video object must be non-null and outlive
  // this source.
  explicit VideoOwnerSource(CRTCVideo* video) : m_pVideo(video) {}
  bool HasEventCallback() override { return m_pVideo->GetEventCallback() != nullptr; }
  void SendReport(uint32_t eventId, uint8_t* record, uint32_t length) override {
    // Reads the pointer once, so the null check and the call below use the same value even if the
    // callback was changed after TakeSnapshot tested it.
    const MediaEventFunc callback = m_pVideo->GetEventCallback();
    if (callback != nullptr) {
      callback(eventId, m_pVideo->GetCallbackSessionId(), record, length);
    }
  }
  uint64_t NowMs() override { return QARN_GetTimeMs(); }
  bool GetCaptureFigures(RtcCaptureFigures*, int32_t*) override { return false; }
  int32_t GetLocalRenderFigures(uint32_t*, float*) override { return kMediaNotAvailable; }
  uint32_t UpSlots() override { return RTCV_MAX_SVC_UP_STREAM_NUM; }
  uint32_t DownSlots() override { return RTCV_MAX_DOWN_STREAM_NUM; }
  // Fills in the SSRC alone; the other fields keep the zeros of the cleared snapshot. A slot
  // without a stream, or with SSRC 0, is empty rather than failed, so the caller passes over it
  // without an error line.
  int32_t GetEncoderEntry(uint32_t slot, RtcStatsEncEntry* entry) override {
    CRTCVideoUpStream* up = m_pVideo->GetUpStream(slot);
    if (up == nullptr || up->GetSSRC() == 0) {
      return kRtcStatsSlotEmpty;
    }
    entry->uiSsrc = up->GetSSRC();
    return kRtcStatsSlotFilled;
  }
  bool IsDecoderStarted(uint32_t slot, uint32_t* ssrc, uint64_t* startTimeMs) override {
    CRTCVideoDownStream* down = m_pVideo->GetDownStream(slot);
    if (down == nullptr || down->IsDecoderStarted() == 0) {
      return false;
    }
    *ssrc = down->GetSsrc();
    *startTimeMs = down->GetDecoderStartTime();
    return true;
  }
  // Looks the stream up afresh, because this call is separate from IsDecoderStarted. A stream that
  // is missing here counts as failed, not as empty.
  int32_t GetDecoderEntry(uint32_t slot, RtcStatsDecEntry* entry) override {
    CRTCVideoDownStream* down = m_pVideo->GetDownStream(slot);
    if (down == nullptr) {
      return kRtcStatsSlotFailed;
    }
    entry->uiSsrc = down->GetSsrc();
    entry->ulStartTime = down->GetDecoderStartTime();
    return kRtcStatsSlotFilled;
  }
  int32_t GetRemoteRenderEntry(uint32_t, RtcStatsRenderEntry*) override {
    return kMediaNotAvailable;
  }
  int32_t GetRecvConnectionStat(uint8_t*) override { return kMediaNotAvailable; }
  int32_t GetSendConnectionStat(uint8_t*) override { return kMediaNotAvailable; }
  void UpdateSendBitrate(uint32_t) override {}

 private:
  CRTCVideo* m_pVideo;
};

}  // namespace rtc_video_statistics_impl

// ---- construction and timer callbacks ----

CRTCVideoStatistcs::CRTCVideoStatistcs(void* owner, uint32_t ownerKind)
    : CRTCStatistcs(owner, ownerKind, VideoInspectTimerFunc, DataInspectTimerFunc),
      m_uiOwnerKind(ownerKind) {
  // Only owner kind 0 is a CRTCVideo, so the cast is limited to it. When the allocation fails the
  // source is null, and TakeSnapshot then logs and refuses instead of using it.
  if (owner != nullptr && ownerKind == 0) {
    m_pOwnedSource = new (std::nothrow)
        rtc_video_statistics_impl::VideoOwnerSource(static_cast<CRTCVideo*>(owner));
    m_pSource = m_pOwnedSource;
  }
}

// The caller keeps ownership of `source`: it is not stored in m_pOwnedSource, the one pointer the
// destructor deletes. It must therefore outlive this object.
CRTCVideoStatistcs::CRTCVideoStatistcs(void* owner, uint32_t ownerKind, RtcVideoStatsSource* source)
    : CRTCStatistcs(owner, ownerKind, VideoInspectTimerFunc, DataInspectTimerFunc),
      m_pSource(source),
      m_uiOwnerKind(ownerKind) {}

CRTCVideoStatistcs::~CRTCVideoStatistcs() {
  // The timer may still post; stop it before the source goes.
  Stop();
  delete m_pOwnedSource;
}

void CRTCVideoStatistcs::ResetReportCounterForTesting() {
  rtc_video_statistics_impl::g_uiVideoReportCounter = 0;
}

// Gathers nothing itself and only posts a message to the owner, so the timer's thread does not
// touch the accumulators. The owner is cast without a check: this function fits only statistics
// whose owner is a CRTCVideo.
void VideoInspectTimerFunc(CRTCStatistcs* statistics) {
  if (statistics == nullptr) {
    MEDIA_LOG(kLogError, "pVideoStatistcs is null!");
    return;
  }
  CRTCVideo* video = static_cast<CRTCVideo*>(statistics->GetOwner());
  if (video != nullptr) {
    video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0);
  }
}

// Counterpart of VideoInspectTimerFunc for statistics whose owner is a CRTCAux; here too the cast
// is unchecked.
void DataInspectTimerFunc(CRTCStatistcs* statistics) {
  if (statistics == nullptr) {
    MEDIA_LOG(kLogError, "pDataStatistcs is null!");
    return;
  }
  CRTCAux* aux = static_cast<CRTCAux*>(statistics->GetOwner());
  if (aux != nullptr) {
    aux->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, 0, 0, nullptr, 0, kRtcAuxMsgModePost);
  }
}

// `table` holds `count` pairs of SSRC and value, so 3 pairs are 6 words or 24 bytes. The new table
// replaces the former one as a whole; a non-null table with count 0 empties it, while a refused
// call leaves the former one in force.
void CRTCVideoStatistcs::SetVideoDistributeTmmbr(const uint32_t* table, uint32_t count) {
  if (table == nullptr || count > kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "m_uiVideoDistributeTmmbr memcpy_s fail!");
    return;
  }
  memcpy(m_auiDistributeTmmbr, table, count * 2 * sizeof(uint32_t));
  m_uiDistributeCount = count;
}

// ---- snapshot ----

void CRTCVideoStatistcs::GetCaptureAndLocalRender(RtcStatsRecord* snap) {
  RtcCaptureFigures fig = {};
  int32_t ret = 0;
  if (m_pSource->GetCaptureFigures(&fig, &ret)) {
    if (ret != 0) {
      MEDIA_LOG(kLogError, "err>>OXE_V_Capture_GetChrStatistics:ret(%d)", ret);
    } else {
      snap->uiCapSetWidth = fig.uiSetWidth;
      snap->uiCapSetHeight = fig.uiSetHeight;
      snap->uiCapSetFps = fig.uiSetFrameRate;
      snap->uiCapOutWidth = fig.uiOutWidth;
      snap->uiCapOutHeight = fig.uiOutHeight;
      snap->ulCapOutFrames = fig.ulOutFrameCount;
      snap->ulCapOvertime = fig.ulOvertimeCount;
      snap->uiCapExtra1 = fig.uiExtra1;
      snap->uiCapExtra2 = fig.uiExtra2;
      snap->uiCapFpsBeforePre = fig.uiFrameRateBeforePre;
      snap->uiCapFpsAfterPre = fig.uiFrameRateAfterPre;
      // Growth is computed only when the counter has risen, which keeps the divisor at 1 or more
      // and the unsigned subtraction from wrapping. Otherwise the field stays as Clear left it.
      if (fig.ulOutFrameCount > m_ulLastCaptureOutput) {
        const uint64_t growth = fig.ulOutFrameCount - m_ulLastCaptureOutput;
        snap->fCapDerivedRate = 1.0f / static_cast<float>(growth);
      }
      // Stored even when the counter has dropped, so that after a restart of the capture the next
      // snapshot compares with the new count and not with the old, higher one.
      m_ulLastCaptureOutput = fig.ulOutFrameCount;
    }
  }
  uint32_t fps = 0;
  float renderTime = 0.0f;
  if (m_pSource->GetLocalRenderFigures(&fps, &renderTime) != 0) {
    MEDIA_LOG(kLogWarning, "GetLocalRenderStatistics ERROR");
    return;
  }
  snap->uiLocalRenderFps = fps;
  snap->fLocalRenderTime = renderTime;
}

// Packs the filled slots together: `count` advances only after a success, so with slots 0 and 3 in
// use the entries are astEnc[0] and astEnc[1]. Position therefore says nothing about the slot, and
// later steps match entries by SSRC.
void CRTCVideoStatistcs::ProcessEncoderDotdataStatisticsInfo(RtcStatsRecord* snap) {
  const uint32_t slots = m_pSource->UpSlots();
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < slots && count < kRtcStatsMaxEncEntries; ++slot) {
    RtcStatsEncEntry* entry = &snap->astEnc[count];
    const int32_t ret = m_pSource->GetEncoderEntry(slot, entry);
    if (ret == kRtcStatsSlotEmpty) {
      continue;
    }
    if (ret != kRtcStatsSlotFilled) {
      // The same entry is offered to the next slot, so anything a failed call wrote into it must
      // go first.
      memset(entry, 0, sizeof(*entry));
      MEDIA_LOG(kLogError, "GetEncoderDotdataStatisticsInfo ERROR");
      continue;
    }
    IO_LOG(kLogInfo, "E[%u]: ssrc:%u actW:%u actH:%u loss:%u jitter:%u rtt:%u fps:%u bitrate:%u",
           count, entry->uiSsrc, entry->uiActWidth, entry->uiActHeight, entry->usLoss,
           entry->uiJitter, entry->uiRtt, entry->uiFps, entry->uiBitrate);
    ++count;
  }
  snap->uiEncCount = count;
}

// Keeps the first start time seen for an SSRC since the list was last emptied; a later one for the
// same SSRC is ignored until BuildReport clears the list. When the list is full, a new SSRC is
// logged and dropped.
void CRTCVideoStatistcs::RecordDecoderStartTime(StartTimeList* list, uint32_t ssrc,
                                                uint64_t startMs) {
  for (uint32_t i = 0; i < list->uiCount; ++i) {
    if (list->astEntry[i].uiSsrc == ssrc) {
      return;
    }
  }
  if (list->uiCount >= kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "decoder-time-info list is full! unable to add new one!");
    return;
  }
  list->astEntry[list->uiCount].uiSsrc = ssrc;
  list->astEntry[list->uiCount].ulStartMs = startMs;
  ++list->uiCount;
}

void CRTCVideoStatistcs::ProcessDecoderDotdataStatisticsInfo(RtcStatsRecord* snap, bool video) {
  const uint32_t slots = m_pSource->DownSlots();
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < slots && count < kRtcStatsMaxDecEntries; ++slot) {
    uint32_t ssrc = 0;
    uint64_t startMs = 0;
    if (!m_pSource->IsDecoderStarted(slot, &ssrc, &startMs)) {
      continue;
    }
    // Both periods need their own list, because each is emptied when its own report goes out. With
    // one shared list, the shorter period's report would take the start times away from the longer
    // one.
    RecordDecoderStartTime(&m_stDotStarts, ssrc, startMs);
    RecordDecoderStartTime(&m_stUiStarts, ssrc, startMs);
    RtcStatsDecEntry* entry = &snap->astDec[count];
    if (m_pSource->GetDecoderEntry(slot, entry) != kRtcStatsSlotFilled) {
      memset(entry, 0, sizeof(*entry));
      MEDIA_LOG(kLogError, "GetDecoderDotdataStatisticsInfo ERROR");
      continue;
    }
    // Adds the distributed value of this SSRC, using the first matching pair; without a match the
    // field keeps what the source left in it.
    for (uint32_t i = 0; i < m_uiDistributeCount; ++i) {
      if (m_auiDistributeTmmbr[i * 2] == entry->uiSsrc) {
        entry->uiDistTmmbr = m_auiDistributeTmmbr[i * 2 + 1];
        break;
      }
    }
    IO_LOG(kLogInfo, "D[%u]: ssrc:%u actW:%u actH:%u loss:%u jitter:%u rtt:%u fps:%u bitrate:%u",
           count, entry->uiSsrc, entry->uiActWidth, entry->uiActHeight, entry->usLoss,
           entry->uiJitter, entry->uiRtt, entry->usFrameRate, entry->uiBitrate);
    if (video && slot < kRtcStatsMaxDecEntries &&
        m_pSource->GetRemoteRenderEntry(slot, &snap->astRender[slot]) != 0) {
      memset(&snap->astRender[slot], 0, sizeof(snap->astRender[slot]));
      MEDIA_LOG(kLogWarning, "GetRemoteRenderStatistics ERROR");
    }
    ++count;
  }
  snap->uiDecCount = count;
}

// Refuses before touching `snap` when there is no source, no callback to report to, or neither
// period is set. The inspect steps then skip the folding as well, so a refused inspection leaves
// accumulators and counters unchanged.
bool CRTCVideoStatistcs::TakeSnapshot(RtcStatsRecord* snap, bool video) {
  if (m_pSource == nullptr) {
    MEDIA_LOG(kLogError, video ? "err>input error:pVideo" : "err>input error:pAux");
    return false;
  }
  if (!m_pSource->HasEventCallback()) {
    MEDIA_LOG(kLogError, "err>input error:pfnCallback");
    return false;
  }
  // One of the two lengths is enough; RunPeriod skips the period whose length is 0.
  if (GetQosDotFrequency() == 0 && m_uiUiPeriod == 0) {
    MEDIA_LOG(kLogError, "err>both of dotdata duration and UIStats duration not set!");
    return false;
  }
  snap->Clear();
  if (video) {
    GetCaptureAndLocalRender(snap);
  }
  ProcessEncoderDotdataStatisticsInfo(snap);
  ProcessDecoderDotdataStatisticsInfo(snap, video);
  return true;
}

// ---- folding into an accumulator ----

void CRTCVideoStatistcs::CalculateMaxAndMeanEncStatics(const RtcStatsRecord& snap,
                                                       RtcStatsRecord* acc) {
  // While a period runs, the mean fields of the accumulator hold sums, which are divided only when
  // the report is built. Losses of 2, 4, 0, 3 and 1 leave usLoss 4 and usMeanLoss 10, and a length
  // of 5 makes that a mean of 2.
  for (uint32_t i = 0; i < snap.uiEncCount; ++i) {
    const RtcStatsEncEntry& src = snap.astEnc[i];
    uint32_t found = acc->uiEncCount;
    for (uint32_t j = 0; j < acc->uiEncCount; ++j) {
      if (acc->astEnc[j].uiSsrc == src.uiSsrc) {
        found = j;
        break;
      }
    }
    if (found < acc->uiEncCount) {
      RtcStatsEncEntry& dst = acc->astEnc[found];
      dst.usLoss = std::max(dst.usLoss, src.usLoss);
      dst.usMeanLoss = static_cast<uint16_t>(dst.usMeanLoss + src.usLoss);
      dst.uiJitter = std::max(dst.uiJitter, src.uiJitter);
      dst.uiRtt = std::max(dst.uiRtt, src.uiRtt);
      dst.uiMeanRtt += src.uiRtt;
      continue;
    }
    // SSRC 0 is never added, so the search above cannot match it either; it would otherwise merge
    // unrelated streams under one key.
    if (src.uiSsrc == 0) {
      MEDIA_LOG(kLogError, "uiSsrc is zero, failed to add to toAddList!");
      continue;
    }
    if (acc->uiEncCount >= kRtcStatsMaxEncEntries) {
      MEDIA_LOG(kLogError, "dst list is full! unable to add new one!");
      continue;
    }
    RtcStatsEncEntry& dst = acc->astEnc[acc->uiEncCount++];
    // Copies the whole entry, byte total included. That total becomes the baseline for the growth
    // when the SSRC was not in the previous report; see ReCalculateEncStatics.
    dst = src;
    dst.usMeanLoss = src.usLoss;
    dst.uiMeanRtt = src.uiRtt;
  }
}

// Folds the decoder entries like the encoder ones, and in addition counts the inspections with a
// frame rate at or below kRtcStatsLowFrameRate. The quality score is kept twice: the latest value
// and the sum for the mean.
void CRTCVideoStatistcs::CalculateMaxAndMeanDecStatics(const RtcStatsRecord& snap,
                                                       RtcStatsRecord* acc,
                                                       bool countLowFrameRate) {
  for (uint32_t i = 0; i < snap.uiDecCount; ++i) {
    const RtcStatsDecEntry& src = snap.astDec[i];
    const bool lowFrameRate = countLowFrameRate && src.usFrameRate <= kRtcStatsLowFrameRate;
    uint32_t found = acc->uiDecCount;
    for (uint32_t j = 0; j < acc->uiDecCount; ++j) {
      if (acc->astDec[j].uiSsrc == src.uiSsrc) {
        found = j;
        break;
      }
    }
    if (found < acc->uiDecCount) {
      RtcStatsDecEntry& dst = acc->astDec[found];
      dst.usLoss = std::max(dst.usLoss, src.usLoss);
      dst.usMeanLoss = static_cast<uint16_t>(dst.usMeanLoss + src.usLoss);
      dst.uiJitter = std::max(dst.uiJitter, src.uiJitter);
      dst.uiRtt = std::max(dst.uiRtt, src.uiRtt);
      dst.uiMeanRtt += src.uiRtt;
      if (lowFrameRate) {
        dst.usFreezeCnt = static_cast<uint16_t>(dst.usFreezeCnt + 1);
      }
      dst.fVqaScore = src.fVqaScore;
      dst.fVqaScoreSum += src.fVqaScore;
      continue;
    }
    if (src.uiSsrc == 0) {
      MEDIA_LOG(kLogError, "uiSsrc is zero, failed to add to toAddList!");
      continue;
    }
    if (acc->uiDecCount >= kRtcStatsMaxDecEntries) {
      MEDIA_LOG(kLogError, "dst list is full! unable to add new one!");
      continue;
    }
    RtcStatsDecEntry& dst = acc->astDec[acc->uiDecCount++];
    dst = src;
    dst.usMeanLoss = src.usLoss;
    dst.uiMeanRtt = src.uiRtt;
    // Set outright, because the copy above brought along whatever the snapshot had in this field;
    // the first inspection counts as well.
    dst.usFreezeCnt = lowFrameRate ? 1 : 0;
    dst.fVqaScoreSum = src.fVqaScore;
  }
}

// Checks the counts of both records before they are used as array bounds. Encoders and decoders
// are checked apart, so a bad count on one side does not stop the folding of the other.
void CRTCVideoStatistcs::CalculateMaxAndMeanStatics(const RtcStatsRecord& snap,
                                                    RtcStatsRecord* acc, bool countLowFrameRate) {
  if (snap.uiEncCount > kRtcStatsMaxEncEntries || acc->uiEncCount > kRtcStatsMaxEncEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
              snap.uiEncCount, acc->uiEncCount, kRtcStatsMaxEncEntries);
  } else {
    CalculateMaxAndMeanEncStatics(snap, acc);
  }
  if (snap.uiDecCount > kRtcStatsMaxDecEntries || acc->uiDecCount > kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
              snap.uiDecCount, acc->uiDecCount, kRtcStatsMaxDecEntries);
  } else {
    CalculateMaxAndMeanDecStatics(snap, acc, countLowFrameRate);
  }
}

// ---- building a report ----

void CRTCVideoStatistcs::ReCalculateEncStatics(const RtcStatsRecord& record, RtcStatsRecord* acc,
                                               PrevValues* prev) {
  const uint32_t count = record.uiEncCount;
  if (count > kRtcStatsMaxEncEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], limit:[%u]", count,
              kRtcStatsMaxEncEntries);
    return;
  }
  // Puts the total of the previous report into the accumulator as the baseline for the growth. An
  // SSRC that was not in that report keeps the total from its first snapshot of this period, so
  // bytes counted before it was first seen are not reported as growth.
  for (uint32_t j = 0; j < acc->uiEncCount && j < kRtcStatsMaxEncEntries; ++j) {
    RtcStatsEncEntry& entry = acc->astEnc[j];
    for (uint32_t p = 0; p < prev->uiEncCount; ++p) {
      if (prev->astEnc[p].uiSsrc == entry.uiSsrc) {
        entry.ulBytesSent = prev->astEnc[p].ulBytesSent;
        break;
      }
    }
  }
  // Saves the running totals for the next report, which must happen before
  // ProcessEncDotdataStatistic reduces them to growth in the same record. The list is replaced as
  // a whole: an SSRC missing from this record is forgotten and counts as new if it returns.
  for (uint32_t i = 0; i < count; ++i) {
    prev->astEnc[i].uiSsrc = record.astEnc[i].uiSsrc;
    prev->astEnc[i].ulBytesSent = record.astEnc[i].ulBytesSent;
  }
  prev->uiEncCount = count;
}

// Same exchange for the decoders, where the freeze counters are running totals too and travel with
// the received bytes.
void CRTCVideoStatistcs::ReCalculateDecStatics(const RtcStatsRecord& record, RtcStatsRecord* acc,
                                               PrevValues* prev) {
  const uint32_t count = record.uiDecCount;
  if (count > kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], limit:[%u]", count,
              kRtcStatsMaxDecEntries);
    return;
  }
  for (uint32_t j = 0; j < acc->uiDecCount && j < kRtcStatsMaxDecEntries; ++j) {
    RtcStatsDecEntry& entry = acc->astDec[j];
    for (uint32_t p = 0; p < prev->uiDecCount; ++p) {
      if (prev->astDec[p].uiSsrc == entry.uiSsrc) {
        entry.ulRcvBytes = prev->astDec[p].ulRcvBytes;
        memcpy(entry.aulFreeze, prev->astDec[p].aulFreeze, sizeof(entry.aulFreeze));
        break;
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    prev->astDec[i].uiSsrc = record.astDec[i].uiSsrc;
    prev->astDec[i].ulRcvBytes = record.astDec[i].ulRcvBytes;
    memcpy(prev->astDec[i].aulFreeze, record.astDec[i].aulFreeze,
           sizeof(prev->astDec[i].aulFreeze));
  }
  prev->uiDecCount = count;
}

// Overwrites loss, round trip and jitter of the latest snapshot with the period's maxima, and adds
// the means. Fields not named here, such as the bitrate, stay those of the latest snapshot. The
// division is an integer one: a sum of 11 over 5 inspections gives 2.
void CRTCVideoStatistcs::ProcessEncDotdataStatistic(RtcStatsRecord* record,
                                                    const RtcStatsRecord& acc, uint32_t length) {
  for (uint32_t i = 0; i < record->uiEncCount && i < kRtcStatsMaxEncEntries; ++i) {
    RtcStatsEncEntry& entry = record->astEnc[i];
    for (uint32_t j = 0; j < acc.uiEncCount && j < kRtcStatsMaxEncEntries; ++j) {
      const RtcStatsEncEntry& from = acc.astEnc[j];
      if (from.uiSsrc != entry.uiSsrc) {
        continue;
      }
      entry.usLoss = from.usLoss;
      entry.uiRtt = from.uiRtt;
      entry.uiJitter = from.uiJitter;
      if (length != 0) {
        entry.usMeanLoss = static_cast<uint16_t>(from.usMeanLoss / length);
        entry.uiMeanRtt = from.uiMeanRtt / length;
      }
      DecConvertToIncrementalAmount(&entry.ulBytesSent, from.ulBytesSent);
      break;
    }
  }
}

// Turns a running total into growth: 1500 after 1000 becomes 500. A total below its baseline, say
// 200 after 1000, is left at 200, since subtracting would wrap to a huge number.
void CRTCVideoStatistcs::DecConvertToIncrementalAmount(uint64_t* now, uint64_t before) {
  if (*now >= before) {
    *now -= before;
  }
}

void CRTCVideoStatistcs::ProcessDecDotdataStatistic(RtcStatsRecord* record, const Period& period) {
  const RtcStatsRecord& acc = *period.pstAcc;
  const uint32_t length = period.uiLength;
  const uint64_t nowMs = m_pSource->NowMs();
  const uint64_t periodMs =
      static_cast<uint64_t>(length) * rtc_video_statistics_impl::kMsPerInspection;
  for (uint32_t i = 0; i < record->uiDecCount && i < kRtcStatsMaxDecEntries; ++i) {
    RtcStatsDecEntry& entry = record->astDec[i];
    uint64_t startMs = 0;
    // Uses the period's own list. An SSRC that is not in it keeps start time 0, so its run time
    // normally comes out as the full period.
    for (uint32_t s = 0; s < period.pstStarts->uiCount; ++s) {
      if (period.pstStarts->astEntry[s].uiSsrc == entry.uiSsrc) {
        startMs = period.pstStarts->astEntry[s].ulStartMs;
        break;
      }
    }
    entry.ulStartTime = startMs;
    // Tested first because the difference is unsigned; a start time ahead of the clock would give
    // an enormous run time.
    if (startMs > nowMs) {
      MEDIA_LOG(kLogError, "curTime[%llu] is smaller than startTime[%llu] for ssrc[%u]",
                static_cast<unsigned long long>(nowMs), static_cast<unsigned long long>(startMs),
                entry.uiSsrc);
      entry.uiRunTime = 0;
    } else {
      const uint64_t ran = nowMs - startMs;
      // Time run within this period, not since the start. With a length of 5 the cap is 5000 ms: a
      // decoder started 3200 ms ago reports 3200, one started a minute ago 5000.
      entry.uiRunTime = static_cast<uint32_t>(ran < periodMs ? ran : periodMs);
    }
    for (uint32_t j = 0; j < acc.uiDecCount && j < kRtcStatsMaxDecEntries; ++j) {
      const RtcStatsDecEntry& from = acc.astDec[j];
      if (from.uiSsrc != entry.uiSsrc) {
        continue;
      }
      entry.usLoss = from.usLoss;
      entry.uiRtt = from.uiRtt;
      entry.uiJitter = from.uiJitter;
      if (length != 0) {
        entry.usMeanLoss = static_cast<uint16_t>(from.usMeanLoss / length);
        entry.uiMeanRtt = from.uiMeanRtt / length;
        // Only the dot-data report gets the mean score here; in the UI report this field stays as
        // the snapshot had it.
        if (period.bDot) {
          entry.fVqaScoreSum = from.fVqaScoreSum / static_cast<float>(length);
        }
      }
      entry.usFreezeCnt = from.usFreezeCnt;
      DecConvertToIncrementalAmount(&entry.ulRcvBytes, from.ulRcvBytes);
      for (uint32_t k = 0; k < kRtcStatsFreezeValues; ++k) {
        DecConvertToIncrementalAmount(&entry.aulFreeze[k], from.aulFreeze[k]);
      }
      break;
    }
  }
}

void CRTCVideoStatistcs::ProcessDotdataStatistic(RtcStatsRecord* record, const Period& period) {
  ProcessEncDotdataStatistic(record, *period.pstAcc, period.uiLength);
  ProcessDecDotdataStatistic(record, period);
}

// Adds the figures of the whole session: a non-zero video TMMBR takes precedence over the stream
// bandwidth as the send rate, and the bitrate sums cover the entries of the latest snapshot.
// BuildReport later hands uiEncBitrateSum to the source, so this must run before that.
void CRTCVideoStatistcs::ProcessSessionStatistic(RtcStatsRecord* record, bool video) {
  // Loaded once into a local, so the test and the value used agree even if another thread changes
  // the member in between.
  const uint32_t videoTmmbr = m_uiVideoTmmbr.load();
  const uint32_t sendRate = videoTmmbr != 0 ? videoTmmbr : m_uiStreamBandwidth.load();
  record->uiSendRate = sendRate;
  record->uiSendRate2 = sendRate;
  if (video) {
    record->uiUpStreamBandwidth = m_uiUpStreamBandwidth.load();
  }
  uint32_t encSum = 0;
  for (uint32_t i = 0; i < record->uiEncCount && i < kRtcStatsMaxEncEntries; ++i) {
    encSum += record->astEnc[i].uiBitrate;
  }
  record->uiEncBitrateSum = encSum;
  record->uiDataTmmbr = m_uiDataTmmbr.load();
  record->uiDownTmmbr = m_uiDownStreamTmmbr.load();
  record->uiDownTmmbr2 = m_uiDownStreamTmmbr.load();
  uint32_t decSum = 0;
  for (uint32_t i = 0; i < record->uiDecCount && i < kRtcStatsMaxDecEntries; ++i) {
    decSum += record->astDec[i].uiBitrate;
  }
  record->uiDecBitrateSum = decSum;
}

// While the background is being processed only the largest picture's
// quality score is meaningful to the application.
void CRTCVideoStatistcs::KeepLargestPictureScore(RtcStatsRecord* record) {
  const uint32_t count = record->uiDecCount;
  // With fewer than two pictures there is nothing to choose between; the upper limit keeps the
  // loops inside astDec.
  if (m_uiBackgroundFlag.load() != 1 || count < 2 || count > kRtcStatsMaxDecEntries) {
    return;
  }
  uint32_t best = 0;
  uint64_t bestArea = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t area =
        static_cast<uint64_t>(record->astDec[i].uiWidth) * record->astDec[i].uiHeight;
    // The first entry is taken whatever its size, and a later one must be strictly larger, so the
    // earlier of two equal pictures wins. For example, 1280x720 (921600) beats 640x360 (230400).
    if (i == 0 || area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i != best) {
      record->astDec[i].fVqaScore = 0.0f;
      record->astDec[i].fVqaScoreSum = 0.0f;
    }
  }
}

// Expects a finished dot-data record: byte and freeze counters are already the growth of the
// period, usLoss, uiRtt and uiJitter its maxima, and fVqaScoreSum the mean. The casts to unsigned
// long long make the 64-bit values match %llu on every platform.
void CRTCVideoStatistcs::LogVideoSummary(const RtcStatsRecord& r) {
  MEDIA_LOG(kLogInfo,
            "Video Statistics:SetParams(w:%u h:%u fps:%u) OutputParams(w:%u h:%u fps:%llu) "
            "OvertimeCnt:%llu, FrameRate(bPreProcess:%u, aPreProcess:%u)",
            r.uiCapSetWidth, r.uiCapSetHeight, r.uiCapSetFps, r.uiCapOutWidth, r.uiCapOutHeight,
            static_cast<unsigned long long>(r.ulCapOutFrames),
            static_cast<unsigned long long>(r.ulCapOvertime), r.uiCapFpsBeforePre,
            r.uiCapFpsAfterPre);
  for (uint32_t i = 0; i < r.uiEncCount && i < kRtcStatsMaxEncEntries; ++i) {
    const RtcStatsEncEntry& e = r.astEnc[i];
    MEDIA_LOG(kLogInfo,
              "E[%d]: ssrc:%u w:%u h:%u actW:%u, actH:%u fps:%u actFps:%u bitrate:%u "
              "sendLostRate:%u RTT:%u BytesSent:%llu Jitter:%u eEncProtocol:%d, "
              "FrameRate(bEncode:%u,bSend:%u,aSend:%u)",
              static_cast<int>(i), e.uiSsrc, e.uiWidth, e.uiHeight, e.uiActWidth, e.uiActHeight,
              e.uiFps, e.uiActFps, e.uiBitrate, e.usLoss, e.uiRtt,
              static_cast<unsigned long long>(e.ulBytesSent), e.uiJitter,
              static_cast<int>(e.uiProtocol), e.uiFpsBeforeEncode, e.uiFpsBeforeSend,
              e.uiFpsAfterSend);
  }
  for (uint32_t i = 0; i < r.uiDecCount && i < kRtcStatsMaxDecEntries; ++i) {
    const RtcStatsDecEntry& d = r.astDec[i];
    const RtcStatsRenderEntry& render = r.astRender[i];
    MEDIA_LOG(kLogInfo,
              "D[%d]: ssrc:%u w:%u h:%u actW:%u, actH:%u, Buffered:%llu bitrate:%u frameRate:%u "
              "PktLoss:%u RTT:%u Jitter:%u RcvBytes:%llu DecProtocol:%d middleFreezeCnt:%llu "
              "freezeCnt:%u RunTime:%u bPostProcess:%u aPostProcess:%u DecVQAscore:%.2lf "
              "frameRate:%u renderTime:%.2f",
              static_cast<int>(i), d.uiSsrc, d.uiWidth, d.uiHeight, d.uiActWidth, d.uiActHeight,
              static_cast<unsigned long long>(d.ulBuffered), d.uiBitrate, d.usFrameRate, d.usLoss,
              d.uiRtt, d.uiJitter, static_cast<unsigned long long>(d.ulRcvBytes),
              static_cast<int>(d.uiProtocol), static_cast<unsigned long long>(d.aulFreeze[1]),
              d.usFreezeCnt, d.uiRunTime, d.uiFpsBeforePost, d.uiFpsAfterPost,
              static_cast<double>(d.fVqaScoreSum), render.uiFps,
              static_cast<double>(render.fRenderTime));
  }
}

// Called for every dot-data report of a data object; the spacing by g_uiVideoReportCounter applies
// to video summaries only.
void CRTCVideoStatistcs::LogDataEntries(const RtcStatsRecord& r) {
  for (uint32_t i = 0; i < r.uiEncCount && i < kRtcStatsMaxEncEntries; ++i) {
    const RtcStatsEncEntry& e = r.astEnc[i];
    MEDIA_LOG(kLogInfo,
              "EncDotDataStatistics[%d]: ssrc:%u w:%u h:%u actW:%u actH:%u fps:%u actFps:%u "
              "bitrate:%u sendLostRate:%u RTT:%u BytesSent:%llu Jitter:%u "
              "frameRate(bEncode:%u,bSend:%u,aSend:%u)",
              static_cast<int>(i), e.uiSsrc, e.uiWidth, e.uiHeight, e.uiActWidth, e.uiActHeight,
              e.uiFps, e.uiActFps, e.uiBitrate, e.usLoss, e.uiRtt,
              static_cast<unsigned long long>(e.ulBytesSent), e.uiJitter, e.uiFpsBeforeEncode,
              e.uiFpsBeforeSend, e.uiFpsAfterSend);
  }
  for (uint32_t i = 0; i < r.uiDecCount && i < kRtcStatsMaxDecEntries; ++i) {
    const RtcStatsDecEntry& d = r.astDec[i];
    MEDIA_LOG(kLogInfo,
              "DecDotdataStatistics[%d]: ssrc:%u w:%u h:%u actW:%u actH:%u ulBuffered:%llu "
              "bitrate:%u DecFrameRate:%u PktLoss:%u RTT:%u Jitter:%u RcvBytes:%llu "
              "middleFreezeCnt:%llu frameRate(bPostProcess:%u,aPostProcess:%u)",
              static_cast<int>(i), d.uiSsrc, d.uiWidth, d.uiHeight, d.uiActWidth, d.uiActHeight,
              static_cast<unsigned long long>(d.ulBuffered), d.uiBitrate, d.usFrameRate, d.usLoss,
              d.uiRtt, d.uiJitter, static_cast<unsigned long long>(d.ulRcvBytes),
              static_cast<unsigned long long>(d.aulFreeze[1]), d.uiFpsBeforePost,
              d.uiFpsAfterPost);
  }
}

void CRTCVideoStatistcs::BuildReport(RtcStatsRecord* record, const Period& period, bool video) {
  // A failed call may have written part of the block, so it is cleared rather than sent half
  // filled.
  if (m_pSource->GetRecvConnectionStat(record->aucRecvConn) != 0) {
    memset(record->aucRecvConn, 0, sizeof(record->aucRecvConn));
  }
  if (m_pSource->GetSendConnectionStat(record->aucSendConn) != 0) {
    memset(record->aucSendConn, 0, sizeof(record->aucSendConn));
  }
  // The order matters: these two calls set the baselines and save the running totals, and
  // ProcessDotdataStatistic then overwrites those totals in the record. Swapped, the next report
  // would subtract growth from totals.
  ReCalculateDecStatics(*record, period.pstAcc, period.pstPrev);
  ReCalculateEncStatics(*record, period.pstAcc, period.pstPrev);
  ProcessDotdataStatistic(record, period);
  ProcessSessionStatistic(record, video);
  if (period.bDot && video) {
    KeepLargestPictureScore(record);
    // fetch_add returns the value before the increment, so the first report after a reset logs the
    // summary. Being atomic, it also gives video objects on different threads distinct numbers.
    if (rtc_video_statistics_impl::g_uiVideoReportCounter.fetch_add(1) %
            rtc_video_statistics_impl::kSummaryEvery ==
        0) {
      LogVideoSummary(*record);
    }
    m_pSource->UpdateSendBitrate(record->uiEncBitrateSum);
  } else if (period.bDot) {
    LogDataEntries(*record);
  }
  m_pSource->SendReport(period.uiEvent, record->Bytes(), kRtcStatsRecordSize);
  // Starts the next period empty once the record is out. Decoders that are still running enter the
  // start list again with the next snapshot. pstPrev is deliberately not cleared, as it holds the
  // baselines of the next report.
  period.pstAcc->Clear();
  memset(period.pstStarts, 0, sizeof(*period.pstStarts));
}

// Counts inspections and reports on the one that finds the counter at the length. After a report
// the counter is 1, so with length 5 the next four calls raise it to 5 and the fifth reports: one
// report in five inspections. Length 0 switches the period off.
void CRTCVideoStatistcs::RunPeriod(RtcStatsRecord* record, const Period& period, bool video) {
  if (*period.puiCounter < period.uiLength) {
    ++*period.puiCounter;
    return;
  }
  if (period.uiLength == 0) {
    return;
  }
  *period.puiCounter = 1;
  BuildReport(record, period, video);
}

// Sends the snapshot as it was taken, at its own interval and with the same counting as RunPeriod.
// A frequency of 0 sends nothing.
void CRTCVideoStatistcs::RunPeriodicReport(RtcStatsRecord* snap, uint32_t event) {
  const uint32_t frequency = GetMediaDotFrequency();
  if (m_uiPeriodicCounter < frequency) {
    ++m_uiPeriodicCounter;
  } else if (frequency != 0) {
    m_uiPeriodicCounter = 1;
    m_pSource->SendReport(event, snap->Bytes(), kRtcStatsRecordSize);
  }
}

void CRTCVideoStatistcs::VideoInspectDotStatsCallback(RtcStatsRecord* snap) {
  const bool video = m_uiOwnerKind == 0;
  snap->uiCap1 = GetCapability();
  snap->uiCap2 = GetCapability();
  // Must come before RunPeriod, which rewrites the same record; this report carries the running
  // totals and the latest values, not growth and maxima.
  RunPeriodicReport(snap, video ? kRtcEventVideoPeriodic : kRtcEventDataPeriodic);
  // Filled by position, so the order has to follow the members of Period. The length is read once
  // here, so the counter test, the means and the run-time cap of one report all use the same
  // number even if the setting changes meanwhile.
  const Period period = {&m_uiDotCounter,  GetQosDotFrequency(),
                         &m_stDotStarts,   &m_stDotAcc,
                         &m_stDotPrev,     video ? kRtcEventVideoDotData : kRtcEventDataDotData,
                         true};
  RunPeriod(snap, period, video);
}

// Works on the copy made before the dot-data step and passes bDot as false: no picture score
// selection, no summary log and no send bitrate update.
void CRTCVideoStatistcs::VideoInspectUIStatsCallback(RtcStatsRecord* snap) {
  const bool video = m_uiOwnerKind == 0;
  const Period period = {&m_uiUiCounter, m_uiUiPeriod,
                         &m_stUiStarts,  &m_stUiAcc,
                         &m_stUiPrev,    video ? kRtcEventVideoUiStats : kRtcEventDataUiStats,
                         false};
  RunPeriod(snap, period, video);
}

// ---- the inspect steps ----

void CRTCVideoStatistcs::VideoInspectProcess() {
  // The flag is cleared at the end on both paths; an early return added in between would leave it
  // set. The event numbers come from m_uiOwnerKind and not from the step that ran, so this step
  // belongs to owner kind 0.
  SetInspecting(1);
  if (TakeSnapshot(&m_stSnap, true)) {
    CalculateMaxAndMeanStatics(m_stSnap, &m_stDotAcc, true);
    CalculateMaxAndMeanStatics(m_stSnap, &m_stUiAcc, true);
    // The copy must be made before the dot-data step. That step may reduce the totals in m_stSnap
    // to growth, and the UI period would then save those as its own totals and take its next
    // growth from them.
    m_stUiCopy = m_stSnap;
    VideoInspectDotStatsCallback(&m_stSnap);
    VideoInspectUIStatsCallback(&m_stUiCopy);
  }
  SetInspecting(0);
}

// The aux object's step: the snapshot leaves out capture and rendering figures, and low frame
// rates are not counted as freezes, so usFreezeCnt is reported as 0 for the accumulated decoders.
void CRTCVideoStatistcs::DataInspectProcess() {
  SetInspecting(1);
  if (TakeSnapshot(&m_stSnap, false)) {
    CalculateMaxAndMeanStatics(m_stSnap, &m_stDotAcc, false);
    CalculateMaxAndMeanStatics(m_stSnap, &m_stUiAcc, false);
    m_stUiCopy = m_stSnap;
    VideoInspectDotStatsCallback(&m_stSnap);
    VideoInspectUIStatsCallback(&m_stUiCopy);
  }
  SetInspecting(0);
}

#undef IO_LOG

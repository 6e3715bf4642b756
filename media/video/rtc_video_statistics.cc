#include "media/video/rtc_video_statistics.h"

#include <atomic>
#include <new>

#include "media/common/media_log.h"
#include "media/session/media_codes.h"
#include "media/session/media_pending.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video.h"
#include "support/msg/qarn_os.h"

namespace vstat_pos = rtc_stats_pos;

namespace rtc_video_statistics_impl {

#define IO_LOG(level, ...) \
  DoLog("qel_io", (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

// Spaces the video summary logs across every video object of the process.
std::atomic<uint32_t> g_uiVideoReportCounter{0};

constexpr uint32_t kSummaryEvery = 5;
constexpr uint32_t kMsPerInspection = 1000;

// The video object's streams as the statistics see them. What the streams
// cannot report yet (engine and transport figures) stays zero.
class VideoOwnerSource : public RtcVideoStatsSource {
 public:
  explicit VideoOwnerSource(CRTCVideo* video) : m_pVideo(video) {}
  bool HasEventCallback() override { return m_pVideo->GetEventCallback() != nullptr; }
  void SendReport(uint32_t eventId, uint8_t* record, uint32_t length) override {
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
  int32_t GetEncoderEntry(uint32_t slot, uint8_t* entry) override {
    CRTCVideoUpStream* up = m_pVideo->GetUpStream(slot);
    if (up == nullptr || up->GetSSRC() == 0) {
      return kRtcStatsSlotEmpty;
    }
    const uint32_t ssrc = up->GetSSRC();
    memcpy(entry + vstat_pos::kEncSsrc, &ssrc, sizeof(ssrc));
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
  int32_t GetDecoderEntry(uint32_t slot, uint8_t* entry) override {
    CRTCVideoDownStream* down = m_pVideo->GetDownStream(slot);
    if (down == nullptr) {
      return kRtcStatsSlotFailed;
    }
    const uint32_t ssrc = down->GetSsrc();
    const uint64_t start = down->GetDecoderStartTime();
    memcpy(entry + vstat_pos::kDecSsrc, &ssrc, sizeof(ssrc));
    memcpy(entry + vstat_pos::kDecStartTime, &start, sizeof(start));
    return kRtcStatsSlotFilled;
  }
  int32_t GetRemoteRenderEntry(uint32_t, uint8_t*) override { return kMediaNotAvailable; }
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
  if (owner != nullptr && ownerKind == 0) {
    m_pOwnedSource = new (std::nothrow)
        rtc_video_statistics_impl::VideoOwnerSource(static_cast<CRTCVideo*>(owner));
    m_pSource = m_pOwnedSource;
  }
}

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
      snap->SetU32(vstat_pos::kCapSetWidth, fig.uiSetWidth);
      snap->SetU32(vstat_pos::kCapSetHeight, fig.uiSetHeight);
      snap->SetU32(vstat_pos::kCapSetFps, fig.uiSetFrameRate);
      snap->SetU32(vstat_pos::kCapOutWidth, fig.uiOutWidth);
      snap->SetU32(vstat_pos::kCapOutHeight, fig.uiOutHeight);
      snap->SetU64(vstat_pos::kCapOutFps, fig.ulOutFrameCount);
      snap->SetU64(vstat_pos::kCapOvertime, fig.ulOvertimeCount);
      snap->SetU32(vstat_pos::kCapExtra1, fig.uiExtra1);
      snap->SetU32(vstat_pos::kCapExtra2, fig.uiExtra2);
      snap->SetU32(vstat_pos::kCapFpsBeforePre, fig.uiFrameRateBeforePre);
      snap->SetU32(vstat_pos::kCapFpsAfterPre, fig.uiFrameRateAfterPre);
      if (fig.ulOutFrameCount > m_ulLastCaptureOutput) {
        const uint64_t growth = fig.ulOutFrameCount - m_ulLastCaptureOutput;
        snap->SetF32(vstat_pos::kCapDerivedRate, 1.0f / static_cast<float>(growth));
      }
      m_ulLastCaptureOutput = fig.ulOutFrameCount;
    }
  }
  uint32_t fps = 0;
  float renderTime = 0.0f;
  if (m_pSource->GetLocalRenderFigures(&fps, &renderTime) != 0) {
    MEDIA_LOG(kLogWarning, "GetLocalRenderStatistics ERROR");
    return;
  }
  snap->SetU32(vstat_pos::kLocalRenderFps, fps);
  snap->SetF32(vstat_pos::kLocalRenderTime, renderTime);
}

void CRTCVideoStatistcs::ProcessEncoderDotdataStatisticsInfo(RtcStatsRecord* snap) {
  const uint32_t slots = m_pSource->UpSlots();
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < slots && count < kRtcStatsMaxEncEntries; ++slot) {
    const uint32_t at = RtcStatsRecord::EncAt(count);
    const int32_t ret = m_pSource->GetEncoderEntry(slot, snap->Data() + at);
    if (ret == kRtcStatsSlotEmpty) {
      continue;
    }
    if (ret != kRtcStatsSlotFilled) {
      memset(snap->Data() + at, 0, kRtcStatsEncEntrySize);
      MEDIA_LOG(kLogError, "GetEncoderDotdataStatisticsInfo ERROR");
      continue;
    }
    IO_LOG(kLogInfo, "E[%u]: ssrc:%u actW:%u actH:%u loss:%u jitter:%u rtt:%u fps:%u bitrate:%u",
           count, snap->U32(at + vstat_pos::kEncSsrc), snap->U32(at + vstat_pos::kEncActWidth),
           snap->U32(at + vstat_pos::kEncActHeight), snap->U16(at + vstat_pos::kEncLoss), snap->U32(at + vstat_pos::kEncJitter),
           snap->U32(at + vstat_pos::kEncRtt), snap->U32(at + vstat_pos::kEncFps), snap->U32(at + vstat_pos::kEncBitrate));
    ++count;
  }
  snap->SetU32(vstat_pos::kEncCount, count);
}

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
    RecordDecoderStartTime(&m_stDotStarts, ssrc, startMs);
    RecordDecoderStartTime(&m_stUiStarts, ssrc, startMs);
    const uint32_t at = RtcStatsRecord::DecAt(count);
    if (m_pSource->GetDecoderEntry(slot, snap->Data() + at) != kRtcStatsSlotFilled) {
      memset(snap->Data() + at, 0, kRtcStatsDecEntrySize);
      MEDIA_LOG(kLogError, "GetDecoderDotdataStatisticsInfo ERROR");
      continue;
    }
    const uint32_t entrySsrc = snap->U32(at + vstat_pos::kDecSsrc);
    for (uint32_t i = 0; i < m_uiDistributeCount; ++i) {
      if (m_auiDistributeTmmbr[i * 2] == entrySsrc) {
        snap->SetU32(at + vstat_pos::kDecDistTmmbr, m_auiDistributeTmmbr[i * 2 + 1]);
        break;
      }
    }
    IO_LOG(kLogInfo, "D[%u]: ssrc:%u actW:%u actH:%u loss:%u jitter:%u rtt:%u fps:%u bitrate:%u",
           count, entrySsrc, snap->U32(at + vstat_pos::kDecActWidth), snap->U32(at + vstat_pos::kDecActHeight),
           snap->U16(at + vstat_pos::kDecLoss), snap->U32(at + vstat_pos::kDecJitter), snap->U32(at + vstat_pos::kDecRtt),
           snap->U16(at + vstat_pos::kDecFrameRate), snap->U32(at + vstat_pos::kDecBitrate));
    if (video && m_pSource->GetRemoteRenderEntry(slot, snap->Data() + RtcStatsRecord::RenderAt(slot)) != 0) {
      memset(snap->Data() + RtcStatsRecord::RenderAt(slot), 0, kRtcStatsRenderEntrySize);
      MEDIA_LOG(kLogWarning, "GetRemoteRenderStatistics ERROR");
    }
    ++count;
  }
  snap->SetU32(vstat_pos::kDecCount, count);
}

bool CRTCVideoStatistcs::TakeSnapshot(RtcStatsRecord* snap, bool video) {
  if (m_pSource == nullptr) {
    MEDIA_LOG(kLogError, video ? "err>input error:pVideo" : "err>input error:pAux");
    return false;
  }
  if (!m_pSource->HasEventCallback()) {
    MEDIA_LOG(kLogError, "err>input error:pfnCallback");
    return false;
  }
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
  for (uint32_t i = 0; i < snap.EncCount(); ++i) {
    const uint32_t src = RtcStatsRecord::EncAt(i);
    const uint32_t ssrc = snap.U32(src + vstat_pos::kEncSsrc);
    uint32_t found = acc->EncCount();
    for (uint32_t j = 0; j < acc->EncCount(); ++j) {
      if (acc->U32(RtcStatsRecord::EncAt(j) + vstat_pos::kEncSsrc) == ssrc) {
        found = j;
        break;
      }
    }
    if (found < acc->EncCount()) {
      const uint32_t dst = RtcStatsRecord::EncAt(found);
      const uint16_t loss = snap.U16(src + vstat_pos::kEncLoss);
      if (loss > acc->U16(dst + vstat_pos::kEncLoss)) acc->SetU16(dst + vstat_pos::kEncLoss, loss);
      acc->SetU16(dst + vstat_pos::kEncMeanLoss, static_cast<uint16_t>(acc->U16(dst + vstat_pos::kEncMeanLoss) + loss));
      if (snap.U32(src + vstat_pos::kEncJitter) > acc->U32(dst + vstat_pos::kEncJitter)) {
        acc->SetU32(dst + vstat_pos::kEncJitter, snap.U32(src + vstat_pos::kEncJitter));
      }
      const uint32_t rtt = snap.U32(src + vstat_pos::kEncRtt);
      if (rtt > acc->U32(dst + vstat_pos::kEncRtt)) acc->SetU32(dst + vstat_pos::kEncRtt, rtt);
      acc->SetU32(dst + vstat_pos::kEncMeanRtt, acc->U32(dst + vstat_pos::kEncMeanRtt) + rtt);
      continue;
    }
    if (ssrc == 0) {
      MEDIA_LOG(kLogError, "uiSsrc is zero, failed to add to toAddList!");
      continue;
    }
    if (acc->EncCount() >= kRtcStatsMaxEncEntries) {
      MEDIA_LOG(kLogError, "dst list is full! unable to add new one!");
      continue;
    }
    const uint32_t dst = RtcStatsRecord::EncAt(acc->EncCount());
    memcpy(acc->Data() + dst, snap.Data() + src, kRtcStatsEncEntrySize);
    acc->SetU16(dst + vstat_pos::kEncMeanLoss, snap.U16(src + vstat_pos::kEncLoss));
    acc->SetU32(dst + vstat_pos::kEncMeanRtt, snap.U32(src + vstat_pos::kEncRtt));
    acc->SetU32(vstat_pos::kEncCount, acc->EncCount() + 1);
  }
}

void CRTCVideoStatistcs::CalculateMaxAndMeanDecStatics(const RtcStatsRecord& snap,
                                                       RtcStatsRecord* acc,
                                                       bool countLowFrameRate) {
  for (uint32_t i = 0; i < snap.DecCount(); ++i) {
    const uint32_t src = RtcStatsRecord::DecAt(i);
    const uint32_t ssrc = snap.U32(src + vstat_pos::kDecSsrc);
    const bool lowFrameRate =
        countLowFrameRate && snap.U16(src + vstat_pos::kDecFrameRate) <= kRtcStatsLowFrameRate;
    uint32_t found = acc->DecCount();
    for (uint32_t j = 0; j < acc->DecCount(); ++j) {
      if (acc->U32(RtcStatsRecord::DecAt(j) + vstat_pos::kDecSsrc) == ssrc) {
        found = j;
        break;
      }
    }
    if (found < acc->DecCount()) {
      const uint32_t dst = RtcStatsRecord::DecAt(found);
      const uint16_t loss = snap.U16(src + vstat_pos::kDecLoss);
      if (loss > acc->U16(dst + vstat_pos::kDecLoss)) acc->SetU16(dst + vstat_pos::kDecLoss, loss);
      acc->SetU16(dst + vstat_pos::kDecMeanLoss, static_cast<uint16_t>(acc->U16(dst + vstat_pos::kDecMeanLoss) + loss));
      if (snap.U32(src + vstat_pos::kDecJitter) > acc->U32(dst + vstat_pos::kDecJitter)) {
        acc->SetU32(dst + vstat_pos::kDecJitter, snap.U32(src + vstat_pos::kDecJitter));
      }
      const uint32_t rtt = snap.U32(src + vstat_pos::kDecRtt);
      if (rtt > acc->U32(dst + vstat_pos::kDecRtt)) acc->SetU32(dst + vstat_pos::kDecRtt, rtt);
      acc->SetU32(dst + vstat_pos::kDecMeanRtt, acc->U32(dst + vstat_pos::kDecMeanRtt) + rtt);
      if (lowFrameRate) {
        acc->SetU16(dst + vstat_pos::kDecFreezeCnt, static_cast<uint16_t>(acc->U16(dst + vstat_pos::kDecFreezeCnt) + 1));
      }
      const float score = snap.F32(src + vstat_pos::kDecVqaScore);
      acc->SetF32(dst + vstat_pos::kDecVqaScore, score);
      acc->SetF32(dst + vstat_pos::kDecVqaScoreSum, acc->F32(dst + vstat_pos::kDecVqaScoreSum) + score);
      continue;
    }
    if (ssrc == 0) {
      MEDIA_LOG(kLogError, "uiSsrc is zero, failed to add to toAddList!");
      continue;
    }
    if (acc->DecCount() >= kRtcStatsMaxDecEntries) {
      MEDIA_LOG(kLogError, "dst list is full! unable to add new one!");
      continue;
    }
    const uint32_t dst = RtcStatsRecord::DecAt(acc->DecCount());
    memcpy(acc->Data() + dst, snap.Data() + src, kRtcStatsDecEntrySize);
    acc->SetU16(dst + vstat_pos::kDecMeanLoss, snap.U16(src + vstat_pos::kDecLoss));
    acc->SetU32(dst + vstat_pos::kDecMeanRtt, snap.U32(src + vstat_pos::kDecRtt));
    acc->SetU16(dst + vstat_pos::kDecFreezeCnt, lowFrameRate ? 1 : 0);
    acc->SetF32(dst + vstat_pos::kDecVqaScoreSum, snap.F32(src + vstat_pos::kDecVqaScore));
    acc->SetU32(vstat_pos::kDecCount, acc->DecCount() + 1);
  }
}

void CRTCVideoStatistcs::CalculateMaxAndMeanStatics(const RtcStatsRecord& snap,
                                                    RtcStatsRecord* acc, bool countLowFrameRate) {
  if (snap.EncCount() > kRtcStatsMaxEncEntries || acc->EncCount() > kRtcStatsMaxEncEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
              snap.EncCount(), acc->EncCount(), kRtcStatsMaxEncEntries);
  } else {
    CalculateMaxAndMeanEncStatics(snap, acc);
  }
  if (snap.DecCount() > kRtcStatsMaxDecEntries || acc->DecCount() > kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], dst count[%u], limit:[%u]",
              snap.DecCount(), acc->DecCount(), kRtcStatsMaxDecEntries);
  } else {
    CalculateMaxAndMeanDecStatics(snap, acc, countLowFrameRate);
  }
}

// ---- building a report ----

void CRTCVideoStatistcs::ReCalculateEncStatics(const RtcStatsRecord& record, RtcStatsRecord* acc,
                                               PrevValues* prev) {
  const uint32_t count = record.EncCount();
  if (count > kRtcStatsMaxEncEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], limit:[%u]", count,
              kRtcStatsMaxEncEntries);
    return;
  }
  for (uint32_t j = 0; j < acc->EncCount() && j < kRtcStatsMaxEncEntries; ++j) {
    const uint32_t at = RtcStatsRecord::EncAt(j);
    for (uint32_t p = 0; p < prev->uiEncCount; ++p) {
      if (prev->astEnc[p].uiSsrc == acc->U32(at + vstat_pos::kEncSsrc)) {
        acc->SetU64(at + vstat_pos::kEncBytesSent, prev->astEnc[p].ulBytesSent);
        break;
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = RtcStatsRecord::EncAt(i);
    prev->astEnc[i].uiSsrc = record.U32(at + vstat_pos::kEncSsrc);
    prev->astEnc[i].ulBytesSent = record.U64(at + vstat_pos::kEncBytesSent);
  }
  prev->uiEncCount = count;
}

void CRTCVideoStatistcs::ReCalculateDecStatics(const RtcStatsRecord& record, RtcStatsRecord* acc,
                                               PrevValues* prev) {
  const uint32_t count = record.DecCount();
  if (count > kRtcStatsMaxDecEntries) {
    MEDIA_LOG(kLogError, "invalid input count, src count[%u], limit:[%u]", count,
              kRtcStatsMaxDecEntries);
    return;
  }
  for (uint32_t j = 0; j < acc->DecCount() && j < kRtcStatsMaxDecEntries; ++j) {
    const uint32_t at = RtcStatsRecord::DecAt(j);
    for (uint32_t p = 0; p < prev->uiDecCount; ++p) {
      if (prev->astDec[p].uiSsrc == acc->U32(at + vstat_pos::kDecSsrc)) {
        acc->SetU64(at + vstat_pos::kDecRcvBytes, prev->astDec[p].ulRcvBytes);
        for (uint32_t k = 0; k < vstat_pos::kDecFreezeValues; ++k) {
          acc->SetU64(at + vstat_pos::kDecFreezeFirst + k * 8, prev->astDec[p].aulFreeze[k]);
        }
        break;
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = RtcStatsRecord::DecAt(i);
    prev->astDec[i].uiSsrc = record.U32(at + vstat_pos::kDecSsrc);
    prev->astDec[i].ulRcvBytes = record.U64(at + vstat_pos::kDecRcvBytes);
    for (uint32_t k = 0; k < vstat_pos::kDecFreezeValues; ++k) {
      prev->astDec[i].aulFreeze[k] = record.U64(at + vstat_pos::kDecFreezeFirst + k * 8);
    }
  }
  prev->uiDecCount = count;
}

void CRTCVideoStatistcs::ProcessEncDotdataStatistic(RtcStatsRecord* record,
                                                    const RtcStatsRecord& acc, uint32_t length) {
  for (uint32_t i = 0; i < record->EncCount() && i < kRtcStatsMaxEncEntries; ++i) {
    const uint32_t at = RtcStatsRecord::EncAt(i);
    const uint32_t ssrc = record->U32(at + vstat_pos::kEncSsrc);
    for (uint32_t j = 0; j < acc.EncCount() && j < kRtcStatsMaxEncEntries; ++j) {
      const uint32_t from = RtcStatsRecord::EncAt(j);
      if (acc.U32(from + vstat_pos::kEncSsrc) != ssrc) {
        continue;
      }
      record->SetU16(at + vstat_pos::kEncLoss, acc.U16(from + vstat_pos::kEncLoss));
      record->SetU32(at + vstat_pos::kEncRtt, acc.U32(from + vstat_pos::kEncRtt));
      record->SetU32(at + vstat_pos::kEncJitter, acc.U32(from + vstat_pos::kEncJitter));
      if (length != 0) {
        record->SetU16(at + vstat_pos::kEncMeanLoss, static_cast<uint16_t>(acc.U16(from + vstat_pos::kEncMeanLoss) / length));
        record->SetU32(at + vstat_pos::kEncMeanRtt, acc.U32(from + vstat_pos::kEncMeanRtt) / length);
      }
      const uint64_t now = record->U64(at + vstat_pos::kEncBytesSent);
      const uint64_t before = acc.U64(from + vstat_pos::kEncBytesSent);
      if (now >= before) {
        record->SetU64(at + vstat_pos::kEncBytesSent, now - before);
      }
      break;
    }
  }
}

void CRTCVideoStatistcs::DecConvertToIncrementalAmount(RtcStatsRecord* record, uint32_t at,
                                                       const RtcStatsRecord& acc, uint32_t accAt) {
  const uint64_t now = record->U64(at);
  const uint64_t before = acc.U64(accAt);
  if (now >= before) {
    record->SetU64(at, now - before);
  }
}

void CRTCVideoStatistcs::ProcessDecDotdataStatistic(RtcStatsRecord* record, const Period& period) {
  const RtcStatsRecord& acc = *period.pstAcc;
  const uint32_t length = period.uiLength;
  const uint64_t nowMs = m_pSource->NowMs();
  for (uint32_t i = 0; i < record->DecCount() && i < kRtcStatsMaxDecEntries; ++i) {
    const uint32_t at = RtcStatsRecord::DecAt(i);
    const uint32_t ssrc = record->U32(at + vstat_pos::kDecSsrc);
    uint64_t startMs = 0;
    for (uint32_t s = 0; s < period.pstStarts->uiCount; ++s) {
      if (period.pstStarts->astEntry[s].uiSsrc == ssrc) {
        startMs = period.pstStarts->astEntry[s].ulStartMs;
        break;
      }
    }
    record->SetU64(at + vstat_pos::kDecStartTime, startMs);
    const uint64_t periodMs = static_cast<uint64_t>(length) * rtc_video_statistics_impl::kMsPerInspection;
    if (startMs > nowMs) {
      MEDIA_LOG(kLogError, "curTime[%llu] is smaller than startTime[%llu] for ssrc[%u]",
                static_cast<unsigned long long>(nowMs), static_cast<unsigned long long>(startMs),
                ssrc);
      record->SetU32(at + vstat_pos::kDecRunTime, 0);
    } else {
      const uint64_t ran = nowMs - startMs;
      record->SetU32(at + vstat_pos::kDecRunTime, static_cast<uint32_t>(ran < periodMs ? ran : periodMs));
    }
    for (uint32_t j = 0; j < acc.DecCount() && j < kRtcStatsMaxDecEntries; ++j) {
      const uint32_t from = RtcStatsRecord::DecAt(j);
      if (acc.U32(from + vstat_pos::kDecSsrc) != ssrc) {
        continue;
      }
      record->SetU16(at + vstat_pos::kDecLoss, acc.U16(from + vstat_pos::kDecLoss));
      record->SetU32(at + vstat_pos::kDecRtt, acc.U32(from + vstat_pos::kDecRtt));
      record->SetU32(at + vstat_pos::kDecJitter, acc.U32(from + vstat_pos::kDecJitter));
      if (length != 0) {
        record->SetU16(at + vstat_pos::kDecMeanLoss, static_cast<uint16_t>(acc.U16(from + vstat_pos::kDecMeanLoss) / length));
        record->SetU32(at + vstat_pos::kDecMeanRtt, acc.U32(from + vstat_pos::kDecMeanRtt) / length);
        if (period.bDot) {
          record->SetF32(at + vstat_pos::kDecVqaScoreSum,
                         acc.F32(from + vstat_pos::kDecVqaScoreSum) / static_cast<float>(length));
        }
      }
      record->SetU16(at + vstat_pos::kDecFreezeCnt, acc.U16(from + vstat_pos::kDecFreezeCnt));
      DecConvertToIncrementalAmount(record, at + vstat_pos::kDecRcvBytes, acc, from + vstat_pos::kDecRcvBytes);
      for (uint32_t k = 0; k < vstat_pos::kDecFreezeValues; ++k) {
        DecConvertToIncrementalAmount(record, at + vstat_pos::kDecFreezeFirst + k * 8, acc,
                                      from + vstat_pos::kDecFreezeFirst + k * 8);
      }
      break;
    }
  }
}

void CRTCVideoStatistcs::ProcessDotdataStatistic(RtcStatsRecord* record, const Period& period) {
  ProcessEncDotdataStatistic(record, *period.pstAcc, period.uiLength);
  ProcessDecDotdataStatistic(record, period);
}

void CRTCVideoStatistcs::ProcessSessionStatistic(RtcStatsRecord* record, bool video) {
  const uint32_t videoTmmbr = m_uiVideoTmmbr.load();
  const uint32_t sendRate = videoTmmbr != 0 ? videoTmmbr : m_uiStreamBandwidth.load();
  record->SetU32(vstat_pos::kSendRate, sendRate);
  record->SetU32(vstat_pos::kSendRate2, sendRate);
  if (video) {
    record->SetU32(vstat_pos::kUpStreamBandwidth, m_uiUpStreamBandwidth.load());
  }
  uint32_t encSum = 0;
  for (uint32_t i = 0; i < record->EncCount() && i < kRtcStatsMaxEncEntries; ++i) {
    encSum += record->U32(RtcStatsRecord::EncAt(i) + vstat_pos::kEncBitrate);
  }
  record->SetU32(vstat_pos::kEncBitrateSum, encSum);
  record->SetU32(vstat_pos::kDataTmmbr, m_uiDataTmmbr.load());
  record->SetU32(vstat_pos::kDownTmmbr, m_uiDownStreamTmmbr.load());
  record->SetU32(vstat_pos::kDownTmmbr2, m_uiDownStreamTmmbr.load());
  uint32_t decSum = 0;
  for (uint32_t i = 0; i < record->DecCount() && i < kRtcStatsMaxDecEntries; ++i) {
    decSum += record->U32(RtcStatsRecord::DecAt(i) + vstat_pos::kDecBitrate);
  }
  record->SetU32(vstat_pos::kDecBitrateSum, decSum);
}

// While the background is being processed only the largest picture's
// quality score is meaningful to the application.
void CRTCVideoStatistcs::KeepLargestPictureScore(RtcStatsRecord* record) {
  const uint32_t count = record->DecCount();
  if (m_uiBackgroundFlag.load() != 1 || count < 2 || count > kRtcStatsMaxDecEntries) {
    return;
  }
  uint32_t best = 0;
  uint64_t bestArea = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = RtcStatsRecord::DecAt(i);
    const uint64_t area =
        static_cast<uint64_t>(record->U32(at + vstat_pos::kDecWidth)) * record->U32(at + vstat_pos::kDecHeight);
    if (i == 0 || area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i != best) {
      record->SetF32(RtcStatsRecord::DecAt(i) + vstat_pos::kDecVqaScore, 0.0f);
      record->SetF32(RtcStatsRecord::DecAt(i) + vstat_pos::kDecVqaScoreSum, 0.0f);
    }
  }
}

void CRTCVideoStatistcs::LogVideoSummary(const RtcStatsRecord& r) {
  MEDIA_LOG(kLogInfo,
            "Video Statistics:SetParams(w:%u h:%u fps:%u) OutputParams(w:%u h:%u fps:%llu) "
            "OvertimeCnt:%llu, FrameRate(bPreProcess:%u, aPreProcess:%u)",
            r.U32(vstat_pos::kCapSetWidth), r.U32(vstat_pos::kCapSetHeight), r.U32(vstat_pos::kCapSetFps), r.U32(vstat_pos::kCapOutWidth),
            r.U32(vstat_pos::kCapOutHeight), static_cast<unsigned long long>(r.U64(vstat_pos::kCapOutFps)),
            static_cast<unsigned long long>(r.U64(vstat_pos::kCapOvertime)), r.U32(vstat_pos::kCapFpsBeforePre),
            r.U32(vstat_pos::kCapFpsAfterPre));
  for (uint32_t i = 0; i < r.EncCount() && i < kRtcStatsMaxEncEntries; ++i) {
    const uint32_t a = RtcStatsRecord::EncAt(i);
    MEDIA_LOG(kLogInfo,
              "E[%d]: ssrc:%u w:%u h:%u actW:%u, actH:%u fps:%u actFps:%u bitrate:%u "
              "sendLostRate:%u RTT:%u BytesSent:%llu Jitter:%u eEncProtocol:%d, "
              "FrameRate(bEncode:%u,bSend:%u,aSend:%u)",
              static_cast<int>(i), r.U32(a + vstat_pos::kEncSsrc), r.U32(a + vstat_pos::kEncWidth), r.U32(a + vstat_pos::kEncHeight),
              r.U32(a + vstat_pos::kEncActWidth), r.U32(a + vstat_pos::kEncActHeight), r.U32(a + vstat_pos::kEncFps),
              r.U32(a + vstat_pos::kEncActFps), r.U32(a + vstat_pos::kEncBitrate), r.U16(a + vstat_pos::kEncLoss),
              r.U32(a + vstat_pos::kEncRtt), static_cast<unsigned long long>(r.U64(a + vstat_pos::kEncBytesSent)),
              r.U32(a + vstat_pos::kEncJitter), static_cast<int>(r.U32(a + vstat_pos::kEncProtocol)),
              r.U32(a + vstat_pos::kEncFpsBeforeEncode), r.U32(a + vstat_pos::kEncFpsBeforeSend),
              r.U32(a + vstat_pos::kEncFpsAfterSend));
  }
  for (uint32_t i = 0; i < r.DecCount() && i < kRtcStatsMaxDecEntries; ++i) {
    const uint32_t a = RtcStatsRecord::DecAt(i);
    const uint32_t ra = RtcStatsRecord::RenderAt(i);
    MEDIA_LOG(kLogInfo,
              "D[%d]: ssrc:%u w:%u h:%u actW:%u, actH:%u, Buffered:%llu bitrate:%u frameRate:%u "
              "PktLoss:%u RTT:%u Jitter:%u RcvBytes:%llu DecProtocol:%d middleFreezeCnt:%llu "
              "freezeCnt:%u RunTime:%u bPostProcess:%u aPostProcess:%u DecVQAscore:%.2lf "
              "frameRate:%u renderTime:%.2f",
              static_cast<int>(i), r.U32(a + vstat_pos::kDecSsrc), r.U32(a + vstat_pos::kDecWidth), r.U32(a + vstat_pos::kDecHeight),
              r.U32(a + vstat_pos::kDecActWidth), r.U32(a + vstat_pos::kDecActHeight),
              static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecBuffered)), r.U32(a + vstat_pos::kDecBitrate),
              r.U16(a + vstat_pos::kDecFrameRate), r.U16(a + vstat_pos::kDecLoss), r.U32(a + vstat_pos::kDecRtt),
              r.U32(a + vstat_pos::kDecJitter), static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecRcvBytes)),
              static_cast<int>(r.U32(a + vstat_pos::kDecProtocol)),
              static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecFreezeMiddleCnt)),
              r.U16(a + vstat_pos::kDecFreezeCnt), r.U32(a + vstat_pos::kDecRunTime), r.U32(a + vstat_pos::kDecFpsBeforePost),
              r.U32(a + vstat_pos::kDecFpsAfterPost), static_cast<double>(r.F32(a + vstat_pos::kDecVqaScoreSum)),
              r.U32(ra + vstat_pos::kRenderFps), static_cast<double>(r.F32(ra + vstat_pos::kRenderTime)));
  }
}

void CRTCVideoStatistcs::LogDataEntries(const RtcStatsRecord& r) {
  for (uint32_t i = 0; i < r.EncCount() && i < kRtcStatsMaxEncEntries; ++i) {
    const uint32_t a = RtcStatsRecord::EncAt(i);
    MEDIA_LOG(kLogInfo,
              "EncDotDataStatistics[%d]: ssrc:%u w:%u h:%u actW:%u actH:%u fps:%u actFps:%u "
              "bitrate:%u sendLostRate:%u RTT:%u BytesSent:%llu Jitter:%u "
              "frameRate(bEncode:%u,bSend:%u,aSend:%u)",
              static_cast<int>(i), r.U32(a + vstat_pos::kEncSsrc), r.U32(a + vstat_pos::kEncWidth), r.U32(a + vstat_pos::kEncHeight),
              r.U32(a + vstat_pos::kEncActWidth), r.U32(a + vstat_pos::kEncActHeight), r.U32(a + vstat_pos::kEncFps),
              r.U32(a + vstat_pos::kEncActFps), r.U32(a + vstat_pos::kEncBitrate), r.U16(a + vstat_pos::kEncLoss),
              r.U32(a + vstat_pos::kEncRtt), static_cast<unsigned long long>(r.U64(a + vstat_pos::kEncBytesSent)),
              r.U32(a + vstat_pos::kEncJitter), r.U32(a + vstat_pos::kEncFpsBeforeEncode), r.U32(a + vstat_pos::kEncFpsBeforeSend),
              r.U32(a + vstat_pos::kEncFpsAfterSend));
  }
  for (uint32_t i = 0; i < r.DecCount() && i < kRtcStatsMaxDecEntries; ++i) {
    const uint32_t a = RtcStatsRecord::DecAt(i);
    MEDIA_LOG(kLogInfo,
              "DecDotdataStatistics[%d]: ssrc:%u w:%u h:%u actW:%u actH:%u ulBuffered:%llu "
              "bitrate:%u DecFrameRate:%u PktLoss:%u RTT:%u Jitter:%u RcvBytes:%llu "
              "middleFreezeCnt:%llu frameRate(bPostProcess:%u,aPostProcess:%u)",
              static_cast<int>(i), r.U32(a + vstat_pos::kDecSsrc), r.U32(a + vstat_pos::kDecWidth), r.U32(a + vstat_pos::kDecHeight),
              r.U32(a + vstat_pos::kDecActWidth), r.U32(a + vstat_pos::kDecActHeight),
              static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecBuffered)), r.U32(a + vstat_pos::kDecBitrate),
              r.U16(a + vstat_pos::kDecFrameRate), r.U16(a + vstat_pos::kDecLoss), r.U32(a + vstat_pos::kDecRtt),
              r.U32(a + vstat_pos::kDecJitter), static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecRcvBytes)),
              static_cast<unsigned long long>(r.U64(a + vstat_pos::kDecFreezeMiddleCnt)),
              r.U32(a + vstat_pos::kDecFpsBeforePost), r.U32(a + vstat_pos::kDecFpsAfterPost));
  }
}

void CRTCVideoStatistcs::BuildReport(RtcStatsRecord* record, const Period& period, bool video) {
  if (m_pSource->GetRecvConnectionStat(record->Data() + vstat_pos::kRecvConn) != 0) {
    memset(record->Data() + vstat_pos::kRecvConn, 0, kRtcStatsRecvConnSize);
  }
  if (m_pSource->GetSendConnectionStat(record->Data() + vstat_pos::kSendConn) != 0) {
    memset(record->Data() + vstat_pos::kSendConn, 0, kRtcStatsSendConnSize);
  }
  ReCalculateDecStatics(*record, period.pstAcc, period.pstPrev);
  ReCalculateEncStatics(*record, period.pstAcc, period.pstPrev);
  ProcessDotdataStatistic(record, period);
  ProcessSessionStatistic(record, video);
  if (period.bDot && video) {
    KeepLargestPictureScore(record);
    if (rtc_video_statistics_impl::g_uiVideoReportCounter.fetch_add(1) % rtc_video_statistics_impl::kSummaryEvery == 0) {
      LogVideoSummary(*record);
    }
    m_pSource->UpdateSendBitrate(record->U32(vstat_pos::kEncBitrateSum));
  } else if (period.bDot) {
    LogDataEntries(*record);
  }
  m_pSource->SendReport(period.uiEvent, record->Data(), kRtcStatsRecordSize);
  period.pstAcc->Clear();
  memset(period.pstStarts, 0, sizeof(*period.pstStarts));
}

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

void CRTCVideoStatistcs::RunPeriodicReport(RtcStatsRecord* snap, uint32_t event) {
  const uint32_t frequency = GetMediaDotFrequency();
  if (m_uiPeriodicCounter < frequency) {
    ++m_uiPeriodicCounter;
  } else if (frequency != 0) {
    m_uiPeriodicCounter = 1;
    m_pSource->SendReport(event, snap->Data(), kRtcStatsRecordSize);
  }
}

void CRTCVideoStatistcs::VideoInspectDotStatsCallback(RtcStatsRecord* snap) {
  const bool video = m_uiOwnerKind == 0;
  snap->SetU32(vstat_pos::kCap1, GetCapability());
  snap->SetU32(vstat_pos::kCap2, GetCapability());
  RunPeriodicReport(snap, video ? kRtcEventVideoPeriodic : kRtcEventDataPeriodic);
  const Period period = {&m_uiDotCounter,  GetQosDotFrequency(),
                         &m_stDotStarts,   &m_stDotAcc,
                         &m_stDotPrev,     video ? kRtcEventVideoDotData : kRtcEventDataDotData,
                         true};
  RunPeriod(snap, period, video);
}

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
  SetInspecting(1);
  if (TakeSnapshot(&m_stSnap, true)) {
    CalculateMaxAndMeanStatics(m_stSnap, &m_stDotAcc, true);
    CalculateMaxAndMeanStatics(m_stSnap, &m_stUiAcc, true);
    memcpy(m_stUiCopy.Data(), m_stSnap.Data(), kRtcStatsRecordSize);
    VideoInspectDotStatsCallback(&m_stSnap);
    VideoInspectUIStatsCallback(&m_stUiCopy);
  }
  SetInspecting(0);
}

void CRTCVideoStatistcs::DataInspectProcess() {
  SetInspecting(1);
  if (TakeSnapshot(&m_stSnap, false)) {
    CalculateMaxAndMeanStatics(m_stSnap, &m_stDotAcc, false);
    CalculateMaxAndMeanStatics(m_stSnap, &m_stUiAcc, false);
    memcpy(m_stUiCopy.Data(), m_stSnap.Data(), kRtcStatsRecordSize);
    VideoInspectDotStatsCallback(&m_stSnap);
    VideoInspectUIStatsCallback(&m_stUiCopy);
  }
  SetInspecting(0);
}

#undef IO_LOG

// Layer selection of the send strategy: watch requests, the layer choice and
// the watch response.
#include "media/strategy/svc_strategy_up.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kCfgDisableDeduction = 136;
// Looked up anew at each layer choice, so a changed setting counts from the next choice on; the
// key above is looked up once, in the constructor.
constexpr uint32_t kCfgCapFrameRate = 144;
constexpr uint16_t kCappedFrameRate = 15;
constexpr uint16_t kWidth90p = 160;

// Stable sort of a table's rows by height, descending.
void SortByHeightDesc(SvcResolutionTable* table, bool thenClassDesc) {
  // The count is clamped because a row count above the array size would send the sort past the end
  // of `rows`.
  const uint32_t n = std::min(table->rowCount, kSvcMaxResolutionRows);
  std::stable_sort(table->rows, table->rows + n,
                   [thenClassDesc](const SvcResolutionRow& a, const SvcResolutionRow& b) {
                     if (a.height != b.height) {
                       return a.height > b.height;
                     }
                     // Equal heights are ordered by class only on demand: two 720-high rows of
                     // class 3 and 4 come out as 4, 3 with the flag and in their incoming order
                     // without it.
                     return thenClassDesc && a.resolutionClass > b.resolutionClass;
                   });
}

// A full table refuses the row and stays as it was. The callers here ignore the answer, so a row
// beyond kSvcMaxResolutionRows is dropped without a log line.
bool Append(SvcResolutionTable* table, const SvcResolutionRow& row) {
  if (table->rowCount >= kSvcMaxResolutionRows) {
    return false;
  }
  table->rows[table->rowCount++] = row;
  return true;
}

void LogTable(const char* title, const SvcResolutionTable& table) {
  char line[1024];
  int32_t used = snprintf(line, sizeof(line), "%s", title);
  // snprintf returns the length it wanted to write, not the length written, so `used` can pass the
  // buffer size after a cut. The test stops the loop then; without it `sizeof(line) - used` would
  // wrap to a huge size.
  for (uint32_t i = 0; i < table.rowCount && used > 0 && used < static_cast<int32_t>(sizeof(line));
       ++i) {
    const SvcResolutionRow& r = table.rows[i];
    used +=
        snprintf(line + used, sizeof(line) - used, "[%u, %u, %u, %u, %llu, %u]", r.ssrc, r.width,
                 r.height, r.bandwidth, static_cast<unsigned long long>(r.streamId), r.ltrfEnabled);
  }
  MEDIA_LOG(kLogInfo, "%s", line);
}

}  // namespace

// Both helpers are allocated without exceptions, so the object is usable even when an allocation
// fails. That is why the methods that use m_svcStrategyParams test it for null first; a new method
// must do the same.
CRTCSvcStrategyUp::CRTCSvcStrategyUp(ISvcCodecCaps* caps) : m_caps(caps) {
  m_svcStrategyParams = new (std::nothrow) CRTCSvcStrategyParams();
  if (m_svcStrategyParams == nullptr) {
    MEDIA_LOG(kLogError, "m_svcStrategyParams is null");
  }
  m_cpuAdapterStrategy = new (std::nothrow) CpuAdapterStrategy();
  if (m_cpuAdapterStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_cpuAdapterStrategy is null.");
  }
  m_isDisableDeducedBeforeOccupyAndProtectAudio =
      static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(kCfgDisableDeduction, 0));
  MEDIA_LOG(kLogInfo, "m_isDisableDeducedBeforeOccupyAndProtectAudio: %u",
            m_isDisableDeducedBeforeOccupyAndProtectAudio);
}

CRTCSvcStrategyUp::~CRTCSvcStrategyUp() {
  delete m_cpuAdapterStrategy;
  delete m_svcStrategyParams;
}

// Enlarging one of these three records beyond kStrategyRecordMax stops the build here, before a
// decision that does not fit can be posted.
static_assert(sizeof(MediaSvcResolutionTable) <= kStrategyRecordMax,
              "the layer set fits a strategy decision");
static_assert(sizeof(SvcWatchResponse) <= kStrategyRecordMax,
              "the watch response fits a strategy decision");
static_assert(sizeof(SvcUpTmmbrTable) <= kStrategyRecordMax,
              "the layer rates fit a strategy decision");

void CRTCSvcStrategyUp::SvcStrategyRegisterCallback(void* user, StrategyCallbackFunc callback) {
  m_outbox.SetCallback(user, callback);
}

// Only stores the two limits, where 0 means no limit. They take effect at the next layer choice,
// when SvcStrategyGetLimitMaxSendResolution merges them; SvcStrategyUpdateUpStreamByCapability
// runs such a choice for the watch already in force.
void CRTCSvcStrategyUp::SvcStrategySetSendWidthLimits(uint16_t cameraWidth,
                                                      uint16_t cpuLevelWidth) {
  StrategyLockScope lock(&m_outbox);
  m_cameraWidthLimit = cameraWidth;
  m_cpuLevelWidth = cpuLevelWidth;
}

// The table is returned by value, copied while the lock is held, so the caller's copy cannot
// change under a later choice.
SvcResolutionTable CRTCSvcStrategyUp::RawChosenTable() {
  StrategyLockScope lock(&m_outbox);
  return m_rawChosen;
}
uint32_t CRTCSvcStrategyUp::RemoteTmmbr() {
  StrategyLockScope lock(&m_outbox);
  return m_svcRemoteTmmbr;
}
uint32_t CRTCSvcStrategyUp::DeductedBandwidth() {
  StrategyLockScope lock(&m_outbox);
  return m_deductedBandwidth;
}
uint32_t CRTCSvcStrategyUp::RecvWatchProtocolType() {
  StrategyLockScope lock(&m_outbox);
  return m_recvWatchProtocolType;
}
uint32_t CRTCSvcStrategyUp::ResolutionTableType() {
  StrategyLockScope lock(&m_outbox);
  return m_resolutionTableType;
}
// This is the limit merged by the last layer choice. Limits set since then do not show here until
// another choice has run.
uint16_t CRTCSvcStrategyUp::MaxSendWidth() {
  StrategyLockScope lock(&m_outbox);
  return m_maxSendWidth;
}

// ---- data-rate table ----

const SvcDatarateRow* CRTCSvcStrategyUp::SvcStrategyGetVideoResolutionConfigTable(
    uint32_t* rowCount, uint32_t* tableType) {
  StrategyLockScope lock(&m_outbox);
  // The H.264 software table is the fallback for whatever the tests below do not settle: no
  // capability object, a failed query, or table type 1 on a device without an H.265 hardware
  // encoder. Type 1 selects the H.265 table only for a hardware encoder, while type 0 picks
  // between the two H.264 tables.
  uint32_t type = kSvcTableH264Software;
  uint32_t hardware = 0;
  if (m_caps != nullptr) {
    if (m_resolutionTableType == 1) {
      if (m_caps->IsSupportHardDEncoder(kSvcProtocolH265, &hardware) == 1 && hardware == 1) {
        type = kSvcTableH265Hardware;
      }
    } else if (m_resolutionTableType == 0) {
      if (m_caps->IsSupportHardDEncoder(kSvcProtocolH264, &hardware) == 1) {
        type = hardware == 1 ? kSvcTableH264Hardware : kSvcTableH264Software;
      }
    }
  }
  if (tableType != nullptr) {
    *tableType = type;
  }
  StrategyParamsView view{};
  view.tableType = type;
  // On failure the caller gets a null pointer and a row count of 0, so a loop over the count never
  // touches the pointer.
  if (m_svcStrategyParams == nullptr || m_svcStrategyParams->StrategyParamsGetParams(&view) != 0) {
    if (rowCount != nullptr) {
      *rowCount = 0;
    }
    return nullptr;
  }
  if (rowCount != nullptr) {
    *rowCount = view.rowCount;
  }
  return view.rows;
}

// Fetches the data-rate table of a given protocol, whatever the current watch uses. It answers 0
// even when the lookup yields no rows, so the caller must test `*rows` and the count, as
// SvcStrategyGetExportedDatarateTable does.
uint32_t CRTCSvcStrategyUp::SvcStrategyGetDatarateTable(uint32_t protocol, uint32_t* rowCount,
                                                        uint32_t* tableType,
                                                        const SvcDatarateRow** rows) {
  StrategyLockScope lock(&m_outbox);
  if (protocol != kSvcProtocolH264 && protocol != kSvcProtocolH265) {
    MEDIA_LOG(kLogError, "Unexpected video protocol type");
    return 1;
  }
  if (rowCount == nullptr || tableType == nullptr || rows == nullptr) {
    MEDIA_LOG(kLogError, "pstDatarateTbl is null");
    return 1;
  }
  // The lookup takes its protocol from m_resolutionTableType, so the member is swapped for the
  // call and put back before the lock is released; otherwise the next layer choice would use the
  // wrong table. The protocol number doubles as the table type here, 0 for H.264 and 1 for H.265,
  // and the two numberings must stay equal.
  const uint32_t saved = m_resolutionTableType;
  m_resolutionTableType = protocol;
  *rows = SvcStrategyGetVideoResolutionConfigTable(rowCount, tableType);
  m_resolutionTableType = saved;
  return 0;
}

// Flattens the rows of one protocol into the exported record, reducing the rates kept per frame
// type to one maximum and one minimum. Each failure returns before `out` is first written, so the
// caller's record is then unchanged.
uint32_t CRTCSvcStrategyUp::SvcStrategyGetExportedDatarateTable(uint32_t protocol,
                                                                MediaDatarateTable* out) {
  StrategyLockScope lock(&m_outbox);
  if (out == nullptr) {
    MEDIA_LOG(kLogError, "pstDatarateTbl is null");
    return 1;
  }
  StrategyParamsView view{};
  // This query serves only to learn pFrameType; the rows come from the separate lookup below.
  view.tableType = kSvcTableTypeCount;
  if (m_svcStrategyParams == nullptr || m_svcStrategyParams->StrategyParamsGetParams(&view) != 0) {
    return 1;
  }
  uint32_t count = 0;
  uint32_t type = 0;
  const SvcDatarateRow* rows = nullptr;
  if (SvcStrategyGetDatarateTable(protocol, &count, &type, &rows) != 0 || rows == nullptr ||
      count == 0) {
    return 1;
  }
  *out = MediaDatarateTable{};
  out->tableType = type;
  out->rowCount = static_cast<uint16_t>(std::min(count, kSvcMaxResolutionRows));
  // With a frame type outside the known range both bitrates stay 0, while sizes, frame rates and
  // thresholds are still filled in.
  const bool knownType = view.pFrameType <= kPFrameReference;
  for (uint32_t i = 0; i < out->rowCount; ++i) {
    const SvcDatarateRow& r = rows[i];
    MediaDatarateRow& e = out->rows[i];
    e.width = r.width;
    e.height = r.height;
    e.frameRate = static_cast<uint8_t>(r.frameRate);
    e.minFrameRate = static_cast<uint8_t>(r.minFrameRate);
    if (knownType) {
      e.maxBitrate = SvcStrategyGetMaxOrMinDataRateByFrameType(view.pFrameType, &r, true);
      e.minBitrate = SvcStrategyGetMaxOrMinDataRateByFrameType(view.pFrameType, &r, false);
    }
    e.resolutionClass = r.resolutionClass;
    e.bandwidthThreshold = r.bandwidthThreshold;
  }
  return 0;
}

// Gathers what one layer choice needs: rows, frame type and encode bandwidth. The defaults are
// written first, so after a failure the table has no rows and the choice ends with no layers
// instead of reading a null pointer. A successful read can also have no rows; the count is then 0
// as well.
bool CRTCSvcStrategyUp::ReadTable(DatarateTable* table) {
  *table = DatarateTable{nullptr, 0, kPFrameBigLittle, kSvcDefaultBandwidth};
  StrategyParamsView view{};
  view.tableType = kSvcTableTypeCount;
  if (m_svcStrategyParams == nullptr || m_svcStrategyParams->StrategyParamsGetParams(&view) != 0) {
    return false;
  }
  table->pFrameType = view.pFrameType;
  table->encodeBandwidth = view.encodeBandwidth;
  table->rows = SvcStrategyGetVideoResolutionConfigTable(&table->count, nullptr);
  if (table->rows == nullptr) {
    table->count = 0;
  }
  return true;
}

// ---- watch requests ----

uint32_t CRTCSvcStrategyUp::SvcStrategySetAllSvcUpStream(const SvcWatchRequest* request) {
  StrategyLockScope lock(&m_outbox);
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "pstSvcReqTable error");
    return 1;
  }
  // The work is done on a copy because the prescreen rewrites protocols and LTRF flags and the
  // repeat check sorts the rows. The copy also gets a terminated sequence number and a row count
  // within the array, which the loops below depend on.
  SvcWatchRequest req = *request;
  req.seqNo[kSvcSeqNoSize - 1] = '\0';
  req.table.rowCount = std::min(req.table.rowCount, kSvcMaxResolutionRows);
  // The prescreen has to come before the repeat check. The saved request holds prescreened rows,
  // so a raw H.265 row that was turned into H.264 last time would otherwise differ from its saved
  // self and the same request would look new.
  if (SvcStrategyPrescreenAllSvcUpStream(&req) != 0) {
    MEDIA_LOG(kLogError, "[svcwatch-req-prescreen]prescreen req failed, return");
    return 1;
  }
  // A repeat leaves the encoder layers alone: only the response goes out, built from the saved
  // choice, and the call answers 1.
  if (SvcStrategyIsSetRepeatUpStream(&req)) {
    MEDIA_LOG(kLogInfo, "[svcwatch-repeat-req]recv repeat req, return");
    for (uint32_t i = 0; i < req.table.rowCount; ++i) {
      SvcResolutionRow& row = req.table.rows[i];
      bool found = false;
      for (uint32_t r = 0; r < m_rawChosen.rowCount; ++r) {
        if (m_rawChosen.rows[r].width == row.width && m_rawChosen.rows[r].height == row.height) {
          row.bandwidth = m_rawChosen.rows[r].bandwidth;
          found = true;
          break;
        }
      }
      if (!found) {
        MEDIA_LOG(kLogWarning, "canot find [%u]*[%u]", row.width, row.height);
        row.bandwidth = 0;
      }
    }
    SvcStrategyRspUpStream(req.seqNo, &m_rawChosen);
    return 1;
  }
  MEDIA_LOG(kLogInfo, "[svcwatch-req]SeqNo:%s,num:%u", req.seqNo, req.table.rowCount);
  for (uint32_t i = 0; i < req.table.rowCount; ++i) {
    const SvcResolutionRow& r = req.table.rows[i];
    MEDIA_LOG(kLogInfo,
              "[svcwatch-req]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u]  usStatus(%u) "
              "ulStreamId(%llu) bEnableLtrf(%d), bForceUpdateUpStream(%d)",
              i, r.ssrc, r.width, r.height, r.bandwidth, r.status,
              static_cast<unsigned long long>(r.streamId), static_cast<int32_t>(r.ltrfEnabled),
              static_cast<int32_t>(r.forceUpdate));
  }
  if (SvcStrategyUpdataSvcUpStream(&req, true) != 0) {
    MEDIA_LOG(kLogError, "SvcStrategyUpdataSvcUpStream error");
    return 1;
  }
  return 0;
}

uint32_t CRTCSvcStrategyUp::SvcStrategyPrescreenAllSvcUpStream(SvcWatchRequest* request) {
  SvcResolutionTable& t = request->table;
  bool h264Present = false;
  bool lastH264Is1080 = false;
  bool ltrfForAll = true;
  for (uint32_t i = 0; i < t.rowCount; ++i) {
    const SvcResolutionRow& r = t.rows[i];
    MEDIA_LOG(kLogInfo,
              "[svcwatch-req-prescreen]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u]  "
              "usStatus(%u)  enProtocol(%u) ulStreamId(%llu) bEnableLtrf(%d), "
              "bForceUpdateStream(%d)",
              i, r.ssrc, r.width, r.height, r.bandwidth, r.status, r.protocol,
              static_cast<unsigned long long>(r.streamId), static_cast<int32_t>(r.ltrfEnabled),
              static_cast<int32_t>(r.forceUpdate));
    if (r.protocol != kSvcProtocolH264 && r.protocol != kSvcProtocolH265) {
      MEDIA_LOG(kLogError, "Unexpected video protocol type !");
      return 1;
    }
    if (r.protocol == kSvcProtocolH264) {
      if (r.width > kWidth90p) {
        MEDIA_LOG(kLogInfo, "H264 Exist");
        h264Present = true;
        lastH264Is1080 = r.height == 1080;
      } else {
        MEDIA_LOG(kLogInfo, "90p H264,do noting");
      }
    }
    if (r.ltrfEnabled == 0) {
      ltrfForAll = false;
    }
  }
  const bool h265Encoder = m_caps != nullptr && m_caps->IsSupportH265Encoder() == 1;
  if (h264Present) {
    m_recvWatchProtocolType = kSvcWatchH264Only;
    for (uint32_t i = 0; i < t.rowCount; ++i) {
      SvcResolutionRow& r = t.rows[i];
      // Once H.264 is in play, LTRF is kept only if each row asked for it; a single row without it
      // clears the flag on the others.
      if (!ltrfForAll) {
        r.ltrfEnabled = 0;
      }
      if (r.protocol == kSvcProtocolH265) {
        // H.265 survives beside H.264 only on a row 1080 high, when there is an H.265 encoder and
        // the H.264 side does not take 1080p itself.
        if (h265Encoder && !lastH264Is1080 && r.height == 1080) {
          m_recvWatchProtocolType = kSvcWatchHybrid;
        } else {
          r.protocol = kSvcProtocolH264;
        }
      }
    }
  } else {
    m_recvWatchProtocolType = kSvcWatchH265Only;
    // Without an H.265 encoder a pure H.265 request is served in H.264 rather than refused.
    if (!h265Encoder) {
      m_recvWatchProtocolType = kSvcWatchH264Only;
      for (uint32_t i = 0; i < t.rowCount; ++i) {
        t.rows[i].protocol = kSvcProtocolH264;
      }
    }
  }
  // The hybrid mode also starts on table type 0.
  // SvcStrategyUpdataRecvWatchProtocolH264AndH265UpStream switches to 1 just for its H.265 row.
  m_resolutionTableType = m_recvWatchProtocolType == kSvcWatchH265Only ? 1 : 0;
  MEDIA_LOG(kLogInfo, "[svcwatch-req] svc-recv-watch-protocol-type[%u] resolution-table-type[%u]",
            m_recvWatchProtocolType, m_resolutionTableType);
  return 0;
}

// Tells whether the request asks for what is already saved. Stream id, status and sequence number
// are not compared, so a difference there is still a repeat, while a force-update flag on a row
// always makes the request new.
bool CRTCSvcStrategyUp::SvcStrategyIsSetRepeatUpStream(SvcWatchRequest* request) {
  if (request->bEncAdjustRes != m_adjustResolution) {
    MEDIA_LOG(kLogInfo, "bEncAdjustRes[%u] is diffenence!", request->bEncAdjustRes);
    return false;
  }
  // Both tables are sorted in place so that the same rows sent in another order of height still
  // match. Rows of equal height keep their order, so swapping two of them counts as a change. The
  // early return above skips this sort, so later steps must not expect a sorted request.
  SortByHeightDesc(&request->table, false);
  SortByHeightDesc(&m_savedRequest.table, false);
  if (!m_hasSavedRequest || request->table.rowCount != m_savedRequest.table.rowCount) {
    return false;
  }
  for (uint32_t i = 0; i < request->table.rowCount; ++i) {
    const SvcResolutionRow& a = request->table.rows[i];
    const SvcResolutionRow& b = m_savedRequest.table.rows[i];
    if (a.ssrc != b.ssrc || a.width != b.width || a.height != b.height ||
        a.bandwidth != b.bandwidth || a.protocol != b.protocol || a.ltrfEnabled != b.ltrfEnabled ||
        a.forceUpdate != 0) {
      return false;
    }
  }
  return true;
}

// Runs a layer choice for the request and posts the layers and the response. `newRequest` is true
// for a request from the remote side and false when the saved one is run again under new limits,
// which leaves the saved copy as it is.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdataSvcUpStream(const SvcWatchRequest* request,
                                                         bool newRequest) {
  StrategyLockScope lock(&m_outbox);
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "pstSvcReqTable is Null");
    return 1;
  }
  StrategyParamsView view{};
  view.tableType = kSvcTableTypeCount;
  if (m_svcStrategyParams == nullptr || m_svcStrategyParams->StrategyParamsGetParams(&view) != 0) {
    MEDIA_LOG(kLogError, "StrategyParamsGetParams error");
    return 1;
  }
  SvcWatchRequest req = *request;
  req.seqNo[kSvcSeqNoSize - 1] = '\0';
  req.table.rowCount = std::min(req.table.rowCount, kSvcMaxResolutionRows);
  // The request is saved before the choice because SvcStrategyRspUpStream answers from
  // m_savedRequest; saved later, the response would list the rows of the previous request.
  if (newRequest) {
    m_savedRequest = req;
    m_hasSavedRequest = true;
    m_adjustResolution = req.bEncAdjustRes;
  }
  // No rows means nobody watches. An empty layer set is posted, still with the SSRC range, and the
  // response carries just the sequence number. Clearing m_rawChosen makes the next request with
  // layers differ from the current choice, so its layers are sent.
  if (req.table.rowCount == 0) {
    MEDIA_LOG(kLogInfo, "[svcwatch-stop]no choose resolution items, close all encoder");
    m_rawChosen = SvcResolutionTable{};
    MediaSvcResolutionTable media{};
    media.ssrcStart = view.ssrcStart;
    media.ssrcEnd = view.ssrcEnd;
    media.adjustResolution = m_adjustResolution;
    m_outbox.Post(kStrategyCbUpLayers, 0, 0, &media, sizeof(media));
    SvcWatchResponse response{};
    const int32_t err = strcpy_s(response.seqNo, sizeof(response.seqNo), req.seqNo);
    if (err != 0) {
      MEDIA_LOG(kLogError, "SvcStrategyRspUpStream strcpy_s failed, err = %d", err);
    }
    m_outbox.Post(kStrategyCbWatchResponse, 0, 0, &response, sizeof(response));
    return 0;
  }
  if (SvcStrategyUpdataRecvWatchProtocolH264AndH265UpStream(&req) != 0) {
    return 0;  // only the H.265 1080p layer was asked for: it is kept as chosen
  }
  MEDIA_LOG(kLogInfo, "[Res-Req] svc-recv-watch-protocol-type[%u] resolution-table-type[%u]",
            m_recvWatchProtocolType, m_resolutionTableType);
  SvcResolutionTable chosen{};
  MediaSvcResolutionTable media{};
  if (SvcStrategyOnChosingResolutionReq(&req.table, &chosen, &media) != 0) {
    MEDIA_LOG(kLogError, "chosingResolutionReq failded!");
    return 1;
  }
  // Bandwidth and frame rate are left out of the comparison: a layer that merely moves from 1200
  // to 900 kbit/s is not a change here. A force-update flag on a chosen row is one, even when the
  // rest is equal.
  bool update = chosen.rowCount != m_rawChosen.rowCount;
  for (uint32_t i = 0; !update && i < chosen.rowCount; ++i) {
    const SvcResolutionRow& a = chosen.rows[i];
    const SvcResolutionRow& b = m_rawChosen.rows[i];
    update = a.ssrc != b.ssrc || a.width != b.width || a.height != b.height ||
             a.status != b.status || a.protocol != b.protocol || a.streamId != b.streamId ||
             a.ltrfEnabled != b.ltrfEnabled || a.forceUpdate != 0;
  }
  // The layers can be the same while the encoder steps below them differ, for instance after a
  // switch to another data-rate table. This test must run before SaveCorrespondingTable, which
  // overwrites what it compares with.
  if (CorrespondingTableChanged(media)) {
    MEDIA_LOG(kLogInfo, "Corresponding Table change, need update resolution table");
    update = true;
  }
  MEDIA_LOG(kLogInfo, "[Res-Req] NeedUpdateSvcRawChosingResolutionTable %d", update ? 1 : 0);
  SaveCorrespondingTable(media);
  // A request with a sequence number is answered even when nothing changed. The saved request
  // keeps its number, so running it again after a capability change repeats the response too.
  if (update || req.seqNo[0] != '\0') {
    m_rawChosen = chosen;
    SvcStrategyRspUpStream(req.seqNo, &chosen);
    // The first callback value is the total rate of the chosen layers: 1200, 500 and 150 give
    // 1850.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < chosen.rowCount; ++i) {
      sum += chosen.rows[i].bandwidth;
    }
    m_outbox.Post(kStrategyCbUpLayers, sum, 0, &media, sizeof(media));
  }
  SvcResolutionTable again{};
  MediaSvcResolutionTable againMedia{};
  if (SvcStrategyOnChosingResolutionReq(&req.table, &again, &againMedia) != 0) {
    MEDIA_LOG(kLogError, "chosingResolutionReq failded!");
    return 1;
  }
  return 0;
}

// With the hybrid type, the first H.265 row is chosen alone on the H.265
// table; when that gives a 1080p layer it is kept aside and the request goes
// on with its H.264 rows. Answers 1 when no H.264 row remains, else 0.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdataRecvWatchProtocolH264AndH265UpStream(
    SvcWatchRequest* request) {
  if (m_recvWatchProtocolType != kSvcWatchHybrid) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "[Origin-Res-Req] svc-recv-watch-protocol-type[%u] resolution-table-type[%u]",
            m_recvWatchProtocolType, m_resolutionTableType);
  SvcResolutionTable& t = request->table;
  uint32_t first265 = t.rowCount;
  // Stops at the first H.265 row; `first265` equal to the row count means there is none.
  for (uint32_t i = 0; i < t.rowCount && first265 == t.rowCount; ++i) {
    if (t.rows[i].protocol == kSvcProtocolH265) {
      first265 = i;
    }
  }
  uint32_t result = 0;
  bool keepHybrid = false;
  if (first265 < t.rowCount) {
    SvcResolutionTable single{};
    single.rows[single.rowCount++] = t.rows[first265];
    SvcResolutionTable chosen{};
    MediaSvcResolutionTable media{};
    // Table type 1 makes the nested choice read the H.265 rows. Both ways out below set it back to
    // 0, since the H.264 rows are chosen next. The nested call has a single H.265 row, which
    // SvcStrategyJudgeRecvWatchProtocolH265Alone recognises, so the kept row of an earlier choice
    // is not added to it.
    m_resolutionTableType = 1;
    if (SvcStrategyOnChosingResolutionReq(&single, &chosen, &media) != 0) {
      MEDIA_LOG(kLogError, "chosingResolutionReq H265 1080P failded!");
      m_recvWatchProtocolType = kSvcWatchH264Only;
      m_resolutionTableType = 0;
      m_hasHybridChoice = false;
      return 0;
    }
    // Hybrid is worth keeping only if 1080p really comes out. With a send width limit of 1280 the
    // H.265 row shrinks to 720p, so the mode falls back to H.264 only and the row joins the others
    // in the H.264 choice.
    if (chosen.rowCount != 0 && chosen.rows[0].height == 1080) {
      keepHybrid = true;
      m_hasHybridChoice = true;
      m_hybridRow = chosen.rows[0];
      m_hybridMediaLayer = media.layers[0];
      // The H.265 rows leave the request here; the layer just stored in m_hybridRow and
      // m_hybridMediaLayer stands in for them and is added back at the end of the H.264 choice.
      SvcResolutionTable h264{};
      for (uint32_t i = 0; i < t.rowCount; ++i) {
        if (t.rows[i].protocol == kSvcProtocolH264) {
          h264.rows[h264.rowCount++] = t.rows[i];
        }
      }
      t = h264;
      result = t.rowCount == 0 ? 1 : 0;
    }
  }
  if (!keepHybrid) {
    m_recvWatchProtocolType = kSvcWatchH264Only;
    m_hasHybridChoice = false;
    for (uint32_t i = 0; i < t.rowCount; ++i) {
      t.rows[i].protocol = kSvcProtocolH264;
    }
  }
  m_resolutionTableType = 0;
  return result;
}

// Called at the end of a hybrid choice, for both of its passes. For the lone H.265 row it answers
// true, and the choice ends without dividing bandwidth. For the H.264 rows it adds the kept 1080p
// layer and answers false, so that layer takes part in the division.
bool CRTCSvcStrategyUp::SvcStrategyJudgeRecvWatchProtocolH265Alone(
    const SvcResolutionTable& request, SvcResolutionTable* chosen, MediaSvcResolutionTable* media) {
  MEDIA_LOG(kLogInfo, "JudgeRecvWatchProtocolH265Alone begin, svc-recv-watch-protocol-type[%u]",
            m_recvWatchProtocolType);
  if (request.rowCount == 1 && request.rows[0].protocol == kSvcProtocolH265) {
    for (uint32_t i = 0; i < chosen->rowCount; ++i) {
      const SvcResolutionRow& r = chosen->rows[i];
      MEDIA_LOG(kLogInfo, "1080P:decision:successful:ssrc:%u, w:%u, h:%u, bandwidth:%u protocol:%u",
                r.ssrc, r.width, r.height, r.bandwidth, r.protocol);
    }
    MEDIA_LOG(kLogInfo, "Is Recv Watch protocol H265 1080P alone decision.");
    return true;
  }
  // Row and layer are added together or not at all, so that index i means the same layer in both
  // tables. The kept layer goes last whatever its height, which means the tables are no longer
  // sorted after this.
  if (m_hasHybridChoice && chosen->rowCount < kSvcMaxResolutionRows &&
      media->layerCount < kSvcMaxResolutionRows) {
    chosen->rows[chosen->rowCount++] = m_hybridRow;
    media->layers[media->layerCount++] = m_hybridMediaLayer;
    MEDIA_LOG(kLogInfo, "Hybridencode:step1:ssrc:%u, w:%u, h:%u, bandwidth:%u protocol:%u",
              m_hybridRow.ssrc, m_hybridRow.width, m_hybridRow.height, m_hybridRow.bandwidth,
              m_hybridRow.protocol);
    MEDIA_LOG(kLogInfo, "Hybridencode:step2:ssrc:%u, w:%u, h:%u, bandwidth:%u protocol:%u",
              m_hybridMediaLayer.ssrc, m_hybridMediaLayer.width, m_hybridMediaLayer.height,
              m_hybridMediaLayer.bandwidth, m_hybridMediaLayer.protocol);
  }
  return false;
}

// Runs the saved request again, so that new camera, CPU or encoder limits reach the running
// streams. Before the first request there is nothing to adapt and the answer is 0.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdateUpStreamByCapability() {
  StrategyLockScope lock(&m_outbox);
  if (!m_hasSavedRequest) {
    return 0;
  }
  const SvcWatchRequest saved = m_savedRequest;
  if (SvcStrategyUpdataSvcUpStream(&saved, false) != 0) {
    MEDIA_LOG(kLogError, "[CameraCapability]SvcStrategyUpdataSvcUpStream fail!");
    return 1;
  }
  MEDIA_LOG(kLogInfo, "[CameraCapability]SvcStrategyUpdataSvcUpStream Suceess!");
  return 0;
}

// Answers 1 once per change of camera width and remembers the width at the same time. A second
// call with the same width answers 0, so the caller must act on the first 1.
uint32_t CRTCSvcStrategyUp::SvcStrategyJudgeSvcUpStream(uint32_t cameraWidth) {
  StrategyLockScope lock(&m_outbox);
  MEDIA_LOG(kLogInfo, "[CameraCapability]begin cur width %d last %d",
            static_cast<int32_t>(cameraWidth), static_cast<int32_t>(m_lastCameraWidth));
  if (cameraWidth == m_lastCameraWidth) {
    return 0;
  }
  m_lastCameraWidth = cameraWidth;
  return 1;
}

// Answers each row of the saved request, not each chosen layer: three rows asked and two layers
// chosen give three answers, the unserved one with status 1. A sequence number that cannot be
// copied suppresses the whole response.
void CRTCSvcStrategyUp::SvcStrategyRspUpStream(const char* seqNo,
                                               const SvcResolutionTable* chosen) {
  StrategyLockScope lock(&m_outbox);
  if (seqNo == nullptr || chosen == nullptr) {
    MEDIA_LOG(kLogError, "svcResolutionTable or seqNo is NULL");
    return;
  }
  SvcWatchResponse response{};
  const int32_t err = strcpy_s(response.seqNo, sizeof(response.seqNo), seqNo);
  if (err != 0) {
    MEDIA_LOG(kLogError, "SvcStrategyRspUpStream strcpy_s failed, err = %d", err);
    return;
  }
  const uint32_t chosenCount = std::min(chosen->rowCount, kSvcMaxResolutionRows);
  for (uint32_t i = 0; i < m_savedRequest.table.rowCount; ++i) {
    const SvcResolutionRow& req = m_savedRequest.table.rows[i];
    SvcResolutionRow answer = req;
    answer.status = 1;
    for (uint32_t c = 0; c < chosenCount; ++c) {
      const SvcResolutionRow& row = chosen->rows[c];
      // Rows are matched by SSRC alone, because the chosen size may be smaller than the one asked
      // for. The answer then reports the size and rate that will be sent.
      if (row.ssrc != req.ssrc) {
        continue;
      }
      // The chosen table may date from before the present limit. A 1920-wide row under a limit of
      // 1280 is passed over, and the watcher sees status 1 unless another row of that SSRC fits.
      if (m_maxSendWidth != 0 && row.width > m_maxSendWidth) {
        MEDIA_LOG(kLogWarning,
                  "[svcwatch-rsp]ResolutionLimited No.[%u]: ulSsrc[0x%0x] usBandWidth[%u], "
                  "maxSendResolutionWidth[%u]",
                  c, row.ssrc, row.bandwidth, m_maxSendWidth);
        continue;
      }
      answer.resolutionClass = row.resolutionClass;
      answer.protocol = row.protocol;
      answer.ssrc = row.ssrc;
      answer.height = row.height;
      answer.width = row.width;
      answer.bandwidth = row.bandwidth;
      answer.frameRate = row.frameRate;
      answer.streamId = row.streamId;
      answer.ltrfEnabled = row.ltrfEnabled;
      // A layer that ended up with no bandwidth is reported like one that was not chosen.
      answer.status = row.bandwidth == 0 ? 1 : 0;
      break;
    }
    MEDIA_LOG(kLogInfo,
              "[svcwatch-rsp]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u], usStatus[%u], "
              "enProtocolType[%u], streamId[%llu], bEnableLtrf[%d]",
              i, answer.ssrc, answer.width, answer.height, answer.bandwidth, answer.status,
              answer.protocol, static_cast<unsigned long long>(answer.streamId),
              static_cast<int32_t>(answer.ltrfEnabled));
    Append(&response.table, answer);
  }
  m_outbox.Post(kStrategyCbWatchResponse, 0, 0, &response, sizeof(response));
}

// ---- layer choice ----

uint16_t CRTCSvcStrategyUp::SvcStrategyGetLimitMaxSendResolution() {
  uint16_t width = m_cameraWidthLimit;
  if (width != 0) {
    MEDIA_LOG(kLogInfo, "[CameraCapability] width %d!", width);
  }
  // The smaller non-zero limit wins: camera 1280 and CPU 640 give 640, camera 0 and CPU 640 give
  // 640, and two zeros give 0, meaning unlimited.
  if (m_cpuLevelWidth != 0 && (width == 0 || m_cpuLevelWidth < width)) {
    width = m_cpuLevelWidth;
  }
  MEDIA_LOG(kLogInfo, "[DevicePerformance] limit width %d!", 0);
  // SvcStrategyGetCombinedResolutionTable and SvcStrategyRspUpStream read this member instead of
  // merging the limits again, so this method has to run first in a choice.
  m_maxSendWidth = width;
  MEDIA_LOG(kLogInfo, "MaxSendResolutionWidth %d!", width);
  return width;
}

// Serves the rows that name a bandwidth. The first data-rate row whose minimum rate and width both
// fit is taken, so the table must list larger sizes first. If 1080p needs at least 1500 and 720p
// at least 700, a row asking for 800 gets 720p.
void CRTCSvcStrategyUp::SvcStrategyGetResolutionTableByBandwidth(const DatarateTable& dr,
                                                                 const SvcResolutionTable& request,
                                                                 SvcResolutionTable* out) {
  *out = SvcResolutionTable{};
  // Fetched ahead of the empty-table check because the call also refreshes m_maxSendWidth for the
  // later steps.
  const uint16_t maxWidth = SvcStrategyGetLimitMaxSendResolution();
  if (dr.count == 0) {
    MEDIA_LOG(kLogError, "svc resolution config table is not set!");
    return;
  }
  for (uint32_t i = 0; i < request.rowCount; ++i) {
    const SvcResolutionRow& req = request.rows[i];
    if (req.bandwidth == 0) {
      continue;
    }
    for (uint32_t d = 0; d < dr.count; ++d) {
      const SvcDatarateRow& row = dr.rows[d];
      const uint16_t minRate =
          SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &row, false);
      MEDIA_LOG(kLogDebug,
                "usTmpBandwidth: %u. usMinBandwidth: %u. width: %u. maxWidth: %u, tableNum: %u",
                req.bandwidth, minRate, row.width, maxWidth, dr.count);
      if (minRate <= req.bandwidth && (maxWidth == 0 || row.width <= maxWidth)) {
        SvcResolutionRow chosen = req;
        SvcStrategyConvertConfigTableRowToRawTableRow(dr.pFrameType, &req, &row, &chosen);
        // The conversion may bring in a rate above what the watcher asked for; the asked rate
        // stays the ceiling.
        chosen.bandwidth = std::min(req.bandwidth, chosen.bandwidth);
        Append(out, chosen);
        break;
      }
    }
  }
  LogTable(
      "SvcStrategyGetResolutionTableByBandwidth:ssrc:1, w:2, h:3, bandwidth:4, streamId:5 "
      "bEnableLtrf:6, ",
      *out);
}

// Serves the rows without a bandwidth, which are matched by size instead, and puts the result in
// front of the rows already chosen by bandwidth.
void CRTCSvcStrategyUp::SvcStrategyGetCombinedResolutionTable(const DatarateTable& dr,
                                                              const SvcResolutionTable& request,
                                                              const SvcResolutionTable& byBandwidth,
                                                              SvcResolutionTable* out) {
  const bool adjust = m_adjustResolution == 1;
  SvcResolutionTable mapped{};
  for (uint32_t i = 0; i < request.rowCount; ++i) {
    const SvcResolutionRow& req = request.rows[i];
    if (req.bandwidth != 0) {
      continue;
    }
    const SvcDatarateRow* found = nullptr;
    for (uint32_t d = 0; d < dr.count; ++d) {
      const SvcDatarateRow& row = dr.rows[d];
      // Taking the first row that is neither wider than the limit nor than the request gives the
      // largest usable size, again provided the table runs from large to small.
      if ((m_maxSendWidth != 0 && row.width > m_maxSendWidth) || row.width > req.width) {
        continue;
      }
      if (adjust && req.requestedClass != kSvcResolutionAny &&
          row.resolutionClass != req.requestedClass) {
        MEDIA_LOG(kLogDebug, "duplicate resolution. type: %d",
                  static_cast<int32_t>(row.resolutionClass));
        continue;
      }
      found = &row;
      break;
    }
    if (found == nullptr) {
      continue;
    }
    // A row that had to shrink is dropped when the smaller size was itself requested. With a limit
    // of 1280, requests for 1920x1080 and 1280x720 would both become 720p; only the second is
    // kept, under its own SSRC.
    if (found->width < req.width) {
      bool exactRequested = false;
      for (uint32_t j = 0; j < request.rowCount; ++j) {
        exactRequested = exactRequested || (request.rows[j].width == found->width &&
                                            request.rows[j].height == found->height);
      }
      if (exactRequested) {
        continue;
      }
    }
    bool duplicate = false;
    for (uint32_t m = 0; m < mapped.rowCount; ++m) {
      // Two requests may still shrink to the same size; the first one keeps it. With resolution
      // adjustment on, the same size may stand once per requested class, so the classes have to
      // match as well.
      const SvcResolutionRow& prev = mapped.rows[m];
      if (prev.width == found->width && prev.height == found->height &&
          (!adjust || req.requestedClass == kSvcResolutionAny ||
           prev.requestedClass == req.requestedClass)) {
        duplicate = true;
      }
    }
    if (duplicate) {
      continue;
    }
    SvcResolutionRow row = req;
    SvcStrategyConvertConfigTableRowToRawTableRow(dr.pFrameType, &req, found, &row);
    Append(&mapped, row);
  }
  SortByHeightDesc(&mapped, adjust);
  SvcResolutionTable byBw = byBandwidth;
  SortByHeightDesc(&byBw, false);
  *out = mapped;
  // The rows chosen by bandwidth follow as a second sorted run. The combined table as a whole is
  // not in height order, which is why the next step searches for its smallest row.
  for (uint32_t i = 0; i < byBw.rowCount; ++i) {
    Append(out, byBw.rows[i]);
  }
  LogTable(
      "SvcStrategyGetCombinedResolutionTable:ssrc:1, w:2, h:3, usFrameRate:4, bandwidth:5, "
      "streamId:6 bEnableLtrf:7, ",
      *out);
}

// Spreads the layers over the resolution classes. The smallest row is placed first; each other row
// then takes its own class if that is free, or may be moved one class down when another SSRC
// already holds the class at the same or a greater height.
void CRTCSvcStrategyUp::SvcStrategyGetDestResolutionTable(const DatarateTable& dr,
                                                          const SvcResolutionTable& in,
                                                          SvcResolutionTable* out) {
  *out = SvcResolutionTable{};
  if (in.rowCount == 0) {
    return;
  }
  uint32_t smallest = 0;
  for (uint32_t i = 1; i < in.rowCount; ++i) {
    if (in.rows[i].height < in.rows[smallest].height) {
      smallest = i;
    }
  }
  const SvcResolutionRow& first = in.rows[smallest];
  for (uint32_t d = 0; d < dr.count; ++d) {
    const SvcDatarateRow& row = dr.rows[d];
    if (row.height > first.height) {
      continue;
    }
    if (m_adjustResolution == 1 && first.requestedClass != kSvcResolutionAny &&
        row.resolutionClass != first.requestedClass) {
      continue;
    }
    SvcResolutionRow placed = first;
    SvcStrategyConvertConfigTableRowToRawTableRow(dr.pFrameType, &first, &row, &placed);
    // The conversion may have replaced the rate, so the one decided earlier is put back.
    placed.bandwidth = first.bandwidth;
    Append(out, placed);
    break;
  }
  if (out->rowCount == 0) {
    // No data-rate row is low enough: the smallest layer is sent as asked.
    Append(out, first);
  }

  for (uint32_t i = 0; i < in.rowCount; ++i) {
    const SvcResolutionRow& row = in.rows[i];
    bool classPresent = false;
    bool classAtLeastAsTall = false;
    bool ssrcPresent = false;
    for (uint32_t d = 0; d < out->rowCount; ++d) {
      const SvcResolutionRow& dest = out->rows[d];
      ssrcPresent = ssrcPresent || dest.ssrc == row.ssrc;
      if (dest.resolutionClass == row.resolutionClass) {
        classPresent = true;
        classAtLeastAsTall = classAtLeastAsTall || dest.height >= row.height;
      }
    }
    if (!classPresent) {
      Append(out, row);
      continue;
    }
    if (!classAtLeastAsTall || ssrcPresent || row.resolutionClass == 0) {
      continue;
    }
    // Suppose class 3 is taken by another SSRC. The row then aims at class 2: if a layer is
    // already there, that layer only has its rate lowered to the smaller of the two and no layer
    // is added, otherwise the row itself moves to class 2. Class 0 has nothing below it and was
    // skipped above.
    const uint32_t lower = row.resolutionClass - 1;
    const SvcDatarateRow* lowerRow = nullptr;
    for (uint32_t d = 0; d < dr.count && lowerRow == nullptr; ++d) {
      if (dr.rows[d].resolutionClass == lower && dr.rows[d].width != 0) {
        lowerRow = &dr.rows[d];
      }
    }
    if (lowerRow == nullptr) {
      continue;
    }
    bool merged = false;
    for (uint32_t d = 0; d < out->rowCount; ++d) {
      SvcResolutionRow& dest = out->rows[d];
      if (dest.resolutionClass == lower) {
        dest.bandwidth = std::min(dest.bandwidth, row.bandwidth);
        merged = true;
        break;
      }
    }
    if (!merged) {
      SvcResolutionRow moved = row;
      SvcStrategyConvertConfigTableRowToRawTableRow(dr.pFrameType, &row, lowerRow, &moved);
      moved.bandwidth = std::min(moved.bandwidth, row.bandwidth);
      Append(out, moved);
    }
  }
  // The next two steps need descending heights: one walks the layers from the largest down, the
  // other reads the following layer's height as a lower bound.
  SortByHeightDesc(out, false);
  for (uint32_t i = 0; i < out->rowCount; ++i) {
    const SvcResolutionRow& r = out->rows[i];
    MEDIA_LOG(kLogInfo,
              "SvcStrategyGetDestResolutionTable:ssrc:%u, w:%u, h:%u, usFrameRate:%u, "
              "bandwidth:%u, streamId:%llu bEnableLtrf:%d bForceUpdateStream:%d",
              r.ssrc, r.width, r.height, r.frameRate, r.bandwidth,
              static_cast<unsigned long long>(r.streamId), static_cast<int32_t>(r.ltrfEnabled),
              static_cast<int32_t>(r.forceUpdate));
  }
}

// Enforces the negotiated encode bandwidth. The layers at or above the size it allows are folded
// into one layer of exactly that size, and the smaller ones stay as they are. A bandwidth of 0
// means no limit is known and changes nothing.
void CRTCSvcStrategyUp::SvcStrategyAdjustChoicedResolutionByBandwidth(const DatarateTable& dr,
                                                                      SvcResolutionTable* table) {
  MEDIA_LOG(kLogInfo,
            "limit max encoder reolution by nego encode bandwidth(%u), PFrameType(%d, 0:single P, "
            "1: big_little_P, 2:Ref_P)",
            dr.encodeBandwidth, static_cast<int32_t>(dr.pFrameType));
  if (dr.encodeBandwidth == 0) {
    MEDIA_LOG(kLogWarning, "video bandwidth is 0");
    return;
  }
  if (table->rowCount == 0) {
    return;
  }
  // Trailing all-zero rows pad a table; they are no resolution to limit to.
  SvcDatarateRow limit{};
  limit.resolutionClass = kSvcResolutionAny;
  for (uint32_t d = 0; d < dr.count; ++d) {
    if (dr.rows[d].width != 0 && dr.rows[d].bandwidthThreshold <= dr.encodeBandwidth) {
      limit = dr.rows[d];
      break;
    }
  }
  const bool adjust = m_adjustResolution == 1;
  if (adjust) {
    const SvcResolutionRow& head = table->rows[0];
    // With resolution adjustment, a single top layer of a specific class that already has the
    // limit width needs no folding and keeps its own rate. A second layer of that width sends the
    // table through the loop below.
    const bool secondSameWidth = table->rowCount > 1 && table->rows[1].width == limit.width;
    if (head.requestedClass != kSvcResolutionAny && head.width == limit.width && !secondSameWidth) {
      return;
    }
  }
  uint32_t lead = 0;
  // With layers 1920, 1280 and 640 wide and a limit of 1280, `lead` ends at 2: the first two
  // become one layer and the 640 one is copied.
  while (lead < table->rowCount && table->rows[lead].width >= limit.width) {
    // With resolution adjustment, two layers of the same width are separate classes. For widths
    // 1280 and 1280 under a limit of 1280 the walk stops after the first, so the second survives;
    // two layers of 1920 would both be folded.
    if (adjust && lead > 0 && table->rows[lead].width == table->rows[lead - 1].width &&
        table->rows[lead].width <= limit.width) {
      break;
    }
    ++lead;
  }
  if (lead > 0) {
    // The fold continues the smallest of the absorbed layers, so that one's SSRC and stream id
    // live on, while size, class, frame rate and maximum rate come from the limit row.
    SvcResolutionRow collapsed = table->rows[lead - 1];
    collapsed.width = limit.width;
    collapsed.height = limit.height;
    collapsed.resolutionClass = limit.resolutionClass;
    collapsed.frameRate = limit.frameRate;
    collapsed.bandwidth = SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &limit, true);
    SvcResolutionTable result{};
    Append(&result, collapsed);
    for (uint32_t i = lead; i < table->rowCount; ++i) {
      Append(&result, table->rows[i]);
    }
    *table = result;
  }
  for (uint32_t i = 0; i < table->rowCount; ++i) {
    const SvcResolutionRow& r = table->rows[i];
    MEDIA_LOG(kLogInfo,
              "SvcStrategyAdjustChoicedResolutionByBandwidth:ssrc:%u, w:%u, h:%u, usFrameRate:%u, "
              "bandwidth:%u, streamId:%llu bEnableLtrf:%d bForceUpdateStream:%d",
              r.ssrc, r.width, r.height, r.frameRate, r.bandwidth,
              static_cast<unsigned long long>(r.streamId), static_cast<int32_t>(r.ltrfEnabled),
              static_cast<int32_t>(r.forceUpdate));
  }
}

// Builds the record for the encoder side: one entry per chosen layer, each with the data-rate
// steps the layer may move through. It expects the layers in descending height, so it has to run
// before the kept hybrid layer is appended.
void CRTCSvcStrategyUp::SvcStrategyGetMediaSvcResolutionTable(const DatarateTable& dr,
                                                              const SvcResolutionTable& chosen,
                                                              MediaSvcResolutionTable* media) {
  StrategyParamsView view{};
  view.tableType = kSvcTableTypeCount;
  if (m_svcStrategyParams != nullptr) {
    m_svcStrategyParams->StrategyParamsGetParams(&view);
  }
  *media = MediaSvcResolutionTable{};
  media->ssrcStart = view.ssrcStart;
  media->ssrcEnd = view.ssrcEnd;
  media->adjustResolution = m_adjustResolution;
  const uint32_t cap = dr.encodeBandwidth;
  auto capped = [cap](uint16_t v) -> uint16_t {
    // A cap of 0 leaves the rate alone. The narrowing cast loses nothing, since it is reached only
    // when the cap is below a 16-bit value.
    return (cap != 0 && v > cap) ? static_cast<uint16_t>(cap) : v;
  };
  media->layerCount = std::min(chosen.rowCount, kSvcMaxResolutionRows);
  for (uint32_t i = 0; i < media->layerCount; ++i) {
    const SvcResolutionRow& row = chosen.rows[i];
    MediaSvcLayer& layer = media->layers[i];
    layer.resolutionClass = row.resolutionClass;
    layer.protocol = row.protocol;
    layer.ssrc = row.ssrc;
    layer.height = row.height;
    layer.width = row.width;
    layer.bandwidth = capped(row.bandwidth);
    layer.frameRate = row.frameRate;
    layer.streamId = row.streamId;
    layer.ltrfEnabled = row.ltrfEnabled;
    layer.forceUpdate = row.forceUpdate;
    const uint16_t nextHeight = i + 1 < media->layerCount ? chosen.rows[i + 1].height : 0;
    for (uint32_t d = 0; d < dr.count && layer.stepCount < kSvcMaxDatarateSteps; ++d) {
      const SvcDatarateRow& step = dr.rows[d];
      bool take;
      if (m_adjustResolution == 1) {
        take = step.height == row.height && (row.requestedClass == kSvcResolutionAny ||
                                             step.resolutionClass == row.requestedClass);
      } else if (row.height == 120 || row.height == 90) {
        take = step.height == row.height;
      } else {
        // A layer owns the steps from its own height down to just above the next layer, so no step
        // belongs to two layers. With layers 1080 and 360 and table heights 1080, 720, 540, 360
        // and 180, the first gets 1080, 720 and 540 and the second 360 and 180.
        take = step.height >= 180 && step.height <= row.height && step.height > nextHeight;
      }
      if (!take) {
        continue;
      }
      MediaSvcDatarateStep& s = layer.steps[layer.stepCount++];
      s.height = step.height;
      s.width = step.width;
      s.minFrameRate = step.minFrameRate;
      s.frameRate = step.frameRate;
      s.maxBitrate = capped(SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &step, true));
      s.minBitrate = capped(SvcStrategyGetMaxOrMinDataRateByFrameType(dr.pFrameType, &step, false));
      // These layers have one fixed size, so the first matching step is enough.
      if (m_adjustResolution == 1 || row.height == 120 || row.height == 90) {
        break;
      }
    }
  }
}

// Compares the step sizes with those of the last choice. Rates and frame rates are not looked at,
// so a change in them alone does not make the layers go out again.
bool CRTCSvcStrategyUp::CorrespondingTableChanged(const MediaSvcResolutionTable& media) {
  if (media.layerCount != m_corresponding.layerCount) {
    return true;
  }
  for (uint32_t i = 0; i < media.layerCount; ++i) {
    if (media.layers[i].stepCount != m_corresponding.stepCount[i]) {
      return true;
    }
    for (uint32_t s = 0; s < media.layers[i].stepCount; ++s) {
      if (media.layers[i].steps[s].height != m_corresponding.stepHeight[i][s] ||
          media.layers[i].steps[s].width != m_corresponding.stepWidth[i][s]) {
        return true;
      }
    }
  }
  return false;
}

// Keeps just the counts and sizes that CorrespondingTableChanged reads, as the reference for the
// next choice.
void CRTCSvcStrategyUp::SaveCorrespondingTable(const MediaSvcResolutionTable& media) {
  m_corresponding = CorrespondingTable{};
  m_corresponding.layerCount = media.layerCount;
  for (uint32_t i = 0; i < media.layerCount; ++i) {
    m_corresponding.stepCount[i] = media.layers[i].stepCount;
    for (uint32_t s = 0; s < media.layers[i].stepCount; ++s) {
      m_corresponding.stepHeight[i][s] = media.layers[i].steps[s].height;
      m_corresponding.stepWidth[i][s] = media.layers[i].steps[s].width;
    }
  }
}

// The whole choice in order: rows with a bandwidth, rows without one, spreading over the classes,
// the encode bandwidth limit, then the encoder record and the bandwidth division. Each step works
// on the previous one's table, and the caller's request is not modified.
uint32_t CRTCSvcStrategyUp::SvcStrategyOnChosingResolutionReq(const SvcResolutionTable* request,
                                                              SvcResolutionTable* chosen,
                                                              MediaSvcResolutionTable* media) {
  if (request == nullptr || chosen == nullptr || media == nullptr) {
    MEDIA_LOG(kLogError, "pstSvcResolutionTableReq or pstDstRsluTable or mediaTable is null!");
    return 1;
  }
  SvcResolutionTable req = *request;
  req.rowCount = std::min(req.rowCount, kSvcMaxResolutionRows);
  for (uint32_t i = 0; i < req.rowCount; ++i) {
    SvcResolutionRow& r = req.rows[i];
    // Portrait sizes are turned to landscape, 720x1280 into 1280x720, because the steps below
    // compare widths with the table and the send limit.
    if (r.width < r.height) {
      std::swap(r.width, r.height);
    }
  }
  DatarateTable dr{};
  ReadTable(&dr);
  SvcResolutionTable byBandwidth{};
  SvcStrategyGetResolutionTableByBandwidth(dr, req, &byBandwidth);
  SvcResolutionTable combined{};
  SvcStrategyGetCombinedResolutionTable(dr, req, byBandwidth, &combined);
  // Having nothing to send is a valid result, not an error: both outputs are emptied and the
  // answer is 0, so the caller can still post an empty layer set and a response.
  if (combined.rowCount == 0) {
    MEDIA_LOG(kLogWarning, "no resolution table available!");
    *chosen = SvcResolutionTable{};
    *media = MediaSvcResolutionTable{};
    return 0;
  }
  SvcResolutionTable dest{};
  SvcStrategyGetDestResolutionTable(dr, combined, &dest);
  SvcStrategyAdjustChoicedResolutionByBandwidth(dr, &dest);
  // Even in an H.265 watch the 90-high layer is sent as H.264. This comes before the encoder
  // record is built, so both tables name the same protocol.
  if (m_recvWatchProtocolType == kSvcWatchH265Only) {
    for (uint32_t i = 0; i < dest.rowCount; ++i) {
      if (dest.rows[i].protocol == kSvcProtocolH265 && dest.rows[i].height == 90) {
        MEDIA_LOG(kLogInfo, "H265 90P convert to H264 90P !");
        dest.rows[i].protocol = kSvcProtocolH264;
      }
    }
  }
  // Applied before the encoder record is built, because the record copies the frame rate of each
  // layer. The steps inside it still carry the frame rates of the data-rate table.
  if (WujGetGlobalInt32CfgWithDefVal(kCfgCapFrameRate, 0) == 1) {
    for (uint32_t i = 0; i < dest.rowCount; ++i) {
      dest.rows[i].frameRate = kCappedFrameRate;
    }
  }
  SvcStrategyGetMediaSvcResolutionTable(dr, dest, media);
  if (m_recvWatchProtocolType == kSvcWatchHybrid &&
      SvcStrategyJudgeRecvWatchProtocolH265Alone(req, &dest, media)) {
    *chosen = dest;
    return 0;
  }
  // The division is handed the chosen rows only. The layer rates in `media` were copied before it,
  // so the two tables can show different rates for the same layer.
  SvcStrategySetResolutionBandwidth(&dest);
  *chosen = dest;
  return 0;
}

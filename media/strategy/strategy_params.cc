/*
 * Stores the channel parameters and resolves a table type to its data-rate rows. The constructor
 * points the ten directory entries at the built-in tables, SetTableLocked redirects one entry to
 * the single caller table, and StrategyParamsGetParams hands out the values and the row pointer.
 * The setters and the getter hold m_lock, a plain mutex, so code that already holds it must call
 * SetTableLocked and not the public table setter. The two free functions at the end use no shared
 * state.
 */
#include "media/strategy/strategy_params.h"

#include <cstdint>

#include "media/common/media_log.h"
#include "support/securec/securec.h"

namespace {

// Fields: class, threshold, height, width, min fps, fps, single-P min/max,
// big-little-P min/max, reference-P min/max, reserved.
#define ROW(cls, thr, h, w, minfps, fps, blmin, blmax) \
  { cls, thr, h, w, minfps, fps, 0, 0, blmin, blmax, 0, 0, 0 }
// Pads a table to its fixed size. The row counts in the directory include these rows, so whoever
// walks a table meets rows with zero in each field.
#define EMPTY_ROW \
  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }

// H.264 with a hardware or a software encoder, and the fallback for H.265.
const SvcDatarateRow kH264Rows[8] = {
    ROW(3, 1856, 720, 1280, 19, 20, 800, 1638),
    ROW(3, 1216, 540, 960, 19, 20, 468, 918),
    ROW(2, 960, 360, 640, 19, 20, 256, 640),
    ROW(2, 704, 270, 480, 19, 20, 195, 293),
    ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),
    EMPTY_ROW,
    EMPTY_ROW,
};

// H.265 with a hardware encoder; construction copies it into the parameters.
const SvcDatarateRow kH265HardwareRows[6] = {
    ROW(3, 700, 720, 1280, 19, 20, 480, 1200), ROW(2, 400, 360, 640, 19, 20, 250, 524),
    ROW(2, 300, 270, 480, 19, 20, 140, 293),   ROW(1, 210, 180, 320, 19, 20, 130, 160),
    ROW(0, 64, 90, 160, 12, 15, 64, 130),      EMPTY_ROW,
};

// Defaults of the types this platform's table choice never selects; they keep
// the shape of the selectable tables so a caller choosing them gets sane rows.
const SvcDatarateRow kDefaultRows8[8] = {
    ROW(3, 1856, 720, 1280, 19, 20, 800, 1638),
    ROW(3, 1216, 540, 960, 19, 20, 468, 918),
    ROW(2, 960, 360, 640, 19, 20, 256, 640),
    ROW(2, 704, 270, 480, 19, 20, 195, 293),
    ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),
    EMPTY_ROW,
    EMPTY_ROW,
};
// Eight filled rows and four empty ones make up the 12 the directory states.
const SvcDatarateRow kDefaultRows1080p12[12] = {
    ROW(4, 3072, 1080, 1920, 19, 20, 1500, 2800),
    ROW(4, 2496, 900, 1600, 19, 20, 1200, 2200),
    ROW(3, 1856, 720, 1280, 19, 20, 800, 1638),
    ROW(3, 1216, 540, 960, 19, 20, 468, 918),
    ROW(2, 960, 360, 640, 19, 20, 256, 640),
    ROW(2, 704, 270, 480, 19, 20, 195, 293),
    ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),
    EMPTY_ROW,
    EMPTY_ROW,
    EMPTY_ROW,
    EMPTY_ROW,
};
const SvcDatarateRow kDefaultRows1080p6[6] = {
    ROW(4, 3072, 1080, 1920, 19, 20, 1500, 2800), ROW(3, 1856, 720, 1280, 19, 20, 800, 1638),
    ROW(2, 960, 360, 640, 19, 20, 256, 640),      ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),          EMPTY_ROW,
};
const SvcDatarateRow kDefaultRows4[4] = {
    ROW(2, 960, 360, 640, 19, 20, 256, 640),
    ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),
    EMPTY_ROW,
};
const SvcDatarateRow kDefaultRows6[6] = {
    ROW(3, 1856, 720, 1280, 19, 20, 800, 1638),
    ROW(2, 960, 360, 640, 19, 20, 256, 640),
    ROW(1, 448, 180, 320, 19, 20, 160, 195),
    ROW(0, 64, 90, 160, 10, 15, 64, 90),
    EMPTY_ROW,
    EMPTY_ROW,
};

#undef ROW
#undef EMPTY_ROW

struct BuiltInEntry {
  uint32_t rowCount;
  const SvcDatarateRow* rows;  // null: the parameters' own H.265 rows
};

// Indexed by table type, so the order matters: 6 and 8 give the H.264 rows, 7 the H.265 rows. Each
// count must match the length of the array beside it, since a reader gets only a pointer and this
// count.
const BuiltInEntry kBuiltInDirectory[kSvcTableTypeCount] = {
    {8, kDefaultRows8},      {12, kDefaultRows1080p12}, {8, kDefaultRows8}, {4, kDefaultRows4},
    {6, kDefaultRows1080p6}, {6, kDefaultRows6},        {8, kH264Rows},     {6, nullptr},
    {8, kH264Rows},          {8, kDefaultRows8},
};

}  // namespace

CRTCSvcStrategyParams::CRTCSvcStrategyParams() {
  MEDIA_LOG(kLogInfo, "ios strategy params");
  // The results of both calls are summed and checked at the end, so a failure is logged and the
  // remaining fields are still set.
  int32_t ret = memcpy_s(m_h265HardwareRows, sizeof(m_h265HardwareRows), kH265HardwareRows,
                         sizeof(kH265HardwareRows));
  ret += memset_s(m_callerTable, sizeof(m_callerTable), 0, sizeof(m_callerTable));
  m_encodeBandwidth = kSvcDefaultBandwidth;
  m_bweBandwidth = kSvcDefaultBandwidth;
  m_strategyType = 0;
  m_pFrameType = kPFrameBigLittle;
  for (uint32_t type = 0; type < kSvcTableTypeCount; ++type) {
    const BuiltInEntry& entry = kBuiltInDirectory[type];
    // The null entry, type 7, resolves to this object's own array. The directory therefore holds a
    // pointer into the object, and a member-wise copy would point back into its source.
    m_directory[type] = {type, entry.rowCount,
                         entry.rows != nullptr ? entry.rows : m_h265HardwareRows};
  }
  if (ret != 0) {
    MEDIA_LOG(kLogError, "secure error %d", ret);
  }
}

uint32_t CRTCSvcStrategyParams::StrategyParamsSetParams(const StrategyParamsRecord* record) {
  if (record == nullptr) {
    return 1;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  MEDIA_LOG(kLogInfo,
            "[stragyparams]encode bandwidth:%u, bwe bandwidth:%u, ssrc-start:%u, ssrc-end:%u, "
            "frametype:%u",
            record->encodeBandwidth, record->bweBandwidth, record->ssrcStart, record->ssrcEnd,
            record->pFrameType);
  if (record->encodeBandwidth != 0) {
    m_encodeBandwidth = record->encodeBandwidth;
  }
  if (record->bweBandwidth != 0) {
    m_bweBandwidth = record->bweBandwidth;
  }
  // Unlike the bandwidths, these three are stored as given, zeros included, so a record must carry
  // them each time.
  m_ssrcStart = record->ssrcStart;
  m_ssrcEnd = record->ssrcEnd;
  m_pFrameType = record->pFrameType;
  // An empty descriptor leaves the directory alone. A table that is refused is logged, and the
  // answer stays 0.
  if (record->datarateTable.rowCount != 0 && record->datarateTable.rows != nullptr) {
    SetTableLocked(&record->datarateTable);
  }
  return 0;
}

uint32_t CRTCSvcStrategyParams::StrategyParamsSetSvcResolutionTable(
    const SvcDatarateTableDesc* desc) {
  std::lock_guard<std::mutex> hold(m_lock);
  return SetTableLocked(desc);
}

// Runs with m_lock held by the caller. The rows are copied, so the descriptor's array need not
// outlive the call.
uint32_t CRTCSvcStrategyParams::SetTableLocked(const SvcDatarateTableDesc* desc) {
  if (desc == nullptr || desc->rows == nullptr) {
    MEDIA_LOG(kLogError, "param is error!");
    return 1;
  }
  // Checked because the type indexes m_directory below.
  if (desc->tableType >= kSvcTableTypeCount) {
    MEDIA_LOG(kLogError, "invalid table type!");
    return 1;
  }
  // Also bounds the byte count of the copy: 12 rows of 28 bytes are 336, the size of
  // m_callerTable.
  if (desc->rowCount > kSvcCallerTableRows) {
    MEDIA_LOG(kLogError, "size overflow!");
    return 1;
  }
  if (memcpy_s(m_callerTable, sizeof(m_callerTable), desc->rows,
               desc->rowCount * sizeof(SvcDatarateRow)) != 0) {
    MEDIA_LOG(kLogError, "param is error!");
    return 1;
  }
  m_directory[desc->tableType].rowCount = desc->rowCount;
  m_directory[desc->tableType].rows = m_callerTable;
  MEDIA_LOG(kLogInfo, "Config Svc Resolution table ok, size:%u tblType[%u]", desc->rowCount,
            desc->tableType);
  return 0;
}

uint32_t CRTCSvcStrategyParams::StrategyParamsGetParams(StrategyParamsView* view) const {
  if (view == nullptr) {
    return 1;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  view->encodeBandwidth = m_encodeBandwidth != 0 ? m_encodeBandwidth : kSvcDefaultBandwidth;
  view->bweBandwidth = m_bweBandwidth != 0 ? m_bweBandwidth : kSvcDefaultBandwidth;
  view->strategyType = m_strategyType;
  view->pFrameType = m_pFrameType;
  view->ssrcStart = m_ssrcStart;
  // The end starts out as 0; read as the highest SSRC, it leaves the range open upward until one
  // is set.
  view->ssrcEnd = m_ssrcEnd != 0 ? m_ssrcEnd : 0xFFFFFFFFu;
  // Type 7, for example, gives 6 rows unless a caller table has replaced them. For type 10 both
  // fields keep what the caller put there, so initialise them first.
  if (view->tableType < kSvcTableTypeCount) {
    view->rowCount = m_directory[view->tableType].rowCount;
    view->rows = m_directory[view->tableType].rows;
  }
  return 0;
}

uint16_t SvcStrategyGetMaxOrMinDataRateByFrameType(uint32_t pFrameType, const SvcDatarateRow* row,
                                                   bool wantMax) {
  if (row == nullptr) {
    MEDIA_LOG(kLogError, "pstConfigRow is null");
    return 1;
  }
  // With the 720p H.264 row, big-little answers 1638 for the maximum and 800 for the minimum. The
  // built-in rows fill only the big-little range, so the other two known types read 0 from them.
  switch (pFrameType) {
    case kPFrameSingle:
      return wantMax ? row->singlePMax : row->singlePMin;
    case kPFrameBigLittle:
      return wantMax ? row->bigLittlePMax : row->bigLittlePMin;
    case kPFrameReference:
      return wantMax ? row->refPMax : row->refPMin;
    default:
      MEDIA_LOG(kLogError, "invalid frame type:%d", static_cast<int32_t>(pFrameType));
      return 0;
  }
}

// `request` and `out` may be the same row, because each field taken from the request goes back to
// its own place. Example: a request for any class (5) placed on the 360p H.264 row with big-little
// P-frames becomes class 2, 640x360 at 20 fps with bandwidth 640, while requestedClass stays 5.
void SvcStrategyConvertConfigTableRowToRawTableRow(uint32_t pFrameType,
                                                   const SvcResolutionRow* request,
                                                   const SvcDatarateRow* datarate,
                                                   SvcResolutionRow* out) {
  if (request == nullptr || out == nullptr) {
    MEDIA_LOG(kLogError, "pstSrcRow(%u) or PstDestRow(%u) is null",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request) & 0xFFFF),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out) & 0xFFFF));
    return;
  }
  if (datarate == nullptr) {
    *out = *request;
    return;
  }
  out->resolutionClass = datarate->resolutionClass;
  out->height = datarate->height;
  out->width = datarate->width;
  out->frameRate = datarate->frameRate;
  out->bandwidth = SvcStrategyGetMaxOrMinDataRateByFrameType(pFrameType, datarate, true);
  out->protocol = request->protocol;
  out->ssrc = request->ssrc;
  out->requestedClass = request->requestedClass;
  out->streamId = request->streamId;
  out->ltrfEnabled = request->ltrfEnabled;
  out->forceUpdate = request->forceUpdate;
}

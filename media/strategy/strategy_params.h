// Channel parameters and data-rate tables of the send strategy.
//
// `CRTCSvcStrategyParams` keeps what the session sets about the video
// channel (encode and BWE bandwidth, SSRC range of the local layers, P-frame
// type) and a directory of ten data-rate tables, built-in ones and at most
// one table set by the caller. The send strategy (`CRTCSvcStrategyUp`) reads
// them through a parameter view. The flat helpers below read bit rates off a
// data-rate row and turn a requested layer into a chosen one.
//
// Not thread-safe on its own: the owning send strategy serialises access.
#ifndef MEDIA_STRATEGY_STRATEGY_PARAMS_H
#define MEDIA_STRATEGY_STRATEGY_PARAMS_H

#include <cstdint>
#include <mutex>

#include "media/strategy/strategy_types.h"

constexpr uint32_t kSvcTableTypeCount = 10;
constexpr uint32_t kSvcCallerTableRows = 12;
constexpr uint32_t kSvcDefaultBandwidth = 4096;
// Table types the table choice reaches.
constexpr uint32_t kSvcTableH264Hardware = 6;
constexpr uint32_t kSvcTableH265Hardware = 7;
constexpr uint32_t kSvcTableH264Software = 8;

// What the session passes when the video channel parameters are known. The
// session's record carries further fields ahead of the SSRC range that the
// strategy never reads; the session copies the read ones into this record.
struct StrategyParamsRecord {
  uint32_t encodeBandwidth;  // 0 keeps the stored value
  uint32_t bweBandwidth;     // 0 keeps the stored value
  uint32_t unused;
  uint32_t pFrameType;
  uint32_t ssrcStart;
  uint32_t ssrcEnd;
  SvcDatarateTableDesc datarateTable;  // ignored when empty
  uint32_t startDetect;                // 1 starts the bandwidth detection
};

// What `StrategyParamsGetParams` fills; `tableType` is the input.
struct StrategyParamsView {
  uint32_t encodeBandwidth;  // 4096 when stored as 0
  uint32_t bweBandwidth;     // 4096 when stored as 0
  uint32_t strategyType;
  uint32_t pFrameType;
  uint32_t ssrcStart;
  uint32_t ssrcEnd;  // 0xFFFFFFFF when stored as 0
  uint32_t tableType;
  uint32_t rowCount;           // untouched for a table type above 9
  const SvcDatarateRow* rows;  // points into the parameters; untouched likewise
};

class CRTCSvcStrategyParams {
 public:
  CRTCSvcStrategyParams();
  CRTCSvcStrategyParams(const CRTCSvcStrategyParams&) = delete;
  CRTCSvcStrategyParams& operator=(const CRTCSvcStrategyParams&) = delete;

  // Stores the channel parameters; a non-empty table descriptor also sets
  // that table. 1 for null, else 0.
  uint32_t StrategyParamsSetParams(const StrategyParamsRecord* record);
  // Copies up to 12 rows into the caller table and points the directory
  // entry of the descriptor's type at it. 1 for null descriptor or rows, a
  // type above 9 or 13 rows or more (nothing changes), else 0. There is one
  // caller table: a later table of another type overwrites the rows an
  // earlier type's entry points at.
  uint32_t StrategyParamsSetSvcResolutionTable(const SvcDatarateTableDesc* desc);
  // Fills the view. 1 for null, else 0.
  uint32_t StrategyParamsGetParams(StrategyParamsView* view) const;

 private:
  uint32_t SetTableLocked(const SvcDatarateTableDesc* desc);

  // A stream's open writes the parameters on the application's thread while
  // the up strategy reads them on another (a close's watch update, the
  // network's rate decisions): held over every write and read, nothing
  // called under it but the log.
  mutable std::mutex m_lock;
  struct TableEntry {
    uint32_t type;
    uint32_t rowCount;
    const SvcDatarateRow* rows;
  };

  uint32_t m_encodeBandwidth = 0;
  uint32_t m_bweBandwidth = 0;
  uint32_t m_strategyType = 0;
  uint32_t m_pFrameType = 0;
  uint32_t m_ssrcStart = 0;
  uint32_t m_ssrcEnd = 0;
  SvcDatarateRow m_callerTable[kSvcCallerTableRows];
  TableEntry m_directory[kSvcTableTypeCount];
  SvcDatarateRow m_h265HardwareRows[6];
};

// The maximum (`wantMax` true) or minimum bit rate of `row` for `pFrameType`.
// A null row answers 1, an unknown P-frame type 0; both are logged.
uint16_t SvcStrategyGetMaxOrMinDataRateByFrameType(uint32_t pFrameType, const SvcDatarateRow* row,
                                                   bool wantMax);

// Builds a chosen layer from a requested one placed on a data-rate row: the
// row gives class, height, width, frame rate and (as bandwidth) its maximum
// bit rate for `pFrameType`; the request gives protocol, SSRC, requested
// class, stream id and the LTRF and force-update flags. Status and the
// reserved fields of `out` are left as they were. Without a data-rate row the
// request is copied whole. Null `request` or `out`: logged, nothing written.
void SvcStrategyConvertConfigTableRowToRawTableRow(uint32_t pFrameType,
                                                   const SvcResolutionRow* request,
                                                   const SvcDatarateRow* datarate,
                                                   SvcResolutionRow* out);

#endif  // MEDIA_STRATEGY_STRATEGY_PARAMS_H

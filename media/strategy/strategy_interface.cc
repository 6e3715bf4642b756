/*
 * Checks each call for null arguments, for the parts it needs and, where it matters, for the SVC
 * type, then forwards it to the send strategy, the receive strategy or the bandwidth detection. A
 * TMMBR for the local video takes a detour: it enters the detection, which calls back into
 * RtcStrategyDetectBandwidth, and from there it reaches the send strategy. The type is read from
 * the send strategy's parameters on every check, so entries that depend on it follow the
 * parameters in force at that moment. The share state is remembered between calls, because ending
 * a share is handled differently for a local and a received one.
 */
#include "media/strategy/strategy_interface.h"

#include <new>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"

namespace {
}  // namespace

Strategy::Strategy(ISvcCodecCaps* caps, const BandwidthDetectHooks* detectHooks) {
  // A constructor has no result to return, so a failed allocation is logged and leaves a null
  // pointer, which the entries test before use.
  m_pStrategyBandwidthDetect = new (std::nothrow) CRTCStrategyBandWidthDetect(detectHooks);
  if (m_pStrategyBandwidthDetect == nullptr) {
    MEDIA_LOG(kLogError, "pStrategyBandwidthDetect is null");
  }
  m_pSvcStrategyDown = new (std::nothrow) SvcStrategyDown();
  if (m_pSvcStrategyDown == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyDown is null");
  }
  m_pSvcStrategyUp = new (std::nothrow) CRTCSvcStrategyUp(caps);
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
  }
  // Registered last, when the send strategy pointer has its final value, since the callback
  // forwards to it.
  if (m_pStrategyBandwidthDetect != nullptr) {
    m_pStrategyBandwidthDetect->StrategySetBandwidthDetectCb(this, RtcStrategyDetectBandwidth);
  }
}

Strategy::~Strategy() {
  // The detection first: its timer may still call into the send strategy.
  delete m_pStrategyBandwidthDetect;
  delete m_pSvcStrategyDown;
  delete m_pSvcStrategyUp;
}

// Uses the default arguments: no codec capabilities and the process timer facility.
Strategy* Strategy::Create() { return new (std::nothrow) Strategy(); }

void Strategy::Destroy(Strategy* strategy) { delete strategy; }

uint32_t Strategy::StrategyGetStragyType() {
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    // The failure value 1 differs from kStrategyTypeSvc, which is 0, so a failed lookup never
    // passes for SVC.
    return kStrategyErr;
  }
  StrategyParamsView view{};
  view.tableType = kSvcTableTypeCount;
  CRTCSvcStrategyParams* params = m_pSvcStrategyUp->Params();
  if (params == nullptr || params->StrategyParamsGetParams(&view) != 0) {
    MEDIA_LOG(kLogError, "get strategy params fail");
    return kStrategyErr;
  }
  return view.strategyType;
}

// True also proves that the send strategy and its parameters exist. StrategySetAllUpStream relies
// on this when it uses the send strategy without a null test of its own.
bool Strategy::IsSvc() { return StrategyGetStragyType() == kStrategyTypeSvc; }

uint32_t Strategy::Strategy_RegisterCallBack(void* user, StrategyCallbackFunc callback) {
  MEDIA_LOG(kLogInfo, "pfnCallBack(%u)", Low16(reinterpret_cast<const void*>(callback)));
  if (callback == nullptr) {
    MEDIA_LOG(kLogError, "pfnCallBack is null");
    return kStrategyErr;
  }
  // Both strategies get the callback or neither does; the answer is 0 in both cases. The type is
  // tested at this moment only, so a later change of type does not register anything.
  if (m_pSvcStrategyUp != nullptr && m_pSvcStrategyDown != nullptr && IsSvc()) {
    m_pSvcStrategyUp->SvcStrategyRegisterCallback(user, callback);
    m_pSvcStrategyDown->SvcStrategyRegisterCallback(user, callback);
  }
  return kStrategyOk;
}

uint32_t Strategy::StrategySetParams(const StrategyParamsRecord* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstStrategyParams is null");
    return kStrategyErr;
  }
  if (m_pStrategyBandwidthDetect == nullptr) {
    MEDIA_LOG(kLogError, "pStrategyBandwidthDetect is null");
    return kStrategyErr;
  }
  // Has to come before StartDetect, which takes its first estimate from the channel bandwidth when
  // no TMMBR has arrived yet.
  m_pStrategyBandwidthDetect->SetChannelBandwidth(params->encodeBandwidth);
  // Only the value 1 starts the detection; any other value leaves a running one alone.
  if (params->startDetect == 1) {
    m_pStrategyBandwidthDetect->StartDetect();
  }
  if (m_pSvcStrategyUp != nullptr && m_pSvcStrategyUp->Params() != nullptr) {
    m_pSvcStrategyUp->Params()->StrategyParamsSetParams(params);
  }
  // Two different limits come from one record: the encode bandwidth bounds the upward probing,
  // while this one goes to the receive side.
  if (m_pSvcStrategyDown != nullptr) {
    m_pSvcStrategyDown->SvcStrategySetVideoBandwidth(params->bweBandwidth);
  }
  return kStrategyOk;
}

uint32_t Strategy::StrategyGetParams(uint32_t protocol, MediaDatarateTable* out) {
  if (out == nullptr) {
    MEDIA_LOG(kLogError, "pstStrategyParams is false");
    return kStrategyErr;
  }
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    return kStrategyErr;
  }
  if (m_pSvcStrategyUp->Params() == nullptr) {
    MEDIA_LOG(kLogError, "StrategyParamsGetParams fail");
    return kStrategyErr;
  }
  if (m_pSvcStrategyUp->SvcStrategyGetExportedDatarateTable(protocol, out) != 0) {
    MEDIA_LOG(kLogError, "get tbl err");
    return kStrategyErr;
  }
  return kStrategyOk;
}

uint32_t Strategy::StrategySetDatarateTable(const SvcDatarateTableDesc* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "pstDatarateTbl is null");
    return kStrategyErr;
  }
  if (m_pSvcStrategyUp == nullptr || m_pSvcStrategyUp->Params() == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    return kStrategyErr;
  }
  // A table the parameters refuse (too many rows, unknown type) is not
  // stored, so the caller must not be told it was.
  return m_pSvcStrategyUp->Params()->StrategyParamsSetSvcResolutionTable(table) == 0 ? kStrategyOk
                                                                                     : kStrategyErr;
}

void Strategy::StrategySetCameraWidth(uint32_t width) {
  // The send strategy takes its width limit from the camera capability path
  // (StrategyJudgeUpdateSvcUpStream); the plain width is only noted.
  if (IsSvc()) {
    MEDIA_LOG(kLogInfo, "camera width: %u", width);
  }
}

// Answers a question rather than giving a result code: 0 means that no update is called for, which
// includes a missing send strategy and a type other than SVC.
uint32_t Strategy::StrategyJudgeUpdateSvcUpStream(uint32_t width) {
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    return 0;
  }
  return IsSvc() ? m_pSvcStrategyUp->SvcStrategyJudgeSvcUpStream(width) : 0;
}

uint32_t Strategy::StrategyUpdateSvcUpStream() {
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    return kStrategyErr;
  }
  // Here 1 is a failure, unlike in StrategyJudgeUpdateSvcUpStream, where 1 means that the width
  // changed.
  return IsSvc() ? m_pSvcStrategyUp->SvcStrategyUpdateUpStreamByCapability() : kStrategyErr;
}

uint32_t Strategy::StrategySetAllUpStream(const SvcWatchRequest* request) {
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "pstSvcReqTable is null");
    return kStrategyErr;
  }
  // The request itself is for the send strategy, but the detection is required as well because it
  // is paused or resumed below.
  if (m_pStrategyBandwidthDetect == nullptr) {
    MEDIA_LOG(kLogError, "pStrategyBandwidthDetect is null");
    return kStrategyErr;
  }
  if (!IsSvc()) {
    return kStrategyOk;
  }
  // Nobody watches the local video: probing would measure nothing.
  if (request->table.rowCount == 0) {
    m_pStrategyBandwidthDetect->PauseDetect();
  } else {
    // On a stopped detection this answers an error and changes nothing, which is a normal case, so
    // the result is not used. Otherwise the current estimate reaches the send strategy before the
    // new request does.
    m_pStrategyBandwidthDetect->ResumeDetect();
  }
  return m_pSvcStrategyUp->SvcStrategySetAllSvcUpStream(request);
}

uint32_t Strategy::StrategySetAllDownStream(StrategyDownStream* down) {
  if (down == nullptr) {
    MEDIA_LOG(kLogError, "pstSvcDownStream is null");
    return kStrategyErr;
  }
  // Nothing to do counts as success here, while the two TMMBR entries for the receive side answer
  // 1 in the same situation.
  if (m_pSvcStrategyDown == nullptr || !IsSvc()) {
    return kStrategyOk;
  }
  return m_pSvcStrategyDown->SvcStrategySetAllSvcDownStream(down->windows, down->windowCount,
                                                            down->adjustResolution);
}

void Strategy::StrategyUpdateDetectTmmbr(uint32_t tmmbr) {
  // The value is not handed to the send strategy directly. The detection reports it at once unless
  // it is probing; during probing its own estimate takes precedence.
  if (m_pStrategyBandwidthDetect != nullptr && IsSvc()) {
    m_pStrategyBandwidthDetect->UpdateDetectInfo(tmmbr);
  }
}

uint32_t Strategy::StrategyRedistributeDataTmmbr(uint32_t tmmbr) {
  if (m_pSvcStrategyDown == nullptr || !IsSvc()) {
    return kStrategyErr;
  }
  return m_pSvcStrategyDown->DataStrategyRedistributeVideoDataTmmbr(tmmbr, nullptr, 0);
}

uint32_t Strategy::StrategyUpdateDownStreamTmmbr(uint32_t ssrc, uint32_t protocol) {
  if (m_pSvcStrategyDown == nullptr || !IsSvc()) {
    return kStrategyErr;
  }
  return m_pSvcStrategyDown->RedistributeAfterProtocolChange(ssrc, protocol);
}

uint32_t Strategy::StrategyDataAction(const DataShareStateInfo* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "dataShareStateInfo is null!");
    return kStrategyErr;
  }
  MEDIA_LOG(kLogInfo,
            "data action:%d, minDataBitRate:%u, maxDataBitRate:%u, currentCPULevel:%u, "
            "maxFrameRate:%u",
            static_cast<int32_t>(info->state), info->minDataBitRate, info->maxDataBitRate,
            info->currentCPULevel, info->maxFrameRate);
  if (!IsSvc()) {
    MEDIA_LOG(kLogError, "unsupported strategy type!");
    return kStrategyErr;
  }
  if (m_pSvcStrategyUp == nullptr || m_pSvcStrategyDown == nullptr) {
    return kStrategyErr;
  }
  // Starts zeroed, and each case fills in only its own fields: a received share carries no frame
  // rates, a local one no bit rates, and the end of a share neither.
  DataStrategyRecord record{};
  uint32_t result = kStrategyOk;
  switch (info->state) {
    case kDataStateNone:
      record.state = kDataStateNone;
      // Both strategies learn of the end before any bandwidth is split again. m_dataState still
      // holds the previous state here, and the two tests below use it to tell which kind of share
      // has ended.
      m_pSvcStrategyDown->SvcStrategySetDataStrategy(&record);
      m_pSvcStrategyUp->SvcStrategySetDataStrategy(&record);
      // A received share ended: give its bandwidth back to the video.
      if (m_dataState == kDataStateRemote && m_pSvcStrategyDown->DetectedTmmbr() != 0) {
        result = m_pSvcStrategyDown->DataStrategyRedistributeVideoDataTmmbr(0, nullptr, 0);
      }
      // Only the local case passes 1 for the share's CPU parameters, so only the end of a local
      // share passes the matching 0.
      if (m_dataState == kDataStateLocal) {
        m_pSvcStrategyUp->SvcStrategySetCpuAapterShareParams(0, &record);
      }
      break;
    case kDataStateRemote:
      record.state = kDataStateRemote;
      record.maxDataBitrate = info->maxDataBitRate;
      record.minDataBitrate = info->minDataBitRate;
      MEDIA_LOG(kLogInfo, "data maxBitrate:%u, minBitrate:%u", record.maxDataBitrate,
                record.minDataBitrate);
      m_pSvcStrategyDown->SvcStrategySetDataStrategy(&record);
      m_pSvcStrategyUp->SvcStrategySetDataStrategy(&record);
      // A detected TMMBR of 0 skips the split, and the result stays 0.
      if (m_pSvcStrategyDown->DetectedTmmbr() != 0) {
        result = m_pSvcStrategyDown->DataStrategyRedistributeVideoDataTmmbr(
            m_pSvcStrategyDown->DetectedTmmbr(), nullptr, 0);
      }
      break;
    case kDataStateLocal:
      record.state = kDataStateLocal;
      // The record keeps frame rates in 8 bits: 30 stays 30, but 300 would become 44.
      record.currentFrameRate = static_cast<uint8_t>(info->currentCPULevel & 0xFF);
      record.maxFrameRate = static_cast<uint8_t>(info->maxFrameRate & 0xFF);
      m_pSvcStrategyUp->SvcStrategySetCpuAapterShareParams(1, &record);
      m_pSvcStrategyUp->SvcStrategySetDataStrategy(&record);
      m_pSvcStrategyDown->SvcStrategySetDataStrategy(&record);
      break;
    default:
      MEDIA_LOG(kLogError, "unmatched data state:%d", static_cast<int32_t>(info->state));
      result = kStrategyErr;
      break;
  }
  // Written after the switch because the end of a share has to see the previous state.
  m_dataState = record.state;
  return result;
}

// Resets the send strategy only. The detection, the receive strategy and the remembered share
// state stay as they are.
void Strategy::StrategyResetParams() {
  if (m_pSvcStrategyUp != nullptr) {
    m_pSvcStrategyUp->SvcStrategyResetParams();
  }
}

void Strategy::StrategySetWatchParams(const StrategyWatchParams* params) {
  if (params == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo,
            "isTarvik: %d, screenMode: %d, bandWidth720p: %d, bandWidth1080p: %d, "
            "recvMaxBandwidth: %u",
            params->isTarvik, params->screenMode, params->bandWidth720p, params->bandWidth1080p,
            params->recvMaxBandwidth);
  // No Strategy object is involved, so the values are not tied to the one through which a caller
  // may have reached this function.
  SvcStrategyDownSetWatchParams(params);
}

void Strategy::StrategyCpuAutoControl(uint32_t result) {
  // Logged as signed, so a fall, 0xFFFFFFFF, shows as -1.
  MEDIA_LOG(kLogInfo, "StrategyCpuAutoControl, result: %d", static_cast<int32_t>(result));
  if (m_pSvcStrategyUp == nullptr) {
    MEDIA_LOG(kLogError, "m_pSvcStrategyUp is null");
    return;
  }
  // The video's CPU parameters are set before the result is applied, on every call. The level that
  // the second call can write is not passed on.
  m_pSvcStrategyUp->SvcStrategySetCpuAapterVideoParams(1);
  uint16_t level = 0;
  m_pSvcStrategyUp->SvcStrategyUpdataMaxUpVideo(result, &level);
}

void Strategy::UpdateSendBitrate(uint32_t bitrate) {
  MEDIA_LOG(kLogInfo, "UpdateSendBitrate, sendBitrate: %d", static_cast<int32_t>(bitrate));
  if (m_pStrategyBandwidthDetect == nullptr) {
    MEDIA_LOG(kLogError, "pStrategyBandwidthDetect is null");
    return;
  }
  // Stored whatever the strategy type is. It neither starts nor stops probing by itself; the next
  // TMMBR or tick compares it with the estimate.
  m_pStrategyBandwidthDetect->UpdateStreamSendBitrate(bitrate);
}

void Strategy::StrategyUpdateSrRrStatistics(uint32_t lossRate, uint32_t rtt, uint32_t redRate,
                                            uint32_t packetHeadRate) {
  if (m_pSvcStrategyUp != nullptr) {
    m_pSvcStrategyUp->StrategyUpdateSrRrStatistics(lossRate, rtt, redRate, packetHeadRate);
  }
}

// Static because the detection takes a plain function pointer; the constructor passes the object
// as the user value. It runs on the timer thread when a tick raises or ends the probing, and on
// the caller's thread when a TMMBR update or a resume causes the report.
void Strategy::RtcStrategyDetectBandwidth(void* user, uint32_t bandwidth, uint32_t flowCtrl) {
  if (user == nullptr) {
    MEDIA_LOG(kLogError, "obj is null");
    return;
  }
  auto* self = static_cast<Strategy*>(user);
  if (self->m_pSvcStrategyUp != nullptr) {
    self->m_pSvcStrategyUp->SvcStrategyRecvRemoteTmmbrProcess(bandwidth, flowCtrl, true);
  }
}

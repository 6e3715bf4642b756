// The viewer's feedback to the sharer and its statistics: the expected
// frame rate (CSsExpectFrameRate fed from the RENDER task and the
// component), the receive-bandwidth limits and the decoder statistics.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "platform/config_store/wuj_global_cfg.h"

#define SS_VFB_LOG(level) MC_LOG(level) << "[TCSS]"

void CSsRoleViewer::ReportExpectFrameRate(void* context, uint32_t rate, uint32_t reported) {
  CSsRoleViewer* viewer = static_cast<CSsRoleViewer*>(context);
  uint64_t sharer = viewer->GetUserNo();
  viewer->Notify(SS_CB_EXPECT_FRAME_RATE, COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE, 0, reported, &sharer,
                 sizeof(sharer));
  if (viewer->m_pTrack != nullptr) viewer->m_pTrack->TrackExpectFrameRate(rate, reported);
}

void CSsRoleViewer::ProcessExpectFrameRate() {
  const int32_t enable = WujGetGlobalInt32CfgWithDefVal(SS_CFG_EXPECT_FRAME_RATE, 0);
  uint32_t render_average = 0;
  if (m_pRender != nullptr) m_pRender->GetRenderCostAverage(&render_average);
  m_expectFrameRate.Process(static_cast<uint32_t>(enable), render_average, get_tick_count());
}

void CSsRoleViewer::UpdateJBFrameBufferUsedLevel(uint32_t level) {
  m_expectFrameRate.UpdateJBFrameBufferUsedLevel(level, get_tick_count());
}

void CSsRoleViewer::TrackExpectFrameRateTimeout(uint32_t value) {
  if (m_pTrack != nullptr) m_pTrack->TrackExpectFrameRateTimeout(value);
}

uint32_t CSsRoleViewer::UpdateMaxRecvBandwidthResult(uint32_t first, uint32_t second) {
  SS_VFB_LOG(MC_LOG_INFO) << "CSsRoleViewer::UpdateMaxRecvBandwidth. remote:" << first << ", decode:" << second;
  // The engine's decoder channel takes one limit: the decode maximum.
  // Its resolution update changes nothing in this system; the lasting
  // trace of a limit is the statistics' receive bandwidth.
  return m_pDecoder != nullptr ? m_pDecoder->UpdateMaxRecvBandwidth(second) : 0;
}

void CSsRoleViewer::SetMaxRecvBandwidth(uint32_t limit) {
  m_dwMaxRecvBandwidth.store(limit);
  if (m_pMediaDotData != nullptr) {
    const uint32_t decode_max = CSsSetting::GetInstance()->GetDecodeMaxBitRate();
    m_pMediaDotData->SetMaxRecvBandwidth(limit < decode_max ? limit : decode_max);
  }
}

void CSsRoleViewer::SetDotDataStreamId(uint64_t streamId) {
  if (m_pMediaDotData != nullptr) m_pMediaDotData->SetStreamId(streamId);
}

void CSsRoleViewer::TrackDecodeQos() {
  if (m_pDecoder == nullptr) return;
  // The engine adapter of this system keeps no decoder statistics: the
  // records stay zeroed, so no decoded size reaches the frame-rate hook.
  SsDecChrInfo chr;
  SsDecRecvInfo recv;
  std::memset(&chr, 0, sizeof(chr));
  std::memset(&recv, 0, sizeof(recv));
  if (m_pMediaDotData != nullptr) m_pMediaDotData->ProcessDecoderDotdataStatisticsInfo(&chr, &recv);
}

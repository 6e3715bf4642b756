// CMediaDataConf: the receive path of MEDIA_DataConf_RecvPacket, on the
// caller's receive thread. The session's lookup reference keeps it alive;
// the streams guard their network halves themselves, so only the parser's
// scratch block needs the session's receive lock, and it is let go before
// anything is handed on.
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/video/rtc_video_rtcp.h"

int32_t CMediaDataConf::RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t toUpStream) {
  if (data == nullptr || length == 0) {
    m_recvDropped.fetch_add(1);
    return 0;
  }
  if (kind == kMediaDataConfKindRtcp) {
    DataConfSvcDecoderRecvRtcpPacket(data, length, toUpStream);
    return 0;
  }
  if (toUpStream != 0) {
    MEDIA_LOG(kLogError, "only support rtcp");
    m_recvDropped.fetch_add(1);
    return 0;
  }
  if (m_downStream != nullptr) {
    m_downStream->RecvPacket(0, data, length);
  }
  return 0;
}

void CMediaDataConf::DataConfSvcDecoderRecvRtcpPacket(const uint8_t* data, uint32_t length, uint32_t toUpStream) {
  if (data == nullptr || length == 0 || m_rtcpBlock == nullptr) {
    m_recvDropped.fetch_add(1);
    return;
  }
  RtcpSingleStreamPkt* blocks = new (std::nothrow) RtcpSingleStreamPkt[kMediaAuxRtcpBlocks]();
  if (blocks == nullptr) {
    MEDIA_LOG(kLogError, "new pRtcpPkt failed");
    m_recvDropped.fetch_add(1);
    return;
  }
  RtcpTmmbrFeedback tmmbr;
  RtcpExpectFrameRateFeedback frameRate;
  uint8_t count = 0;
  bool split = false;
  {
    // The scratch block is the session's; two receiving threads must not
    // parse into it at once.
    CRTCAutoLock hold(&m_recvLock);
    split = SplitRtcpCompound(data, length, m_rtcpBlock, blocks, &count, &tmmbr, &frameRate);
  }
  // The per-stream compounds are not used: each direction has one stream,
  // which takes the packet whole.
  delete[] blocks;
  if (!split) {
    m_recvDropped.fetch_add(1);
    return;
  }
  if (toUpStream != 0) {
    if (m_upStream != nullptr) {
      m_upStream->InputRtcpPacket(data, length);
    }
  } else if (m_downStream != nullptr) {
    m_downStream->RecvPacket(1, data, length);
  }
  if (tmmbr.rtcpTMMBRNum != 0) {
    if (m_upStream != nullptr) {
      m_upStream->SendTMMBNPacket(&tmmbr.stTmmbr[0]);
    }
    MEDIA_LOG(kLogInfo, "Data recv rtcp feedback remote tmmbr(%u)", tmmbr.stTmmbr[0].uiBitrate);
    SetUpStreamTmmbr(tmmbr.stTmmbr[0].uiBitrate);
  }
  if (m_downStream != nullptr) {
    if (tmmbr.rtcpTMMBNNum != 0) {
      m_downStream->HandleTMMBNPacket(tmmbr);
    }
    if (frameRate.ucNum != 0) {
      m_downStream->HandleExpectFrameRatePacket(frameRate);
    }
  }
}

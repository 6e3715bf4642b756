// What the statistics of a video object and of an aux (screen-share)
// object read once a second, and how the engine's and the network layer's
// records become the report's entries.
//
// The Fill functions are the whole mapping from the sources' records to the
// report: the video engine's encoder, decoder, render and capture
// statistics (OXE_V_*), and the network layer's stream and connection
// statistics (Lumora::*). They are plain functions of their inputs so the
// mapping is tested without an engine. The owner sources below read the
// records from the owner's up streams, receive tracks, renders, capture and
// connections and hand them to the Fill functions.
//
// Threads: everything here runs on the inspecting thread "rtc_m_v", the
// thread that also opens and closes the streams it reads.
#ifndef MEDIA_VIDEO_RTC_VIDEO_STATISTICS_SOURCE_H
#define MEDIA_VIDEO_RTC_VIDEO_STATISTICS_SOURCE_H

#include <cstdint>

#include "media/video/rtc_video_statistics.h"
#include "transport/lumora/lmr_interfaces.h"
#include "video_engine/engine/oxe_video_records.h"

class CRTCVideo;
class CRTCAux;

// A frame rate derived from a counter sampled once an inspection: the
// growth since the previous sample of the same stream over the time between
// them. The first sample of a stream, a counter that went back and a clock
// that did not move give 0.
class RtcStatsCounterRate {
 public:
  uint32_t Sample(uint32_t ssrc, uint64_t count, uint64_t nowMs);

 private:
  bool m_bHave = false;
  uint32_t m_uiSsrc = 0;
  uint64_t m_ulCount = 0;
  uint64_t m_ulMs = 0;
};

// The up stream's own figures beside the engine's and the network's.
struct RtcStatsUpFigures {
  uint32_t uiSsrc;
  uint32_t uiRoc;
  uint32_t uiFpsBeforeEncode;  // frames given to the encoder a second
};

// The receive track's own figures.
struct RtcStatsDownFigures {
  uint32_t uiSsrc;
  uint32_t uiRoc;
  uint32_t uiWidth;  // the size the track was opened with
  uint32_t uiHeight;
  uint64_t ulStartMs;  // the decoder's start
};

// Fills a zeroed encoder entry. `network` is null when the up stream has no
// live network-layer stream: the bit rate is then the encoder's and the
// bytes are the encoder's output, the network figures stay 0.
void RtcStatsFillEncoderEntry(const RtcStatsUpFigures& up, const OXE_V_ENC_STATISTICS& encoder,
                              const Lumora::LmrUpStreamStatistics* network,
                              RtcStatsEncEntry* entry);
// Fills a zeroed decoder entry.
void RtcStatsFillDecoderEntry(const RtcStatsDownFigures& down, const OxeDecChrStatistics& decoder,
                              const Lumora::LmrDownStreamStatistics& network,
                              RtcStatsDecEntry* entry);
// Fills a render entry (the remote renders' and the local render's).
void RtcStatsFillRenderEntry(const OXE_V_RENDER_STATISTICS& render, RtcStatsRenderEntry* entry);
void RtcStatsFillCaptureFigures(const OXE_V_CAPTURE_STATISTICS& capture, RtcCaptureFigures* out);
void RtcStatsFillRecvConn(const Lumora::LmrRecvConnectionStatistics& connection,
                          RtcStatsRecvConn* out);
void RtcStatsFillSendConn(const Lumora::LmrSendConnectionStatistics& connection,
                          RtcStatsSendConn* out);

// The sources of the two owners; the caller owns and deletes them. Null
// when memory runs out.
RtcVideoStatsSource* RtcNewVideoStatsSource(CRTCVideo* video);
RtcVideoStatsSource* RtcNewAuxStatsSource(CRTCAux* aux);

#endif  // MEDIA_VIDEO_RTC_VIDEO_STATISTICS_SOURCE_H

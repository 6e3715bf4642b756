/*
 * Turns the figures the video engine and the network layer keep about running streams into the
 * flat entries of a statistics report. The free fill functions are the mapping: they copy fields,
 * narrow or convert units where the entry's type differs, and query nothing themselves. The source
 * classes sit above them, asking a video or aux object for its streams, checking that a stream can
 * be read, and passing the raw structures to the mapping. The one thing carried from one report to
 * the next is the counter baseline kept per up stream, from which a frame rate is derived.
 */
#include "media/video/rtc_video_statistics_source.h"

#include <cmath>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "support/msg/qarn_os.h"

namespace rtc_video_statistics_source {

// Saturates instead of truncating: 65536 becomes 65535, where a plain cast would wrap it to 0 and
// make a huge loss look like none.
uint16_t ClampU16(uint32_t value) {
  return value > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(value);
}
uint32_t ClampU32(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// The engine's decoded frame rate is a float; a value the record cannot
// hold (negative, not a number, beyond 16 bits) reads 0.
uint16_t FrameRateU16(float rate) {
  // The test is written as a negation so that NaN, for which every comparison is false, also lands
  // here. The upper bound is 65535.5 because lround rounds halves away from zero: 65535.4 still
  // gives 65535, while 65535.5 would give 65536 and no longer fit.
  if (!(rate > 0.0f) || rate >= 65535.5f) {
    return 0;
  }
  // Rounds to the nearest whole frame, so 29.97 reads 30 and 0.4 reads 0.
  return static_cast<uint16_t>(std::lround(rate));
}

// The network layer's codec kinds (1 H.264, 2 H.265) are the protocol
// numbers the encoder entries carry; anything else is not known yet.
uint32_t ProtocolOfCodec(uint32_t codecType) {
  return codecType == 1 || codecType == 2 ? codecType : 0;
}

}  // namespace rtc_video_statistics_source

namespace vss = rtc_video_statistics_source;

// Turns a running counter into a per-second rate by comparing it with the previous call. Each call
// moves the baseline, so the rate covers the time since the last call, whoever made it; a second
// reader of the same counter would shorten the interval for the first.
uint32_t RtcStatsCounterRate::Sample(uint32_t ssrc, uint64_t count, uint64_t nowMs) {
  uint32_t rate = 0;
  // A rate needs an earlier sample of the same stream, a counter that has not gone backwards and a
  // clock that has moved. The last test also keeps the division below from dividing by zero, and
  // the counter test keeps the unsigned subtraction from wrapping.
  if (m_bHave && ssrc == m_uiSsrc && count >= m_ulCount && nowMs > m_ulMs) {
    const uint64_t elapsed = nowMs - m_ulMs;
    // Adding half the interval before dividing rounds to nearest: 59 frames in 2000 ms give (59000
    // + 1000) / 2000 = 30, where plain division would give 29.
    rate = vss::ClampU32(((count - m_ulCount) * 1000 + elapsed / 2) / elapsed);
  }
  // The baseline is replaced even when no rate could be computed. If the counter drops from 500 to
  // 20, this call returns 0 and the next one measures from 20.
  m_bHave = true;
  m_uiSsrc = ssrc;
  m_ulCount = count;
  m_ulMs = nowMs;
  return rate;
}

// ---- the mapping ----

void RtcStatsFillEncoderEntry(const RtcStatsUpFigures& up, const OXE_V_ENC_STATISTICS& encoder,
                              const Lumora::LmrUpStreamStatistics* network,
                              RtcStatsEncEntry* entry) {
  const uint32_t* word = encoder.auiValue;
  entry->uiSsrc = up.uiSsrc;
  entry->uiRoc = up.uiRoc;
  entry->uiWidth = word[OXE_V_ENC_STAT_WIDTH];
  entry->uiHeight = word[OXE_V_ENC_STAT_HEIGHT];
  entry->uiActWidth = word[OXE_V_ENC_STAT_INPUT_WIDTH];
  entry->uiActHeight = word[OXE_V_ENC_STAT_INPUT_HEIGHT];
  entry->uiArsWidth = word[OXE_V_ENC_STAT_ARS_WIDTH];
  entry->uiArsHeight = word[OXE_V_ENC_STAT_ARS_HEIGHT];
  entry->uiArsFps = word[OXE_V_ENC_STAT_ARS_FRAME_RATE];
  entry->uiEncoderBitrate = word[OXE_V_ENC_STAT_BITRATE];
  entry->uiEncodedFrames = word[OXE_V_ENC_STAT_ENCODED_FRAMES];
  entry->uiKeyFrames = word[OXE_V_ENC_STAT_KEY_FRAMES];
  entry->uiEncodeTimeAvgMs = word[OXE_V_ENC_STAT_ENCODE_TIME_AVG_MS];
  entry->uiEncodeTimeMaxMs = word[OXE_V_ENC_STAT_ENCODE_TIME_MAX_MS];
  // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  entry->ulEncodedBytes = (static_cast<uint64_t>(word[OXE_V_ENC_STAT_BYTES_HIGH]) << 32) |
                          word[OXE_V_ENC_STAT_BYTES_LOW];
  entry->uiFps = word[OXE_V_ENC_STAT_FRAME_RATE];
  entry->uiProtocol = word[OXE_V_ENC_STAT_PROTOCOL];
  entry->uiFpsBeforeEncode = up.uiFpsBeforeEncode;
  // Without network figures the remaining fields keep whatever the caller put there, so the entry
  // should be initialised before this call.
  if (network == nullptr) {
    return;
  }
  // What left for the network, and what the far side reported of it.
  entry->uiActFps = network->sendFrameRate;
  entry->uiPacketRate = network->packetRate;
  entry->uiCumulativeLost = network->cumulativeLost;
  entry->uiRedRate = network->redRate;
  entry->uiRetransmitted = network->retransOutput;
  entry->uiFecPackets = network->fecOutput;
  entry->uiKeyRequests = vss::ClampU32(network->firRecvCount);
  // The network layer counts bits and the entry holds bytes; a remainder below eight bits is
  // dropped.
  entry->ulBytesSent = network->totalSendBits / 8;
  entry->ulPacketsSent = network->totalPacketNum;
  entry->usLoss = vss::ClampU16(network->lostRate);
  entry->uiJitter = network->jitter;
  entry->uiRtt = network->rtt;
  entry->uiBitrate = network->sendBitrate;
  entry->uiFpsBeforeSend = network->inputFrameRate;
  entry->uiFpsAfterSend = network->sendFrameRate;
}

void RtcStatsFillDecoderEntry(const RtcStatsDownFigures& down, const OxeDecChrStatistics& decoder,
                              const Lumora::LmrDownStreamStatistics& network,
                              RtcStatsDecEntry* entry) {
  const uint32_t* word = decoder.auiRest;
  entry->uiSsrc = down.uiSsrc;
  entry->uiRoc = down.uiRoc;
  entry->uiWidth = down.uiWidth;
  entry->uiHeight = down.uiHeight;
  entry->ulStartTime = down.ulStartMs;
  entry->uiActWidth = decoder.uiDecodedWidth;
  entry->uiActHeight = decoder.uiDecodedHeight;
  entry->uiDecodeDelayMs = word[OXE_V_DEC_STAT_DECODE_DELAY_MS];
  entry->uiRenderQueueDelayMs = word[OXE_V_DEC_STAT_RENDER_QUEUE_DELAY_MS];
  entry->uiDecodedFrames = word[OXE_V_DEC_STAT_DECODED_FRAMES];
  entry->uiDecodeErrors = word[OXE_V_DEC_STAT_DECODE_ERRORS];
  entry->uiKeyFrames = word[OXE_V_DEC_STAT_KEY_FRAMES];
  entry->uiDeltaFrames = word[OXE_V_DEC_STAT_DELTA_FRAMES];
  entry->uiNetworkFreezeMs = word[OXE_V_DEC_STAT_NETWORK_FREEZE_MS];
  // Little, middle and long freezes: counts, then their total ms.
  const uint32_t freezeWords[kRtcStatsFreezeValues] = {
      OXE_V_DEC_STAT_LITTLE_FREEZES,   OXE_V_DEC_STAT_MIDDLE_FREEZES,
      OXE_V_DEC_STAT_LONG_FREEZES,     OXE_V_DEC_STAT_LITTLE_FREEZE_MS,
      OXE_V_DEC_STAT_MIDDLE_FREEZE_MS, OXE_V_DEC_STAT_LONG_FREEZE_MS};
  // The position in freezeWords is the position in aulFreeze, so reordering that table changes
  // what each reported value means.
  for (uint32_t i = 0; i < kRtcStatsFreezeValues; ++i) {
    entry->aulFreeze[i] = word[freezeWords[i]];
  }
  // This rate comes from the engine's float, whereas the rates before and after post-processing
  // below are integer words of the same statistics.
  entry->usFrameRate = vss::FrameRateU16(decoder.fDecodedFrameRate);
  entry->uiFpsBeforePost = word[OXE_V_DEC_STAT_FRAME_RATE];
  entry->uiFpsAfterPost = word[OXE_V_DEC_STAT_OUTPUT_FRAME_RATE];
  entry->fVqaScore = static_cast<float>(decoder.uiVqaScore);
  entry->uiJitter = network.jitter;
  entry->uiRtt = network.rtt;
  entry->ulRcvBytes = network.totalRecvBits / 8;
  entry->ulPacketsReceived = network.totalPacketNum;
  entry->uiBitrate = network.recvBitrate;
  entry->usLoss = vss::ClampU16(network.lostRate);
  // The protocol is derived from the codec the network layer reports, unlike the encoder entry,
  // which copies it from the encoder's own words.
  entry->uiProtocol = vss::ProtocolOfCodec(network.codecType);
  entry->ulBuffered = network.listFrameCount;
  entry->uiRecvFrameRate = network.frameRate;
  entry->uiRedRate = network.redRate;
  entry->uiRecoverRate = network.recoverRate;
  entry->uiNackRequests = network.nackRequestCnt;
  entry->uiKeyRequestsSent = network.sendKeyRequestCnt;
  entry->uiJbJitter = network.jbJitter;
}

void RtcStatsFillRenderEntry(const OXE_V_RENDER_STATISTICS& render, RtcStatsRenderEntry* entry) {
  entry->uiFps = render.uiIncomingFrameRate;
  entry->fRenderTime = static_cast<float>(render.uiIncomingRenderTime);
  entry->uiWidth = render.stChr.uiWidth;
  entry->uiHeight = render.stChr.uiHeight;
  entry->ulRenderedFrames = render.stChr.ulRenderedFrames;
  entry->ulGapCount200 = render.stChr.ulGapCount200;
  entry->ulGapCount600 = render.stChr.ulGapCount600;
  entry->ulGapCount1000 = render.stChr.ulGapCount1000;
  entry->ulGapTotal200 = render.stChr.ulGapTotal200;
  entry->ulGapTotal600 = render.stChr.ulGapTotal600;
  entry->ulGapTotal1000 = render.stChr.ulGapTotal1000;
  entry->iAutoDisplayState = render.stChr.iAutoDisplayState;
}

void RtcStatsFillCaptureFigures(const OXE_V_CAPTURE_STATISTICS& capture, RtcCaptureFigures* out) {
  // The Set fields take the capture's width, height and frame rate, the Out fields its current
  // size, so the two can differ within one report.
  out->uiRawType = static_cast<uint32_t>(capture.eRawType);
  out->uiSetWidth = capture.uiWidth;
  out->uiSetHeight = capture.uiHeight;
  out->uiSetFrameRate = capture.uiFrameRate;
  out->uiOutWidth = capture.uiCurWidth;
  out->uiOutHeight = capture.uiCurHeight;
  out->ulOutFrameCount = capture.stChr.ulOutCapFrames;
  out->ulOvertimeCount = capture.stChr.ulLongIntervalCount;
  // The two extra fields carry the average and the maximum processing time in milliseconds.
  out->uiExtra1 = capture.stChr.usAvgProcessTimeMs;
  out->uiExtra2 = capture.stChr.usMaxProcessTimeMs;
  // The camera module's rate is what came in; the capturer's is what left
  // its processing for the encoders and the local view.
  out->uiFrameRateBeforePre = capture.stChr.uiModuleFrameRate;
  out->uiFrameRateAfterPre = capture.stChr.uiOutputFrameRate;
}

void RtcStatsFillRecvConn(const Lumora::LmrRecvConnectionStatistics& c, RtcStatsRecvConn* out) {
  out->ulReceivedRtpBytes = c.receivedRtpBytes;
  out->uiReceivedRtpPackets = c.receivedRtpPackets;
  out->uiRecvBitrate = c.recvBR;
  out->uiNetState = c.netState;
  out->uiLostRate = c.lostRate;
  out->uiLongTermLostRate = c.longTermLostRate;
  out->uiAveDelay = c.aveDelay;
  out->uiNetJitter = c.netJitter;
  out->uiStreamCount = c.streamCount;
  out->uiPoolMax = c.poolMax;
  out->uiPoolFree = c.poolFree;
  out->uiEstimatedBandwidth = c.estimatedBandwidth;
}

void RtcStatsFillSendConn(const Lumora::LmrSendConnectionStatistics& c, RtcStatsSendConn* out) {
  out->ulTotalSentBytes = c.totalSentBytes;
  out->uiSentPackets = c.sentPackets;
  out->uiSendBitrate = c.sendBitrate;
  out->uiCachedBytes = c.cachedBytes;
  out->uiStreamCount = c.streamCount;
  out->uiPoolMax = c.poolMax;
  out->uiPoolFree = c.poolFree;
  out->uiTargetBandwidth = c.targetBandwidth;
}

// ---- the owners' sources ----

namespace rtc_video_statistics_source {

// What the video and the aux object have in common: up streams, receive
// tracks and the session's connections, read through the object's base.
class StreamStatsSource : public RtcVideoStatsSource {
 public:
  explicit StreamStatsSource(CRTCVideoBase* base) : m_pBase(base) {}
  bool HasEventCallback() override { return m_pBase->HasOwnEventCallback() != 0; }
  // The result of sending is dropped, because this interface gives the caller no way to receive
  // it.
  void SendReport(uint32_t eventId, uint8_t* record, uint32_t length) override {
    (void)m_pBase->SendOwnEvent(eventId, record, length);
  }
  uint64_t NowMs() override { return QARN_GetTimeMs(); }
  int32_t GetRecvConnectionStat(RtcStatsRecvConn* out) override {
    Lumora::LmrRecvConnectionStatistics connection;
    // On failure the output is left untouched and the specific error is reduced to kRtcVideoErr.
    // The send side below does the same.
    if (m_pBase->GetRecvConnectionStatistics(&connection) != kRtcVideoOk) {
      return kRtcVideoErr;
    }
    RtcStatsFillRecvConn(connection, out);
    return kRtcVideoOk;
  }
  int32_t GetSendConnectionStat(RtcStatsSendConn* out) override {
    Lumora::LmrSendConnectionStatistics connection;
    if (m_pBase->GetSendConnectionStatistics(&connection) != kRtcVideoOk) {
      return kRtcVideoErr;
    }
    RtcStatsFillSendConn(connection, out);
    return kRtcVideoOk;
  }

 protected:
  // An up stream is in the report from its SSRC on; one whose encoder has
  // not started yet has no statistics (logged by the caller).
  int32_t ReadEncoder(CRTCVideoUpStream* up, RtcStatsCounterRate* toEncoder,
                      RtcStatsEncEntry* entry) {
    // An SSRC of 0 means the slot has no stream to report, which is kept apart from a stream that
    // exists but cannot be read yet.
    if (up == nullptr || up->GetSSRC() == 0) {
      return kRtcStatsSlotEmpty;
    }
    if (up->IsEncoderStarted() == 0) {
      return kRtcStatsSlotFailed;
    }
    OXE_V_ENC_STATISTICS encoder = {};
    Lumora::LmrUpStreamStatistics network;
    // A failed read does not fail the slot. The encoder structure was zeroed beforehand, and the
    // network structure is handed on only if the call succeeded.
    const bool hasNetwork = up->GetSendStatistics(&encoder, &network) == kRtcEncoderOk;
    RtcStatsUpFigures figures = {};
    figures.uiSsrc = up->GetSSRC();
    figures.uiRoc = up->GetLastSendRoc();
    // Reading an entry advances the counter's baseline, so this is not a pure getter: two reads of
    // one slot within the same millisecond make the second rate 0.
    figures.uiFpsBeforeEncode = toEncoder->Sample(
        figures.uiSsrc, encoder.auiValue[OXE_V_ENC_STAT_FRAMES_TO_ENCODER], NowMs());
    RtcStatsFillEncoderEntry(figures, encoder, hasNetwork ? &network : nullptr, entry);
    return kRtcStatsSlotFilled;
  }
  // Both outputs are written only when the result is true.
  static bool IsStarted(CRTCVideoDownStream* down, uint32_t* ssrc, uint64_t* startTimeMs) {
    if (down == nullptr || down->IsDecoderStarted() == 0) {
      return false;
    }
    *ssrc = down->GetSsrc();
    *startTimeMs = down->GetDecoderStartTime();
    return true;
  }
  // Does not check that the decoder is started; that is the separate IsDecoderStarted query. A
  // missing stream counts as failed here, not as empty.
  static int32_t ReadDecoder(CRTCVideoDownStream* down, RtcStatsDecEntry* entry) {
    if (down == nullptr) {
      return kRtcStatsSlotFailed;
    }
    OxeDecChrStatistics decoder = {};
    Lumora::LmrDownStreamStatistics network;
    if (down->GetRecvStatistics(&decoder, &network) != kRtcDownOk) {
      return kRtcStatsSlotFailed;
    }
    RtcStatsDownFigures figures = {};
    figures.uiSsrc = down->GetSsrc();
    figures.uiRoc = down->GetLastRecvRoc();
    figures.uiWidth = down->GetWidth();
    figures.uiHeight = down->GetHeight();
    figures.ulStartMs = down->GetDecoderStartTime();
    RtcStatsFillDecoderEntry(figures, decoder, network, entry);
    return kRtcStatsSlotFilled;
  }

 private:
  // Borrowed, not owned: nothing here releases it, so the object must outlive this source.
  CRTCVideoBase* m_pBase;
};

// The source for the main video object, with several up and down slots, camera capture, and local
// and remote renders.
class VideoStatsSource : public StreamStatsSource {
 public:
  explicit VideoStatsSource(CRTCVideo* video) : StreamStatsSource(video), m_pVideo(video) {}
  bool GetCaptureFigures(RtcCaptureFigures* out, int32_t* ret) override {
    CRTCVideoCapture* capture = m_pVideo->GetCapture();
    // Only a running camera is reported; with another capture type the result is false and ret
    // stays unwritten.
    if (capture == nullptr || capture->IsCaptureStarted() == 0 ||
        capture->GetCaptureType() != kRtcCaptureTypeCamera) {
      return false;
    }
    OXE_V_CAPTURE_STATISTICS statistics = {};
    *ret = OxeVideoEngine()->Capture_GetChrStatistics(capture->GetHandle(), &statistics);
    // The return value says whether there is a capture to report, and ret whether reading it
    // worked. With true and a nonzero ret, the figures have not been filled.
    if (*ret == 0) {
      RtcStatsFillCaptureFigures(statistics, out);
    }
    return true;
  }
  // Zero means success; otherwise the render's own code is passed through and the outputs stay as
  // they were.
  int32_t GetLocalRenderFigures(uint32_t* frameRate, float* renderTime) override {
    OXE_V_RENDER_STATISTICS statistics = {};
    const int32_t ret = m_pVideo->GetLocalRenderStatistics(&statistics);
    if (ret != 0) {
      return ret;
    }
    *frameRate = statistics.uiIncomingFrameRate;
    *renderTime = static_cast<float>(statistics.uiIncomingRenderTime);
    return 0;
  }
  uint32_t UpSlots() override { return RTCV_MAX_SVC_UP_STREAM_NUM; }
  uint32_t DownSlots() override { return RTCV_MAX_DOWN_STREAM_NUM; }
  int32_t GetEncoderEntry(uint32_t slot, RtcStatsEncEntry* entry) override {
    // The slot also indexes m_astToEncoder, so it must be checked before the line below takes the
    // element's address.
    if (slot >= RTCV_MAX_SVC_UP_STREAM_NUM) {
      return kRtcStatsSlotEmpty;
    }
    return ReadEncoder(m_pVideo->GetUpStream(slot), &m_astToEncoder[slot], entry);
  }
  bool IsDecoderStarted(uint32_t slot, uint32_t* ssrc, uint64_t* startTimeMs) override {
    return IsStarted(m_pVideo->GetDownStream(slot), ssrc, startTimeMs);
  }
  int32_t GetDecoderEntry(uint32_t slot, RtcStatsDecEntry* entry) override {
    return ReadDecoder(m_pVideo->GetDownStream(slot), entry);
  }
  // The entry is valid only when 0 is returned; a missing stream gives kRtcVideoErr, and a failed
  // read gives the stream's own code.
  int32_t GetRemoteRenderEntry(uint32_t slot, RtcStatsRenderEntry* entry) override {
    CRTCVideoDownStream* down = m_pVideo->GetDownStream(slot);
    if (down == nullptr) {
      return kRtcVideoErr;
    }
    OXE_V_RENDER_STATISTICS statistics = {};
    const int32_t ret = down->GetRenderStatistics(&statistics);
    if (ret != 0) {
      return ret;
    }
    RtcStatsFillRenderEntry(statistics, entry);
    return 0;
  }
  void UpdateSendBitrate(uint32_t bitrate) override { m_pVideo->UpdateSendBitrate(bitrate); }

 private:
  CRTCVideo* m_pVideo;
  // One baseline per slot, because simultaneous up streams count their frames separately. A slot
  // taken over by another SSRC starts again with a rate of 0.
  RtcStatsCounterRate m_astToEncoder[RTCV_MAX_SVC_UP_STREAM_NUM];
};

// The aux object: one up stream and one track, no capture or renders of
// its own in the report, and no send rate to the session.
class AuxStatsSource : public StreamStatsSource {
 public:
  explicit AuxStatsSource(CRTCAux* aux) : StreamStatsSource(aux), m_pAux(aux) {}
  bool GetCaptureFigures(RtcCaptureFigures*, int32_t*) override { return false; }
  int32_t GetLocalRenderFigures(uint32_t*, float*) override { return kRtcVideoErr; }
  uint32_t UpSlots() override { return 1; }
  uint32_t DownSlots() override { return 1; }
  // The slot number is ignored, so any slot reads the same stream and moves the same baseline;
  // callers should stay within UpSlots.
  int32_t GetEncoderEntry(uint32_t, RtcStatsEncEntry* entry) override {
    return ReadEncoder(m_pAux->GetUpStream(), &m_stToEncoder, entry);
  }
  bool IsDecoderStarted(uint32_t, uint32_t* ssrc, uint64_t* startTimeMs) override {
    return IsStarted(m_pAux->GetDownStream(), ssrc, startTimeMs);
  }
  int32_t GetDecoderEntry(uint32_t, RtcStatsDecEntry* entry) override {
    return ReadDecoder(m_pAux->GetDownStream(), entry);
  }
  int32_t GetRemoteRenderEntry(uint32_t, RtcStatsRenderEntry*) override { return kRtcVideoErr; }
  void UpdateSendBitrate(uint32_t) override {}

 private:
  CRTCAux* m_pAux;
  RtcStatsCounterRate m_stToEncoder;
};

}  // namespace rtc_video_statistics_source

// Returns null when memory runs out instead of throwing, so the result must be checked. The caller
// receives the new source, which keeps only a plain pointer to the video object.
RtcVideoStatsSource* RtcNewVideoStatsSource(CRTCVideo* video) {
  return new (std::nothrow) vss::VideoStatsSource(video);
}

// Same contract as the video variant: null on failed allocation, and the aux object has to stay
// alive as long as the source is used.
RtcVideoStatsSource* RtcNewAuxStatsSource(CRTCAux* aux) {
  return new (std::nothrow) vss::AuxStatsSource(aux);
}

// Test helper: a transport stream that records what the up and down streams
// ask of it and answers from fields the test sets. RTP headers are read
// from the packet itself (payload type, sequence number, timestamp, SSRC);
// the frame mark of a packet is what the test put in `nextFrameMark`.
#ifndef TRANSPORT_LUMORA_TESTS_LMR_RECORDING_TROX_STREAM_H
#define TRANSPORT_LUMORA_TESTS_LMR_RECORDING_TROX_STREAM_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/lumora/lmr_interfaces.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_stream_statistics.h"

namespace lmr_test {

// An up stream's parameters as the media layer sets them for its camera
// stream: H.264, SEC3 parity.
inline Lumora::LmrUpRtpParam MainUpParam() {
  // The empty braces give the fields not set below their defaults, so a test that needs a
  // different stream changes only the fields it cares about on the returned copy.
  Lumora::LmrUpRtpParam p{};
  p.ssrc = 0x1234;
  p.payloadType = 96;
  p.codecType = TROX_CODEC_H264;
  p.fecType = TROX_FEC_SEC3;
  p.streamType = 1;
  return p;
}

// Each setter keeps only the latest record it was given; `rtpPushes`, `codecPushes` and
// `pacingClears` are what tell a repeated push from a single one. The fields are plain and
// unlocked, so a test must read them on the thread that drives the stream, or after that thread
// has finished.
class RecordingTroxStream : public TroxStream {
 public:
  int32_t SetAttr(const TroxStreamAttr& a) override {
    attr = a;
    return 0;
  }
  int32_t SetRtpParams(const TroxRtpParams& p) override {
    rtp = p;
    ++rtpPushes;
    return 0;
  }
  int32_t SetSendSsrc(const TroxSsrc& s) override {
    sendSsrc = s;
    // The record is kept before the refusal is answered, so a test can still look at the SSRCs
    // that were turned down. The same switch fails the receive side below.
    return failSsrc ? -1 : 0;
  }
  int32_t SetReceiveSsrc(const TroxSsrc& s) override {
    recvSsrc = s;
    return failSsrc ? -1 : 0;
  }
  int32_t SetCodecParams(const TroxCodecParams& p) override {
    codec = p;
    ++codecPushes;
    return 0;
  }
  int32_t SetJitterBufferParams(const TroxJitterBufferParams& p) override {
    jb = p;
    return 0;
  }
  int32_t UpdateFecEncParams(const TroxErrorCorrectionParams& p) override {
    // Both error correction calls write the same record, so `fec` shows the last parameters but
    // not which of the two calls brought them.
    fec = p;
    return 0;
  }
  int32_t SetErrorCorrectionParams(const TroxErrorCorrectionParams& p) override {
    fec = p;
    return 0;
  }
  void SetSendBandwidth(uint32_t encode, uint32_t stream) override {
    encodeBitrate = encode;
    streamBitrate = stream;
  }
  int32_t SetPacingClear(uint32_t, uint32_t) override {
    ++pacingClears;
    return 0;
  }
  void SetRemoteRecvInfo(const TroxRemoteReceiveInfo&) override {}
  int32_t InputFrame(TroxFrameInfo& frame) override {
    // Refused frames leave no trace: `frames` and `lastFrame` change only for a frame with data.
    if (frame.data == nullptr || frame.length == 0) return -1;
    frames.emplace_back(frame.data, frame.data + frame.length);
    // This copies the record, not the bytes: `lastFrame.data` still points into the caller's
    // buffer. Compare payloads through `frames`, which holds its own copy.
    lastFrame = frame;
    return 0;
  }
  void SendFir(uint32_t reason) override {
    firReasons.push_back(reason);
    // The callback runs inside this call, after the reason was recorded, so a handler that looks
    // at `firReasons` already finds it there.
    if (notify != nullptr) notify->NotifySendIdrRequest(reason);
  }
  void SendExpectFrameRate(uint32_t rate) override { frameRateRequests.push_back(rate); }
  int32_t RegisterDataOutputCallback(StreamOutputCallback*) override { return 0; }
  int32_t RegisterEventCallback(const StreamEventEnabled& e, StreamNotifyCallback* cb) override {
    events = e;
    // The pointer is kept without ownership; the callback object must still exist whenever
    // `SendFir` is called.
    notify = cb;
    return 0;
  }
  int32_t GetSendStatistics(TroxSendStatistic& s) override {
    s = send;
    return 0;
  }
  int32_t GetReceiveStatistics(TroxReceiveStatistic& r) override {
    r = receive;
    return 0;
  }
  // Hands out `pendingFrame` once.
  int32_t GetFrame(TroxFrameInfo& frame) override {
    // The result is 1 for a frame, 0 for none waiting and -1 for a buffer that is too small. In
    // the last case the frame stays pending, so a second call with a larger buffer gets it.
    if (pendingFrame.empty()) return 0;
    if (frame.bufferSize < pendingFrame.size()) return -1;
    memcpy(frame.data, pendingFrame.data(), pendingFrame.size());
    frame.length = static_cast<uint32_t>(pendingFrame.size());
    frame.timestamp = pendingTimestamp;
    frame.frameType = pendingFrameType;
    frame.frameFlags = pendingFlags;
    pendingFrame.clear();
    return 1;
  }
  void GetRtpPacketHeader(const uint8_t* d, uint32_t length, TroxRTPHeaderInfo& h) override {
    h = TroxRTPHeaderInfo();
    // The fixed part of an RTP header is 12 bytes. Anything shorter yields the default header,
    // without the test's frame mark.
    if (length < 12) return;
    // The top bit of this byte is the marker, not part of the type: 0xE0 gives 96.
    h.payloadType = d[1] & 0x7F;
    h.sequence = static_cast<uint16_t>((d[2] << 8) | d[3]);
    // Each byte is widened before the shift, because a byte of 0x80 or more moved up 24 places
    // does not fit a signed int.
    h.timestamp = (uint32_t{d[4]} << 24) | (uint32_t{d[5]} << 16) | (uint32_t{d[6]} << 8) | d[7];
    h.ssrc = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
    h.frameMark = nextFrameMark;
  }
  int32_t SetIsZero(uint32_t) override { return 0; }
  int32_t SetBweBandwidthParams(uint32_t minBw, uint32_t maxBw) override {
    bweMin = minBw;
    bweMax = maxBw;
    return 0;
  }
  void SetTotalTmmbr(uint32_t t) override { tmmbr = t; }

  TroxStreamAttr attr;
  TroxRtpParams rtp;
  TroxSsrc sendSsrc;
  TroxSsrc recvSsrc;
  TroxCodecParams codec;
  TroxJitterBufferParams jb;
  TroxErrorCorrectionParams fec;
  StreamEventEnabled events;
  StreamNotifyCallback* notify = nullptr;
  uint32_t rtpPushes = 0;
  uint32_t codecPushes = 0;
  uint32_t encodeBitrate = 0;
  uint32_t streamBitrate = 0;
  uint32_t pacingClears = 0;
  uint32_t bweMin = 0;
  uint32_t bweMax = 0;
  uint32_t tmmbr = 0;
  bool failSsrc = false;
  std::vector<std::vector<uint8_t>> frames;
  TroxFrameInfo lastFrame;
  std::vector<uint32_t> firReasons;
  std::vector<uint32_t> frameRateRequests;
  TroxSendStatistic send;
  TroxReceiveStatistic receive;
  uint32_t nextFrameMark = 0;
  std::vector<uint8_t> pendingFrame;
  uint32_t pendingTimestamp = 0;
  uint32_t pendingFrameType = 0;
  uint8_t pendingFlags = 0;
};

}  // namespace lmr_test

#endif  // TRANSPORT_LUMORA_TESTS_LMR_RECORDING_TROX_STREAM_H

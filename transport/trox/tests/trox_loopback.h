// A send connection and a receive connection joined by a simulated network
// on virtual time, with generated H.264 and H.265 elementary streams. Used
// by the connection tests and the per-packet benchmark. Header-only.
//
// The streams are made here, not read from files: parameter sets and slice
// headers come from the test-side bitstream writers (valid syntax the
// header decoders accept). H.264 frames are whole decodable pictures: one
// CAVLC slice whose last macroblocks carry random raw samples (I_PCM) and
// whose others are empty (I) or skipped (P). H.265 slices carry filler
// bytes 1..255 in place of slice data (its slice data is always
// arithmetic-coded), so no start code can appear inside a unit.
#ifndef TRANSPORT_TROX_TESTS_TROX_LOOPBACK_H
#define TRANSPORT_TROX_TESTS_TROX_LOOPBACK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "transport/recovery/h265hdr/tests/h265_stream_writer.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection_impl.h"

namespace trox_loopback {

using Bytes = std::vector<uint8_t>;

// Appends `n` filler bytes (1..255) to a unit.
inline void Fill(Bytes& unit, uint32_t n, std::mt19937& rng) {
  for (uint32_t i = 0; i < n; ++i) unit.push_back(static_cast<uint8_t>(1 + rng() % 255));
}

// One encoded frame of the generated stream.
struct EncodedFrame {
  Bytes data;
  bool key = false;
};

// An encoder stand-in: key frames of about `keyBytes`, other frames of
// about `frameBytes`; a key frame whenever asked.
class StreamSource {
 public:
  StreamSource(TroxCodecType codec, uint32_t keyBytes, uint32_t frameBytes, uint32_t seed)
      : codec_(codec), keyBytes_(keyBytes), frameBytes_(frameBytes), rng_(seed) {
    sps264_.numRefFrames = 1;
    sps264_.log2MaxFrameNumMinus4 = 12;
    sps264_.log2MaxPocLsbMinus4 = 12;
    sps264_.widthMbsMinus1 = 79;
    sps264_.heightMbsMinus1 = 44;
    sps265_.width = 1280;
    sps265_.height = 720;
    sps265_.log2PocLsbMinus4 = 12;
  }

  EncodedFrame Next(bool forceKey) {
    EncodedFrame f;
    f.key = forceKey || index_ == 0;
    if (f.key) sinceKey_ = 0;
    f.data = codec_ == TROX_CODEC_H264 ? Next264(f.key) : Next265(f.key);
    ++index_;
    ++sinceKey_;
    return f;
  }

 private:
  // An access unit delimiter and a user-data SEI open every frame, as
  // encoders write them; the transport does not carry them through.
  Bytes Next264(bool key) {
    Bytes out = {0, 0, 0, 1, 0x09, 0x30};  // AUD, primary_pic_type 1 (I, P)
    h265test::Append(out, h264test::MakeNal(0x06, UserDataSei()));
    h264test::SliceFields s;
    if (key) {
      h265test::Append(out, h264test::BuildSps(sps264_));
      h265test::Append(out, h264test::BuildPps(pps264_));
      s.nalType = 5;
      s.nalRefIdc = 3;
      s.sliceType = 7;
      s.idrPicId = idrId_++ & 0xFFFF;
    } else {
      s.frameNum = sinceKey_ & 0xFFFF;
      s.pocLsb = (2 * sinceKey_) & 0xFFFF;
    }
    // Raw-sample macroblocks (386 bytes each with their head) make up the
    // frame's size; the rest of the picture is empty or skipped.
    const Bytes slice = h264test::BuildPcmSlice(s, sps264_, pps264_, Size(key) / 386,
                                                [this] { return 1 + rng_() % 255; });
    out.insert(out.end(), slice.begin(), slice.end());
    return out;
  }

  Bytes Next265(bool key) {
    Bytes out = {0, 0, 0, 1, 0x46, 0x01, 0x50};  // AUD (35), pic_type 2
    h265test::Append(out, Unit(h265test::Nal(39, UserDataSei())));
    h265test::SliceFields s;
    if (key) {
      h265test::Append(out, Unit(h265test::WriteVps(h265test::VpsFields())));
      h265test::Append(out, Unit(h265test::WriteSps(sps265_)));
      h265test::Append(out, Unit(h265test::WritePps(pps265_)));
      s.nalType = 19;
      s.sliceType = 2;
    } else {
      s.nalType = 1;
      s.sliceType = 1;
      s.pocLsb = sinceKey_ & 0xFFFF;
      s.rpsFromSps = false;
      s.rps.s0 = {-1};
      s.rps.s0Used = {1};
    }
    Bytes slice = h265test::WriteSlice(s, sps265_, pps265_);
    Fill(slice, Size(key), rng_);
    h265test::Append(out, slice);
    return out;
  }

  // SEI payload type 5 (user data unregistered): a 16-byte UUID and four
  // bytes, then the RBSP trailing bits.
  static Bytes UserDataSei() {
    Bytes sei = {5, 20};
    for (uint8_t i = 0; i < 20; ++i) sei.push_back(static_cast<uint8_t>(0x41 + i));
    sei.push_back(0x80);
    return sei;
  }

  // A unit as it stands in a byte stream: zero bytes at its end belong to
  // the next start code, not to the unit.
  static Bytes Unit(Bytes nal) {
    while (!nal.empty() && nal.back() == 0) nal.pop_back();
    return nal;
  }

  uint32_t Size(bool key) {
    const uint32_t base = key ? keyBytes_ : frameBytes_;
    return base / 2 + rng_() % base;
  }

  TroxCodecType codec_;
  uint32_t keyBytes_;
  uint32_t frameBytes_;
  std::mt19937 rng_;
  uint32_t index_ = 0;
  uint32_t sinceKey_ = 0;
  uint32_t idrId_ = 0;
  h264test::SpsFields sps264_;
  h264test::PpsFields pps264_;
  h265test::SpsFields sps265_;
  h265test::PpsFields pps265_;
};

// Loss on the way from sender to receiver: none, independent random, or
// bursts (a two-state chain: in a burst every packet is lost).
struct LossModel {
  enum Kind { kNone, kRandom, kBurst } kind = kNone;
  double rate = 0.0;       // random: loss probability
  double enterBurst = 0.0; // burst: per packet, good -> burst
  double leaveBurst = 0.0; // burst: per packet, burst -> good
};

// One direction of the network: packets copied at send time, delivered
// after `delayMs`.
class Link : public ConnectionOutputCallback {
 public:
  struct Packet {
    uint64_t dueMs;
    Bytes bytes;
    bool rtcp;
    bool retransmission;
  };
  // What became of one frame's media packets (parity aside) on this link.
  struct FrameFate {
    std::set<uint16_t> lost;           // first transmissions lost
    std::set<uint16_t> retransmitted;  // retransmissions delivered
  };
  Link(platform::os::Clock* clock, uint32_t delayMs, uint32_t seed) : clock_(clock), delayMs_(delayMs), rng_(seed) {}

  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo& packet) override {
    if (packet.isRtcp != 0 && keepRtcp) rtcpLog.emplace_back(packet.data, packet.data + packet.length);
    if (packet.isRtcp == 0) {
      ++rtpSent;
      if (packet.isRetransmission != 0) ++retransmissions;
      if (Lost()) {
        ++rtpLost;
        uint32_t ts = 0;
        uint16_t seq = 0;
        if (packet.isRetransmission == 0 && MediaPacket(packet.data, packet.length, &ts, &seq)) {
          fates[ts].lost.insert(seq);
        }
        return 0;
      }
    }
    queue_.push_back(Packet{static_cast<uint64_t>(clock_->NowMs()) + delayMs_,
                            Bytes(packet.data, packet.data + packet.length), packet.isRtcp != 0,
                            packet.isRetransmission != 0});
    return 0;
  }

  // True for an RTP packet of frame data (not parity): its timestamp and
  // sequence number into *ts and *seq. Parity rides in SEI units of
  // `codec`, which the generated streams never carry otherwise.
  bool MediaPacket(const uint8_t* d, uint32_t length, uint32_t* ts, uint16_t* seq) const {
    if (length < 12) return false;
    uint32_t at = 12 + 4u * (d[0] & 0x0F);
    if ((d[0] & 0x10) != 0) {
      if (length < at + 4) return false;
      at += 4 + 4u * ((uint32_t{d[at + 2]} << 8) | d[at + 3]);
    }
    if (length <= at) return false;
    const uint8_t nal = d[at];
    const bool sei = codec == TROX_CODEC_H265 ? ((nal >> 1) & 0x3F) == 39 : (nal & 0x1F) == 6;
    if (sei) return false;
    *seq = static_cast<uint16_t>((d[2] << 8) | d[3]);
    *ts = (uint32_t{d[4]} << 24) | (uint32_t{d[5]} << 16) | (uint32_t{d[6]} << 8) | d[7];
    return true;
  }

  // Hands every packet that is due to `to`.
  void Deliver(TroxConnection* to) {
    const uint64_t now = clock_->NowMs();
    while (!queue_.empty() && queue_.front().dueMs <= now) {
      Packet p = std::move(queue_.front());
      queue_.pop_front();
      uint32_t ts = 0;
      uint16_t seq = 0;
      if (p.retransmission && MediaPacket(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), &ts, &seq)) {
        fates[ts].retransmitted.insert(seq);
      }
      TroxPacketInfo info;
      info.data = p.bytes.data();
      info.length = static_cast<uint32_t>(p.bytes.size());
      info.length2 = info.length;
      info.isRtcp = p.rtcp ? 1 : 0;
      to->InputPacket(nullptr, info);
    }
  }

  LossModel loss;
  TroxCodecType codec = TROX_CODEC_H264;
  bool keepRtcp = false;
  std::map<uint32_t, FrameFate> fates;  // by RTP timestamp
  std::vector<Bytes> rtcpLog;  // every RTCP packet sent, when keepRtcp
  uint32_t rtpSent = 0;
  uint32_t rtpLost = 0;
  uint32_t retransmissions = 0;

 private:
  bool Lost() {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    switch (loss.kind) {
      case LossModel::kNone:
        return false;
      case LossModel::kRandom:
        return u(rng_) < loss.rate;
      case LossModel::kBurst:
        if (inBurst_) {
          if (u(rng_) < loss.leaveBurst) inBurst_ = false;
        } else if (u(rng_) < loss.enterBurst) {
          inBurst_ = true;
        }
        return inBurst_;
    }
    return false;
  }

  platform::os::Clock* clock_;
  uint32_t delayMs_;
  std::mt19937 rng_;
  std::deque<Packet> queue_;
  bool inBurst_ = false;
};

// Key-frame requests that reach the sender's encoder.
class SenderEvents : public StreamNotifyCallback {
 public:
  void NotifyIdrRequest(const TroxPacketId&, uint32_t) override { ++keyRequests; }
  uint32_t keyRequests = 0;
};

struct LoopbackConfig {
  TroxCodecType codec = TROX_CODEC_H264;
  TroxFecType fec = TROX_FEC_SEC3;
  uint32_t redRate = 30;
  bool refCheck = true;
  uint32_t streamKbps = 3000;
  uint32_t keyBytes = 30000;
  uint32_t frameBytes = 7000;
  uint32_t delayMs = 20;
};

// The two connections, set up as the video network layer would: one send
// stream, one receive stream pulling frames (policy 3), NACK and FEC on.
class Loopback {
 public:
  static constexpr uint32_t kSendSsrc = 0x11112222;
  static constexpr uint32_t kRecvSsrc = 0x33334444;

  explicit Loopback(const LoopbackConfig& c)
      : config_(c),
        clock_(10000 * 1000),
        forward_(&clock_, c.delayMs, 7),
        backward_(&clock_, c.delayMs, 8),
        source_(c.codec, c.keyBytes, c.frameBytes, 3) {
    sender_.reset(new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &clock_));
    receiver_.reset(new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &clock_));
    forward_.codec = c.codec;
    sender_->RegisterOutputCallback(&forward_);
    receiver_->RegisterOutputCallback(&backward_);
    TroxPacingParams pacing;
    pacing.pacing = 1;
    pacing.bw = c.streamKbps * 2;
    pacing.maxBw = c.streamKbps * 2;
    sender_->SetPacingParams(pacing);
    receiver_->SetPacingParams(pacing);

    TroxRtpParams rtp;
    rtp.payloadType = 96;
    rtp.initSeq = 65000;  // the sequence numbers wrap early
    rtp.maxDivideLength = 1200;
    TroxCodecParams codec;
    codec.codecType = c.codec;
    codec.maxWidth = 1280;
    codec.maxHeight = 720;
    TroxErrorCorrectionParams fec;
    fec.fecType = c.fec;
    fec.enableArq = 1;
    fec.redRate = c.redRate;
    fec.init = 1;

    send_ = static_cast<trox::TroxStreamImpl*>(sender_->CreateDefaultStream(1, false));
    send_->SetAttr(TroxStreamAttr{2, 1});
    send_->SetRtpParams(rtp);
    send_->SetSendSsrc(TroxSsrc{kSendSsrc, kSendSsrc});
    send_->SetReceiveSsrc(TroxSsrc{kRecvSsrc, kRecvSsrc});
    send_->SetCodecParams(codec);
    send_->SetErrorCorrectionParams(fec);
    StreamEventEnabled events;
    events.enableIdrRequestNotify = 1;
    send_->RegisterEventCallback(events, &senderEvents_);
    send_->SetSendBandwidth(c.streamKbps, c.streamKbps);

    recv_ = static_cast<trox::TroxStreamImpl*>(receiver_->CreateDefaultStream(1, false));
    recv_->SetAttr(TroxStreamAttr{2, 1});
    recv_->SetRtpParams(rtp);
    recv_->SetSendSsrc(TroxSsrc{kRecvSsrc, kRecvSsrc});
    recv_->SetReceiveSsrc(TroxSsrc{kSendSsrc, kSendSsrc});
    recv_->SetCodecParams(codec);
    TroxJitterBufferParams jb;
    jb.policy = 3;
    jb.isHardTernimalNoCheck = c.refCheck ? 0 : 1;
    recv_->SetJitterBufferParams(jb);
    recv_->SetErrorCorrectionParams(fec);
    buffer_.resize(512 * 1024);
  }

  // Runs `frames` frames at 30 fps plus a drain, in 3 ms turns; every pulled
  // frame is compared with what was sent under its timestamp.
  void Run(uint32_t frames, uint32_t drainMs = 1500) {
    uint32_t sent = 0;
    uint64_t nextFrameMs = clock_.NowMs();
    const uint64_t end = clock_.NowMs() + frames * 33ull + drainMs;
    bool pullTurn = false;
    while (static_cast<uint64_t>(clock_.NowMs()) < end) {
      if (sent < frames && static_cast<uint64_t>(clock_.NowMs()) >= nextFrameMs) {
        const bool key = senderEvents_.keyRequests > keyRequestsServed_;
        keyRequestsServed_ = senderEvents_.keyRequests;
        EncodedFrame f = source_.Next(key);
        const uint32_t ts = 90000 + sent * 3000;
        TroxFrameInfo info;
        info.data = f.data.data();
        info.length = static_cast<uint32_t>(f.data.size());
        info.bufferSize = info.length;
        info.timestamp = ts;
        info.frameType = f.key ? 1 : 2;
        info.encodeInfo1 = 1280;
        info.encodeInfo2 = 720;
        if (send_->InputFrame(info) == 0) {
          sentFrames[ts] = f.data;
          if (f.key) ++keyFramesSent;
        }
        ++sent;
        nextFrameMs += 33;
      }
      sender_->Process(nullptr, 0xFFFFFFFFu);
      forward_.Deliver(receiver_.get());
      receiver_->Process(nullptr, 0xFFFFFFFFu);
      backward_.Deliver(sender_.get());
      pullTurn = !pullTurn;
      if (pullTurn) Pull();
      clock_.AdvanceMs(3);
    }
  }

  // The units of an Annex B frame, without their start codes: a unit may
  // legally follow a three- or four-byte start code (the H.265 receiver
  // writes three bytes before a fragmented IDR slice), the units must be
  // identical.
  static std::vector<Bytes> Units(const uint8_t* data, size_t length) {
    std::vector<Bytes> units;
    size_t i = 0;
    size_t start = length;
    while (i + 3 <= length) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
        if (start < length) {
          size_t end = i;
          while (end > start && data[end - 1] == 0) --end;
          units.emplace_back(data + start, data + end);
        }
        i += 3;
        start = i;
      } else {
        ++i;
      }
    }
    if (start < length) units.emplace_back(data + start, data + length);
    return units;
  }

  // An intact frame that lost packets on the way was repaired: by
  // retransmission when every lost packet came again before the frame left,
  // otherwise (at least one never came again) FEC rebuilt what was missing.
  void CountRepair(uint32_t ts) {
    auto fate = forward_.fates.find(ts);
    if (fate == forward_.fates.end() || fate->second.lost.empty()) return;
    for (uint16_t seq : fate->second.lost) {
      if (fate->second.retransmitted.count(seq) == 0) {
        ++repairedByFec;
        return;
      }
    }
    ++repairedByRetransmission;
  }

  // The units without access unit delimiters and SEI, which the transport
  // may drop.
  std::vector<Bytes> Coded(std::vector<Bytes> units) const {
    std::vector<Bytes> kept;
    for (Bytes& u : units) {
      if (u.empty()) continue;
      const uint32_t type = config_.codec == TROX_CODEC_H265 ? (u[0] >> 1) & 0x3F : u[0] & 0x1F;
      const bool aside = config_.codec == TROX_CODEC_H265 ? (type == 35 || type == 39 || type == 40)
                                                          : (type == 9 || type == 6);
      if (!aside) kept.push_back(std::move(u));
    }
    return kept;
  }

  void Pull() {
    for (;;) {
      TroxFrameInfo frame;
      frame.data = buffer_.data();
      frame.bufferSize = static_cast<uint32_t>(buffer_.size());
      const int32_t r = recv_->GetFrame(frame);
      if (r != 1) {
        if (r < 0) ++pullFailures;
        return;
      }
      ++framesOut;
      auto it = sentFrames.find(frame.timestamp);
      if (it == sentFrames.end() || Coded(Units(it->second.data(), it->second.size())) !=
                                        Coded(Units(frame.data, frame.length))) {
        ++corruptFrames;
      } else {
        ++intactFrames;
        CountRepair(frame.timestamp);
      }
    }
  }

  LoopbackConfig config_;
  platform::os::ManualClock clock_;
  Link forward_;
  Link backward_;
  StreamSource source_;
  SenderEvents senderEvents_;
  uint32_t keyRequestsServed_ = 0;
  std::unique_ptr<trox::TroxConnectionImpl> sender_;
  std::unique_ptr<trox::TroxConnectionImpl> receiver_;
  trox::TroxStreamImpl* send_ = nullptr;
  trox::TroxStreamImpl* recv_ = nullptr;
  std::map<uint32_t, Bytes> sentFrames;
  std::vector<uint8_t> buffer_;
  uint32_t keyFramesSent = 0;
  uint32_t framesOut = 0;
  uint32_t intactFrames = 0;
  uint32_t corruptFrames = 0;
  uint32_t repairedByFec = 0;
  uint32_t repairedByRetransmission = 0;
  uint32_t pullFailures = 0;
};

// A send connection alone with its RTP kept: what a receiver would get,
// for feeding receive paths directly (tests of allocation, benchmarks).
class SendSide : public ConnectionOutputCallback {
 public:
  explicit SendSide(const LoopbackConfig& c)
      : clock_(10000 * 1000), source_(c.codec, c.keyBytes, c.frameBytes, 11) {
    conn_.reset(new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &clock_));
    conn_->RegisterOutputCallback(this);
    TroxPacingParams pacing;
    pacing.pacing = 1;
    pacing.bw = c.streamKbps * 2;
    pacing.maxBw = c.streamKbps * 2;
    conn_->SetPacingParams(pacing);
    TroxRtpParams rtp;
    rtp.payloadType = 96;
    rtp.maxDivideLength = 1200;
    TroxCodecParams codec;
    codec.codecType = c.codec;
    TroxErrorCorrectionParams fec;
    fec.fecType = c.fec;
    fec.enableArq = 1;
    fec.redRate = c.redRate;
    fec.init = 1;
    stream_ = static_cast<trox::TroxStreamImpl*>(conn_->CreateDefaultStream(1, false));
    stream_->SetAttr(TroxStreamAttr{2, 1});
    stream_->SetRtpParams(rtp);
    stream_->SetSendSsrc(TroxSsrc{Loopback::kSendSsrc, Loopback::kSendSsrc});
    stream_->SetCodecParams(codec);
    stream_->SetErrorCorrectionParams(fec);
    stream_->SetSendBandwidth(c.streamKbps, c.streamKbps);
  }

  // Encodes `frames` frames (a key frame every `keyEvery`) now, so that
  // sending them allocates nothing on the way.
  void Prepare(uint32_t frames, uint32_t keyEvery) {
    for (uint32_t i = 0; i < frames; ++i) encoded_.push_back(source_.Next(i % keyEvery == 0));
  }

  // Sends prepared frame `i` at 30 fps (ten 3.3 ms pacer turns). Returns the
  // RTP packets that left.
  uint32_t SendFrame(uint32_t i) {
    EncodedFrame& f = encoded_[i % encoded_.size()];
    TroxFrameInfo info;
    info.data = f.data.data();
    info.length = static_cast<uint32_t>(f.data.size());
    info.bufferSize = info.length;
    info.timestamp = 90000 + i * 3000;
    info.frameType = f.key ? 1 : 2;
    info.encodeInfo1 = 1280;
    info.encodeInfo2 = 720;
    const uint32_t before = rtpOut;
    stream_->InputFrame(info);
    for (int k = 0; k < 11; ++k) {
      conn_->Process(nullptr, 0xFFFFFFFFu);
      clock_.AdvanceMs(3);
    }
    return rtpOut - before;
  }

  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo& packet) override {
    if (packet.isRtcp != 0) {
      if (keepRtcp) rtcp.emplace_back(packet.data, packet.data + packet.length);
      return 0;
    }
    ++rtpOut;
    if (keep) packets.emplace_back(packet.data, packet.data + packet.length);
    return 0;
  }

  bool keep = true;
  uint32_t rtpOut = 0;
  std::vector<Bytes> packets;
  // The compound RTCP packets sent, kept only when asked for.
  bool keepRtcp = false;
  std::vector<Bytes> rtcp;
  platform::os::ManualClock clock_;
  StreamSource source_;
  std::vector<EncodedFrame> encoded_;
  std::unique_ptr<trox::TroxConnectionImpl> conn_;
  trox::TroxStreamImpl* stream_ = nullptr;
};

// A receive connection fed packets directly, pulling frames into one
// buffer: the receive road without a network.
class ReceiveSide {
 public:
  explicit ReceiveSide(const LoopbackConfig& c) : clock_(10000 * 1000) {
    conn_.reset(new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &clock_));
    conn_->RegisterOutputCallback(&drop_);
    TroxRtpParams rtp;
    rtp.payloadType = 96;
    TroxCodecParams codec;
    codec.codecType = c.codec;
    codec.maxWidth = 1280;
    codec.maxHeight = 720;
    TroxErrorCorrectionParams fec;
    fec.fecType = c.fec;
    fec.enableArq = 1;
    stream_ = static_cast<trox::TroxStreamImpl*>(conn_->CreateDefaultStream(1, false));
    stream_->SetAttr(TroxStreamAttr{2, 1});
    stream_->SetRtpParams(rtp);
    stream_->SetSendSsrc(TroxSsrc{Loopback::kRecvSsrc, Loopback::kRecvSsrc});
    stream_->SetReceiveSsrc(TroxSsrc{Loopback::kSendSsrc, Loopback::kSendSsrc});
    stream_->SetCodecParams(codec);
    TroxJitterBufferParams jb;
    jb.policy = 3;
    jb.isHardTernimalNoCheck = c.refCheck ? 0 : 1;
    stream_->SetJitterBufferParams(jb);
    stream_->SetErrorCorrectionParams(fec);
    frame_.resize(512 * 1024);
  }

  // One received packet (copied into `scratch` first, as a socket read
  // would), then a processing turn and a pull when the clock moved 3 ms.
  void Receive(const Bytes& packet, std::vector<uint8_t>& scratch) {
    std::memcpy(scratch.data(), packet.data(), packet.size());
    TroxPacketInfo info;
    info.data = scratch.data();
    info.length = static_cast<uint32_t>(packet.size());
    info.length2 = info.length;
    conn_->InputPacket(nullptr, info);
    clock_.AdvanceMs(1);
    if (++turn_ % 3 == 0) {
      conn_->Process(nullptr, 0xFFFFFFFFu);
      for (;;) {
        TroxFrameInfo out;
        out.data = frame_.data();
        out.bufferSize = static_cast<uint32_t>(frame_.size());
        if (stream_->GetFrame(out) != 1) break;
        ++framesOut;
      }
    }
  }

  uint32_t framesOut = 0;
  platform::os::ManualClock clock_;
  std::unique_ptr<trox::TroxConnectionImpl> conn_;
  trox::TroxStreamImpl* stream_ = nullptr;

 private:
  struct Drop : ConnectionOutputCallback {
    int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo&) override { return 0; }
  } drop_;
  std::vector<uint8_t> frame_;
  uint32_t turn_ = 0;
};

}  // namespace trox_loopback

#endif  // TRANSPORT_TROX_TESTS_TROX_LOOPBACK_H

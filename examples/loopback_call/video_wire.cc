#include "examples/loopback_call/video_wire.h"

#include <algorithm>
#include <cstring>

namespace loopback {

namespace {

constexpr size_t kMaxVideoPacket = 2048;
constexpr size_t kRtcpHeaderBytes = 4;
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalTypeSei = 6;
constexpr uint8_t kRbspStopByte = 0x80;
constexpr size_t kParityTrailerBytes = 8;  // seven fields, then the stop byte
constexpr uint32_t kParityMaxSources = 40;
constexpr uint32_t kParityMaxPackets = 12;
// RTCP packet types and feedback formats (RFC 3550, 4585, 5104).
constexpr uint8_t kRtcpSr = 200;
constexpr uint8_t kRtcpRr = 201;
constexpr uint8_t kRtcpRtpfb = 205;
constexpr uint8_t kRtcpPsfb = 206;
constexpr uint8_t kFmtNack = 1;
constexpr uint8_t kFmtTmmbr = 3;
constexpr uint8_t kFmtTmmbn = 4;
constexpr uint8_t kFmtPli = 1;
constexpr uint8_t kFmtFir = 4;
// Feedback packets: header, sender SSRC, media SSRC, then the FCI.
constexpr size_t kFeedbackFciAt = 12;
constexpr size_t kNackItemBytes = 4;
constexpr size_t kTmmbrItemBytes = 8;
// How many media packets back a group's sources are looked for, and how
// many clear copies are kept for resent packets.
constexpr size_t kMediaHistory = 256;
constexpr size_t kClearHistory = 4096;


// The NAL unit without its emulation prevention bytes (0x03 after two
// zero bytes).
void Unescape(const uint8_t* nal, size_t len, std::vector<uint8_t>* out) {
  out->clear();
  int zeros = 0;
  for (size_t i = 0; i < len; ++i) {
    if (zeros >= 2 && nal[i] == 0x03) {
      zeros = 0;
      continue;
    }
    out->push_back(nal[i]);
    zeros = nal[i] == 0 ? zeros + 1 : 0;
  }
}

// A value of the SEI syntax: 0xFF bytes adding 255 each, then the rest.
bool ReadSeiValue(const std::vector<uint8_t>& b, size_t* at, uint32_t* value) {
  uint32_t v = 0;
  while (*at < b.size() && b[*at] == 0xFF) {
    v += 255;
    ++*at;
    if (v > 0xFFFF) return false;
  }
  if (*at >= b.size()) return false;
  *value = v + b[(*at)++];
  return true;
}

void ReadFeedback(uint8_t type, uint8_t fmt, const uint8_t* p, size_t len, RtcpFeedback* out) {
  const uint8_t* fci = p + kFeedbackFciAt;
  const size_t fciLen = len >= kFeedbackFciAt ? len - kFeedbackFciAt : 0;
  if (type == kRtcpRtpfb && fmt == kFmtNack) {
    out->nacks++;
    for (size_t at = 0; at + kNackItemBytes <= fciLen; at += kNackItemBytes) {
      const uint16_t mask = ReadBe16(fci + at + 2);
      out->nackedPackets += 1 + static_cast<uint32_t>(__builtin_popcount(mask));
    }
  } else if (type == kRtcpRtpfb && (fmt == kFmtTmmbr || fmt == kFmtTmmbn)) {
    (fmt == kFmtTmmbr ? out->tmmbrs : out->tmmbns)++;
    if (fmt == kFmtTmmbr && fciLen >= kTmmbrItemBytes) {
      // MxTBR: a 6-bit exponent and a 17-bit mantissa, in bit/s.
      const uint32_t word = ReadBe32(fci + 4);
      const uint32_t exponent = word >> 26;
      const uint64_t mantissa = (word >> 9) & 0x1FFFF;
      const uint64_t bps = exponent >= 47 ? UINT64_MAX : mantissa << exponent;
      out->tmmbrKbps = static_cast<int64_t>(std::min<uint64_t>(bps / 1000, INT64_MAX));
    }
  } else if (type == kRtcpPsfb && fmt == kFmtPli) {
    out->plis++;
  } else if (type == kRtcpPsfb && fmt == kFmtFir) {
    out->firs++;
  }
}

}  // namespace

bool ParseParityPayload(const uint8_t* payload, size_t len, ParityTrailer* out) {
  if (payload == nullptr || len < 3 + kParityTrailerBytes ||
      (payload[0] & kNalTypeMask) != kNalTypeSei || payload[len - 1] != kRbspStopByte) {
    return false;
  }
  std::vector<uint8_t> rbsp;
  Unescape(payload, len, &rbsp);
  size_t at = 1;  // after the NAL header
  uint32_t type = 0, size = 0;
  if (!ReadSeiValue(rbsp, &at, &type) || type != kParitySeiPayloadType ||
      !ReadSeiValue(rbsp, &at, &size)) {
    return false;
  }
  // The SEI message is the parity and the trailer's seven fields; the stop
  // byte ends the unit.
  if (size < kParityTrailerBytes - 1 || at + size + 1 != rbsp.size()) return false;
  const uint8_t* t = rbsp.data() + rbsp.size() - kParityTrailerBytes;
  ParityTrailer r;
  r.d = t[1] & 0x0F;
  r.k = t[2];
  r.counter = t[3] >> 4;
  r.last = (t[3] & 1) != 0;
  r.n = t[6];
  if (r.n == 0 || r.n > kParityMaxSources || r.d == 0 || r.d > kParityMaxPackets || r.k >= r.d) {
    return false;
  }
  *out = r;
  return true;
}

bool ParseRtcpFeedback(const uint8_t* data, size_t len, RtcpFeedback* out) {
  if (data == nullptr || len < kRtcpHeaderBytes) return false;
  size_t at = 0;
  while (at < len) {
    if (len - at < kRtcpHeaderBytes || (data[at] >> 6) != 2) return false;
    const size_t bytes = (static_cast<size_t>(ReadBe16(data + at + 2)) + 1) * 4;
    if (bytes > len - at) return false;
    const uint8_t fmt = data[at] & 0x1F;
    const uint8_t type = data[at + 1];
    if (type == kRtcpSr) out->senderReports++;
    if (type == kRtcpRr) out->receiverReports++;
    if (type == kRtcpRtpfb || type == kRtcpPsfb) ReadFeedback(type, fmt, data + at, bytes, out);
    at += bytes;
  }
  return true;
}

VideoWire::~VideoWire() { FreeProbeSrtpSession(srtp_); }

bool VideoWire::Init(const uint8_t* srtpKey, uint8_t mediaPayloadType) {
  mediaPt_ = mediaPayloadType;
  srtpOn_ = srtpKey != nullptr;
  initialized_ = true;
  if (!srtpOn_) return true;
  srtp_ = NewProbeSrtpSession(srtpKey);
  return srtp_ != nullptr;
}

void VideoWire::OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs,
                         bool delivered, int64_t arriveUs) {
  (void)arriveUs;
  clear_.clear();
  if (!initialized_) return;
  if (data == nullptr || len == 0 || len > kMaxVideoPacket) {
    totals_.malformed++;
    return;
  }
  if (IsKeepAlivePacket(data, len, isRtcp)) {
    totals_.keepAlive++;
    return;
  }
  if (isRtcp) {
    totals_.rtcpSent++;
    if (!delivered) totals_.rtcpLost++;
    clear_.assign(data, data + len);
    if ((srtpOn_ && !ProbeUnprotect(srtp_, true, &clear_)) ||
        !ParseRtcpFeedback(clear_.data(), clear_.size(), &totals_.feedback)) {
      totals_.malformed++;
      clear_.clear();
    }
    return;
  }
  if (len < 12 || (data[0] >> 6) != 2) {
    totals_.malformed++;
    return;
  }
  // A resent packet repeats the first one's SSRC and sequence number: to
  // the decryption it is a replay, so the first copy stands for it.
  const uint64_t key = static_cast<uint64_t>(ReadBe32(data + 8)) << 16 | ReadBe16(data + 2);
  const auto copy = clearBySeq_.find(key);
  if (copy != clearBySeq_.end()) {
    clear_ = copy->second;
  } else {
    clear_.assign(data, data + len);
    if (srtpOn_ && !ProbeUnprotect(srtp_, false, &clear_)) {
      totals_.malformed++;
      clear_.clear();
      return;
    }
    clearBySeq_[key] = clear_;
    clearOrder_.push_back(key);
    if (clearOrder_.size() > kClearHistory) {
      clearBySeq_.erase(clearOrder_.front());
      clearOrder_.pop_front();
    }
  }
  totals_.rtpSent++;
  totals_.rtpBytesSent += len;
  if (delivered) totals_.rtpBytesDelivered += len;
  OnRtp(clear_.data(), clear_.size(), sendUs, delivered);
}

void VideoWire::OnRtp(const uint8_t* p, size_t len, int64_t sendUs, bool delivered) {
  size_t at = 0, size = 0;
  if (!RtpPayload(p, len, &at, &size) || (p[1] & 0x7F) != mediaPt_) {
    totals_.malformed++;
    return;
  }
  const uint16_t seq = ReadBe16(p + 2);
  const uint32_t ts = ReadBe32(p + 4);
  Stream& s = streams_[ReadBe32(p + 8)];
  const auto first = s.bySeq.find(seq);
  if (first != s.bySeq.end()) {
    totals_.resent++;
    if (delivered) sent_[first->second].resentArrived = true;
    return;
  }
  ParityTrailer trailer;
  const bool parity = ParseParityPayload(p + at, size, &trailer);
  const size_t index = sent_.size();
  Sent entry;
  entry.seq = seq;
  entry.parity = parity;
  entry.delivered = delivered;
  sent_.push_back(entry);
  s.bySeq[seq] = index;
  // Sequence numbers wrap: only the recent ones are looked up.
  if (s.bySeq.size() > kClearHistory) s.bySeq.erase(static_cast<uint16_t>(seq - kClearHistory));
  if (parity) {
    totals_.paritySent++;
    OnParity(&s, index, trailer, delivered);
    return;
  }
  totals_.mediaSent++;
  if (!delivered) totals_.mediaLost++;
  s.mediaOrder.push_back(index);
  if (s.mediaOrder.size() > kMediaHistory) s.mediaOrder.pop_front();
  Frame& f = frames_.emplace(ts, Frame{sendUs, false}).first->second;
  if (delivered) f.reached = true;
}

void VideoWire::OnParity(Stream* s, size_t index, const ParityTrailer& t, bool delivered) {
  Group* g = s->openGroup >= 0 ? &groups_[static_cast<size_t>(s->openGroup)] : nullptr;
  if (g == nullptr || g->closed || g->counter != t.counter || g->n != t.n) {
    // A new group: its sources are the n media packets sent before it that
    // belong to no group yet.
    Group fresh;
    fresh.n = t.n;
    fresh.counter = t.counter;
    for (auto it = s->mediaOrder.rbegin();
         it != s->mediaOrder.rend() && fresh.sources.size() < t.n; ++it) {
      if (sent_[*it].group >= 0) break;
      fresh.sources.push_back(static_cast<uint32_t>(*it));
    }
    for (uint32_t src : fresh.sources) {
      sent_[src].group = static_cast<int64_t>(groups_.size());
      if (sent_[src].delivered) fresh.arrived++;
    }
    groups_.push_back(fresh);
    s->openGroup = static_cast<int64_t>(groups_.size()) - 1;
    g = &groups_.back();
  }
  sent_[index].group = s->openGroup;
  if (delivered) g->arrived++;
  if (t.last) g->closed = true;
}

VideoWireTotals VideoWire::Totals() {
  VideoWireTotals t = totals_;
  t.repairedByFec = t.repairedByRetransmission = t.stillLost = 0;
  for (const Sent& e : sent_) {
    if (e.parity || e.delivered) continue;
    const Group* g = e.group >= 0 ? &groups_[static_cast<size_t>(e.group)] : nullptr;
    // Every source must have been found for the group's count to hold.
    if (g != nullptr && g->sources.size() == g->n && g->arrived >= g->n) {
      t.repairedByFec++;
    } else if (e.resentArrived) {
      t.repairedByRetransmission++;
    } else {
      t.stillLost++;
    }
  }
  t.framesSent = frames_.size();
  t.framesReached = 0;
  for (const auto& [ts, f] : frames_) t.framesReached += f.reached ? 1 : 0;
  return t;
}

uint64_t VideoWire::FramesSentBefore(int64_t sendUs) const {
  uint64_t n = 0;
  for (const auto& [ts, f] : frames_) {
    if (f.firstSendUs < sendUs) n++;
  }
  return n;
}

}  // namespace loopback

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
// Frames whose first packet left this long before the latest are counted
// and forgotten.
constexpr int64_t kFrameHorizonUs = 60 * 1000000;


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
    if (delivered) s.at(first->second).resentArrived = true;
    return;
  }
  ParityTrailer trailer;
  const bool parity = ParseParityPayload(p + at, size, &trailer);
  const uint64_t index = s.sentBase + s.sent.size();
  Sent entry;
  entry.seq = seq;
  entry.parity = parity;
  entry.delivered = delivered;
  s.sent.push_back(entry);
  s.bySeq[seq] = index;
  if (parity) {
    totals_.paritySent++;
    OnParity(&s, index, trailer, delivered);
  } else {
    totals_.mediaSent++;
    if (!delivered) totals_.mediaLost++;
    s.mediaOrder.push_back(index);
    if (s.mediaOrder.size() > kMediaHistory) s.mediaOrder.pop_front();
    const auto [frame, added] = frames_.emplace(ts, Frame{sendUs, false});
    if (added) frameOrder_.push_back({ts, sendUs});
    if (delivered) frame->second.reached = true;
    ForgetFrames(sendUs);
  }
  // Sequence numbers wrap: only the recent ones are looked up.
  if (s.sent.size() > kClearHistory) Slide(&s);
}

void VideoWire::OnParity(Stream* s, uint64_t index, const ParityTrailer& t, bool delivered) {
  Group* g = s->openGroup >= 0 ? &s->group(s->openGroup) : nullptr;
  if (g == nullptr || g->closed || g->counter != t.counter || g->n != t.n) {
    // A new group: its sources are the n media packets sent before it that
    // belong to no group yet.
    const int64_t number = s->groupBase + static_cast<int64_t>(s->groups.size());
    Group fresh;
    fresh.n = t.n;
    fresh.counter = t.counter;
    for (auto it = s->mediaOrder.rbegin(); it != s->mediaOrder.rend() && fresh.sources < t.n;
         ++it) {
      Sent& source = s->at(*it);
      if (source.group >= 0) break;
      source.group = number;
      fresh.sources++;
      if (source.delivered) fresh.arrived++;
    }
    if (s->openGroup >= 0) CloseGroup(s, s->openGroup);
    s->groups.push_back(fresh);
    s->openGroup = number;
    g = &s->groups.back();
  }
  s->at(index).group = s->openGroup;
  g->newest = index;
  if (delivered) g->arrived++;
  if (t.last) g->closed = true;
}

void VideoWire::Classify(const Group* g, uint64_t lost, uint64_t resent, Repairs* out) {
  // Every source must have been found for the group's count to hold.
  if (g != nullptr && g->sources == g->n && g->arrived >= g->n) {
    out->fec += lost;
  } else {
    out->retransmission += resent;
    out->still += lost - resent;
  }
}

// A group no longer open takes no more packets: its lost sources that left
// the window are counted.
void VideoWire::CloseGroup(Stream* s, int64_t number) {
  Group& g = s->group(number);
  if (g.lostLeft > 0) Classify(&g, g.lostLeft, g.lostLeftResent, &settled_);
  g.lostLeft = g.lostLeftResent = 0;
}

// The window's oldest packet leaves: no resent copy is matched with it any
// more, and no group can take it.
void VideoWire::Slide(Stream* s) {
  const uint64_t index = s->sentBase;
  const Sent e = s->sent.front();
  const auto bySeq = s->bySeq.find(e.seq);
  if (bySeq != s->bySeq.end() && bySeq->second == index) s->bySeq.erase(bySeq);
  while (!s->mediaOrder.empty() && s->mediaOrder.front() <= index) s->mediaOrder.pop_front();
  s->sent.pop_front();
  s->sentBase++;
  if (!e.parity && !e.delivered) {
    if (e.group >= 0 && e.group == s->openGroup) {
      Group& g = s->group(e.group);
      g.lostLeft++;
      if (e.resentArrived) g.lostLeftResent++;
    } else {
      Classify(e.group >= 0 ? &s->group(e.group) : nullptr, 1,
               e.resentArrived ? 1 : 0, &settled_);
    }
  }
  // Groups no packet of the window belongs to, and not open, are done.
  while (!s->groups.empty() && s->groupBase != s->openGroup &&
         s->groups.front().newest < s->sentBase) {
    s->groups.pop_front();
    s->groupBase++;
  }
}

// Frames a minute old take no more packets (a resent one is no new
// packet): they are counted.
void VideoWire::ForgetFrames(int64_t sendUs) {
  while (!frameOrder_.empty() && frameOrder_.front().second < sendUs - kFrameHorizonUs) {
    const auto it = frames_.find(frameOrder_.front().first);
    if (it != frames_.end() && it->second.firstSendUs == frameOrder_.front().second) {
      framesForgotten_++;
      if (it->second.reached) framesForgottenReached_++;
      frames_.erase(it);
    }
    frameOrder_.pop_front();
  }
}

VideoWireTotals VideoWire::Totals() {
  VideoWireTotals t = totals_;
  Repairs r = settled_;
  for (auto& [ssrc, s] : streams_) {
    for (const Group& g : s.groups) {
      if (g.lostLeft > 0) Classify(&g, g.lostLeft, g.lostLeftResent, &r);
    }
    for (const Sent& e : s.sent) {
      if (e.parity || e.delivered) continue;
      Classify(e.group >= 0 ? &s.group(e.group) : nullptr, 1,
               e.resentArrived ? 1 : 0, &r);
    }
  }
  t.repairedByFec = r.fec;
  t.repairedByRetransmission = r.retransmission;
  t.stillLost = r.still;
  t.framesSent = framesForgotten_ + frames_.size();
  t.framesReached = framesForgottenReached_;
  for (const auto& [ts, f] : frames_) t.framesReached += f.reached ? 1 : 0;
  return t;
}

size_t VideoWire::KeptRecords() const {
  size_t n = frames_.size() + frameOrder_.size();
  for (const auto& [ssrc, s] : streams_) {
    n += s.sent.size() + s.bySeq.size() + s.groups.size() + s.mediaOrder.size();
  }
  return n;
}

uint64_t VideoWire::FramesSentBefore(int64_t sendUs) const {
  uint64_t n = framesForgotten_;
  for (const auto& [ts, f] : frames_) {
    if (f.firstSendUs < sendUs) n++;
  }
  return n;
}

}  // namespace loopback

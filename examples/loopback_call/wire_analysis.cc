/*
 * Turns one direction's packets into running counts of sent, lost and recovered traffic. OnPacket
 * sets oversized and keep-alive datagrams aside, decrypts a copy into clear_, and files each
 * parsed RTP packet in frames_ under its timestamp. The blocks of a delivered RED packet go from
 * ParseRedPayload to Settle, which marks earlier lost entries as recovered. totals_ grows as
 * packets come in, while TotalsSentBefore recounts from frames_ and rtcp_ on top of forgotten_,
 * where Forget folds old entries. Init has to come before the first OnPacket, since it sets the
 * key, the RED type and the allowance.
 */
#include "examples/loopback_call/wire_analysis.h"

#include <srtp2/srtp.h>

#include <algorithm>
#include <cstring>

namespace loopback {

namespace {

constexpr size_t kRtpHeaderBytes = 12;
constexpr size_t kMaxPacket = 2048;
constexpr uint8_t kRedFollowBit = 0x80;


}  // namespace

bool RtpPayload(const uint8_t* p, size_t len, size_t* at, size_t* size) {
  if (len < kRtpHeaderBytes || (p[0] >> 6) != 2) return false;
  // The low four bits count the CSRCs, 4 bytes each: a first byte of 0x82 gives 12 + 4 * 2 = 20.
  size_t off = kRtpHeaderBytes + 4u * (p[0] & 0x0F);
  if (off > len) return false;
  if (p[0] & 0x10) {
    if (len - off < 4) return false;
    const size_t words = ReadBe16(p + off + 2);
    // The length field counts 32-bit words after the extension's own 4-byte header, so a value of
    // 1 moves off by 8.
    off += 4 + 4 * words;
    if (off > len) return false;
  }
  size_t end = len;
  if (p[0] & 0x20) {
    const size_t pad = p[len - 1];
    // The last byte counts itself, so zero is invalid. Padding may fill the whole payload (size 0)
    // but not reach back into the headers.
    if (pad == 0 || pad > end - off) return false;
    end -= pad;
  }
  *at = off;
  *size = end - off;
  return true;
}

bool ParseRedPayload(const uint8_t* payload, size_t len, uint32_t timestamp,
                     std::vector<RedBlock>* blocks) {
  // The output stays empty on each failure, because heads is moved into it only at the end.
  blocks->clear();
  size_t at = 0;
  std::vector<RedBlock> heads;
  while (true) {
    if (at >= len) return false;
    if ((payload[at] & kRedFollowBit) == 0) {
      RedBlock primary;
      primary.payloadType = payload[at] & 0x7F;
      primary.timestamp = timestamp;
      at += 1;
      heads.push_back(primary);
      break;
    }
    if (len - at < 4) return false;
    RedBlock b;
    b.payloadType = payload[at] & 0x7F;
    const uint32_t word = ReadBe32(payload + at);
    // The header bytes EF 0F 00 32 give type 111, an offset of 960 and a length of 50. The
    // unsigned subtraction wraps as RTP timestamps do.
    b.timestamp = timestamp - ((word >> 10) & 0x3FFF);
    b.length = word & 0x3FF;
    heads.push_back(b);
    at += 4;
  }
  // The data follows all the headers in the same order. The primary has no length field and takes
  // what is left, possibly nothing. Since at never passes len, len - at cannot underflow.
  for (size_t i = 0; i < heads.size(); ++i) {
    heads[i].offset = at;
    if (i + 1 == heads.size()) {
      heads[i].length = len - at;
    } else if (heads[i].length > len - at) {
      return false;
    }
    at += heads[i].length;
  }
  *blocks = std::move(heads);
  return true;
}

WireAnalysis::~WireAnalysis() { FreeProbeSrtpSession(srtp_); }

void* NewProbeSrtpSession(const uint8_t* srtpKey) {
  // A second srtp_init in one process answers an error (its debug module is
  // already loaded) while the library works on: the layer may have started
  // it here first. Whether the library works shows in srtp_create. Nothing
  // here shuts it down; in a process with the layer, that is the layer's.
  // Call this after MEDIA_Init, whose own start would otherwise fail.
  (void)srtp_init();
  srtp_policy_t policy;
  // libsrtp follows policy.next as a linked list, so it has to be null here.
  std::memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_inbound;
  // libsrtp keeps its own copy of the key.
  uint8_t key[kSrtpMasterKeyAndSaltBytes];
  std::memcpy(key, srtpKey, sizeof(key));
  policy.key = key;
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) session = nullptr;
  std::memset(key, 0, sizeof(key));
  return session;
}

void FreeProbeSrtpSession(void* session) {
  if (session != nullptr) srtp_dealloc(static_cast<srtp_t>(session));
}

bool ProbeUnprotect(void* session, bool isRtcp, std::vector<uint8_t>* packet) {
  if (session == nullptr) return false;
  // libsrtp takes the packet length in and writes the clear length back, which is shorter by the
  // authentication data; the resize below drops those bytes.
  int len = static_cast<int>(packet->size());
  const srtp_err_status_t status =
      isRtcp ? srtp_unprotect_rtcp(static_cast<srtp_t>(session), packet->data(), &len)
             : srtp_unprotect(static_cast<srtp_t>(session), packet->data(), &len);
  if (status != srtp_err_status_ok || len < 0) return false;
  packet->resize(static_cast<size_t>(len));
  return true;
}

bool WireAnalysis::Init(const uint8_t* srtpKey, uint8_t redPayloadType,
                        int64_t playoutAllowanceUs) {
  redPt_ = redPayloadType;
  allowanceUs_ = playoutAllowanceUs;
  srtpOn_ = srtpKey != nullptr;
  if (!srtpOn_) return true;
  srtp_ = NewProbeSrtpSession(srtpKey);
  return srtp_ != nullptr;
}

bool IsKeepAlivePacket(const uint8_t* data, size_t len, bool isRtcp) {
  constexpr uint8_t kEmptyFirst = 0x78, kEmptySecond = 0x80;
  constexpr uint32_t kStunCookie = 0x2112A442;
  constexpr size_t kStunHeader = 20;
  // The length test comes first, so an empty datagram is never read. Neither form can be RTP
  // version 2, whose top two bits are 10: 0x78 starts with 01 and STUN with 00.
  if (len == (isRtcp ? 8u : 12u) && data[0] == kEmptyFirst && data[1] == kEmptySecond) return true;
  return len >= kStunHeader && (data[0] & 0xC0) == 0 && ReadBe32(data + 4) == kStunCookie;
}

void WireAnalysis::Settle(const std::vector<RedBlock>& blocks, int64_t arriveUs) {
  // Every block but the primary (the last) may bring back a lost frame.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    auto it = frames_.find(blocks[i].timestamp);
    // Skipping recovered entries keeps a second copy of the same frame from being counted twice.
    if (it == frames_.end() || !it->second.lost || it->second.recovered) continue;
    // With dueUs 100000 and an allowance of 60000, a copy arriving at 160000 still counts and one
    // at 160001 does not.
    if (arriveUs <= it->second.dueUs + allowanceUs_) {
      it->second.recovered = true;
      totals_.recovered++;
    }
  }
}

void WireAnalysis::OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs,
                            bool delivered, int64_t arriveUs) {
  clear_.clear();
  lastSendUs_ = std::max(lastSendUs_, sendUs);
  totals_.bytesSent += len;
  if (delivered) totals_.bytesDelivered += len;
  if (delivered) lastArriveUs_ = arriveUs;
  if (len > kMaxPacket) {
    totals_.malformed++;
    return;
  }
  // This must precede decryption: these packets are sent in the clear and would fail
  // authentication.
  if (IsKeepAlivePacket(data, len, isRtcp)) {
    totals_.keepAlive++;
    return;
  }
  if (isRtcp) {
    totals_.rtcpSent++;
    if (!delivered) totals_.rtcpLost++;
    rtcp_.push_back({sendUs, true, !delivered, static_cast<uint32_t>(len)});
    clear_.assign(data, data + len);
    if (srtpOn_ && !ProbeUnprotect(srtp_, true, &clear_)) {
      totals_.malformed++;
      clear_.clear();
    }
    return;
  }
  // Lost packets are decrypted and parsed too, because Settle later looks up the entry under their
  // timestamp.
  clear_.assign(data, data + len);
  if (srtpOn_ && !ProbeUnprotect(srtp_, false, &clear_)) {
    totals_.malformed++;
    clear_.clear();
    return;
  }
  size_t at = 0, size = 0;
  if (!RtpPayload(clear_.data(), clear_.size(), &at, &size)) {
    totals_.malformed++;
    clear_.clear();
    return;
  }
  totals_.rtpSent++;
  // RtpPayload has succeeded, so at least 12 bytes are there to read.
  const uint32_t ts = ReadBe32(clear_.data() + 4);
  Frame& f = frames_[ts];
  f.sendUs = sendUs;
  f.bytes = static_cast<uint32_t>(len);
  f.lost = !delivered;
  // A lost packet would have come about when the packets around it did.
  f.dueUs = delivered ? arriveUs : lastArriveUs_;
  if (!delivered) {
    totals_.rtpLost++;
    return;
  }
  const uint8_t pt = clear_[1] & 0x7F;
  if (pt != redPt_) return;
  std::vector<RedBlock> blocks;
  if (!ParseRedPayload(clear_.data() + at, size, ts, &blocks)) {
    totals_.malformed++;
    return;
  }
  Settle(blocks, arriveUs);
}

WireTotals WireAnalysis::TotalsSentBefore(int64_t sendUs) const {
  WireTotals t = forgotten_;
  for (const auto& [ts, f] : frames_) {
    if (f.sendUs >= sendUs) continue;
    t.rtpSent++;
    t.bytesSent += f.bytes;
    if (f.lost) {
      t.rtpLost++;
      if (f.recovered) t.recovered++;
    } else {
      t.bytesDelivered += f.bytes;
    }
  }
  for (const Counted& c : rtcp_) {
    if (c.sendUs >= sendUs) continue;
    t.rtcpSent++;
    t.bytesSent += c.bytes;
    if (c.lost) {
      t.rtcpLost++;
    } else {
      t.bytesDelivered += c.bytes;
    }
  }
  // These two have no per-packet record, so they are taken whole, whatever sendUs is.
  t.malformed = totals_.malformed;
  t.keepAlive = totals_.keepAlive;
  return t;
}

void WireAnalysis::Forget(int64_t sentBeforeUs) {
  for (auto it = frames_.begin(); it != frames_.end();) {
    const Frame& f = it->second;
    // A later packet leaves at lastSendUs_ or after, so it arrives after
    // that: a lost frame due before it minus the allowance stays lost.
    const bool settled =
        !f.lost || f.recovered || f.dueUs + allowanceUs_ < lastSendUs_;
    // The strict comparison above mirrors the inclusive one in Settle: a copy arriving exactly at
    // the limit still recovers the frame.
    if (f.sendUs >= sentBeforeUs || !settled) {
      ++it;
      continue;
    }
    forgotten_.rtpSent++;
    forgotten_.bytesSent += f.bytes;
    if (f.lost) {
      forgotten_.rtpLost++;
      if (f.recovered) forgotten_.recovered++;
    } else {
      forgotten_.bytesDelivered += f.bytes;
    }
    it = frames_.erase(it);
  }
  size_t kept = 0;
  for (const Counted& c : rtcp_) {
    if (c.sendUs >= sentBeforeUs) {
      // Compacts in place and in order; kept never runs ahead of the entry being read. RTCP needs
      // no settled test, as nothing recovers it.
      rtcp_[kept++] = c;
      continue;
    }
    forgotten_.rtcpSent++;
    forgotten_.bytesSent += c.bytes;
    if (c.lost) {
      forgotten_.rtcpLost++;
    } else {
      forgotten_.bytesDelivered += c.bytes;
    }
  }
  rtcp_.resize(kept);
}

}  // namespace loopback

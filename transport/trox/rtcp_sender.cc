/*
 * Collects reports and requests as pending flags and turns them into the bytes of one compound
 * RTCP packet. A setter stores its value first and raises its flag last, so a build that sees the
 * flag finds the value in place. BuildRtcp takes the flags in a fixed order and runs one build
 * step for each; a step writes at `position` and moves it past what it wrote, so the next step
 * continues there. Most flags are cleared before their step runs, but the NACK flag only after its
 * step succeeded. Each SR also enters its time in a history, which GetSrSendTime searches.
 */
#include "transport/trox/rtcp_sender.h"

#include <cstring>

#include "support/securec/securec.h"
#include "transport/trox/rtcp_builder.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

constexpr uint32_t kFirArmSpacingMs = 100;
// A FIR step within this time of the last sequence change writes nothing.
constexpr uint32_t kFirSilentMs = 3;
// A FIR step this long after the last change starts a new request number.
constexpr uint32_t kFirNewSeqMs = 17;
// Goes into the five-bit field of the RTCP header that holds the block count in an SR or RR.
constexpr uint8_t kAppSubTypeExpectFrameRate = 4;
constexpr uint32_t kAppNameMreq = 0x4D524551;  // "MREQ"
// Four bytes of SSRC, one byte of rate and eleven zero bytes; a multiple of four, as the APP
// length is counted in 32-bit words.
constexpr uint32_t kExpectFrameRateDataSize = 16;

// `size` may end exactly at the limit; one byte more does not fit.
bool Fits(uint32_t position, uint32_t size) { return position + size <= kRtcpWriteLimit; }

}  // namespace

RtcpSender::RtcpSender(uint32_t streamId, platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()), streamId_(streamId) {
  // The atomic arrays have no initializer, so their slots are set here. Zero marks an unused slot,
  // and GetSrSendTime turns away a search for 0 before it looks at them.
  for (uint32_t i = 0; i < kSrHistorySize; ++i) {
    srCompactNtp_[i].store(0, std::memory_order_relaxed);
    srSendTimeMs_[i].store(0, std::memory_order_relaxed);
  }
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
}

void RtcpSender::SetPacketId(const TroxPacketId& id) { packetId_ = id; }

void RtcpSender::SetLocalSsrc(uint32_t ssrc) {
  localSsrc_ = ssrc;
  TROX_LOG_ID(kLogInfo, packetId_, "enter ssrc 0x%x", ssrc);
}

void RtcpSender::SetRemoteSsrc(uint32_t ssrc) {
  remoteSsrc_ = ssrc;
  TROX_LOG_ID(kLogInfo, packetId_, "remoteSsrc 0x%x", ssrc);
}

void RtcpSender::SetSendSr() { pendingSr_ = 1; }

void RtcpSender::SendRrBlockInfo(const RTCPReportBlock& block) {
  if (memcpy_s(&reportBlock_, sizeof(reportBlock_), &block, sizeof(block)) != EOK) {
    TROX_LOG_ID(kLogInfo, packetId_, "memcpy is not ok");
    return;
  }
  // Lets the next RR carry this block once. If an SR is due too, the SR goes first and leaves both
  // flags set, so the RR follows in the next compound packet.
  reportBlockFresh_ = 1;
  pendingRr_ = 1;
}

void RtcpSender::SetNackList(const uint16_t* numbers, uint32_t count) {
  if (numbers == nullptr) {
    count = 0;
  }
  // Clamped before the copy, since `nackList_` holds no more than this many numbers. A null list
  // has become an empty one by now.
  nackCount_ = count < kMaxStreamNackNumbers ? count : kMaxStreamNackNumbers;
  if (nackCount_ > 0 &&
      memcpy_s(nackList_, sizeof(nackList_), numbers, nackCount_ * sizeof(uint16_t)) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
    nackCount_ = 0;
  }
  pendingNack_ = 1;
}

void RtcpSender::SetNackList(const std::vector<uint16_t>& numbers) {
  SetNackList(numbers.data(), static_cast<uint32_t>(numbers.size()));
}

void RtcpSender::RequestFir() {
  const uint32_t now = NowMs();
  // The unsigned difference stays right when the 32-bit millisecond clock wraps: armed at
  // 0xFFFFFFF0 and asked again at 0x60 gives 112 ms, which arms a new FIR. A gap of exactly 100 ms
  // does not.
  if (now - lastFirArmedMs_.load() > kFirArmSpacingMs) {
    pendingFir_ = 1;
    lastFirArmedMs_ = now;
  }
}

void RtcpSender::SetExpectFrameRate(uint32_t rate) {
  expectFrameRate_ = rate;
  pendingExpectFrameRate_ = 1;
  pendingSr_ = 1;
}

void RtcpSender::SetTmmbn(uint32_t kbps) {
  tmmbnKbps_ = kbps;
  pendingTmmbn_ = 1;
}

void RtcpSender::SetLtrfId(uint32_t id) {
  // Repeating the current id changes nothing, so a caller may pass it again without restarting an
  // RPSI that the peer has already acknowledged.
  if (id != 0 && id != ltrfId_.load()) {
    ltrfId_ = id;
    pendingNewLtrf_ = 1;
  }
}

void RtcpSender::SetRpsiAck(uint32_t pictureId) {
  rpsiAckPictureId_ = pictureId;
  pendingRpsiAck_ = 1;
}

void RtcpSender::SetRpsiAcked() { rpsiAcked_ = 1; }

void RtcpSender::SetPktBitList(uint16_t begin, uint16_t end, const uint8_t* bits, uint32_t length) {
  const int32_t numbers = SeqNumDiff(end, begin) + 1;
  // The receive path keeps the range within 2,250 numbers; anything wider (or
  // backwards) would need more chunks than the list holds, so it is refused
  // rather than read past the list.
  if (numbers <= 0) {
    TROX_LOG_ID(kLogError, packetId_, "invalid xr range %u-%u", begin, end);
    return;
  }
  const uint32_t n = static_cast<uint32_t>(numbers);
  const uint32_t rest = n % 15;
  // Counts the bytes that hold real bits, 15 numbers to a two-byte chunk. 37 numbers make two full
  // chunks and a rest of 7, so 4 + 2 = 6 bytes; a rest of 6 or less needs only the first byte of
  // its chunk. The largest accepted range is 2,250 numbers, which is 300 bytes.
  const uint32_t chunkBytes = 2 * (n / 15) + (rest == 0 ? 0 : (rest <= 6 ? 1 : 2));
  if (chunkBytes > kXrBitListSize) {
    TROX_LOG_ID(kLogError, packetId_, "invalid xr range %u-%u", begin, end);
    return;
  }
  // Cleared first so that numbers beyond `length` read as not received instead of showing bits of
  // the previous map.
  memset(xrBitList_, 0, sizeof(xrBitList_));
  const uint32_t copy = length < kXrBitListSize ? length : kXrBitListSize;
  if (bits != nullptr && copy > 0 && memcpy_s(xrBitList_, sizeof(xrBitList_), bits, copy) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
  }
  xrBegin_ = begin;
  xrEnd_ = end;
  xrChunkBytes_ = static_cast<uint16_t>(chunkBytes);
  pendingXr_ = 1;
}

bool RtcpSender::AnyPending() const {
  return pendingSr_ || pendingRr_ || pendingNack_ || pendingFir_ || pendingTmmbn_ ||
         pendingExpectFrameRate_ || pendingXr_ || pendingNewLtrf_ || pendingRpsiAck_ || pendingApp_;
}

int32_t RtcpSender::BuildRtcp(const BuildRtcpPacketParam& param, RtpPacket* packet) {
  if (packet == nullptr || !AnyPending()) {
    return -1;
  }
  packetCount_ = param.packetCount;
  octetCount_ = param.octetCount;
  uint8_t* buffer = packet->buffer;
  memset_s(buffer, kRtpPacketCapacity, 0, kRtpPacketCapacity);
  uint32_t position = 0;

  // With neither report marked, an RR is forced so that the packet still begins with one. It
  // carries a report block only if a fresh one is waiting.
  if (mode_ == 1 && !pendingSr_ && !pendingRr_) {
    pendingRr_ = 1;
  }

  // Each step answers 0, -2 (out of room: the compound packet ends with what
  // is complete) or -1 (give up the whole packet).
  int32_t result = kRtcpBuildOk;
  // Keeps the last step's answer for the check after the loop, where a failed packet is dropped
  // but one that ran out of room is still sent. BuildRPSI bypasses this: its false ends the packet
  // without marking it failed.
  auto step = [&result](int32_t r) {
    result = r;
    return r == kRtcpBuildOk;
  };

  do {
    // The exchange reads and clears the flag in one operation, so a mark set by another thread
    // after it survives for the next packet.
    if (pendingSr_.exchange(0)) {
      if (!step(BuildSR(buffer, position)) ||
          !step(WriteSdes(buffer, kRtcpWriteLimit, position, localSsrc_, cname_, param.rtt))) {
        break;
      }
    } else if (pendingRr_.exchange(0)) {
      if (!step(BuildRR(buffer, position))) {
        break;
      }
      if (cname_[0] != '\0' &&
          !step(WriteSdes(buffer, kRtcpWriteLimit, position, localSsrc_, cname_, param.rtt))) {
        break;
      }
    }

    // FIR, frame-rate request and TMMBN share one chain, so a packet takes at most one of them, in
    // this order; the others stay pending for a later packet.
    if (pendingFir_.exchange(0)) {
      const bool ok = step(BuildFIR(buffer, position));
      // Counted even when BuildFIR kept silent and wrote nothing.
      ++firRequestCount_;
      if (!ok) {
        break;
      }
    } else if (pendingExpectFrameRate_.exchange(0)) {
      // Only fills the APP fields; the APP step further down writes them into this same packet.
      BuildExpectFrameRate();
      pendingApp_ = 1;
    } else if (pendingTmmbn_.exchange(0)) {
      if (!step(BuildTMMBN(buffer, position))) {
        break;
      }
    }

    // The RPSI repeats in every compound packet until the peer acknowledges
    // it; the repetition alone never makes a packet due.
    if (pendingNewLtrf_.exchange(0)) {
      // A new id restarts the repetition, whatever was acknowledged for the previous one.
      rpsiAcked_ = 0;
      if (!BuildRPSI(buffer, position, kPsfbRpsi, ltrfId_)) {
        break;
      }
    } else if (!rpsiAcked_ && ltrfId_ != 0) {
      if (!BuildRPSI(buffer, position, kPsfbRpsi, ltrfId_)) {
        break;
      }
    }

    if (pendingRpsiAck_.exchange(0)) {
      const uint32_t pictureId = rpsiAckPictureId_;
      TROX_LOG_ID(kLogDebug, packetId_, "send RPSIACK,pictureID:%d", static_cast<int>(pictureId));
      if (!BuildRPSI(buffer, position, kPsfbRpsiAck, pictureId)) {
        break;
      }
    }

    if (pendingApp_.exchange(0) && !step(BuildAPP(buffer, position))) {
      break;
    }
    if (pendingXr_.exchange(0) && !step(BuildXR(buffer, position))) {
      break;
    }
    // Bit 0 of the flags holds the NACK back. It then stays pending, and GetNackInfo can still
    // fetch it.
    if ((param.flags & 1u) == 0 && pendingNack_) {
      if (!step(BuildNACK(buffer, position))) {
        break;
      }
      pendingNack_ = 0;
    }
  } while (false);

  if (result == kRtcpBuildFailed || position == 0) {
    return -1;
  }
  packet->length = position;
  return 0;
}

int32_t RtcpSender::BuildSR(uint8_t* buffer, uint32_t& position) {
  // 28 bytes of header and sender info, 24 for a report block and 8 to spare. Checked before the
  // history shifts, so an SR that finds no room leaves no entry.
  if (!Fits(position, 60)) {
    return kRtcpBuildNoRoom;
  }
  // Runs from the oldest slot down so that each entry is copied before it is overwritten; the
  // oldest one drops out and slot 0 becomes free.
  for (uint32_t i = kSrHistorySize - 1; i > 0; --i) {
    srCompactNtp_[i].store(srCompactNtp_[i - 1].load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    srSendTimeMs_[i].store(srSendTimeMs_[i - 1].load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
  }
  uint32_t ntpSec = 0;
  uint32_t ntpFrac = 0;
  NtpFromMs(clock_->NowMs(), &ntpSec, &ntpFrac);
  // The middle 32 bits of the NTP time, the form in which a report block returns it. Seconds
  // 0x00012345 with fraction 0x80000000 give 0x23458000.
  const uint32_t compact = (ntpSec << 16) | (ntpFrac >> 16);
  srCompactNtp_[0].store(compact, std::memory_order_relaxed);
  srSendTimeMs_[0].store(NtpToMs(ntpSec, ntpFrac), std::memory_order_relaxed);

  const uint32_t start = position;
  uint8_t* p = buffer + start;
  WriteBigEndian32(p + 4, localSsrc_);
  WriteBigEndian32(p + 8, ntpSec);
  WriteBigEndian32(p + 12, ntpFrac);
  // RTP time at 90 kHz, wrapping at 32 bits. Dividing the fraction by 429496 gives tenths of a
  // millisecond, each worth 9 ticks: half a second is 5000 tenths, or 45000 ticks.
  WriteBigEndian32(p + 16, ntpSec * 90000u + (ntpFrac / 429496u) * 9u);
  WriteBigEndian32(p + 20, packetCount_);
  WriteBigEndian32(p + 24, octetCount_);
  position += 28;

  uint8_t blocks = 0;
  // A frame-rate request goes out in an SR without report block.
  if (remoteSsrc_ != 0 && !pendingExpectFrameRate_) {
    if (WriteReportBlock(buffer, kRtcpWriteLimit, position, remoteSsrc_, reportBlock_) !=
        kRtcpBuildOk) {
      return kRtcpBuildFailed;
    }
    blocks = 1;
  }
  if (!Fits(position, 8)) {
    return kRtcpBuildFailed;
  }
  // Written last, because the block count and the length are known only now. RTCP counts length in
  // 32-bit words minus one, so a bare 28-byte SR gets 6.
  WriteRtcpHeader(p, blocks, kRtcpPtSr, static_cast<uint16_t>((position - start) / 4 - 1));
  TROX_LOG_ID(kLogDebug, packetId_, "m_lastSendRepor %u ntpSec %u NtpFrac %u", compact, ntpSec,
              ntpFrac);
  return kRtcpBuildOk;
}

int32_t RtcpSender::BuildRR(uint8_t* buffer, uint32_t& position) {
  if (!Fits(position, 40)) {
    return kRtcpBuildNoRoom;
  }
  const uint32_t start = position;
  uint8_t* p = buffer + start;
  WriteBigEndian32(p + 4, localSsrc_);
  position += 8;
  uint8_t blocks = 0;
  // Each stored block goes out in one RR only, while BuildSR uses the stored block without looking
  // at this flag or clearing it.
  if (reportBlockFresh_) {
    reportBlockFresh_ = 0;
    if (WriteReportBlock(buffer, kRtcpWriteLimit, position, remoteSsrc_, reportBlock_) !=
        kRtcpBuildOk) {
      return kRtcpBuildFailed;
    }
    blocks = 1;
  }
  if (!Fits(position, 8)) {
    return kRtcpBuildFailed;
  }
  WriteRtcpHeader(p, blocks, kRtcpPtRr, static_cast<uint16_t>((position - start) / 4 - 1));
  return kRtcpBuildOk;
}

int32_t RtcpSender::BuildFIR(uint8_t* buffer, uint32_t& position) {
  const uint32_t now = NowMs();
  const uint32_t sinceChange = now - lastFirSeqChangeMs_;
  // Time since the last number change decides: after 2 ms nothing is written, which still counts
  // as success; after 10 ms the same number is repeated, which the peer can recognise as a
  // duplicate; from 17 ms on the number advances and asks for a new key frame.
  if (sinceChange < kFirSilentMs) {
    return kRtcpBuildOk;
  }
  if (sinceChange >= kFirNewSeqMs) {
    ++firSeq_;
    lastFirSeqChangeMs_ = now;
  }
  if (!Fits(position, 20)) {
    return kRtcpBuildNoRoom;
  }
  uint8_t* p = buffer + position;
  WriteRtcpHeader(p, kPsfbFir, kRtcpPtPsfb, 4);
  WriteBigEndian32(p + 4, localSsrc_);
  // A FIR leaves the media source field zero and names its target in the entry that follows.
  WriteBigEndian32(p + 8, 0);
  WriteBigEndian32(p + 12, remoteSsrc_);
  p[16] = firSeq_;
  p[17] = p[18] = p[19] = 0;
  position += 20;
  return kRtcpBuildOk;
}

int32_t RtcpSender::BuildTMMBN(uint8_t* buffer, uint32_t& position) {
  const uint32_t kbps = tmmbnKbps_;
  TROX_LOG_ID(kLogInfo, packetId_, "Send TMMBN %d", static_cast<int>(kbps));
  if (!Fits(position, 20)) {
    return kRtcpBuildNoRoom;
  }
  const uint32_t bps = kbps * 1000u;  // 32-bit, as the peer reads it back
  uint32_t exponent = 0;
  // Finds the smallest exponent that lets the rate fit the 17-bit mantissa. 1000 kbps is 1,000,000
  // bps: 131071 << 3 is the first value large enough, so the exponent is 3 and the mantissa
  // 125000. The shift is done in 64 bits so that it cannot overflow for high rates; bits lost by
  // the right shift round the rate down.
  while ((static_cast<uint64_t>(0x1FFFF) << exponent) < bps) {
    ++exponent;
  }
  const uint32_t mantissa = bps >> exponent;
  uint8_t* p = buffer + position;
  WriteRtcpHeader(p, kRtpfbTmmbn, kRtcpPtRtpfb, 4);
  WriteBigEndian32(p + 4, localSsrc_);
  WriteBigEndian32(p + 8, 0);
  WriteBigEndian32(p + 12, remoteSsrc_);
  // Six bits of exponent, 17 of mantissa and nine of overhead, left zero. Exponent 3 with mantissa
  // 125000 gives the bytes 0F D0 90 00.
  p[16] = static_cast<uint8_t>((exponent << 2) | ((mantissa >> 15) & 0x3));
  p[17] = static_cast<uint8_t>((mantissa >> 7) & 0xFF);
  p[18] = static_cast<uint8_t>((mantissa & 0x7F) << 1);
  p[19] = 0;
  position += 20;
  return kRtcpBuildOk;
}

void RtcpSender::BuildExpectFrameRate() {
  const uint32_t rate = expectFrameRate_;
  const uint32_t remote = remoteSsrc_;
  TROX_LOG_ID(kLogInfo, packetId_, "m_expectFrameRate %u, m_remoteSSRC: %u", rate, remote);
  appSubType_ = kAppSubTypeExpectFrameRate;
  appName_ = kAppNameMreq;
  memset(appData_, 0, kExpectFrameRateDataSize);
  WriteBigEndian32(appData_, remote);
  // One byte on the wire, so only the low eight bits of the rate are carried.
  appData_[4] = static_cast<uint8_t>(rate & 0xFF);
  appDataLength_ = kExpectFrameRateDataSize;
}

bool RtcpSender::BuildRPSI(uint8_t* buffer, uint32_t& position, uint8_t format, uint32_t value) {
  // The RPSI is only ever followed by the RPSI-ACK, so it keeps room for one.
  if (!Fits(position, format == kPsfbRpsi ? 24 : 16)) {
    return false;
  }
  // Both carry a plain 32-bit value as FCI, not the RFC 4585 bit string with
  // padding count and payload type: that is what our peers read.
  uint8_t* p = buffer + position;
  WriteRtcpHeader(p, format, kRtcpPtPsfb, 3);
  WriteBigEndian32(p + 4, localSsrc_);
  WriteBigEndian32(p + 8, remoteSsrc_);
  WriteBigEndian32(p + 12, value);
  position += 16;
  return true;
}

int32_t RtcpSender::BuildAPP(uint8_t* buffer, uint32_t& position) {
  if (!Fits(position, appDataLength_ + 12u)) {
    return kRtcpBuildNoRoom;
  }
  uint8_t* p = buffer + position;
  // Three words come before the data, and the length leaves one word out, hence the 2: 16 data
  // bytes give 6. The division needs a data length that is a multiple of four.
  WriteRtcpHeader(p, appSubType_, kRtcpPtApp, static_cast<uint16_t>(appDataLength_ / 4 + 2));
  WriteBigEndian32(p + 4, localSsrc_);
  WriteBigEndian32(p + 8, appName_);
  if (appDataLength_ > 0 &&
      memcpy_s(p + 12, kRtcpWriteLimit - position - 12, appData_, appDataLength_) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
  }
  position += 12u + appDataLength_;
  return kRtcpBuildOk;
}

int32_t RtcpSender::BuildXR(uint8_t* buffer, uint32_t& position) {
  // Rounds the chunks up to whole words. The 6 bytes for 37 numbers become 2 words, so the packet
  // takes 28 bytes and its header length is 6.
  const uint32_t words = (xrChunkBytes_ + 3u) / 4u;
  const uint32_t total = 20u + 4u * words;
  if (!Fits(position, total)) {
    return kRtcpBuildNoRoom;
  }
  // Every chunk is a bit vector (top bit set), including the trailing chunk
  // that fills the last word.
  for (uint32_t i = 0; i < 2 * words && 2 * i < kXrBitListSize; ++i) {
    xrBitList_[2 * i] |= 0x80;
  }
  uint8_t* p = buffer + position;
  WriteRtcpHeader(p, 0, kRtcpPtXr, static_cast<uint16_t>(total / 4 - 1));
  WriteBigEndian32(p + 4, localSsrc_);
  p[8] = 1;  // loss RLE
  p[9] = 0;  // no thinning
  // The block's own length, without its first word: one word of SSRC, one of begin and end, then
  // the chunks.
  WriteBigEndian16(p + 10, static_cast<uint16_t>(words + 2));
  WriteBigEndian32(p + 12, remoteSsrc_);
  WriteBigEndian16(p + 16, xrBegin_);
  // The end field carries the last number covered, not one past it as in
  // RFC 3611: the peers' loss maps are read that way.
  WriteBigEndian16(p + 18, xrEnd_);
  if (words > 0 &&
      memcpy_s(p + 20, kRtcpWriteLimit - position - 20, xrBitList_, 4u * words) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
  }
  position += total;
  return kRtcpBuildOk;
}

int32_t RtcpSender::BuildNACK(uint8_t* buffer, uint32_t& position) {
  if (!Fits(position, 16)) {
    return kRtcpBuildNoRoom;
  }
  const uint32_t start = position;
  uint8_t* p = buffer + start;
  // Version 2 with format 1, the generic NACK. The length bytes wait until the number of items is
  // known.
  p[0] = 0x81;
  p[1] = kRtcpPtRtpfb;
  p[2] = 0;
  WriteBigEndian32(p + 4, localSsrc_);
  WriteBigEndian32(p + 8, remoteSsrc_);
  position += 12;

  NackFolder folder(nackList_, nackCount_);
  uint16_t pid = 0;
  uint16_t mask = 0;
  uint32_t items = 0;
  // Each item is a first lost number and a 16-bit mask for the 16 numbers after it, so a run of
  // losses folds into few items.
  while (items < kMaxNackItems && folder.Next(&pid, &mask)) {
    WriteBigEndian16(buffer + position, pid);
    WriteBigEndian16(buffer + position + 2, mask);
    position += 4;
    ++items;
    // The first item was covered by the 16 bytes checked at the start; from here on, room for a
    // further item is checked after each one.
    if (!Fits(position, 4)) {
      // Leave the whole NACK out; it stays pending for the next packet.
      memset(buffer + start, 0, position - start);
      position = start;
      return kRtcpBuildNoRoom;
    }
  }
  // Two SSRC words plus one word per item: three items make 24 bytes, so the length is 5.
  p[3] = static_cast<uint8_t>(items + 2);
  return kRtcpBuildOk;
}

int32_t RtcpSender::GetNackInfo(StreamNackRecord* record) {
  if (record == nullptr || !pendingNack_) {
    return 0;
  }
  record->localSsrc = localSsrc_;
  record->remoteSsrc = remoteSsrc_;
  record->count = nackCount_;
  if (nackCount_ > 0 && memcpy_s(record->sequenceNumbers, sizeof(record->sequenceNumbers),
                                 nackList_, nackCount_ * sizeof(uint16_t)) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
    record->count = 0;
  }
  if (strcpy_s(record->cname, sizeof(record->cname), cname_) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
  }
  // Taking the record uses the NACK up, so BuildRtcp does not send the same list again.
  pendingNack_ = 0;
  return 1;
}

uint32_t RtcpSender::GetSrSendTime(uint32_t lastSr) const {
  if (lastSr == 0) {
    return 0;
  }
  // Newest first. An SR that more than 59 later ones have followed is no longer found, and the
  // caller gets 0 as for an unknown value.
  for (uint32_t i = 0; i < kSrHistorySize; ++i) {
    if (srCompactNtp_[i].load(std::memory_order_relaxed) == lastSr) {
      return srSendTimeMs_[i].load(std::memory_order_relaxed);
    }
  }
  return 0;
}

}  // namespace trox

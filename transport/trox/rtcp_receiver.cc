/*
 * Turns one compound packet into flags and values in the caller's RtcpPacketInfo, and keeps what
 * must outlast the packet: the last SR's times, RTT and delay figures, the peer's CNAME and the
 * state that filters repeated key requests. IncomingRtcpPacket runs a parser over the data and
 * dispatches on the current item. Handlers that advance the parser leave it on the first item they
 * did not use, which the dispatcher then looks at. lock_ guards lastSr_, so that GetLastSrInfo
 * reads both its values from the same SR.
 */
#include "transport/trox/rtcp_receiver.h"

#include <cstring>

#include "support/securec/securec.h"
#include "transport/trox/rtcp_parser.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// A FIR with a new request number is still ignored this soon after the last
// accepted one: peers repeat their FIR in consecutive compound packets.
constexpr uint64_t kFirRepeatMs = 17;
// The same request number from the same sender is a repeat of the request
// only this soon after it was accepted. Later it is a new request from a
// sender that counts from the start again: a viewer that stops viewing and
// views anew opens a fresh stream whose first FIR carries the number its
// first FIR of the earlier view carried, and taking that as a repeat leaves
// it without a picture until it asks again.
constexpr uint64_t kFirRepeatWindowMs = 1000;
// The parsed legacy FIR carries just an SSRC and no request number, so time alone tells a repeat
// from a new request.
constexpr uint64_t kOldFirSpacingMs = 18;
// A TMMBR/TMMBN this far from the end of the data is not handled.
constexpr uint32_t kTmmbMaxRemaining = 1607;

// The middle 32 bits of an NTP time, in units of 1/65536 s: seconds 0x00012345 with fraction
// 0x80000000 gives 0x23458000.
uint32_t CompactNtp(uint32_t seconds, uint32_t fraction) {
  return (seconds << 16) | (fraction >> 16);
}

}  // namespace

RtcpReceiver::RtcpReceiver(platform::os::Clock* clock) : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
}

void RtcpReceiver::SetPacketId(const TroxPacketId& id) { packetId_ = id; }

// While this is 0, HandleReportBlock stores no report and extension blocks are ignored.
void RtcpReceiver::SetSSRC(uint32_t ssrc) {
  localSsrc_ = ssrc;
  TROX_LOG_ID(kLogInfo, packetId_, "enter ssrc 0x%x", ssrc);
}

// While this is 0, an SR is flagged as an RR and its times are not kept.
void RtcpReceiver::SetRemoteSSRC(uint32_t ssrc) {
  remoteSsrc_ = ssrc;
  TROX_LOG_ID(kLogInfo, packetId_, "enter remoteSsrc 0x%x", ssrc);
}

void RtcpReceiver::SetRtcpSender(const RtcpSender* sender) { sender_ = sender; }

void RtcpReceiver::GetLastSrInfo(uint32_t* lastSr, uint32_t* arrival) {
  CriticalSectionLock hold(&lock_);
  if (lastSr != nullptr) {
    *lastSr = CompactNtp(lastSr_.ntpSeconds, lastSr_.ntpFraction);
  }
  if (arrival != nullptr) {
    *arrival = lastSr_.arrivalCompactNtp;
  }
}

// Goes through NTP form and back so that the result is on the same scale as the peer's SR time,
// which HandleReportBlock also converts with NtpToMs.
uint32_t RtcpReceiver::NowNtpMs() const {
  uint32_t seconds = 0;
  uint32_t fraction = 0;
  NtpFromMs(clock_->NowMs(), &seconds, &fraction);
  return NtpToMs(seconds, fraction);
}

// Flags are added to info and not cleared here, so bits the caller leaves in it survive, and
// HandleReportBlock reads kRtcpFlagSr from them. A compound that breaks off after its first packet
// still returns 0 with what was read so far.
int32_t RtcpReceiver::IncomingRtcpPacket(const uint8_t* data, uint32_t length,
                                         RtcpPacketInfo* info) {
  if (info == nullptr) {
    return -1;
  }
  RTCPParserV2 parser(data, length, 1);
  if (!parser.IsValid()) {
    return -1;
  }
  lastKeyRequestType_ = 0;
  parser.FirstItem();
  bool more = true;
  // Every case must move the parser on or end the loop; a handler that left its own item current
  // would be called again without end.
  while (more) {
    switch (parser.ItemKind()) {
      case RtcpItemKind::kSr:
      case RtcpItemKind::kRr:
        HandleSrRr(parser, info);
        break;
      case RtcpItemKind::kSdesChunk:
        HandleSdes(parser);
        break;
      case RtcpItemKind::kBye:
        parser.NextItem();
        break;
      case RtcpItemKind::kNack:
        HandleNack(parser, info);
        break;
      case RtcpItemKind::kArqNack:
        HandleArqNack(parser, info);
        parser.NextItem();
        break;
      case RtcpItemKind::kPli:
        info->flags |= kRtcpFlagPli;
        parser.NextItem();
        break;
      case RtcpItemKind::kRpsi:
        HandleRpsi(parser, info, false);
        break;
      case RtcpItemKind::kRpsiAck:
        HandleRpsi(parser, info, true);
        break;
      case RtcpItemKind::kSli:
        HandleSli(parser, info);
        break;
      case RtcpItemKind::kTmmbr:
        HandleTmmb(parser, info, false);
        break;
      case RtcpItemKind::kTmmbn:
        HandleTmmb(parser, info, true);
        break;
      case RtcpItemKind::kFir:
        HandleFir(parser, info);
        break;
      case RtcpItemKind::kOldFir:
        HandleOldFir(parser, info);
        break;
      case RtcpItemKind::kXr:
        HandleXr(parser, info);
        break;
      case RtcpItemKind::kApp:
        HandleApp(parser, info);
        break;
      default:  // the end, an SR request, or nothing we act on
        more = false;
        break;
    }
  }
  // Set by either kind of NACK list, so an ARQ block with numbers raises kRtcpFlagNack besides its
  // own flag.
  if (nackListFilled_) {
    info->flags |= kRtcpFlagNack;
    nackListFilled_ = false;
  }
  return 0;
}

void RtcpReceiver::HandleSrRr(RTCPParserV2& parser, RtcpPacketInfo* info) {
  const RtcpItem& item = parser.Item();
  const uint8_t reportCount = item.report.reportCount;
  info->senderSsrc = item.report.senderSsrc;
  if (parser.ItemKind() == RtcpItemKind::kSr && remoteSsrc_ != 0) {
    info->flags |= kRtcpFlagSr;
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NtpFromMs(clock_->NowMs(), &seconds, &fraction);
    // The lock ends with this branch. HandleReportBlock takes it again for blocks of the same SR.
    CriticalSectionLock hold(&lock_);
    lastSr_.ntpSeconds = item.report.ntpSeconds;
    lastSr_.ntpFraction = item.report.ntpFraction;
    lastSr_.rtpTimestamp = item.report.rtpTimestamp;
    lastSr_.packetCount = item.report.packetCount;
    lastSr_.octetCount = item.report.octetCount;
    lastSr_.arrivalCompactNtp = CompactNtp(seconds, fraction);
  } else {
    info->flags |= kRtcpFlagRr;
  }
  for (;;) {
    const RtcpItemKind kind = parser.NextItem();
    if (kind == RtcpItemKind::kReportBlock) {
      HandleReportBlock(parser, reportCount, info);
    } else if (kind == RtcpItemKind::kExtendedReportBlock) {
      const uint32_t local = localSsrc_;
      const auto& block = parser.Item().extendedBlock;
      if (local != 0 && block.ssrc == local) {
        info->extensionPresent = 1;
        info->extensionA = block.a;
        info->extensionB = block.b;
        info->extensionC = block.c;
        info->extensionD = block.d;
      }
    } else {
      return;
    }
  }
}

void RtcpReceiver::HandleReportBlock(const RTCPParserV2& parser, uint8_t reportCount,
                                     RtcpPacketInfo* info) {
  const auto& block = parser.Item().reportBlock;
  const uint32_t local = localSsrc_;
  if (local != 0 && reportCount >= 2 && block.ssrc != local) {
    return;
  }
  const RtcpSender* sender = sender_;
  const uint32_t sendTime = sender != nullptr ? sender->GetSrSendTime(block.lastSr) : 0;
  TROX_LOG_ID(kLogDebug, packetId_, "sr %u %u %u %u", block.ssrc, local, sendTime, block.lastSr);
  if (local == 0 || block.ssrc != local) {
    return;
  }

  // Stays 0 when the SR that the block refers to has no known send time; lastRtt_ then keeps its
  // earlier value.
  uint16_t blockRtt = 0;
  if (sendTime != 0) {
    const uint32_t now = NowNtpMs();
    const uint32_t field = block.delaySinceLastSr;
    // The field is in units of 1/65536 s. Splitting it keeps the products within 32 bits:
    // 0x00018000 gives 1000 + 500 = 1500 ms.
    const uint32_t delay = (field >> 16) * 1000u + ((field & 0xFFFFu) * 1000u) / 65536u;
    const uint32_t sent = delay + sendTime;
    // With now 10,000, sendTime 8,450 and delay 1,500 the RTT is 50 ms. When now is not past sent
    // the result is 1, so a measured RTT is never 0.
    const uint32_t rtt = now > sent ? now - sent : 1;
    TROX_LOG_ID(kLogInfo, packetId_, "recv sr lr %u,time %u d %u,receiveTimeMS %u rtt %u",
                block.lastSr, sendTime, delay, now, rtt);
    // Kept in 16 bits: a longer RTT reads as the longest, never as a short one.
    blockRtt = rtt > 0xFFFFu ? 0xFFFF : static_cast<uint16_t>(rtt);
    lastRtt_ = blockRtt;

    if ((info->flags & kRtcpFlagSr) != 0) {
      uint32_t srMs = 0;
      {
        CriticalSectionLock hold(&lock_);
        srMs = NtpToMs(lastSr_.ntpSeconds, lastSr_.ntpFraction);
      }
      // Contains the offset between the two clocks, so it may be large or negative. Taking off the
      // smallest value seen cancels a constant offset: 5,040 against a minimum of 5,010 gives 30
      // ms.
      const int32_t oneWay = static_cast<int32_t>(now - srMs);
      if (oneWay < minOneWayDelay_) {
        minOneWayDelay_ = oneWay;
      }
      // The minimum is updated first, so this is never negative; 64 bits are needed because two
      // 32-bit values can lie further apart than int32_t reaches.
      const int64_t relative = static_cast<int64_t>(oneWay) - static_cast<int64_t>(minOneWayDelay_);
      relativeDelay_ = relative > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(relative);
    } else {
      relativeDelay_ = 0;
    }
  }

  info->reportPresent = 1;
  info->fractionLost = block.fractionLost;
  info->blockRtt = blockRtt;
  info->lastRtt = lastRtt_;
  info->relativeDelay = relativeDelay_;
  info->jitter = block.jitter;
  info->cumulativeLost = block.cumulativeLost;
  info->extendedHighestSeq = block.extendedHighestSeq;
}

void RtcpReceiver::HandleSdes(RTCPParserV2& parser) {
  while (parser.ItemKind() == RtcpItemKind::kSdesChunk) {
    const auto& chunk = parser.Item().sdes;
    // A longer name is cut. memcpy_s is given one byte less than the array so that the terminator
    // has room. With several chunks the last name stays, while an RTT stays until a chunk brings
    // another.
    const uint32_t copy = chunk.cnameLength < kRtcpMaxCname ? chunk.cnameLength : kRtcpMaxCname;
    if (copy > 0 && memcpy_s(peerCname_, sizeof(peerCname_) - 1, chunk.cname, copy) != EOK) {
      TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
    }
    peerCname_[copy] = '\0';
    if (chunk.rtt != 0) {
      peerRtt_ = chunk.rtt;
    }
    parser.NextItem();
  }
}

void RtcpReceiver::HandleNack(RTCPParserV2& parser, RtcpPacketInfo* info) {
  // Each NACK packet replaces the list of an earlier one in the compound.
  info->nackCount = 0;
  while (parser.NextItem() == RtcpItemKind::kNackItem) {
    const auto& item = parser.Item().nackItem;
    if (info->nackCount < kRtcpMaxNackList) {
      info->nackSequenceNumbers[info->nackCount++] = item.pid;
    }
    // Bit n stands for pid + n + 1: pid 100 with mask 0x0005 gives 100, 101 and 103. The cast
    // wraps, so pid 65535 with bit 0 gives 0. Numbers beyond kRtcpMaxNackList are dropped.
    for (uint32_t bit = 0; bit < 16; ++bit) {
      if ((item.bitmask & (1u << bit)) != 0 && info->nackCount < kRtcpMaxNackList) {
        info->nackSequenceNumbers[info->nackCount++] = static_cast<uint16_t>(item.pid + bit + 1);
      }
    }
    info->flags |= kRtcpFlagNack;
  }
  if (info->nackCount > 0) {
    nackListFilled_ = true;
  }
}

void RtcpReceiver::HandleArqNack(const RTCPParserV2& parser, RtcpPacketInfo* info) {
  const auto& arq = parser.Item().arqNack;
  info->nackCount = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((arq.mask & (1u << bit)) == 0) {
      continue;
    }
    // Here bit 0 is firstSequence itself: 100 with mask 0x5 gives 100 and 102. The sum is tested
    // for 0 in 32 bits, before it is cut to the low 16.
    const uint32_t number = arq.firstSequence + bit;
    if (number != 0 && info->nackCount < kRtcpMaxNackList) {
      info->nackSequenceNumbers[info->nackCount++] = static_cast<uint16_t>(number);
    }
  }
  info->flags |= kRtcpFlagArqNack;
  if (info->nackCount > 0) {
    nackListFilled_ = true;
  }
}

void RtcpReceiver::HandleRpsi(RTCPParserV2& parser, RtcpPacketInfo* info, bool ack) {
  const RtcpItemKind expected = ack ? RtcpItemKind::kRpsiAckItem : RtcpItemKind::kRpsiItem;
  // The parser gives no value for an FCI of a refused size; whatever came instead is left to the
  // dispatcher.
  if (parser.NextItem() != expected) {
    return;
  }
  if (ack) {
    info->flags |= kRtcpFlagRpsiAck;
    info->rpsiAckValue = parser.Item().rpsiItem.value;
  } else {
    info->flags |= kRtcpFlagRpsi;
    info->rpsiValue = parser.Item().rpsiItem.value;
  }
  parser.NextItem();
}

void RtcpReceiver::HandleSli(RTCPParserV2& parser, RtcpPacketInfo* info) {
  while (parser.NextItem() == RtcpItemKind::kSliItem) {
    info->flags |= kRtcpFlagSli;
    info->sliPictureId = parser.Item().sliItem.pictureId;
  }
  TROX_LOG_ID(kLogInfo, packetId_, "SLIPictureId:%d", info->sliPictureId);
}

void RtcpReceiver::HandleTmmb(RTCPParserV2& parser, RtcpPacketInfo* info, bool notification) {
  const RtcpItemKind itemKind = notification ? RtcpItemKind::kTmmbnItem : RtcpItemKind::kTmmbrItem;
  // Measured before the items are read and over the whole rest of the compound, later packets
  // included. At 1,607 bytes the items count; at 1,608 they are read and ignored, so the walk
  // still reaches the next packet.
  const bool tooFar = parser.RemainingBytes() > kTmmbMaxRemaining;
  const uint32_t local = localSsrc_;
  while (parser.NextItem() == itemKind) {
    if (tooFar) {
      continue;
    }
    const auto& item = parser.Item().tmmbItem;
    // A TMMBN is taken for any SSRC, a TMMBR only when it names our own. The last match stays.
    if (notification) {
      info->tmmbnBitrate = item.bitrateKbps;
      info->flags |= kRtcpFlagTmmbn;
    } else if (item.ssrc == local) {
      info->tmmbrBitrate = item.bitrateKbps;
      info->flags |= kRtcpFlagTmmbr;
    }
  }
}

void RtcpReceiver::HandleFir(RTCPParserV2& parser, RtcpPacketInfo* info) {
  lastKeyRequestType_ = kKeyRequestFir;
  // Request numbers count per sender: two viewers' requests may carry the
  // same number.
  const uint32_t sender = parser.Item().feedback.senderSsrc;
  while (parser.NextItem() == RtcpItemKind::kFirItem) {
    const auto& item = parser.Item().firItem;
    const uint64_t now = clock_->NowMs();
    const uint64_t since = now - lastFirMs_;
    // Say number 7 is accepted at 1,000 ms. From the same sender, 7 at 1,500 is a repeat and 7 at
    // 2,000 a new request; 8 at 1,017 is too soon and 8 at 1,018 is accepted.
    const bool repeat = sender == lastFirSender_ && item.sequence == lastFirSequence_ && since < kFirRepeatWindowMs;
    if (!repeat && since > kFirRepeatMs) {
      info->flags |= kRtcpFlagFir;
      info->firSsrc = item.ssrc;
      // Moved only on acceptance, so a run of ignored repeats does not push the window forward.
      lastFirSender_ = sender;
      lastFirSequence_ = item.sequence;
      lastFirMs_ = now;
    }
  }
}

void RtcpReceiver::HandleOldFir(RTCPParserV2& parser, RtcpPacketInfo* info) {
  lastKeyRequestType_ = kKeyRequestOldFir;
  const uint64_t now = clock_->NowMs();
  if (now - lastOldFirMs_ >= kOldFirSpacingMs) {
    info->flags |= kRtcpFlagOldFir;
    lastOldFirMs_ = now;
  }
  parser.NextItem();
}

void RtcpReceiver::HandleXr(RTCPParserV2& parser, RtcpPacketInfo* info) {
  if (parser.NextItem() != RtcpItemKind::kXrLossRleItem) {
    return;  // whatever came instead is dispatched by the caller
  }
  const auto& rle = parser.Item().xrLossRle;
  info->flags |= kRtcpFlagXrLossRle;
  info->xrBegin = rle.begin;
  info->xrEnd = rle.end;
  // The chunks lie in the packet's data, so they are copied; bytes beyond kRtcpMaxXrChunkData are
  // cut off.
  const uint32_t copy =
      rle.chunkLength < kRtcpMaxXrChunkData ? rle.chunkLength : kRtcpMaxXrChunkData;
  info->xrChunkLength = static_cast<uint16_t>(copy);
  if (copy > 0 && memcpy_s(info->xrChunkData, sizeof(info->xrChunkData), rle.chunks, copy) != EOK) {
    TROX_LOG_ID(kLogError, packetId_, "memcpy_s fails.");
  }
  parser.NextItem();
}

void RtcpReceiver::HandleApp(RTCPParserV2& parser, RtcpPacketInfo* info) {
  info->flags |= kRtcpFlagApp;
  info->appSubType = parser.Item().app.subType;
  info->appName = parser.Item().app.name;
  if (parser.NextItem() != RtcpItemKind::kAppItem) {
    return;
  }
  const auto& app = parser.Item().appItem;
  // Data that is too long is left out as a whole, not cut: the flag, subtype and name are set, and
  // appLength keeps the caller's value.
  if (app.length <= kRtcpMaxAppData) {
    if (memcpy_s(info->appData, sizeof(info->appData), app.data, app.length) != EOK) {
      TROX_LOG(kLogError, "memcpy_s fails.");
    } else {
      info->appLength = static_cast<uint16_t>(app.length);
    }
  }
  parser.NextItem();
}

}  // namespace trox

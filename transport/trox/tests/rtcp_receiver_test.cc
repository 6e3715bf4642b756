// RTCPParserV2 and RtcpReceiver: what each received compound packet puts
// into RtcpPacketInfo, the RTT from our own SRs, and the refusal of data that
// is not RTCP.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtcp_parser.h"
#include "transport/trox/rtcp_receiver.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/tests/rtcp_test_util.h"
#include "platform/os/step_clock.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace rtcp_receiver_test {
namespace {

using rtcp_test::Bytes;

// The two values differ so that a block about the wrong side is noticed. The fixture gives kLocal
// and kRemote to both the sender and the receiver.
constexpr uint32_t kLocal = 0x0000AAAA;   // our RTP SSRC
constexpr uint32_t kRemote = 0x0000BBBB;  // the peer's
constexpr uint64_t kStartMs = 10000;

// An SDES chunk packet with CNAME `cname` and optional PRIV "RTT" `rtt`.
std::vector<uint8_t> Sdes(uint32_t ssrc, const std::string& cname, const std::string& rtt = "") {
  Bytes items;
  // Item type 1 is the CNAME. The PRIV item, type 8, holds a prefix length of 3, the prefix "RTT"
  // and the value as digits, so its length is 4 plus the digits: 6 for "35".
  items.U32(ssrc).U8(1).U8(uint32_t(cname.size())).Text(cname);
  if (!rtt.empty()) items.U8(8).U8(4 + uint32_t(rtt.size())).U8(3).Text("RTT").Text(rtt);
  // A zero byte ends the item list, and the chunk is then filled to a multiple of 4. With "OXE"
  // and "35" the items take 17 bytes, 18 with the end, and 20 after filling.
  items.U8(0);
  while (items.data.size() % 4 != 0) items.U8(0);
  Bytes packet;
  packet.Header(1, 202, uint32_t(items.data.size())).Append(items.data);
  return packet.data;
}

// The count is passed separately and is not derived from the blocks, because report blocks of 24
// bytes and extension blocks of 8 can be mixed under one count.
std::vector<uint8_t> Rr(uint32_t sender, uint8_t count, const std::vector<uint8_t>& blocks) {
  Bytes b;
  b.Header(count, 201, 4 + uint32_t(blocks.size())).U32(sender).Append(blocks);
  return b.data;
}

// The 24 bytes before the blocks are the sender's SSRC, the NTP time in two words, the RTP
// timestamp and the packet and byte counts. The last three are filler that no test checks.
std::vector<uint8_t> Sr(uint32_t sender, uint32_t ntpSec, uint32_t ntpFrac, uint8_t count,
                        const std::vector<uint8_t>& blocks) {
  Bytes b;
  b.Header(count, 200, 24 + uint32_t(blocks.size()))
      .U32(sender)
      .U32(ntpSec)
      .U32(ntpFrac)
      .U32(9000)
      .U32(11)
      .U32(2222)
      .Append(blocks);
  return b.data;
}

// lastSr is the middle 32 bits of an NTP time, and dlsr counts in 1/65536 s, so 32768 means half a
// second. Both have to be in these units for the receiver's RTT to come out in milliseconds.
std::vector<uint8_t> ReportBlock(uint32_t ssrc, uint32_t lastSr, uint32_t dlsr,
                                 uint8_t fraction = 51, uint32_t jitter = 900) {
  Bytes b;
  b.U32(ssrc).U8(fraction).U24(77).U32(0x10020).U32(jitter).U32(lastSr).U32(dlsr);
  return b.data;
}

// Each item is a sequence number and a 16-bit mask in which bit i asks for number + i + 1. One
// item can therefore name up to 17 packets.
std::vector<uint8_t> Nack(const std::vector<std::pair<uint16_t, uint16_t>>& items) {
  Bytes b;
  b.Header(1, 205, 8 + 4 * uint32_t(items.size())).U32(kRemote).U32(kLocal);
  for (const auto& item : items) b.U16(item.first).U16(item.second);
  return b.data;
}

// The target SSRC is in the 8-byte items, next to the request number; the media SSRC of the common
// part is 0. The sender can be changed because the receiver keeps request numbers per sender.
std::vector<uint8_t> Fir(const std::vector<std::pair<uint32_t, uint8_t>>& items, uint32_t sender = kRemote) {
  Bytes b;
  b.Header(4, 206, 8 + 8 * uint32_t(items.size())).U32(sender).U32(0);
  for (const auto& item : items) b.U32(item.first).U8(item.second).U24(0);
  return b.data;
}

// Packs 6 bits of exponent, 17 of mantissa and 9 of overhead into four bytes. For exponent 2 and
// mantissa 128000 the first byte is (2 << 2) | 3 = 11, and the rate is 128000 x 4 = 512,000 bit/s.
// Format 3 is the request and 4 the notification.
std::vector<uint8_t> Tmmb(uint8_t format, uint32_t ssrc, uint32_t exponent, uint32_t mantissa,
                          uint32_t overhead = 40) {
  Bytes b;
  b.Header(format, 205, 16)
      .U32(kRemote)
      .U32(0)
      .U32(ssrc)
      .U8((exponent << 2) | (mantissa >> 15))
      .U8(mantissa >> 7)
      .U8(((mantissa & 0x7F) << 1) | (overhead >> 8))
      .U8(overhead);
  return b.data;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint16_t> NackList(const RtcpPacketInfo& info) {
  return std::vector<uint16_t>(info.nackSequenceNumbers, info.nackSequenceNumbers + info.nackCount);
}

class RtcpReceiverTest : public ::testing::Test {
 protected:
  // The receiver needs our RtcpSender because the RTT is measured against the SRs that were really
  // sent. Both share one clock, so advancing it is the whole simulated travel time.
  RtcpReceiverTest() : clock_(kStartMs * 1000), sender_(1, &clock_), receiver_(&clock_) {
    sender_.SetLocalSsrc(kLocal);
    sender_.SetRemoteSsrc(kRemote);
    receiver_.SetSSRC(kLocal);
    receiver_.SetRemoteSSRC(kRemote);
    receiver_.SetRtcpSender(&sender_);
  }

  int32_t Receive(const std::vector<uint8_t>& data) {
    // The record starts empty for every packet, so leftover values cannot satisfy a check. The
    // receiver itself is not reset: last RTT, FIR history and delay minimum carry over between
    // calls.
    info_ = RtcpPacketInfo();
    return receiver_.IncomingRtcpPacket(data.data(), uint32_t(data.size()), &info_);
  }

  // Sends one SR from our writer and answers the compact NTP it carried.
  uint32_t SendSr() {
    sender_.SetSendSr();
    BuildRtcpPacketParam param;
    RtpPacket packet;
    // The SR has to be asked for before the build. EXPECT is used because ASSERT would need a
    // function that returns nothing.
    EXPECT_EQ(sender_.BuildRtcp(param, &packet), 0);
    // The NTP seconds are at offset 8 and the fraction at 12, provided the SR comes first in the
    // compound. The low half of one and the high half of the other form the value a peer returns
    // as lastSr.
    return (rtcp_test::Be32(packet.buffer + 8) << 16) | (rtcp_test::Be32(packet.buffer + 12) >> 16);
  }

  platform::os::ManualClock clock_;
  RtcpSender sender_;
  RtcpReceiver receiver_;
  RtcpPacketInfo info_;
};

TEST_F(RtcpReceiverTest, CompoundMayStartWithSdes) {
  ASSERT_EQ(Receive(Cat({Sdes(kRemote, "OXE", "35"), Rr(kRemote, 0, {})})), 0);
  // The SDES packet sets no flag of its own; its effect is visible only in GetPeerRtt().
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagRr));
  EXPECT_EQ(info_.senderSsrc, kRemote);
  EXPECT_EQ(receiver_.GetPeerRtt(), 35u);
}

TEST_F(RtcpReceiverTest, RttFromOurSrAndTheDelaySinceIt) {
  const uint32_t lastSr = SendSr();  // at 10,000 ms
  clock_.SetMs(kStartMs + 620);
  // The peer held our SR for 500 ms (32768 / 65536 s).
  ASSERT_EQ(Receive(Rr(kRemote, 1, ReportBlock(kLocal, lastSr, 32768))), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagRr));
  EXPECT_EQ(info_.reportPresent, 1u);
  // 620 ms have passed since the SR and the peer reports holding it for 500, so 120 ms were spent
  // on the way.
  EXPECT_EQ(info_.blockRtt, 120);
  EXPECT_EQ(info_.lastRtt, 120);
  EXPECT_EQ(receiver_.GetRtt(), 120);
  EXPECT_EQ(info_.fractionLost, 51);
  EXPECT_EQ(info_.cumulativeLost, 77u);
  EXPECT_EQ(info_.extendedHighestSeq, 0x10020u);
  EXPECT_EQ(info_.jitter, 900u);
  EXPECT_EQ(info_.relativeDelay, 0) << "no SR in this packet";

  // A block naming an SR we never sent: block RTT 0, last RTT kept.
  ASSERT_EQ(Receive(Rr(kRemote, 1, ReportBlock(kLocal, 0x12345678, 32768))), 0);
  EXPECT_EQ(info_.reportPresent, 1u);
  EXPECT_EQ(info_.blockRtt, 0);
  EXPECT_EQ(info_.lastRtt, 120);

  // Arriving before the delay has passed: RTT 1.
  const uint32_t second = SendSr();
  ASSERT_EQ(Receive(Rr(kRemote, 1, ReportBlock(kLocal, second, 65536))), 0);
  EXPECT_EQ(info_.blockRtt, 1);
}

TEST_F(RtcpReceiverTest, ReportBlockBeforeAnySrSentKeepsLastRtt) {
  // A lastSr of 0 is what a peer reports before it has received an SR. The block still counts as
  // present, but both RTT values stay 0.
  ASSERT_EQ(Receive(Rr(kRemote, 1, ReportBlock(kLocal, 0, 0))), 0);
  EXPECT_EQ(info_.reportPresent, 1u);
  EXPECT_EQ(info_.blockRtt, 0);
  EXPECT_EQ(info_.lastRtt, 0);
}

TEST_F(RtcpReceiverTest, SrStoresPeerTimesAndRelativeDelay) {
  const uint32_t ours = SendSr();
  clock_.SetMs(kStartMs + 300);
  // Peer clock: its SR was stamped 200 ms before our "now" in NTP ms terms.
  uint32_t sec = 0, frac = 0;
  // The clocks need not agree. Only changes in the difference between arrival and stamp matter,
  // and this first one, 300 - 100 = 200 ms, becomes the reference.
  NtpFromMs(kStartMs + 100, &sec, &frac);
  ASSERT_EQ(Receive(Sr(kRemote, sec, frac, 1, ReportBlock(kLocal, ours, 0))), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagSr));
  EXPECT_EQ(info_.relativeDelay, 0) << "the first delay is the minimum";
  uint32_t lastSr = 0, arrival = 0;
  receiver_.GetLastSrInfo(&lastSr, &arrival);
  EXPECT_EQ(lastSr, (sec << 16) | (frac >> 16));
  uint32_t nowSec = 0, nowFrac = 0;
  NtpFromMs(kStartMs + 300, &nowSec, &nowFrac);
  EXPECT_EQ(arrival, (nowSec << 16) | (nowFrac >> 16));

  // The next SR took 40 ms longer on its way: relative delay 40.
  clock_.SetMs(kStartMs + 1340);
  NtpFromMs(kStartMs + 1100, &sec, &frac);
  ASSERT_EQ(Receive(Sr(kRemote, sec, frac, 1, ReportBlock(kLocal, ours, 0))), 0);
  // This SR was stamped at 1100 and arrived at 1340, a difference of 240 ms. Less the minimum of
  // 200 seen before, 40 remain.
  EXPECT_EQ(info_.relativeDelay, 40);

  // Without a remote SSRC an SR counts as an RR.
  receiver_.SetRemoteSSRC(0);
  ASSERT_EQ(Receive(Sr(kRemote, sec, frac, 0, {})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagRr));
}

TEST_F(RtcpReceiverTest, ReportCountMixesReportAndExtensionBlocks) {
  Bytes extension;
  // The extension block is 8 bytes: the SSRC, 8 bits for A, 4 for B, 12 for C and 8 for D. The
  // bytes 0xAB 0xCD thus split into 0xA and 0xBCD.
  extension.U32(kLocal).U8(7).U8(0xAB).U8(0xCD).U8(9);
  ASSERT_EQ(Receive(Sr(kRemote, 1, 2, 2, Cat({ReportBlock(kLocal, 0, 0), extension.data}))), 0);
  EXPECT_EQ(info_.reportPresent, 1u);
  EXPECT_EQ(info_.extensionPresent, 1u);
  EXPECT_EQ(info_.extensionA, 7);
  EXPECT_EQ(info_.extensionB, 0xA);
  EXPECT_EQ(info_.extensionC, 0xBCD);
  EXPECT_EQ(info_.extensionD, 9);

  // With two or more reports, blocks about other sources are ignored.
  Bytes otherExtension;
  otherExtension.U32(0x999).U8(1).U8(2).U8(3).U8(4);
  // Both blocks name 0x999 and not our SSRC, so neither present mark may be set, even though the
  // packet itself is accepted.
  ASSERT_EQ(Receive(Rr(kRemote, 2, Cat({ReportBlock(0x999, 0, 0), otherExtension.data}))), 0);
  EXPECT_EQ(info_.reportPresent, 0u);
  EXPECT_EQ(info_.extensionPresent, 0u);
}

TEST_F(RtcpReceiverTest, NackItemsExpandAndTheLastNackPacketWins) {
  ASSERT_EQ(Receive(Nack({{1000, 0x8001}})), 0);
  // Mask 0x8001 has bits 0 and 15 set, which add 1000 + 1 and 1000 + 16 to the number itself.
  EXPECT_EQ(NackList(info_), (std::vector<uint16_t>{1000, 1001, 1016}));
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagNack));

  ASSERT_EQ(Receive(Cat({Rr(kRemote, 0, {}), Nack({{10, 0}}), Nack({{20, 1}, {65535, 1}})})), 0);
  // The 10 of the first NACK packet is gone: a later packet replaces the list, while items within
  // one packet add up. The number after 65535 wraps to 0 and is kept here.
  EXPECT_EQ(NackList(info_), (std::vector<uint16_t>{20, 21, 65535, 0}));
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagRr | kRtcpFlagNack));

  // The list holds at most 256 numbers.
  std::vector<std::pair<uint16_t, uint16_t>> many;
  // Items 17 apart with full masks cover neighbouring ranges without overlap, so 20 of them ask
  // for 340 different numbers. The count must stop at 256, the size of the list.
  for (uint16_t i = 0; i < 20; ++i) many.push_back({uint16_t(i * 17), 0xFFFF});
  ASSERT_EQ(Receive(Nack(many)), 0);
  EXPECT_EQ(info_.nackCount, 256);
}

TEST_F(RtcpReceiverTest, ArqBlockYieldsNumbersFromItsMask) {
  Bytes arq;
  arq.Raw({0x01, 0x41, 0x52, 0x51});
  while (arq.data.size() < 32) arq.U8(0xEE);
  arq.U32(5).U32(5);  // first 5, bits 0 and 2
  while (arq.data.size() < 84) arq.U8(0xEE);
  ASSERT_EQ(Receive(arq.data), 0);
  // Bit 0 of this mask stands for the first number itself, unlike in a NACK item, where it means
  // the next one. Mask 5 has bits 0 and 2 set, which gives 5 + 0 and 5 + 2.
  EXPECT_EQ(NackList(info_), (std::vector<uint16_t>{5, 7}));
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagArqNack | kRtcpFlagNack));

  // A sum of 0 is left out.
  arq.data[32] = 0xFF;
  arq.data[33] = 0xFF;
  arq.data[34] = 0xFF;
  arq.data[35] = 0xFF;
  arq.data[36] = 0;
  arq.data[37] = 0;
  arq.data[38] = 0;
  arq.data[39] = 3;
  ASSERT_EQ(Receive(arq.data), 0);
  EXPECT_EQ(NackList(info_), (std::vector<uint16_t>{65535}));
}

TEST_F(RtcpReceiverTest, FirRepeatsAreSuppressed) {
  ASSERT_EQ(Receive(Fir({{kLocal, 1}})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagFir));
  EXPECT_EQ(info_.firSsrc, kLocal);
  EXPECT_EQ(receiver_.GetLastKeyRequestType(), 64u);

  clock_.AdvanceMs(100);
  ASSERT_EQ(Receive(Fir({{kLocal, 1}})), 0);
  EXPECT_EQ(info_.flags, 0u) << "same request number";
  // The request type describes what arrived and not what was accepted, so a suppressed repeat
  // still reports 64. It returns to 0 with the next compound that holds no request.
  EXPECT_EQ(receiver_.GetLastKeyRequestType(), 64u) << "still counted as a request";

  ASSERT_EQ(Receive(Fir({{kLocal, 2}})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagFir)) << "new number";

  clock_.AdvanceMs(17);
  ASSERT_EQ(Receive(Fir({{kLocal, 3}})), 0);
  EXPECT_EQ(info_.flags, 0u) << "new number 17 ms after the last accepted";
  clock_.AdvanceMs(1);
  // Number 3 was refused a moment ago for coming too early, and it is accepted now. A refused
  // request must not be remembered as seen, or the sender's retry would be lost as a repeat.
  ASSERT_EQ(Receive(Fir({{kLocal, 3}, {kLocal, 4}})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagFir)) << "18 ms after; the second item is too soon";
  EXPECT_EQ(receiver_.GetLastKeyRequestType(), 64u);

  ASSERT_EQ(Receive(Rr(kRemote, 0, {})), 0);
  EXPECT_EQ(receiver_.GetLastKeyRequestType(), 0u);
}

// Through a conference server one sender hears the requests of every viewer,
// and a viewer that views again starts its request numbers anew.
TEST_F(RtcpReceiverTest, FirNumbersAreTheSendersOwnAndStartAgain) {
  constexpr uint32_t kOtherViewer = 0x0000CCCC;
  // The steps share one receiver, so their order is part of the test and each time is counted from
  // the step before. The refused request after 999 ms must not restart the second: the next, 1 ms
  // later, is accepted because it is 1000 ms from the accepted one.
  struct Step {
    uint64_t advanceMs;
    uint32_t sender;
    uint8_t number;
    bool accepted;
    const char* what;
  } steps[] = {
      {100, kRemote, 1, true, "first request"},
      {100, kRemote, 1, false, "the same sender's number again soon after: a repeat"},
      {100, kOtherViewer, 1, true, "another viewer's first request carries the same number"},
      {999, kOtherViewer, 1, false, "999 ms after it was accepted: still a repeat"},
      {1, kOtherViewer, 1, true, "a second after: a viewer that counts from the start again"},
      {5000, kOtherViewer, 1, true, "long after, viewing anew"},
  };
  for (const Step& s : steps) {
    clock_.AdvanceMs(s.advanceMs);
    ASSERT_EQ(Receive(Fir({{kLocal, s.number}}, s.sender)), 0);
    EXPECT_EQ(info_.flags, s.accepted ? uint32_t(kRtcpFlagFir) : 0u) << s.what;
  }
}

TEST_F(RtcpReceiverTest, TmmbrForUsAndTmmbn) {
  ASSERT_EQ(Receive(Tmmb(3, kLocal, 2, 128000)), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagTmmbr));
  EXPECT_EQ(info_.tmmbrBitrate, 512u);

  ASSERT_EQ(Receive(Tmmb(3, 0x999, 2, 128000)), 0);
  EXPECT_EQ(info_.flags, 0u) << "a TMMBR for another SSRC is ignored";

  // The SSRC is again 0x999, but a notification is taken whatever source it names, while a request
  // has to name ours. The rate is 100000 x 8 = 800,000 bit/s, reported as 800.
  ASSERT_EQ(Receive(Tmmb(4, 0x999, 3, 100000)), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagTmmbn));
  EXPECT_EQ(info_.tmmbnBitrate, 800u);

  // The product is taken in 64 bits: a huge request saturates, never wraps.
  ASSERT_EQ(Receive(Tmmb(3, kLocal, 40, 0x1FFFF)), 0);
  EXPECT_EQ(info_.tmmbrBitrate, 0xFFFFFFFFu);
  ASSERT_EQ(Receive(Tmmb(3, kLocal, 20, 100000)), 0);
  // 100000 x 2^20 is about 1.05 x 10^11 and does not fit into 32 bits, whereas the result in
  // kbit/s, 104,857,600, does. Dividing before widening would give a wrong value without any
  // saturation to show it.
  EXPECT_EQ(info_.tmmbrBitrate, uint32_t((uint64_t(100000) << 20) / 1000));
}

TEST_F(RtcpReceiverTest, FeedbackMessagesSetTheirFlags) {
  Bytes pli, sli, rpsi, rpsiAck, oldFir, bye;
  pli.Header(1, 206, 8).U32(kRemote).U32(kLocal);
  // The word holds 13 bits for the first macroblock, 13 for the count and 6 for the picture id.
  // Only the id, 42, reaches the record.
  sli.Header(2, 206, 12).U32(kRemote).U32(kLocal).U32((5u << 19) | (3u << 6) | 42u);
  rpsi.Header(3, 206, 12).U32(kRemote).U32(kLocal).U32(0x01020304);
  rpsiAck.Header(6, 206, 12).U32(kRemote).U32(kLocal).U32(77);
  oldFir.Header(0, 192, 4).U32(kRemote);
  bye.Header(1, 203, 4).U32(kRemote);
  // The compound opens with a BYE. It adds no flag and must not stop the four feedback messages
  // behind it from being handled.
  ASSERT_EQ(Receive(Cat({bye.data, pli.data, sli.data, rpsi.data, rpsiAck.data})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagPli | kRtcpFlagSli | kRtcpFlagRpsi | kRtcpFlagRpsiAck));
  EXPECT_EQ(info_.sliPictureId, 42);
  EXPECT_EQ(info_.rpsiValue, 0x01020304u);
  EXPECT_EQ(info_.rpsiAckValue, 77u);

  ASSERT_EQ(Receive(oldFir.data), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagOldFir));
  EXPECT_EQ(receiver_.GetLastKeyRequestType(), 0x10000u);
  clock_.AdvanceMs(17);
  ASSERT_EQ(Receive(oldFir.data), 0);
  EXPECT_EQ(info_.flags, 0u) << "17 ms after the last one";
  // 18 ms after the accepted request this one passes, so the refused one at 17 ms did not restart
  // the wait.
  clock_.AdvanceMs(1);
  ASSERT_EQ(Receive(oldFir.data), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagOldFir));

  // An SR request ends the handling of the compound.
  Bytes srReq;
  srReq.Header(5, 205, 8).U32(kRemote).U32(kLocal);
  // The PLI would set a flag if it were reached, so a result of 0 shows that nothing after the SR
  // request is handled.
  ASSERT_EQ(Receive(Cat({srReq.data, pli.data})), 0);
  EXPECT_EQ(info_.flags, 0u);
}

TEST_F(RtcpReceiverTest, XrAndAppData) {
  Bytes badXr;
  // The block length claims two words while one follows, so the block runs past its packet. The
  // reader has to leave this packet and find the next by the outer length.
  badXr.Header(0, 207, 12).U32(kRemote).U8(4).U8(0).U16(2).U32(0);
  ASSERT_EQ(Receive(Cat({badXr.data, Nack({{9, 0}})})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagNack)) << "the NACK after a foreign XR block";

  Bytes app;
  app.Header(4, 204, 8 + 16).U32(kRemote).Text("MREQ").U32(kLocal).U32(0x1E000000).U32(0).U32(0);
  Bytes xr;
  xr.Header(0, 207, 20)
      .U32(kRemote)
      .U8(1)
      .U8(0)
      .U16(3)
      .U32(kLocal)
      .U16(1000)
      .U16(1029)
      .U32(0xFFFFFFFF);
  // The XR packet follows directly, so APP data read beyond its own packet would show as a length
  // above 16.
  ASSERT_EQ(Receive(Cat({app.data, xr.data})), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagApp | kRtcpFlagXrLossRle));
  EXPECT_EQ(info_.appSubType, 4);
  EXPECT_EQ(info_.appName, 0x4D524551u);
  EXPECT_EQ(info_.appLength, 16) << "the APP data stops at its packet's end";
  EXPECT_EQ(info_.appData[4], 0x1E);
  EXPECT_EQ(info_.xrBegin, 1000);
  EXPECT_EQ(info_.xrEnd, 1029);
  // The block is 3 words, 12 bytes, of which the SSRC and the two sequence numbers take 8. The
  // remaining 4 are chunk data, counted in bytes.
  EXPECT_EQ(info_.xrChunkLength, 4);
  EXPECT_EQ(info_.xrChunkData[0], 0xFF);
}

TEST_F(RtcpReceiverTest, OurOwnCompoundPacketsReadBack) {
  // The peer's writer: SR + SDES + APP, then RR + SDES + FIR + RPSI + NACK.
  platform::os::ManualClock peerClock(kStartMs * 1000);
  RtcpSender peer(1, &peerClock);
  // The SSRCs are swapped against the fixture, because this writer plays the other end and its
  // reports must name our source.
  peer.SetLocalSsrc(kRemote);
  peer.SetRemoteSsrc(kLocal);
  peer.SetExpectFrameRate(24);
  BuildRtcpPacketParam param;
  param.rtt = 48;
  RtpPacket packet;
  ASSERT_EQ(peer.BuildRtcp(param, &packet), 0);
  ASSERT_EQ(Receive(std::vector<uint8_t>(packet.buffer, packet.buffer + packet.length)), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagSr | kRtcpFlagApp));
  EXPECT_EQ(info_.appData[4], 24);
  EXPECT_EQ(receiver_.GetPeerRtt(), 48u);

  peer.RequestFir();
  peer.SetLtrfId(3);
  // 100 with its mask reaches as far as 116, so 117 needs a second item. The list read back shows
  // that the split loses and repeats nothing.
  peer.SetNackList(std::vector<uint16_t>{100, 101, 103, 116, 117});
  peer.SetTmmbn(2000);
  ASSERT_EQ(peer.BuildRtcp(param, &packet), 0);
  ASSERT_EQ(Receive(std::vector<uint8_t>(packet.buffer, packet.buffer + packet.length)), 0);
  EXPECT_EQ(info_.flags, uint32_t(kRtcpFlagRr | kRtcpFlagFir | kRtcpFlagRpsi | kRtcpFlagNack));
  EXPECT_EQ(info_.firSsrc, kLocal);
  EXPECT_EQ(info_.rpsiValue, 3u);
  EXPECT_EQ(NackList(info_), (std::vector<uint16_t>{100, 101, 103, 116, 117}));

  ASSERT_EQ(peer.BuildRtcp(param, &packet), 0);  // the TMMBN waited for a FIR-free packet
  ASSERT_EQ(Receive(std::vector<uint8_t>(packet.buffer, packet.buffer + packet.length)), 0);
  EXPECT_TRUE(info_.flags & kRtcpFlagTmmbn);
  EXPECT_EQ(info_.tmmbnBitrate, 2000u);
}

TEST_F(RtcpReceiverTest, DataThatIsNotRtcpLeavesTheRecordUntouched) {
  const std::vector<uint8_t> rr = Rr(kRemote, 0, {});
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"three bytes", {0x80, 201, 0}},
      {"version 1", {0x40, 201, 0, 1, 0, 0, 0, 1}},
      {"type 191", {0x80, 191, 0, 1, 0, 0, 0, 1}},
      {"type 208", {0x80, 208, 0, 1, 0, 0, 0, 1}},
      {"length beyond the data", {0x80, 201, 0, 2, 0, 0, 0, 1}},
      {"length field 0xFFFF", {0x80, 201, 0xFF, 0xFF, 0, 0, 0, 1}},
      // (0x4000 + 1) x 4 = 65,540 bytes, which 16-bit arithmetic would read
      // as a 4-byte packet.
      {"length field 0x4000", {0x80, 201, 0x40, 0x00, 0, 0, 0, 1, 0x80, 201, 0, 1, 0, 0, 0, 1}},
      {"padding as long as the packet", {0xA0, 201, 0, 1, 0, 0, 0, 8}},
      {"padding longer than the packet", {0xA0, 201, 0, 1, 0, 0, 0, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_assert(std::is_trivially_copyable<RtcpPacketInfo>::value, "compared bytewise");
    RtcpPacketInfo info;
    // Every byte is set to a pattern, so even a write of 0 to any field would be seen. The copy is
    // made with memcpy, which also copies the padding bytes that memcmp compares.
    std::fill_n(reinterpret_cast<uint8_t*>(&info), sizeof(info), uint8_t(0x5A));
    RtcpPacketInfo before;
    memcpy(&before, &info, sizeof(info));
    EXPECT_EQ(receiver_.IncomingRtcpPacket(c.data.empty() ? nullptr : c.data.data(),
                                           uint32_t(c.data.size()), &info),
              -1);
    EXPECT_EQ(memcmp(&info, &before, sizeof(info)), 0);
  }
  RtcpPacketInfo info;
  EXPECT_EQ(receiver_.IncomingRtcpPacket(rr.data(), uint32_t(rr.size()), nullptr), -1);
  // The same bytes are accepted once a record is given, so the refusal just before was due to the
  // null record and not to the data.
  EXPECT_EQ(receiver_.IncomingRtcpPacket(rr.data(), uint32_t(rr.size()), &info), 0);
}

TEST_F(RtcpReceiverTest, BadPacketsAfterAValidStartAreSkipped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t flags;
  };
  Bytes shortFb, unknownFormat, badCname, badRtt, shortRr, noEnd, shortBye, shortApp;
  // Each packet breaks one rule while its header length still matches its bytes: here the second
  // SSRC is absent. Further on, the RR has no sender, the SDES ends without a zero byte, the BYE
  // counts no sources and the APP has no name.
  shortFb.Header(1, 206, 4).U32(kRemote);
  unknownFormat.Header(9, 206, 8).U32(kRemote).U32(kLocal);
  badCname.Header(1, 202, 12).U32(kRemote).U8(1).U8(3).Text("O%E").U8(0).U8(0).U8(0);
  badRtt.Header(1, 202, 16)
      .U32(kRemote)
      .U8(8)
      .U8(6)
      .U8(3)
      .Text("RTT")
      .Text("3x")
      .U8(0)
      .U8(0)
      .U8(0)
      .U8(0);
  shortRr.Header(0, 201, 0);
  noEnd.Header(1, 202, 8).U32(kRemote).U8(1).U8(2).Text("AB");
  shortBye.Header(0, 203, 4).U32(kRemote);
  shortApp.Header(0, 204, 4).U32(kRemote);
  // Appended to the broken packets as a probe: its flag can appear only if the walk got past the
  // packet before it.
  const std::vector<uint8_t> pli = [] {
    Bytes b;
    b.Header(1, 206, 8).U32(kRemote).U32(kLocal);
    return b.data;
  }();
  const std::vector<Case> cases = {
      {"short feedback", Cat({shortFb.data, pli}), kRtcpFlagPli},
      {"unknown feedback format", Cat({unknownFormat.data, pli}), kRtcpFlagPli},
      {"CNAME with a forbidden byte", Cat({badCname.data, pli}), kRtcpFlagPli},
      {"RTT value not digits", Cat({badRtt.data, pli}), kRtcpFlagPli},
      {"SDES chunk without END", Cat({noEnd.data, pli}), kRtcpFlagPli},
      {"BYE without SSRCs", Cat({shortBye.data, pli}), kRtcpFlagPli},
      {"short APP", Cat({shortApp.data, pli}), kRtcpFlagPli},
      {"short RR ends the walk", Cat({pli, shortRr.data, pli}), kRtcpFlagPli},
      {"trailing garbage", Cat({pli, {0x80, 206, 0, 9}}), kRtcpFlagPli},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Receive(c.data), 0);
    EXPECT_EQ(info_.flags, c.flags);
  }
  // The chunk with "3x" was walked over without storing the 3 that precedes the bad character.
  EXPECT_EQ(receiver_.GetPeerRtt(), 0u);
}

TEST(RtcpParserTest, CommonHeaderAndSsrcReaders) {
  const uint8_t padded[] = {0xA0, 201, 0, 2, 0, 0, 0, 1, 0, 0, 0, 4};
  RTCPCommonHeader header;
  uint16_t padding = 0;
  ASSERT_TRUE(RTCPParseCommonHeader(padded, padded + sizeof(padded), &padding, 1500, &header));
  // 0xA0 is version 2 with the padding bit set. The length field of 2 means (2 + 1) x 4 = 12
  // bytes, and the last byte, 4, is the padding size.
  EXPECT_EQ(header.version, 2);
  EXPECT_EQ(header.padding, 1u);
  EXPECT_EQ(header.packetType, 201);
  EXPECT_EQ(header.lengthInBytes, 12);
  EXPECT_EQ(padding, 4);
  EXPECT_FALSE(RTCPParseCommonHeader(padded, padded + sizeof(padded), &padding, 8, &header))
      << "more data than the maximum";
  EXPECT_FALSE(RTCPParseCommonHeader(nullptr, padded, &padding, 1500, &header));

  const uint8_t rtcp[] = {0x80, 201, 0, 1, 0xDE, 0xAD, 0xBE, 0xEF};
  // The sender's SSRC is at offset 4 in RTCP and at offset 8 in RTP, so 8 and 12 bytes are needed.
  // One byte less gives 0, which a caller cannot tell from a real SSRC of 0.
  EXPECT_EQ(GetRtcpSenderSsrc(rtcp, sizeof(rtcp)), 0xDEADBEEFu);
  EXPECT_EQ(GetRtcpSenderSsrc(rtcp, 7), 0u);
  const uint8_t rtp[] = {0x80, 96, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(GetRtpSsrc(rtp, sizeof(rtp)), 0x01020304u);
  EXPECT_EQ(GetRtpSsrc(rtp, 11), 0u);

  // Without the reduced-size flag only SR or RR may come first.
  const std::vector<uint8_t> sdes = Sdes(1, "A");
  EXPECT_FALSE(RTCPParserV2(sdes.data(), uint32_t(sdes.size()), 0).IsValid());
  EXPECT_TRUE(RTCPParserV2(sdes.data(), uint32_t(sdes.size()), 1).IsValid());
}

TEST(RtcpParserTest, ItemsInOrder) {
  const std::vector<uint8_t> data =
      Cat({Sdes(5, "AB", "7"), Sdes(6, "CD"), Nack({{1, 0}, {2, 0}})});
  RTCPParserV2 parser(data.data(), uint32_t(data.size()), 1);
  ASSERT_TRUE(parser.IsValid());
  std::vector<RtcpItemKind> kinds;
  // Item() shows the item the walk stands on, so it has to be read before NextItem() is called
  // again.
  for (RtcpItemKind k = parser.FirstItem(); k != RtcpItemKind::kNone; k = parser.NextItem()) {
    kinds.push_back(k);
    if (k == RtcpItemKind::kSdesChunk && parser.Item().sdes.ssrc == 5) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(parser.Item().sdes.cname),
                            parser.Item().sdes.cnameLength),
                "AB");
      EXPECT_EQ(parser.Item().sdes.rtt, 7u);
    }
  }
  // Each SDES chunk is a single item with its CNAME and RTT already filled in. A NACK packet
  // yields one item for itself and then one for each number and mask pair.
  EXPECT_EQ(kinds, (std::vector<RtcpItemKind>{RtcpItemKind::kSdesChunk, RtcpItemKind::kSdesChunk,
                                              RtcpItemKind::kNack, RtcpItemKind::kNackItem,
                                              RtcpItemKind::kNackItem}));
}

}  // namespace
}  // namespace rtcp_receiver_test
}  // namespace trox

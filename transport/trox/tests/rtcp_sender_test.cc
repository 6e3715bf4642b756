// RtcpSender and RtcpBuilder: what each compound packet holds, in which
// order, and the exact bytes of each packet type.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/trox/rtcp_builder.h"
#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/tests/rtcp_test_util.h"
#include "platform/os/step_clock.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace rtcp_sender_test {
namespace {

using rtcp_test::Be16;
using rtcp_test::Be32;
using rtcp_test::PacketView;
using rtcp_test::Split;
using rtcp_test::Types;

constexpr uint32_t kLocal = 0x11223344;
constexpr uint32_t kRemote = 0xA1B2C3D4;
constexpr uint64_t kStartMs = 1000000;

// Fixture with one sender on a manual clock, so each timing rule can be stepped to the millisecond
// and the SR timestamps are predictable. Nothing is pending after construction.
class RtcpSenderTest : public ::testing::Test {
 protected:
  // ManualClock is constructed from microseconds, while SetMs and AdvanceMs take milliseconds,
  // hence the factor of 1000.
  RtcpSenderTest() : clock_(kStartMs * 1000), sender_(7, &clock_) {
    sender_.SetLocalSsrc(kLocal);
    sender_.SetRemoteSsrc(kRemote);
  }

  // Builds one compound packet and splits it; empty when BuildRtcp failed.
  std::vector<PacketView> Build(uint32_t flags = 0, uint32_t rtt = 35) {
    BuildRtcpPacketParam param;
    param.packetCount = 1234;
    param.octetCount = 567890;
    param.rtt = rtt;
    param.flags = flags;
    // Both the packet and the result are replaced on every call, so a test must copy what it needs
    // from packet_ before building again. The returned views are empty on failure; check their
    // size or types before indexing.
    packet_.Reset();
    last_result_ = sender_.BuildRtcp(param, &packet_);
    if (last_result_ != 0) return {};
    return Split(packet_.buffer, packet_.length);
  }

  // Declared before sender_, which is given its address: members are constructed in declaration
  // order and destroyed in reverse, so the clock outlives the sender.
  platform::os::ManualClock clock_;
  RtcpSender sender_;
  RtpPacket packet_;
  int32_t last_result_ = 0;
};

// Each field has a different value, so a field written at the wrong offset shows up as a mismatch.
RTCPReportBlock SampleBlock() {
  RTCPReportBlock block;
  block.fractionLost = 25;
  block.cumulativeLost = 0x01ABCDEF;  // only 24 bits go out
  block.extendedHighestSeq = 0x00012345;
  block.jitter = 20;
  block.lastSr = 0xCAFEBABE;
  block.delaySinceLastSr = 32768;
  return block;
}

TEST_F(RtcpSenderTest, NothingPendingBuildsNothing) {
  EXPECT_TRUE(Build().empty());
  EXPECT_EQ(last_result_, -1);
  BuildRtcpPacketParam param;
  // A null packet gives the same -1 as having nothing to send.
  EXPECT_EQ(sender_.BuildRtcp(param, nullptr), -1);
}

// An SR and a report block that are pending together do not merge: the SR goes out first with a
// copy of the block, and the RR stays due for the next build.
TEST_F(RtcpSenderTest, SrAndRrOfOneIntervalLeaveInTwoPackets) {
  sender_.SetSendSr();
  sender_.SendRrBlockInfo(SampleBlock());

  std::vector<PacketView> first = Build();
  ASSERT_EQ(Types(first), (std::vector<uint8_t>{200, 202}));
  const PacketView& sr = first[0];
  // 8 bytes of header and SSRC, 20 of sender info and 24 for the block make 52. The length field
  // counts 32-bit words minus one: 52 / 4 - 1 = 12. The first byte 0x81 is version 2 with a report
  // count of 1.
  ASSERT_EQ(sr.bytes.size(), 52u) << "SR with one report block";
  EXPECT_EQ(sr.bytes[0], 0x81);
  EXPECT_EQ(sr.lengthField, 12u);
  EXPECT_EQ(Be32(&sr.bytes[4]), kLocal);
  uint32_t sec = 0, frac = 0;
  NtpFromMs(kStartMs, &sec, &frac);
  EXPECT_EQ(Be32(&sr.bytes[8]), sec);
  EXPECT_EQ(Be32(&sr.bytes[12]), frac);
  // The RTP timestamp is the same instant on a 90 kHz clock. 2^32 / 10000 is about 429496, so the
  // division yields tenths of a millisecond, at 9 ticks each; half a second gives 5000 * 9 =
  // 45000. The sum is taken modulo 2^32.
  EXPECT_EQ(Be32(&sr.bytes[16]), sec * 90000u + (frac / 429496u) * 9u);
  EXPECT_EQ(Be32(&sr.bytes[20]), 1234u);
  EXPECT_EQ(Be32(&sr.bytes[24]), 567890u);
  // The report block, about the remote SSRC.
  EXPECT_EQ(Be32(&sr.bytes[28]), kRemote);
  EXPECT_EQ(sr.bytes[32], 25);
  // Fraction lost and cumulative lost share one word: the top byte is the fraction, so it is
  // masked off here, and 0x01ABCDEF has lost its top byte.
  EXPECT_EQ((Be32(&sr.bytes[32]) & 0xFFFFFF), 0xABCDEFu);
  EXPECT_EQ(Be32(&sr.bytes[36]), 0x00012345u);
  EXPECT_EQ(Be32(&sr.bytes[40]), 1800u) << "20 ms of jitter in 90 kHz units";
  EXPECT_EQ(Be32(&sr.bytes[44]), 0xCAFEBABEu);
  EXPECT_EQ(Be32(&sr.bytes[48]), 32768u);

  std::vector<PacketView> second = Build();
  ASSERT_EQ(Types(second), (std::vector<uint8_t>{201, 202}));
  // Without sender info an RR is 8 + 24 = 32 bytes, and its first block starts at byte 8 instead
  // of byte 28.
  EXPECT_EQ(second[0].bytes.size(), 32u);
  EXPECT_EQ(second[0].bytes[0], 0x81);
  EXPECT_EQ(Be32(&second[0].bytes[8]), kRemote);

  // The block was used once; mode 1 still sends RR + SDES when a later
  // packet is built for another reason, now without the block.
  sender_.SetTmmbn(100);
  std::vector<PacketView> third = Build();
  ASSERT_EQ(Types(third), (std::vector<uint8_t>{201, 202, 205}));
  EXPECT_EQ(third[0].bytes.size(), 8u);
  EXPECT_EQ(third[0].bytes[0], 0x80);
}

TEST_F(RtcpSenderTest, SdesCarriesCnameAndRtt) {
  sender_.SetSendSr();
  std::vector<PacketView> packets = Build(0, 35);
  ASSERT_EQ(packets.size(), 2u);
  // The PRIV length 6 covers the prefix length byte, "RTT" and "35". Header, SSRC and both items
  // take 4 + 4 + 5 + 8 = 21 bytes, and three zeros end the item list and pad to 24, which is
  // length field 5.
  const std::vector<uint8_t> expected = {
      0x81, 202, 0,   5,   0x11, 0x22, 0x33, 0x44,  // header, SSRC
      1,    3,   'O', 'X', 'E',                     // CNAME
      8,    6,   3,   'R', 'T',  'T',  '3',  '5',   // PRIV "RTT" = "35"
      0,    0,   0};
  EXPECT_EQ(packets[1].bytes, expected);
}

// A frame-rate request makes an SR due by itself, with no SetSendSr call, and keeps the pending
// report block out of that SR.
TEST_F(RtcpSenderTest, ExpectFrameRateGoesInAppAfterSrWithoutBlock) {
  sender_.SendRrBlockInfo(SampleBlock());
  sender_.SetExpectFrameRate(0x11E);  // only the low 8 bits travel
  std::vector<PacketView> packets = Build();
  ASSERT_EQ(Types(packets), (std::vector<uint8_t>{200, 202, 204}));
  EXPECT_EQ(packets[0].bytes.size(), 28u) << "no report block with a frame-rate request";
  EXPECT_EQ(packets[0].bytes[0], 0x80);
  const PacketView& app = packets[2];
  ASSERT_EQ(app.bytes.size(), 28u);
  // 0x84 is version 2 with APP subtype 4. The request is one byte after the name and the remote
  // SSRC; the other 11 bytes stay zero.
  EXPECT_EQ(app.bytes[0], 0x84);
  EXPECT_EQ(app.lengthField, 6u);
  EXPECT_EQ(Be32(&app.bytes[4]), kLocal);
  EXPECT_EQ(std::string(app.bytes.begin() + 8, app.bytes.begin() + 12), "MREQ");
  EXPECT_EQ(Be32(&app.bytes[12]), kRemote);
  EXPECT_EQ(app.bytes[16], 0x1E);
  for (int i = 17; i < 28; ++i) EXPECT_EQ(app.bytes[i], 0) << i;
}

// One packet carries at most one of FIR, frame-rate request and TMMBN, in that priority. The
// others stay pending, so three builds are needed to drain them.
TEST_F(RtcpSenderTest, FirGoesFirstAndFrameRateWaits) {
  sender_.RequestFir();
  sender_.SetExpectFrameRate(15);
  sender_.SetTmmbn(512);
  std::vector<PacketView> first = Build();
  ASSERT_EQ(Types(first), (std::vector<uint8_t>{200, 202, 206}));
  EXPECT_EQ(first[2].count, 4);
  EXPECT_EQ(sender_.GetFirCount(), 1u);

  std::vector<PacketView> second = Build();
  // The SR that the frame-rate request made due already left with the FIR, so the delayed APP
  // follows an RR.
  ASSERT_EQ(Types(second), (std::vector<uint8_t>{201, 202, 204}));

  // Only a packet with neither FIR nor frame-rate request carries the TMMBN.
  std::vector<PacketView> third = Build();
  ASSERT_EQ(Types(third), (std::vector<uint8_t>{201, 202, 205}));
}

TEST_F(RtcpSenderTest, TmmbnEncodesExponentAndMantissa) {
  sender_.SetTmmbn(512);
  std::vector<PacketView> packets = Build();
  ASSERT_EQ(packets.size(), 3u);
  const std::vector<uint8_t>& t = packets[2].bytes;
  ASSERT_EQ(t.size(), 20u);
  EXPECT_EQ(t[0], 0x84);
  EXPECT_EQ(Be32(&t[4]), kLocal);
  // The media source field is zero; the stream concerned is named in the entry at byte 12. FIR
  // uses the same layout, while NACK and RPSI put the remote SSRC at byte 8.
  EXPECT_EQ(Be32(&t[8]), 0u);
  EXPECT_EQ(Be32(&t[12]), kRemote);
  const uint32_t exponent = t[16] >> 2;
  // The entry holds 6 bits of exponent, 17 of mantissa and 9 of overhead, so the mantissa spans
  // three bytes. 512 means 512000 bit/s: one halving gives 256000, still above the 17-bit limit of
  // 131071, and a second gives 128000, hence exponent 2.
  const uint32_t mantissa = ((t[16] & 3u) << 15) | (uint32_t(t[17]) << 7) | (t[18] >> 1);
  EXPECT_EQ(exponent, 2u);
  EXPECT_EQ(mantissa, 128000u);
  EXPECT_EQ(t[19], 0);
}

TEST_F(RtcpSenderTest, FirIsArmedAtMostOncePer100Ms) {
  sender_.RequestFir();
  clock_.AdvanceMs(50);
  sender_.RequestFir();  // within 100 ms of the first: not armed again
  std::vector<PacketView> first = Build();
  ASSERT_EQ(Types(first), (std::vector<uint8_t>{201, 202, 206}));
  const std::vector<uint8_t>& fir = first[2].bytes;
  ASSERT_EQ(fir.size(), 20u);
  EXPECT_EQ(fir[0], 0x84);
  EXPECT_EQ(fir[3], 4);
  EXPECT_EQ(Be32(&fir[4]), kLocal);
  EXPECT_EQ(Be32(&fir[8]), 0u);
  EXPECT_EQ(Be32(&fir[12]), kRemote);
  EXPECT_EQ(fir[16], 1) << "first request number";
  EXPECT_TRUE(Build().empty()) << "the second request was not armed";

  clock_.AdvanceMs(51);  // 101 ms after the first arm
  sender_.RequestFir();
  std::vector<PacketView> second = Build();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[2].bytes[16], 2) << "51 ms after the last change: new number";
  // Three requests were made but the count is 2: a request that was not armed is not counted.
  EXPECT_EQ(sender_.GetFirCount(), 2u);
}

// The time since the last number change decides what an armed FIR does: up to 2 ms it is left out,
// from 3 to 16 ms it repeats the number, from 17 ms it takes the next one. The cases sit on both
// sides of each boundary.
TEST_F(RtcpSenderTest, FirStepSoonAfterASequenceChange) {
  struct Case {
    const char* name;
    uint32_t msAfterChange;
    bool written;
    uint8_t sequence;
  };
  const Case cases[] = {
      {"2 ms after: nothing written", 2, false, 0},
      {"3 ms after: number repeats", 3, true, 1},
      {"16 ms after: number repeats", 16, true, 1},
      {"17 ms after: new number", 17, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::os::ManualClock clock(kStartMs * 1000);
    // A new clock and sender for each case, so that the numbering starts at 1 again and no earlier
    // arm time interferes.
    RtcpSender sender(1, &clock);
    BuildRtcpPacketParam param;
    RtpPacket packet;
    sender.RequestFir();  // armed at 0
    clock.SetMs(kStartMs + 200);
    ASSERT_EQ(sender.BuildRtcp(param, &packet), 0);  // change at 200: number 1
    clock.SetMs(kStartMs + 200 + c.msAfterChange);
    sender.RequestFir();  // more than 100 ms after the first arm
    // The build succeeds even when the FIR is left out; the packet then holds just RR and SDES.
    // The packet is not Reset after the first build, yet only the new compound packet is expected
    // in it.
    ASSERT_EQ(sender.BuildRtcp(param, &packet), 0);
    std::vector<PacketView> packets = Split(packet.buffer, packet.length);
    EXPECT_EQ(sender.GetFirCount(), 2u) << "the counter rises either way";
    if (!c.written) {
      EXPECT_EQ(Types(packets), (std::vector<uint8_t>{201, 202}));
      continue;
    }
    ASSERT_EQ(Types(packets), (std::vector<uint8_t>{201, 202, 206}));
    EXPECT_EQ(packets[2].bytes[16], c.sequence);
  }
}

// An item is a first number plus a mask in which bit n stands for first + n + 1. With 100 as
// first, 101 sets bit 0 and 103 sets bit 2, giving 0x0005. Distances up to 15 fit; 16 opens a new
// item.
TEST_F(RtcpSenderTest, NackFoldsFollowingNumbersIntoItems) {
  struct Case {
    const char* name;
    std::vector<uint16_t> numbers;
    std::vector<std::pair<uint16_t, uint16_t>> items;
  };
  const Case cases[] = {
      {"bits 0 and 2, then a new item 16 after",
       {100, 101, 103, 116, 117},
       {{100, 0x0005}, {116, 0x0001}}},
      {"16 apart: two items", {10, 26}, {{10, 0}, {26, 0}}},
      {"15 apart: bit 14", {10, 25}, {{10, 0x4000}}},
      {"across the wrap", {65530, 65531, 2}, {{65530, 0x0081}}},
      {"repeated number folded away", {5, 5, 6}, {{5, 0x0001}}},
      {"older number starts its own item", {20, 10, 11}, {{20, 0}, {10, 0x0001}}},
      {"empty list", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender_.SetNackList(c.numbers);
    std::vector<PacketView> packets = Build();
    ASSERT_EQ(Types(packets), (std::vector<uint8_t>{201, 202, 205}));
    const std::vector<uint8_t>& nack = packets[2].bytes;
    EXPECT_EQ(nack[0], 0x81);
    EXPECT_EQ(nack[2], 0);
    // Three fixed words plus one per item, minus one for the length field.
    EXPECT_EQ(nack[3], c.items.size() + 2);
    EXPECT_EQ(Be32(&nack[4]), kLocal);
    EXPECT_EQ(Be32(&nack[8]), kRemote);
    ASSERT_EQ(nack.size(), 12 + 4 * c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(Be16(&nack[12 + 4 * i]), c.items[i].first) << "item " << i;
      EXPECT_EQ(Be16(&nack[14 + 4 * i]), c.items[i].second) << "item " << i;
    }
    // The cases share sender_, so each must leave nothing pending for the next.
    EXPECT_TRUE(Build().empty()) << "the NACK was sent and cleared";
  }
}

TEST_F(RtcpSenderTest, NackStopsAfter253Items) {
  std::vector<uint16_t> numbers;
  // Numbers 16 apart never share an item, so every number costs a whole one.
  for (uint32_t i = 0; i < 600; ++i) numbers.push_back(uint16_t(i * 16));
  sender_.SetNackList(numbers);  // only the first 450 are kept
  std::vector<PacketView> packets = Build();
  ASSERT_EQ(packets.size(), 3u);
  // 253 items give a length field of 253 + 2 = 255, the largest value its low byte can hold.
  EXPECT_EQ(packets[2].bytes[3], 255);
  EXPECT_EQ(packets[2].bytes.size(), 12u + 4 * 253);
}

// With flag 1 the builder leaves the NACK out but does not clear it, so each build still finds
// something due. GetNackInfo is what hands the list over and clears it.
TEST_F(RtcpSenderTest, CombinedNackLeavesTheNackToTheConnection) {
  sender_.SetNackList(std::vector<uint16_t>{7, 8, 9});
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_EQ(Types(Build(1)), (std::vector<uint8_t>{201, 202}))
        << "turn " << turn << ": RR + SDES while the NACK waits";
  }
  StreamNackRecord record;
  ASSERT_EQ(sender_.GetNackInfo(&record), 1);
  EXPECT_EQ(record.localSsrc, kLocal);
  EXPECT_EQ(record.remoteSsrc, kRemote);
  ASSERT_EQ(record.count, 3u);
  EXPECT_EQ(record.sequenceNumbers[2], 9);
  EXPECT_STREQ(record.cname, "OXE");
  EXPECT_EQ(sender_.GetNackInfo(&record), 0) << "taken once";
  EXPECT_TRUE(Build(1).empty());
}

TEST_F(RtcpSenderTest, RpsiRepeatsUntilAcknowledged) {
  sender_.SetLtrfId(0x01020304);
  std::vector<PacketView> first = Build();
  ASSERT_EQ(Types(first), (std::vector<uint8_t>{201, 202, 206}));
  const std::vector<uint8_t> rpsi = {0x83, 206,  0,    3,    0x11, 0x22, 0x33, 0x44,
                                     0xA1, 0xB2, 0xC3, 0xD4, 1,    2,    3,    4};
  EXPECT_EQ(first[2].bytes, rpsi);

  // An unacknowledged RPSI is added to packets that are being built anyway, but only a new id
  // makes a packet due.
  EXPECT_TRUE(Build().empty()) << "the repetition alone makes nothing due";
  sender_.SetTmmbn(300);
  EXPECT_EQ(Types(Build()), (std::vector<uint8_t>{201, 202, 205, 206}))
      << "it rides on a packet built for another reason";

  sender_.SetLtrfId(0x01020304);  // same id: nothing new
  // The acknowledgement ends the repetition, and setting the same id beforehand did not restart
  // it.
  sender_.SetRpsiAcked();
  sender_.SetTmmbn(300);
  EXPECT_EQ(Types(Build()), (std::vector<uint8_t>{201, 202, 205}));

  sender_.SetLtrfId(9);  // a new id restarts the repetition
  std::vector<PacketView> restarted = Build();
  ASSERT_EQ(Types(restarted), (std::vector<uint8_t>{201, 202, 206}));
  EXPECT_EQ(Be32(&restarted[2].bytes[12]), 9u);
}

TEST_F(RtcpSenderTest, RpsiAckCarriesThePictureId) {
  sender_.SetRpsiAck(77);
  std::vector<PacketView> packets = Build();
  ASSERT_EQ(Types(packets), (std::vector<uint8_t>{201, 202, 206}));
  // 0x86 is feedback format 6, which tells this acknowledgement apart from the RPSI itself, format
  // 3, under the same packet type 206.
  EXPECT_EQ(packets[2].bytes[0], 0x86);
  EXPECT_EQ(packets[2].lengthField, 3u);
  EXPECT_EQ(Be32(&packets[2].bytes[12]), 77u);
}

TEST_F(RtcpSenderTest, XrLossRleBlock) {
  // Every two bytes hold 15 numbers below a clear top bit. The builder sets that bit to mark a
  // bit-vector chunk, so 0x7FFF goes out as 0xFFFF.
  uint8_t bits[4] = {0x7F, 0xFF, 0x7F, 0xFF};  // 30 numbers, all received
  sender_.SetPktBitList(1000, 1029, bits, sizeof(bits));
  std::vector<PacketView> packets = Build();
  ASSERT_EQ(Types(packets), (std::vector<uint8_t>{201, 202, 207}));
  const std::vector<uint8_t> xr = {0x80, 207,  0,    5,    0x11, 0x22, 0x33, 0x44,  // header, SSRC
                                   1,    0,    0,    3,      // loss RLE, length w + 2
                                   0xA1, 0xB2, 0xC3, 0xD4,   // source
                                   0x03, 0xE8, 0x04, 0x05,   // begin 1000, end 1029
                                   0xFF, 0xFF, 0xFF, 0xFF};  // one word of chunks
  EXPECT_EQ(packets[2].bytes, xr);
}

// Both ends of the range count. The fixed part is 20 bytes and chunks are padded to whole words,
// so 10 to 25 gives 24 bytes. 2250 numbers at 15 per two bytes use exactly the 300 bytes supplied,
// giving 320.
TEST_F(RtcpSenderTest, XrChunkBytesAndRefusedRanges) {
  struct Case {
    const char* name;
    uint16_t begin, end;
    size_t packetBytes;  // 0: refused
  };
  const Case cases[] = {
      {"16 numbers: 3 chunk bytes in one word", 10, 25, 24},
      {"22 numbers: 4 chunk bytes", 10, 31, 24},
      {"2250 numbers: the whole list", 0, 2249, 320},
      {"2251 numbers would read past the list", 0, 2250, 0},
      {"backwards range", 500, 400, 0},
  };
  std::vector<uint8_t> bits(300, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtcpSender sender(1, &clock_);
    sender.SetPktBitList(c.begin, c.end, bits.data(), uint32_t(bits.size()));
    BuildRtcpPacketParam param;
    packet_.Reset();
    const int32_t result = sender.BuildRtcp(param, &packet_);
    if (c.packetBytes == 0) {
      // A refused list leaves nothing pending, which is seen here as the -1 of a build with
      // nothing to send.
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 0);
    std::vector<PacketView> packets = Split(packet_.buffer, packet_.length);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].bytes.size(), c.packetBytes);
  }
}

TEST_F(RtcpSenderTest, SrHistoryAnswersSendTimes) {
  EXPECT_EQ(sender_.GetSrSendTime(0x12345678), 0u) << "no SR sent yet";
  uint32_t compact[3] = {};
  for (int i = 0; i < 3; ++i) {
    sender_.SetSendSr();
    std::vector<PacketView> packets = Build();
    ASSERT_FALSE(packets.empty());
    // The key is the middle 32 bits of the NTP time, low half of the seconds and high half of the
    // fraction, the form in which a report block returns the last SR time.
    compact[i] = (Be32(&packets[0].bytes[8]) << 16) | (Be32(&packets[0].bytes[12]) >> 16);
    clock_.AdvanceMs(1000);
  }
  for (int i = 0; i < 3; ++i) {
    uint32_t sec = 0, frac = 0;
    NtpFromMs(kStartMs + 1000u * i, &sec, &frac);
    // The expected time goes through the same NTP conversion and back, so any rounding there is
    // matched.
    EXPECT_EQ(sender_.GetSrSendTime(compact[i]), NtpToMs(sec, frac)) << i;
  }
  // 0 means unknown, both as a key and as a result. Lookup is exact: a key one off finds nothing.
  EXPECT_EQ(sender_.GetSrSendTime(0), 0u);
  EXPECT_EQ(sender_.GetSrSendTime(compact[2] + 1), 0u);

  // After 60 more SRs the first ones are forgotten.
  for (int i = 0; i < 60; ++i) {
    sender_.SetSendSr();
    Build();
    clock_.AdvanceMs(1000);
  }
  EXPECT_EQ(sender_.GetSrSendTime(compact[0]), 0u);
}

TEST_F(RtcpSenderTest, BuildingAllocatesNothing) {
  // Created before the scope opens, so its own allocation is not counted; the list is then passed
  // as pointer and count.
  std::vector<uint16_t> numbers = {1, 2, 3, 40};
  BuildRtcpPacketParam param;
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 10; ++i) {
    sender_.SetSendSr();
    sender_.SendRrBlockInfo(SampleBlock());
    sender_.SetNackList(numbers.data(), uint32_t(numbers.size()));
    sender_.RequestFir();
    ASSERT_EQ(sender_.BuildRtcp(param, &packet_), 0);
    // More than the 100 ms FIR limit, so the request is armed again in every round.
    clock_.AdvanceMs(150);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

// The builder functions append at position and advance it by the bytes written, so parts are
// chained by passing the same variable on.
TEST(RtcpBuilderTest, CombinedPacketParts) {
  uint8_t buffer[1500] = {};
  uint32_t position = 0;
  ASSERT_EQ(RtcpBuilder::BuildRR(buffer, sizeof(buffer), position, kLocal, nullptr, nullptr, 0), 0);
  EXPECT_EQ(position, 8u);
  const std::vector<uint8_t> rr = {0x80, 201, 0, 1, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), rr);

  RTCPSDESBuildParam sdes;
  sdes.rtt = 0;
  sdes.ssrc = kLocal;
  sdes.cname = "OXE";
  ASSERT_EQ(RtcpBuilder::BuildSDES(buffer, sizeof(buffer), position, sdes), 0);
  // The items end at byte 20, already a word boundary, but the list needs a terminating zero, so a
  // whole word of zeros follows.
  EXPECT_EQ(position, 8u + 24u);
  EXPECT_EQ(buffer[8 + 19], '0') << "rtt 0 is written as \"0\"";
  EXPECT_EQ(buffer[8 + 20], 0);

  StreamNackRecord record;
  record.localSsrc = kLocal;
  record.remoteSsrc = kRemote;
  const uint16_t numbers[] = {100, 101, 103, 116, 117};
  record.count = 5;
  memcpy(record.sequenceNumbers, numbers, sizeof(numbers));
  NackItemList items;
  RtcpBuilder::NackListToItems(record, &items);
  ASSERT_EQ(items.count, 2u);
  // In memory the mask is the high half and the first number the low half: 0x0005 and 0x0064 for
  // 100. On the wire the number comes first.
  EXPECT_EQ(items.items[0], 0x00050064u);
  EXPECT_EQ(items.items[1], 0x00010074u);
  const uint32_t nackAt = position;
  ASSERT_EQ(RtcpBuilder::BuildNACK(buffer, sizeof(buffer), position, record, items), 0);
  EXPECT_EQ(position, nackAt + 20);
  EXPECT_EQ(buffer[nackAt + 3], 4);
  EXPECT_EQ(Be16(&buffer[nackAt + 12]), 100u);
  EXPECT_EQ(Be16(&buffer[nackAt + 14]), 5u);

  // Room: nothing is written past 1,200 bytes.
  position = 1180;
  EXPECT_EQ(RtcpBuilder::BuildNACK(buffer, sizeof(buffer), position, record, items), -2);
  EXPECT_EQ(position, 1180u);
  position = 1170;
  EXPECT_EQ(RtcpBuilder::BuildRR(buffer, sizeof(buffer), position, kLocal, nullptr, nullptr, 0),
            -2);
  position = 1190;
  EXPECT_EQ(RtcpBuilder::BuildSDES(buffer, sizeof(buffer), position, sdes), -2);
  EXPECT_EQ(position, 1190u);
}

// Each block takes its source from the matching entry of ssrcs, so the two arrays must have the
// same length and order. Two blocks give 8 + 2 * 24 = 56 bytes and length field 13.
TEST(RtcpBuilderTest, ReportBlocksOfTheirOwnSources) {
  uint8_t buffer[200] = {};
  uint32_t position = 0;
  RTCPReportBlock blocks[2];
  blocks[0].jitter = 1;
  blocks[1].jitter = 2;
  const uint32_t ssrcs[2] = {5, 6};
  ASSERT_EQ(RtcpBuilder::BuildRR(buffer, sizeof(buffer), position, kLocal, blocks, ssrcs, 2), 0);
  EXPECT_EQ(position, 56u);
  EXPECT_EQ(buffer[0], 0x82);
  EXPECT_EQ(buffer[3], 13);
  EXPECT_EQ(Be32(&buffer[8]), 5u);
  // Jitter sits 12 bytes into a block and is scaled by 90 for each one: 1 ms gives 90, 2 ms gives
  // 180.
  EXPECT_EQ(Be32(&buffer[8 + 12]), 90u);
  EXPECT_EQ(Be32(&buffer[32]), 6u);
  EXPECT_EQ(Be32(&buffer[32 + 12]), 180u);
}

}  // namespace
}  // namespace rtcp_sender_test
}  // namespace trox

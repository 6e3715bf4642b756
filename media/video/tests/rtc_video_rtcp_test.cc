// The media layer's RTCP split and the TMMBR/TMMBN builders: what each
// stream gets out of a compound, what reaches the bandwidth summary, how
// malformed packets end the walk, and what the builders put on the wire.
#include "media/video/rtc_video_rtcp.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace rtc_video_rtcp_test {

using Bytes = netate_test::Bytes;
using Wire = std::vector<uint8_t>;

constexpr uint32_t kSender = 0x11110000;
// The low bytes differ on purpose: ReportBlock uses the low byte as filler, so blocks of two
// streams differ in all their fields.
constexpr uint32_t kS1 = 0xA1, kS2 = 0xA2, kS3 = 0xA3, kS4 = 0xA4;

// A 24-byte report block about `ssrc`; the other fields carry a marker so a
// block can be recognised in a compound.
void ReportBlock(Bytes* b, uint32_t ssrc) {
  b->U32(ssrc).Fill(20, static_cast<uint8_t>(ssrc));
}

// A `countField` of -1 writes the true number of reports; another value forges the count while the
// length stays right. The length field is in words less one: three reports give 19, which is 80
// bytes, 8 of header and 72 of blocks. More than 31 reports would spill into the padding bit.
Wire Rr(const std::vector<uint32_t>& reports, int countField = -1) {
  Bytes b;
  uint32_t count = countField < 0 ? static_cast<uint32_t>(reports.size()) : countField;
  b.U8(0x80 | count).U8(201).U16(1 + 6 * reports.size()).U32(kSender);
  for (uint32_t s : reports) ReportBlock(&b, s);
  return b.data;
}

// The blocks start at byte 28 here, against 8 in a receiver report, because 20 bytes of sender
// info follow the SSRC. One report gives a length of 12, which is 52 bytes.
Wire Sr(const std::vector<uint32_t>& reports) {
  Bytes b;
  b.U8(0x80 | reports.size()).U8(200).U16(6 + 6 * reports.size()).U32(kSender);
  b.Fill(20, 0x5E);  // NTP, RTP time stamp, counts
  for (uint32_t s : reports) ReportBlock(&b, s);
  return b.data;
}

Wire Sdes(const char* cname) {
  Bytes b;
  size_t items = 2 + strlen(cname);
  // Rounds up to whole words with room for the ending zero. For "bob" the items take 5 bytes, so
  // (4 + 5 + 1 + 3) / 4 gives 3 words, and the fill below adds 12 - 4 - 5 = 3 zeros.
  size_t words = (4 + items + 1 + 3) / 4;  // SSRC, item, at least one zero
  b.U8(0x81).U8(202).U16(words).U32(kSender).U8(1).U8(strlen(cname)).Text(cname);
  b.Fill(words * 4 - 4 - items, 0);
  return b.data;
}

Wire Bye() {
  Bytes b;
  b.U8(0x81).U8(203).U16(1).U32(kSender);
  return b.data;
}

// Asks for packet 100 and, through the two low mask bits, for 101 and 102 as well. The length of 3
// makes 16 bytes, and the stream is named by the media SSRC in bytes 8 to 11.
Wire Nack(uint32_t media) {
  Bytes b;
  b.U8(0x81).U8(205).U16(3).U32(kSender).U32(media).U16(100).U16(0x0003);
  return b.data;
}

struct Fci {
  uint32_t ssrc;
  uint32_t exponent;
  uint32_t mantissa;
};

// Builds a TMMBR with format 3 or a TMMBN with format 4. The media SSRC is zero because each entry
// names its own stream. An entry's second word holds 6 bits of exponent, 17 of mantissa and 9 of
// overhead, the last left at zero.
Wire Tmmbx(uint8_t fmt, const std::vector<Fci>& entries) {
  Bytes b;
  b.U8(0x80 | fmt).U8(205).U16(2 + 2 * entries.size()).U32(kSender).U32(0);
  for (const Fci& e : entries) b.U32(e.ssrc).U32((e.exponent << 26) | (e.mantissa << 9));
  return b.data;
}

// The media SSRC is zero and the stream is named in the entry, so a split that looked only at the
// media SSRC would file this under stream 0.
Wire Fir(uint32_t target) {
  Bytes b;
  b.U8(0x84).U8(206).U16(4).U32(kSender).U32(0).U32(target).U8(7).Fill(3, 0);
  return b.data;
}

Wire Rpsi(uint32_t media) {
  Bytes b;
  b.U8(0x83).U8(206).U16(3).U32(kSender).U32(media).U32(0x00601234);
  return b.data;
}

// An application packet whose subtype sits in the low bits of the first byte. The media SSRC
// follows the four-letter name, and the rate is the first byte of the last word.
Wire Mrsp(uint32_t media, uint8_t rate) {
  Bytes b;
  b.U8(0x84).U8(204).U16(4).U32(kSender).Text("MRSP").U32(media).U8(rate).Fill(3, 0);
  return b.data;
}

// The stream is in bytes 12 to 15, behind a zero word, not in bytes 8 to 11 as in the NACK.
Wire Arq(uint32_t media) {
  Bytes b;
  b.U8(0x80).U8(207).U16(3).U32(kSender).U32(0).U32(media);
  return b.data;
}

// A compound is nothing more than its packets laid end to end; there is no outer header to build.
Wire Join(const std::vector<Wire>& parts) {
  Wire all;
  for (const Wire& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Wire Concat(const Wire& a, const Wire& b) { return Join({a, b}); }

// The header-only form of a report packet's first `headerLen` bytes.
Wire HeaderOnly(const Wire& report, size_t headerLen) {
  Wire h(report.begin(), report.begin() + headerLen);
  h[0] = 0x80;
  h[2] = 0;
  // The length field for the cut packet: 8 bytes give 1 and 28 bytes give 6. The report count in
  // the first byte has to go to zero along with the blocks.
  h[3] = static_cast<uint8_t>(headerLen / 4 - 1);
  return h;
}

// Report packet with only report block `i`.
Wire WithOneBlock(const Wire& report, size_t headerLen, size_t i) {
  Wire h(report.begin(), report.begin() + headerLen);
  h[0] = 0x81;
  h[2] = 0;
  // With one block a receiver report is 32 bytes and gets 7, a sender report is 52 bytes and gets
  // 12. Both fit the low length byte, which is why the high one is just zeroed.
  h[3] = static_cast<uint8_t>((headerLen + 24) / 4 - 1);
  h.insert(h.end(), report.begin() + headerLen + 24 * i, report.begin() + headerLen + 24 * (i + 1));
  return h;
}

struct Compound {
  uint32_t ssrc;
  Wire bytes;
};

struct SplitResult {
  int32_t ret = -1;
  std::vector<Compound> compounds;
  RtcpTmmbrFeedback tmmbr{};
  RtcpExpectFrameRateFeedback frameRate{};
};

class RtcpSplitTest : public ::testing::Test {
 protected:
  // The output array holds 100 entries, matching the default maximum in Split. A test asking for a
  // higher maximum would let the splitter write past it.
  RtcpSplitTest() : work_(new RtcpBlockData), out_(new RtcpSingleStreamPkt[100]) {}

  SplitResult Split(const Wire& packet, uint8_t maxCount = 100) {
    SplitResult r;
    uint8_t count = 0xEE;
    r.ret = OXE_ParseRtcpToSingleStreamForEC61(packet.data(), packet.size(), out_.get(), &count,
                                               maxCount, &r.tmmbr, work_.get(), &r.frameRate);
    // The output is read only after a successful split. The bytes are copied into the result, so a
    // later split may reuse the output array while an earlier result is still being compared.
    for (uint8_t i = 0; i < count && r.ret == kRtcpOk; ++i) {
      r.compounds.push_back({out_[i].uiSsrc, Wire(out_[i].aucData, out_[i].aucData + out_[i].usLen)});
    }
    return r;
  }

  std::unique_ptr<RtcpBlockData> work_;
  std::unique_ptr<RtcpSingleStreamPkt[]> out_;
};

// The report is cut up by block, while the SDES and BYE are repeated in full for every stream. The
// expected packets are assembled here byte by byte, with the count and length rewritten for a
// single block.
TEST_F(RtcpSplitTest, EachReportedSsrcGetsItsOwnCompoundFramedBySdesAndBye) {
  const Wire rr = Rr({kS1, kS2, kS3});
  const Wire sdes = Sdes("alice@host");
  const Wire bye = Bye();
  SplitResult r = Split(Join({rr, sdes, bye}));
  ASSERT_EQ(r.ret, kRtcpOk);
  ASSERT_EQ(r.compounds.size(), 3u) << "one compound per report block";
  const uint32_t ssrcs[] = {kS1, kS2, kS3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.compounds[i].ssrc, ssrcs[i]);
    EXPECT_EQ(r.compounds[i].bytes, Join({WithOneBlock(rr, 8, i), sdes, bye}))
        << "compound " << i << " is [RR with its block][SDES][BYE]";
  }
}

TEST_F(RtcpSplitTest, SenderReportsAreSplitLikeReceiverReportsAndComeFirst) {
  const Wire sr = Sr({kS1});
  const Wire rr = Rr({kS2});
  const Wire sdes = Sdes("bob");
  // The receiver report goes in first on purpose, so the order that comes out cannot just be the
  // input order.
  SplitResult r = Split(Join({rr, sr, sdes}));
  ASSERT_EQ(r.ret, kRtcpOk);
  ASSERT_EQ(r.compounds.size(), 2u);
  EXPECT_EQ(r.compounds[0].ssrc, kS1) << "the SR pass comes before the RR pass";
  EXPECT_EQ(r.compounds[0].bytes, Concat(WithOneBlock(sr, 28, 0), sdes));
  EXPECT_EQ(r.compounds[1].ssrc, kS2);
  EXPECT_EQ(r.compounds[1].bytes, Concat(WithOneBlock(rr, 8, 0), sdes));
}

TEST_F(RtcpSplitTest, FeedbackJoinsTheCompoundOfItsSsrcOrStartsOne) {
  const Wire rr = Rr({kS1, kS2});
  const Wire sdes = Sdes("carol");
  const Wire nackS2 = Nack(kS2), nackS4 = Nack(kS4), firS1 = Fir(kS1), rpsiS3 = Rpsi(kS3),
             arqS2 = Arq(kS2);
  SplitResult r = Split(Join({rr, sdes, nackS2, nackS4, firS1, rpsiS3, arqS2}));
  ASSERT_EQ(r.ret, kRtcpOk);
  ASSERT_EQ(r.compounds.size(), 4u);
  // Streams 3 and 4 have no report block, yet their compounds must still open with a report. They
  // get the 8-byte header alone, with a count of zero, followed by the shared SDES.
  const Wire head = Concat(HeaderOnly(rr, 8), sdes);
  Wire fir20 = firS1;  // one FCI entry: already the 20-byte form
  EXPECT_EQ(r.compounds[0].bytes, Join({WithOneBlock(rr, 8, 0), sdes, fir20}));
  EXPECT_EQ(r.compounds[1].bytes, Join({WithOneBlock(rr, 8, 1), sdes, nackS2, arqS2}))
      << "NACK, then PSFB, then ARQ families are merged in that order";
  EXPECT_EQ(r.compounds[2].ssrc, kS4);
  EXPECT_EQ(r.compounds[2].bytes, Concat(head, nackS4)) << "[RR header][SDES][NACK]";
  EXPECT_EQ(r.compounds[3].ssrc, kS3);
  EXPECT_EQ(r.compounds[3].bytes, Concat(head, rpsiS3));
}

TEST_F(RtcpSplitTest, TheCallersMaximumBoundsTheCompounds) {
  // Four streams compete for two places. The third report and the NACK that would open a fourth
  // compound are dropped, and the split still succeeds.
  SplitResult r = Split(Concat(Rr({kS1, kS2, kS3}), Nack(kS4)), 2);
  ASSERT_EQ(r.ret, kRtcpOk);
  ASSERT_EQ(r.compounds.size(), 2u);
  EXPECT_EQ(r.compounds[0].ssrc, kS1);
  EXPECT_EQ(r.compounds[1].ssrc, kS2);
}

TEST_F(RtcpSplitTest, TmmbrAndTmmbnReachTheSummaryEvenWithoutReports) {
  // One kbit is 1024 bits here. 131071 x 4 is 524284 bits, just under 512 kbit, so it reads as
  // 511, while 65536 x 8 is 524288 and gives exactly 512.
  const Wire feedbackOnly = Join({Tmmbx(3, {{kS1, 2, 131071}, {kS2, 10, 300}}),
                                  Tmmbx(4, {{kS3, 3, 65536}})});
  SplitResult r = Split(feedbackOnly);
  ASSERT_EQ(r.ret, kRtcpOk);
  EXPECT_TRUE(r.compounds.empty()) << "reduced-size feedback has no per-SSRC compound";
  ASSERT_EQ(r.tmmbr.rtcpTMMBRNum, 2);
  EXPECT_EQ(r.tmmbr.stTmmbr[0].uiSsrc, kS1);
  EXPECT_EQ(r.tmmbr.stTmmbr[0].uiBitrate, 511u) << "131071 x 4 bit/s is 511 kbit/s";
  EXPECT_EQ(r.tmmbr.stTmmbr[1].uiBitrate, 300u);
  ASSERT_EQ(r.tmmbr.rtcpTMMBNNum, 1);
  EXPECT_EQ(r.tmmbr.stTmmbn[0].uiSsrc, kS3);
  EXPECT_EQ(r.tmmbr.stTmmbn[0].uiBitrate, 512u);
}

TEST_F(RtcpSplitTest, ExpectedFrameRateAnswersAreCollectedUpToTwenty) {
  std::vector<Wire> parts = {Rr({kS1})};
  // Rates start at 5, so the twentieth answer, at index 19, carries 24. The two after it are
  // dropped without failing the split.
  for (uint32_t i = 0; i < 22; ++i) parts.push_back(Mrsp(0x500 + i, static_cast<uint8_t>(i + 5)));
  Wire other = Mrsp(0x999, 9);
  other[0] = 0x83;  // another subtype is only measured
  parts.push_back(other);
  SplitResult r = Split(Join(parts));
  ASSERT_EQ(r.ret, kRtcpOk);
  ASSERT_EQ(r.frameRate.ucNum, 20);
  EXPECT_EQ(r.frameRate.stItems[0].uiMediaSsrc, 0x500u);
  EXPECT_EQ(r.frameRate.stItems[19].ucFrameRate, 24);
  EXPECT_EQ(r.compounds.size(), 1u) << "APP packets do not stop the walk";
}

TEST_F(RtcpSplitTest, TmmbrRatesReadWithoutWrapping) {
  struct Case {
    const char* name;
    uint32_t exponent, mantissa, kbps;
  };
  // The result is the mantissa times 2 to the power of (exponent - 10). Exponent 20 gives 131071 x
  // 1024 = 134216704 and exponent 41 gives 2^31, which still fits 32 bits. Larger results stop at
  // the highest value instead of wrapping to a low rate.
  const Case cases[] = {
      {"exponent 0 below one kbit/s", 0, 1000, 0},
      {"exponent 2, full mantissa", 2, 131071, 511},
      {"exponent 10 is the mantissa", 10, 4000, 4000},
      {"exponent 20 keeps the high rate", 20, 131071, 134216704},
      {"exponent 41 fits", 41, 1, 0x80000000u},
      {"exponent 63 saturates", 63, 5, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtcpTmmbrEntryKbps(c.exponent, c.mantissa), c.kbps) << c.name;
    SplitResult r = Split(Tmmbx(3, {{kS1, c.exponent, c.mantissa}}));
    ASSERT_EQ(r.tmmbr.rtcpTMMBRNum, 1) << c.name;
    EXPECT_EQ(r.tmmbr.stTmmbr[0].uiBitrate, c.kbps) << c.name << " through the split";
  }
}

// Malformed compounds: what the walk keeps, and that nothing is read beyond
// the bytes given (the sanitizers watch the copies below).
TEST_F(RtcpSplitTest, MalformedPacketsEndTheWalkAndKeepWhatCameBefore) {
  // This report alone yields two compounds, so it is the yardstick below: 2 means that the packet
  // after it added nothing, 3 means that the walk got past it and read the NACK for a third
  // stream.
  const Wire rr = Rr({kS1, kS2});
  Wire padZero = Nack(kS3);
  // Sets the padding bit, which makes the last byte the number of padding bytes. That number
  // counts itself, so 0 is impossible, and the 200 used below exceeds the packet's 16 bytes.
  padZero[0] |= 0x20;
  padZero.back() = 0;
  Wire padHuge = Nack(kS3);
  padHuge[0] |= 0x20;
  padHuge.back() = 200;
  Wire longLen = Nack(kS3);
  // Claims 41 words, or 164 bytes, where only 16 follow.
  longLen[3] = 40;
  Wire shortSr = Sr({});
  shortSr[3] = 2;  // 12 bytes: less than the sender info
  shortSr.resize(12);
  Wire shortFb = Nack(kS3);
  shortFb[3] = 1;  // 8 bytes: no media SSRC
  shortFb.resize(8);
  Wire shortArq = Arq(kS3);
  // Leaves 12 bytes, so the stream id that belongs in bytes 12 to 15 is not there.
  shortArq[3] = 2;
  shortArq.resize(12);
  Wire badArq = {0x01, 'A', 'R', 'X', 0, 0, 0, 0};
  Wire version1 = Rr({kS3});
  // The top two bits become 1 instead of 2, while the report count stays at 1.
  version1[0] = 0x41;
  // Sixteen bytes whose last four spell the second stream's id. It has no RTCP length field to go
  // by, so it can only be taken up to the end of the compound.
  Wire privateArq = {0x01, 'A', 'R', 'Q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kS2};
  Wire unknownType = Rr({});
  unknownType[1] = 195;  // IJ: an RTCP type the split does not read
  Wire beyondRtcp = Rr({});
  beyondRtcp[1] = 208;  // no RTCP type at all
  // Too short even for the four-byte header, so its length field must not be read.
  Wire tail3 = {0x81, 205, 0};

  struct Case {
    const char* name;
    Wire packet;
    int32_t ret;
    size_t compounds;
  };
  const Case cases[] = {
      {"padding count 0 ends the walk", Concat(rr, padZero), kRtcpOk, 2},
      {"padding larger than the packet", Concat(rr, padHuge), kRtcpOk, 2},
      {"length field beyond the compound", Concat(rr, longLen), kRtcpOk, 2},
      {"SR shorter than its sender info", Concat(rr, shortSr), kRtcpOk, 2},
      {"feedback without its media SSRC", Concat(rr, shortFb), kRtcpOk, 2},
      {"ARQ without its SSRC", Concat(rr, shortArq), kRtcpOk, 2},
      {"0x01 without the letters ARQ first", Concat(badArq, rr), kRtcpOk, 0},
      {"version 1 later ends the walk", Concat(rr, version1), kRtcpOk, 2},
      {"private ARQ takes the rest of the compound", Concat(rr, privateArq), kRtcpOk, 2},
      {"unread type later is stepped over", Join({rr, unknownType, Nack(kS3)}), kRtcpOk, 3},
      {"unread type first fails the split", Concat(unknownType, rr), kRtcpErr, 0},
      {"a type beyond RTCP's ends the walk", Join({rr, beyondRtcp, Nack(kS3)}), kRtcpOk, 2},
      {"three bytes left", Concat(rr, tail3), kRtcpOk, 2},
      {"report count disagrees with the length", Rr({kS1, kS2, kS3}, 2), kRtcpOk, 0},
      {"empty input", Wire(), kRtcpOk, 0},
  };
  for (const Case& c : cases) {
    // An exact-size heap copy, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.packet.size() + 1]);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!c.packet.empty()) memcpy(exact.get(), c.packet.data(), c.packet.size());
    RtcpTmmbrFeedback tmmbr{};
    uint8_t count = 0;
    // The frame rate output is null in this whole table, which shows that a caller without
    // interest in it may leave it out.
    int32_t ret = OXE_ParseRtcpToSingleStreamForEC61(exact.get(), c.packet.size(), out_.get(),
                                                     &count, 100, &tmmbr, work_.get(), nullptr);
    EXPECT_EQ(ret, c.ret) << c.name;
    // The count is compared for successful splits only; after a failure its value means nothing to
    // this test.
    if (ret == kRtcpOk) {
      EXPECT_EQ(count, c.compounds) << c.name;
    }
  }
  {
    SplitResult r = Split(Concat(rr, privateArq));
    ASSERT_EQ(r.compounds.size(), 2u);
    EXPECT_EQ(r.compounds[1].bytes, Concat(WithOneBlock(rr, 8, 1), privateArq))
        << "the private ARQ is keyed by bytes 12-15";
  }
}

// The work area and the count are both required. The null frame rate argument in these calls is
// not the cause, as the splits above succeed with one.
TEST_F(RtcpSplitTest, NullWorkAreaOrArgumentsFail) {
  const Wire rr = Rr({kS1});
  RtcpTmmbrFeedback tmmbr{};
  uint8_t count = 0;
  EXPECT_EQ(OXE_ParseRtcpToSingleStreamForEC61(rr.data(), rr.size(), out_.get(), &count, 100,
                                               &tmmbr, nullptr, nullptr),
            kRtcpErr);
  EXPECT_EQ(OXE_ParseRtcpToSingleStreamForEC61(rr.data(), rr.size(), out_.get(), nullptr, 100,
                                               &tmmbr, work_.get(), nullptr),
            kRtcpErr);
}

TEST_F(RtcpSplitTest, OversizedCompoundsAreNotOverrun) {
  // A BYE family larger than a compound's room and a report with 31 blocks.
  std::vector<Wire> parts;
  std::vector<uint32_t> many;
  // 31 is the most that the five-bit count of a report packet can hold.
  for (uint32_t i = 0; i < 31; ++i) many.push_back(0x100 + i);
  parts.push_back(Rr(many));
  Bytes bigBye;
  // Each BYE is 202 words, or 808 bytes, so the pair comes to 1616 bytes.
  bigBye.U8(0x81).U8(203).U16(201).U32(kSender).Fill(800, 0x42);
  parts.push_back(bigBye.data);
  parts.push_back(bigBye.data);
  SplitResult r = Split(Join(parts));
  ASSERT_EQ(r.ret, kRtcpOk);
  EXPECT_EQ(r.compounds.size(), 29u) << "the family holds 30 blocks: the header block and 29 reports";
  for (const Compound& c : r.compounds) EXPECT_LE(c.bytes.size(), kRtcpMaxDataLen);
}

// The work area is reused from split to split and never cleared: a split
// must give the same answer whatever an earlier one (or anything else)
// left in it.
TEST_F(RtcpSplitTest, WhatTheWorkAreaHeldBeforeDoesNotChangeTheSplit) {
  const Wire busy = Join({Sr({kS1, kS2, kS3}), Rr({kS4, kS2}), Sdes("a-long-cname@host.example"), Bye(),
                          Nack(kS2), Nack(kS4), Fir(kS1), Rpsi(kS3), Arq(kS2), Tmmbx(3, {{kS1, 2, 900}})});
  const Wire small = Join({Rr({kS3}), Sdes("x"), Nack(kS1)});
  const Wire feedbackOnly = Join({Tmmbx(4, {{kS2, 1, 300}}), Nack(kS2)});
  for (const Wire* packet : {&busy, &small, &feedbackOnly}) {
    // The reference result comes from a zeroed work area. Each packet is then split again over
    // three fill patterns, with leftovers of a larger compound on top.
    memset(work_.get(), 0, sizeof(RtcpBlockData));
    const SplitResult clean = Split(*packet);
    ASSERT_EQ(clean.ret, kRtcpOk);
    for (const uint8_t fill : {0x00, 0xA5, 0xFF}) {
      memset(work_.get(), fill, sizeof(RtcpBlockData));
      Split(busy);  // what a larger compound leaves behind
      const SplitResult again = Split(*packet);
      ASSERT_EQ(again.ret, kRtcpOk);
      ASSERT_EQ(again.compounds.size(), clean.compounds.size()) << "fill " << int{fill};
      for (size_t i = 0; i < clean.compounds.size(); ++i) {
        EXPECT_EQ(again.compounds[i].ssrc, clean.compounds[i].ssrc) << "fill " << int{fill} << " compound " << i;
        EXPECT_EQ(again.compounds[i].bytes, clean.compounds[i].bytes) << "fill " << int{fill} << " compound " << i;
      }
      // A byte compare is fair here because both summaries started zeroed in Split, so entries
      // that were not filled in are equal too.
      EXPECT_EQ(memcmp(&again.tmmbr, &clean.tmmbr, sizeof(clean.tmmbr)), 0) << "fill " << int{fill};
    }
  }
}

TEST_F(RtcpSplitTest, SplittingAllocatesNothing) {
  const Wire packet = Join({Sr({kS1, kS2}), Rr({kS3}), Sdes("dave"), Nack(kS4), Fir(kS1),
                            Tmmbx(3, {{kS2, 5, 1000}}), Mrsp(kS1, 15)});
  RtcpTmmbrFeedback tmmbr{};
  RtcpExpectFrameRateFeedback rate{};
  uint8_t count = 0;
  // One split before counting begins, so that allocations made just once, on first use, are not
  // charged to the packet path.
  OXE_ParseRtcpToSingleStreamForEC61(packet.data(), packet.size(), out_.get(), &count, 100, &tmmbr,
                                     work_.get(), &rate);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 10; ++i) {
    // The collected answers are emptied each round, so that every split starts from the same state
    // and does not run into the limit of 20.
    rate.ucNum = 0;
    ASSERT_EQ(OXE_ParseRtcpToSingleStreamForEC61(packet.data(), packet.size(), out_.get(), &count,
                                                 100, &tmmbr, work_.get(), &rate),
              kRtcpOk);
  }
  EXPECT_EQ(scope.Count(), 0u) << "the split allocated on the packet path";
  // Each pass merges the feedback: the SR pass gives S1, S2 and S4 (NACK),
  // the RR pass S3, S4 (NACK) and S1 (FIR).
  EXPECT_EQ(count, 6u);
}

// ---- builders ----

TEST(RtcpBuildTest, TmmbrAndTmmbnCompoundsOnTheWire) {
  const RtcpTmmbrItem items[] = {{kS1, 512}, {kS2, 1}, {kS3, 0}};
  // Both builders must produce the same bytes apart from the format number, so one expected packet
  // serves the two of them.
  for (uint8_t fmt : {kRtcpFmtTmmbr, kRtcpFmtTmmbn}) {
    uint8_t buf[kRtcpTmmbrPacketMaxLen];
    uint32_t len = 0;
    int32_t ret = fmt == kRtcpFmtTmmbr ? OXE_BuildTMMBRPacket(kSender, items, 3, buf, &len)
                                       : OXE_BuildTMMBNPacket(kSender, items, 3, buf, &len);
    ASSERT_EQ(ret, kRtcpOk);
    Bytes want;
    want.U8(0x80).U8(201).U16(1).U32(kSender);
    // The three-letter name needs 4 + 2 + 3 bytes and an ending zero, 10 in all. That is padded to
    // 12, hence three zeros and a length of 3.
    want.U8(0x81).U8(202).U16(3).U32(kSender).U8(1).U8(3).Text("OXE").Fill(3, 0);
    want.U8(0x80 | fmt).U8(205).U16(2 + 2 * 3).U32(kSender).U32(0);
    // The smallest exponent that fits is wanted. 2^19 shifted right by 2 is 131072, one more than
    // 17 bits can hold, so the exponent has to be 3 and the mantissa 65536.
    want.U32(kS1).U32((3u << 26) | (65536u << 9));  // 512 x 1024 = 2^19
    // 1 kbit/s is 1024 bit/s, which fits the mantissa as it is, so the exponent stays zero.
    want.U32(kS2).U32(1024u << 9);
    want.U32(kS3).U32(0);
    EXPECT_EQ(Wire(buf, buf + len), want.data) << "format " << int(fmt);
  }
}

TEST(RtcpBuildTest, EntryCountLimitAndRoundTrip) {
  std::vector<RtcpTmmbrItem> items;
  for (uint32_t i = 0; i < 27; ++i) items.push_back({0x700 + i, 100 * i + 0xFFFFF});
  uint8_t buf[1500];
  uint32_t len = 0;
  EXPECT_EQ(OXE_BuildTMMBRPacket(kSender, items.data(), 27, buf, &len), kRtcpErr)
      << "27 entries do not fit the summary";
  EXPECT_EQ(OXE_BuildTMMBNPacket(kSender, items.data(), 27, buf, &len), kRtcpErr);
  ASSERT_EQ(OXE_BuildTMMBNPacket(kSender, items.data(), 26, buf, &len), kRtcpOk);
  // 8 bytes of report header, 16 of SDES, 12 of feedback header and 26 entries of 8 bytes make
  // 244.
  EXPECT_EQ(len, 244u);

  std::unique_ptr<RtcpBlockData> work(new RtcpBlockData);
  // Four entries, matching the maximum of 4 passed below. The summary is filled separately, so 26
  // rates get through even with so little room for compounds.
  std::unique_ptr<RtcpSingleStreamPkt[]> out(new RtcpSingleStreamPkt[4]);
  RtcpTmmbrFeedback tmmbr{};
  uint8_t count = 0;
  ASSERT_EQ(OXE_ParseRtcpToSingleStreamForEC61(buf, len, out.get(), &count, 4, &tmmbr, work.get(),
                                               nullptr),
            kRtcpOk);
  ASSERT_EQ(tmmbr.rtcpTMMBNNum, 26);
  for (uint32_t i = 0; i < 26; ++i) {
    EXPECT_EQ(tmmbr.stTmmbn[i].uiSsrc, items[i].uiSsrc) << "entry " << i;
  }
  // 1,048,575 kbit/s x 1,024 needs 30 bits: the 17-bit mantissa keeps its
  // top bits (exponent 13), so the rate reads back as 1,048,568 kbit/s.
  EXPECT_EQ(tmmbr.stTmmbn[0].uiBitrate, 1048568u);
}

TEST(RtcpBuildTest, SdesPadsToWordsAndRespectsItsRoom) {
  struct Case {
    const char* cname;
    uint32_t len;
  };
  // The size is the 4-byte header plus the SSRC, a 2-byte item head, the name and at least one
  // zero, rounded up to words. "O" fills its 12 bytes exactly, while "OX" is one byte too long for
  // that and goes to 16.
  const Case cases[] = {{"", 12}, {"O", 12}, {"OX", 16}, {"OXE", 16}, {"OXEOXE", 20}};
  for (const Case& c : cases) {
    uint8_t buf[64];
    // A non-zero fill, so the zero checked at the end must have been written by the builder.
    memset(buf, 0xCC, sizeof(buf));
    // `len` goes in as the offset to write at and comes back advanced. Starting at 4 shows that
    // the builder appends and does not assume an empty buffer.
    uint32_t len = 4;
    buildSDES(buf, &len, sizeof(buf), kSender, c.cname);
    EXPECT_EQ(len, 4 + c.len) << c.cname;
    EXPECT_EQ(buf[4 + c.len - 1], 0) << "a zero ends the items of \"" << c.cname << "\"";
    EXPECT_EQ(buf[4 + 3], c.len / 4 - 1) << c.cname;
  }
  uint8_t small[16];
  uint32_t len = 4;
  // Needs 16 bytes from offset 4, which makes 20 against a room of 16. The builder must leave
  // `len` as it was, so the caller can see that nothing was added.
  buildSDES(small, &len, sizeof(small), kSender, "OXE");
  EXPECT_EQ(len, 4u) << "nothing is written past the room";
}

TEST(RtcpBuildTest, DissectorReadsTheBuiltTmmbr) {
  if (!netate_test::HaveTshark()) GTEST_SKIP() << "tshark not installed";
  rtc_testing::TempDir dir("video_rtcp_pcap");
  const std::string file = dir.File("tmmbr.pcap");
  {
    // The writer lives only in this inner block, so it is destroyed, and done with the file,
    // before the dissector opens it.
    netate_test::PcapWriter pcap(file);
    ASSERT_TRUE(pcap.ok());
    const RtcpTmmbrItem items[] = {{kS1, 512}, {kS2, 3000}};
    uint8_t buf[kRtcpTmmbrPacketMaxLen];
    uint32_t len = 0;
    ASSERT_EQ(OXE_BuildTMMBRPacket(kSender, items, 2, buf, &len), kRtcpOk);
    pcap.Add(Wire(buf, buf + len), 42000);
  }
  // RTCP has no fixed port to be recognised by, so the dissector is told to decode port 42000, the
  // one given to the writer, as RTCP.
  const auto lines = netate_test::Dissect(
      file, "-d udp.port==42000,rtcp",
      {"rtcp.pt", "rtcp.sdes.text", "rtcp.rtpfb.fmt", "rtcp.rtpfb.tmmbr.fci.ssrc",
       "rtcp.rtpfb.tmmbr.fci.exp", "rtcp.rtpfb.tmmbr.fci.mantissa"});
  ASSERT_EQ(lines.size(), 1u);
  // 3000 kbit/s x 1024 = 3,072,000 bit/s = 96,000 x 2^5.
  EXPECT_EQ(lines[0], "201,202,205|OXE|3|0x000000a1,0x000000a2|3,5|65536,96000");
}

}  // namespace rtc_video_rtcp_test

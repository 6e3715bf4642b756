/*
 * Checks how encoded frames are cut into RTP payloads for H.264, H.265 and end-to-end encrypted
 * streams. A test builds a frame in memory, GetNalInfo lists its units, and DivideFrame cuts them
 * by a per-unit plan and hands each packet to a registered sink. Expected results are written as
 * raw header bytes and piece lengths, and in the fragment tests the pieces are compared with the
 * input bytes. Listing must come before dividing, with the sink registered by then. The final test
 * adds the planner and the RTP writer to the path and counts heap allocations.
 */
#include "transport/recovery/packetizer/frame_divide.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/packetizer/frame_divide_e2ee.h"
#include "transport/recovery/packetizer/frame_divide_h264.h"
#include "transport/recovery/packetizer/frame_divide_h265.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/tests/trox_log_capture.h"

namespace trox {
namespace {

using packetizer_test::AnnexB;
using packetizer_test::Bytes;
using packetizer_test::CollectingSink;
using packetizer_test::MakeNal;
using packetizer_test::RawRecord;
using trox_test::ScopedLogCapture;

// The frame only points into `bytes`, so the vector must outlive it and must not be resized
// meanwhile. The three LTR flags are all set, so that a format which drops one shows it as 0 in
// the delivered packet.
TroxFrameInfo Frame(Bytes& bytes) {
  TroxFrameInfo frame;
  frame.data = bytes.data();
  frame.length = uint32_t(bytes.size());
  frame.bufferSize = frame.length;
  frame.timestamp = 90000;
  frame.refFrameTs = 87000;
  frame.rotation = 90;
  frame.frameAttr = 5;
  frame.markLtrf = 1;
  frame.useLtrf = 1;
  frame.isLtrf = 1;
  return frame;
}

// Entry i belongs to the i-th listed unit, not the i-th unit in the buffer: a skipped AUD or SEI
// takes no entry. Entries not given here stay 0. There is no bounds check, so pass at most
// kMaxPlanNals lengths.
FrameFecInfo Plan(std::initializer_list<uint32_t> lengths) {
  FrameFecInfo plan;
  uint32_t i = 0;
  for (uint32_t l : lengths) plan.packetLength[i++] = l;
  return plan;
}

// The sink gathers packets over several Divide calls, so a test that divides twice must clear it
// in between. A failed ASSERT inside Divide leaves only that helper; the test body still runs on.
class FrameDivideTest : public ::testing::Test {
 protected:
  // Lists, then divides with `plan`.
  void Divide(FrameDivide& divide, TroxFrameInfo& frame, const FrameFecInfo& plan) {
    divide.RegisterPacketDeliverCallback(&sink_);
    ASSERT_EQ(divide.GetNalInfo(frame, nals_), 0);
    ASSERT_EQ(divide.DivideFrame(frame, nals_, plan), 0);
  }
  CollectingSink sink_;
  std::vector<NalInfo> nals_;
};

// The encryption flag outranks the codec: even TROX_CODEC_NONE gives a divider when it is set.
// Without it an unknown codec gives a null pointer, which callers have to check.
TEST_F(FrameDivideTest, CreatePicksTheFormat) {
  EXPECT_NE(dynamic_cast<FrameDivideE2EE*>(FrameDivide::Create(true, TROX_CODEC_H264).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<FrameDivideE2EE*>(FrameDivide::Create(true, TROX_CODEC_NONE).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<FrameDivideH265*>(FrameDivide::Create(false, TROX_CODEC_H265).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<FrameDivideH264*>(FrameDivide::Create(false, TROX_CODEC_H264).get()),
            nullptr);
  EXPECT_EQ(FrameDivide::Create(false, TROX_CODEC_NONE), nullptr);
}

TEST_F(FrameDivideTest, H264KeyFrameSingleUnitsAndFuA) {
  // The plan below matches the listed units SPS, PPS and IDR in that order, so 1000 applies to the
  // IDR.
  const Bytes sps = MakeNal({0x67, 0x42}, 10), pps = MakeNal({0x68}, 3),
              idr = MakeNal({0x65}, 2500, 9);
  Bytes bytes = AnnexB({MakeNal({0x09}, 1), sps, pps, MakeNal({0x06}, 30), idr});
  TroxFrameInfo frame = Frame(bytes);
  FrameDivideH264 divide;
  Divide(divide, frame, Plan({1200, 1200, 1000}));
  EXPECT_EQ(frame.frameType, 1u);
  EXPECT_EQ(frame.frameMark, 3);
  ASSERT_EQ(nals_.size(), 3u) << "AUD and SEI are never listed";

  // SPS, PPS, then the IDR's 2500 body bytes in pieces of 1000, 1000, 500.
  const std::vector<RawRecord>& p = sink_.packets;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].payload, sps);
  EXPECT_EQ(p[1].payload, pps);
  // Start bit 0x80, end bit 0x40 and the unit type 5 in the low bits: 0x80 | 5 = 0x85, then 0x05,
  // then 0x40 | 5 = 0x45.
  const uint8_t fuHeaders[] = {0x85, 0x05, 0x45};
  const uint32_t pieces[] = {1000, 1000, 500};
  // FU-A does not send the unit's own header byte as payload; its bits are spread over the FU
  // indicator and FU header. Rebuilding therefore starts from 0x65 and skips two bytes of each
  // fragment.
  Bytes joined = {0x65};
  for (int i = 0; i < 3; ++i) {
    const RawRecord& r = p[2 + i];
    ASSERT_EQ(r.segmentCount, 2u);
    EXPECT_EQ(r.payload[0], 0x7C) << "FU indicator: F 0, NRI 3, type 28";
    EXPECT_EQ(r.payload[1], fuHeaders[i]) << i;
    EXPECT_EQ(r.payload.size(), 2 + pieces[i]) << i;
    EXPECT_EQ(r.nalKind, 6) << i;
    joined.insert(joined.end(), r.payload.begin() + 2, r.payload.end());
  }
  EXPECT_EQ(joined, idr) << "the fragments rebuild the unit";
  for (size_t i = 0; i < p.size(); ++i) {
    // The SPS opens the frame although an AUD lies before it in the buffer, because first and last
    // are judged over the units sent.
    EXPECT_EQ(p[i].firstPacket, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(p[i].marker, i + 1 == p.size() ? 1 : 0) << i;
    EXPECT_EQ(p[i].timestamp, 90000u);
    EXPECT_EQ(p[i].refTimestamp, 87000u);
    EXPECT_EQ(p[i].keyFrame, 1);
    EXPECT_EQ(p[i].rotation, 90);
    EXPECT_EQ(p[i].frameMark, 3);
    EXPECT_EQ(p[i].frameAttr, 5);
    EXPECT_EQ(p[i].markLtrf, 1);
    EXPECT_EQ(p[i].useLtrf, 1);
    EXPECT_EQ(p[i].isLtrf, 1);
  }
  EXPECT_EQ(p[0].nalKind, 2);
  EXPECT_EQ(p[1].nalKind, 3);
}

// The planned length leaves out the NAL header, which is 1 byte in H.264 and 2 in H.265. With 500
// planned, an H.264 unit of 501 bytes has a 500-byte body and goes whole, while 502 bytes leave a
// body of 501 and need two fragments. For H.265 the same edge lies between 502 and 503.
TEST_F(FrameDivideTest, UnitJustOverThePlanGoesWhole) {
  struct Case {
    const char* name;
    bool h265;
    uint32_t over;  // NAL length - planned length
    size_t packets;
  };
  const Case cases[] = {
      {"H.264 planned + 1: single", false, 1, 1},
      {"H.264 planned + 2: FU-A", false, 2, 2},
      {"H.265 planned + 2: single", true, 2, 1},
      {"H.265 planned + 3: FU", true, 3, 2},
  };
  for (const Case& c : cases) {
    const uint32_t planned = 500;
    // MakeNal takes the body length, so the header size is subtracted to make the whole unit
    // exactly planned + over bytes long.
    Bytes nal = c.h265 ? MakeNal({0x02, 0x01}, planned + c.over - 2)
                       : MakeNal({0x41}, planned + c.over - 1);
    Bytes bytes = AnnexB({nal});
    TroxFrameInfo frame = Frame(bytes);
    CollectingSink sink;
    std::unique_ptr<FrameDivide> divide =
        FrameDivide::Create(false, c.h265 ? TROX_CODEC_H265 : TROX_CODEC_H264);
    divide->RegisterPacketDeliverCallback(&sink);
    // nals_ is shared by all cases, so the packet counts hold only if GetNalInfo replaces the old
    // list and does not append to it.
    ASSERT_EQ(divide->GetNalInfo(frame, nals_), 0) << c.name;
    ASSERT_EQ(divide->DivideFrame(frame, nals_, Plan({planned})), 0) << c.name;
    ASSERT_EQ(sink.packets.size(), c.packets) << c.name;
    if (c.packets == 1) {
      EXPECT_EQ(sink.packets[0].payload, nal) << c.name;
      EXPECT_EQ(sink.packets[0].marker, 1) << c.name;
    }
  }
}

// The 300-byte body at 100 per piece gives three fragments. The F bit appears in the indicator,
// 0xE0 | 28 = 0xFC, and again as 0x20 in each FU header: 0x80 | 0x20 | 1 = 0xA1, then 0x21, then
// 0x40 | 0x20 | 1 = 0x61.
TEST_F(FrameDivideTest, H264ForbiddenBitTravelsInFuHeader) {
  Bytes bytes = AnnexB({MakeNal({0xE1}, 300)});  // F 1, NRI 3, type 1
  TroxFrameInfo frame = Frame(bytes);
  FrameDivideH264 divide;
  Divide(divide, frame, Plan({100}));
  ASSERT_EQ(sink_.packets.size(), 3u);
  EXPECT_EQ(sink_.packets[0].payload[0], 0xFC);
  EXPECT_EQ(sink_.packets[0].payload[1], 0xA1);
  EXPECT_EQ(sink_.packets[1].payload[1], 0x21);
  EXPECT_EQ(sink_.packets[2].payload[1], 0x61);
}

// Each listed unit overwrites the frame's type and mark, so the last one decides: an IDR followed
// by an NRI 0 slice ends as type 3, mark 0, while a slice followed by an SPS ends as type 1, mark
// 3. An H.265 CRA is expected as type 3, not as a key frame.
TEST_F(FrameDivideTest, FrameTypeAndMarkFollowTheLastUnit) {
  struct Case {
    const char* name;
    bool h265;
    std::vector<Bytes> nals;
    uint32_t frameType;
    uint8_t frameMark;
  };
  const Case cases[] = {
      {"H.264 SPS PPS IDR", false, {MakeNal({0x67}, 4), MakeNal({0x68}, 2), MakeNal({0x65}, 9)},
       1, 3},
      {"H.264 NRI 3 slices", false, {MakeNal({0x61}, 9), MakeNal({0x61}, 9)}, 3, 2},
      {"H.264 NRI 1 slice", false, {MakeNal({0x21}, 9)}, 3, 1},
      {"H.264 IDR then NRI 0 slice", false, {MakeNal({0x65}, 9), MakeNal({0x01}, 9)}, 3, 0},
      {"H.264 slice then SPS", false, {MakeNal({0x41}, 9), MakeNal({0x67}, 9)}, 1, 3},
      {"H.264 unknown type keeps type", false, {MakeNal({0x5E}, 9)}, 99, 2},
      {"H.265 VPS SPS PPS IDR", true,
       {MakeNal({0x40, 0x01}, 4), MakeNal({0x42, 0x01}, 4), MakeNal({0x44, 0x01}, 4),
        MakeNal({0x26, 0x01}, 9)},
       1, 3},
      {"H.265 TRAIL_R TID 1", true, {MakeNal({0x02, 0x02}, 9)}, 3, 1},
      {"H.265 CRA", true, {MakeNal({0x2A, 0x01}, 9)}, 3, 2},
  };
  for (const Case& c : cases) {
    Bytes bytes = AnnexB(c.nals);
    TroxFrameInfo frame = Frame(bytes);
    // A value no unit type yields, so the unknown-type case can tell "left alone" from "set".
    frame.frameType = 99;
    std::unique_ptr<FrameDivide> divide =
        FrameDivide::Create(false, c.h265 ? TROX_CODEC_H265 : TROX_CODEC_H264);
    ASSERT_EQ(divide->GetNalInfo(frame, nals_), 0) << c.name;
    EXPECT_EQ(frame.frameType, c.frameType) << c.name;
    EXPECT_EQ(frame.frameMark, c.frameMark) << c.name;
  }
  // A frame without start codes is refused.
  Bytes junk = {1, 2, 3, 4, 5, 6};
  TroxFrameInfo frame = Frame(junk);
  FrameDivideH264 h264;
  FrameDivideH265 h265;
  EXPECT_EQ(h264.GetNalInfo(frame, nals_), VideoStreamInfo::kFindNalNone);
  EXPECT_EQ(h265.GetNalInfo(frame, nals_), VideoStreamInfo::kFindNalNone);
}

TEST_F(FrameDivideTest, H265FragmentsAndLtrFlags) {
  // With the SEI left out, the IDR is listed unit 1 and takes the plan's 700: its 2100 body bytes
  // make three equal pieces.
  const Bytes vps = MakeNal({0x40, 0x01}, 20), idr = MakeNal({0x26, 0x01}, 2100, 4);
  Bytes bytes = AnnexB({vps, MakeNal({0x4E, 0x01}, 8), idr});
  TroxFrameInfo frame = Frame(bytes);
  FrameDivideH265 divide;
  Divide(divide, frame, Plan({1200, 700}));
  ASSERT_EQ(nals_.size(), 2u) << "SEI is never listed";
  const std::vector<RawRecord>& p = sink_.packets;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].payload, vps);
  // The IDR's type is (0x26 >> 1) & 0x3F = 19 = 0x13, sent with the start bit as 0x93, alone in
  // the middle, and with the end bit as 0x53.
  const uint8_t fuHeaders[] = {0x93, 0x13, 0x53};
  Bytes joined = {0x26, 0x01};
  for (int i = 0; i < 3; ++i) {
    const RawRecord& r = p[1 + i];
    // Type 49 sits one bit up in the first header byte: 49 << 1 = 0x62. The second byte is copied
    // from the unit.
    EXPECT_EQ(r.payload[0], 0x62) << "PayloadHdr type 49";
    EXPECT_EQ(r.payload[1], 0x01) << "LayerId and TID kept";
    EXPECT_EQ(r.payload[2], fuHeaders[i]) << i;
    EXPECT_EQ(r.payload.size(), 3u + 700u) << i;
    joined.insert(joined.end(), r.payload.begin() + 3, r.payload.end());
  }
  EXPECT_EQ(joined, idr);
  for (const RawRecord& r : p) {
    EXPECT_EQ(r.markLtrf, 1);
    EXPECT_EQ(r.useLtrf, 0) << "H.265 carries no use-LTR flag";
    EXPECT_EQ(r.isLtrf, 0) << "H.265 carries no LTR-stream flag";
  }
  EXPECT_EQ(p[0].firstPacket, 1);
  EXPECT_EQ(p[1].firstPacket, 0);
  EXPECT_EQ(p[3].marker, 1);

  // F bit and the top LayerId bit stay in the PayloadHdr.
  sink_.packets.clear();
  Bytes odd = AnnexB({MakeNal({0x83, 0x41}, 300)});  // F 1, type 1, LayerId bit 5 set
  TroxFrameInfo oddFrame = Frame(odd);
  Divide(divide, oddFrame, Plan({100}));
  ASSERT_EQ(sink_.packets.size(), 3u);
  // Only the six type bits of the first byte change: 0x83 keeps its 0x80 and 0x01, and 0x62 fills
  // the middle, giving 0xE3. The original type 1 moves to the FU header, 0x80 | 1 = 0x81.
  EXPECT_EQ(sink_.packets[0].payload[0], 0xE3);
  EXPECT_EQ(sink_.packets[0].payload[1], 0x41);
  EXPECT_EQ(sink_.packets[0].payload[2], 0x81);
}

// An encrypted frame is cut as one opaque run of bytes behind a one-byte header. 3000 bytes at
// 1001 give 1001, 1001 and 998.
TEST_F(FrameDivideTest, E2eeFramePieces) {
  Bytes bytes = MakeNal({}, 3000);
  TroxFrameInfo frame = Frame(bytes);
  // Set by the test, because the divider leaves the frame type of an encrypted frame as the caller
  // gave it.
  frame.frameType = 1;
  FrameDivideE2EE divide;
  Divide(divide, frame, Plan({1001}));
  EXPECT_EQ(frame.frameType, 1u) << "the frame record is not changed";
  EXPECT_EQ(frame.frameMark, 0);
  const std::vector<RawRecord>& p = sink_.packets;
  ASSERT_EQ(p.size(), 3u);
  // The first piece has 0x80 and the last 0x40 on top of the common 0x10. The low bit is 0 here
  // because the frame is a key frame.
  const uint8_t headers[] = {0x90, 0x10, 0x50};
  const uint32_t pieces[] = {1001, 1001, 998};
  uint32_t at = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p[i].payload[0], headers[i]) << i;
    ASSERT_EQ(p[i].payload.size(), 1 + pieces[i]) << i;
    EXPECT_EQ(0, memcmp(p[i].payload.data() + 1, bytes.data() + at, pieces[i])) << i;
    at += pieces[i];
    EXPECT_EQ(p[i].marker, i == 2 ? 1 : 0) << i;
    EXPECT_EQ(p[i].firstPacket, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(p[i].nalKind, 6) << i;
    EXPECT_EQ(p[i].markLtrf + p[i].useLtrf + p[i].isLtrf, 0) << "no LTR flag on E2EE";
  }
}

// A frame that fits in one packet gets the start bit without the end bit, so 0x90 and not 0xD0; a
// non-key frame adds 1. The marker still ends the frame, and one warning is expected per frame.
TEST_F(FrameDivideTest, E2eeSmallFrameIsOnePacket) {
  for (uint32_t frameType : {1u, 3u}) {
    ScopedLogCapture capture(kLogWarn);
    sink_.packets.clear();
    Bytes bytes = MakeNal({}, 200);
    TroxFrameInfo frame = Frame(bytes);
    frame.frameType = frameType;
    FrameDivideE2EE divide;
    Divide(divide, frame, Plan({1200}));
    ASSERT_EQ(sink_.packets.size(), 1u);
    const RawRecord& r = sink_.packets[0];
    EXPECT_EQ(r.payload[0], frameType == 1 ? 0x90 : 0x91);
    EXPECT_EQ(r.payload.size(), 201u);
    EXPECT_EQ(r.nalKind, frameType == 1 ? 6 : 7);
    EXPECT_EQ(r.marker, 1);
    EXPECT_EQ(r.firstPacket, 1);
    EXPECT_EQ(ScopedLogCapture::Count("Not expected, ts 90000."), 1u);
  }
  // A zero-length frame must be refused at listing, before a packet could be made from it.
  Bytes empty;
  TroxFrameInfo frame = Frame(empty);
  FrameDivideE2EE divide;
  EXPECT_EQ(divide.GetNalInfo(frame, nals_), -1);
}

TEST_F(FrameDivideTest, UnitsOutsideThePlanUseTheDefaultCut) {
  // 130 units: the last two lie beyond the plan's 128 entries. Unit 0 has a
  // planned length of 0.
  std::vector<Bytes> nals;
  for (int i = 0; i < 130; ++i) nals.push_back(MakeNal({0x41}, 2500, uint32_t(i)));
  Bytes bytes = AnnexB(nals);
  TroxFrameInfo frame = Frame(bytes);
  FrameFecInfo plan;
  // Units 1 to 127 are 2501 bytes with their header, one over the plan, so they go whole.
  for (uint32_t i = 1; i < kMaxPlanNals; ++i) plan.packetLength[i] = 2500;
  FrameDivideH264 divide;
  Divide(divide, frame, plan);
  // Units 0, 128 and 129: 2500 body bytes at 1200: 1200, 1200, 100.
  ASSERT_EQ(sink_.packets.size(), 127u + 3u * 3u);
  // Packets 0 to 2 come from unit 0, so index 0 is a full default cut and index 2 the remainder.
  // Each carries two FU bytes on top of its piece.
  EXPECT_EQ(sink_.packets[0].payload.size(), 2u + kUnplannedDivideLength);
  EXPECT_EQ(sink_.packets[2].payload.size(), 2u + 100u);
  EXPECT_EQ(sink_.packets.back().payload.size(), 2u + 100u);
  EXPECT_EQ(sink_.packets.back().marker, 1);
}

// Listing works without a sink; dividing reports -1.
TEST_F(FrameDivideTest, NoCallbackNoPackets) {
  Bytes bytes = AnnexB({MakeNal({0x41}, 20)});
  TroxFrameInfo frame = Frame(bytes);
  FrameDivideH264 divide;
  ASSERT_EQ(divide.GetNalInfo(frame, nals_), 0);
  EXPECT_EQ(divide.DivideFrame(frame, nals_, Plan({1200})), -1);
}

// The send road per frame after warm-up: list, plan, packetise, write each
// packet into a pooled packet. Nothing may allocate.
TEST_F(FrameDivideTest, SendRoadAllocatesNothingAfterWarmUp) {
  struct Case {
    const char* name;
    bool e2ee;
    TroxCodecType codec;
    Bytes frame;
  };
  const Case cases[] = {
      {"H.264", false, TROX_CODEC_H264, packetizer_test::H264KeyFrame(4, 22000)},
      {"H.265", false, TROX_CODEC_H265, packetizer_test::H265KeyFrame(4, 22000)},
      {"E2EE", true, TROX_CODEC_H264, MakeNal({}, 50000)},
  };
  for (const Case& c : cases) {
    RtpSender sender(0);
    TroxRtpParams params;
    params.payloadType = 96;
    params.enableBwe = 1;
    params.bweId = 1;
    params.enableRef = 1;
    params.refId = 4;
    sender.SetRtpParams(params);
    // The sink must not keep the wire bytes: storing them would allocate inside the measured part.
    packetizer_test::RtpWritingSink sink(&sender, false);
    std::unique_ptr<FrameDivide> divide = FrameDivide::Create(c.e2ee, c.codec);
    divide->RegisterPacketDeliverCallback(&sink);
    Bytes bytes = c.frame;
    // The list and plan live outside the lambda so that their storage is reused from frame to
    // frame, which the zero count depends on.
    std::vector<NalInfo> nals;
    FrameFecInfo plan;
    auto sendFrame = [&]() {
      TroxFrameInfo frame = Frame(bytes);
      frame.frameType = 1;
      ASSERT_EQ(divide->GetNalInfo(frame, nals), 0);
      ASSERT_EQ(CalcPktLenWithoutFec(nals, plan), 0);
      ASSERT_EQ(divide->DivideFrame(frame, nals, plan), 0);
    };
    sendFrame();  // warm-up
    const uint64_t before = sink.count;
    {
      rtc_testing::AllocScope scope;
      for (int i = 0; i < 3; ++i) sendFrame();
      EXPECT_EQ(scope.Count(), 0u) << c.name;
    }
    // Guards against an empty pass: zero allocations would prove nothing if no packets were built.
    // Three frames must yield more than 120 packets.
    EXPECT_GT(sink.count - before, 3u * 40u) << c.name;
  }
}

}  // namespace
}  // namespace trox

/*
 * Checks that frame depacketisation undoes packetisation and that damage is reported instead of
 * being built as a whole frame. The round-trip tests cut an encoded frame into packets, classify
 * each one, shuffle them, restore sequence order and hand the run to CheckComplete and then
 * BuildFrame. The unit tests set packet flags by hand, feed malformed payloads or script the
 * reference analysis, so that one rule is judged at a time. When a test passes no storage,
 * BuildFrame supplies the buffer and the test frees it with delete[].
 */
#include "transport/recovery/depacketizer/frame_build.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/depacketizer/tests/depacketizer_test_util.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

using depacketizer_test::Classify;
using depacketizer_test::PacketFactory;
using depacketizer_test::Packetise;
using packetizer_test::AnnexB;
using packetizer_test::Bytes;
using packetizer_test::MakeNal;

// Slice headers whose first element says "first slice of the picture":
// first_mb_in_slice ue(v) = 0 / first_slice_segment_in_pic_flag = 1.
Bytes H264Slice(uint8_t nalHeader, uint32_t length, uint32_t seed) {
  // length counts the whole unit, so the two given bytes are taken off the filler; a length below
  // 2 would wrap around as unsigned. 0x88 is binary 1000 1000: the leading 1 codes
  // first_mb_in_slice 0 and the following 0001000 codes slice_type 7.
  Bytes nal = MakeNal({nalHeader, 0x88}, length - 2, seed);
  return nal;
}
Bytes H265Slice(uint8_t type, uint32_t length, uint32_t seed) {
  // The type sits in bits 1 to 6 of the first header byte, so type 19 becomes 0x26; the second
  // byte 0x01 means layer 0 and TID 1. length includes the three given bytes and must be at least
  // 3.
  return MakeNal({static_cast<uint8_t>(type << 1), 0x01, 0x80}, length - 3, seed);
}

// Units as the depacketiser writes them back: 4-byte start codes (3 bytes
// before a fragmented H.265 IDR_W_RADL unit).
Bytes Expected(const std::vector<Bytes>& units, const std::vector<bool>& shortCode) {
  Bytes out;
  for (size_t i = 0; i < units.size(); ++i) {
    // shortCode is read at the same index as units and needs an entry for each of them; a true
    // entry drops the leading zero, giving 00 00 01.
    if (!shortCode[i]) out.push_back(0);
    out.insert(out.end(), {0, 0, 1});
    out.insert(out.end(), units[i].begin(), units[i].end());
  }
  return out;
}

struct FrameCase {
  const char* name;
  bool e2ee;
  TroxCodecType codec;
  Bytes frame;     // what the sender encoded
  Bytes expected;  // what the receiver must rebuild
  uint32_t cut;    // payload bytes per packet
  uint32_t frameType;
  uint32_t expectedType;  // GetFrameType of the first packet
};

// Positions in this list matter: the loss test picks entries 0, 2, 5 and 6 and the allocation test
// picks entry 0, so a new case belongs at the end.
std::vector<FrameCase> RoundTripCases() {
  std::vector<FrameCase> cases;
  {
    const Bytes sps = MakeNal({0x67, 0x42, 0xC0, 0x1F}, 8, 2), pps = MakeNal({0x68}, 4, 3),
                idr = H264Slice(0x65, 3000, 4), idr2 = H264Slice(0x65, 400, 5);
    // The delimiter (0x09) and the SEI unit (0x06) go in but are absent from the expected bytes:
    // the rebuilt frame holds parameter sets and slices alone.
    const Bytes frame = AnnexB({MakeNal({0x09}, 1, 1), sps, pps, MakeNal({0x06}, 20, 6), idr, idr2});
    cases.push_back({"H.264 key frame: single units and FU-A", false, TROX_CODEC_H264, frame,
                     Expected({sps, pps, idr, idr2}, {false, false, false, false}), 1100, 1, 1});
  }
  {
    const Bytes p = H264Slice(0x41, 700, 7);
    // The expected type of an H.264 inter frame follows nal_ref_idc: 0x41 carries 2 and gives type
    // 3, while 0x01 below carries 0 and gives type 2.
    cases.push_back({"H.264 inter frame, one single unit", false, TROX_CODEC_H264, AnnexB({p}),
                     Expected({p}, {false}), 1100, 0, 3});
    // The 4999 bytes after the unit header, at no more than 333 per packet, need 16 packets. Index
    // 15 is therefore the last one, which the loss test relies on.
    const Bytes big = H264Slice(0x01, 5000, 8);
    cases.push_back({"H.264 non-reference frame in many FU-A", false, TROX_CODEC_H264,
                     AnnexB({big}), Expected({big}, {false}), 333, 0, 2});
  }
  {
    const Bytes vps = MakeNal({0x40, 0x01}, 20, 1), sps = MakeNal({0x42, 0x01}, 30, 2),
                pps = MakeNal({0x44, 0x01}, 6, 3), idr = H265Slice(19, 2500, 4),
                cra = H265Slice(21, 300, 5);
    const Bytes frame = AnnexB({vps, sps, pps, MakeNal({0x4E, 0x01}, 12, 6), idr, cra});
    // Only the 2500-byte type 19 unit exceeds the 1000-byte cut and is fragmented, hence the
    // single true flag; the type 21 unit of 300 bytes fits in one packet.
    cases.push_back({"H.265 key frame: units and FU (IDR_W_RADL with 3-byte code)", false,
                     TROX_CODEC_H265, frame,
                     Expected({vps, sps, pps, idr, cra}, {false, false, false, true, false}),
                     1000, 1, 1});
    const Bytes small = H265Slice(19, 200, 9);
    cases.push_back({"H.265 unfragmented IDR_W_RADL keeps the 4-byte code", false,
                     TROX_CODEC_H265, AnnexB({vps, sps, pps, small}),
                     Expected({vps, sps, pps, small}, {false, false, false, false}), 1000, 1, 1});
    const Bytes trail = H265Slice(1, 4000, 10);
    cases.push_back({"H.265 inter frame in FU", false, TROX_CODEC_H265, AnnexB({trail}),
                     Expected({trail}, {false}), 900, 0, 3});
  }
  {
    const Bytes opaque = MakeNal({0x00, 0x00, 0x01}, 3500, 11);  // zeros are fine when opaque
    // Input and expectation are the same bytes, since an encrypted frame comes back without start
    // codes. At 1000 bytes per packet its 3503 bytes make four pieces, indexes 0 to 3.
    cases.push_back({"E2EE key frame in pieces", true, TROX_CODEC_H264, opaque, opaque, 1000, 1,
                     1});
    const Bytes small = MakeNal({0x17}, 90, 12);
    cases.push_back({"E2EE inter frame in one piece (no layer mark)", true, TROX_CODEC_H265, small,
                     small, 1000, 0, 2});
  }
  return cases;
}

class FrameBuildRoundTrip : public ::testing::Test {
 protected:
  // Received packets of one frame in sequence order, starting at `firstSeq`,
  // arriving in a shuffled order and put back in order as the jitter
  // buffer does. `drop` lists packet indexes lost on the way.
  std::vector<RtpBufferWrapper*> Receive(FrameBuild& build, FrameCase& c, uint16_t firstSeq,
                                         uint32_t ts, std::vector<size_t> drop = {}) {
    const auto raw = Packetise(c.e2ee, c.codec, c.frame, ts, c.cut, c.frameType);
    // ASSERT macros return void and would not compile in a function that returns a vector, so a
    // failure here is recorded and the helper goes on.
    EXPECT_FALSE(raw.empty()) << c.name;
    std::vector<RtpBufferWrapper*> arrived;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (std::find(drop.begin(), drop.end(), i) != drop.end()) continue;
      // The sequence number comes from the packet's index, not from a count of arrivals, so a
      // dropped packet leaves a hole. The cast wraps it: starting at 65530, index 6 becomes 0.
      RtpBufferWrapper* w = factory_.Make(raw[i].payload, static_cast<uint16_t>(firstSeq + i), ts,
                                          raw[i].marker != 0, raw[i].frameMark);
      // CheckComplete later judges the run by flags that classification fills in, so every packet
      // that arrives has to pass through here first.
      EXPECT_EQ(Classify(build, *w->buffer), 0) << c.name << " packet " << i;
      arrived.push_back(w);
    }
    std::shuffle(arrived.begin(), arrived.end(), rng_);
    std::vector<RtpBufferWrapper*> ordered;
    for (RtpBufferWrapper* w : arrived) {
      // Insertion by signed distance: with 65535 already queued, 0 counts as later and goes behind
      // it. A plain comparison would put 0 first and make the wrap look like a loss.
      auto at = ordered.begin();
      while (at != ordered.end() &&
             SeqNumDiff(w->buffer->sequenceNumber, (*at)->buffer->sequenceNumber) > 0) {
        ++at;
      }
      ordered.insert(at, w);
    }
    return ordered;
  }
  PacketFactory factory_;
  // The seed is fixed and each test gets a new fixture, so a failing arrival order can be
  // repeated.
  std::mt19937 rng_{3};
};

TEST_F(FrameBuildRoundTrip, PacketisedFramesComeBackByteExact) {
  // The second start forces a wrap inside the longer frames: 16 packets from 65530 run up to 65535
  // and go on from 0 to 9.
  for (uint16_t firstSeq : {uint16_t{1000}, uint16_t{65530}}) {
    for (FrameCase& c : RoundTripCases()) {
      std::unique_ptr<FrameBuild> build = FrameBuild::Create(c.e2ee, c.codec);
      ASSERT_NE(build, nullptr) << c.name;
      // Payloads of made-up slices: judge frames by continuity.
      build->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(c.e2ee, c.codec));
      std::vector<RtpBufferWrapper*> packets = Receive(*build, c, firstSeq, 90000);
      const PacketRun run{packets.data(), static_cast<uint32_t>(packets.size())};
      int32_t ref = -5;
      EXPECT_EQ(build->CheckComplete(run, false, true, ref), kFrameComplete)
          << c.name << " from " << firstSeq;
      EXPECT_EQ(build->GetFrameType(*packets.front()->buffer), c.expectedType) << c.name;
      TroxFrameInfo frame;
      frame.timestamp = 90000;
      ASSERT_EQ(build->BuildFrame(run, frame, true), 0) << c.name;
      EXPECT_EQ(Bytes(frame.data, frame.data + frame.length), c.expected)
          << c.name << " from " << firstSeq;
      EXPECT_LE(frame.length, frame.bufferSize);
      // No storage was passed in, so the buffer came from BuildFrame and is freed here for each
      // case.
      delete[] frame.data;
    }
  }
}

TEST_F(FrameBuildRoundTrip, LossesAreReportedNotBuiltAsWhole) {
  struct LossCase {
    const char* name;
    size_t frameCase;  // index into RoundTripCases
    std::vector<size_t> drop;
    bool noMark;
    int32_t expected;
  };
  // The answer depends on where the hole is: up to the first slice it means no start, after it a
  // missing end, and a lost marker means no end. With noMark the last entry present closes the
  // frame, so a lost tail goes unnoticed while a hole in the middle is still found.
  const LossCase cases[] = {
      {"H.264 FU-A middle lost", 2, {5}, false, kFrameEndMissing},
      {"H.264 last (marker) lost", 2, {15}, false, kFrameNoEnd},
      {"H.264 first lost", 2, {0}, false, kFrameNoStart},
      {"H.264 key frame: SPS lost", 0, {0}, false, kFrameNoStart},
      {"H.264 key frame: PPS between start and first slice lost", 0, {1}, false, kFrameNoStart},
      {"H.265 FU middle lost", 5, {2}, false, kFrameEndMissing},
      {"E2EE last piece lost", 6, {3}, false, kFrameNoEnd},
      {"E2EE last piece lost, no-mark closes on the last entry", 6, {3}, true, kFrameComplete},
      {"E2EE middle lost, no-mark", 6, {1}, true, kFrameEndMissing},
  };
  std::vector<FrameCase> frames = RoundTripCases();
  for (const LossCase& lc : cases) {
    FrameCase& c = frames[lc.frameCase];
    std::unique_ptr<FrameBuild> build = FrameBuild::Create(c.e2ee, c.codec);
    // Payloads of made-up slices: judge frames by continuity.
    build->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(c.e2ee, c.codec));
    // Starting at 65533 places index 3 at sequence number 0, so the hole left by index 5 is number
    // 2, just past the wrap.
    std::vector<RtpBufferWrapper*> packets = Receive(*build, c, 65533, 1234, lc.drop);
    const PacketRun run{packets.data(), static_cast<uint32_t>(packets.size())};
    int32_t ref = 0;
    EXPECT_EQ(build->CheckComplete(run, lc.noMark, true, ref), lc.expected) << lc.name;
    // The third argument switches the reference check. Continuity must give the same verdict with
    // it on or off, and the first call must not change the result of the second.
    EXPECT_EQ(build->CheckComplete(run, lc.noMark, false, ref), lc.expected) << lc.name;
  }
}

// Packets whose classification the test sets by hand.
class FrameBuildUnit : public ::testing::Test {
 protected:
  // Nothing is parsed here, so the run is judged by exactly the flags given: firstPkt for the
  // start of the frame and firstMb for its first slice.
  RtpBufferWrapper* Packet(uint16_t seq, bool first, bool firstMb, bool mark,
                           const Bytes& payload = Bytes(20, 0x41)) {
    RtpBufferWrapper* w = factory_.Make(payload, seq, 3000, mark);
    w->buffer->frameType = kVideoNalSlice;
    w->buffer->firstPkt = first ? 1 : 0;
    w->buffer->firstMb = firstMb ? 1 : 0;
    return w;
  }
  // The run merely points into entries, which lives until the call returns. The reference check is
  // off, so the result rests on flags and sequence numbers.
  int32_t Check(FrameBuild& build, std::vector<RtpBufferWrapper*> entries, bool noMark) {
    int32_t ref = 0;
    return build.CheckComplete({entries.data(), static_cast<uint32_t>(entries.size())}, noMark,
                               false, ref);
  }
  PacketFactory factory_;
};

TEST_F(FrameBuildUnit, ContinuityRules) {
  std::unique_ptr<FrameBuild> b = FrameBuild::Create(false, TROX_CODEC_H264);
  EXPECT_EQ(Check(*b, {}, false), kFrameEmpty);
  EXPECT_EQ(Check(*b, {Packet(100, true, true, false), Packet(101, false, false, false),
                       Packet(103, false, false, true)},
                  false),
            kFrameEndMissing);
  // The same hole at 102 as above, but no marker at the end: the missing end is reported ahead of
  // the hole.
  EXPECT_EQ(Check(*b, {Packet(100, true, true, false), Packet(101, false, false, false),
                       Packet(103, false, false, false)},
                  false),
            kFrameNoEnd);
  // A first slice alone does not open a frame; the opening entry must also carry firstPkt.
  EXPECT_EQ(Check(*b, {Packet(100, false, true, false), Packet(101, false, false, true)}, false),
            kFrameNoStart);
  EXPECT_EQ(Check(*b, {Packet(100, true, true, false), Packet(101, false, false, false),
                       Packet(102, false, false, false)},
                  true),
            kFrameComplete)
      << "no-mark: the last entry closes the frame";
  EXPECT_EQ(Check(*b, {Packet(100, true, true, false), nullptr}, true), kFrameNoEnd)
      << "no-mark with an empty last entry";
  EXPECT_EQ(Check(*b, {Packet(65535, true, true, false), Packet(0, false, false, true)}, false),
            kFrameComplete)
      << "across the sequence wrap";
}

// Scripted reference analysis.
class ScriptedRef : public FrameRefCheck {
 public:
  bool RefedFrameExist(RefFrameInfo& info) override {
    ++existCalls;
    // The bytes are copied because the test looks at them after CheckComplete has returned, when
    // the builder's data behind info may no longer be there.
    seenHead.assign(info.data, info.data + info.length);
    // A recognisable value: CheckComplete passes it on through its output argument, where the test
    // expects to find 1.
    info.sccFlag = 1;
    return exists;
  }
  bool RefedFrameComplete(const RefFrameInfo& info) override {
    lastRefTs = info.refFrameTs;
    return complete;
  }
  int32_t RefedFrameExistByCache(const RefFrameInfo&) override { return cache; }
  void SetPacketId(const TroxPacketId&) override {}
  void SetParams(int32_t, int32_t) override {}
  void Reset() override { ++resets; }
  void SetRefCheckParam(bool) override {}
  void SetIsZero(bool) override {}
  void SetLossRate(uint32_t) override {}
  void SetLastSeqNum(uint16_t) override {}
  void GetStatistics(RefAnalysisStatistics&) override {}

  bool exists = true;
  bool complete = true;
  // With this default the cache gives no verdict, so the decision falls to RefedFrameExist.
  int32_t cache = kRefCacheUnknown;
  int existCalls = 0;
  int resets = 0;
  uint32_t lastRefTs = 0;
  Bytes seenHead;
};

TEST_F(FrameBuildUnit, ReferenceCheckAnswers) {
  struct Case {
    const char* name;
    bool refExt;
    bool complete;
    int32_t cache;
    bool exists;
    int32_t expected;
    int existCalls;
  };
  // In the first four rows exists is set to the opposite of the expected verdict, so a wrong
  // fall-through to RefedFrameExist would flip the result as well as the call count. Only the last
  // two rows, with no extension and an unknown cache, may reach it.
  const Case cases[] = {
      {"extension: reference complete", true, true, 0, false, kFrameComplete, 0},
      {"extension: reference incomplete", true, false, 0, true, kFrameRefMissing, 0},
      {"cache says decodable", false, true, kRefCacheDecodable, false, kFrameComplete, 0},
      {"cache says not decodable", false, true, kRefCacheNotDecodable, true, kFrameRefMissing, 0},
      {"analysis finds the reference", false, true, kRefCacheUnknown, true, kFrameComplete, 1},
      {"analysis misses the reference", false, true, kRefCacheUnknown, false, kFrameRefMissing,
       1},
  };
  const Bytes slice = H264Slice(0x41, 300, 3);
  for (const Case& c : cases) {
    std::unique_ptr<FrameBuild> b = FrameBuild::Create(false, TROX_CODEC_H264);
    auto ref = std::make_unique<ScriptedRef>();
    // Ownership moves into the builder below; this plain pointer stays valid because the builder
    // keeps the check until the end of the iteration.
    ScriptedRef* script = ref.get();
    script->complete = c.complete;
    script->cache = c.cache;
    script->exists = c.exists;
    b->SetFrameRefCheck(std::move(ref));
    b->EnableReferenceExt(c.refExt);
    RtpBufferWrapper* w = factory_.Make(slice, 7, 6000, true);
    w->buffer->refTimestamp = 3000;
    ASSERT_EQ(Classify(*b, *w->buffer), 0);
    std::vector<RtpBufferWrapper*> entries = {w};
    int32_t out = 0;
    EXPECT_EQ(b->CheckComplete({entries.data(), 1}, false, true, out), c.expected) << c.name;
    EXPECT_EQ(script->existCalls, c.existCalls) << c.name;
    if (c.refExt) {
      EXPECT_EQ(script->lastRefTs, 3000u) << c.name;
    }
    if (c.existCalls > 0) {
      EXPECT_EQ(out, 1) << c.name << ": the analysis output reaches the caller";
      ASSERT_GE(script->seenHead.size(), 5u) << c.name;
      // The packet holds a bare unit, but the analysis must receive it with a 4-byte start code,
      // hence 00 00 00 01 before the unit header 0x41.
      EXPECT_EQ(Bytes(script->seenHead.begin(), script->seenHead.begin() + 5),
                (Bytes{0, 0, 0, 1, 0x41}))
          << c.name << ": the head is Annex B";
    }
  }
  std::unique_ptr<FrameBuild> none = FrameBuild::Create(false, TROX_CODEC_H264);
  // Without a check object, a call that asks for reference judging answers kFrameEmpty even for a
  // whole frame; the same run is complete when judging is off.
  none->SetFrameRefCheck(nullptr);
  std::vector<RtpBufferWrapper*> entries = {factory_.Make(slice, 7, 6000, true)};
  Classify(*none, *entries[0]->buffer);
  int32_t out = 0;
  EXPECT_EQ(none->CheckComplete({entries.data(), 1}, false, true, out), kFrameEmpty);
  EXPECT_EQ(none->CheckComplete({entries.data(), 1}, false, false, out), kFrameComplete);
}

TEST_F(FrameBuildUnit, H264ParameterSetsAreCachedForAnIdrWithout) {
  // One builder serves all three frames because the parameter set cache lives in it; a new builder
  // per frame would have nothing to put in front of the IDR.
  FrameBuildH264 b;
  const Bytes sps = MakeNal({0x67, 0x42}, 10, 1), pps = MakeNal({0x68}, 4, 2);
  std::vector<RtpBufferWrapper*> paramOnly = {factory_.Make(sps, 10, 100, false),
                                              factory_.Make(pps, 11, 100, true)};
  for (RtpBufferWrapper* w : paramOnly) ASSERT_EQ(Classify(b, *w->buffer), 0);
  TroxFrameInfo frame;
  ASSERT_EQ(b.BuildFrame({paramOnly.data(), 2}, frame, true), 0);
  EXPECT_TRUE(b.IsOnlyParamSet());
  const Bytes params = Expected({sps, pps}, {false, false});
  // The cache counts start codes too: 12 bytes of SPS and 5 of PPS plus two 4-byte codes make 25.
  EXPECT_EQ(b.ParamSetCacheLength(), params.size());
  delete[] frame.data;

  // An IDR frame in FU-A without parameter sets gets them in front.
  Bytes idr = H264Slice(0x65, 2000, 3);
  // Packetise takes Annex B input, so the bare unit is replaced by its wrapped form before it is
  // cut.
  auto raw = Packetise(false, TROX_CODEC_H264, idr = AnnexB({idr}), 200, 900, 1);
  std::vector<RtpBufferWrapper*> idrPackets;
  for (size_t i = 0; i < raw.size(); ++i) {
    idrPackets.push_back(factory_.Make(raw[i].payload, uint16_t(12 + i), 200, raw[i].marker != 0));
    ASSERT_EQ(Classify(b, *idrPackets.back()->buffer), 0);
  }
  TroxFrameInfo idrFrame;
  ASSERT_EQ(b.BuildFrame({idrPackets.data(), uint32_t(idrPackets.size())}, idrFrame, true), 0);
  Bytes got(idrFrame.data, idrFrame.data + idrFrame.length);
  ASSERT_GT(got.size(), params.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + params.size()), params);
  // The flag describes the latest frame built: it was set by the SPS and PPS pair and must drop
  // again now, although cached parameter sets were written out.
  EXPECT_FALSE(b.IsOnlyParamSet());
  delete[] idrFrame.data;

  // SPS, PPS and a slice: not a parameter-set-only frame.
  std::vector<RtpBufferWrapper*> three = {factory_.Make(sps, 30, 300, false),
                                          factory_.Make(pps, 31, 300, false),
                                          factory_.Make(H264Slice(0x65, 50, 4), 32, 300, true)};
  for (RtpBufferWrapper* w : three) ASSERT_EQ(Classify(b, *w->buffer), 0);
  TroxFrameInfo f3;
  ASSERT_EQ(b.BuildFrame({three.data(), 3}, f3, true), 0);
  EXPECT_FALSE(b.IsOnlyParamSet());
  delete[] f3.data;
}

TEST_F(FrameBuildUnit, SupplementalAndParityNeverCopied) {
  {
    FrameBuildH264 b;
    std::vector<RtpBufferWrapper*> e = {factory_.Make(MakeNal({0x06}, 30, 1), 1, 9, false),
                                        factory_.Make(H264Slice(0x41, 40, 2), 2, 9, true)};
    for (RtpBufferWrapper* w : e) ASSERT_EQ(Classify(b, *w->buffer), 0);
    EXPECT_EQ(e[0]->buffer->frameType, kVideoNalSei);
    TroxFrameInfo f;
    ASSERT_EQ(b.BuildFrame({e.data(), 2}, f, true), 0);
    // 4 bytes of start code plus the 40-byte slice; the 31-byte SEI unit adds nothing.
    EXPECT_EQ(f.length, 44u) << "only the slice";
    delete[] f.data;
  }
  {
    FrameBuildE2EE b;
    Bytes fecPiece = {0x92, 1, 2, 3};  // start bit, type 18
    Bytes media = {0x90, 7, 8, 9};     // start bit, key frame
    std::vector<RtpBufferWrapper*> e = {factory_.Make(fecPiece, 1, 9, false),
                                        factory_.Make(media, 2, 9, true)};
    for (RtpBufferWrapper* w : e) ASSERT_EQ(Classify(b, *w->buffer), 0);
    // Parsing rewrites the header byte inside the packet: 0x92 is 0x80 plus 18 and becomes 0x80
    // plus 6. The piece then counts as SEI and is left out of the frame.
    EXPECT_EQ(e[0]->buffer->payload[0], 0x86) << "type 18 stored as 6";
    EXPECT_EQ(e[0]->buffer->frameType, kVideoNalSei);
    TroxFrameInfo f;
    ASSERT_EQ(b.BuildFrame({e.data(), 2}, f, true), 0);
    // The one-byte piece header 0x90 is stripped, and no start code takes its place.
    EXPECT_EQ(Bytes(f.data, f.data + f.length), (Bytes{7, 8, 9}));
    delete[] f.data;
  }
}

TEST_F(FrameBuildUnit, H265Layer63IsOutputAsLayer0) {
  FrameBuildH265 b;
  // TRAIL_R with nuh_layer_id 63 and TID 2: header 0x03 0xFA.
  Bytes unit = {0x03, 0xFA, 0x80, 5, 6, 7};
  // The outer bytes 0x63 0xFA hold type 49 with the same layer and TID. The unit's own type 1 is
  // in the third byte, which becomes 0xC1 once the end bit is added, so the rebuilt header has to
  // draw on both places.
  Bytes fu = {0x63, 0xFA, 0x80 | 1, 0x80, 5, 6};  // FU of the same unit, start + end
  fu[2] |= 0x40;
  for (const Bytes& payload : {unit, fu}) {
    std::vector<RtpBufferWrapper*> e = {factory_.Make(payload, 1, 9, true)};
    // ParsePacket is not called in this test, so the slice type is set by hand.
    e[0]->buffer->frameType = kVideoNalSlice;
    TroxFrameInfo f;
    ASSERT_EQ(b.BuildFrame({e.data(), 1}, f, true), 0);
    ASSERT_GE(f.length, 6u);
    // The top bit of the layer id is bit 0 of the first header byte and the other five are bits 3
    // to 7 of the second. Clearing it thus changes both: 0x03 becomes 0x02, and 0xFA becomes 0x02.
    EXPECT_EQ(f.data[4], 0x02) << "layer id cleared, type kept";
    EXPECT_EQ(f.data[5], 0x02) << "TID kept";
    delete[] f.data;
  }
}

TEST_F(FrameBuildUnit, ParseErrors) {
  struct Case {
    const char* name;
    bool e2ee;
    TroxCodecType codec;
    Bytes payload;
    int32_t expected;
  };
  // An unknown E2EE type has its own code, -2, while the other rejected payloads give -1. For
  // H.265 the type is the first byte shifted right by one, so 0x52 is 41. The last row returns 0:
  // a slice with an unreadable header is still accepted as a packet.
  const Case cases[] = {
      {"H.264 one byte", false, TROX_CODEC_H264, {0x41}, -1},
      {"H.264 reserved type 0", false, TROX_CODEC_H264, {0x00, 0x80}, -1},
      {"H.264 FU-A of type 0", false, TROX_CODEC_H264, {0x1C, 0x80}, -1},
      {"H.265 three bytes", false, TROX_CODEC_H265, {0x02, 0x01, 0x80}, -1},
      {"H.265 reserved type 41", false, TROX_CODEC_H265, {0x52, 0x01, 0x80, 0}, -1},
      {"E2EE empty", true, TROX_CODEC_H264, {}, -1},
      {"E2EE unknown type", true, TROX_CODEC_H264, {0x85, 1}, -2},
      {"H.264 slice too short for its header", false, TROX_CODEC_H264, {0x41, 0x88}, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FrameBuild> b = FrameBuild::Create(c.e2ee, c.codec);
    // ParsePacket may write to the payload, as the 0x92 to 0x86 change above shows, so it works on
    // a copy of the const table entry.
    Bytes copy = c.payload;
    PacketParseInfo info;
    EXPECT_EQ(b->ParsePacket(copy.empty() ? nullptr : copy.data(),
                             static_cast<uint32_t>(copy.size()), info),
              c.expected)
        << c.name;
  }
}

TEST_F(FrameBuildUnit, MalformedAggregationAndFragmentsStayInBounds) {
  struct Case {
    const char* name;
    TroxCodecType codec;
    Bytes payload;
    int32_t build;  // BuildFrame result
    uint32_t length;
  };
  // Damage costs bytes, not the call: each row returns 0. The cut size field keeps the intact
  // first unit, 4 + 2 = 6 bytes. The empty H.264 fragment still yields a start code and a rebuilt
  // header, 5 bytes, and the H.265 one, with its 2-byte header, 6. A continuation without a start
  // yields just its two data bytes.
  const Case cases[] = {
      {"STAP-A size beyond the payload", TROX_CODEC_H264, {0x18, 0x00, 0xFF, 0x67, 1}, 0, 4},
      {"STAP-A size field cut", TROX_CODEC_H264, {0x18, 0x00, 0x02, 0x67, 0x42, 0x00}, 0, 6},
      {"FU-A with an empty fragment", TROX_CODEC_H264, {0x7C, 0x85}, 0, 5},
      {"FU-A continuation without start", TROX_CODEC_H264, {0x7C, 0x05, 1, 2}, 0, 2},
      {"H.265 AP size beyond the payload", TROX_CODEC_H265, {0x60, 0x01, 0x00, 0x40, 1}, 0, 4},
      {"H.265 FU with an empty fragment", TROX_CODEC_H265, {0x62, 0x01, 0x81}, 0, 6},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FrameBuild> b = FrameBuild::Create(false, c.codec);
    std::vector<RtpBufferWrapper*> e = {factory_.Make(c.payload, 1, 9, true)};
    // With the type set by hand, BuildFrame meets the malformed bytes without any earlier verdict
    // from parsing.
    e[0]->buffer->frameType = kVideoNalSlice;
    TroxFrameInfo f;
    EXPECT_EQ(b->BuildFrame({e.data(), 1}, f, true), c.build) << c.name;
    EXPECT_EQ(f.length, c.length) << c.name;
    EXPECT_LE(f.length, f.bufferSize) << c.name;
    delete[] f.data;
  }
}

TEST_F(FrameBuildRoundTrip, NoAllocationPerFrameAfterWarmUp) {
  std::vector<FrameCase> frames = RoundTripCases();
  FrameCase& c = frames[0];
  std::unique_ptr<FrameBuild> build = FrameBuild::Create(false, TROX_CODEC_H264);
  // Payloads of made-up slices: judge frames by continuity.
  build->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
  std::vector<RtpBufferWrapper*> packets = Receive(*build, c, 1, 900);
  const PacketRun run{packets.data(), static_cast<uint32_t>(packets.size())};
  // The rebuilt frame needs 3433 bytes: units of 12, 5, 3000 and 400 bytes plus four 4-byte start
  // codes.
  std::vector<uint8_t> storage(16384);
  int32_t ref = 0;
  build->CheckComplete(run, false, true, ref);  // warm-up: the scratch head grows once
  // Counting begins after set-up and warm-up, so moving this line up would count their allocations
  // too.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    TroxFrameInfo frame;
    // With data and bufferSize given, BuildFrame writes into storage. The vector keeps ownership,
    // so there must be no delete[] here.
    frame.data = storage.data();
    frame.bufferSize = static_cast<uint32_t>(storage.size());
    EXPECT_EQ(build->CheckComplete(run, false, true, ref), kFrameComplete);
    EXPECT_EQ(build->BuildFrame(run, frame, true), 0);
    for (RtpBufferWrapper* w : packets) {
      RtpPacket& p = *w->buffer;
      PacketParseInfo info;
      build->ParsePacket(p.payload, p.payloadLength, info);
    }
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace trox

namespace trox {
namespace {

// The real analysis behind the interface: an end-to-end encrypted frame
// can only be judged by the reference extension, and a key frame's chain
// starts with itself.
TEST(FrameRefCheckTest, AnalysisIsReachableBehindTheInterface) {
  EXPECT_EQ(FrameRefCheck::CreateAnalysis(false, TROX_CODEC_NONE), nullptr);
  std::unique_ptr<FrameRefCheck> check = FrameRefCheck::CreateAnalysis(true, TROX_CODEC_H264);
  ASSERT_NE(check, nullptr);
  check->SetPacketId(TroxPacketId{});
  RefFrameInfo info;
  info.timestamp = 9000;
  info.isComplete = true;
  info.keyFrame = true;
  // Even a complete key frame gets no verdict from the cache in this mode; the caller has to be
  // ready for the unknown answer.
  EXPECT_EQ(check->RefedFrameExistByCache(info), kRefCacheUnknown);
  RefAnalysisStatistics stats;
  check->GetStatistics(stats);
  EXPECT_EQ(stats.refFrameErrorCnt, 0u);
}

// By default the depacketiser judges references with the header analysis:
// a P frame whose reference frame never arrived is not complete, where the
// stand-in that finds every reference present would let it through.
TEST(FrameRefCheckTest, DefaultCheckFindsALostReferenceFrame) {
  h264test::SpsFields sps;
  // Both counters get 4 + 4 = 8 bits and wrap at 256, far above the values used here, so no jump
  // can be mistaken for a wrap.
  sps.log2MaxFrameNumMinus4 = 4;
  sps.log2MaxPocLsbMinus4 = 4;
  const h264test::PpsFields pps;
  // Drops the start code to get a bare RTP payload; the input must begin with the 4-byte form.
  auto unit = [](const Bytes& annexB) { return Bytes(annexB.begin() + 4, annexB.end()); };
  std::vector<Bytes> key = {unit(h264test::BuildSps(sps)), unit(h264test::BuildPps(pps))};
  h264test::SliceFields idr;
  idr.nalType = 5;
  idr.nalRefIdc = 3;
  idr.sliceType = 7;
  key.push_back(unit(h264test::BuildSlice(idr, sps, pps)));
  // frame_num is n and the picture order count 2n, so going from n = 1 to n = 3 shows that a
  // reference frame in between is missing.
  auto inter = [&](uint32_t n) {
    h264test::SliceFields p;
    p.frameNum = n;
    p.pocLsb = 2 * n;
    return std::vector<Bytes>{unit(h264test::BuildSlice(p, sps, pps))};
  };
  struct Case {
    const char* name;
    bool allPresent;
    int32_t secondP;
  };
  const Case cases[] = {
      {"default analysis", false, kFrameRefMissing},
      {"all-present stand-in", true, kFrameComplete},
  };
  for (const Case& c : cases) {
    PacketFactory factory;
    std::unique_ptr<FrameBuild> b = FrameBuild::Create(false, TROX_CODEC_H264);
    ASSERT_NE(b, nullptr);
    b->SetParams(1280, 720, TroxPacketId{});
    if (c.allPresent) b->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
    uint16_t seq = 100;
    // seq and the reference history inside the builder carry over from call to call, so the calls
    // below must stay in decoding order. The last unit of each frame gets the marker.
    auto check = [&](const std::vector<Bytes>& units, uint32_t ts) {
      std::vector<RtpBufferWrapper*> run;
      for (size_t i = 0; i < units.size(); ++i) {
        run.push_back(factory.Make(units[i], seq++, ts, i + 1 == units.size()));
        EXPECT_EQ(Classify(*b, *run.back()->buffer), 0) << c.name;
      }
      int32_t out = 0;
      return b->CheckComplete({run.data(), static_cast<uint32_t>(run.size())}, false, true, out);
    };
    EXPECT_EQ(check(key, 3000), kFrameComplete) << c.name << ": key frame";
    EXPECT_EQ(check(inter(1), 6000), kFrameComplete) << c.name << ": P frame on the key frame";
    // The key frame takes numbers 100 to 102 and the first P frame 103; 104 is skipped. The next
    // run is one whole packet, so continuity holds and only the reference check can object.
    seq += 1;  // the next P frame is lost whole
    EXPECT_EQ(check(inter(3), 12000), c.secondP) << c.name << ": P frame on the lost one";
  }
}

}  // namespace
}  // namespace trox

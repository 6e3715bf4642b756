// The jitter buffer's FEC bookkeeping with the real SEC3 and RERS coders:
// parity made by the send side's encoder over real H.264 packets, losses,
// and what the buffer rebuilds, counts and asks for.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/trox/trox_ext_alloc.h"
#include "transport/recovery/depacketizer/tests/depacketizer_test_util.h"
#include "transport/recovery/fec/fec_rers.h"
#include "transport/recovery/fec/fec_sec3.h"
#include "transport/recovery/fec/tests/fec_test_util.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

using packetizer_test::Bytes;
using packetizer_test::MakeNal;

class FrameSink : public StreamOutputCallback {
 public:
  void OutputFrame(const TroxPacketId&, TroxFrameInfo& frame) override {
    frames.emplace_back(frame.data, frame.data + frame.length);
    timestamps.push_back(frame.timestamp);
  }
  // Packet copies are the callee's (they come when the host installed an
  // allocator, as the video network layer does once per process).
  void OutputPacket(const TroxPacketId&, TroxOutputPacket& packet) override {
    if (packet.packet != nullptr) {
      packet.packet->~RtpPacket();
      trox::ExtFree(packet.packet);
    }
  }
  std::vector<Bytes> frames;
  std::vector<uint32_t> timestamps;
};

class EventRecorder : public JbEventProcessCallback {
 public:
  void RequestKeyFrame(uint32_t reason) override { keyRequests.push_back(reason); }
  void NotifyJbReinitCount(uint32_t) override {}
  void NotifyJbUsedLevel(uint32_t) override {}
  void JbReinitDotdata(int32_t) override {}
  std::vector<uint32_t> keyRequests;
};

// An encoder whose group parity the test sets, as the frame plan would.
template <typename Encoder>
class TestEncoder : public Encoder {
 public:
  TestEncoder() : Encoder(0, TroxPacketId()) {}
  void Send(FecGroupList& group, uint32_t parity, GroupInfo info) {
    this->groupParity_ = parity;
    this->InputFrame(group, info);
  }
};

// One H.264 frame cut into packets, as sent and as it must come back.
struct Frame {
  uint32_t ts = 0;
  bool key = false;
  Bytes expected;                      // Annex B with 4-byte start codes
  std::vector<RtpBufferWrapper*> rtp;  // sent packets, sequence numbers set later
};

// Sends frames with parity: each frame's packets (or a run of frames) form
// a group; the encoder's parity follows the group with the next sequence
// numbers. `sent` is the wire order; the test drops what it wants lost.
class FecLink {
 public:
  FecLink(TroxFecType type, TroxCodecType codec) : type_(type) {
    if (type == TROX_FEC_SEC3) {
      sec3_.reset(new TestEncoder<FecEncSec3>());
      encoder_ = sec3_.get();
    } else {
      rers_.reset(new TestEncoder<FecEncRers>());
      encoder_ = rers_.get();
    }
    encoder_->SetCodecType(codec);
    encoder_->SetBufferPool(pool_.get());
    encoder_->RegisterPacketDeliverCallback(&parity_);
  }
  ~FecLink() { fec_test::ReleaseAll(&sent); }

  // A frame of one slice (IDR with SPS and PPS when key) cut at `cut` bytes.
  Frame MakeFrame(uint32_t ts, bool key, uint32_t sliceBytes, uint32_t cut) {
    Frame f;
    f.ts = ts;
    f.key = key;
    std::vector<Bytes> units;
    if (key) {
      units = {MakeNal({0x67, 0x42, 0xC0, 0x1F}, 8, 1), MakeNal({0x68}, 4, 2),
               MakeNal({0x65, 0x88}, sliceBytes, ts)};
    } else {
      units = {MakeNal({0x41, 0x88}, sliceBytes, ts)};
    }
    for (const Bytes& u : units) {
      f.expected.insert(f.expected.end(), {0, 0, 0, 1});
      f.expected.insert(f.expected.end(), u.begin(), u.end());
    }
    Bytes annexB = packetizer_test::AnnexB(units);
    for (const auto& r : depacketizer_test::Packetise(false, TROX_CODEC_H264, annexB, ts, cut,
                                                      key ? 1 : 0)) {
      RtpBufferWrapper* w = factory_.Make(r.payload, 0, ts, r.marker != 0, r.frameMark);
      f.rtp.push_back(w);
    }
    return f;
  }

  // Sends the packets of `frames` as one group followed by `parity` parity
  // packets (as many as the scheme makes of it).
  void SendGroup(const std::vector<Frame*>& frames, uint32_t parity, GroupInfo info = {}) {
    FecGroupList group;
    for (Frame* f : frames) {
      for (RtpBufferWrapper* w : f->rtp) {
        Stamp(*w->buffer, seq_++);
        group.Push(w);
        w->AddRef();
        sent.push_back(w);
      }
    }
    parity_.Clear();
    if (type_ == TROX_FEC_SEC3) {
      sec3_->Send(group, parity, info);
    } else {
      rers_->Send(group, parity, info);
    }
    for (RtpBufferWrapper* p : parity_.packets) {
      fec_test::StampParityHeader(p->buffer, *group[0]->buffer, seq_++);
      RtpBufferWrapper* received = fec_test::Receive(pool_.get(), *p->buffer);
      sent.push_back(received);
    }
    parity_.Clear();
  }

  // Sends a frame's packets without parity.
  void SendPlain(Frame& f) {
    for (RtpBufferWrapper* w : f.rtp) {
      Stamp(*w->buffer, seq_++);
      w->AddRef();
      sent.push_back(w);
    }
  }

  std::vector<RtpBufferWrapper*> sent;
  uint16_t seq_ = 65530;  // groups cross the sequence wrap

 private:
  // Writes the RTP header the sender would: version 2, payload type 96.
  static void Stamp(RtpPacket& p, uint16_t seq) {
    p.buffer[0] = 0x80;
    p.buffer[1] = static_cast<uint8_t>((p.mark != 0 ? 0x80 : 0) | 96);
    WriteBigEndian16(p.buffer + 2, seq);
    WriteBigEndian32(p.buffer + 4, p.timestamp);
    WriteBigEndian32(p.buffer + 8, 0x5EC3);
    p.sequenceNumber = seq;
    p.sendTimeMs = p.timestamp / 90;
  }

  TroxFecType type_;
  fec_test::TestPool pool_;
  fec_test::ParitySink parity_;
  depacketizer_test::PacketFactory factory_;
  std::unique_ptr<TestEncoder<FecEncSec3>> sec3_;
  std::unique_ptr<TestEncoder<FecEncRers>> rers_;
  FecEncBase* encoder_ = nullptr;
};

class JitterBufferFecTest : public ::testing::Test {
 protected:
  // A buffer with a decoder of `type` and a link that sends to it; the
  // buffer goes first, as it holds packets of the link's pools.
  void SetUpBuffer(TroxFecType type) {
    jb_.reset();
    link_.reset(new FecLink(type, TROX_CODEC_H264));
    sink_ = FrameSink();
    jb_.reset(new JitterBuffer(TroxPacketId{7, 1, false}, &clock_));
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    jb_->SetCodecParams(codec);
    // The payloads here are not real slices: judge frames by continuity.
    jb_->frameBuild()->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
    TroxJitterBufferParams params;
    params.policy = 0;
    jb_->SetParams(params);
    TroxErrorCorrectionParams fec;
    fec.fecType = type;
    jb_->SetErrorCorrectionParams(fec);
    jb_->RegisterDataOutputCallback(&sink_);
    jb_->RegisterJbEventCallback(&events_);
    decoder_ = FecDecBase::Create(type, 0);
    decoder_->SetBufferPool(pool_.get());
    decoder_->SetCodecType(TROX_CODEC_H264);
    ASSERT_EQ(jb_->RegisterFec(decoder_.get()), 0);
  }

  // Feeds the sent packets except the wire positions in `lost`.
  void Receive(const std::vector<RtpBufferWrapper*>& sent, const std::vector<size_t>& lost = {}) {
    for (size_t i = 0; i < sent.size(); ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      clock_.AdvanceMs(2);
      ASSERT_EQ(jb_->InputPacket(sent[i]), 0) << "packet " << i;
    }
  }

  void Drain(int turns = 100) {
    for (int i = 0; i < turns; ++i) {
      clock_.AdvanceMs(5);
      jb_->Process();
    }
  }

  platform::os::ManualClock clock_{1000 * 1000};
  fec_test::TestPool pool_;
  std::unique_ptr<FecDecBase> decoder_;
  std::unique_ptr<FecLink> link_;
  std::unique_ptr<JitterBuffer> jb_;
  FrameSink sink_;
  EventRecorder events_;
};

// SEC3 groups over one or several frames lose sources; the buffer enters
// each group into every frame it touches, hands it to the decoder exactly
// once, on the packet that brings the count to the group's source count,
// and every frame comes out byte-exact.
TEST_F(JitterBufferFecTest, Sec3GroupsAreRebuiltOnceAndFramesComeOutWhole) {
  struct Case {
    const char* name;
    uint32_t frames;      // P frames in the one group
    uint32_t parity;
    std::vector<size_t> lost;  // wire positions
    int32_t span;
    uint32_t runs;
  };
  // Each P frame is two packets (1500-byte slice cut at 1100).
  const Case cases[] = {
      {"one frame, two sources lost, rebuilt by the last of three parity", 2, 3, {0, 2}, 2, 1},
      {"a group over three frames raises the span to 3", 3, 2, {1, 4}, 3, 1},
      {"nothing lost: the decoder is never needed", 3, 2, {}, 3, 0},
      {"parity lost too: still enough", 1, 2, {0, 2}, 1, 1},
  };
  for (const Case& c : cases) {
    SetUpBuffer(TROX_FEC_SEC3);
    FecLink& link = *link_;
    Frame key = link.MakeFrame(9000, true, 600, 1100);
    link.SendPlain(key);
    std::vector<Frame> frames;
    for (uint32_t i = 0; i < c.frames; ++i) frames.push_back(link.MakeFrame(12000 + 3000 * i, false, 1500, 1100));
    std::vector<Frame*> group;
    for (Frame& f : frames) group.push_back(&f);
    link.SendGroup(group, c.parity);
    const size_t offset = key.rtp.size();
    std::vector<size_t> lost;
    for (size_t l : c.lost) lost.push_back(offset + l);
    Receive(link.sent, lost);
    Drain();
    EXPECT_EQ(jb_->FecGroupSpan(), c.span) << c.name;
    EXPECT_EQ(jb_->DecoderRuns(), c.runs) << c.name;
    ASSERT_EQ(sink_.frames.size(), frames.size() + 1) << c.name;
    ASSERT_EQ(sink_.timestamps.front(), key.ts) << c.name;
    EXPECT_EQ(sink_.frames[0], key.expected) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(sink_.frames[i + 1], frames[i].expected) << c.name << ": frame " << i;
    }
    JbStatistics stats;
    jb_->GetStatistics(stats);
    EXPECT_EQ(stats.failedBuilds, 0u) << c.name;
  }
}

// The packet that completes the count triggers the decoder; the parity
// that arrives after it does not trigger it again.
TEST_F(JitterBufferFecTest, DecoderRunsOnTheCompletingPacketOnly) {
  SetUpBuffer(TROX_FEC_SEC3);
  FecLink& link = *link_;
  Frame key = link.MakeFrame(9000, true, 3000, 700);  // SPS, PPS and five fragments
  std::vector<Frame*> group = {&key};
  link.SendGroup(group, 3);
  const size_t sources = key.rtp.size();
  ASSERT_EQ(link.sent.size(), sources + 3);
  // Two sources lost: the second parity completes the count.
  const std::vector<size_t> lost = {1, 4};
  for (size_t i = 0; i < link.sent.size(); ++i) {
    if (i == 1 || i == 4) continue;
    ASSERT_EQ(jb_->InputPacket(link.sent[i]), 0);
    const uint32_t expected = i >= sources + 1 ? 1u : 0u;
    EXPECT_EQ(jb_->DecoderRuns(), expected) << "after wire position " << i;
  }
  Drain();
  ASSERT_EQ(sink_.frames.size(), 1u);
  EXPECT_EQ(sink_.frames[0], key.expected);
}

// A frame whose groups fill its table takes no further group: the 50th
// group of one frame is logged and left out, the frame still builds.
TEST_F(JitterBufferFecTest, FortyNineGroupsFillAFrame) {
  trox_test::ScopedLogCapture log(kLogDebug);
  SetUpBuffer(TROX_FEC_SEC3);
  FecLink& link = *link_;
  Frame f = link.MakeFrame(9000, false, 50 * 20 - 2, 20);  // 50 fragments
  ASSERT_EQ(f.rtp.size(), 50u);
  for (RtpBufferWrapper* w : f.rtp) {
    Frame one;
    one.rtp = {w};
    link.SendGroup({&one}, 1);
    one.rtp.clear();
  }
  f.rtp.clear();
  Receive(link.sent);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("err fecGroupNum"), 1u);
  Video_Frame entry;
  ASSERT_TRUE(jb_->PeekFrame(0, entry));
  EXPECT_EQ(entry.fecGroupNum, kMaxFrameFecGroups);
  Drain();
  EXPECT_EQ(sink_.frames.size(), 1u);
}

// RERS decodes groups in order from a complete key frame on: before one
// has arrived nothing is decoded and a key frame is asked for every 2 s.
TEST_F(JitterBufferFecTest, RersWaitsForACompleteKeyFrame) {
  SetUpBuffer(TROX_FEC_RERS);
  FecLink& link = *link_;
  std::vector<Frame> frames;
  uint32_t ts = 9000;
  // P frames first (the key frame before them was lost), one group each.
  for (int i = 0; i < 20; ++i, ts += 3000) frames.push_back(link.MakeFrame(ts, false, 900, 1100));
  for (Frame& f : frames) link.SendGroup({&f}, 1, GroupInfo{3, 0});
  for (RtpBufferWrapper* w : link.sent) {
    clock_.AdvanceMs(250);  // 10 packets a frame rate of 4 every 2.5 s
    ASSERT_EQ(jb_->InputPacket(w), 0);
  }
  EXPECT_EQ(jb_->DecoderRuns(), 0u) << "no decoding before a key frame";
  const size_t requests = std::count(events_.keyRequests.begin(), events_.keyRequests.end(),
                                     kKeyRequestRersStart);
  // A packet every 250 ms: the first request 2250 ms after the first packet,
  // then one per 2250 ms.
  EXPECT_EQ(requests, (link.sent.size() - 1) * 250 / 2250);
  EXPECT_GE(requests, 2u);

  // A key frame whose first group is complete starts the decoding.
  fec_test::ReleaseAll(&link.sent);
  Frame key = link.MakeFrame(ts, true, 2000, 1100);
  link.SendGroup({&key}, 2, GroupInfo{1, 0});
  const size_t keyPackets = link.sent.size();
  ts += 3000;
  Frame next = link.MakeFrame(ts, false, 1500, 1100);
  link.SendGroup({&next}, 2, GroupInfo{3, 0});
  // One source of the following P frame is lost: the window rebuilds it.
  Receive(link.sent, {keyPackets});
  EXPECT_GE(jb_->DecoderRuns(), 2u) << "key group and the next one";
  EXPECT_EQ(std::count(events_.keyRequests.begin(), events_.keyRequests.end(),
                       kKeyRequestRersStart),
            static_cast<std::ptrdiff_t>(requests));
  Drain(2000);  // the early frames came at 4 fps: the pacing follows slowly
  const auto at = std::find(sink_.timestamps.begin(), sink_.timestamps.end(), key.ts);
  ASSERT_NE(at, sink_.timestamps.end()) << "the key frame came out";
  const size_t k = static_cast<size_t>(at - sink_.timestamps.begin());
  ASSERT_EQ(k + 2, sink_.frames.size()) << "the key frame and the next one last";
  EXPECT_EQ(sink_.frames[k], key.expected);
  EXPECT_EQ(sink_.frames[k + 1], next.expected) << "the lost fragment was rebuilt";
}

// After warm-up the FEC step (classification, bookkeeping, decoding and
// re-insertion of what was rebuilt) allocates nothing.
TEST_F(JitterBufferFecTest, RecoveryAllocatesNothingAfterWarmUp) {
  SetUpBuffer(TROX_FEC_SEC3);
  TroxJitterBufferParams params;
  params.policy = 1;  // bookkeeping only: no frame buffers
  jb_->SetParams(params);
  FecLink& link = *link_;
  std::vector<Frame> frames;
  for (uint32_t i = 0; i < 40; ++i) frames.push_back(link.MakeFrame(9000 + 3000 * i, i == 0, 1500, 1100));
  std::vector<size_t> lost;
  for (Frame& f : frames) {
    const size_t first = link.sent.size();
    link.SendGroup({&f}, 2);
    if (first != 0) lost.push_back(first + 1);  // the second fragment of every P frame
  }
  const size_t warm = link.sent.size() / 2;
  size_t i = 0;
  auto feed = [&](size_t until) {
    for (; i < until; ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      clock_.AdvanceMs(5);
      jb_->InputPacket(link.sent[i]);
      jb_->Process();
    }
  };
  feed(warm);
  const uint32_t runsBefore = jb_->DecoderRuns();
  {
    rtc_testing::AllocScope scope;
    feed(link.sent.size());
    EXPECT_EQ(scope.Count(), 0u);
  }
  EXPECT_GT(jb_->DecoderRuns(), runsBefore);
  Drain();
  EXPECT_EQ(jb_->FailedBuildCount(), 0u) << "every lost fragment was rebuilt";
}

}  // namespace
}  // namespace trox

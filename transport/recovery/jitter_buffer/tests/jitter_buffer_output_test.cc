// The jitter buffer's output: the pacing arithmetic case by case, when the
// first frames leave, the pull interface and the packet output.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/depacketizer/tests/depacketizer_test_util.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/recovery/jitter_buffer/jitter_pacing.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_ext_alloc.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

using depacketizer_test::PacketFactory;
using packetizer_test::Bytes;
using packetizer_test::MakeNal;

TEST(JbPacingTest, NormalIntervalFollowsRateJitterAndSpacing) {
  struct Case {
    const char* name;
    uint32_t rate, waiting, protect, spacing;
    int32_t jitter;
    int32_t interval;
  };
  // The divisions are whole-number ones, so the expected values are truncated: 1000 / 27 gives 37,
  // 1100 / 7 gives 157 and 1000 / 16 gives 62, not 63.
  const Case cases[] = {
      {"30 fps, 100 ms jitter, one frame waiting: 1000 / max(25, 27)", 30, 1, 3, 33, 100, 37},
      {"30 fps, 100 ms jitter, three waiting 3000 apart: min(33, 35)", 30, 3, 3, 33, 100, 33},
      {"nothing waiting at 6 fps: (jitter + 1000) / (rate + 1)", 6, 0, 1, 33, 100, 157},
      {"slow stream with six waiting spreads them over a second", 4, 6, 1, 250, 0, 166},
      {"slow stream, few waiting: at least a frame period", 4, 2, 1, 100, 0, 250},
      {"unknown rate: the timestamp spacing, at least 33 ms", 0, 1, 1, 40, 0, 40},
      {"long gap with many waiting: 1000 / (waiting + rate)", 6, 10, 20, 400, 2000, 62},
  };
  for (const Case& c : cases) {
    // A fresh input per case keeps one row's values out of the next; fields the table does not
    // list stay at their defaults.
    JbPacingInput in;
    in.frameRate = c.rate;
    in.okWaiting = c.waiting;
    in.protect = c.protect;
    in.spacingMs = c.spacing;
    in.jitter = c.jitter;
    EXPECT_EQ(JbNormalInterval(in), c.interval) << c.name;
  }
}

TEST(JbPacingTest, CatchUpIntervalRunsFasterAndDecidesQuickOutput) {
  struct Case {
    const char* name;
    uint32_t rate, waiting, average;
    int32_t jitter;
    bool dataChannel, quickActive;
    int32_t interval;
    bool quick;
  };
  // Rows one to three share rate, backlog, average and jitter, so each difference has a single
  // cause. Turning quickActive on changes both the interval (28 to 26) and the quick result, while
  // the data channel keeps 28 and loses only quick.
  const Case cases[] = {
      {"backlog far beyond the jitter: fastest, quick", 30, 10, 30, 100, false, false, 28, true},
      {"quick already on: withdrawn, fast2 widens to 1.5 x rate", 30, 10, 30, 100, false, true, 26,
       false},
      {"data channel never goes quick", 30, 10, 30, 100, true, false, 28, false},
      {"backlog just above the jitter: no faster than 1000 / g", 30, 4, 30, 300, false, false, 40,
       false},
      {"average rate above 20 needs more than 20 fps to go quick", 15, 10, 25, 100, false, false,
       55, false},
  };
  for (const Case& c : cases) {
    JbPacingInput in;
    in.frameRate = c.rate;
    in.okWaiting = c.waiting;
    in.averageRate = c.average;
    in.jitter = c.jitter;
    in.dataChannel = c.dataChannel;
    in.quickActive = c.quickActive;
    // Preset to the opposite of the expected answer, so a call that leaves the output argument
    // unwritten fails the check below instead of passing by luck.
    bool quick = !c.quick;
    EXPECT_EQ(JbCatchUpInterval(in, quick), c.interval) << c.name;
    EXPECT_EQ(quick, c.quick) << c.name;
  }
}

class Sink : public StreamOutputCallback {
 public:
  ~Sink() override {
    // Packets still held here are freed through the external allocator's hook, so a test that
    // swaps the allocator has to free and clear them before restoring it.
    for (RtpPacket* p : packets) ExtFree(p);
  }
  void OutputFrame(const TroxPacketId&, TroxFrameInfo& frame) override {
    timestamps.push_back(frame.timestamp);
  }
  void OutputPacket(const TroxPacketId&, TroxOutputPacket& packet) override {
    packets.push_back(packet.packet);
  }
  std::vector<uint32_t> timestamps;
  // Owned by the sink: OutputPacket keeps the pointer it is handed and copies nothing.
  std::vector<RtpPacket*> packets;
};

class JbOutputTest : public ::testing::Test {
 protected:
  void SetUpPolicy(uint32_t policy) {
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    jb_.SetCodecParams(codec);
    // The payloads here are not real slices: judge frames by continuity.
    jb_.frameBuild()->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
    TroxJitterBufferParams params;
    params.policy = policy;
    jb_.SetParams(params);
    jb_.RegisterDataOutputCallback(&sink_);
  }
  // One single-packet frame: an IDR slice with SPS and PPS in front
  // (three packets) or a P slice.
  void SendFrame(uint16_t& seq, uint32_t ts, bool key) {
    // The sequence number is taken by reference and moves on by three for a key frame and by one
    // for a P frame, so successive calls continue the stream and a caller can add to it to fake a
    // loss. The packets of a key frame share one timestamp, and only the last carries the marker
    // that ends the frame.
    if (key) {
      Input(MakeNal({0x67, 0x42, 0xC0, 0x1F}, 8, 1), seq++, ts, false, 3);
      Input(MakeNal({0x68}, 4, 2), seq++, ts, false, 3);
      Input(MakeNal({0x65, 0x88}, 200, ts), seq++, ts, true, 3);
    } else {
      Input(MakeNal({0x41, 0x88}, 100, ts), seq++, ts, true, 0);
    }
  }
  void Input(const Bytes& payload, uint16_t seq, uint32_t ts, bool mark, uint8_t frameMark) {
    RtpBufferWrapper* w = factory_.Make(payload, seq, ts, mark, frameMark);
    // Video RTP timestamps tick at 90 kHz, so dividing by 90 gives milliseconds: 9000 becomes 100.
    w->buffer->sendTimeMs = ts / 90;
    // Bytes 2 and 3 of an RTP header hold the sequence number. The renumbering test reads them
    // back, so they must start out with the original number.
    WriteBigEndian16(w->buffer->buffer + 2, seq);
    // A failed ASSERT returns from this helper only; the calling test records the failure but runs
    // on.
    ASSERT_EQ(jb_.InputPacket(w), 0);
  }

  // Declared ahead of jb_, which keeps a pointer to it, so the clock is built first and destroyed
  // last.
  platform::os::ManualClock clock_{5000 * 1000};
  PacketFactory factory_;
  JitterBuffer jb_{TroxPacketId{3, 2, false}, &clock_};
  Sink sink_;
};

// The first candidate only starts the pacing clock; a key frame then
// leaves at once, a first P frame waits an interval.
TEST_F(JbOutputTest, FirstKeyFrameLeavesAtOnceAFirstPFrameWaits) {
  for (bool key : {true, false}) {
    // Both passes reuse the same sequence number and timestamp. Without the re-initialisation the
    // second frame would be no newer than the last output and would be dropped as too old.
    jb_.ReInitJB(kReinitSsrcChanged);
    SetUpPolicy(0);
    sink_.timestamps.clear();
    uint16_t seq = 10;
    SendFrame(seq, 9000, key);
    clock_.AdvanceMs(3);
    jb_.Process();
    EXPECT_TRUE(sink_.timestamps.empty()) << "the first call only starts the pacing";
    clock_.AdvanceMs(3);
    jb_.Process();
    EXPECT_EQ(sink_.timestamps.size(), key ? 1u : 0u) << (key ? "key" : "P");
    // Another 60 ms in 3 ms steps gives the P frame time to leave; in the key pass it also shows
    // that the frame is not output twice.
    for (int i = 0; i < 20; ++i) {
      clock_.AdvanceMs(3);
      jb_.Process();
    }
    EXPECT_EQ(sink_.timestamps.size(), 1u) << "a P frame leaves after its interval";
  }
}

TEST_F(JbOutputTest, GetFrameOnlyForThePullPolicy) {
  trox_test::ScopedLogCapture log(kLogDebug);
  for (uint32_t policy : {0u, 1u, 2u}) {
    SetUpPolicy(policy);
    TroxFrameInfo frame;
    // Nothing has been sent, yet the result must be -1: under the pull policy, having no frame
    // ready is not a negative result.
    EXPECT_EQ(jb_.GetFrame(frame), -1) << "policy " << policy;
  }
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("Not supported, policy 0"), 1u);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("Not supported, policy 2"), 1u);
}

// Policy 3: frames are built into the caller's buffer when pulled, paced
// like pushed ones.
TEST_F(JbOutputTest, PulledFramesComeIntoTheCallersBuffer) {
  SetUpPolicy(3);
  uint16_t seq = 100;
  SendFrame(seq, 3000, true);
  SendFrame(seq, 6000, false);
  std::vector<uint8_t> buffer(4096);
  std::vector<uint32_t> pulled;
  // Forty turns of 5 ms make 200 ms, room for both frames under pacing.
  for (int i = 0; i < 40; ++i) {
    clock_.AdvanceMs(5);
    jb_.Process();
    // Rebuilt each turn because the structure carries the caller's buffer in and the frame's
    // description out.
    TroxFrameInfo frame;
    frame.data = buffer.data();
    frame.bufferSize = static_cast<uint32_t>(buffer.size());
    const int32_t r = jb_.GetFrame(frame);
    // Most turns find no frame due, which is acceptable here; only a negative value is an error.
    ASSERT_GE(r, 0);
    if (r == 1) {
      EXPECT_EQ(frame.data, buffer.data()) << "built into the caller's buffer";
      EXPECT_GT(frame.length, 0u);
      pulled.push_back(frame.timestamp);
    }
  }
  EXPECT_EQ(pulled, (std::vector<uint32_t>{3000, 6000}));
  EXPECT_EQ(jb_.PulledFrames(), 2u);
}

// Policy 1 hands out the packets of complete frames as copies, renumbered
// consecutively from 1 after a re-initialisation.
TEST_F(JbOutputTest, PacketOutputRenumbersConsecutively) {
  // Must be in place before any frame leaves, since the packet copies are allocated through it.
  TroxSetExtAllocator(&std::malloc, &std::free);
  SetUpPolicy(1);
  uint16_t seq = 500;
  SendFrame(seq, 3000, true);
  SendFrame(seq, 6000, false);
  // The wire numbers are 500 to 503, then 511; the output must still count 1 to 5.
  seq += 7;  // a gap on the wire
  SendFrame(seq, 9000, false);
  for (int i = 0; i < 20; ++i) {
    clock_.AdvanceMs(5);
    jb_.Process();
  }
  // Three packets from the key frame and one from each P frame.
  ASSERT_EQ(sink_.packets.size(), 5u);
  for (uint16_t i = 0; i < sink_.packets.size(); ++i) {
    // The number is kept twice, in the packet's field and in its header bytes, and both must be
    // rewritten.
    EXPECT_EQ(sink_.packets[i]->sequenceNumber, i + 1) << "packet " << i;
    EXPECT_EQ(ReadBigEndian16(sink_.packets[i]->buffer + 2), i + 1) << "wire sequence " << i;
  }
  // Freed while malloc and free are still installed, then cleared so that the sink's destructor
  // does not free them again.
  for (RtpPacket* p : sink_.packets) ExtFree(p);
  sink_.packets.clear();
  // The allocator is process-wide, so leaving it set would carry over into later tests.
  TroxSetExtAllocator(nullptr, nullptr);
}

}  // namespace
}  // namespace trox

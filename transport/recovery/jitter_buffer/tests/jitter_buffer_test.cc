#include "transport/trox/trox_ext_alloc.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/depacketizer/tests/depacketizer_test_util.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace jitter_buffer_test {
namespace {

using depacketizer_test::PacketFactory;
using depacketizer_test::Packetise;
using packetizer_test::AnnexB;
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

// An H.264 buffer with frame buffers kept (policy 0) whose built frames go
// to `sink`.
void SetUpH264(JitterBuffer& jb, FrameSink* sink) {
  TroxCodecParams codec;
  codec.codecType = TROX_CODEC_H264;
  jb.SetCodecParams(codec);
  // The payloads here are not real slices: judge frames by continuity.
  jb.frameBuild()->SetFrameRefCheck(FrameRefCheck::CreateAllPresent(false, TROX_CODEC_H264));
  TroxJitterBufferParams params;
  params.policy = 0;
  jb.SetParams(params);
  jb.RegisterDataOutputCallback(sink);
}

class EventRecorder : public JbEventProcessCallback {
 public:
  void RequestKeyFrame(uint32_t reason) override { keyRequests.push_back(reason); }
  void NotifyJbReinitCount(uint32_t) override {}
  void NotifyJbUsedLevel(uint32_t) override {}
  void JbReinitDotdata(int32_t reason) override { notices.push_back(reason); }
  std::vector<uint32_t> keyRequests;
  std::vector<int32_t> notices;
};

// One H.264 frame as sent and as it must come back.
struct SentFrame {
  uint32_t ts = 0;
  Bytes expected;
  std::vector<packetizer_test::RawRecord> raw;
};

Bytes WithStartCodes(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Key frames (SPS, PPS, IDR in FU-A) at `keyEvery`, other frames P slices
// in two FU-A packets.
std::vector<SentFrame> MakeStream(uint32_t count, uint32_t keyEvery, uint32_t firstTs) {
  std::vector<SentFrame> out;
  for (uint32_t i = 0; i < count; ++i) {
    SentFrame f;
    f.ts = firstTs + i * 3000;
    std::vector<Bytes> units;
    const bool key = i % keyEvery == 0;
    if (key) {
      units = {MakeNal({0x67, 0x42, 0xC0, 0x1F}, 8, 1), MakeNal({0x68}, 4, 2),
               MakeNal({0x65, 0x88}, 2400, 100 + i)};
    } else {
      units = {MakeNal({0x41, 0x88}, 1500, 100 + i)};
    }
    Bytes annexB = AnnexB(units);
    f.expected = WithStartCodes(units);
    f.raw = Packetise(false, TROX_CODEC_H264, annexB, f.ts, 1100, key ? 1 : 0);
    out.push_back(f);
  }
  return out;
}

class JitterBufferTest : public ::testing::Test {
 protected:
  JitterBufferTest() : jb_(TroxPacketId{7, 1, false}, &clock_) {
    SetUpH264(jb_, &sink_);
    jb_.RegisterJbEventCallback(&events_);
  }

  // Every packet of `frames` with consecutive sequence numbers from
  // `firstSeq`, skipping the global indexes in `lost`.
  std::vector<RtpBufferWrapper*> Packets(const std::vector<SentFrame>& frames, uint16_t firstSeq,
                                         const std::vector<size_t>& lost = {}) {
    std::vector<RtpBufferWrapper*> out;
    size_t index = 0;
    for (const SentFrame& f : frames) {
      for (const auto& r : f.raw) {
        const uint16_t seq = static_cast<uint16_t>(firstSeq + index);
        if (std::find(lost.begin(), lost.end(), index) == lost.end()) {
          RtpBufferWrapper* w = factory_.Make(r.payload, seq, f.ts, r.marker != 0, r.frameMark);
          w->buffer->sendTimeMs = f.ts / 90;
          out.push_back(w);
        }
        ++index;
      }
    }
    return out;
  }

  void Turn(uint64_t ms = 3) {
    clock_.AdvanceMs(ms);
    jb_.Process();
  }

  platform::os::ManualClock clock_{1000 * 1000};
  PacketFactory factory_;
  JitterBuffer jb_;
  FrameSink sink_;
  EventRecorder events_;
};

TEST_F(JitterBufferTest, ReorderedStreamComesBackByteExactAcrossTheWrap) {
  const std::vector<SentFrame> frames = MakeStream(12, 6, 90000);
  std::vector<RtpBufferWrapper*> packets = Packets(frames, 65500);
  // Reorder within windows of five packets.
  std::mt19937 rng(11);
  for (size_t i = 0; i + 5 <= packets.size(); i += 5) {
    std::shuffle(packets.begin() + i, packets.begin() + i + 5, rng);
  }
  for (RtpBufferWrapper* w : packets) {
    clock_.AdvanceMs(4);
    ASSERT_EQ(jb_.InputPacket(w), 0);
    Turn();
  }
  for (int i = 0; i < 200; ++i) Turn();  // paced: about one frame per 33 ms
  ASSERT_EQ(sink_.frames.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(sink_.timestamps[i], frames[i].ts) << "frame " << i;
    EXPECT_EQ(sink_.frames[i], frames[i].expected) << "frame " << i;
  }
  EXPECT_EQ(jb_.FailedBuildCount(), 0u);
  EXPECT_LE(jb_.FrameCount(), 4u) << "output frames are pruned down to the history";
}

TEST_F(JitterBufferTest, LossesSkipTheIncompleteFrame) {
  struct Case {
    const char* name;
    uint32_t keyEvery;
    std::vector<size_t> lost;  // global packet indexes
    std::vector<size_t> delivered;
    uint32_t forcedKey;
    uint32_t structure;
  };
  // Packets: key frames take 5 (SPS, PPS, 3 FU-A), P frames 2.
  const Case cases[] = {
      {"P frame loses a fragment, next key frame forces past it", 2, {6}, {0, 2, 3}, 1, 0},
      {"P frame loses its end, an overdue later P frame forces past it", 9, {6}, {0, 2, 3}, 0, 1},
      {"key frame loses its SPS, nothing before the next key", 3, {0}, {3}, 1, 0},
  };
  for (const Case& c : cases) {
    JitterBuffer jb(TroxPacketId{}, &clock_);
    FrameSink sink;
    SetUpH264(jb, &sink);
    const std::vector<SentFrame> frames = MakeStream(4, c.keyEvery, 3000);
    for (RtpBufferWrapper* w : Packets(frames, 100, c.lost)) {
      clock_.AdvanceMs(5);
      ASSERT_EQ(jb.InputPacket(w), 0) << c.name;
    }
    for (int i = 0; i < 80; ++i) {
      clock_.AdvanceMs(5);
      jb.Process();
    }
    std::vector<uint32_t> expected;
    for (size_t i : c.delivered) expected.push_back(frames[i].ts);
    EXPECT_EQ(sink.timestamps, expected) << c.name;
    for (size_t i = 0; i < sink.frames.size() && i < c.delivered.size(); ++i) {
      EXPECT_EQ(sink.frames[i], frames[c.delivered[i]].expected) << c.name;
    }
    EXPECT_EQ(jb.ForcedKeyCount(), c.forcedKey) << c.name;
    EXPECT_GE(jb.StructureForceCount(), c.structure) << c.name;
    EXPECT_GE(jb.FailedBuildCount(), 1u) << c.name << ": the skipped frame counts as failed";
  }
}

TEST_F(JitterBufferTest, DuplicatesReplaceAndLatePacketsAreDropped) {
  const std::vector<SentFrame> frames = MakeStream(2, 6, 3000);
  std::vector<RtpBufferWrapper*> packets = Packets(frames, 65534);
  for (RtpBufferWrapper* w : packets) ASSERT_EQ(jb_.InputPacket(w), 0);
  const uint32_t stored = jb_.PacketCount();
  // The same sequence number again, in a new holder.
  RtpBufferWrapper* dup = Packets(frames, 65534).front();
  ASSERT_EQ(jb_.InputPacket(dup), 0);
  EXPECT_EQ(jb_.PacketCount(), stored);
  EXPECT_EQ(jb_.DuplicateCount(), 1u);
  for (int i = 0; i < 40; ++i) Turn();
  ASSERT_EQ(sink_.frames.size(), 2u);

  // Anything not newer than the last output (by timestamp and sequence) is
  // too old; the 513th in a row re-initialises and asks for a key frame.
  RtpBufferWrapper* late = Packets(frames, 65534).front();
  for (uint32_t i = 1; i <= JitterBuffer::kTooOldLimit; ++i) {
    ASSERT_EQ(jb_.InputPacket(late), 0);
  }
  EXPECT_EQ(jb_.TooOldCount(), JitterBuffer::kTooOldLimit);
  EXPECT_TRUE(events_.keyRequests.empty());
  EXPECT_GT(jb_.PacketCount(), 0u);
  ASSERT_EQ(jb_.InputPacket(late), 0);
  EXPECT_EQ(events_.keyRequests, (std::vector<uint32_t>{kKeyRequestTooOld}));
  EXPECT_EQ(jb_.LastReinitReason(), kReinitTooOld) << "re-initialised for too-old packets";
  EXPECT_EQ(jb_.PacketCount(), 0u);
  EXPECT_EQ(jb_.FrameCount(), 0u);
}

RtpBufferWrapper* Slice(PacketFactory& factory, uint16_t seq, uint32_t ts, uint8_t header = 0x41,
                        uint8_t frameMark = 0) {
  return factory.Make(MakeNal({header, 0x88}, 40, seq), seq, ts, true, frameMark);
}

TEST_F(JitterBufferTest, NackListAndKeyFrameEscalation) {
  {
    for (uint16_t seq : {uint16_t{65534}, uint16_t{65535}, uint16_t{3}}) {
      ASSERT_EQ(jb_.InputPacket(Slice(factory_, seq, 3000u + seq * 10u)), 0);
    }
    std::vector<uint16_t> lost;
    EXPECT_EQ(jb_.GetLostPacketSn(lost), 0);
    EXPECT_EQ(lost, (std::vector<uint16_t>{0, 1, 2})) << "across the wrap";
  }
  struct Case {
    const char* name;
    bool dataChannel;
    uint16_t newest;  // after a first packet at 10
    int32_t result;
    size_t listed;
  };
  const Case cases[] = {
      {"449 between base and newest: listed", false, 459, 0, 448},
      {"450: ask for a key frame", false, 460, -1, 0},
      {"data channel: 999 still listed", true, 1009, 0, 998},
      {"data channel: 1000 asks for a key frame", true, 1010, -1, 0},
  };
  for (const Case& c : cases) {
    clock_.AdvanceMs(2001);  // escalations are spaced across re-initialisations too
    jb_.ReInitJB(kReinitSsrcChanged);
    jb_.SetDataChannel(c.dataChannel);
    ASSERT_EQ(jb_.InputPacket(Slice(factory_, 10, 100)), 0);
    ASSERT_EQ(jb_.InputPacket(Slice(factory_, c.newest, 200)), 0);
    std::vector<uint16_t> lost;
    EXPECT_EQ(jb_.GetLostPacketSn(lost), c.result) << c.name;
    EXPECT_EQ(lost.size(), c.listed) << c.name;
    if (c.result == -1) {
      lost.clear();
      clock_.AdvanceMs(2000);
      EXPECT_EQ(jb_.GetLostPacketSn(lost), 0) << c.name << ": spaced by 2 s";
      EXPECT_TRUE(lost.empty());
      clock_.AdvanceMs(1);
      EXPECT_EQ(jb_.GetLostPacketSn(lost), -1) << c.name;
    }
  }
  jb_.SetDataChannel(false);
  // An IDR slice of the key layer opening the buffer: its SPS and PPS are
  // asked for too.
  jb_.ReInitJB(kReinitSsrcChanged);
  ASSERT_EQ(jb_.InputPacket(Slice(factory_, 100, 500, 0x65, 3)), 0);
  std::vector<uint16_t> lost;
  EXPECT_EQ(jb_.GetLostPacketSn(lost), 0);
  EXPECT_EQ(lost, (std::vector<uint16_t>{99, 98}));
}

TEST_F(JitterBufferTest, TooManyFramesReinitialise) {
  for (uint32_t frames : {99u, 100u}) {
    jb_.ReInitJB(kReinitSsrcChanged);
    events_.keyRequests.clear();
    // Frames that never complete: the marker packet never arrives.
    for (uint32_t i = 0; i < frames; ++i) {
      RtpBufferWrapper* w = factory_.Make(MakeNal({0x41, 0x08}, 40, i), uint16_t(2 * i),
                                          1000 + i * 3000, false);
      ASSERT_EQ(jb_.InputPacket(w), 0);
    }
    clock_.AdvanceMs(10);
    jb_.Process();
    if (frames == 100) {
      EXPECT_EQ(jb_.LastReinitReason(), kReinitTooManyFrames) << "re-initialised for too many frames";
      EXPECT_EQ(jb_.FrameCount(), 0u);
      EXPECT_EQ(events_.keyRequests, (std::vector<uint32_t>{kKeyRequestReinit}));
    } else {
      EXPECT_EQ(jb_.LastReinitReason(), kReinitSsrcChanged) << "only the test's own re-initialisation";
      EXPECT_EQ(jb_.FrameCount(), 99u);
      EXPECT_TRUE(events_.keyRequests.empty());
    }
  }
}

TEST_F(JitterBufferTest, MalformedPacketsAreRefusedAndNotKept) {
  RtpBufferWrapper* bad = factory_.Make({0x00}, 1, 10, true);
  EXPECT_LT(jb_.InputPacket(bad), 0);
  EXPECT_EQ(jb_.PacketCount(), 0u);
  EXPECT_EQ(bad->refCount, 1) << "the caller's reference only";
  EXPECT_EQ(jb_.InputPacket(nullptr), 0);
}

TEST_F(JitterBufferTest, NoAllocationPerPacketAfterWarmUp) {
  TroxJitterBufferParams params;
  params.policy = 1;  // bookkeeping only: no frame buffers
  jb_.SetParams(params);
  const std::vector<SentFrame> frames = MakeStream(60, 30, 3000);
  std::vector<RtpBufferWrapper*> packets = Packets(frames, 40000);
  const size_t warm = packets.size() / 2;
  for (size_t i = 0; i < warm; ++i) {
    ASSERT_EQ(jb_.InputPacket(packets[i]), 0);
    Turn();
  }
  rtc_testing::AllocScope scope;
  for (size_t i = warm; i < packets.size(); ++i) {
    jb_.InputPacket(packets[i]);
    Turn();
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace jitter_buffer_test
}  // namespace trox

namespace trox {
namespace jitter_buffer_test {
namespace {

class LevelRecorder : public EventRecorder {
 public:
  void NotifyJbUsedLevel(uint32_t level) override { levels.push_back(level); }
  std::vector<uint32_t> levels;
};

TEST(JitterBufferUpkeepTest, FillLevelReportedOnlyWhenConfiguredAndOnChange) {
  for (int32_t configured : {0, 1}) {
    WujSetGlobalInt32Cfg(63, configured);
    platform::os::ManualClock clock(1000 * 1000);
    PacketFactory factory;
    JitterBuffer jb(TroxPacketId{}, &clock);
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    jb.SetCodecParams(codec);
    LevelRecorder events;
    jb.RegisterJbEventCallback(&events);
    for (uint32_t i = 0; i < 21; ++i) {
      // Frames whose marker never arrives stay in the list.
      ASSERT_EQ(jb.InputPacket(factory.Make(MakeNal({0x41, 0x08}, 40, i), uint16_t(2 * i),
                                            1000 + i * 3000, false)),
                0);
      clock.AdvanceMs(10);
      jb.Process();
    }
    if (configured == 0) {
      EXPECT_TRUE(events.levels.empty());
    } else {
      EXPECT_EQ(events.levels, (std::vector<uint32_t>{2})) << "19 -> 20 frames, once";
    }
  }
  WujSetGlobalInt32Cfg(63, 0);
}

TEST(JitterBufferUpkeepTest, ReinitNoticeSpacedAcrossBuffers) {
  platform::os::ManualClock clock((uint64_t{1} << 40) * 1000);  // beyond every other test's clock
  EventRecorder a, b;
  JitterBuffer first(TroxPacketId{}, &clock), second(TroxPacketId{}, &clock);
  first.RegisterJbEventCallback(&a);
  second.RegisterJbEventCallback(&b);
  first.ReInitJB(kReinitTooManyFrames);
  clock.AdvanceMs(29999);
  second.ReInitJB(kReinitTooOld);
  EXPECT_EQ(a.notices, (std::vector<int32_t>{kReinitTooManyFrames}));
  EXPECT_TRUE(b.notices.empty()) << "within 30 s of another buffer's notice";
  clock.AdvanceMs(1);
  second.ReInitJB(kReinitTooOld);
  EXPECT_EQ(b.notices, (std::vector<int32_t>{kReinitTooOld}));
}

TEST(JitterBufferUpkeepTest, StatisticsCountWhatArrivedAndLeft) {
  platform::os::ManualClock clock(1000 * 1000);
  PacketFactory factory;
  JitterBuffer jb(TroxPacketId{}, &clock);
  FrameSink sink;
  SetUpH264(jb, &sink);
  for (uint16_t i = 0; i < 10; ++i) {
    RtpBufferWrapper* w = factory.Make(MakeNal({0x41, 0x88}, 40, i), i, 3000u * (i + 1), true,
                                       static_cast<uint8_t>(i % 3));  // mark 3 means key
    ASSERT_EQ(jb.InputPacket(w), 0);
    if (i == 4) {
      ASSERT_EQ(jb.InputPacket(w), 0);  // duplicate
    }
    clock.AdvanceMs(i == 6 ? 300 : 33);           // one receive gap over 200 ms
    jb.Process();
  }
  for (int i = 0; i < 100; ++i) {  // the paced output catches up
    clock.AdvanceMs(5);
    jb.Process();
  }
  JbStatistics stats;
  jb.GetStatistics(stats);
  EXPECT_EQ(stats.recvFrames, 10u);
  EXPECT_EQ(stats.recvFramesMark0, 4u);
  EXPECT_EQ(stats.recvFramesMark1, 3u);
  EXPECT_EQ(stats.recvFramesMark23, 3u);
  EXPECT_EQ(stats.outFrames, 10u);
  EXPECT_EQ(stats.duplicatePackets, 1u);
  EXPECT_EQ(stats.notRecvPktCnt, 1u);
  EXPECT_EQ(stats.notRecvPktTotalTime, 300u);
  EXPECT_EQ(stats.failedBuilds, 0u);
  EXPECT_EQ(stats.lastCompleteResult, kFrameComplete);
  EXPECT_LE(stats.framesInList, 4u);
  EXPECT_GT(stats.frameRate, 0u);
}

}  // namespace
}  // namespace jitter_buffer_test
}  // namespace trox

namespace trox {
namespace jitter_buffer_test {
namespace {

// Frames sent without marker bits (single slices, consecutive sequence
// numbers): with no-mark decoding a frame completes once the next frame's
// first packet follows it directly; without, such frames only leave when
// forced.
TEST(JitterBufferUpkeepTest, NoMarkDecodingClosesFramesOnTheNextFramesFirstPacket) {
  for (bool noMark : {false, true}) {
    JitterBuffer::EnableNoMarkDecode(noMark);
    platform::os::ManualClock clock(1000 * 1000);
    PacketFactory factory;
    JitterBuffer jb(TroxPacketId{}, &clock);
    FrameSink sink;
    SetUpH264(jb, &sink);
    jb.SetDataChannel(true);  // complete frames leave without pacing
    for (uint16_t i = 0; i < 4; ++i) {
      ASSERT_EQ(jb.InputPacket(factory.Make(MakeNal({0x41, 0x88}, 60, i), i, 3000u * (i + 1),
                                            false)),
                0);
    }
    for (int turn = 0; turn < 30; ++turn) {
      clock.AdvanceMs(3);  // within the structure force's 100 ms
      jb.Process();
    }
    EXPECT_EQ(sink.frames.size(), noMark ? 3u : 0u)
        << (noMark ? "the newest frame waits for its successor" : "nothing closes a frame");
  }
  JitterBuffer::EnableNoMarkDecode(false);
}

}  // namespace
}  // namespace jitter_buffer_test
}  // namespace trox

namespace trox {
namespace jitter_buffer_test {
namespace {

// The retransmission scan runs on the connection's process thread while a
// pulling down stream builds frames on its own: the last built frame's
// timestamp and sequence number must reach the scan as one pair. A scan
// that paired the new frame's sequence number with the old frame's
// timestamp took the new frame's packets as old by number but not by time
// and says so ("Not expected").
TEST(JitterBufferUpkeepTest, TheScanSeesTheLastBuiltFrameWhileFramesAreBuilt) {
  platform::os::ManualClock clock(1000 * 1000);
  RtpBufferPool pool;  // outlives the buffer, which holds its packets
  ASSERT_TRUE(pool.CreateStreamLock(0));
  JitterBuffer jb(TroxPacketId{}, &clock);
  FrameSink sink;
  SetUpH264(jb, &sink);
  TroxJitterBufferParams params;
  params.policy = 3;
  jb.SetParams(params);
  jb.SetDataChannel(true);  // complete frames leave without pacing
  const Bytes payload = MakeNal({0x41, 0x88}, 40, 1);
  trox_test::ScopedLogCapture log(kLogWarn);
  constexpr uint32_t kFrames = 60000;
  std::atomic<bool> building{true};
  std::atomic<uint32_t> scans{0};
  // Two scanners: each build is a chance to catch the pair half written.
  auto scan = [&] {
    std::vector<uint16_t> lost;
    lost.reserve(1024);
    while (building.load()) {
      lost.clear();
      jb.GetLostPacketSn(lost);
      ++scans;
    }
  };
  std::thread scanners[2] = {std::thread(scan), std::thread(scan)};
  struct JoinAtEnd {
    std::atomic<bool>& building;
    std::thread* threads;
    ~JoinAtEnd() {
      building = false;
      for (int i = 0; i < 2; ++i) threads[i].join();
    }
  } joinAtEnd{building, scanners};
  std::vector<uint8_t> frameBuffer(4096);
  uint32_t pulled = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    RtpBufferWrapper* w = pool.AcquireBuffer(0);
    ASSERT_NE(w, nullptr) << "frame " << i;
    w->AddRef();
    RtpPacket& p = *w->buffer;
    p.Reset();
    std::memcpy(p.buffer + 12, payload.data(), payload.size());
    p.payload = p.buffer + 12;
    p.payloadLength = static_cast<uint32_t>(payload.size());
    p.length = 12 + p.payloadLength;
    p.sequenceNumber = static_cast<uint16_t>(i);
    p.timestamp = 3000u + i * 3000u;
    p.mark = 1;
    ASSERT_EQ(jb.InputPacket(w), 0);
    w->Release();
    TroxFrameInfo frame;
    frame.data = frameBuffer.data();
    frame.bufferSize = static_cast<uint32_t>(frameBuffer.size());
    if (jb.GetFrame(frame) == 1) ++pulled;
    clock.AdvanceMs(3);
    jb.Process();  // prunes what was consumed
  }
  building = false;
  EXPECT_GE(pulled, kFrames - 1) << "every frame was built and pulled (the first waits a turn)";
  EXPECT_GT(scans.load(), 0u);
  EXPECT_EQ(log.Count("Not expected"), 0u)
      << "the scan read a sequence number and a timestamp of two different frames";
}

}  // namespace
}  // namespace jitter_buffer_test
}  // namespace trox

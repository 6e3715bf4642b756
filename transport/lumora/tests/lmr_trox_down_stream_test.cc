// The down stream: rate limits on the media layer's requests, the check and
// inspection of received RTP (abnormal packets, payload-type switches, the
// key-frame watch, padding items) and the frame turn. The transport stream
// is a recording fake; time is a manual clock.
#include "transport/lumora/lmr_trox_down_stream_impl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "transport/lumora/tests/lmr_recording_trox_stream.h"
#include "transport/lumora/tests/lmr_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps notices in plain vectors without a lock. That holds as long as the tests feed packets
// through Receive, where the notices arrive on the test's own thread before the call returns.
class DownEvents : public Lumora::LmrDownStreamEventCallback {
 public:
  void NotifyUserDefinedStreamId(uint32_t timestamp, uint64_t id) override {
    userStreamIds.push_back(id);
    (void)timestamp;
  }
  void NotifyUserStreamType(uint32_t type) override { streamTypes.push_back(type); }
  void NotifyCodecTypeChanged(uint32_t codec) override { codecs.push_back(codec); }
  void NotifyJbReinitCount(int32_t) override {}
  void NotifyJbUsedLevel(int32_t) override {}
  void NotifyDecodeTimeTaken(int32_t) override {}
  void NotifySendIdrRequest(uint32_t reason) override { idrReasons.push_back(reason); }
  void JbReinitDotdata(int32_t) override {}
  std::vector<uint64_t> userStreamIds;
  std::vector<uint32_t> streamTypes;
  std::vector<uint32_t> codecs;
  std::vector<uint32_t> idrReasons;
};

// Copies each delivered frame. The three vectors grow together, so one index describes one frame.
class FrameSink : public Lumora::LmrDownStreamDataCallback {
 public:
  void OnProcessedData(const Lumora::LmrProcessedFrame& frame) override {
    frames.emplace_back(frame.data, frame.data + frame.length);
    types.push_back(frame.frameType);
    timestamps.push_back(frame.timestamp);
  }
  std::vector<Bytes> frames;
  std::vector<uint32_t> types;
  std::vector<uint32_t> timestamps;
};

// Reverses the bytes in place: a stand-in cipher.
class Reverse : public Lumora::LmrPayloadDecrypt {
 public:
  // Swaps from both ends over length / 2 steps: 1 2 3 4 5 becomes 5 4 3 2 1 with the middle byte
  // left in place, and an empty payload is not touched. The changed order lets a test see that
  // decryption ran before delivery.
  int32_t DecryptPayload(Lumora::LmrPayloadData& payload) override {
    for (uint32_t i = 0; i < payload.length / 2; ++i) {
      std::swap(payload.data[i], payload.data[payload.length - 1 - i]);
    }
    return 0;
  }
};

// Builds a version 2 header with timestamp 0x1000 and SSRC 0x2222, the one Configure sets, and
// fills up to length with 0x33. The resize also shortens: a length of 11 cuts off the last header
// byte, which gives the too-short packet.
Bytes Rtp(uint8_t payloadType, uint16_t seq, uint32_t length = 40) {
  Bytes p = {0x80, payloadType, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0,
             0x10, 0, 0, 0, 0x22, 0x22};
  p.resize(length, 0x33);
  return p;
}

// The stream under test receives pointers to the fake transport and the clock, and the event sink
// is registered with it. It is declared last so that it is built after them and destroyed before
// them.
class DownStreamTest : public ::testing::Test {
 protected:
  DownStreamTest() : log(Lumora::kLmrLogDebug), clock(100000), stream(2, 1, &fake, &clock) {
    Lumora::LmrDownStreamEventEnabled all{};
    all.enableUserDefinedStreamIdNotify = 1;
    all.enableUserStreamTypeNotify = 1;
    stream.RegisterEventCallback(all, &events);
  }

  // Returns the answer of SetRtpParam unchanged: 0 when taken, 1 for a refused map, 5 while the
  // stream runs. The map is a by-value argument, so codecPtArr points to memory that ends with
  // this call. An empty map is passed as a null pointer with size 0.
  int32_t Configure(std::vector<Lumora::LmrCodecPt> map, uint32_t e2ee = 0) {
    Lumora::LmrDownRtpParam p{};
    p.rtpSsrc = 0x2222;
    p.rtcpSsrc = 0x3333;
    p.enableE2EE = e2ee;
    p.fecType = TROX_FEC_SEC3;
    p.streamType = 1;
    p.maxWidth = 64;
    p.maxHeight = 48;
    p.codecPtArrSize = static_cast<uint32_t>(map.size());
    p.codecPtArr = map.empty() ? nullptr : map.data();
    return stream.SetRtpParam(p);
  }

  // Runs the check and the inspection directly on the test thread, without a connection or an
  // input thread, so events and statistics can be read as soon as it returns.
  void Receive(const Bytes& bytes) {
    Lumora::LmrPacket packet;
    packet.data = const_cast<uint8_t*>(bytes.data());
    packet.length = static_cast<uint32_t>(bytes.size());
    stream.ParseRTPPacket(packet);
  }

  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  lmr_test::RecordingTroxStream fake;
  DownEvents events;
  Lumora::LmrTroxDownStreamImpl stream;
};

// The limits are tested from both sides. A second key-frame request is refused at exactly 1000 ms
// and goes at 1001; a frame-rate request is refused at 500 ms and goes at 600, which leaves the
// exact bound between those two open.
TEST_F(DownStreamTest, MediaRequestsAreRateLimited) {
  struct Case {
    const char* name;
    int64_t gapMs;
    int32_t second;
  };
  for (const Case& c : {Case{"1000 ms apart", 1000, 1}, Case{"1001 ms apart", 1001, 0}}) {
    // A new stream and a new fake for each case: the limit counts from the stream's own last
    // request, so a shared stream would carry one case's timing into the next.
    lmr_test::RecordingTroxStream trox;
    Lumora::LmrTroxDownStreamImpl down(2, 1, &trox, &clock);
    EXPECT_EQ(down.SendIdrRequest(), 0) << c.name << ": the first request always goes";
    clock.AdvanceMs(c.gapMs);
    EXPECT_EQ(down.SendIdrRequest(), c.second) << c.name;
    // A refused request must not reach the transport, so the fake has seen one request when the
    // second answer is 1 and two when it is 0.
    EXPECT_EQ(trox.firReasons.size(), c.second == 0 ? 2u : 1u) << c.name;
    EXPECT_EQ(trox.firReasons[0], 0u) << c.name << ": a media-layer request has reason 0";
  }
  for (const Case& c : {Case{"500 ms apart", 500, 1}, Case{"600 ms apart", 600, 0}}) {
    lmr_test::RecordingTroxStream trox;
    Lumora::LmrTroxDownStreamImpl down(2, 1, &trox, &clock);
    EXPECT_EQ(down.SendExpectFrameRate(15), 0) << c.name;
    clock.AdvanceMs(c.gapMs);
    EXPECT_EQ(down.SendExpectFrameRate(20), c.second) << c.name;
  }
}

// Valid lengths run from 12 to 1500 bytes, both ends included, and the version bits must be 10.
// The malformed packets carry payload type 98, which is not in the map, so any lookup made for
// them would show in unknownPayloadCount.
TEST_F(DownStreamTest, MalformedPacketsAreCountedAndNotInspected) {
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}}), 0);
  struct Case {
    const char* name;
    Bytes packet;
    bool abnormal;
  };
  Bytes version3 = Rtp(98, 1);
  version3[0] = 0xC0;
  Bytes version1 = Rtp(98, 1);
  version1[0] = 0x40;
  const Case cases[] = {
      {"11 bytes", Rtp(98, 1, 11), true},
      {"1501 bytes", Rtp(98, 1, 1501), true},
      {"version bits 11", version3, true},
      {"version bits 01", version1, true},
      {"12 bytes", Rtp(96, 1, 12), false},
      {"1500 bytes", Rtp(96, 2, 1500), false},
  };
  // A running total over all cases, because the stream is not replaced between them: 1, 2, 3, 4,
  // and then 4 for both good packets.
  uint32_t expected = 0;
  for (const Case& c : cases) {
    Receive(c.packet);
    expected += c.abnormal ? 1 : 0;
    EXPECT_EQ(stream.GetStatistics().abnormalPacketCount, expected) << c.name;
  }
  EXPECT_EQ(stream.GetStatistics().unknownPayloadCount, 0u)
      << "an abnormal packet's payload type must not be looked at";
  // The logged version is not shifted down: a first byte of 0x80 appears as 128 and 0xC0 as 192,
  // rather than as 2 and 3.
  EXPECT_EQ(log.video.Count("Recv abnormal pkt len:11 version:128"), 1u);
  EXPECT_EQ(log.video.Count("Recv abnormal pkt len:40 version:192"), 1u);
}

// Follows one stream through a switch from type 96 to 98. The switch starts a watch that ends with
// a key frame; until then the third packet, and later ones more than 500 ms after the last
// request, ask for one.
TEST_F(DownStreamTest, PayloadTypeSwitchWatchesForAKeyFrame) {
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}, {98, TROX_CODEC_H265}}), 0);
  EXPECT_EQ(fake.codec.codecType, TROX_CODEC_H264) << "the first entry sets the codec";
  // The fake reports this mark for the packets that follow until it is changed. In these tests 3
  // stands for a key frame and 0 for a packet that is none.
  fake.nextFrameMark = 3;
  Receive(Rtp(96, 1));  // a key frame: nothing to watch
  EXPECT_TRUE(events.codecs.empty()) << "the configured payload type is no switch";

  fake.nextFrameMark = 0;
  Receive(Rtp(98, 2));
  EXPECT_EQ(events.codecs, std::vector<uint32_t>{TROX_CODEC_H265});
  EXPECT_EQ(fake.codec.codecType, TROX_CODEC_H265) << "the new codec is pushed to the transport";
  Receive(Rtp(98, 3));
  EXPECT_TRUE(fake.firReasons.empty()) << "packets 1 and 2 without a key frame request nothing";
  Receive(Rtp(98, 4));
  EXPECT_EQ(fake.firReasons, std::vector<uint32_t>{1}) << "packet 3 asks for a key frame";
  EXPECT_EQ(events.idrReasons, std::vector<uint32_t>{1}) << "the media layer hears reason 1";
  clock.AdvanceMs(500);
  Receive(Rtp(98, 5));
  EXPECT_EQ(fake.firReasons.size(), 1u) << "at most one request per 500 ms";
  // Brings the distance from the first request to 501 ms. At exactly 500 ms, one packet earlier,
  // nothing was sent.
  clock.AdvanceMs(1);
  Receive(Rtp(98, 6));
  EXPECT_EQ(fake.firReasons.size(), 2u) << "501 ms later the next request goes";
  fake.nextFrameMark = 3;
  Receive(Rtp(98, 7));
  fake.nextFrameMark = 0;
  // Long enough that the 500 ms limit no longer holds a request back, so the unchanged count must
  // come from the ended watch.
  clock.AdvanceMs(1000);
  Receive(Rtp(98, 8));
  EXPECT_EQ(fake.firReasons.size(), 2u) << "a key frame ends the watch";

  log.video.Clear();
  // Type 100 is in neither map entry. It is counted and logged, but it must not be treated as a
  // switch, so the codec list keeps its single H265 entry.
  Receive(Rtp(100, 9));
  EXPECT_EQ(log.video.Count("payloadType:100 does not exist."), 1u);
  EXPECT_EQ(stream.GetStatistics().unknownPayloadCount, 1u);
  EXPECT_EQ(events.codecs.size(), 1u) << "an unknown payload type changes nothing";
  EXPECT_EQ(stream.GetStatistics().firstSeq, 1u);
}

TEST_F(DownStreamTest, PaddingItemsReachTheMediaLayer) {
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}}), 0);
  Bytes packet = Rtp(96, 1, 20);
  packet[0] |= 0x20;
  // The 14 padding bytes are 0xBE 0xDE, the item 0x18 with eight value bytes that read big-endian
  // as 0x0102, the item 0x21 with the one-byte value 2, and the closing count of 14, which
  // includes itself.
  const Bytes block = {0xBE, 0xDE, 0x18, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x21, 0x02, 14};
  packet.insert(packet.end(), block.begin(), block.end());
  fake.nextFrameMark = 3;
  Receive(packet);
  EXPECT_EQ(events.userStreamIds, std::vector<uint64_t>{0x0102});
  EXPECT_EQ(events.streamTypes, std::vector<uint32_t>{2});
  // The very same packet again: notices follow a change of value, not the arrival of an item, so
  // the media layer is not told twice.
  Receive(packet);
  EXPECT_EQ(events.streamTypes.size(), 1u) << "unchanged items notify nothing";
}

// Each refused map breaks one rule: no entry, payload type 0, a negative payload type, or no
// codec. The valid map comes after them, which also shows that a refusal does not block a later
// correct call.
TEST_F(DownStreamTest, ParameterChecks) {
  EXPECT_EQ(Configure({}), 1) << "an empty payload-type map is refused";
  EXPECT_EQ(Configure({{0, TROX_CODEC_H264}}), 1) << "payload type 0 is refused";
  EXPECT_EQ(Configure({{-5, TROX_CODEC_H264}}), 1) << "a negative payload type is refused";
  EXPECT_EQ(Configure({{96, 0}}), 1) << "a map entry without codec is refused";
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}}), 0);
  EXPECT_EQ(fake.jb.policy, 3u) << "frames are pulled by the frame thread";
  EXPECT_EQ(fake.codec.maxWidth, 64u);
  EXPECT_EQ(fake.recvSsrc.rtpSsrc, 0x2222u);

  Lumora::LmrRtpDynamicParam dyn{};
  // An RTCP SSRC of 0 counts as no change: the call succeeds and only logs. A new value such as
  // 0x4444 replaces the configured 0x3333 for sending.
  dyn.rtcpSsrc = 0;
  EXPECT_EQ(stream.SetRtpDynamicParam(dyn), 0);
  EXPECT_EQ(log.video.Count("Params have not changed"), 1u);
  dyn.rtcpSsrc = 0x4444;
  EXPECT_EQ(stream.SetRtpDynamicParam(dyn), 0);
  EXPECT_EQ(fake.sendSsrc.rtcpSsrc, 0x4444u);
  EXPECT_EQ(fake.recvSsrc.rtpSsrc, 0x2222u) << "the RTP SSRC stays";
}

// Calls the frame turn directly, without starting the thread. Its result tells the thread whether
// to go on: false without a data callback, true otherwise, even when no frame was waiting.
TEST_F(DownStreamTest, FrameTurnDeliversAndDecrypts) {
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}}, 1), 0);
  EXPECT_FALSE(stream.GetFrameProcess()) << "without a data callback the turn ends the thread";
  FrameSink sink;
  Reverse reverse;
  stream.RegisterDataOutputCallback(&sink);
  stream.RegisterPayloadDecrypt(&reverse);
  fake.pendingFrame = {1, 2, 3, 4, 5};
  fake.pendingTimestamp = 3000;
  fake.pendingFrameType = 7;
  EXPECT_TRUE(stream.GetFrameProcess());
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0], (Bytes{5, 4, 3, 2, 1})) << "the frame is decrypted in place";
  EXPECT_EQ(sink.types[0], 0u) << "a frame type outside 1 to 3 is carried as 0";
  EXPECT_EQ(sink.timestamps[0], 3000u);
  // The fake's pending frame was used up by the turn before, so this one finds nothing and must
  // not deliver the old frame again.
  EXPECT_TRUE(stream.GetFrameProcess());
  EXPECT_EQ(sink.frames.size(), 1u) << "no frame, nothing delivered";
}

// A second Start answers 5, and so does a change of parameters while the thread runs. Stop comes
// before the end of the test because the sink is a local and is destroyed before the fixture's
// stream.
TEST_F(DownStreamTest, FrameThreadRunsBetweenStartAndStop) {
  ASSERT_EQ(Configure({{96, TROX_CODEC_H264}}), 0);
  FrameSink sink;
  stream.RegisterDataOutputCallback(&sink);
  ASSERT_EQ(stream.Start(), 0);
  EXPECT_EQ(stream.Start(), 5);
  EXPECT_EQ(Configure({{96, TROX_CODEC_H264}}), 5) << "a running stream keeps its parameters";
  EXPECT_EQ(stream.Stop(), 0);
  EXPECT_EQ(stream.Stop(), 0) << "stopping a stopped stream is harmless";
}

// Holds the first frame it is given until the test lets it go: a media
// layer still busy with a frame when its stream is stopped.
class HeldFrameSink : public Lumora::LmrDownStreamDataCallback {
 public:
  void OnProcessedData(const Lumora::LmrProcessedFrame&) override {
    // The exchange returns the old value, so only the first frame gets past this line. Later
    // frames return at once and cannot hold the thread a second time.
    if (held_.exchange(true)) return;
    inFrame.CountDown();
    // The wait is bounded, so a test that fails before releasing the frame does not leave the
    // frame thread waiting forever.
    released.Wait(rtc_testing::kPatienceMs);
  }
  rtc_testing::Latch inFrame;
  rtc_testing::Latch released;

 private:
  std::atomic<bool> held_{false};
};

// The frame turn reads the stream (its clock, its buffer) after the media
// layer returns: a turn still running past the stop's bound is waited for,
// the stream is not freed under it.
TEST(DownStreamLifetimeTest, DestroyWaitsForAFrameTurnPastTheStopBound) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  // A small bound makes the stop report its late turn quickly, instead of after the normal waiting
  // time.
  Lumora::ScopedStopBoundForTesting bound(50);
  platform::os::ManualClock clock{INT64_C(100000) * 1000, platform::os::ManualClock::kSleepAdvances};
  lmr_test::RecordingTroxStream fake;
  auto stream = std::make_unique<Lumora::LmrTroxDownStreamImpl>(2, 1, &fake, &clock);
  std::vector<Lumora::LmrCodecPt> map = {{96, TROX_CODEC_H264}};
  Lumora::LmrDownRtpParam p{};
  p.rtpSsrc = 0x2222;
  p.rtcpSsrc = 0x3333;
  p.fecType = TROX_FEC_SEC3;
  p.streamType = 1;
  p.maxWidth = 64;
  p.maxHeight = 48;
  p.codecPtArrSize = static_cast<uint32_t>(map.size());
  p.codecPtArr = map.data();
  ASSERT_EQ(stream->SetRtpParam(p), 0);
  HeldFrameSink sink;
  stream->RegisterDataOutputCallback(&sink);
  fake.pendingFrame = {1, 2, 3, 4};
  ASSERT_EQ(stream->Start(), 0);
  // Makes sure the frame thread is inside the callback before destruction begins. Otherwise the
  // stop could find the thread idle and the late path would not be taken.
  ASSERT_TRUE(sink.inFrame.Wait(rtc_testing::kPatienceMs)) << "no frame reached the media layer";
  std::atomic<bool> destroyed{false};
  // Destruction needs a thread of its own: it waits for the held frame, and it is the test thread
  // that releases that frame further down. Done inline, the two would wait for each other until
  // the sink's patience ran out.
  std::thread owner([&] {
    stream.reset();
    destroyed.store(true);
  });
  // Waits for any of three outcomes, so that a wrong one is noticed at once instead of after a
  // timeout: the stream already destroyed, the late turn reported, or the stop given up.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return destroyed.load() || log.video.Count("GetFrameThread thread late") > 0 ||
           log.video.Count("GetFrameThread stop failed") > 0;
  })) << "the stop neither reported its late turn nor returned";
  EXPECT_EQ(log.video.Count("GetFrameThread stop failed"), 0u)
      << "the stop gave up on a turn still running";
  sink.released.CountDown();
  // The join comes before the last log check, because the line about the ended thread is complete
  // only once the destructor has returned.
  owner.join();
  EXPECT_EQ(log.video.Count("GetFrameThread late thread ended"), 1u);
}

}  // namespace

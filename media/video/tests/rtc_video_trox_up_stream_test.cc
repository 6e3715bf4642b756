// The transport glue of an up stream over a real library send stream: peer
// key-frame requests paced to one key frame a second on virtual time, the
// encoder notices (LTR, bit rate, drop frame) and what a detached encoder
// does to them, and the payload encryption request the session's hook
// sees.
#include "media/video/rtc_video_trox_up_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "media/testing/callback_lock_probe.h"
#include "media/video/rtc_video_encoder.h"
#include "media/video/tests/video_up_stream_env.h"

namespace rtc_video_trox_up_stream_test {

namespace env = video_up_stream_env;

// Stands in for the encoder behind the glue and keeps each notice in arrival order. Every method
// returns 0, so a -1 seen in these tests comes from the glue itself.
class RecordingEncoder : public CRTCConnectionEncoder {
 public:
  int32_t SendKeyFrame() override {
    // Stamped with the environment's virtual clock, so env::Current() must point at a live
    // environment whenever the glue can ask for a key frame.
    keyFrameTimes.push_back(env::Current()->NowMs());
    return 0;
  }
  int32_t SetLtrfInfo(uint64_t info, uint32_t flag) override {
    ltr.push_back({info, flag});
    return 0;
  }
  int32_t SetEncBitrate(uint32_t encoder, uint32_t total) override {
    bitrates.push_back({encoder, total});
    return 0;
  }
  int32_t DropFrame() override {
    ++drops;
    return 0;
  }
  std::vector<uint64_t> keyFrameTimes;
  std::vector<std::pair<uint64_t, uint32_t>> ltr;
  std::vector<std::pair<uint32_t, uint32_t>> bitrates;
  uint32_t drops = 0;
};

// Each test gets a fresh environment, owner, encoder and one initialised glue, so pacing and drop
// counting start anew and no test inherits a pending re-issue.
class TroxUpStreamTest : public ::testing::Test {
 protected:
  // The environment and its table go in before the glue is made, because Initialize opens its
  // library stream through them. If an ASSERT fails here, gtest skips the test body but still runs
  // TearDown, which copes with a glue that was never made.
  void SetUp() override {
    state = std::make_unique<env::Env>();
    ASSERT_NE(state->connection, nullptr) << "the library must give a send connection";
    env::Current() = state.get();
    RtcVideoSetUpStreamEnvForTesting(env::Table());
    glue = std::make_unique<CRTCVideoTroxUpStream>(env::FakeConnection(), &owner);
    ASSERT_EQ(glue->Initialize(&streamId), 0);
    ASSERT_EQ(state->streams.size(), 1u);
    glue->ConnectEncoder(&encoder);
    // The video object answers a re-issue with the stream's key frame.
    owner.onReissue = [this] { glue->SendKeyFrame(); };
  }
  // The glue goes first, while table and environment still stand: its destruction deletes the
  // library stream and frees its timer, and both are kept by the environment.
  void TearDown() override {
    glue.reset();
    RtcVideoSetUpStreamEnvForTesting(nullptr);
    env::Current() = nullptr;
    state.reset();
  }
  // Index 0 is the fixture's own stream, since SetUp asserts that there is exactly one. The spy
  // stays readable after the glue has deleted its stream, which the destruction test relies on.
  env::SpyUpStream& Spy() { return *state->streams[0]; }

  std::unique_ptr<env::Env> state;
  env::Owner owner;
  RecordingEncoder encoder;
  std::unique_ptr<CRTCVideoTroxUpStream> glue;
  uint32_t streamId = 0;
};

TEST_F(TroxUpStreamTest, InitializeRegistersForEveryNotice) {
  EXPECT_NE(streamId, 0u);
  EXPECT_EQ(glue->GetStreamId(), streamId);
  EXPECT_EQ(Spy().eventCallback, glue.get());
  EXPECT_EQ(Spy().events.enableReceivedIdrRequestNotify, 1u);
  EXPECT_EQ(Spy().events.enableLtrNotify, 1u);
  EXPECT_EQ(Spy().events.enableBitrateNotify, 1u);
  EXPECT_EQ(Spy().events.enableDropFrameNotify, 1u);

  // Without a connection Initialize fails, and the object must remain callable afterwards: each
  // later operation answers -1 instead of reaching for a stream that does not exist.
  CRTCVideoTroxUpStream orphan(nullptr, &owner);
  uint32_t id = 7;
  EXPECT_EQ(orphan.Initialize(&id), -1) << "no send connection, no stream";
  EXPECT_EQ(orphan.SetBandwidth(1, 1), -1) << "every operation refuses without a stream";
  EXPECT_EQ(orphan.InputFrame(Lumora::LmrFrameInfo{}), -1);
  EXPECT_FALSE(orphan.hasUpStream());
}

TEST_F(TroxUpStreamTest, RequestsArePacedToOneKeyFrameASecond) {
  glue->SendKeyFrame();  // the last key frame
  // Empties the record but not the glue's memory of when it last sent a key frame, so the counts
  // below cover re-issues alone.
  encoder.keyFrameTimes.clear();
  // Two seconds exceed the spacing, so the next request takes the short-delay path rather than
  // waiting for a spacing to end.
  state->Advance(2000);
  const uint64_t first = state->NowMs();
  glue->NotifyReceivedIdrRequest(0);
  glue->NotifyReceivedIdrRequest(0);  // merged into the armed re-issue
  state->Advance(100);
  ASSERT_EQ(encoder.keyFrameTimes.size(), 1u) << "requests while a re-issue is armed merge";
  EXPECT_EQ(encoder.keyFrameTimes[0], first + kRtcKeyFrameShortDelayMs)
      << "a request long after the last key frame is answered after the short delay";
  glue->NotifyReceivedIdrRequest(0);
  // The third request comes 100 ms after the first two, while the key frame just re-issued is
  // still recent. The advance is long enough for the deferred one to fire, and would also expose a
  // surplus one.
  state->Advance(2000);
  ASSERT_EQ(encoder.keyFrameTimes.size(), 2u);
  EXPECT_EQ(encoder.keyFrameTimes[1], encoder.keyFrameTimes[0] + kRtcKeyFrameSpacingMs)
      << "a request 100 ms later waits for the end of the spacing";
  // Three requests lead to two owner calls, because the first two merged. The opening SendKeyFrame
  // is absent, as a direct call does not pass through the owner.
  EXPECT_EQ(owner.reissues, (std::vector<uint32_t>{streamId, streamId}))
      << "the owner is asked by stream id";
}

TEST_F(TroxUpStreamTest, RequestsWithinTheSpacingWaitForItsEnd) {
  glue->SendKeyFrame();
  const uint64_t keyFrameAt = state->NowMs();
  encoder.keyFrameTimes.clear();
  state->Advance(300);
  glue->NotifyReceivedIdrRequest(0);
  // 300 + 690 = 990 ms since the key frame, just short of the one-second spacing. The 20 ms below
  // bring it to 1010 ms, so the re-issue must fall between the two checks.
  state->Advance(690);
  EXPECT_TRUE(encoder.keyFrameTimes.empty()) << "no key frame before the spacing ends";
  state->Advance(20);
  ASSERT_EQ(encoder.keyFrameTimes.size(), 1u);
  EXPECT_EQ(encoder.keyFrameTimes[0], keyFrameAt + kRtcKeyFrameSpacingMs)
      << "the key frame comes one spacing after the last";
}

TEST_F(TroxUpStreamTest, AKeyFrameSentMeanwhileDropsThePendingReissue) {
  state->Advance(2000);
  glue->NotifyReceivedIdrRequest(0);
  // Sent at the same virtual time as the request, so the re-issue is still armed. When its timer
  // comes due, the glue must notice the newer key frame before asking the owner, which is why
  // owner.reissues stays empty.
  glue->SendKeyFrame();  // the application asked for one itself
  state->Advance(2000);
  EXPECT_EQ(encoder.keyFrameTimes.size(), 1u) << "the queued re-issue must be dropped";
  EXPECT_TRUE(owner.reissues.empty());
}

TEST_F(TroxUpStreamTest, DropFrameNoticesDropEveryOtherFrame) {
  std::vector<uint32_t> dropsAfter;
  for (int i = 0; i < 5; ++i) {
    glue->NotifyDropFrame();
    // The running total is taken after each notice, so the sequence shows which notices dropped a
    // frame: 1, 1, 2, 2, 3 rises at the odd ones. A final count of 3 alone would not prove the
    // alternation.
    dropsAfter.push_back(encoder.drops);
  }
  EXPECT_EQ(dropsAfter, (std::vector<uint32_t>{1, 1, 2, 2, 3}))
      << "the first, third and fifth notice drop a frame";
}

TEST_F(TroxUpStreamTest, LtrAndBitrateReachEncoderAndOwner) {
  Lumora::LmrLtrEvent ltr{};
  ltr.useLtrf = 1;
  ltr.ltrfId = 0x1234;
  ltr.rtt = 42;
  glue->NotifyLtrEvent(ltr);
  ASSERT_EQ(encoder.ltr.size(), 1u);
  // With rtt 42 and frame id 0x1234 the encoder gets 42 in the upper 32 bits and 0x1234 in the
  // lower 32. The flag beside it is useLtrf.
  EXPECT_EQ(encoder.ltr[0].first, (uint64_t{42} << 32) | 0x1234u)
      << "frame time stamp low, round-trip time high";
  EXPECT_EQ(encoder.ltr[0].second, 1u);

  glue->NotifyBitrate(800, 950);
  ASSERT_EQ(owner.bitrates.size(), 1u) << "bit-rate decisions go through the owner";
  EXPECT_EQ(owner.bitrates[0], (std::vector<uint32_t>{streamId, 800, 950}));
  // The synchronous form is the one that reaches the encoder. The single {800, 950} pair expected
  // below also proves that NotifyBitrate before it did not touch the encoder.
  EXPECT_EQ(glue->NotifyBitrateSync(800, 950), 0);
  EXPECT_EQ(encoder.bitrates, (std::vector<std::pair<uint32_t, uint32_t>>{{800, 950}}));

  glue->NotifySrRrStatistics(3, 40, 10, 64);
  ASSERT_EQ(state->srRr.size(), 1u);
  EXPECT_EQ(state->srRr[0], (std::vector<int32_t>{3, 40, 10, 64}));
}

TEST_F(TroxUpStreamTest, DetachedEncoderTouchesNothing) {
  glue->ConnectEncoder(nullptr);
  state->Advance(2000);
  glue->NotifyReceivedIdrRequest(0);
  glue->NotifyDropFrame();
  Lumora::LmrLtrEvent ltr{};
  glue->NotifyLtrEvent(ltr);
  EXPECT_EQ(glue->NotifyBitrateSync(1, 1), -1);
  EXPECT_EQ(glue->SendKeyFrame(), -1);
  // Gives any timer armed by the request above time to fire, so the empty records below mean that
  // nothing was scheduled, not that it was still pending.
  state->Advance(2000);
  EXPECT_TRUE(encoder.keyFrameTimes.empty());
  EXPECT_EQ(encoder.drops, 0u);
  EXPECT_TRUE(encoder.ltr.empty());
  EXPECT_TRUE(encoder.bitrates.empty());
  EXPECT_TRUE(owner.reissues.empty()) << "no re-issue is scheduled without an encoder";

  // A second glue with its own library stream but no owner to tell. It leaves scope at the end of
  // the test body, before TearDown removes the environment it was initialised in.
  CRTCVideoTroxUpStream ownerless(env::FakeConnection(), nullptr);
  uint32_t id = 0;
  ASSERT_EQ(ownerless.Initialize(&id), 0);
  ownerless.NotifyBitrate(1, 2);  // must not reach anyone
  EXPECT_EQ(owner.bitrates.size(), 0u);
}

TEST_F(TroxUpStreamTest, EncryptionRequestCarriesThePayloadAndTakesTheNewLength) {
  // The hook is a lambda without captures, so what it sees is left in statics that the test body
  // can read afterwards.
  static std::vector<uint8_t> seen;
  static uint32_t seenMark;
  static uint32_t seenKind;
  owner.SetEncryptAfterEncoderCallback([](uint32_t, RtcVideoPayloadRequest* request) -> int32_t {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(request);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // The marker, data pointer and length are read at fixed byte offsets 16, 32 and 40, not
    // through field names. This pins the memory layout a hook depends on, so moving a field in the
    // request breaks the test.
    memcpy(&seenMark, bytes + 16, 4);
    memcpy(&data, bytes + 32, sizeof(data));
    memcpy(&length, bytes + 40, 4);
    seenKind = request->uiMediaKind;
    // Copied before the hook alters the buffer, so seen holds the plain payload. The hook then
    // works in place: byte 0 turns from 0x01 into 0xFE, and the length from 6 into 4.
    seen.assign(data, data + length);
    data[0] ^= 0xFF;
    length -= 2;
    // The shortened length travels back in the request itself, and EncryptPayload must copy it
    // from there into payload.length.
    memcpy(reinterpret_cast<uint8_t*>(request) + 40, &length, 4);
    return 0;
  });
  uint8_t buffer[16] = {1, 2, 3, 4, 5, 6};
  Lumora::LmrPayloadData payload;
  payload.data = buffer;
  payload.length = 6;
  payload.capacity = sizeof(buffer);
  EXPECT_EQ(glue->EncryptPayload(payload), 0);
  EXPECT_EQ(seenMark, MEDIA_VIDEO_PAYLOAD_SEND) << "marker word at byte 16";
  EXPECT_EQ(seenKind, 1u) << "the video owner marks its kind";
  EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(payload.length, 4u) << "the hook's length becomes the payload's";
  EXPECT_EQ(buffer[0], 0xFE);

  owner.SetEncryptAfterEncoderCallback(nullptr);
  // The first call left the length at 4. Setting it to 6 again makes any change by the call
  // without a hook visible.
  payload.length = 6;
  EXPECT_EQ(glue->EncryptPayload(payload), 0);
  EXPECT_EQ(payload.length, 6u) << "without a hook the payload stays as it is";
}

TEST_F(TroxUpStreamTest, DestructionDetachesFromTheLibraryStream) {
  glue->RegisterPayloadEncrypt();
  EXPECT_EQ(Spy().encrypt, glue.get());
  state->Advance(2000);
  glue->NotifyReceivedIdrRequest(0);  // leaves an armed timer behind
  glue.reset();
  EXPECT_EQ(Spy().eventCallback, nullptr) << "the library must not call a destroyed glue";
  EXPECT_EQ(Spy().encrypt, nullptr);
  EXPECT_EQ(state->deleted, std::vector<uint32_t>{streamId}) << "the library stream is deleted";
  EXPECT_EQ(state->wheel.LiveTimers(), 0u) << "the re-issue timer is freed";
  // Runs the clock past the time the re-issue was due. A timer that outlived the glue would fire
  // here into a destroyed object.
  state->Advance(2000);
  EXPECT_TRUE(owner.reissues.empty());
}

// An encoder that takes its own lock in each notice, while another thread
// holding that lock enters the glue (a peer's key-frame request arriving).
class ProbingEncoder : public CRTCConnectionEncoder {
 public:
  // Takes the address of the fixture's unique_ptr, not the glue itself, so each probe goes to the
  // glue the fixture holds at that moment.
  explicit ProbingEncoder(std::unique_ptr<CRTCVideoTroxUpStream>* glue) : glue_(glue) {}
  int32_t SendKeyFrame() override { return Probe(); }
  int32_t SetLtrfInfo(uint64_t, uint32_t) override { return Probe(); }
  int32_t SetEncBitrate(uint32_t, uint32_t) override { return Probe(); }
  int32_t DropFrame() override { return Probe(); }

  media_testing::CallbackLockProbe probe;
  bool armed = false;

 private:
  // A one-shot probe. The flag is cleared before the glue is entered from the other thread, so a
  // notice caused by that entry returns 0 at once instead of starting a nested probe.
  int32_t Probe() {
    if (armed) {
      armed = false;
      probe.InsideCallback([this] { (*glue_)->NotifyReceivedIdrRequest(0); });
    }
    return 0;
  }
  std::unique_ptr<CRTCVideoTroxUpStream>* glue_;
};

TEST_F(TroxUpStreamTest, EncoderNoticesRunWithoutTheGlueLocked) {
  ProbingEncoder probing(&glue);
  glue->ConnectEncoder(&probing);
  state->Advance(2000);
  struct Case {
    const char* name;
    std::function<void()> notice;
  };
  const Case cases[] = {
      {"key frame", [&] { glue->SendKeyFrame(); }},
      {"drop frame", [&] { glue->NotifyDropFrame(); }},
      {"LTR acknowledgement", [&] { glue->NotifyLtrEvent(Lumora::LmrLtrEvent{}); }},
      {"bit rate", [&] { glue->NotifyBitrateSync(800, 950); }},
  };
  for (const Case& c : cases) {
    // Passed() keeps counting across the cases, so each one is judged by its own increase of one.
    // Arming comes right before the notice, so a flag still set afterwards means the encoder was
    // never called.
    const int before = probing.probe.Passed();
    probing.armed = true;
    c.notice();
    probing.probe.Finish();
    EXPECT_FALSE(probing.armed) << c.name << " did not reach the encoder";
    EXPECT_EQ(probing.probe.Passed(), before + 1)
        << c.name << ": the encoder could not take its own lock (the glue held its lock)";
  }
  // The probing encoder is local to this body while the glue lives until TearDown, so it must be
  // detached before it goes out of scope.
  glue->ConnectEncoder(nullptr);
}

}  // namespace rtc_video_trox_up_stream_test

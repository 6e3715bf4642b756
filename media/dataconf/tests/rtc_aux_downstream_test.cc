// The aux down stream on virtual time: TMMBR and expected-frame-rate
// resends and their confirmations, the first-frame watch, key-frame request
// tracking, announcement changes and the deferred frame policy. The timers
// run on a wheel the test advances 10 ms at a time; the stream's messages
// and the conference's calls are recorded.
#include "media/dataconf/rtc_aux_downstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/dataconf/rtc_aux_upstream_statistics.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace rtc_aux_downstream_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::LogCapture;

constexpr uint32_t kShareSsrc = 0x1111;
constexpr uint32_t kRemoteSsrc = 0xABCD;
constexpr uint64_t kUserNo = 42;

// Virtual time: the timer wheel reads it, message stamps record it.
platform::os::ManualClock g_clock;
uint64_t VirtualMs() { return static_cast<uint64_t>(g_clock.NowMs()); }

struct Msg {
  uint32_t id;
  uint64_t atMs;
  uint64_t value;
};
std::mutex g_msgLock;
std::vector<Msg> g_msgs;

// Stream-changed messages are read as a 64-bit id and the others as a 32-bit word widened to 64.
// Copying eight bytes in both cases would read past a 32-bit value and put unrelated bytes into
// the record.
void RecordMsg(uint64_t, uint32_t msgId, void* value) {
  uint64_t word = 0;
  if (msgId == MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED) {
    memcpy(&word, value, sizeof(uint64_t));
  } else {
    uint32_t small = 0;
    memcpy(&small, value, sizeof(small));
    word = small;
  }
  std::lock_guard<std::mutex> hold(g_msgLock);
  g_msgs.push_back({msgId, VirtualMs(), word});
}

std::vector<uint64_t> TimesOf(uint32_t msgId) {
  std::lock_guard<std::mutex> hold(g_msgLock);
  std::vector<uint64_t> times;
  for (const Msg& m : g_msgs) {
    if (m.id == msgId) times.push_back(m.atMs);
  }
  return times;
}

// Builds an expected send schedule: Every(0, 200, 11) gives 0, 200, 400 and so on up to 2000, to
// compare directly with TimesOf.
std::vector<uint64_t> Every(uint64_t first, uint64_t step, size_t count) {
  std::vector<uint64_t> times;
  for (size_t i = 0; i < count; ++i) times.push_back(first + step * i);
  return times;
}

AuxDownStreamDesc Desc(uint64_t render, uint32_t width, uint32_t height, uint32_t type = 1) {
  AuxDownStreamDesc desc{};
  desc.render = render;
  desc.ssrc = kShareSsrc;
  desc.userNo = kUserNo;
  desc.type = type;
  desc.width = width;
  desc.height = height;
  return desc;
}

// Payload type 106 matches the RTP packet that Open feeds in. The decoder value 0x7000 with
// 1280x720 is the identity that the IsDecoderChanged checks compare against, so change them
// together.
AuxDownStreamParams Params() {
  AuxDownStreamParams params{};
  params.codecs[0].codecType = 1;
  params.codecs[0].payloadType = 106;
  params.codecs[1].codecType = 3;
  params.codecs[1].payloadType = 107;
  params.codecNum = 2;
  params.currBandwidth = 2000;
  params.maxBandwidth = 4000;
  params.antiLossType = 1;
  params.decoder = 0x7000;
  params.decWidth = 1280;
  params.decHeight = 720;
  params.msgCallback = RecordMsg;
  params.userNo = kUserNo;
  params.upStreamSsrc = 0x2222;
  return params;
}

// The key-frame tracks (kind 0) the conference was told, as {reason, count},
// each copy freed as the application would.
std::vector<std::pair<uint32_t, uint32_t>> TakeIdrTracks(const std::vector<aux_testing::AuxEvent>& events) {
  std::vector<std::pair<uint32_t, uint32_t>> tracks;
  // An event's data starts with the track kind and holds a pointer to a separate copy at offset 8.
  // That copy is released here whatever its kind, so running this twice over the same events would
  // free it twice; TakeTracks clears the list for that reason.
  for (const aux_testing::AuxEvent& e : events) {
    if (e.subCode != kAuxSubCommonTrack) continue;
    void* data = e.At<void*>(8);
    uint32_t words[4] = {};
    if (e.At<int32_t>(0) == static_cast<int32_t>(kAuxTrackKindIdr) && data != nullptr) {
      // The copy is four 32-bit words: mark, reason, share SSRC and count. The first and third are
      // checked here and the other two become the pair.
      memcpy(words, data, sizeof(words));
      EXPECT_EQ(words[0], kAuxTrackStreamMark);
      EXPECT_EQ(words[2], kShareSsrc);
      tracks.push_back({words[1], words[3]});
    }
    free(data);
  }
  return tracks;
}

// The stream holds pointers to the wheel and the connection, so both are declared before it and
// are destroyed after it. The clock and the message list are globals and have to be reset for each
// test, or times and messages from the previous test would show up in the next.
class AuxDownStreamTest : public AuxManagerTest {
 protected:
  AuxDownStreamTest() : wheel_(&g_clock), connection_(nullptr), stream_(nullptr) {
    g_clock.SetUs(0);
    {
      std::lock_guard<std::mutex> hold(g_msgLock);
      g_msgs.clear();
    }
    wheel_.MarkStarted();
    stream_.SetTimerWheelForTesting(&wheel_);
    stream_.SetRecvConnection(&connection_);
  }
  ~AuxDownStreamTest() override {
    // Closing may report a leftover key-frame count, so the tracks are taken after the close; the
    // other way round, that last copy would leak.
    if (stream_.IsStarted()) stream_.CloseDownStreamTrox();
    TakeTracks();
  }
  // The key-frame tracks reported since the last take (their copies freed).
  std::vector<std::pair<uint32_t, uint32_t>> TakeTracks() {
    // The tracks are read before the clear because the events hold the pointers to the copies that
    // must be freed.
    const auto tracks = TakeIdrTracks(events_.Events());
    events_.Clear();
    return tracks;
  }
  // Moves time in whole wheel steps and rounds up: Advance(990) makes 99 steps, while Advance(5)
  // would still move 10 ms. The clock moves before the tick, so a timer that fires in a step
  // stamps its message with the time at the end of that step.
  void Advance(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += RelTimerWheel::kStepMs) {
      g_clock.AdvanceMs(RelTimerWheel::kStepMs);
      wheel_.Tick(1);
    }
  }
  // Opens the aux half, then the network half, then teaches the stream the sender's SSRC. A failed
  // ASSERT here returns from this helper but not from the calling test, which then carries on with
  // a half-open stream.
  void Open() {
    ASSERT_EQ(stream_.OpenDownStreamAux(Desc(0x10, 1280, 720)), 0);
    ASSERT_EQ(stream_.OpenDownStreamTrox(Params()), 0);
    // The sender's SSRC as the first RTP packet tells it.
    uint8_t rtp[20] = {0x80, 106};
    // Bytes 8 to 11 of an RTP header hold the SSRC, high byte first, so 00 00 AB CD reads as
    // kRemoteSsrc. The confirmations in the tests are matched against this value.
    rtp[8] = 0x00;
    rtp[9] = 0x00;
    rtp[10] = 0xAB;
    rtp[11] = 0xCD;
    EXPECT_EQ(stream_.RecvPacket(0, rtp, sizeof(rtp)), 0);
    ASSERT_EQ(stream_.RemoteSsrc(), kRemoteSsrc);
  }
  static RtcpTmmbrFeedback Tmmbn(uint32_t ssrc, uint32_t bitrate) {
    RtcpTmmbrFeedback info{};
    info.rtcpTMMBNNum = 1;
    info.stTmmbn[0] = {ssrc, bitrate};
    return info;
  }

  RelTimerWheel wheel_;
  CRTCDataTroxRecvConnection connection_;
  CRTCAuxDownStream stream_;
};

TEST_F(AuxDownStreamTest, UnconfirmedTmmbrGoesOutElevenTimesThenWaitsForItsTmmbn) {
  Open();
  stream_.SendAssignedTmmbr(800, 1);
  // Sends fall at 0, 200 and so on to 2000 ms. The other 2000 ms have room for ten more, so a
  // resend without a limit would be seen.
  Advance(4000);
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT), Every(0, 200, 11)) << "the first send and 10 resends";

  // Further reports go once each until a confirmation resets the count.
  stream_.SendAssignedTmmbr(800, 1);
  // Five resend periods pass and add nothing: the count is still past its limit, so 11 sends plus
  // this one make 12.
  Advance(1000);
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT).size(), 12u);

  stream_.HandleTMMBNPacket(Tmmbn(kRemoteSsrc, 800));
  EXPECT_EQ(stream_.TmmbrSendCount(), 0u) << "a matching TMMBN resets the count";
  stream_.SendAssignedTmmbr(900, 1);
  Advance(200);
  // The 900 request goes out at once as the 13th send and its first resend 200 ms later is the
  // 14th.
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT).size(), 14u) << "and resends run again";
}

TEST_F(AuxDownStreamTest, MismatchedTmmbnLeavesTheTimerAndWarns) {
  LogCapture log;
  Open();
  stream_.SendAssignedTmmbr(800, 1);
  struct Case {
    // Each case differs from the stored request in one field, so both the SSRC and the rate have
    // to match before the resend stops. The log prints SSRCs in decimal: 0x9999 is 39321 and
    // 0xABCD is 43981.
    const char* name;
    uint32_t ssrc, bitrate;
  } const cases[] = {{"other ssrc", 0x9999, 800}, {"other rate", kRemoteSsrc, 700}};
  for (const Case& c : cases) stream_.HandleTMMBNPacket(Tmmbn(c.ssrc, c.bitrate));
  RtcpTmmbrFeedback none{};
  stream_.HandleTMMBNPacket(none);
  Advance(200);
  // One send at 0 ms and one at 200 ms: none of the three feedbacks stopped the timer.
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT).size(), 2u) << "the resend still ran";
  EXPECT_EQ(log.Count("[ssrc,tmmbn]:[39321,800],[stored ssrc,tmmbr]:[43981,800]"), 1u);
  EXPECT_EQ(log.Count("[ssrc,tmmbn]:[43981,700],[stored ssrc,tmmbr]:[43981,800]"), 1u);
  EXPECT_EQ(log.Count("rtcpTMMBNNum <= 0"), 1u);
}

TEST_F(AuxDownStreamTest, ExpectedFrameRateGoesOutElevenTimesAndTheLastReportsTheTimeOut) {
  LogCapture log;
  Open();
  stream_.ResetExpectFrameRateCount();
  stream_.SendExpectFrameRate(15);
  // Ten equal gaps within 10000 ms are at most 1000 ms each. The 2000 ms wait after the
  // confirmation further down is therefore long enough to show a resend that was not stopped.
  Advance(10000);
  EXPECT_EQ(log.Count("send expect frame rate: 15"), 11u);
  EXPECT_EQ(stream_.FrameRateSendCount(), 11u);
  const auto timeouts = conf_.CallsOf("wuj_conf_data_expect_frame_rate_timeout");
  ASSERT_EQ(timeouts.size(), 1u) << "the 11th send reports the time-out";
  EXPECT_EQ(timeouts[0].values[1], kUserNo);
  EXPECT_EQ(timeouts[0].values[2], 15u);

  // A confirmation stops the resends of the next request.
  stream_.ResetExpectFrameRateCount();
  stream_.SendExpectFrameRate(10);
  RtcpExpectFrameRateFeedback answer{};
  answer.ucNum = 1;
  answer.stItems[0] = {kRemoteSsrc, 10};
  // The answer repeats both the sender's SSRC and the requested rate of 10, so the log keeps the
  // single line of the immediate send.
  stream_.HandleExpectFrameRatePacket(answer);
  Advance(2000);
  EXPECT_EQ(log.Count("send expect frame rate: 10"), 1u);
}

TEST_F(AuxDownStreamTest, NothingDecodedWithinASecondAsksForExactlyOneKeyFrame) {
  LogCapture log;
  Open();
  // 990 ms is the last wheel step before the one-second limit. The 3000 ms that follow would hold
  // further requests if the timer were periodic.
  Advance(990);
  EXPECT_EQ(log.Count("no first frame, send idr"), 0u);
  Advance(3000);
  EXPECT_EQ(log.Count("no first frame, send idr"), 1u) << "once, never restarted";

  stream_.CloseDownStreamTrox();
  Open();
  // The log runs across both opens, so the count staying at 1 means that the second open asked for
  // nothing.
  stream_.StopFirstFrameTimer();  // the first frame reached the decoder
  Advance(3000);
  EXPECT_EQ(log.Count("no first frame, send idr"), 1u);
}

TEST_F(AuxDownStreamTest, KeyFrameRequestsAreTrackedToTwentyThenEveryTwentiethAndAtClose) {
  Open();
  // With reason 1, requests 1 to 20 are reported one by one, then number 40; 41 to 45 stay
  // unreported until the close. Reason 2 has its own count, which is why its first request is
  // reported as 1 and not as 46.
  for (int i = 0; i < 45; ++i) stream_.NotifySendIdrRequest(1);
  stream_.NotifySendIdrRequest(2);
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  for (uint32_t n = 1; n <= 20; ++n) expected.push_back({1, n});
  expected.push_back({1, 40});
  expected.push_back({2, 1});
  EXPECT_EQ(TakeTracks(), expected);
  stream_.CloseDownStreamTrox();
  // Reason 1 was last reported at 40 and stands at 45, so the close reports 45. Reason 2 has
  // nothing unreported and adds no track.
  EXPECT_EQ(TakeTracks(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 45}}))
      << "the remainder once at close";
}

TEST_F(AuxDownStreamTest, AnnouncementChangesKeepOrReopenTheStreams) {
  Open();
  stream_.UpdateDownStream(Desc(0x20, 1280, 720));
  EXPECT_TRUE(stream_.IsStarted()) << "a render-only change keeps the streams";
  EXPECT_EQ(stream_.Share().render, reinterpret_cast<void*>(0x20));
  EXPECT_EQ(conf_.Count("wuj_conf_as_stop_recv"), 0u);

  // The render stays 0x20, so the size alone causes the close. What is left is an open aux half
  // with no network half, and it needs a new OpenDownStreamTrox before it counts as started.
  stream_.UpdateDownStream(Desc(0x20, 1920, 1080));
  EXPECT_FALSE(stream_.IsStarted()) << "a size change closes the network half";
  EXPECT_EQ(stream_.GlueForTesting(), nullptr);
  EXPECT_TRUE(stream_.AuxOpened()) << "and reopens the aux half";
  EXPECT_EQ(stream_.Ssrc(), kShareSsrc);
  EXPECT_EQ(stream_.Share().width, 1920u);
  const auto stops = conf_.CallsOf("wuj_conf_as_stop_recv");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].values[2], 1u) << "closed with the reset flag";

  stream_.UpdateDownStream(Desc(0x20, 1920, 1080, 2));
  // The network half is already closed at this point, yet the type change still stops the aux
  // half: the count goes from one to two.
  EXPECT_EQ(conf_.Count("wuj_conf_as_stop_recv"), 2u) << "a type change closes too";
}

TEST_F(AuxDownStreamTest, DecoderIdentityAndDeferredFramePolicy) {
  LogCapture log;
  EXPECT_TRUE(stream_.IsDecoderChanged(0x7000, 1280, 720)) << "no decoder yet";
  // With no decoder yet, the policy change cannot be applied and is kept as pending. The open
  // applies it, which gives the second log line, and the close clears the pending mark.
  stream_.ChangeFramePolicy();
  EXPECT_TRUE(stream_.HardTerminalPending());
  Open();
  EXPECT_EQ(log.Count("record hard ternimal policy."), 1u);
  EXPECT_GE(log.Count("change frame policy"), 2u) << "asked, then applied at the open";
  EXPECT_FALSE(stream_.IsDecoderChanged(0x7000, 1280, 720));
  EXPECT_TRUE(stream_.IsDecoderChanged(0x7001, 1280, 720));
  EXPECT_TRUE(stream_.IsDecoderChanged(0x7000, 1280, 1080));
  stream_.CloseDownStreamTrox();
  EXPECT_FALSE(stream_.HardTerminalPending());
  EXPECT_EQ(stream_.Ssrc(), 0u) << "the slot is free again";
  // These eight bytes form a well-formed RTCP receiver report: version 2, type 201, length field
  // 1, meaning two 32-bit words. The refusal therefore comes from the closed slot and not from the
  // packet. The length is passed explicitly because the literal contains zero bytes.
  EXPECT_EQ(stream_.RecvPacket(1, reinterpret_cast<const uint8_t*>("\x80\xc9\x00\x01\x00\x00\x00\x01"), 8),
            kDataConfErr)
      << "a closed slot drops packets";
}

TEST_F(AuxDownStreamTest, NotificationsReachTheCallbackUntilTheClose) {
  Open();
  // The id needs more than 32 bits, so a path that cut it to 32 would deliver 0x23456789 and fail.
  stream_.NotifyUserDefinedStreamId(0x123456789ull);
  stream_.NotifyJBFull(3);
  // The codec type is stored without a message, so three notifications leave two entries in
  // g_msgs.
  stream_.NotifyUserCodecType(2);
  EXPECT_EQ(stream_.CodecType(), 2u);
  EXPECT_EQ(stream_.UserStreamId(), 0x123456789ull);
  {
    // This scope releases the lock before the close and the next notification. RecordMsg takes the
    // same non-recursive mutex, so a message delivered on this thread while it was held would
    // deadlock.
    std::lock_guard<std::mutex> hold(g_msgLock);
    ASSERT_EQ(g_msgs.size(), 2u);
    EXPECT_EQ(g_msgs[0].id, MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED);
    EXPECT_EQ(g_msgs[0].value, 0x123456789ull);
    EXPECT_EQ(g_msgs[1].id, MEDIA_DOWNSTREAM_MSG_JB_FULL);
    EXPECT_EQ(g_msgs[1].value, 3u);
  }
  stream_.CloseDownStreamTrox();
  stream_.NotifyJBFull(4);
  std::lock_guard<std::mutex> hold(g_msgLock);
  EXPECT_EQ(g_msgs.size(), 2u) << "no callback after the close";
}

TEST_F(AuxDownStreamTest, TracksNobodyTakesAreFreedWhole) {
  // Without an application callback the event block and the track copy it
  // carries are both freed (the leak check of the test run sees either).
  MEDIA_SetCallback(nullptr, 0);
  Open();
  // Three requests stay below the twenty that are reported singly, so each one produces a track
  // with nobody to take it.
  for (int i = 0; i < 3; ++i) stream_.NotifySendIdrRequest(4);
  EXPECT_TRUE(events_.Events().empty());
}

TEST_F(AuxDownStreamTest, OpenWithoutAReceiveConnectionFails) {
  // The aux half opens without a connection, but the network half and the bandwidth update refuse.
  CRTCAuxDownStream orphan(nullptr);
  ASSERT_EQ(orphan.OpenDownStreamAux(Desc(0x10, 640, 360)), 0);
  EXPECT_EQ(orphan.OpenDownStreamTrox(Params()), kDataConfErr);
  EXPECT_FALSE(orphan.IsStarted());
  EXPECT_EQ(orphan.UpdateMaxRecvBandwidth(1000, 2000), kDataConfErr);
  // The fixture's stream has not been opened here, yet the update succeeds: it needs the receive
  // connection, not an open stream.
  EXPECT_EQ(stream_.UpdateMaxRecvBandwidth(1000, 2000), kDataConfOk);
}

// A message callback that waits for another thread's message and then
// closes the stream from inside itself: the other thread's message is not
// held up by the first, and the close does not wait for itself.
struct CloseInside {
  CRTCAuxDownStream* stream = nullptr;
  std::thread::id closer;
  std::atomic<int> otherMessages{0};
  // A plain bool is enough, because it is written inside the callback on the test's thread and
  // read on that same thread after NotifyJBFull returns.
  bool otherReturned = false;
  std::thread other;  // joined once the first message returned
};
CloseInside g_closeInside;

void CloseInsideMsg(uint64_t, uint32_t msgId, void*) {
  CloseInside& c = g_closeInside;
  // Any message other than the first thread's buffer-full one is counted and returns at once.
  // Without this the second thread's message would enter the waiting branch too and start a thread
  // of its own.
  if (std::this_thread::get_id() != c.closer || msgId != MEDIA_DOWNSTREAM_MSG_JB_FULL) {
    ++c.otherMessages;
    return;
  }
  // The latch is shared because the wait can time out: the second thread may then count down after
  // this function has returned.
  auto returned = std::make_shared<rtc_testing::Latch>(1);
  CRTCAuxDownStream* stream = c.stream;
  c.other = std::thread([stream, returned] {
    stream->NotifyUserDefinedStreamId(0x42);
    returned->CountDown();
  });
  // The wait is bounded and the join is left to the test. If the stream held a lock across the
  // callback, the second thread would stay blocked until this function returned, and joining here
  // would hang instead of recording false.
  c.otherReturned = returned->Wait(rtc_testing::kPatienceMs);
  // This callback is still running on the closing thread, so a close that waited for it to finish
  // would wait for itself.
  c.stream->CloseDownStreamTrox();
}

TEST_F(AuxDownStreamTest, SessionThatClosesFromItsMessageCallbackDoesNotHang) {
  ASSERT_EQ(stream_.OpenDownStreamAux(Desc(0x10, 1280, 720)), 0);
  AuxDownStreamParams params = Params();
  params.msgCallback = CloseInsideMsg;
  ASSERT_EQ(stream_.OpenDownStreamTrox(params), 0);
  g_closeInside.stream = &stream_;
  g_closeInside.closer = std::this_thread::get_id();
  stream_.NotifyJBFull(3);
  // The thread exists only if the callback took its waiting branch, and join on a thread that was
  // never started throws. Left joinable, the global would end the process when it is destroyed.
  if (g_closeInside.other.joinable()) g_closeInside.other.join();
  EXPECT_TRUE(g_closeInside.otherReturned) << "another thread's message waited for the callback in progress";
  EXPECT_GE(g_closeInside.otherMessages.load(), 1) << "the other thread's message reached the callback";
  EXPECT_FALSE(stream_.IsStarted());
}

}  // namespace
}  // namespace rtc_aux_downstream_test

namespace rtc_aux_downstream_test {
namespace {

int32_t DecoderStatistics(OXE_V_HANDLE, uint32_t, OxeDecChrStatistics* record) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
  const uint32_t width = 1280, height = 720;
  const float frameRate = 14.6f;
  const uint64_t littleFreezes = 7, longFreezeTime = 900;
  memcpy(bytes + 8, &width, 4);
  memcpy(bytes + 12, &height, 4);
  memcpy(bytes + 16, &frameRate, 4);
  memcpy(bytes + 80, &littleFreezes, 8);
  memcpy(bytes + 120, &longFreezeTime, 8);
  return 0;
}

// Counts the tracking lines and leaves the newest in last, which stays untouched when there are
// none.
size_t DecDotLines(const std::vector<aux_testing::AuxEvent>& events, std::string* last) {
  size_t lines = 0;
  for (const aux_testing::AuxEvent& e : events) {
    if (e.subCode == 5 && e.value1 == kAuxEventDecDotData) {
      ++lines;
      *last = std::string(e.data.begin(), e.data.end());
    }
  }
  return lines;
}

// Splits a bracketed list of quoted values, so ["12","-"] gives 12 and -. Trailing zero bytes go
// first, since otherwise the closing bracket would not be the last character.
std::vector<std::string> Columns(std::string line) {
  while (!line.empty() && line.back() == '\0') line.pop_back();
  std::vector<std::string> columns;
  // Anything shorter than two characters has no pair of brackets, and size() - 2 would wrap round
  // to a huge length.
  if (line.size() < 2) return columns;
  line = line.substr(1, line.size() - 2);  // the brackets
  size_t at = 0;
  while (at < line.size()) {
    const size_t open = line.find('"', at);
    const size_t close = line.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) break;
    columns.push_back(line.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return columns;
}

class AuxDownStreamQosTest : public AuxDownStreamTest {
 protected:
  AuxDownStreamQosTest() {
    // The engine table is copied and one entry replaced, so the other calls keep their default
    // behaviour and the default table is not changed.
    engine_ = *OxeVideoDefaultEngine();
    engine_.Decoder_GetStatistics = DecoderStatistics;
    OxeVideoSetEngineForTesting(&engine_);
    g_qosDecDotInterval = kQosDecDotIntervalDefault;
  }
  ~AuxDownStreamQosTest() override {
    // engine_ is destroyed before the base destructor runs, so the stream is closed and the engine
    // pointer reset here, while the table still exists.
    if (stream_.IsStarted()) stream_.CloseDownStreamTrox();
    OxeVideoSetEngineForTesting(nullptr);
    g_qosDecDotInterval = kQosDecDotIntervalDefault;
  }
  OxeVideoEngineApi engine_{};
};

TEST_F(AuxDownStreamQosTest, TrackingLineEveryIntervalAndTheQueryWithoutLines) {
  Open();
  stream_.StartQosTimer();
  std::string line;
  // The timer ticks once a second and a line comes with every fifth tick: none by 4000 ms, one at
  // 5000, the second at 10000.
  Advance(4000);
  EXPECT_EQ(DecDotLines(events_.Events(), &line), 0u);
  Advance(1000);
  EXPECT_EQ(DecDotLines(events_.Events(), &line), 1u) << "after the fifth tick";
  Advance(5000);
  EXPECT_EQ(DecDotLines(events_.Events(), &line), 2u);

  const std::vector<std::string> columns = Columns(line);
  ASSERT_EQ(columns.size(), kAuxDecDotColumns) << line;
  // Column numbers count from 1 and the vector from 0, hence c - 1 here and index 62 for column
  // 63.
  for (size_t c = 52; c <= 59; ++c) EXPECT_EQ(columns[c - 1], "-") << "column " << c;
  EXPECT_EQ(columns[7], "1280") << "column 8: the decoded width";
  EXPECT_EQ(columns[62], "14.00") << "column 63: the decoded frame rate as an integer";

  stream_.SetDotFeq(0);
  // At the earlier interval these 10 seconds would have added two lines.
  Advance(10000);
  EXPECT_EQ(DecDotLines(events_.Events(), &line), 2u) << "interval 0: no more lines";
  AuxCodecQosInfo info{};
  stream_.GetDecoderQosInfo(&info);
  EXPECT_EQ(info.userNo, kUserNo);
  EXPECT_EQ(info.width, 1280u) << "the query still answers";
  EXPECT_EQ(info.height, 720u);
  EXPECT_EQ(info.frameRate, 14u);
}

TEST_F(AuxDownStreamQosTest, RecordTakesItsFieldsByPosition) {
  Open();
  DownStreamChrStatistics record;
  // The 0xEE fill separates fields that were written from those left alone: an untouched 32-bit
  // field reads 0xEEEEEEEE.
  memset(record.bytes, 0xEE, sizeof(record.bytes));
  stream_.GetStreamChrStatistics(&record);
  EXPECT_EQ(record.At<uint32_t>(kDscSsrc), 0xEEEEEEEEu) << "ssrc is never written";
  EXPECT_EQ(record.At<uint32_t>(16), 1280u);
  EXPECT_EQ(record.At<uint32_t>(kDscActualWidth), 1280u);
  EXPECT_EQ(record.At<uint32_t>(kDscActualHeight), 720u);
  EXPECT_EQ(record.At<uint64_t>(kDscLittleFreezeCnt), 7u);
  EXPECT_EQ(record.At<uint64_t>(kDscLongFreezeTime), 900u);
  EXPECT_EQ(record.At<uint16_t>(kDscDecFrameRate), 14u);
  EXPECT_EQ(record.At<uint32_t>(kDscCodec), 1u) << "the network stream decodes H.264";
  float dec20 = 0;
  memcpy(&dec20, record.bytes + 492, 4);
  // Zero is a written value here, because the fill pattern read as a float is not 0.
  EXPECT_EQ(dec20, 0.0f);

  stream_.CloseDownStreamTrox();
  memset(record.bytes, 0xEE, sizeof(record.bytes));
  stream_.GetStreamChrStatistics(&record);
  EXPECT_EQ(record.At<uint32_t>(kDscActualWidth), 0xEEEEEEEEu) << "without a decoder the record is left";
}

TEST_F(AuxDownStreamQosTest, QosCodecTypeFollowsShareTypeUntilTheSenderReports) {
  Open();  // a type-1 share
  AuxCodecQosInfo info{};
  stream_.GetDecoderQosInfo(&info);
  EXPECT_EQ(info.codecType, 4u) << "type 1 before the sender's report";
  stream_.NotifyUserCodecType(1);
  stream_.GetDecoderQosInfo(&info);
  EXPECT_EQ(info.codecType, 3u) << "H.264 reported";
  struct Case {
    // Codec 1 gives 3 whatever the share type. With codec 0 or 2 the share type decides: type 1
    // gives 4 and type 2 gives 5, while type 0 gives 3 for codec 0 and 4 for codec 2. Type 9 with
    // codec 2 gives 5, as type 2 does.
    uint32_t shareType, codec, expected;
  } const cases[] = {{0, 0, 3}, {0, 2, 4}, {3, 1, 3}, {1, 0, 4}, {1, 2, 4},
                     {2, 0, 5}, {2, 1, 3}, {2, 2, 5}, {9, 2, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(AuxDecoderQosCodecType(c.shareType, c.codec), c.expected) << c.shareType << "/" << c.codec;
  }
}

}  // namespace
}  // namespace rtc_aux_downstream_test

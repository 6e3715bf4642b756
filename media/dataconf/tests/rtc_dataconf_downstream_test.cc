// The data-conference down stream on virtual time: the weak-network audio
// deduction of its bandwidth reports, the key-frame count watch of the
// first 30 seconds, TMMBR requests and receiver RTCP through the
// application's send function, the expected-frame-rate time-out message and
// the callbacks cleared by a close.
#include "media/dataconf/rtc_dataconf_downstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/dataconf/testing/dataconf_stream_params.h"
#include "media/session/rtc_media_interface.h"
#include "media/testing/media_test_support.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace rtc_dataconf_downstream_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::LogCapture;

constexpr uint32_t kUserId = 77;
// The SSRC the peer's packets carry. Open() builds an RTP packet with it, and the TMMBN of the
// TMMBR test has to name the same value.
constexpr uint32_t kRemoteSsrc = 0xABCD;

// Virtual time: the timer wheel reads it, message stamps record it.
platform::os::ManualClock g_clock;
uint64_t VirtualMs() { return static_cast<uint64_t>(g_clock.NowMs()); }

struct Msg {
  uint32_t userId;
  uint32_t id;
  uint64_t atMs;
  uint32_t value;  // the word, or the tmmbr of a bit-rate report
  uint16_t mark;   // first field of a bit-rate report
};
struct Sent {
  uint64_t userValue;
  uint32_t kind;
  std::vector<uint8_t> bytes;
  uint64_t atMs;
};
// Held while the two recorders append to g_msgs and g_sent, since callbacks may come from a thread
// other than the test's.
std::mutex g_lock;
std::vector<Msg> g_msgs;
std::vector<Sent> g_sent;
// What RecordSend hands back to the stream. The fixture's constructor puts it back to 0, so a
// failure code set by one test does not reach the next.
int32_t g_sendResult = 0;
// Audio bit rate the stream sees through Audio(). The fixture does not reset it, so a test whose
// outcome depends on the deduction sets it itself.
uint32_t g_audioKbps = 0;
uint32_t Audio() { return g_audioKbps; }

// Copies what it needs out of value during the call and keeps no pointer. A bit-rate report is
// read as a 16-bit mark at offset 0 and a 32-bit tmmbr at offset 4; for any other message the
// first four bytes are taken, so value must point to at least that many.
void RecordMsg(uint32_t userId, uint32_t msgId, void* value) {
  Msg msg{userId, msgId, VirtualMs(), 0, 0};
  const uint8_t* bytes = static_cast<const uint8_t*>(value);
  if (msgId == MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT) {
    memcpy(&msg.mark, bytes, sizeof(msg.mark));
    memcpy(&msg.value, bytes + 4, sizeof(msg.value));
  } else {
    memcpy(&msg.value, bytes, sizeof(msg.value));
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_msgs.push_back(msg);
}

// Stores a copy of the packet, so a test can look into it after the send has returned. A packet is
// recorded even when g_sendResult makes the call report a failure.
int32_t RecordSend(uint64_t userValue, uint32_t kind, const uint8_t* data, uint32_t length, uint32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_sent.push_back({userValue, kind, std::vector<uint8_t>(data, data + length), VirtualMs()});
  return g_sendResult;
}

// Returns copies in order of arrival, so the caller needs no lock and back() is the latest
// message. The result is empty when none came, and back() must not be called then.
std::vector<Msg> MsgsOf(uint32_t msgId) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<Msg> found;
  for (const Msg& m : g_msgs) {
    if (m.id == msgId) found.push_back(m);
  }
  return found;
}

std::vector<uint64_t> TimesOf(uint32_t msgId) {
  std::vector<uint64_t> times;
  for (const Msg& m : MsgsOf(msgId)) times.push_back(m.atMs);
  return times;
}

// Expected time stamps: Every(0, 200, 11) is 0, 200, 400 and so on up to 2000.
std::vector<uint64_t> Every(uint64_t first, uint64_t step, size_t count) {
  std::vector<uint64_t> times;
  for (size_t i = 0; i < count; ++i) times.push_back(first + step * i);
  return times;
}

DataConfDownStreamParams Params() { return aux_testing::DataConfDownParams(0x7000, RecordSend, 0x55); }

// Holds one down stream whose timers run on a wheel that the tests turn by hand through Advance().
// A test calls Make() for a stream that is not open, or Open() for one that has also received a
// first packet.
class DataConfDownStreamTest : public AuxManagerTest {
 protected:
  DataConfDownStreamTest() : wheel_(&g_clock), connection_(nullptr) {
    // Back to zero for each test, so the times a test expects can be written as absolute values.
    g_clock.SetUs(0);
    g_sendResult = 0;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_msgs.clear();
      g_sent.clear();
    }
    wheel_.MarkStarted();
    CMediaAux::SetAudioBitrateSourceForTesting(Audio);
    // Process-wide: a video call that ran before in this process on a weak
    // network may have left it set, which turns the deduction off here.
    SetVideoTmmbrAudioDeducted(0);
  }
  // The stream is closed and deleted here, in the body, because it points to wheel_ and
  // connection_, which are destroyed after the body ends. The audio source and the deducted flag
  // are process-wide and are put back for whatever test runs next.
  ~DataConfDownStreamTest() override {
    if (stream_ != nullptr && stream_->IsStarted()) stream_->CloseTROXDownStream();
    delete stream_;
    CMediaAux::SetAudioBitrateSourceForTesting(nullptr);
    SetVideoTmmbrAudioDeducted(0);
    FreeEventData();
  }
  // Made after the configuration items a test sets.
  void Make() {
    // Overwrites stream_ without deleting it: a test that makes several streams deletes the former
    // one first.
    stream_ = new CRTCDataConfDownStream();
    // Set before any open, so that the timers an open starts already run on virtual time.
    stream_->SetTimerWheelForTesting(&wheel_);
    stream_->SetRecvConnection(&connection_);
    stream_->SetMsgCallback(kUserId, RecordMsg);
  }
  void Open() {
    Make();
    ASSERT_EQ(stream_->OpenTROXDownStream(Params()), 0);
    uint8_t rtp[20] = {0x80, 106};
    // Bytes 8 to 11 of an RTP header are the SSRC in network order, here 00 00 AB CD, which is
    // kRemoteSsrc. The stream learns its remote SSRC from this packet.
    rtp[10] = 0xAB;
    rtp[11] = 0xCD;
    EXPECT_EQ(stream_->RecvPacket(0, rtp, sizeof(rtp)), 0);
    ASSERT_EQ(stream_->RemoteSsrc(), kRemoteSsrc);
  }
  // Moves in whole wheel steps, so an ms that is not a multiple of kStepMs is rounded up. The
  // clock moves before the tick, so a message sent by a timer is stamped with the time at which
  // that timer fell due.
  void Advance(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += RelTimerWheel::kStepMs) {
      g_clock.AdvanceMs(RelTimerWheel::kStepMs);
      wheel_.Tick(1);
    }
  }
  // Track records carry copies the application frees.
  void FreeEventData() {
    for (const aux_testing::AuxEvent& e : events_.Events()) {
      if (e.subCode == kAuxSubCommonTrack) free(e.At<void*>(8));
    }
    // Without the clear, a second call, such as the destructor's after a test's own, would free
    // the same pointers again.
    events_.Clear();
  }
  // The key-frame tracks reported, as {mark, reason, third word, count}.
  std::vector<std::vector<uint32_t>> IdrTracks() {
    // Reads through the pointers in the events, so it has to run before FreeEventData().
    std::vector<std::vector<uint32_t>> tracks;
    for (const aux_testing::AuxEvent& e : events_.Events()) {
      void* data = e.At<void*>(8);
      if (e.subCode == kAuxSubCommonTrack && e.At<int32_t>(0) == 0 && data != nullptr) {
        uint32_t words[4] = {};
        memcpy(words, data, sizeof(words));
        tracks.push_back({words[0], words[1], words[2], words[3]});
      }
    }
    return tracks;
  }

  RelTimerWheel wheel_;
  CRTCDataTroxRecvConnection connection_;
  CRTCDataConfDownStream* stream_ = nullptr;
};

TEST_F(DataConfDownStreamTest, BitrateReportDeductsAudioOnlyOnAWeakNetworkThatGotWorse) {
  g_audioKbps = 100;
  BweChangeInfo weak;
  weak.netState = 2;
  weak.maxBw = 1000;
  BweChangeInfo mild = weak;
  mild.netState = 1;
  BweChangeInfo lowMax = weak;
  lowMax.maxBw = 400;
  struct Case {
    const char* name;
    const BweChangeInfo* state;
    uint32_t previous, tmmbr, reported;
  } const cases[] = {
      {"weak, falling", &weak, 900, 500, 400},
      {"audio + 256 just below", &weak, 900, 357, 257},
      {"audio + 256 not below", &weak, 900, 356, 356},
      {"not below the previous", &weak, 300, 500, 500},
      {"state 1", &mild, 900, 500, 500},
      {"80 % of the maximum not above", &lowMax, 900, 320, 320},
  };
  Make();
  for (const Case& c : cases) {
    // The first report only sets the estimate the second is compared with. With audio at 100, the
    // row 900 then 500 is a fall, and 100 + 256 = 356 is below 500, so 500 - 100 = 400 is
    // reported, while 500 is what LastTmmbr() keeps. Both calls produce a message, hence back()
    // below.
    stream_->ReportLocalTmmbr(c.state, c.previous);
    stream_->ReportLocalTmmbr(c.state, c.tmmbr);
    const std::vector<Msg> reports = MsgsOf(MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().value, c.reported) << c.name;
    EXPECT_EQ(reports.back().mark, kDataConfTrackMark) << c.name;
    EXPECT_EQ(reports.back().userId, kUserId) << c.name;
    EXPECT_EQ(stream_->LastTmmbr(), c.tmmbr) << c.name << ": the estimate as given is remembered";
  }
  EXPECT_TRUE(g_sent.empty()) << "a report asks the application, it sends no request itself";

  LogCapture log;
  // With no network state there is nothing to judge the network by: the estimate is reported
  // undeducted, and it is still remembered.
  stream_->ReportLocalTmmbr(nullptr, 700);
  EXPECT_TRUE(log.Contains("recvNetState == nullptr!"));
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT).back().value, 700u);
  EXPECT_EQ(stream_->LastTmmbr(), 700u);
}

TEST_F(DataConfDownStreamTest, ConfigurationItemTurnsTheDeductionOff) {
  // Set before Make(), as the item has to be in place when the stream is constructed. The same
  // figures without it give 400 in the test above.
  SetItem(kMediaAuxCfgNoAudioDeduction, 1);
  g_audioKbps = 100;
  Make();
  BweChangeInfo weak;
  weak.netState = 2;
  weak.maxBw = 1000;
  stream_->ReportLocalTmmbr(&weak, 900);
  stream_->ReportLocalTmmbr(&weak, 500);
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT).back().value, 500u);
}

TEST_F(DataConfDownStreamTest, MoreThanFiveKeyFrameRequestsWithinThirtySecondsTellTheConference) {
  for (uint32_t requests : {5u, 6u}) {
    SCOPED_TRACE(requests);
    Open();
    stream_->StopFirstFrameTimer();  // as the first decoded frame does
    // The reasons alternate 1, 2, 1 and so on, so the first track carries reason 1 and count 1, as
    // checked below.
    for (uint32_t i = 0; i < requests; ++i) stream_->NotifySendIdrRequest(i % 2 + 1);
    // One step short of the limit: 29990 + 10 is exactly 30 s after the open. The clock is not set
    // back between the two passes, so the times count from each open.
    Advance(29990);
    EXPECT_EQ(events_.Count(kAuxSubIFrameCountTimeout), 0u) << "not before 30 s";
    Advance(10);
    EXPECT_EQ(events_.Count(kAuxSubIFrameCountTimeout), requests > 5 ? 1u : 0u);
    Advance(30000);
    EXPECT_EQ(events_.Count(kAuxSubIFrameCountTimeout), requests > 5 ? 1u : 0u) << "once per open";
    const auto tracks = IdrTracks();
    ASSERT_EQ(tracks.size(), requests);
    EXPECT_EQ(tracks[0], (std::vector<uint32_t>{kDataConfTrackMark, 1, 0, 1})) << "marked as the data conference";
    // The second pass needs a new stream and an empty event list, or the first pass's tracks would
    // be counted again.
    stream_->CloseTROXDownStream();
    delete stream_;
    stream_ = nullptr;
    FreeEventData();
  }
}

TEST_F(DataConfDownStreamTest, TmmbrGoesThroughTheSendFunctionUntilItsTmmbn) {
  Open();
  stream_->SendApplicationTmmbr(800);
  // The last resend is due at 2000 ms; the further 2000 ms show that the series ends by itself.
  Advance(4000);
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT), Every(0, 200, 11)) << "the first send and 10 resends";
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_sent.size(), 11u);
    const Sent& first = g_sent[0];
    EXPECT_EQ(first.userValue, 0x55u);
    EXPECT_EQ(first.kind, 1u) << "RTCP";
    ASSERT_GE(first.bytes.size(), 20u);
    // A compound whose blocks walk to its end, one of them a TMMBR (205,
    // FMT 3): no SRTCP trailer.
    size_t at = 0;
    bool tmmbr = false;
    // An RTCP length field counts 32-bit words less one, so a block with length 4 takes 4 * (1 +
    // 4) = 20 bytes. Extra bytes after the last block would keep the walk from ending exactly at
    // the packet's size.
    while (at + 4 <= first.bytes.size()) {
      tmmbr = tmmbr || (first.bytes[at + 1] == 205 && (first.bytes[at] & 0x1F) == 3);
      at += 4 * (1 + ((static_cast<size_t>(first.bytes[at + 2]) << 8) | first.bytes[at + 3]));
    }
    EXPECT_EQ(at, first.bytes.size());
    EXPECT_TRUE(tmmbr);
  }
  // A new application request starts a fresh series; its TMMBN ends it.
  stream_->SendApplicationTmmbr(900);
  RtcpTmmbrFeedback tmmbn{};
  tmmbn.rtcpTMMBNNum = 1;
  // Names the SSRC learned in Open() and the bandwidth just requested. The request for 900 is the
  // 12th send; were the series still running, 1000 ms at 200 ms each would add five more.
  tmmbn.stTmmbn[0] = {kRemoteSsrc, 900};
  stream_->HandleTMMBNPacket(tmmbn);
  Advance(1000);
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT).size(), 12u);

  LogCapture log;
  // Set only now, so that the sends counted above all succeeded.
  g_sendResult = -3;
  stream_->SendAssignedTmmbr(700, 0);
  EXPECT_TRUE(log.Contains("err>m_pfnSendPktCb err: -3"));
}

TEST_F(DataConfDownStreamTest, EleventhExpectedFrameRateReportsTheTimeOut) {
  Open();
  stream_->SendApplicationExpectFrameRate(15);
  // Runs 1000 ms past the expected time-out, so a second report on a later 500 ms period would
  // show up in the count.
  Advance(6000);
  const std::vector<Msg> timeouts = MsgsOf(MEDIA_DOWNSTREAM_MSG_EXPECT_FRAME_RATE_TIMEOUT);
  ASSERT_EQ(timeouts.size(), 1u);
  EXPECT_EQ(timeouts[0].value, 15u);
  EXPECT_EQ(timeouts[0].atMs, 5000u) << "the 11th send, 10 x 500 ms after the first";
}

TEST_F(DataConfDownStreamTest, ReceiverRtcpAndMessagesStopWithTheClose) {
  Open();
  // An RTCP receiver report (type 201) without report blocks: length 1 means two words, the header
  // and the sender's SSRC 9.
  const uint8_t rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 9};
  stream_->DataRtcpSendProc(0, 0, 1, rr, sizeof(rr), 0);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].kind, 1u);
    EXPECT_EQ(g_sent[0].bytes, std::vector<uint8_t>(rr, rr + sizeof(rr))) << "as built, no SRTCP";
  }
  stream_->UpdateJBBufferUsedLevel(2);
  stream_->NotifyJBFull(4);
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_JB_USED_LEVEL).size(), 1u);
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_JB_FULL).back().value, 4u);

  EXPECT_EQ(stream_->CloseTROXDownStream(), 0);
  // Started after the close, so the two lines looked for below come from the calls made on the
  // closed stream.
  LogCapture log;
  stream_->NotifyJBFull(5);
  stream_->DataRtcpSendProc(0, 0, 1, rr, sizeof(rr), 0);
  EXPECT_TRUE(log.Contains("m_pfnMsgCallback is nullptr"));
  EXPECT_TRUE(log.Contains("m_pfnSendPktCb is nullptr"));
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_JB_FULL).size(), 1u);
  EXPECT_EQ(g_sent.size(), 1u);
  uint32_t ms = 0;
  EXPECT_EQ(stream_->GetDecodeFrameTimeTaken(&ms), -1) << "no glue after the close";

  // A message callback can be registered on a closed stream and works without a new open.
  stream_->SetMsgCallback(kUserId, RecordMsg);
  stream_->NotifyJBFull(6);
  EXPECT_EQ(MsgsOf(MEDIA_DOWNSTREAM_MSG_JB_FULL).size(), 2u) << "registered again";
}

TEST_F(DataConfDownStreamTest, StreamDeletedWhileOpenClosesItsNetworkHalf) {
  Open();
  stream_->SendApplicationTmmbr(800);
  // Deleted without a close while a resend is pending. The wheel outlives the stream, so a timer
  // left on it would fire during the Advance() below. Clearing the pointer keeps the destructor
  // from deleting the stream twice.
  delete stream_;
  stream_ = nullptr;
  Advance(1000);
  EXPECT_EQ(TimesOf(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT).size(), 1u) << "no resend reaches a deleted stream";
}

// An application whose callback, on one thread, waits for another thread's
// RTCP or message and then closes the stream: the other thread's call is not
// held up by the first, and the close from inside the callback does not wait
// for itself.
struct Reentry {
  CRTCDataConfDownStream* stream = nullptr;
  // The thread that runs the test. A callback arriving on any other thread is only counted.
  std::thread::id closer;
  std::atomic<int> otherCalls{0};
  bool otherReturned = false;
  // Touched on the closer's thread alone: ReentrySend compares the thread first, and the short
  // circuit keeps other threads from reading it.
  bool closed = false;
  // Joined after the callback returned: a thread held up by a lock the
  // callback's caller holds can only finish then.
  std::thread other;
};
Reentry g_reentry;

// Runs inside the application's callback. It starts other on a second thread, waits for that call
// to come back, then clears the callbacks and closes the stream while its own caller is still
// inside it. The wait is bounded, so a blocked thread shows up as otherReturned false and not as a
// hang.
void OtherThreadThenClose(void (*other)(CRTCDataConfDownStream*)) {
  // Shared with the thread because the wait may time out and this function return before the
  // thread counts down.
  auto returned = std::make_shared<rtc_testing::Latch>(1);
  CRTCDataConfDownStream* stream = g_reentry.stream;
  g_reentry.other = std::thread([other, stream, returned] {
    other(stream);
    returned->CountDown();
  });
  g_reentry.otherReturned = returned->Wait(rtc_testing::kPatienceMs);
  g_reentry.stream->ClearDownStreamCallback();
  g_reentry.stream->CloseTROXDownStream();
  g_reentry.closed = true;
}

int32_t ReentrySend(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  // Once closed is set, a further send on the closer's thread is only counted. Starting a second
  // helper would assign to a std::thread that is still joinable, which terminates the program.
  if (std::this_thread::get_id() != g_reentry.closer || g_reentry.closed) {
    ++g_reentry.otherCalls;
    return 0;
  }
  OtherThreadThenClose([](CRTCDataConfDownStream* stream) {
    const uint8_t rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 9};
    stream->DataRtcpSendProc(0, 0, 1, rr, sizeof(rr), 0);
  });
  return 0;
}

void ReentryMsg(uint32_t, uint32_t msgId, void*) {
  // Only the buffer-full message starts the scenario; the helper thread uses the buffer-level
  // message, which is counted here.
  if (std::this_thread::get_id() != g_reentry.closer || msgId != MEDIA_DOWNSTREAM_MSG_JB_FULL) {
    ++g_reentry.otherCalls;
    return;
  }
  OtherThreadThenClose([](CRTCDataConfDownStream* stream) { stream->UpdateJBBufferUsedLevel(3); });
}

TEST_F(DataConfDownStreamTest, ApplicationThatClosesFromItsOwnCallbackDoesNotHang) {
  struct Case {
    const char* name;
    void (*start)(CRTCDataConfDownStream*);
  } cases[] = {
      {"send function", [](CRTCDataConfDownStream* stream) {
         const uint8_t rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 9};
         stream->DataRtcpSendProc(0, 0, 1, rr, sizeof(rr), 0);
       }},
      {"message callback", [](CRTCDataConfDownStream* stream) { stream->NotifyJBFull(4); }},
  };
  for (const Case& c : cases) {
    if (stream_ != nullptr && stream_->IsStarted()) stream_->CloseTROXDownStream();
    delete stream_;
    stream_ = nullptr;
    Make();
    // Opened directly and not through Open(), whose parameters install RecordSend.
    ASSERT_EQ(stream_->OpenTROXDownStream(aux_testing::DataConfDownParams(0x7000, ReentrySend, 0x55)), 0);
    stream_->SetMsgCallback(kUserId, ReentryMsg);
    g_reentry.stream = stream_;
    g_reentry.closer = std::this_thread::get_id();
    g_reentry.otherCalls = 0;
    g_reentry.otherReturned = false;
    g_reentry.closed = false;
    c.start(stream_);
    // Joined before the counters are judged and before the next pass deletes the stream the thread
    // is using. It is not joinable if the callback never ran, and the checks below then fail.
    if (g_reentry.other.joinable()) g_reentry.other.join();
    EXPECT_TRUE(g_reentry.otherReturned) << c.name << ": another thread's call waited for the callback in progress";
    EXPECT_GE(g_reentry.otherCalls.load(), 1) << c.name << ": the other thread's call reached the application";
    EXPECT_TRUE(g_reentry.closed) << c.name;
  }
}

}  // namespace
}  // namespace rtc_dataconf_downstream_test

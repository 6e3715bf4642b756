// Received audio: the receive and active-speaker threads of an open stream,
// the active-speaker batches and their report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"

// Feeds packet records straight into the receive hook on the calling thread, so the batch tests
// need neither an open stream nor a network.
class CRTCAudioTestPeer {
 public:
  static void Fill(CRTCAudio* audio, const std::vector<OXE_Packet>& records) {
    for (const OXE_Packet& record : records) {
      // The hook takes a pointer to a writable record, so it gets a local copy and the caller's
      // vector stays as it was built.
      OXE_Packet copy = record;
      CRTCAudio::RecvPacketHook(audio, 0, &copy);
    }
  }
};

namespace rtc_audio_recv_test {
namespace {

using media_testing::FakeStreams;
using media_testing::WaitFor;

constexpr uint32_t kSessionId = 5151;

// With the threads running, reports arrive on one thread while the test reads on another, so both
// vectors are touched under the lock. They grow together: entry i of lengths belongs to entry i of
// seen.
struct Reports {
  std::mutex lock;
  std::vector<MEDIA_SPOKESMAN_REPORT> seen;
  std::vector<uint32_t> lengths;
};
Reports g_reports;

// Keeps active-speaker events and answers 0 to the others as well. The record is copied out, so
// nothing here relies on the data pointer after the call returns.
int32_t RecordEvent(uint32_t eventId, uint32_t, void* data, uint32_t length) {
  if (eventId == MEDIA_EVENT_AUDIO_ACTIVE_SPEAKER) {
    std::lock_guard<std::mutex> hold(g_reports.lock);
    MEDIA_SPOKESMAN_REPORT report;
    memcpy(&report, data, sizeof(report));
    g_reports.seen.push_back(report);
    g_reports.lengths.push_back(length);
  }
  return 0;
}

size_t ReportCount() {
  std::lock_guard<std::mutex> hold(g_reports.lock);
  return g_reports.seen.size();
}

// Needs at least one recorded report, since back() on an empty vector is undefined. Cycle() meets
// this because a cycle sends a report even when no batch is complete.
MEDIA_SPOKESMAN_REPORT LastReport() {
  std::lock_guard<std::mutex> hold(g_reports.lock);
  return g_reports.seen.back();
}

// An engine packet record as a receive stream hands it on, with what the
// network adaptation read from the RTP header extension.
OXE_Packet Sample(uint64_t user, uint8_t level, uint32_t ssrc = 100) {
  OXE_Packet record;
  // Fields the batch tests do not set stay zero instead of holding stack garbage.
  memset(&record, 0, sizeof(record));
  record.ullUserId = user;
  record.uiSsrc = ssrc;
  record.ucAudioLevel = level;
  return record;
}

// Runs the batch code without threads: Fill adds packets and Cycle computes and reports on the
// test thread. Factory, event callback and g_reports are process-wide, so SetUp starts them afresh
// and TearDown withdraws the factory.
class AudioRecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeStreams();
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    CRTCAudio::ResetProcessStateForTesting();
    // Registered after the reset, so the reset cannot undo it.
    CRTCAudio::RTCAudioSetEventCallback(RecordEvent);
    {
      std::lock_guard<std::mutex> hold(g_reports.lock);
      g_reports.seen.clear();
      g_reports.lengths.clear();
    }
    audio_ = new CRTCAudio(kSessionId);
  }
  void TearDown() override {
    // Null when a derived fixture has already released the object.
    if (audio_ != nullptr) {
      audio_->Release();
    }
    CRTCAudio::ResetProcessStateForTesting();
    RtcAudioSetStreamMgrFactory(nullptr);
  }

  // One report cycle, as the active-speaker thread runs it.
  MEDIA_SPOKESMAN_REPORT Cycle() {
    audio_->RunSpokesmanReportCycle();
    return LastReport();
  }

  CRTCAudio* audio_ = nullptr;
};

// The batch fills across separate calls: 9 packets, a cycle, then 1 more make 10. The cycle in
// between must therefore leave the unfinished batch in place, and the cycle after the report must
// not use the finished one again.
TEST_F(AudioRecvTest, TenPacketsMakeABatchAndNineDoNot) {
  std::vector<OXE_Packet> nine(9, Sample(7, 0));
  CRTCAudioTestPeer::Fill(audio_, nine);
  MEDIA_SPOKESMAN_REPORT report = Cycle();
  EXPECT_EQ(report.userCount, 0) << "nine packets are no batch yet";
  EXPECT_EQ(g_reports.lengths.back(), 296u) << "the report record is 296 bytes";

  CRTCAudioTestPeer::Fill(audio_, {Sample(7, 0)});
  report = Cycle();
  ASSERT_EQ(report.userCount, 1) << "the tenth packet completes a batch";
  EXPECT_EQ(report.entries[0].userNo, 7u);
  EXPECT_EQ(report.entries[0].energy, 100);
  EXPECT_EQ(report.totalEnergy, 100);

  report = Cycle();
  EXPECT_EQ(report.userCount, 0) << "a cycle without a new batch reports nobody";
}

TEST_F(AudioRecvTest, EnergyFollowsTheWeightedLevel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> levels;
    uint8_t energy;
  };
  // The expected values follow 100 * (60 - level) / 60 with a floor of 0: level 30 gives 50, level
  // 127 gives 0. In the last case the plain mean would be 20 and give 67; the weighted level 17.5
  // gives 70.8, rounded to 71.
  const Case cases[] = {
      {"all loudest", std::vector<uint8_t>(10, 0), 100},
      {"level 30", std::vector<uint8_t>(10, 30), 50},
      {"level 60", std::vector<uint8_t>(10, 60), 0},
      {"silent 127", std::vector<uint8_t>(10, 127), 0},
      {"10, 20, 30 give 17.5", {10, 20, 30}, 71},
  };
  for (const Case& c : cases) {
    std::vector<OXE_Packet> batch;
    for (uint8_t level : c.levels) {
      batch.push_back(Sample(1, level));
    }
    // Other users fill the batch up to ten packets.
    while (batch.size() < kSpokesmanBatchSize) {
      // User 99 sorts behind user 1, so entry 0 is still the user under test.
      batch.push_back(Sample(99, 127));
    }
    CRTCAudioTestPeer::Fill(audio_, batch);
    const MEDIA_SPOKESMAN_REPORT report = Cycle();
    // At least one rather than exactly one, because the last case reports user 99 too.
    ASSERT_GE(report.userCount, 1) << c.name;
    EXPECT_EQ(report.entries[0].userNo, 1u) << c.name;
    EXPECT_EQ(report.entries[0].energy, c.energy) << c.name;
  }
}

// User 30 arrives first but is reported second. Its samples carry SSRCs 1, 3, 6, 8 and 10, so 10
// must win; user 5 ends on 9. The third user number needs 40 bits and would show a cut to 32 bits.
TEST_F(AudioRecvTest, UsersAreReportedInAscendingOrderWithTheirLastSsrc) {
  std::vector<OXE_Packet> batch = {
      Sample(30, 0, 1), Sample(5, 60, 2), Sample(30, 0, 3), Sample(0xFFFFFFFFFFull, 30, 4),
      Sample(5, 60, 5), Sample(30, 0, 6), Sample(5, 60, 7), Sample(30, 0, 8),
      Sample(5, 60, 9), Sample(30, 0, 10)};
  CRTCAudioTestPeer::Fill(audio_, batch);
  const MEDIA_SPOKESMAN_REPORT report = Cycle();
  ASSERT_EQ(report.userCount, 3);
  EXPECT_EQ(report.entries[0].userNo, 5u);
  EXPECT_EQ(report.entries[0].ssrc, 9u) << "the SSRC of the user's last sample";
  EXPECT_EQ(report.entries[1].userNo, 30u);
  EXPECT_EQ(report.entries[1].ssrc, 10u);
  EXPECT_EQ(report.entries[2].userNo, 0xFFFFFFFFFFull);
  EXPECT_EQ(report.entries[2].energy, 50);
  EXPECT_EQ(report.totalEnergy, 150) << "0 + 100 + 50";
  EXPECT_EQ(report.entries[3].userNo, 0u) << "entries past the count are zero";
}

// Twenty packets complete two batches before a single cycle. User 1 filled the older one and must
// not appear, neither alone nor merged with user 2.
TEST_F(AudioRecvTest, OnlyTheNewestCompleteBatchIsComputed) {
  CRTCAudioTestPeer::Fill(audio_, std::vector<OXE_Packet>(10, Sample(1, 0)));
  CRTCAudioTestPeer::Fill(audio_, std::vector<OXE_Packet>(10, Sample(2, 0)));
  const MEDIA_SPOKESMAN_REPORT report = Cycle();
  ASSERT_EQ(report.userCount, 1);
  EXPECT_EQ(report.entries[0].userNo, 2u);
}

// The accepted range is 100 to 10,000 ms: 50 is raised, 20,000 is lowered and 250 passes. Zero is
// kept as zero and not raised to 100.
TEST_F(AudioRecvTest, NotifyTimeIsClampedButZeroStays) {
  struct Case {
    uint32_t notify;
    uint32_t stored;
  };
  for (const Case& c : {Case{50, 100}, Case{20000, 10000}, Case{0, 0}, Case{250, 250}}) {
    CRTCAudio::RTCAudioSetNotifyTime(c.notify);
    EXPECT_EQ(CRTCAudio::GetSpokesmanPeriodMs(), c.stored) << c.notify;
  }
}

// Adds the running message queue to the base fixture, so open and close travel through it as
// posted messages. The handler is set before Init and withdrawn after Finish, so the queue does
// not run without it.
class AudioThreadsTest : public AudioRecvTest {
 protected:
  void SetUp() override {
    AudioRecvTest::SetUp();
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
  }
  void TearDown() override {
    // Released while the queue still runs, so that anything the release posts can be handled
    // before Finish.
    audio_->Release();
    // Keeps the base TearDown from releasing the object a second time.
    audio_ = nullptr;
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    AudioRecvTest::TearDown();
  }
  // The open call answers before the streams are open, hence the wait. The counter keeps growing
  // over several opens in one test, so it is compared with its value from before the call.
  void Open(uint32_t spokesman) {
    MEDIA_STREAM_PARAMS params = {};
    params.bEnableSpokesManReport = spokesman;
    const int before = FakeStreams().opened.load();
    ASSERT_EQ(audio_->RTCAudioOpenStream(0, &params), 0);
    ASSERT_TRUE(WaitFor([&] { return FakeStreams().opened.load() == before + 1; }));
  }
  void Close() {
    const int before = FakeStreams().closed.load();
    ASSERT_EQ(audio_->RTCAudioCloseStream(), 0);
    // The streams close before the audio queue finishes the close and marks
    // the stream closed; the mark is what callers wait for.
    ASSERT_TRUE(WaitFor([&] {
      return FakeStreams().closed.load() == before + 1 && audio_->IsStreamClosed() == 1u;
    }));
  }
};

// Counts matches in the joined list of thread names, moving on one character after each hit.
size_t NamedThreads(const char* name) {
  const std::string names = media_testing::ThreadNames();
  size_t count = 0;
  for (size_t at = names.find(name); at != std::string::npos; at = names.find(name, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(AudioThreadsTest, OpenStartsBothThreadsAndCloseJoinsThem) {
  // Kernel thread names keep 15 bytes.
  const size_t recvBefore = NamedThreads("RTCA-RecvPktPro");
  // The counts are taken before the open and later compared as differences, so threads of the same
  // name from elsewhere do not disturb the test.
  const size_t spokesBefore = NamedThreads("RTCA-MaxSpokeMa");
  Open(1);
  ASSERT_TRUE(WaitFor([&] {
    return NamedThreads("RTCA-RecvPktPro") == recvBefore + 1 &&
           NamedThreads("RTCA-MaxSpokeMa") == spokesBefore + 1;
  })) << "both threads run under their names";
  EXPECT_EQ(audio_->IsStreamClosed(), 0u);

  // Read before the wake, so that a quick receive thread cannot finish its work before the
  // starting value is known.
  const int processed = FakeStreams().processed.load();
  EXPECT_EQ(audio_->WakeRecvPktProc(), 0);
  EXPECT_TRUE(WaitFor([&] { return FakeStreams().processed.load() > processed; }))
      << "a render pull wakes the receive thread, which lets the streams process";
  EXPECT_TRUE(WaitFor([] { return ReportCount() > 0; })) << "every period sends a report";

  Close();
  EXPECT_FALSE(audio_->IsRecvPktProcThreadRunning());
  EXPECT_FALSE(audio_->IsSpokesmanThreadRunning());
  // Checked without waiting: once Close returns, the threads must already be joined and gone from
  // the list.
  EXPECT_EQ(NamedThreads("RTCA-RecvPktPro"), recvBefore) << "joined on close";
  EXPECT_EQ(NamedThreads("RTCA-MaxSpokeMa"), spokesBefore) << "joined on close";
  EXPECT_EQ(audio_->IsStreamClosed(), 1u);

  Open(1);
  EXPECT_TRUE(WaitFor([this] {
    return audio_->IsRecvPktProcThreadRunning() && audio_->IsSpokesmanThreadRunning();
  })) << "a later open starts fresh threads";
  Close();
}

TEST_F(AudioThreadsTest, PeriodZeroDoesNotSpin) {
  CRTCAudio::RTCAudioSetNotifyTime(0);
  Open(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Close has joined the thread, so the count no longer changes when it is read. The limit of 40
  // is twice the expected twenty, which leaves slack for timing, and the lower limit shows that
  // period 0 does not switch reporting off.
  Close();
  // A spinning thread would run thousands of cycles in 200 ms; a thread that
  // waits its minimum between cycles runs at most about twenty.
  EXPECT_LE(ReportCount(), 40u);
  EXPECT_GE(ReportCount(), 1u);
}

}  // namespace
}  // namespace rtc_audio_recv_test

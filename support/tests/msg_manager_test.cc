// The QARN_MSG interface over the queue registry: creating and destroying
// queues by tag, sends and every refusal code, payload copies, the fields of
// a delivered block, sequence ids, and destroying a queue from its own
// handler.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/msg/qarn_msg.h"
#include "support/tests/msg_test_support.h"

namespace {

using msg_test::Counter;
using msg_test::Gate;
using msg_test::Report;
using msg_test::ReportCapture;

// What handlers saw, for the test thread to inspect.
struct Seen {
  MsgBlock header;
  // Copied out inside the handler because the test reads it later, on its own thread, after the
  // handler has returned.
  std::vector<uint8_t> payload;
  uint32_t onWorker;
};
// Guards g_seen, which a worker thread writes and the test thread reads. All of this is global
// because a handler is a plain function that receives only the block.
std::mutex g_lock;
std::vector<Seen> g_seen;
Counter g_handled;
Gate g_release;
Counter g_entered;

// Stores the record first and raises g_handled last, so a test that has waited for n handled
// blocks finds at least n entries in g_seen.
void Recording(MsgBlock* block) {
  Seen s;
  s.header = *block;
  s.payload.assign(MsgBlockPayload(block), MsgBlockPayload(block) + block->length);
  s.onWorker = QARN_MSG_IsCurrentThread(block->recvTag);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_seen.push_back(s);
  }
  g_handled.Add();
}

// g_entered rises before the wait, which tells the test that the worker has taken the block off
// the queue and is held. The gate stays open once opened, so later blocks pass straight through
// and are recorded in order.
void Blocking(MsgBlock* block) {
  g_entered.Add();
  g_release.Wait();
  Recording(block);
}

class MsgBus : public ::testing::Test {
 protected:
  // The gate and the counters outlive a test. Without closing the gate here, a Blocking handler
  // would run through at once and nothing would pile up behind it.
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_seen.clear();
    g_handled.Reset();
    g_entered.Reset();
    g_release.Reset();
  }
  // Runs even when an assertion ended the test early. If the gate was still closed then, the
  // destroy waits for the held handler, at most until the gate's 30 second bound runs out.
  void TearDown() override {
    for (const std::string& tag : created_) QARN_MSG_Destroy(tag.c_str());
  }
  void Create(const char* tag, QARN_MSG_Handler handler, int32_t depth = 1024) {
    ASSERT_EQ(QARN_MSG_Init(tag, 10485760, depth), 0u);
    // Recorded between the two steps, so a queue whose handler registration fails is still
    // destroyed in TearDown.
    created_.push_back(tag);
    ASSERT_EQ(QARN_MSG_RegisterMIDByName(tag, 1, handler), 0u);
  }
  // The id is the whole four-byte payload, and since appMsgid is taken from the payload's first
  // word it comes back in the header too. The address of a parameter is good enough because the
  // payload is copied during the send.
  static uint32_t Send(const char* to, uint32_t appId, uint32_t recvMid = 1) {
    return QARN_MSG_AsynSend(&appId, sizeof(appId), "tester", 5, to, recvMid, 0, 0);
  }
  std::vector<std::string> created_;
};

TEST_F(MsgBus, DeliversACopyOfThePayloadWithTheHeaderFields) {
  Create("bus_a", &Blocking);
  // The first block only keeps the worker busy, so the second stays queued while its source buffer
  // is overwritten.
  uint32_t holdId = 1;
  ASSERT_EQ(Send("bus_a", holdId), 0u);
  ASSERT_TRUE(g_entered.WaitFor(1));

  uint8_t payload[10] = {0x11, 0x22, 0x33, 0x44, 5, 6, 7, 8, 9, 10};
  const uint32_t seq = QARN_MSG_GetSeqId();
  ASSERT_EQ(QARN_MSG_AsynSend(payload, sizeof(payload), "sender_q", 21, "bus_a", 1, 0, seq), 0u);
  std::memset(payload, 0xEE, sizeof(payload));  // the queued copy must not see this
  // The block in the handler no longer counts as queued, so only the second one is seen.
  EXPECT_EQ(QARN_MSG_GetQueueSize("bus_a"), 1u);
  g_release.Open();
  ASSERT_TRUE(g_handled.WaitFor(2));

  std::lock_guard<std::mutex> lock(g_lock);
  // Entry 0 is the holding block.
  const Seen& s = g_seen[1];
  EXPECT_EQ(s.header.flag, 0u);
  EXPECT_EQ(s.header.seqId, seq);
  // Built with memcpy to follow the machine's byte order: on a little-endian machine the bytes 11
  // 22 33 44 give 0x44332211.
  uint32_t expectedAppId;
  const uint8_t original[4] = {0x11, 0x22, 0x33, 0x44};
  std::memcpy(&expectedAppId, original, 4);
  EXPECT_EQ(s.header.appMsgid, expectedAppId) << "appMsgid is the payload's first word";
  EXPECT_STREQ(s.header.sendTag, "sender_q");
  EXPECT_EQ(s.header.sendMid, 21u);
  EXPECT_STREQ(s.header.recvTag, "bus_a");
  EXPECT_EQ(s.header.recvMid, 1u);
  EXPECT_EQ(s.header.length, 10u);
  EXPECT_EQ(s.payload, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 5, 6, 7, 8, 9, 10}))
      << "the payload must be copied when it is sent";
  EXPECT_EQ(s.onWorker, 1u) << "QARN_MSG_IsCurrentThread inside a handler of that queue";
  EXPECT_EQ(QARN_MSG_IsCurrentThread("bus_a"), 0u);
  EXPECT_EQ(QARN_MSG_GetState("bus_a"), 2u);
}

TEST_F(MsgBus, RefusalsAnswerTheirCodes) {
  Create("bus_b", &Recording);
  // Lives until the end of the test body, so it is gone before TearDown destroys the queue and
  // cannot pick up those traces.
  ReportCapture capture;
  const uint32_t word = 7;
  struct Case {
    const char* name;
    const void* payload;
    uint32_t length;
    const char* sendTag;
    const char* recvTag;
    uint32_t code;
    // Null or empty arguments give only the code; a missing tag gives the code and one log report.
    bool reported;
  };
  const Case cases[] = {
      {"null payload", nullptr, 4, "src", "bus_b", QARN_ERR_MSG_NULLPTR, false},
      {"empty payload", &word, 0, "src", "bus_b", QARN_ERR_MSG_NULLPTR, false},
      {"null sending tag", &word, 4, nullptr, "bus_b", QARN_ERR_MSG_NULLPTR, false},
      {"null receiving tag", &word, 4, "src", nullptr, QARN_ERR_MSG_NULLPTR, false},
      {"unknown tag", &word, 4, "src", "nosuch", QARN_ERR_MSG_NOAPPNAME, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QARN_MSG_AsynSend(c.payload, c.length, c.sendTag, 1, c.recvTag, 2, 0, 5), c.code)
        << c.name;
    // Take also empties the store, so each case sees only its own reports.
    std::vector<Report> reports = ReportCapture::Take();
    EXPECT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(QARN_MSG_GetQueueSize("bus_b"), 0u);

  // Sent once more because the loop has already consumed this report. The text shows appMsgid 7,
  // the value of the payload word.
  ASSERT_EQ(QARN_MSG_AsynSend(&word, 4, "src", 1, "nosuch", 2, 0, 5),
            static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, 3);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_NOAPPNAME");
  EXPECT_EQ(reports[0].text,
            "not find tag; appMsgid: 7, recvTag: [nosuch], recvMid: 2, sendTag: [src], "
            "sendMid: 1, flag: 0, seqId: 5, length: 4");

  // Operations on unknown tags.
  EXPECT_EQ(QARN_MSG_RegisterMIDByName("nosuch", 1, &Recording),
            static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  EXPECT_EQ(QARN_MSG_UnRegMIDByName("nosuch", 1), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  // The queue exists here and only the id is absent, which has a code of its own.
  EXPECT_EQ(QARN_MSG_UnRegMIDByName("bus_b", 99), static_cast<uint32_t>(QARN_ERR_MSG_NOTFINDMID));
  EXPECT_EQ(QARN_MSG_GetState("nosuch"), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  // These two calls have no error code: for an unknown tag they answer 0, the same as for a
  // foreign thread or an empty queue.
  EXPECT_EQ(QARN_MSG_IsCurrentThread("nosuch"), 0u);
  EXPECT_EQ(QARN_MSG_GetQueueSize("nosuch"), 0u);
  EXPECT_TRUE(ReportCapture::Take().empty()) << "only sends and destroys report a missing tag";
}

TEST_F(MsgBus, DoubleInitIsRefusedAndTheFirstQueueKeepsWorking) {
  Create("bus_c", &Recording);
  // Calls Init directly rather than through Create, so the tag stays in created_ once and is
  // destroyed once.
  EXPECT_EQ(QARN_MSG_Init("bus_c", 10485760, 1024),
            static_cast<uint32_t>(QARN_ERR_MSG_TAG_ALREADY_EXIST));
  ASSERT_EQ(Send("bus_c", 3), 0u);
  ASSERT_TRUE(g_handled.WaitFor(1));
  EXPECT_EQ(QARN_MSG_GetState("bus_c"), 2u);
}

TEST_F(MsgBus, FullQueueAtItsDepthLosesNothingAccepted) {
  Create("bus_d", &Blocking, 8);
  ASSERT_EQ(Send("bus_d", 100), 0u);
  ASSERT_TRUE(g_entered.WaitFor(1));
  // The held block takes no place, so ids 0 to 7 fill the depth of 8 and the next send is refused.
  for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(Send("bus_d", i), 0u);
  EXPECT_EQ(Send("bus_d", 8), static_cast<uint32_t>(QARN_ERR_MSG_QUEUE_FULL));
  g_release.Open();
  ASSERT_TRUE(g_handled.WaitFor(9));
  std::lock_guard<std::mutex> lock(g_lock);
  ASSERT_EQ(g_seen.size(), 9u);
  // The index is shifted by one because entry 0 is the holding block with id 100.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(g_seen[i + 1].header.appMsgid, i);
}

TEST_F(MsgBus, ShedSendsTakeHalfTheQueueAndRequestsTheRest) {
  Create("bus_l", &Blocking, 8);
  ASSERT_EQ(Send("bus_l", 100), 0u);
  ASSERT_TRUE(g_entered.WaitFor(1));
  const uint32_t word = 5;
  // With a depth of 8, shed sends are accepted while fewer than 4 blocks wait; the fifth is
  // refused although half the queue is free.
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(QARN_MSG_AsynSendLane(&word, 4, "src", 1, "bus_l", 1, QARN_MSG_LANE_SHED, i), 0u) << i;
  }
  EXPECT_EQ(QARN_MSG_AsynSendLane(&word, 4, "src", 1, "bus_l", 1, QARN_MSG_LANE_SHED, 4),
            static_cast<uint32_t>(QARN_ERR_MSG_QUEUE_FULL));
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(Send("bus_l", i), 0u) << "a request finds the other half";
  EXPECT_EQ(Send("bus_l", 9), static_cast<uint32_t>(QARN_ERR_MSG_QUEUE_FULL));
  // Accepted as a ninth waiting block, past the depth. The final count is 1 held + 4 shed + 4
  // requests + 1 always = 10.
  EXPECT_EQ(QARN_MSG_AsynSendLane(&word, 4, "src", 1, "bus_l", 1, QARN_MSG_LANE_ALWAYS, 9), 0u);
  g_release.Open();
  ASSERT_TRUE(g_handled.WaitFor(10));
}

TEST_F(MsgBus, ATagTooLongForItsFieldIsReportedButStillDelivered) {
  Create("bus_e", &Recording);
  ReportCapture capture;
  // 32 characters and the terminating zero are more than the tag field holds.
  const std::string longTag(32, 's');
  const uint32_t word = 9;
  ASSERT_EQ(QARN_MSG_AsynSend(&word, 4, longTag.c_str(), 1, "bus_e", 1, 0, 0), 0u);
  ASSERT_TRUE(g_handled.WaitFor(1));
  {
    std::lock_guard<std::mutex> lock(g_lock);
    EXPECT_STREQ(g_seen[0].header.sendTag, "") << "a tag that does not fit leaves the field empty";
    EXPECT_STREQ(g_seen[0].header.recvTag, "bus_e");
  }
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 1u);
  // The missing-tag report has level 3, this one level 4. Its text keeps the full tag that the
  // delivered block has lost.
  EXPECT_EQ(reports[0].level, 4);
  EXPECT_EQ(reports[0].errText, "162");
  EXPECT_EQ(reports[0].text, "sec func failed! pszSendApp: [" + longTag +
                                 "], pszRecvApp: [bus_e], ulLength:  4");
}

TEST_F(MsgBus, APayloadShorterThanAWordGivesWhatItHas) {
  Create("bus_f", &Recording);
  const uint8_t one = 0x5A;
  ASSERT_EQ(QARN_MSG_AsynSend(&one, 1, "src", 1, "bus_f", 1, 0, 0), 0u);
  ASSERT_TRUE(g_handled.WaitFor(1));
  std::lock_guard<std::mutex> lock(g_lock);
  // Zeroed first, so the three bytes the payload does not supply are expected to be zero in
  // appMsgid.
  uint32_t expected = 0;
  std::memcpy(&expected, &one, 1);
  EXPECT_EQ(g_seen[0].header.appMsgid, expected);
  EXPECT_EQ(g_seen[0].payload.size(), 1u);
}

TEST_F(MsgBus, DestroyOfAnAbsentTagTracesAndAnswersNoAppName) {
  ReportCapture capture;
  EXPECT_EQ(QARN_MSG_Destroy("never_made"), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  std::vector<Report> reports = ReportCapture::Take();
  // The three traces come in this order even when nothing is destroyed. They carry error 0, so the
  // failure shows only in the return value.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].text, "MsgManager::DestroyMsgProcess. tagName: never_made");
  EXPECT_EQ(reports[1].text, "MsgManager::DestroyMsgProcess. lock");
  EXPECT_EQ(reports[2].text, "MsgManager::DestroyMsgProcess. unlock");
  for (const Report& r : reports) {
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.errText, "0");
  }
}

std::atomic<uint32_t> g_selfDestroy{0};
std::atomic<uint32_t> g_sendDuringDestroy{0};
// Destroy waits for the worker to end, so on the worker itself it would wait for its own handler;
// it must refuse instead. The answer is stored before the count rises, so the test can read it
// after WaitFor.
void DestroysItsOwnQueue(MsgBlock* block) {
  g_selfDestroy = QARN_MSG_Destroy(block->recvTag);
  g_handled.Add();
}

TEST_F(MsgBus, DestroyFromItsOwnHandlerIsRefusedWithoutDeadlock) {
  Create("bus_g", &DestroysItsOwnQueue);
  ASSERT_EQ(Send("bus_g", 1), 0u);
  ASSERT_TRUE(g_handled.WaitFor(1));
  EXPECT_EQ(g_selfDestroy.load(), static_cast<uint32_t>(QARN_ERR_MSG_NODESTR));
  EXPECT_EQ(QARN_MSG_GetState("bus_g"), 2u) << "the queue keeps running";
  // This block runs the same handler and is refused again, which shows that the worker still
  // dispatches after the first refusal.
  ASSERT_EQ(Send("bus_g", 2), 0u);
  ASSERT_TRUE(g_handled.WaitFor(2));
  EXPECT_EQ(QARN_MSG_Destroy("bus_g"), 0u);
  // The test has destroyed the queue itself, so TearDown must not try the tag again. The second
  // Init below is paired with its own Destroy for the same reason.
  created_.clear();
  EXPECT_EQ(QARN_MSG_GetState("bus_g"), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
  // The tag can be registered again once destroyed.
  EXPECT_EQ(QARN_MSG_Init("bus_g", 0, 4), 0u);
  EXPECT_EQ(QARN_MSG_Destroy("bus_g"), 0u);
}

// A handler that sends to its own queue until a count is reached: sends from
// handlers never wait on the bus.
void Relay(MsgBlock* block) {
  // The payload is the number of handler runs still due, this one included. Starting from 50, the
  // handler sends 49, 48 and so on down to 1, and the run that reads 1 sends nothing, so exactly
  // 50 runs are counted.
  uint32_t hops;
  std::memcpy(&hops, MsgBlockPayload(block), sizeof(hops));
  g_handled.Add();
  if (hops > 1) {
    --hops;
    QARN_MSG_AsynSend(&hops, sizeof(hops), block->recvTag, 1, block->recvTag, 1, 0,
                      QARN_MSG_GetSeqId());
  }
}

TEST_F(MsgBus, AHandlerMaySendToItsOwnQueue) {
  Create("bus_h", &Relay);
  ASSERT_EQ(Send("bus_h", 50), 0u);
  ASSERT_TRUE(g_handled.WaitFor(50));
}

TEST_F(MsgBus, DestroyWaitsForTheRunningHandler) {
  Create("bus_i", &Blocking);
  ASSERT_EQ(Send("bus_i", 1), 0u);
  ASSERT_TRUE(g_entered.WaitFor(1));
  std::atomic<bool> destroyed{false};
  // Needs a thread of its own because Destroy blocks until the worker ends, and the worker is held
  // at a gate that only the test thread opens.
  std::thread destroyer([&] {
    EXPECT_EQ(QARN_MSG_Destroy("bus_i"), 0u);
    destroyed = true;
  });
  // Once removed from the registry the tag is gone for senders.
  while (QARN_MSG_GetState("bus_i") != static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME)) {
    std::this_thread::yield();
  }
  // The tag is already gone but the worker still sits at the gate, so Destroy cannot have returned
  // yet.
  EXPECT_FALSE(destroyed.load()) << "destroy returns only after the worker ended";
  g_release.Open();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(g_handled.Get(), 1u);
  created_.clear();
}

TEST(MsgBusSeq, SuccessiveIdsOfOneThreadDifferByOne) {
  const uint32_t a = QARN_MSG_GetSeqId();
  const uint32_t b = QARN_MSG_GetSeqId();
  // Unsigned subtraction holds across the wrap as well: 0 after 4294967295 still gives 1.
  EXPECT_EQ(static_cast<uint32_t>(b - a), 1u);
}

TEST(MsgBusReport, CodesPrintByNameAndEventsReachTheStatisticsCallback) {
  ReportCapture capture;
  // Static because the callback is a plain function pointer: its lambda may capture nothing, but
  // it can use a static. The clear is for a repeated run in the same process.
  static std::vector<std::pair<uint32_t, uint32_t>> dots;
  dots.clear();
  QARN_MSG_SetDotDataCallback([](uint32_t event, uint32_t code) { dots.emplace_back(event, code); });
  // The last argument is the event. The file argument is cut to its base name, and a null file is
  // reported as an empty string.
  QARN_MSG_ReportError(4, QARN_ERR_MSG_UNKOWN, "/a/b/file.cc", 12, "x", 0);
  QARN_MSG_ReportError(1, 12345, "plain.cc", 3, "y", 7);
  QARN_MSG_ReportError(1, 0, nullptr, 3, "z", 0);
  QARN_MSG_SetDotDataCallback(nullptr);
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_UNKOWN");
  EXPECT_EQ(reports[0].file, "file.cc");
  EXPECT_EQ(reports[1].errText, "12345");
  EXPECT_EQ(reports[1].file, "plain.cc");
  EXPECT_EQ(reports[2].errText, "0");
  EXPECT_EQ(reports[2].file, "");
  // Only the second call has a nonzero event, so it alone reaches the statistics callback,
  // although all three are logged.
  EXPECT_EQ(dots, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 12345}}));
}

}  // namespace

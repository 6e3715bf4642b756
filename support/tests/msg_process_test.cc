// One queue of the message bus: dispatch through the handler table, the
// slow-handler and overwrite reports, ordering on the worker thread, the
// bounded queue with its lanes and its refusal reports, and stopping with
// blocks queued.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/msg/msg_process.h"
#include "support/msg/qarn_os.h"
#include "support/tests/msg_test_support.h"

namespace msg_process_test {
namespace {

using msg_test::Counter;
using msg_test::Gate;
using msg_test::Report;
using msg_test::ReportCapture;

// Virtual wall clock: handlers advance it to pretend they took a while.
platform::os::ManualClock g_clock(int64_t{1000000} * 1000);
// Milliseconds by which TimedHandler moves the clock; a negative value moves it back.
std::atomic<int64_t> g_handlerTakes{0};

std::atomic<int> g_lastHandler{0};
Counter g_handled;
void HandlerA(MsgBlock*) { g_lastHandler = 1; }
void HandlerB(MsgBlock*) { g_lastHandler = 2; }
// Nothing sleeps: the queue measures handlers with the same g_clock, so the advance is what it
// sees as running time.
void TimedHandler(MsgBlock*) { g_clock.AdvanceMs(g_handlerTakes.load()); }

// The receiving tag is "q" whichever queue the block is pushed to, so reports below name [q] even
// for full_q or shed_q. The id goes into both the header and the payload, since some handlers read
// one and some the other.
MsgNodePtr MakeNode(uint32_t recvMid, uint32_t appId, uint32_t seq) {
  MsgNodePtr node = MsgNodeAllocate(sizeof(uint32_t));
  MsgBlock& b = node->block;
  b.seqId = seq;
  b.appMsgid = appId;
  std::strcpy(b.sendTag, "sender");
  b.sendMid = 9;
  std::strcpy(b.recvTag, "q");
  b.recvMid = recvMid;
  b.length = sizeof(uint32_t);
  std::memcpy(MsgBlockPayload(&b), &appId, sizeof(appId));
  return node;
}

TEST(MsgProcess, DispatchFindsHandlerAndReportsWhatItCannotRun) {
  ReportCapture capture;
  // Start is not called: Dispatch runs the handler directly on the test thread, so results can be
  // checked without waiting.
  MsgProcess queue("q", 16, &g_clock);
  ASSERT_EQ(queue.RegisterMid(1, &HandlerA), 0u);
  ASSERT_EQ(queue.RegisterMid(2, &HandlerB), 0u);

  MsgNodePtr node = MakeNode(2, 77, 5);
  EXPECT_EQ(queue.Dispatch(&node->block), 0u);
  EXPECT_EQ(g_lastHandler.load(), 2);

  EXPECT_EQ(queue.Dispatch(nullptr), static_cast<uint32_t>(QARN_ERR_MSG_NOMSG));
  MsgNodePtr stray = MakeNode(3, 78, 6);
  EXPECT_EQ(queue.Dispatch(&stray->block), static_cast<uint32_t>(QARN_ERR_MSG_NOTFINDMID));

  std::vector<Report> reports = ReportCapture::Take();
  // One report for the null block and one for the unknown id; the dispatch that succeeded logged
  // nothing.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].level, 3);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_NOMSG");
  EXPECT_EQ(reports[0].text, "msg block is null");
  EXPECT_EQ(reports[0].file, "msg_process.cc") << "the callback gets the base name only";
  EXPECT_EQ(reports[1].errText, "QARN_ERR_MSG_NOTFINDMID");
  EXPECT_EQ(reports[1].text,
            "not find mid; appMsgid: 78, recvTag: [q], recvMid: 3, sendTag: [sender], "
            "sendMid: 9, flag: 0, seqId: 6, length: 4");

  // Removing one entry leaves the others dispatching.
  EXPECT_EQ(queue.UnRegisterMid(1), 0u);
  // The first removal took the only entry for id 1, so the second finds none, while id 2 still
  // dispatches below.
  EXPECT_EQ(queue.UnRegisterMid(1), static_cast<uint32_t>(QARN_ERR_MSG_NOTFINDMID));
  EXPECT_EQ(queue.Dispatch(&node->block), 0u);
}

TEST(MsgProcess, RegisteringAnIdTwiceReplacesTheHandlerAndSaysSo) {
  ReportCapture capture;
  MsgProcess queue("audioq", 16, &g_clock);
  EXPECT_EQ(queue.RegisterMid(7, &HandlerA), 0u);
  // A first registration is silent, so the report taken next belongs to the second one.
  EXPECT_TRUE(ReportCapture::Take().empty());
  EXPECT_EQ(queue.RegisterMid(7, &HandlerB), 0u);
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_TRACE");
  EXPECT_EQ(reports[0].text,
            "Already registered; The callback function is overwritten. tagName: [audioq], mid: 7");

  MsgNodePtr node = MakeNode(7, 1, 1);
  queue.Dispatch(&node->block);
  EXPECT_EQ(g_lastHandler.load(), 2) << "the second handler must replace the first";
  // One removal must be enough. Had the second registration added an entry instead of replacing
  // the first, the next removal would succeed too.
  EXPECT_EQ(queue.UnRegisterMid(7), 0u);
  EXPECT_EQ(queue.UnRegisterMid(7), static_cast<uint32_t>(QARN_ERR_MSG_NOTFINDMID))
      << "one entry per id";
}

TEST(MsgProcess, SlowHandlerIsReportedOnlyAbove3000Ms) {
  struct Case {
    const char* name;
    int64_t takes;
    bool reported;
  };
  // The limit itself still passes: 3000 is silent and 3001 is reported. A clock set back gives a
  // negative time, which must not count as slow; as an unsigned difference it would look enormous.
  const Case cases[] = {
      {"exactly 3000 ms", 3000, false},
      {"3001 ms", 3001, true},
      {"fast", 12, false},
      {"clock went backwards", -5000, false},
  };
  ReportCapture capture;
  MsgProcess queue("q", 16, &g_clock);
  queue.RegisterMid(4, &TimedHandler);
  for (const Case& c : cases) {
    g_handlerTakes = c.takes;
    MsgNodePtr node = MakeNode(4, 3, 2);
    EXPECT_EQ(queue.Dispatch(&node->block), 0u) << c.name;
    std::vector<Report> reports = ReportCapture::Take();
    // Must be an ASSERT, because the checks below index the first report.
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      EXPECT_EQ(reports[0].level, 3);
      EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_TRACE");
      EXPECT_EQ(reports[0].text,
                "use time: 3001; appMsgid: 3, recvTag: [q], recvMid: 4, sendTag: [sender], "
                "sendMid: 9, flag: 0, seqId: 2, length: 4");
    }
  }
}

// ---- on the worker thread ----

std::mutex g_seenLock;
std::vector<uint32_t> g_seen;
// Set when a handler finds itself on the test thread, which is the case the test rules out.
std::atomic<bool> g_onOtherThread{false};
std::atomic<bool> g_badThreadName{false};
pthread_t g_testThread;

// The count is raised last, so once WaitFor returns, the values and both flags of the counted
// blocks are in place.
void RecordingHandler(MsgBlock* block) {
  uint32_t value;
  std::memcpy(&value, MsgBlockPayload(block), sizeof(value));
  {
    std::lock_guard<std::mutex> lock(g_seenLock);
    g_seen.push_back(value);
  }
  if (pthread_equal(pthread_self(), g_testThread)) g_onOtherThread = true;
  if (std::string(QARN_PthreadGetName()) != "ordered_q") g_badThreadName = true;
  g_handled.Add();
}

TEST(MsgProcess, BlocksAreHandledInArrivalOrderOnTheNamedWorker) {
  g_seen.clear();
  g_handled.Reset();
  // Set before the worker starts, because the handler compares its own thread with it.
  g_testThread = pthread_self();
  MsgProcess queue("ordered_q", 1024, &g_clock);
  queue.RegisterMid(1, &RecordingHandler);
  ASSERT_EQ(queue.Start(), 0);
  // Below the depth of 1024, so no push can be refused even if the worker has not handled anything
  // yet.
  constexpr uint32_t kCount = 500;
  for (uint32_t i = 0; i < kCount; ++i) {
    MsgNodePtr node = MakeNode(1, i, i);
    ASSERT_EQ(queue.Push(node), 0u);
    EXPECT_EQ(node, nullptr) << "an accepted block belongs to the queue";
  }
  ASSERT_TRUE(g_handled.WaitFor(kCount));
  EXPECT_EQ(queue.GetState(), MsgProcess::kStateRunning);
  EXPECT_EQ(queue.Stop(), 0u);
  EXPECT_EQ(queue.GetState(), MsgProcess::kStateCreated);
  std::lock_guard<std::mutex> lock(g_seenLock);
  ASSERT_EQ(g_seen.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(g_seen[i], i) << "order broken at " << i;
  EXPECT_FALSE(g_onOtherThread.load()) << "handlers must run on the worker, not the sender";
  EXPECT_FALSE(g_badThreadName.load()) << "the worker carries the queue's name";
}

Gate g_release;
Counter g_blockerEntered;
// Only a block with id 0xB10C waits at the gate; the rest are just counted. Ordinary blocks in
// these tests must therefore stay clear of that id, which is 45324 in decimal.
void BlockingHandler(MsgBlock* block) {
  if (block->appMsgid == 0xB10C) {
    g_blockerEntered.Add();
    g_release.Wait();
  }
  g_handled.Add();
}

TEST(MsgProcess, FullQueueRefusesAtItsDepthAndEveryHundredthRefusalIsReported) {
  ReportCapture capture;
  // The count of refusals is shared by all queues, so refusals from an earlier test would shift
  // which ones are reported here.
  MsgProcess::ResetRefusedCountForTesting();
  g_release.Reset();
  g_blockerEntered.Reset();
  g_handled.Reset();
  MsgProcess queue("full_q", 1024, &g_clock);
  queue.RegisterMid(1, &BlockingHandler);
  ASSERT_EQ(queue.Start(), 0);

  MsgNodePtr blocker = MakeNode(1, 0xB10C, 42);
  ASSERT_EQ(queue.Push(blocker), 0u);
  // Without this wait the blocker might still be queued and take one of the 1024 places filled
  // below.
  ASSERT_TRUE(g_blockerEntered.WaitFor(1));  // the worker now sits in the handler

  for (uint32_t i = 0; i < 1024; ++i) {
    MsgNodePtr node = MakeNode(1, i, i);
    ASSERT_EQ(queue.Push(node), 0u) << "block " << i << " of 1024 must fit";
  }
  EXPECT_EQ(queue.GetQueueSize(), 1024u);

  std::vector<uint32_t> reportedAt;
  for (uint32_t refusal = 1; refusal <= 201; ++refusal) {
    MsgNodePtr node = MakeNode(1, 5000 + refusal, refusal);
    ASSERT_EQ(queue.Push(node), static_cast<uint32_t>(QARN_ERR_MSG_QUEUE_FULL));
    ASSERT_NE(node, nullptr) << "a refused block stays with the sender";
    // Taking the reports after each push ties a report to the refusal that caused it.
    if (!ReportCapture::Take().empty()) reportedAt.push_back(refusal);
  }
  // The first refusal is reported and then each hundredth after it, so 201 refusals give three
  // reports.
  EXPECT_EQ(reportedAt, (std::vector<uint32_t>{1, 101, 201}));

  // The report names the message the worker is busy with.
  MsgProcess::ResetRefusedCountForTesting();
  // The queue is still full, so this block is refused too, and after the reset it is number 1
  // again.
  MsgNodePtr more = MakeNode(1, 1, 1);
  queue.Push(more);
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_QUEUE_FULL");
  // Id 45324 and sequence id 42 belong to the blocker, not to the refused block, whose values are
  // both 1.
  EXPECT_EQ(reports[0].text,
            "queue full.; appMsgid: 45324, recvTag: [q], recvMid: 1, sendTag: [sender], "
            "sendMid: 9, flag: 0, seqId: 42, length: 4, count: 1");

  g_release.Open();
  // The blocker plus the 1024 blocks that were accepted.
  ASSERT_TRUE(g_handled.WaitFor(1025)) << "every accepted block must be handled";
  EXPECT_EQ(queue.Stop(), 0u);
}

// A queue's requests must never be lost to work that arrives without
// limit: shed work may fill half the queue, requests all of it, and what
// comes on the always lane is never refused for the queue's length. Each
// case runs against a worker held in a handler, so nothing drains.
TEST(MsgProcess, EachLaneFillsItsShareOfTheQueue) {
  constexpr uint32_t kShed = QARN_MSG_LANE_SHED;
  constexpr uint32_t kRequest = QARN_MSG_LANE_REQUEST;
  constexpr uint32_t kAlways = QARN_MSG_LANE_ALWAYS;
  constexpr uint32_t kFull = QARN_ERR_MSG_QUEUE_FULL;
  // Pushes a number of blocks on one lane, each expecting the same result. Steps build on one
  // another, since nothing leaves the queue in between.
  struct Step {
    uint32_t lane;
    uint32_t times;
    uint32_t result;
  };
  struct Case {
    const char* name;
    int32_t maxLen;
    std::vector<Step> steps;
  };
  // In the first case shed work fills 4 of 8 places and is refused, requests take the other 4 and
  // are refused, and two always blocks bring the length to 10. With a maximum of 5 the shed share
  // is 5 / 2 = 2, which leaves 3 for requests. Lane 77 gets past half of 4 and stops at 4, just as
  // requests do.
  const Case cases[] = {
      {"shed work stops at half and leaves the rest to requests", 8,
       {{kShed, 4, 0}, {kShed, 1, kFull}, {kRequest, 4, 0}, {kRequest, 1, kFull}, {kAlways, 2, 0}}},
      {"requests past half leave no room for shed work", 8,
       {{kRequest, 4, 0}, {kShed, 1, kFull}, {kRequest, 4, 0}, {kShed, 1, kFull}, {kAlways, 1, 0}}},
      {"the always lane goes past the maximum", 8, {{kRequest, 8, 0}, {kAlways, 3, 0}, {kRequest, 1, kFull}}},
      {"an odd maximum gives shed work the smaller half", 5,
       {{kShed, 2, 0}, {kShed, 1, kFull}, {kRequest, 3, 0}, {kRequest, 1, kFull}}},
      {"an unknown lane is a request's", 4, {{kShed, 2, 0}, {77, 2, 0}, {77, 1, kFull}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the gate open. It must be closed before the next blocker is pushed,
    // or that worker would drain the queue while the steps are counted.
    g_release.Reset();
    g_blockerEntered.Reset();
    g_handled.Reset();
    MsgProcess queue("lane_q", c.maxLen, &g_clock);
    queue.RegisterMid(1, &BlockingHandler);
    ASSERT_EQ(queue.Start(), 0);
    MsgNodePtr blocker = MakeNode(1, 0xB10C, 0);
    ASSERT_EQ(queue.Push(blocker), 0u);
    ASSERT_TRUE(g_blockerEntered.WaitFor(1));
    uint32_t accepted = 0;
    uint32_t seq = 1;
    for (const Step& step : c.steps) {
      // The sequence number runs on across steps and also serves as the block's id, so a failure
      // message points to one push.
      for (uint32_t i = 0; i < step.times; ++i, ++seq) {
        MsgNodePtr node = MakeNode(1, seq, seq);
        ASSERT_EQ(queue.Push(node, step.lane), step.result)
            << "block " << seq << " on lane " << step.lane << " with " << queue.GetQueueSize() << " queued";
        if (step.result == 0) {
          EXPECT_EQ(node, nullptr) << "an accepted block belongs to the queue";
          ++accepted;
        } else {
          EXPECT_NE(node, nullptr) << "a refused block stays with the sender";
        }
      }
    }
    EXPECT_EQ(queue.GetQueueSize(), accepted);
    g_release.Open();
    // One more than was accepted in the steps, for the blocker, which left the queue before they
    // began.
    ASSERT_TRUE(g_handled.WaitFor(accepted + 1)) << "every accepted block is handled";
    EXPECT_EQ(queue.Stop(), 0u);
  }
}

TEST(MsgProcess, RefusedShedWorkIsReportedAsShed) {
  ReportCapture capture;
  MsgProcess::ResetRefusedCountForTesting();
  g_release.Reset();
  g_blockerEntered.Reset();
  g_handled.Reset();
  // A maximum of 2 leaves shed work one place, so the second shed block is refused while a request
  // would still fit.
  MsgProcess queue("shed_q", 2, &g_clock);
  queue.RegisterMid(1, &BlockingHandler);
  ASSERT_EQ(queue.Start(), 0);
  MsgNodePtr blocker = MakeNode(1, 0xB10C, 42);
  ASSERT_EQ(queue.Push(blocker), 0u);
  ASSERT_TRUE(g_blockerEntered.WaitFor(1));
  MsgNodePtr first = MakeNode(1, 1, 1);
  ASSERT_EQ(queue.Push(first, QARN_MSG_LANE_SHED), 0u);
  // Drops anything logged so far, so the single report expected below can only come from the
  // refusal.
  ReportCapture::Take();
  MsgNodePtr second = MakeNode(1, 2, 2);
  ASSERT_EQ(queue.Push(second, QARN_MSG_LANE_SHED), static_cast<uint32_t>(QARN_ERR_MSG_QUEUE_FULL));
  std::vector<Report> reports = ReportCapture::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].errText, "QARN_ERR_MSG_QUEUE_FULL");
  // The opening words tell a refused shed block from one refused by a full queue. As there, the
  // fields describe the block being handled.
  EXPECT_EQ(reports[0].text,
            "queue half full, shed.; appMsgid: 45324, recvTag: [q], recvMid: 1, sendTag: [sender], "
            "sendMid: 9, flag: 0, seqId: 42, length: 4, count: 1");
  g_release.Open();
  ASSERT_TRUE(g_handled.WaitFor(2));
  EXPECT_EQ(queue.Stop(), 0u);
}

TEST(MsgProcess, StopEndsTheWorkerWithoutRunningQueuedBlocks) {
  g_release.Reset();
  g_blockerEntered.Reset();
  g_handled.Reset();
  // Held by pointer so the test decides when the queue is destroyed and can look at its size after
  // Stop.
  auto queue = std::make_unique<MsgProcess>("stop_q", 16, &g_clock);
  queue->RegisterMid(1, &BlockingHandler);
  ASSERT_EQ(queue->Start(), 0);
  MsgNodePtr blocker = MakeNode(1, 0xB10C, 1);
  ASSERT_EQ(queue->Push(blocker), 0u);
  ASSERT_TRUE(g_blockerEntered.WaitFor(1));
  for (uint32_t i = 0; i < 5; ++i) {
    MsgNodePtr node = MakeNode(1, i, i);
    ASSERT_EQ(queue->Push(node), 0u);
  }
  // Stop waits for the worker, which is held in the handler, so it has to run beside the test
  // thread that opens the gate.
  std::thread stopper([&] { queue->Stop(); });
  while (queue->GetState() != MsgProcess::kStateCreated) std::this_thread::yield();
  // Opened only after the state has changed, so the worker finds the stop request when its handler
  // returns. Opened earlier, it could go on to the five queued blocks.
  g_release.Open();
  stopper.join();
  EXPECT_EQ(g_handled.Get(), 1u) << "only the block being handled completes";
  // Stop leaves unhandled blocks in the queue, where they still count.
  EXPECT_EQ(queue->GetQueueSize(), 5u);
  queue.reset();  // releases the five blocks (the leak checker watches)
}

TEST(MsgProcess, StopBeforeTheWorkerRanStillEndsIt) {
  // Stop follows Start at once and may come before the worker has run at all. Repeating it gives
  // both orders a chance; a stop request lost in that gap would leave Stop waiting for a worker
  // that never ends.
  for (int i = 0; i < 20; ++i) {
    MsgProcess queue("racy_q", 4, &g_clock);
    ASSERT_EQ(queue.Start(), 0);
    EXPECT_EQ(queue.Stop(), 0u);
    EXPECT_EQ(queue.GetState(), MsgProcess::kStateCreated);
  }
}

TEST(MsgProcess, TraceOfNullBlock) {
  // A null block gives a fixed text instead of being read, so a trace can be made even when there
  // is no message.
  EXPECT_EQ(MsgProcess::TraceBlock("x", nullptr), "pMsgBlock is null;");
}

}  // namespace
}  // namespace msg_process_test

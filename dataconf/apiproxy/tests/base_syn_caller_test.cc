// The synchronous caller and its call messages: how a pass serves the queue,
// what a waiter gets back on completion and on time-out, and that a
// completion is tied to its own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/base_syn_caller.h"
#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"

namespace {

using rtc_testing::kPatienceMs;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

struct Probe {
  std::atomic<int> runs{0};
  std::atomic<int> deleted{0};
};

// A message that counts its runs and its deletion, and runs `work` on the
// serving thread before answering `answer`.
class ProbeMsg : public CCallMsg {
 public:
  ProbeMsg(Probe* probe, uint32_t answer = 0, std::function<void()> work = {})
      : CCallMsg(101), probe_(probe), answer_(answer), work_(std::move(work)) {}
  void Run() {
    probe_->runs++;
    if (work_) work_();
    SetResult(answer_);
  }

 protected:
  ~ProbeMsg() override { probe_->deleted++; }

 private:
  Probe* probe_;
  uint32_t answer_;
  std::function<void()> work_;
};

class ProbeCaller : public CBaseSynCaller {
 public:
  void HandleCallMsg(CCallMsg* msg) override { static_cast<ProbeMsg*>(msg)->Run(); }
};

// Serves `caller` on its own thread until stopped.
class ServingThread {
 public:
  explicit ServingThread(CBaseSynCaller* caller) : caller_(caller) {
    thread_ = std::thread([this] {
      caller_->SetCallerThread();
      started_.CountDown();
      while (!stop_.load()) {
        caller_->HandleThreadCall();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    started_.Wait(kPatienceMs);
  }
  ~ServingThread() {
    stop_.store(true);
    thread_.join();
  }

 private:
  CBaseSynCaller* caller_;
  Latch started_{1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(BaseSynCallerTest, NullMessageAnswersAtOnceWithoutALogLine) {
  mc_testing::LogCapture log;
  ProbeCaller caller;
  EXPECT_EQ(caller.CallAndWait(nullptr, TC_CALL_WAIT_MS), TC_OK);
  EXPECT_TRUE(log.Lines().empty());
}

// Passes on a standing virtual clock: only the handlers move time.
TEST(BaseSynCallerTest, APassServesAtMostFiftyMessagesOrTenMilliseconds) {
  struct Case {
    const char* name;
    int posted;
    uint32_t first_takes_ms;  // the first message's run time
    int first_pass;           // messages served by the first pass
  };
  const Case cases[] = {
      {"60 quick messages: 50 then the rest", 60, 0, 50},
      {"fewer than 50: all in one pass", 12, 0, 12},
      {"a 15 ms message ends its pass", 5, 15, 1},
      {"exactly 10 ms does not end it", 5, 10, 5},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
    MC_Scoped_Clock clock_use(&clock);
    Probe probe;
    ProbeCaller caller;
    for (int i = 0; i < c.posted; ++i) {
      std::function<void()> work;
      if (i == 0 && c.first_takes_ms > 0) work = [&clock, &c] { clock.AdvanceMs(c.first_takes_ms); };
      caller.PostCallMsg(new ProbeMsg(&probe, 0, work));
    }
    caller.HandleThreadCall();
    EXPECT_EQ(probe.runs.load(), c.first_pass) << c.name;
    EXPECT_EQ(caller.QueuedCount(), static_cast<uint32_t>(c.posted - c.first_pass)) << c.name;
    caller.HandleThreadCall();
    EXPECT_EQ(probe.runs.load(), std::min(c.posted, c.first_pass + 50)) << c.name;
  }
}

TEST(BaseSynCallerTest, APostedMessageRunsOnceAndIsDeletedAfterItRan) {
  Probe probe;
  ProbeCaller caller;
  caller.PostCallMsg(new ProbeMsg(&probe, 0, [&probe] { EXPECT_EQ(probe.deleted.load(), 0); }));
  caller.HandleThreadCall();
  caller.HandleThreadCall();
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(probe.deleted.load(), 1);
}

TEST(BaseSynCallerTest, TheBaseHandlerLeavesTheResultZero) {
  CBaseSynCaller caller;
  ServingThread serving(&caller);
  CConfCallMsg* msg = new CConfCallMsg(101);
  EXPECT_EQ(caller.CallAndWait(msg, kPatienceMs), TC_OK);
  EXPECT_TRUE(msg->IsCompleted());
  EXPECT_EQ(msg->GetResult(), TC_OK);
  msg->Release();
}

TEST(BaseSynCallerTest, AWaitedCallAnswersItsHandlersResult) {
  Probe probe;
  ProbeCaller caller;
  ServingThread serving(&caller);
  ProbeMsg* msg = new ProbeMsg(&probe, 440000404);
  EXPECT_EQ(caller.CallAndWait(msg, kPatienceMs), 440000404u);
  EXPECT_TRUE(msg->IsCompleted());
  msg->Release();
  EXPECT_TRUE(WaitUntil([&] { return probe.deleted.load() == 1; })) << "the queue let its reference go";
  EXPECT_EQ(probe.runs.load(), 1);
}

// Nobody serves the queue while the waiter waits: the waiter gets the
// time-out, and the message, reached later, is dropped without running.
TEST(BaseSynCallerTest, AMessageNotStartedInTimeIsDroppedUnrun) {
  struct Case {
    const char* name;
    bool wait_on_serving_thread;
  };
  for (const Case& c : {Case{"serving thread blocked", false}, Case{"waiting on the serving thread itself", true}}) {
    mc_testing::LogCapture log;
    Probe probe;
    ProbeCaller caller;
    caller.SetCallerThread();  // this test thread serves
    ProbeMsg* msg = new ProbeMsg(&probe, 7);
    uint32_t outcome = 0;
    if (c.wait_on_serving_thread) {
      outcome = caller.CallAndWait(msg, 30);
    } else {
      std::thread waiter([&] { outcome = caller.CallAndWait(msg, 30); });
      waiter.join();
    }
    EXPECT_EQ(outcome, TC_ERROR_TIMEOUT) << c.name;
    EXPECT_FALSE(msg->IsCompleted()) << c.name;
    EXPECT_EQ(msg->GetResult(), TC_ERROR_TIMEOUT) << c.name;
    EXPECT_EQ(log.Count("[TCAP]CBaseSynCaller::CallAndWait msgType=101"), 3u) << c.name << ": begin, timeout, end";
    const auto timeouts = log.Matching("[TCAP]CBaseSynCaller::CallAndWait msgType=101, pMsg=");
    EXPECT_EQ(std::count_if(timeouts.begin(), timeouts.end(),
                            [](const mc_testing::CapturedLine& line) {
                              return line.level == MC_LOG_WARNING && line.text.find(" timeout=30") != std::string::npos;
                            }),
              1)
        << c.name;
    msg->Release();

    caller.HandleThreadCall();
    EXPECT_EQ(probe.runs.load(), 0) << c.name;
    EXPECT_EQ(probe.deleted.load(), 1) << c.name;
    const auto dropped = log.Matching("CBaseSynCaller::HandleThreadCall. timeout msgType=101, Refs=1");
    ASSERT_EQ(dropped.size(), 1u) << c.name;
    EXPECT_EQ(dropped[0].level, MC_LOG_WARNING) << c.name;
  }
}

// The waiter gives up while its message runs: the handler finishes into a
// message nobody reads, no completion is signalled, and the next waiter on
// the same caller returns for its own message only.
TEST(BaseSynCallerTest, ALateCompletionNeverEndsALaterWait) {
  mc_testing::LogCapture log;
  Probe probe;
  ProbeCaller caller;
  ServingThread serving(&caller);
  // The first message must have started before its waiter gives up; a
  // machine too busy to start it within the wait gets a longer one.
  ProbeMsg* first = nullptr;
  Latch* release_first = nullptr;
  for (uint32_t wait_ms = 100; first == nullptr && wait_ms <= 25600; wait_ms *= 4) {
    auto running = std::make_shared<Latch>(1);
    auto release = new Latch(1);
    ProbeMsg* msg = new ProbeMsg(&probe, 11, [running, release] {
      running->CountDown();
      release->Wait(kPatienceMs);
    });
    const uint32_t outcome = caller.CallAndWait(msg, wait_ms);
    EXPECT_EQ(outcome, TC_ERROR_TIMEOUT);
    if (running->IsReleased()) {
      first = msg;
      release_first = release;
    } else {
      msg->Release();  // dropped unrun by a later pass
      release->CountDown();
      ASSERT_TRUE(WaitUntil([&] { return probe.deleted.load() == 1; }));
      probe.deleted.store(0);
      delete release;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsCompleted());
  log.Clear();

  // The first waiter still holds its reference while a second one queues.
  std::atomic<uint32_t> second_outcome{0};
  ProbeMsg* second = new ProbeMsg(&probe, 22);
  std::thread second_waiter([&] { second_outcome = caller.CallAndWait(second, kPatienceMs); });
  ASSERT_TRUE(WaitUntil([&] { return caller.QueuedCount() == 1; }));
  release_first->CountDown();
  second_waiter.join();
  EXPECT_EQ(second_outcome.load(), 22u) << "the second waiter returned for its own message";
  EXPECT_TRUE(second->IsCompleted());
  EXPECT_FALSE(first->IsCompleted());
  EXPECT_EQ(log.Count("HandleThreadCall. not set_event msgType=101, Refs=2"), 1u);
  first->Release();
  second->Release();
  EXPECT_TRUE(WaitUntil([&] { return probe.deleted.load() == 2; }));
  delete release_first;
}

// Several threads wait on one caller at once: the call lock takes them one
// at a time and each gets the answer of its own message.
TEST(BaseSynCallerTest, ConcurrentWaitersEachGetTheirOwnAnswer) {
  Probe probe;
  ProbeCaller caller;
  ServingThread serving(&caller);
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const uint32_t answer = static_cast<uint32_t>(t * 1000 + i);
        ProbeMsg* msg = new ProbeMsg(&probe, answer);
        if (caller.CallAndWait(msg, kPatienceMs) != answer || !msg->IsCompleted()) wrong++;
        msg->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(probe.runs.load(), kThreads * kCalls);
  EXPECT_TRUE(WaitUntil([&] { return probe.deleted.load() == kThreads * kCalls; }));
}

// Messages left queued when the caller goes are let go, unrun.
TEST(BaseSynCallerTest, DestroyingACallerDropsWhatIsQueued) {
  Probe probe;
  {
    ProbeCaller caller;
    for (int i = 0; i < 3; ++i) caller.PostCallMsg(new ProbeMsg(&probe));
  }
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_EQ(probe.deleted.load(), 3);
}

// A caller inside one of the layer's calls out never waits for the serving
// thread, which may be waiting for that very call out: here the serving
// thread is held in its first message until the case ends. A call that
// hands nothing back is posted and runs later, once; one that needs an
// answer is refused at once and nothing is queued. Outside a call out the
// same calls would wait.
TEST(BaseSynCallerTest, InsideACallOutACallIsPostedOrRefusedNeverWaitedFor) {
  struct Case {
    const char* name;
    bool posts_without_answer;
    TcRoute route;
    uint32_t answer;
    int runs;
  };
  const Case cases[] = {
      {"a call that hands nothing back", true, TcRoute::kPost, TC_OK, 1},
      {"a call that must answer a value", false, TcRoute::kRefuse, TC_ERROR_IN_CALLBACK, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CBaseSynCaller::RouteFromHere(c.posts_without_answer), TcRoute::kWait) << c.name << ", outside";
    Probe probe;
    Probe held;
    Latch serving_held(1);
    Latch release(1);
    ProbeCaller caller;
    ServingThread serving(&caller);
    caller.PostCallMsg(new ProbeMsg(&held, 0, [&] {
      serving_held.CountDown();
      release.Wait(kPatienceMs);
    }));
    ASSERT_TRUE(serving_held.Wait(kPatienceMs));
    uint32_t answer = 1;
    {
      rtc_thread::CallOutMark inside;
      const TcRoute route = CBaseSynCaller::RouteFromHere(c.posts_without_answer);
      EXPECT_EQ(route, c.route) << c.name;
      ProbeMsg* msg = new ProbeMsg(&probe);
      answer = route == TcRoute::kRefuse ? TC_ERROR_IN_CALLBACK : caller.CallOrPost(msg, kPatienceMs, route);
      msg->Release();
    }
    EXPECT_EQ(answer, c.answer) << c.name << ": answered while the serving thread was held";
    EXPECT_EQ(caller.QueuedCount(), static_cast<uint32_t>(c.runs)) << c.name;
    release.CountDown();
    EXPECT_TRUE(WaitUntil([&] { return probe.deleted.load() == 1; })) << c.name;
    EXPECT_EQ(probe.runs.load(), c.runs) << c.name;
  }
}

// A message owns copies of what its caller lent, whether the caller waits
// for it or not: a waiter whose wait runs out may change or free its memory
// at once, while "MAIN" may still be running the message it had started.
TEST(CallMsgTest, AMessageCarriesCopiesOfWhatWasLent) {
  struct Case {
    const char* name;
    bool keeps;
  };
  for (const Case& c : {Case{"posted without a waiter", true}, Case{"waited for", false}}) {
    char text[] = "parameter";
    uint8_t record[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    CConfCallMsg* msg = new CConfCallMsg(112);  // a parameter update
    if (c.keeps) msg->KeepArguments();
    EXPECT_EQ(msg->KeepsArguments(), c.keeps) << c.name;
    const char* name = msg->LendText(text);
    const void* data = msg->Lend(record, sizeof(record));
    EXPECT_FALSE(msg->LendFailed()) << c.name;
    EXPECT_NE(name, text) << c.name;
    EXPECT_NE(data, static_cast<const void*>(record)) << c.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t), 0u) << "a copy is aligned for any record";
    EXPECT_EQ(msg->Lend(nullptr, 4), nullptr) << c.name;
    EXPECT_EQ(msg->Lend(record, 0), nullptr) << c.name;
    EXPECT_EQ(msg->LendText(nullptr), nullptr) << c.name;
    // The caller changes its memory after the call returned.
    std::memset(record, 0xEE, sizeof(record));
    text[0] = 'X';
    EXPECT_EQ(static_cast<const uint8_t*>(data)[0], 1) << c.name;
    EXPECT_EQ(static_cast<const uint8_t*>(data)[12], 13) << c.name;
    EXPECT_EQ(name[0], 'p') << c.name;
    EXPECT_EQ(std::strlen(name), std::strlen("parameter")) << c.name;
    msg->Release();
  }
}

// An out-record is the message's storage, starting as the caller's bytes;
// only a completed call hands what the handler changed to the caller's
// record. A call whose wait ran out while the handler was still at work
// hands nothing, and the handler's write lands in the message.
TEST(CallMsgTest, AnOutRecordReachesTheCallerOnlyAfterACompletedCall) {
  struct Case {
    const char* name;
    bool wait_runs_out;
  };
  for (const Case& c : {Case{"completed", false}, Case{"the wait ran out while it ran", true}}) {
    Probe probe;
    ProbeCaller caller;
    ServingThread serving(&caller);
    uint32_t out[2] = {7, 8};
    uint32_t* storage = nullptr;
    Latch entered(1);
    Latch gave_up(1);
    ProbeMsg* msg = new ProbeMsg(&probe, 0, [&] {
      entered.CountDown();
      if (c.wait_runs_out) gave_up.Wait(kPatienceMs);
      storage[1] = 99;
    });
    storage = static_cast<uint32_t*>(msg->LendOut(out, sizeof(out)));
    ASSERT_NE(storage, nullptr) << c.name;
    EXPECT_NE(storage, out) << c.name;
    EXPECT_EQ(storage[0], 7u) << c.name << ": the storage starts as the caller's record";
    EXPECT_EQ(msg->LendOut(nullptr, 4), nullptr) << c.name;
    // Long enough for the serving thread to start the call, short beside
    // the patience of the latches.
    const uint32_t wait_ms = c.wait_runs_out ? 1000 : kPatienceMs;
    const uint32_t result = caller.CallAndWait(msg, wait_ms);
    if (c.wait_runs_out) {
      ASSERT_TRUE(entered.Wait(kPatienceMs)) << c.name << ": the serving thread started the call";
      EXPECT_EQ(result, TC_ERROR_TIMEOUT) << c.name;
    } else {
      EXPECT_EQ(result, 0u) << c.name;
    }
    msg->DeliverOut();
    gave_up.CountDown();
    msg->Release();
    // The handler has ended once the queue let the message go.
    EXPECT_TRUE(WaitUntil([&] { return probe.deleted.load() == 1; })) << c.name;
    EXPECT_EQ(probe.runs.load(), 1) << c.name;
    EXPECT_EQ(out[0], 7u) << c.name << ": what the handler left alone";
    EXPECT_EQ(out[1], c.wait_runs_out ? 8u : 99u) << c.name;
  }
}

TEST(CallMsgTest, TheFamilyStartsAsItsCallersExpect) {
  CProxyCallMsg* proxy = new CProxyCallMsg(CALL_CTRL_NEW_PROXY);
  ASSERT_NE(proxy->m_pConfInfo, nullptr);
  const uint8_t* info = reinterpret_cast<const uint8_t*>(proxy->m_pConfInfo);
  EXPECT_EQ(sizeof(*proxy->m_pConfInfo), 2008u);
  for (size_t i = 0; i < sizeof(WujConfInfo); ++i) ASSERT_EQ(info[i], 0) << "byte " << i;
  EXPECT_EQ(proxy->m_value, 0u);
  EXPECT_EQ(proxy->GetRefCount(), 1u);
  EXPECT_FALSE(proxy->IsPosted());
  proxy->Release();

  CAsCallMsg* as = new CAsCallMsg(528);
  EXPECT_EQ(as->m_scale, 1.0f);
  EXPECT_EQ(sizeof(as->m_block16), 16u);
  EXPECT_EQ(sizeof(as->m_block8), 8u);
  EXPECT_EQ(sizeof(as->m_camera), 1280u);
  for (uint8_t byte : as->m_block16) EXPECT_EQ(byte, 0);
  for (uint8_t byte : as->m_block8) EXPECT_EQ(byte, 0);
  for (char byte : as->m_camera) ASSERT_EQ(byte, 0);
  as->Release();

  CAnnotCallMsg* annot = new CAnnotCallMsg(1035);
  EXPECT_EQ(annot->m_windowAttribute, 2u);
  EXPECT_EQ(annot->m_comId, 0u);
  for (uint8_t byte : annot->m_block16) EXPECT_EQ(byte, 0);
  annot->Release();

  CConfCallMsg* conf = new CConfCallMsg(148);
  EXPECT_TRUE(conf->m_text.empty());
  conf->AddRef();
  EXPECT_EQ(conf->GetRefCount(), 2u);
  conf->Release();
  conf->Release();
}

}  // namespace

// The module process thread on virtual time: the test runs the thread's
// cycles itself with a clock whose sleeps advance a virtual "now" (a wait
// ends early when the wake-up event is already set), and modules answer
// their due times from that same "now". One test runs the real thread to
// check its name, its start/stop protocol and that modules are called on
// it.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "platform/ui/application_state.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/module.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/system/process_thread_impl.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/tests/engine_test_waits.h"

namespace process_thread_test {

using oxe_engine::EventWrapper;
using oxe_engine::ProcessThreadImpl;

// Virtual time: every sleep lasts the whole requested time and is recorded.
// The thread's waits on its wake-up event sleep here only when the event
// was not set.
class VirtualClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return now_us.load(); }
  void SleepUs(int64_t us) override {
    sleeps.push_back(static_cast<int32_t>(us / 1000));
    now_us.fetch_add(us);
  }
  std::atomic<int64_t> now_us{0};
  std::vector<int32_t> sleeps;
};

// Due at `first_due`, then every `period` ms (0: once only).
class TimedModule : public oxe_engine::Module {
 public:
  TimedModule(const VirtualClock& clock, int64_t first_due, int64_t period)
      : clock_(clock), due_(first_due), period_(period) {}
  int32_t TimeUntilNextProcess() override {
    return static_cast<int32_t>(due_ - clock_.NowMs());
  }
  int32_t Process() override {
    processed_at.push_back(clock_.NowMs());
    due_ = period_ > 0 ? due_ + period_ : clock_.NowMs() + 1000000;
    return 0;
  }
  const char* ModuleName() override { return "TimedModule"; }
  std::vector<int64_t> processed_at;

 private:
  const VirtualClock& clock_;
  int64_t due_;
  int64_t period_;
};

class EngineProcessThread : public ::testing::Test {
 protected:
  EngineProcessThread() : thread_(&clock_) {}
  // The application's state is process-wide: a test elsewhere may have left
  // it in the background, where the thread sleeps instead of waiting.
  void SetUp() override {
    platform::ui::PostApplicationNotification(
        platform::ui::ApplicationNotification::kDidBecomeActive);
  }
  void TearDown() override {
    platform::ui::PostApplicationNotification(
        platform::ui::ApplicationNotification::kDidBecomeActive);
  }
  // Runs `cycles` cycles; each must keep the thread going.
  void Cycles(int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ASSERT_TRUE(thread_.Process()) << "cycle " << i << " ended the thread";
    }
  }
  VirtualClock clock_;
  ProcessThreadImpl thread_;
};

TEST_F(EngineProcessThread, WaitsForTheEarliestDueModule) {
  TimedModule first(clock_, 30, 0);
  TimedModule second(clock_, 80, 0);
  ASSERT_EQ(thread_.RegisterModule(&first), oxe_engine::kSysOk);
  ASSERT_EQ(thread_.RegisterModule(&second), oxe_engine::kSysOk);
  // The registrations woke the thread: the first cycle's wait ends at once.
  Cycles(1);
  EXPECT_TRUE(clock_.sleeps.empty()) << "a wait that was woken slept";
  EXPECT_EQ(clock_.NowMs(), 0);
  Cycles(3);
  EXPECT_EQ(clock_.sleeps, (std::vector<int32_t>{30, 50, 100}))
      << "waits are not the distances to the next due module (cap 100)";
  EXPECT_EQ(first.processed_at, std::vector<int64_t>{30});
  EXPECT_EQ(second.processed_at, std::vector<int64_t>{80});
}

TEST_F(EngineProcessThread, PeriodicModulesRunOnTheirVirtualTimes) {
  TimedModule fast(clock_, 10, 10);
  TimedModule slow(clock_, 0, 250);
  thread_.RegisterModule(&fast);
  thread_.RegisterModule(&slow);
  Cycles(1);  // consumes the registrations' wake-up; slow is due now
  while (clock_.NowMs() < 500) Cycles(1);
  EXPECT_EQ(slow.processed_at, (std::vector<int64_t>{0, 250, 500}));
  ASSERT_EQ(fast.processed_at.size(), 50u);
  for (size_t i = 0; i < fast.processed_at.size(); ++i) {
    EXPECT_EQ(fast.processed_at[i], static_cast<int64_t>(10 * (i + 1)))
        << "call " << i;
  }
}

TEST_F(EngineProcessThread, DueModuleIsProcessedWithoutWaiting) {
  TimedModule now_due(clock_, 0, 0);
  thread_.RegisterModule(&now_due);
  thread_.Process();  // the registration's wake-up
  clock_.sleeps.clear();
  TimedModule also(clock_, -5, 0);
  // Registering wakes the wait; the module then runs in that same cycle.
  thread_.RegisterModule(&also);
  Cycles(1);
  EXPECT_EQ(also.processed_at, std::vector<int64_t>{0});
  EXPECT_EQ(clock_.NowMs(), 0) << "virtual time passed before a due module";
  EXPECT_TRUE(clock_.sleeps.empty()) << "slept before a due module";
}

// The registration's wake-up is still pending when the cycle runs: a wait on
// the event would end at once, a sleep lasts the whole time.
TEST_F(EngineProcessThread, BackgroundSleepsInsteadOfWaiting) {
  TimedModule module(clock_, 40, 0);
  thread_.RegisterModule(&module);
  platform::ui::PostApplicationNotification(
      platform::ui::ApplicationNotification::kDidEnterBackground);
  Cycles(1);
  EXPECT_EQ(clock_.sleeps, std::vector<int32_t>{40}) << "waited on the event in background";
  EXPECT_EQ(module.processed_at, std::vector<int64_t>{40});
}

TEST_F(EngineProcessThread, RegistrationRules) {
  TimedModule a(clock_, 10, 0);
  TimedModule b(clock_, 10, 0);
  struct Step {
    const char* label;
    int32_t result;
    int32_t expected;
  };
  const Step steps[] = {
      {"register a", thread_.RegisterModule(&a), oxe_engine::kSysOk},
      {"register a again", thread_.RegisterModule(&a),
       oxe_engine::kSysErrorBadItem},
      {"register null", thread_.RegisterModule(nullptr),
       oxe_engine::kSysErrorBadItem},
      {"deregister b (absent)", thread_.DeRegisterModule(&b),
       oxe_engine::kSysErrorBadItem},
      {"register b", thread_.RegisterModule(&b), oxe_engine::kSysOk},
      {"deregister a", thread_.DeRegisterModule(&a), oxe_engine::kSysOk},
      {"deregister a again", thread_.DeRegisterModule(&a),
       oxe_engine::kSysErrorBadItem},
  };
  for (const Step& s : steps) EXPECT_EQ(s.result, s.expected) << s.label;
  // A deregistered module is not called again.
  Cycles(3);
  EXPECT_TRUE(a.processed_at.empty()) << "deregistered module was called";
  EXPECT_EQ(b.processed_at.size(), 1u);
  thread_.DeRegisterModule(&b);
  // With no module the cycle waits (for a registration) instead of spinning.
  clock_.sleeps.clear();
  Cycles(1);
  EXPECT_EQ(clock_.sleeps, std::vector<int32_t>{100});
}

// Always due; runs `on_process` (if any) inside its Process and counts
// calls. `on_due` runs inside TimeUntilNextProcess.
class ScriptedModule : public oxe_engine::Module {
 public:
  int32_t TimeUntilNextProcess() override {
    if (on_due) on_due();
    return 0;
  }
  int32_t Process() override {
    ++calls;
    if (on_process) on_process();
    return 0;
  }
  std::function<void()> on_due;
  std::function<void()> on_process;
  std::atomic<int> calls{0};
};

// Modules that deregister themselves or a neighbour from inside their own
// calls. The list keeps the latest registration first, so registering
// c, b, a walks a, b, c. Under AddressSanitizer a walk that follows a freed
// list entry fails the test.
TEST_F(EngineProcessThread, ModulesDeregisterThemselvesOrNeighboursInsideTheirCalls) {
  struct Case {
    const char* name;
    int remover;        // 0..2: a, b, c
    int removed;        // whom it removes
    bool in_due_check;  // from TimeUntilNextProcess instead of Process
    int calls_in_first_cycle[3];
  };
  const Case cases[] = {
      {"a removes itself", 0, 0, false, {1, 1, 1}},
      {"b removes itself", 1, 1, false, {1, 1, 1}},
      {"c, the last entry, removes itself", 2, 2, false, {1, 1, 1}},
      {"a removes the next entry", 0, 1, false, {1, 0, 1}},
      {"b removes the entry before it", 1, 0, false, {1, 1, 1}},
      {"c removes the first entry", 2, 0, false, {1, 1, 1}},
      {"b removes itself while telling its due time", 1, 1, true, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessThreadImpl thread(&clock_);
    ScriptedModule modules[3];
    for (int i = 2; i >= 0; --i) ASSERT_EQ(thread.RegisterModule(&modules[i]), oxe_engine::kSysOk);
    int32_t removal = 1;
    auto remove = [&]() {
      if (removal == 1) removal = thread.DeRegisterModule(&modules[c.removed]);
    };
    if (c.in_due_check) {
      modules[c.remover].on_due = remove;
    } else {
      modules[c.remover].on_process = remove;
    }
    ASSERT_TRUE(thread.Process());  // the registrations' wake-up, then the calls
    EXPECT_EQ(removal, oxe_engine::kSysOk) << "the deregistration was refused";
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(modules[i].calls.load(), c.calls_in_first_cycle[i]) << "module " << i;
    }
    const int removed_calls = modules[c.removed].calls.load();
    ASSERT_TRUE(thread.Process());
    EXPECT_EQ(modules[c.removed].calls.load(), removed_calls)
        << "a deregistered module was called again";
    for (int i = 0; i < 3; ++i) {
      if (i != c.removed) thread.DeRegisterModule(&modules[i]);
    }
  }
}

// A module's calls may take the module's own lock while another thread that
// holds that lock registers a module: with the module called under the
// process thread's lock, each would wait for the other for ever.
TEST_F(EngineProcessThread, ModuleTakingItsOwnLockDoesNotBlockRegistration) {
  std::mutex module_lock;
  engine_test_waits::Latch entered;
  ScriptedModule module;
  module.on_process = [&]() {
    entered.Open();
    std::lock_guard<std::mutex> hold(module_lock);
  };
  ASSERT_EQ(thread_.RegisterModule(&module), oxe_engine::kSysOk);
  std::unique_lock<std::mutex> hold(module_lock);
  std::thread walker([&]() { thread_.Process(); });
  ASSERT_TRUE(entered.Wait()) << "the module was never called";
  TimedModule other(clock_, 1000, 0);
  engine_test_waits::Latch registered;
  std::thread registrar([&]() {
    EXPECT_EQ(thread_.RegisterModule(&other), oxe_engine::kSysOk);
    registered.Open();
  });
  EXPECT_TRUE(registered.Wait()) << "registration waited for a module's call";
  hold.unlock();
  walker.join();
  registrar.join();
  thread_.DeRegisterModule(&other);
  thread_.DeRegisterModule(&module);
}

// A deregistration from another thread returns only once the module's call
// in flight has returned; afterwards the module is not called again.
TEST_F(EngineProcessThread, DeregistrationFromAnotherThreadWaitsForTheCallInFlight) {
  engine_test_waits::Latch entered;
  engine_test_waits::Latch go_on;
  std::atomic<bool> in_call{false};
  std::atomic<bool> deregistered{false};
  std::atomic<bool> returned_during_call{false};
  ScriptedModule module;
  module.on_process = [&]() {
    in_call = true;
    entered.Open();
    EXPECT_TRUE(go_on.Wait());
    if (deregistered.load()) returned_during_call = true;
    in_call = false;
  };
  ASSERT_EQ(thread_.RegisterModule(&module), oxe_engine::kSysOk);
  std::thread walker([&]() { thread_.Process(); });
  ASSERT_TRUE(entered.Wait());
  std::thread remover([&]() {
    EXPECT_EQ(thread_.DeRegisterModule(&module), oxe_engine::kSysOk);
    deregistered = true;
  });
  EXPECT_TRUE(engine_test_waits::WaitUntil(
      [&]() { return thread_.WaitingDeregistrationsForTesting() == 1 || deregistered.load(); }));
  go_on.Open();
  remover.join();
  walker.join();
  EXPECT_FALSE(returned_during_call.load()) << "DeRegisterModule returned during the call";
  EXPECT_FALSE(in_call.load());
  const int calls = module.calls.load();
  ASSERT_TRUE(thread_.Process());
  EXPECT_EQ(module.calls.load(), calls);
}

// A module on the real thread: records the thread it runs on.
class ThreadProbe : public oxe_engine::Module {
 public:
  int32_t TimeUntilNextProcess() override { return 0; }
  int32_t Process() override {
    if (++calls == 1) {
      pthread_getname_np(pthread_self(), name, sizeof(name));
      called->Set();
    }
    return 0;
  }
  std::atomic<int> calls{0};
  char name[16] = {0};
  EventWrapper* called = EventWrapper::Create();
  ~ThreadProbe() override { delete called; }
};

TEST(EngineProcessThreadReal, RunsModulesOnItsThreadAndStops) {
  oxe_engine::ProcessThread* thread =
      oxe_engine::ProcessThread::CreateProcessThread();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->Stop(), oxe_engine::kSysOk) << "Stop without Start";
  ThreadProbe probe;
  ASSERT_EQ(thread->Start(), oxe_engine::kSysOk);
  EXPECT_EQ(thread->Start(), oxe_engine::kSysError) << "second Start";
  ASSERT_EQ(thread->RegisterModule(&probe), oxe_engine::kSysOk);
  ASSERT_EQ(probe.called->Wait(20000), oxe_engine::kEventSignaled)
      << "the process thread never called the module";
  EXPECT_STREQ(probe.name, "OXEV_MainProc");
  EXPECT_EQ(thread->DeRegisterModule(&probe), oxe_engine::kSysOk);
  const int calls = probe.calls.load();
  EXPECT_EQ(thread->Stop(), oxe_engine::kSysOk);
  EXPECT_EQ(probe.calls.load(), calls) << "called after DeRegisterModule";
  // Stopped threads start again.
  EXPECT_EQ(thread->Start(), oxe_engine::kSysOk);
  EXPECT_EQ(thread->Stop(), oxe_engine::kSysOk);
  oxe_engine::ProcessThread::DestroyProcessThread(thread);
  oxe_engine::ProcessThread::DestroyProcessThread(nullptr);
}

}  // namespace process_thread_test

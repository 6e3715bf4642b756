// More of the application's functions the layer calls, and what the
// application may call from inside them.
//
// The dot-data function (MEDIA_QarnMsgDotDataCallback) is called by the
// message bus on whatever thread reported a failure. Outside any callback,
// replacing or clearing it returns only once no call of the old function
// runs on another thread, so that the application may free what the old
// one used; from inside a call out the replacement takes effect for new
// calls at once and waits for nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "media/api/rtc_media_api.h"
#include "media/session/rtc_media_interface.h"
#include "support/msg/qarn_msg.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_latch.h"

namespace media_callout_more_test {
namespace {

using rtc_testing::CallWatchdog;

// ---- the dot-data function ----

constexpr uint32_t kDotEvent = 77;
constexpr uint32_t kDotCode = 0x1234;

// One report of the bus on the calling thread, as a failing operation makes it.
void ReportWithDot() {
  QARN_MSG_ReportError(4, kDotCode, __FILE__, __LINE__, "dot-data test", kDotEvent);
}

// What the dot-data functions below count and hold. Process-wide: the
// functions are plain pointers.
struct DotState {
  std::atomic<uint32_t> first{0};   // calls of FirstDot
  std::atomic<uint32_t> second{0};  // calls of SecondDot
  std::atomic<uint32_t> unmarked{0};
  std::atomic<uint32_t> wrongArguments{0};
  // The first `toHold` calls of FirstDot wait in it for `go`.
  std::atomic<uint32_t> toHold{0};
  std::unique_ptr<rtc_thread::Latch> entered;
  std::unique_ptr<rtc_thread::Latch> go;
  // Run by one held call once released, on its thread; the other held
  // calls wait until it has returned (`workDone`).
  std::atomic<void (*)()> work{nullptr};
  std::unique_ptr<rtc_thread::Latch> workDone;
  // Set by the thread that replaced the function, once its call returned;
  // read by each held call as it leaves.
  std::atomic<bool> replaced{false};
  std::atomic<uint32_t> leftAfterReplacement{0};
};
DotState g_dot;

void CountCall(uint32_t event, uint32_t code) {
  if (!rtc_thread::InsideCallOut()) g_dot.unmarked.fetch_add(1);
  if (event != kDotEvent || code != kDotCode) g_dot.wrongArguments.fetch_add(1);
}

void FirstDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  g_dot.first.fetch_add(1);
  uint32_t holds = g_dot.toHold.load();
  while (holds != 0 && !g_dot.toHold.compare_exchange_weak(holds, holds - 1)) {
  }
  if (holds == 0) return;
  g_dot.entered->CountDown();
  g_dot.go->Wait(rtc_thread::kWaitForever);
  if (void (*work)() = g_dot.work.exchange(nullptr)) {
    work();
    g_dot.workDone->CountDown();
  } else {
    g_dot.workDone->Wait(rtc_thread::kWaitForever);
  }
  if (g_dot.replaced.load()) g_dot.leftAfterReplacement.fetch_add(1);
}

void SecondDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  g_dot.second.fetch_add(1);
}

// How the function is replaced.
enum class Replacement { kClear, kOther };
const char* const kReplacementNames[2] = {"Clear", "Other"};

MEDIA_DOT_DATA_CALLBACK NewFunction(Replacement replacement) {
  return replacement == Replacement::kClear ? nullptr : SecondDot;
}

class DotDataTest : public ::testing::TestWithParam<Replacement> {
 protected:
  void SetUp() override {
    g_dot.first.store(0);
    g_dot.second.store(0);
    g_dot.unmarked.store(0);
    g_dot.wrongArguments.store(0);
    g_dot.replaced.store(false);
    g_dot.leftAfterReplacement.store(0);
    g_dot.work.store(nullptr);
  }
  void TearDown() override {
    MEDIA_QarnMsgDotDataCallback(nullptr);
    EXPECT_EQ(g_dot.unmarked.load(), 0u) << "a dot-data call outside a call-out mark";
    EXPECT_EQ(g_dot.wrongArguments.load(), 0u) << "a dot-data call with another event or code";
  }
  // The first `holds` calls of FirstDot will wait in it.
  void Hold(uint32_t holds) {
    g_dot.entered.reset(new rtc_thread::Latch(holds));
    g_dot.go.reset(new rtc_thread::Latch(1));
    g_dot.workDone.reset(new rtc_thread::Latch(0));
    g_dot.toHold.store(holds);
  }
  // The next report reaches the new function only.
  void ExpectOnlyTheNewFunctionCalled(Replacement replacement) {
    const uint32_t first = g_dot.first.load();
    const uint32_t second = g_dot.second.load();
    ReportWithDot();
    EXPECT_EQ(g_dot.first.load(), first) << "the replaced function was called";
    EXPECT_EQ(g_dot.second.load(), second + (replacement == Replacement::kOther ? 1 : 0))
        << "the new function";
  }
};

// Outside any callback the replacement returns only once the call of the
// old function running on another thread has returned.
TEST_P(DotDataTest, AReplacementOutsideWaitsForTheCallInFlightElsewhere) {
  const Replacement replacement = GetParam();
  MEDIA_QarnMsgDotDataCallback(FirstDot);
  Hold(1);
  CallWatchdog dog(std::string("dot-data replacement outside: ") +
                   kReplacementNames[static_cast<int>(replacement)]);
  std::thread reporter([&] {
    CallWatchdog::Pending pending(dog, "the held report");
    ReportWithDot();
  });
  ASSERT_TRUE(g_dot.entered->Wait(rtc_testing::kPatienceMs)) << "the report reached no function";
  std::atomic<bool> returned{false};
  std::thread replacer([&] {
    CallWatchdog::Pending pending(dog, "MEDIA_QarnMsgDotDataCallback outside");
    MEDIA_QarnMsgDotDataCallback(NewFunction(replacement));
    g_dot.replaced.store(true);
    returned.store(true);
  });
  // Either the replacement returned (wrongly, with the old function still
  // running) or it waits for that call.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    return returned.load() || MediaDotDataReplacementsWaitingForTesting() > 0;
  })) << "the replacement neither returned nor waited";
  g_dot.go->CountDown();
  reporter.join();
  replacer.join();
  EXPECT_EQ(g_dot.leftAfterReplacement.load(), 0u)
      << "the replacement returned while the old function still ran on another thread";
  EXPECT_EQ(MediaDotDataReplacementsWaitingForTesting(), 0u);
  ExpectOnlyTheNewFunctionCalled(replacement);
}

// From inside a call of the function, with another thread's call held in
// it meanwhile, the replacement returns at once (the held call waits until
// it has), and the next report, made still inside, reaches the new function.
std::atomic<Replacement> g_insideReplacement{Replacement::kClear};
std::atomic<CallWatchdog*> g_insideDog{nullptr};
std::atomic<uint32_t> g_firstBeforeNested{0};
std::atomic<uint32_t> g_firstAfterNested{0};
std::atomic<uint32_t> g_secondAfterNested{0};

void ReplaceFromInside() {
  {
    CallWatchdog::Pending pending(*g_insideDog.load(),
                                  "MEDIA_QarnMsgDotDataCallback inside, another call held");
    MEDIA_QarnMsgDotDataCallback(NewFunction(g_insideReplacement.load()));
  }
  g_firstBeforeNested.store(g_dot.first.load());
  ReportWithDot();
  g_firstAfterNested.store(g_dot.first.load());
  g_secondAfterNested.store(g_dot.second.load());
}

TEST_P(DotDataTest, AReplacementInsideTakesEffectAtOnceAndWaitsForNoOtherThread) {
  const Replacement replacement = GetParam();
  g_insideReplacement.store(replacement);
  MEDIA_QarnMsgDotDataCallback(FirstDot);
  Hold(2);
  g_dot.workDone.reset(new rtc_thread::Latch(1));
  CallWatchdog dog(std::string("dot-data replacement inside: ") +
                   kReplacementNames[static_cast<int>(replacement)]);
  g_insideDog.store(&dog);
  // Two reports held in the function, one on each thread. Released, the
  // one that takes the work replaces the function from inside; the other
  // stays in the function until that work returned.
  std::thread reporters[2];
  for (std::thread& reporter : reporters) {
    reporter = std::thread([&] {
      CallWatchdog::Pending pending(dog, "a held report");
      ReportWithDot();
    });
  }
  ASSERT_TRUE(g_dot.entered->Wait(rtc_testing::kPatienceMs)) << "the reports were not both held";
  g_dot.work.store(ReplaceFromInside);
  g_dot.go->CountDown();
  for (std::thread& reporter : reporters) reporter.join();
  g_insideDog.store(nullptr);
  EXPECT_EQ(g_firstAfterNested.load(), g_firstBeforeNested.load())
      << "a report made after the replacement inside reached the replaced function";
  EXPECT_EQ(g_secondAfterNested.load(), replacement == Replacement::kOther ? 1u : 0u)
      << "the new function after the replacement inside";
  ExpectOnlyTheNewFunctionCalled(replacement);
}

INSTANTIATE_TEST_SUITE_P(Replacements, DotDataTest,
                         ::testing::Values(Replacement::kClear, Replacement::kOther),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                           return std::string(kReplacementNames[static_cast<int>(info.param)]);
                         });

// A getter and the shutdown from inside the function: the getter answers,
// the shutdown is refused with its code and changes nothing.
std::atomic<int32_t> g_insideGetter{-1};
std::atomic<uint32_t> g_insideUninit{0};
std::atomic<uint32_t> g_insideInitialized{0};

void GetterAndShutdownDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  MEDIA_VIDEO_STATE state;
  memset(&state, 0, sizeof(state));
  g_insideGetter.store(MEDIA_GetVideoState(&state));
  g_insideInitialized.store(state.bInitialized);
  g_insideUninit.store(MEDIA_Uninit());
}

TEST_F(DotDataTest, AShutdownInsideIsRefusedAndChangesNothing) {
  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  MEDIA_QarnMsgDotDataCallback(GetterAndShutdownDot);
  {
    CallWatchdog dog("dot-data: getter and shutdown inside");
    std::thread reporter([&] {
      CallWatchdog::Pending pending(dog, "the report whose function shuts down");
      ReportWithDot();
    });
    reporter.join();
  }
  MEDIA_QarnMsgDotDataCallback(nullptr);
  EXPECT_EQ(g_insideGetter.load(), 0) << "MEDIA_GetVideoState inside";
  EXPECT_EQ(g_insideInitialized.load(), 1u) << "the layer is up inside the function";
  EXPECT_EQ(g_insideUninit.load(), static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
      << "MEDIA_Uninit inside the function";
  MEDIA_VIDEO_STATE state;
  ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
  EXPECT_EQ(state.bInitialized, 1u) << "the refused shutdown changed nothing";
  EXPECT_EQ(MEDIA_Uninit(), 0u);
}

}  // namespace
}  // namespace media_callout_more_test

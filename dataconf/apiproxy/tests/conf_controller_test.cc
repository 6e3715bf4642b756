// The conference controller over the real node controller on its own
// "MAIN": handles, replacement, start and exit, and the start-cost report.
// Conference logics are the recording fakes unless a test needs the real
// logic's event tracker.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"

namespace {

using dc_testing::FakeLogicScript;
using dc_testing::ConfInfo;
using dc_testing::IgnoreConfMsg;
using dc_testing::ThreadsNamed;
using rtc_testing::kPatienceMs;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

// A controller whose start takes `start_cost` milliseconds on its clock.
class TimedController : public CConfController {
 public:
  explicit TimedController(uint32_t start_cost = 0) : start_cost_(start_cost) {}

 protected:
  // The first reading is 5000 and all later ones are 5000 plus the cost, so a start that takes one
  // reading before and one after its work measures exactly start_cost_. With 12000 the readings
  // are 5000 and 17000. No real time passes, and two later readings never differ.
  uint32_t Tick() override { return ticks_++ == 0 ? 5000 : 5000 + start_cost_; }

 private:
  uint32_t start_cost_;
  uint32_t ticks_ = 0;
};

// Members are destroyed in reverse order, so controller_ goes before the script and the log that
// its threads and logics report to. TearDown runs before any of that and stops the controller even
// when a test body returned early on a failed ASSERT. It also runs after tests that have already
// called ExitController, so a repeated exit has to be harmless.
class ConfControllerTest : public ::testing::Test {
 protected:
  void TearDown() override { controller_.ExitController(); }
  // A mismatch is recorded without ending the test. The handle starts at 0, so a creation that
  // writes nothing returns 0, which matches none of the handles expected here.
  uint64_t New(uint32_t conf_id, uint32_t expected = TC_OK) {
    const WujConfInfo info = ConfInfo(conf_id);
    uint64_t handle = 0;
    EXPECT_EQ(controller_.NewConfProxy(IgnoreConfMsg, &info, 0, &handle), expected) << "conf " << conf_id;
    return handle;
  }
  // Made before the core's threads start and gone after they end.
  mc_testing::LogCapture log_;
  FakeLogicScript script_;
  TimedController controller_;
};

TEST_F(ConfControllerTest, HandlesStartAt1001AndAreNeverReused) {
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  EXPECT_EQ(New(1), 1001u);
  EXPECT_EQ(controller_.DelConfProxy(1001), TC_OK);
  EXPECT_EQ(controller_.FindConfProxy(1001), nullptr);
  // Handle 1001 is free again at this point, yet the next creation gets 1002: deletion doesn't
  // turn the counter back.
  EXPECT_EQ(New(2), 1002u);
  EXPECT_EQ(New(3), 1003u);
  ASSERT_NE(controller_.FindConfProxy(1003), nullptr);
  EXPECT_EQ(controller_.FindConfProxy(1003)->handle(), 1003u);
  EXPECT_EQ(controller_.proxy_count(), 2u);
}

TEST_F(ConfControllerTest, ANewConferenceWithTheSameIdReplacesTheOld) {
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  const uint64_t first = New(7);
  const uint64_t other = New(8);
  // Conference id 7 is already in use by the first proxy. The creation removes that one and leaves
  // conference 8 alone, so three creations end with two proxies and a single UnInitialize.
  const uint64_t second = New(7);
  EXPECT_NE(second, first);
  EXPECT_EQ(controller_.FindConfProxy(first), nullptr) << "the old handle is gone";
  ASSERT_NE(controller_.FindConfProxy(second), nullptr);
  ASSERT_NE(controller_.FindConfProxy(other), nullptr);
  EXPECT_EQ(controller_.proxy_count(), 2u);
  EXPECT_EQ(script_.Count("UnInitialize"), 1) << "the replaced proxy went through its exit";
  EXPECT_EQ(script_.destroyed(), 1);
}

TEST_F(ConfControllerTest, StartsOneMainThreadAndRefusesASecondStart) {
  // An earlier test's "MAIN" may still be leaving the kernel's list.
  ASSERT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; }));
  mc_testing::LogCapture& log = log_;
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  EXPECT_TRUE(controller_.IsInited());
  EXPECT_EQ(controller_.InitController(0), TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(log.Count("CConfController::InitController, already init"), 1u);
  // A thread "MAIN" starts carries its name until it names itself, so the
  // count settles at one rather than being one at every instant.
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 1; }));
  controller_.ExitController();
  EXPECT_FALSE(controller_.IsInited());
  EXPECT_EQ(log.Count("CConfController::ExitController, Stop Thread Success."), 1u);
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; }));
  // And it starts again.
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  // No conference was created in the first run, so 1001 is simply the first handle given out. It
  // doesn't show whether numbering restarts after an exit.
  EXPECT_EQ(New(9), 1001u);
}

TEST_F(ConfControllerTest, CallsForUnknownHandlesAndBeforeTheStart) {
  const WujConfInfo info = ConfInfo(1);
  // 77 is a marker: finding it unchanged after a failed call proves that the output parameter
  // wasn't written.
  uint64_t handle = 77;
  EXPECT_EQ(controller_.NewConfProxy(IgnoreConfMsg, &info, 0, &handle), TC_ERROR_INIT_FAILED) << "not initialised";
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(controller_.ConfAddDataCallback(IgnoreConfMsg, 1001), TC_ERROR_INIT_FAILED) << "not initialised";
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  // Deleting an unknown handle counts as success, whereas adding a callback to one is an error.
  EXPECT_EQ(controller_.DelConfProxy(4711), TC_OK);
  EXPECT_EQ(controller_.ConfAddDataCallback(IgnoreConfMsg, 4711), TC_ERROR_NOT_AVAILABLE);
  const uint64_t known = New(1);
  EXPECT_EQ(controller_.ConfAddDataCallback(IgnoreConfMsg, known), TC_OK);
  EXPECT_EQ(controller_.NewConfProxy(IgnoreConfMsg, nullptr, 0, &handle), TC_ERROR_INIT_FAILED) << "no record";
  script_.refuse_create = true;
  handle = 77;
  // The record still carries id 1, the id of the live proxy made above. The old proxy is removed
  // even though its successor can't be created, and it isn't put back.
  EXPECT_EQ(controller_.NewConfProxy(IgnoreConfMsg, &info, 0, &handle), TC_ERROR_INIT_FAILED) << "no logic";
  EXPECT_EQ(handle, 77u) << "a failed creation writes no handle";
  EXPECT_EQ(controller_.proxy_count(), 0u) << "the failed creation also replaced conference 1";
}

TEST_F(ConfControllerTest, ExitDeletesEveryProxyThroughItsExit) {
  ASSERT_EQ(controller_.InitController(0), TC_OK);
  New(1);
  New(2);
  New(3);
  controller_.ExitController();
  EXPECT_EQ(controller_.proxy_count(), 0u);
  EXPECT_EQ(script_.Count("UnInitialize"), 3);
  EXPECT_EQ(script_.destroyed(), 3);
  EXPECT_FALSE(controller_.IsInited());
}

// The start cost reaches the real logic's event tracker (event 23016) from
// 10,000 ms on.
TEST(ConfControllerStartCostTest, ASlowStartIsReportedToEachNewLogic) {
  struct Case {
    uint32_t cost;
    size_t reports;
  };
  // The two costs lie on either side of the threshold. At 12000 each of the two conferences yields
  // one report, hence 2; at 9999 neither does.
  for (const Case& c : {Case{12000, 2}, Case{9999, 0}}) {
    mc_testing::LogCapture log;
    TimedController controller(c.cost);
    ASSERT_EQ(controller.InitController(0), TC_OK);
    EXPECT_EQ(controller.start_cost_ms(), c.cost);
    uint64_t handle = 0;
    const WujConfInfo first = ConfInfo(21);
    const WujConfInfo second = ConfInfo(22);
    ASSERT_EQ(controller.NewConfProxy(IgnoreConfMsg, &first, 0, &handle), TC_OK);
    ASSERT_EQ(controller.NewConfProxy(IgnoreConfMsg, &second, 0, &handle), TC_OK);
    // Exiting first means "MAIN" has ended before its log lines are counted.
    controller.ExitController();
    const auto reports = log.Matching("EtID:23016");
    EXPECT_EQ(reports.size(), c.reports) << c.cost;
    for (const auto& line : reports) {
      // The quotes are part of the search, so a longer number that merely contains 12000 doesn't
      // match.
      EXPECT_NE(line.text.find("\"12000\""), std::string::npos) << line.text;
    }
  }
}

// "MAIN" is held inside a creation while ExitController waits: lookups from
// other threads still answer, the creation finishes and "MAIN" ends in time.
class HoldingObserver {
 public:
  HoldingObserver() { mc_set_log_observer(&HoldingObserver::Observe, this); }
  ~HoldingObserver() { mc_set_log_observer(nullptr, nullptr); }
  Latch creating{1};
  Latch release{1};
  Latch exit_waiting{1};
  std::atomic<int> stopped_in_time{0};

 private:
  // The observer runs on the thread that writes the log line, so blocking in it stops that thread
  // in the middle of its work. This is how "MAIN" is held inside NewConfProxy_i. The wait is
  // bounded by kPatienceMs, so a test that never releases it can't hang "MAIN" forever.
  static void Observe(void* self, const char*, int32_t, const char* text) {
    HoldingObserver* observer = static_cast<HoldingObserver*>(self);
    const std::string line = text != nullptr ? text : "";
    if (line.find("CConfController::NewConfProxy_i...confid=31") != std::string::npos) {
      observer->creating.CountDown();
      observer->release.Wait(kPatienceMs);
    }
    if (line.find("CConfController::ExitController, begin") != std::string::npos) observer->exit_waiting.CountDown();
    if (line.find("Stop Thread Success.") != std::string::npos) observer->stopped_in_time++;
  }
};

TEST(ConfControllerExitTest, ACreationUnderWayDoesNotHoldUpTheExit) {
  FakeLogicScript script;
  CConfController controller;
  HoldingObserver observer;
  ASSERT_EQ(controller.InitController(0), TC_OK);
  const WujConfInfo kept = ConfInfo(30);
  uint64_t kept_handle = 0;
  ASSERT_EQ(controller.NewConfProxy(IgnoreConfMsg, &kept, 0, &kept_handle), TC_OK);

  std::atomic<uint32_t> created{1};
  uint64_t handle = 0;
  std::thread creator([&] {
    const WujConfInfo info = ConfInfo(31);
    created = controller.NewConfProxy(IgnoreConfMsg, &info, 0, &handle);
  });
  ASSERT_TRUE(observer.creating.Wait(kPatienceMs));
  // The exit needs its own thread: it waits for "MAIN", which stays blocked until this test thread
  // counts down release.
  std::thread exiter([&] { controller.ExitController(); });
  ASSERT_TRUE(observer.exit_waiting.Wait(kPatienceMs));
  // "MAIN" is still held in the observer here, so the lookup has to be answered without its help.
  EXPECT_NE(controller.FindConfProxy(kept_handle), nullptr) << "a lookup while the exit waits";
  observer.release.CountDown();
  exiter.join();
  creator.join();
  EXPECT_EQ(observer.stopped_in_time.load(), 1);
  EXPECT_EQ(created.load(), TC_OK);
  // Reading the plain handle is sound only after creator.join(), which orders the creator's write
  // before this read. The value shows that the held creation took the next number after the kept
  // conference.
  EXPECT_EQ(handle, kept_handle + 1);
  EXPECT_EQ(controller.proxy_count(), 0u);
  // Both logics are gone, including the one whose creation finished after the exit had begun.
  EXPECT_EQ(script.destroyed(), 2);
}

}  // namespace

/*
 * Checks the shared base of the send and receive connections, the shared base of their streams,
 * and the factories that number connections. Small subclasses stand in for the concrete classes;
 * they hand the base a fake transport which records what it receives, while scripts choose the
 * direction and the failures. `Initialize` creates the transport connection and then the process
 * thread, and destruction stops that thread before the transport connection is deleted. Several
 * tests replace the clock to hold or stretch one turn of the thread, so that late turns happen on
 * demand. The numbering counters and the factory script are process-wide, so the factory fixture
 * resets them around each test.
 */
#include "transport/lumora/lmr_trox_common.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/tests/lmr_log_capture.h"
#include "transport/lumora/tests/lmr_trox_fakes.h"
#include "transport/trox/trox_ext_alloc.h"

namespace lmr_trox_common_test {
namespace {

using lmr_test::FakeTroxConnection;
using lmr_test::FakeTroxStream;
using lmr_test::ScopedLmrLog;

using rtc_testing::WaitUntil;

// What the test connections' transport-connection creation does.
struct TroxScript {
  bool createFails = false;
  // The fake gets this pointer so that its deletion can be seen from outside; the flag must
  // outlive the connection.
  std::atomic<bool>* deleted = nullptr;
  // Borrowed: the connection owns the fake, so the pointer is stale once the connection has been
  // destroyed.
  FakeTroxConnection* last = nullptr;
  int creations = 0;
};

// A connection on the base, shaped like the send connection: its
// Initialize takes the process-wide id the way the concrete connections do.
class TestConnection : public Lumora::LmrTroxCommonConnection {
 public:
  explicit TestConnection(TroxScript* script, platform::os::Clock* clock = nullptr)
      : Lumora::LmrTroxCommonConnection(clock), script_(script) {}
  ~TestConnection() override {
    // The process thread is stopped here, not left to the base destructor, because by then the
    // overrides and members of this class are gone. The flag is raised before the wait so that the
    // running loop can see it.
    m_stopping = true;
    WaitForCommonConnetionThreadStop();
  }

  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo&) override { return 0; }

  // Replaces the pointer without freeing the previous one. The base deletes what it holds when it
  // is destroyed, so a test that adopts a fake from its stack must adopt null again before the
  // connection goes.
  void Adopt(TroxConnection* connection) { m_troxConnection = connection; }
  bool HasThread() const { return m_processThread != nullptr; }
  bool HasTroxConnection() const { return m_troxConnection != nullptr; }

 protected:
  TroxConnection* CreateTroxConnection(uint32_t, TroxConnectionDirection, bool) override {
    // Counted before the failure check, so refused attempts show up in `creations` too.
    ++script_->creations;
    if (script_->createFails) {
      return nullptr;
    }
    script_->last = new FakeTroxConnection(script_->deleted);
    return script_->last;
  }

 private:
  TroxScript* script_;
};

// The factories' stand-in connections: direction to pass to the base, or
// null from the allocation.
struct MakerScript {
  // Passed to `Initialize` as it is: 1 sends, 2 receives, and other values make initialisation
  // fail after the object was allocated.
  uint32_t direction = 1;
  bool allocationFails = false;
  TroxScript trox;
};
// The makers are plain functions with no room for a context argument, so their instructions have
// to be global.
MakerScript g_makerScript;

// Joins one factory interface with the test connection. The implementation of the common part
// comes from `TestConnection`, and the subclasses below fill in the rest of the interface. The
// constructor takes no argument, so the transport script is always the one inside `g_makerScript`.
template <typename Interface>
class FactoryConnection : public Interface, public TestConnection {
 public:
  FactoryConnection() : TestConnection(&g_makerScript.trox) {}
};

// The methods do nothing, because the factory tests look only at creation, numbering and
// destruction. `CreateStream` reports id 0 together with its null stream.
class FactorySendConnection : public FactoryConnection<Lumora::LmrTroxSendConnection> {
 public:
  int32_t InputPacket(uint32_t, const Lumora::LmrPacket&) override { return 0; }
  int32_t SetBweParams(const Lumora::LmrBweParams&) override { return 0; }
  void RegisterDataCallback(Lumora::LmrSendConnectionDataCallback*) override {}
  void RegisterEventCallback(const Lumora::LmrConnectionEventEnabled&,
                             Lumora::LmrSendConnectionEventCallback*) override {}
  void SetMutiStreamRTCPType(uint32_t) override {}
  std::shared_ptr<Lumora::LmrTroxUpStream> CreateStream(uint32_t& id) override {
    id = 0;
    return nullptr;
  }
  int32_t DeleteStream(uint32_t) override { return Lumora::LMR_ERR_BAD_ARGUMENT; }
  Lumora::LmrSendConnectionStatistics GetStatistics() override { return {}; }
  int32_t SetPacingParams(int32_t) override { return 0; }
};

// Receive counterpart of the class above, with the same empty answers for the receive interface.
class FactoryRecvConnection : public FactoryConnection<Lumora::LmrTroxRecvConnection> {
 public:
  int32_t InputPacket(uint32_t, const Lumora::LmrPacket&) override { return 0; }
  int32_t SetBweParams(const Lumora::LmrBweParams&) override { return 0; }
  void RegisterDataCallback(Lumora::LmrRecvConnectionDataCallback*) override {}
  void RegisterEventCallback(const Lumora::LmrConnectionEventEnabled&,
                             Lumora::LmrRecvConnectionEventCallback*) override {}
  int32_t RecvRtpSnWithInvalidSsrc(const uint8_t*, uint32_t) override { return 0; }
  int32_t SetMutiStreamRTCPType(uint32_t) override { return 0; }
  std::shared_ptr<Lumora::LmrTroxDownStream> CreateStream(uint32_t& id) override {
    id = 0;
    return nullptr;
  }
  int32_t DeleteStream(uint32_t) override { return Lumora::LMR_ERR_BAD_ARGUMENT; }
  Lumora::LmrRecvConnectionStatistics GetStatistics() override { return {}; }
};

// Shows the factory two different failures. A failed allocation returns null and leaves `result`
// alone; a failed `Initialize` returns the object with the error in `result`. The factory logs a
// separate line for each, and the tests check which one appears.
Lumora::LmrTroxSendConnection* MakeTestSend(uint32_t& connectionId, int isDataConf,
                                            int32_t* result) {
  if (g_makerScript.allocationFails) {
    return nullptr;
  }
  auto* connection = new FactorySendConnection();
  // Cleared before `Initialize`, so a failure reports 0 instead of whatever the caller's variable
  // held.
  connectionId = 0;
  *result = connection->Initialize(Lumora::NextSendConnectionId(), g_makerScript.direction,
                                   "TroxSendConnectionProc", isDataConf);
  if (*result == Lumora::LMR_OK) {
    connectionId = connection->ConnectionId();
    // The number is used up only after success. That is why the two failures after id 3 in the
    // send test are followed by 5 and not by 9.
    Lumora::AdvanceSendConnectionId();
  }
  return connection;
}

// Works like `MakeTestSend` with the receive counter, whose ids are even. The unnamed argument is
// not used here.
Lumora::LmrTroxRecvConnection* MakeTestRecv(uint32_t& connectionId, int, int isDataConf,
                                            int32_t* result) {
  if (g_makerScript.allocationFails) {
    return nullptr;
  }
  auto* connection = new FactoryRecvConnection();
  connectionId = 0;
  *result = connection->Initialize(Lumora::NextRecvConnectionId(), g_makerScript.direction,
                                   "TroxRecvConnectionProc", isDataConf);
  if (*result == Lumora::LMR_OK) {
    connectionId = connection->ConnectionId();
    Lumora::AdvanceRecvConnectionId();
  }
  return connection;
}

class LmrFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the default script, so a direction or failure set by an earlier test does not
    // leak into this one.
    g_makerScript = MakerScript();
    Lumora::LmrConnectionMakers makers;
    makers.makeSend = &MakeTestSend;
    makers.makeRecv = &MakeTestRecv;
    Lumora::SetConnectionMakersForTesting(&makers);
    // The counters live as long as the process. Without the reset the ids expected below would
    // depend on which tests ran before.
    Lumora::ResetConnectionIdsForTesting();
  }
  void TearDown() override {
    Lumora::SetConnectionMakersForTesting(nullptr);
    Lumora::ResetConnectionIdsForTesting();
    // The first factory call initialised the transport library, which
    // installs the layer's allocation hooks process-wide. Other tests of
    // this executable set and clear hooks of their own; a packet allocated
    // through ours and freed after they cleared theirs would leak.
    TroxSetExtAllocator(nullptr, nullptr);
  }
};

// One creation step: the script to run it with and the id it must give.
struct CreationStep {
  const char* name;
  uint32_t direction;
  bool allocationFails;
  // Doubles as the expected outcome: the tests derive from it whether a connection must have been
  // returned.
  uint32_t expectedId;  // 0: no connection
  const char* expectedLine;
};

TEST_F(LmrFactoryTest, SendConnectionsAreNumberedOddAndFailuresDoNotAdvance) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  // The failures sit between successes on purpose. The ids run 1, 3, none, none, 5, so a failure
  // that moved the counter would show in the last step.
  const CreationStep steps[] = {
      {"first", 1, false, 1, "LmrTroxSendConnection create success.ConnectionId:1"},
      {"second", 1, false, 3, "LmrTroxSendConnection create success.ConnectionId:3"},
      {"initialisation fails", 3, false, 0, "LmrTroxSendConnection initialize failed"},
      {"allocation fails", 1, true, 0, "LmrTroxSendConnection create failed"},
      {"third", 1, false, 5, "LmrTroxSendConnection create success.ConnectionId:5"},
  };
  // Declared after `log`, so the connections are destroyed first and their closing lines still go
  // to the capture.
  std::vector<std::unique_ptr<Lumora::LmrTroxSendConnection>> keep;
  for (const CreationStep& step : steps) {
    g_makerScript.direction = step.direction;
    g_makerScript.allocationFails = step.allocationFails;
    // Cleared for each step so that the count of 1 below covers this creation alone.
    log.video.Clear();
    // A value no step expects, so a factory that leaves the id untouched on failure is noticed.
    uint32_t id = 77;
    Lumora::LmrTroxSendConnection* connection = Lumora::LmrTroxSendConnection::Create(id, 0);
    EXPECT_EQ(id, step.expectedId) << step.name;
    EXPECT_EQ(connection != nullptr, step.expectedId != 0) << step.name;
    EXPECT_EQ(log.video.Count(step.expectedLine), 1u) << step.name;
    keep.emplace_back(connection);
  }
  EXPECT_TRUE(Lumora::IsTroxInitialized()) << "the first creation initialises the transport";
}

TEST_F(LmrFactoryTest, ReceiveConnectionsAreNumberedEvenAndFailuresDoNotAdvance) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  // Here an initialisation failure comes right after the first success, and the next id must still
  // be 4. Direction 0 is the invalid value this time, where the send test uses 3.
  const CreationStep steps[] = {
      {"first", 2, false, 2, "LmrTroxRecvConnection create success.ConnectionId:2"},
      {"initialisation fails", 0, false, 0, "LmrTroxRecvConnection initialize failed"},
      {"second", 2, false, 4, "LmrTroxRecvConnection create success.ConnectionId:4"},
      {"allocation fails", 2, true, 0, "LmrTroxRecvConnection create failed"},
      {"third", 2, false, 6, "LmrTroxRecvConnection create success.ConnectionId:6"},
  };
  std::vector<std::unique_ptr<Lumora::LmrTroxRecvConnection>> keep;
  for (const CreationStep& step : steps) {
    g_makerScript.direction = step.direction;
    g_makerScript.allocationFails = step.allocationFails;
    log.video.Clear();
    uint32_t id = 77;
    // The additional argument is the one `MakeTestRecv` ignores, so its value has no influence on
    // the result.
    Lumora::LmrTroxRecvConnection* connection = Lumora::LmrTroxRecvConnection::Create(id, 1, 0);
    EXPECT_EQ(id, step.expectedId) << step.name;
    EXPECT_EQ(connection != nullptr, step.expectedId != 0) << step.name;
    EXPECT_EQ(log.video.Count(step.expectedLine), 1u) << step.name;
    keep.emplace_back(connection);
  }
}

TEST_F(LmrFactoryTest, ConcurrentCreationsNeverShareAnId) {
  std::vector<uint32_t> ids(8, 0);
  // Both vectors get their full size before the threads start and are not resized later. Each
  // thread writes only its own element, so the test needs no lock of its own.
  std::vector<std::unique_ptr<Lumora::LmrTroxSendConnection>> keep(ids.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); ++i) {
    // The index is captured by value because `i` moves on while the thread may not have started
    // yet; the vectors are captured by reference.
    threads.emplace_back([&, i] { keep[i].reset(Lumora::LmrTroxSendConnection::Create(ids[i], 0)); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Eight creations from a fresh counter give the odd ids 1 to 15, in whatever order the threads
  // ran. The size of 17 makes each of them a valid index.
  std::vector<bool> seen(2 * ids.size() + 1, false);
  for (uint32_t id : ids) {
    // An assertion and not an expectation, because the next lines use the id as an index.
    ASSERT_TRUE(id % 2 == 1 && id < seen.size()) << "unexpected id " << id;
    EXPECT_FALSE(seen[id]) << "id " << id << " was handed out twice";
    seen[id] = true;
  }
}

// Runs `Initialize` for each direction and for the values just outside the valid range. A sender
// asks the transport for pacing events and a receiver for bandwidth events. A bad direction is
// refused before a transport connection or a thread is made, and the connection id stays 0.
TEST(LmrCommonConnectionTest, InitializeRegistersByDirection) {
  struct Case {
    const char* name;
    uint32_t direction;
    int32_t result;
    bool creates;
    uint32_t bandwidthNotify;
    uint32_t pacingNotify;
  };
  const Case cases[] = {
      {"send", 1, Lumora::LMR_OK, true, 0, 1},
      {"receive", 2, Lumora::LMR_OK, true, 1, 0},
      {"direction 0", 0, Lumora::LMR_ERR_BAD_ARGUMENT, false, 0, 0},
      {"direction 3", 3, Lumora::LMR_ERR_BAD_ARGUMENT, false, 0, 0},
  };
  for (const Case& c : cases) {
    ScopedLmrLog log(Lumora::kLmrLogInfo);
    TroxScript script;
    TestConnection connection(&script);
    EXPECT_EQ(connection.Initialize(7, c.direction, "TroxSendConnectionProc", 0), c.result)
        << c.name;
    EXPECT_EQ(script.creations, c.creates ? 1 : 0) << c.name << ": transport connections made";
    EXPECT_EQ(connection.HasThread(), c.creates) << c.name << ": process thread";
    EXPECT_EQ(connection.ConnectionId(), c.creates ? 7u : 0u) << c.name;
    // A refused direction never created a fake, so `script.last` is null and the checks below do
    // not apply.
    if (!c.creates) {
      continue;
    }
    ASSERT_NE(script.last, nullptr);
    EXPECT_EQ(script.last->outputCallback, &connection) << c.name;
    EXPECT_EQ(script.last->notifyCallback, &connection) << c.name;
    EXPECT_EQ(script.last->eventEnabled.bandwidthNotify, c.bandwidthNotify) << c.name;
    EXPECT_EQ(script.last->eventEnabled.appNotify, 0u) << c.name;
    EXPECT_EQ(script.last->eventEnabled.pacingNotify, c.pacingNotify) << c.name;
    EXPECT_EQ(log.video.Count("]TroxSendConnectionProc create success, threadId:0 connectionId:7"),
              1u)
        << c.name;
  }
}

// The transport connection is made before the thread and before the id is taken, so its failure
// leaves neither behind.
TEST(LmrCommonConnectionTest, TransportRefusalFailsInitialize) {
  TroxScript script;
  script.createFails = true;
  TestConnection connection(&script);
  EXPECT_EQ(connection.Initialize(9, 1, "TroxSendConnectionProc", 0), Lumora::LMR_ERR_TROX_CREATE);
  EXPECT_FALSE(connection.HasThread()) << "no thread without a transport connection";
  EXPECT_EQ(connection.ConnectionId(), 0u);
}

TEST(LmrCommonConnectionTest, ProcessThreadDrivesTheTransportUntilDestroyed) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  std::atomic<bool> deleted{false};
  TroxScript script;
  script.deleted = &deleted;
  // Sleeping on this clock costs no real time, so the turns of the process thread follow each
  // other quickly.
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  auto connection = std::make_unique<TestConnection>(&script, &clock);
  ASSERT_EQ(connection->Initialize(11, 2, "TroxRecvConnectionProc", 0), Lumora::LMR_OK);
  // Valid only until the connection is reset below; after that, `deleted` is the way to learn
  // about the fake.
  FakeTroxConnection* trox = script.last;
  ASSERT_TRUE(WaitUntil([&] { return trox->processCalls.load() >= 3; }))
      << "the process thread did not run the transport connection";
  EXPECT_TRUE(trox->processArgsAsExpected.load()) << "Process takes null and all bits set";
  // By the third `Process` call at least two turns have finished, and 2 times 3 ms is 6.
  EXPECT_GE(clock.NowMs(), 6) << "each turn sleeps 3 ms";
  connection.reset();
  EXPECT_TRUE(deleted.load()) << "the transport connection must go with the connection";
  EXPECT_EQ(log.video.Count("]Connection:11 thread stop successfully"), 1u);
  EXPECT_EQ(log.video.Count("[~LmrTroxCommonConnection "), 2u) << "Enter and Leave";
}

// A virtual clock that holds the process thread inside one turn's sleep
// until the destroying thread's stop has made every one of its checks:
// the process thread of a loaded machine, not given a processor while the
// virtual clock counts the stop's ten seconds out in no real time.
class HeldTurnClock : public platform::os::Clock {
 public:
  // Read and advanced by both threads, hence the atomic counter.
  int64_t NowUs() const override { return nowUs_.load(); }
  void SleepUs(int64_t us) override {
    nowUs_.fetch_add(us);
    // The two sleepers are told apart by thread. Sleeps of the stopping thread are counted, and
    // the one that completes `kThreadStopPolls` opens the latch; from then on the held turn can go
    // on.
    if (std::this_thread::get_id() == stopper_) {
      if (++stopChecks_ == Lumora::kThreadStopPolls) released.CountDown();
      return;
    }
    // The exchange takes the hold away as it is read, so exactly one turn is caught and later ones
    // pass.
    if (holdNextTurn_.exchange(false)) {
      inHeldTurn.CountDown();
      // The wait is bounded, so a stop that ends too early fails the test instead of hanging it.
      released.Wait(rtc_testing::kPatienceMs);
    }
  }
  // The next process turn waits inside its sleep; stop checks are the
  // sleeps of the calling thread.
  void HoldNextTurn() {
    // The id is written before the flag is raised, and the test calls this before the process
    // thread exists, so the plain `stopper_` is not written while another thread reads it.
    stopper_ = std::this_thread::get_id();
    holdNextTurn_.store(true);
  }

  rtc_testing::Latch inHeldTurn;
  rtc_testing::Latch released;

 private:
  std::atomic<int64_t> nowUs_{0};
  std::atomic<bool> holdNextTurn_{false};
  std::thread::id stopper_;  // set before the hold is armed
  uint32_t stopChecks_ = 0;  // the stopper's own
};

TEST(LmrCommonConnectionTest, StopWaitsForATurnTheVirtualClockOutran) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  std::atomic<bool> deleted{false};
  TroxScript script;
  script.deleted = &deleted;
  HeldTurnClock clock;
  auto connection = std::make_unique<TestConnection>(&script, &clock);
  // Armed before `Initialize` starts the thread, so the first turn is the one that is held.
  clock.HoldNextTurn();
  ASSERT_EQ(connection->Initialize(12, 1, "TroxSendConnectionProc", 0), Lumora::LMR_OK);
  // Destroying before a turn is inside its sleep would leave no running turn to wait for, and the
  // test would prove nothing.
  ASSERT_TRUE(clock.inHeldTurn.Wait(rtc_testing::kPatienceMs)) << "no process turn began";
  // This must run on the thread that called `HoldNextTurn`, because the clock recognises the
  // stop's checks by that thread's id.
  connection.reset();
  EXPECT_TRUE(clock.released.IsReleased()) << "the stop ended before its checks ran out";
  EXPECT_TRUE(deleted.load()) << "a turn still running must be waited for, not leaked";
  EXPECT_EQ(log.video.Count("]Connection:12 thread stop successfully"), 1u);
  // The checks ran out while the turn was held, yet that must not be reported as a failure,
  // because the turn did end.
  EXPECT_EQ(log.video.Count("thread stop failed"), 0u);
}

// A virtual clock whose next process turn waits inside its sleep until the
// test lets it go: a turn still running when the stop's bound passes.
class LateTurnClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return nowUs_.load(); }
  // Whoever sleeps first after arming is held. The test waits for `inHeldTurn` before it starts
  // destroying, so the process thread takes the hold and the stopping thread's own sleeps pass.
  void SleepUs(int64_t us) override {
    nowUs_.fetch_add(us);
    if (holdNextTurn_.exchange(false)) {
      inHeldTurn.CountDown();
      released.Wait(rtc_testing::kPatienceMs);
    }
  }
  void HoldNextTurn() { holdNextTurn_.store(true); }

  rtc_testing::Latch inHeldTurn;
  rtc_testing::Latch released;

 private:
  std::atomic<int64_t> nowUs_{0};
  std::atomic<bool> holdNextTurn_{false};
};

// The turn goes on reading the connection after its sleep: the connection
// and its transport connection stay until the late turn has ended.
TEST(LmrCommonConnectionTest, DestroyWaitsForATurnPastTheStopBound) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  // Shortens the stop's bound so that the late report comes within the test's patience. The scope
  // ends with the test.
  Lumora::ScopedStopBoundForTesting bound(50);
  std::atomic<bool> deleted{false};
  TroxScript script;
  script.deleted = &deleted;
  LateTurnClock clock;
  auto connection = std::make_unique<TestConnection>(&script, &clock);
  clock.HoldNextTurn();
  ASSERT_EQ(connection->Initialize(13, 1, "TroxSendConnectionProc", 0), Lumora::LMR_OK);
  ASSERT_TRUE(clock.inHeldTurn.Wait(rtc_testing::kPatienceMs)) << "no process turn began";
  std::atomic<bool> destroyed{false};
  // Destruction blocks until the turn is let go, and letting it go is this thread's job, so the
  // reset runs on another thread.
  std::thread owner([&] {
    connection.reset();
    destroyed.store(true);
  });
  // Accepts either outcome, so a destructor that returns too early fails at the checks below and
  // does not use up the whole wait.
  ASSERT_TRUE(WaitUntil([&] {
    return destroyed.load() || log.video.Count("Connection process thread late") > 0;
  })) << "the stop neither reported its late turn nor returned";
  EXPECT_FALSE(destroyed.load()) << "the connection was freed under its late turn";
  EXPECT_FALSE(deleted.load()) << "the transport connection was freed under its late turn";
  // Only now can the turn finish. The join then makes certain that destruction is over before its
  // effects are checked.
  clock.released.CountDown();
  owner.join();
  EXPECT_TRUE(deleted.load()) << "the transport connection goes once the turn ended";
  EXPECT_EQ(log.video.Count("]Connection:13 thread stop successfully"), 1u);
}

// Every sleep takes `sleepMs` of virtual time.
class SteppingClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return nowMs_ * 1000; }
  // The requested time is ignored, so a test decides how long a sleep seems to have taken. The
  // fields are plain: the tests with this clock call the process turn on their own thread and
  // never start one.
  void SleepUs(int64_t) override { nowMs_ += sleepMs; }
  int64_t sleepMs = 3;

 private:
  int64_t nowMs_ = 1000;
};

TEST(LmrCommonConnectionTest, TurnsLongerThanThirteenMsAreOverruns) {
  struct Case {
    int64_t sleptMs;
    uint64_t overruns;
  };
  // The limits are tested from both sides: 13 ms is the longest turn that still counts as normal
  // and 14 ms the shortest overrun. However long it was, one turn adds at most one.
  const Case cases[] = {{3, 0}, {13, 0}, {14, 1}, {40, 1}};
  for (const Case& c : cases) {
    SteppingClock clock;
    clock.sleepMs = c.sleptMs;
    TroxScript script;
    TestConnection connection(&script, &clock);
    // The overrun counter belongs to the process and is never reset here, so each case compares
    // the difference.
    const uint64_t before = Lumora::SleepOverrunCount();
    EXPECT_TRUE(connection.TroxConnectionProcess());
    EXPECT_EQ(Lumora::SleepOverrunCount() - before, c.overruns) << "a turn of " << c.sleptMs
                                                                << " ms";
  }
  SteppingClock slow;
  slow.sleepMs = 14;
  TroxScript script;
  TestConnection connection(&script, &slow);
  std::string printed;
  {
    lmr_test::ScopedLmrLog log(Lumora::kLmrLogWarning);
    // The capture begins after the log sink is in place. A warning that went to standard output
    // instead would end up in `printed`.
    testing::internal::CaptureStdout();
    // Fifty overruns make one whole period, so exactly one warning is due wherever the counter
    // stood before: starting from 2, say, the turns take it from 3 to 52 and pass 50 once.
    for (int turn = 0; turn < 50; ++turn) {
      connection.TroxConnectionProcess();
    }
    // Fetched before the expectations, since it also ends the capture; a failure message printed
    // earlier would be swallowed.
    printed = testing::internal::GetCapturedStdout();
    const std::string line = "SleepMs Exception, Need sleep time :3 but Real Sleep time :14";
    EXPECT_EQ(log.video.Count(line), 1u) << "one warning per 50 overruns, in the layer's log";
  }
  EXPECT_EQ(printed, "") << "the application's standard output stays its own";
  // Called with no connection, the thread function answers false, which ends a loop instead of
  // asking for another turn.
  EXPECT_FALSE(Lumora::LmrTroxCommonConnection::TroxConnectionProcessThreadFunc(nullptr));
}

TEST(LmrCommonConnectionTest, StoppingConnectionNoLongerDrivesTheTransport) {
  SteppingClock clock;
  TroxScript script;
  // Declared outside the inner block, so the fake outlives the connection that borrows it.
  FakeTroxConnection trox;
  {
    TestConnection connection(&script, &clock);
    connection.Adopt(&trox);
    // Called directly, without `Initialize`, so exactly one turn runs and the count of 1 is
    // certain.
    connection.TroxConnectionProcess();
    EXPECT_EQ(trox.processCalls.load(), 1);
    // Takes the fake back before the connection is destroyed, since the base would otherwise
    // delete an object on the stack.
    connection.Adopt(nullptr);
  }
  // A connection with nothing to drive still paces its turn.
  TestConnection bare(&script, &clock);
  EXPECT_TRUE(bare.TroxConnectionProcess());
}

// Pushes bandwidth, pacing and RTCP data first without a transport connection, where each is
// refused with `LMR_ERR_PARAM`, and then with a fake one. The second part compares the records the
// transport received with the values that went in, field by field.
TEST(LmrCommonConnectionTest, PushesFillTheTransportRecords) {
  TroxScript script;
  TestConnection connection(&script);
  Lumora::LmrBweParams bwe;
  bwe.currBandwidth = 800;
  bwe.miniBandwidth = 100;
  bwe.maxBandwidth = 2000;
  bwe.delayBasedBwe = 1;
  uint8_t bytes[8] = {0x80, 0xC9};
  Lumora::LmrPacket packet;
  packet.data = bytes;
  packet.length = sizeof(bytes);
  packet.packetType = Lumora::LMR_PACKET_RTCP;

  EXPECT_EQ(connection.PushBweParams(bwe), Lumora::LMR_ERR_PARAM) << "no transport connection";
  EXPECT_EQ(connection.PushPacingParams(1, 500, 900), Lumora::LMR_ERR_PARAM);
  EXPECT_EQ(connection.PushRtcpPacket(nullptr, packet), Lumora::LMR_ERR_PARAM);

  FakeTroxConnection trox;
  // An answer different from `LMR_OK`, so the RTCP check can tell a result that was handed back
  // from a fixed success.
  trox.inputResult = -1;
  connection.Adopt(&trox);
  EXPECT_EQ(connection.PushBweParams(bwe), Lumora::LMR_OK);
  EXPECT_EQ(trox.bweParams.curBw, 800u);
  EXPECT_EQ(trox.bweParams.minBw, 100u);
  EXPECT_EQ(trox.bweParams.maxBw, 2000u);
  EXPECT_EQ(trox.bweParams.type, 0);
  EXPECT_EQ(trox.bweParams.extId, 1u);
  EXPECT_TRUE(trox.bweParams.bDelaySensitiveNetwork);

  EXPECT_EQ(connection.PushPacingParams(1, 500, 900), Lumora::LMR_OK);
  EXPECT_EQ(trox.pacingParams.pacing, 1u);
  EXPECT_EQ(trox.pacingParams.bw, 500u);
  // The caller gave only the switch and the two bandwidths; the interval of 20 is added by the
  // connection.
  EXPECT_EQ(trox.pacingParams.interval, 20u);
  EXPECT_EQ(trox.pacingParams.maxBw, 900u);

  FakeTroxStream stream;
  EXPECT_EQ(connection.PushRtcpPacket(&stream, packet), -1)
      << "the transport connection's result is handed back";
  EXPECT_EQ(trox.inputStream, &stream);
  EXPECT_EQ(trox.inputPacket.data, bytes);
  // The packet has one length, and both length fields of the transport record must carry it.
  EXPECT_EQ(trox.inputPacket.length, 8u);
  EXPECT_EQ(trox.inputPacket.length2, 8u);
  EXPECT_EQ(trox.inputPacket.isRtcp, 1u);
  // The fake is on this stack, so it has to be taken back before `connection` is destroyed.
  connection.Adopt(nullptr);
}

TEST(LmrCommonConnectionTest, RealTransportConnectionStartsAndStops) {
  ScopedLmrLog log(Lumora::kLmrLogInfo);
  // Does not override `CreateTroxConnection`, so the base makes a genuine transport connection.
  // Like `TestConnection`, it has to stop the process thread in its own destructor.
  class RealConnection : public Lumora::LmrTroxCommonConnection {
   public:
    ~RealConnection() override {
      m_stopping = true;
      WaitForCommonConnetionThreadStop();
    }
    int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo&) override { return 0; }
  };
  // No clock is passed, so this test runs the process thread without any of the virtual clocks
  // above.
  auto connection = std::make_unique<RealConnection>();
  ASSERT_EQ(connection->Initialize(21, 1, "TroxSendConnectionProc", 0), Lumora::LMR_OK);
  Lumora::LmrBweParams bwe;
  bwe.currBandwidth = 1000;
  EXPECT_EQ(connection->PushBweParams(bwe), Lumora::LMR_OK);
  EXPECT_EQ(connection->PushPacingParams(1, 1000, 2000), Lumora::LMR_OK);
  connection.reset();
  EXPECT_EQ(log.video.Count("]Connection:21 thread stop successfully"), 1u);
}

class TestStream : public Lumora::LmrTroxCommonStream {
 public:
  // The fixed ids 3 and 4 come back in the checks below: both appear in the log lines, and 4 is
  // also the expected `refId`.
  explicit TestStream(TroxStream* stream) : Lumora::LmrTroxCommonStream(3, 4, stream) {}
};

// Pushes a stream nobody has configured, which pins down both the default values and the sequence
// of transport calls. The refusal test below relies on the same sequence.
TEST(LmrCommonStreamTest, DefaultsGoToTheTransportInOrder) {
  FakeTroxStream trox;
  TestStream stream(&trox);
  ASSERT_EQ(stream.SetAllParamsToTrox(), Lumora::LMR_OK);
  const std::vector<std::string> order = {"SetRtpParams",   "SetAttr",
                                          "SetCodecParams", "SetErrorCorrectionParams",
                                          "SetSendSsrc",    "SetReceiveSsrc"};
  EXPECT_EQ(trox.calls, order);
  EXPECT_EQ(trox.errorCorrection.fecType, 1u);
  EXPECT_EQ(trox.errorCorrection.enableArq, 1u);
  EXPECT_EQ(trox.errorCorrection.arqTimeoutThres, 1000u);
  EXPECT_EQ(trox.codecParams.codecType, 1u);
  EXPECT_EQ(trox.attr.priority, 2u);
  EXPECT_EQ(trox.attr.isMain, 1u);
  EXPECT_EQ(trox.rtpParams.payloadType, 0);
  EXPECT_EQ(trox.rtpParams.refId, 4u);
  EXPECT_EQ(trox.rtpParams.enableBwe, 1u);
  EXPECT_EQ(trox.rtpParams.bweId, 1u);
  EXPECT_EQ(trox.rtpParams.maxDivideLength, 1200u);
  EXPECT_EQ(trox.rtpParams.enableServiceStreamId, 0u);
  EXPECT_EQ(trox.rtpParams.serviceStreamId, 5u);
  EXPECT_EQ(trox.sendSsrc.rtpSsrc, 0u);
}

// Lets each transport call fail in turn. The expected count is the place of the failing call in
// the sequence: when `SetCodecParams` refuses, three calls were made and the remaining three must
// not follow.
TEST(LmrCommonStreamTest, FirstRefusalStopsThePush) {
  struct Case {
    const char* failing;
    const char* line;
    size_t calls;
  };
  const Case cases[] = {
      {"SetRtpParams", "SetRtpParams failed", 1},
      {"SetAttr", "m_streamAttr failed", 2},
      {"SetCodecParams", "SetCodecParams failed", 3},
      {"SetErrorCorrectionParams", "SetErrorCorrectionParams failed", 4},
      {"SetSendSsrc", "SetSendSsrc failed", 5},
      {"SetReceiveSsrc", "SetReceiveSsrc failed", 6},
  };
  for (const Case& c : cases) {
    ScopedLmrLog log(Lumora::kLmrLogInfo);
    FakeTroxStream trox;
    // The name selects the one call the fake refuses; the others succeed.
    trox.failing = c.failing;
    TestStream stream(&trox);
    EXPECT_EQ(stream.SetAllParamsToTrox(), Lumora::LMR_ERR_TROX_PARAM_REFUSED) << c.failing;
    EXPECT_EQ(trox.calls.size(), c.calls) << c.failing << ": pushes after the refusal";
    EXPECT_EQ(log.video.Count(std::string("[SetAllParamsToTrox ")), 1u) << c.failing;
    // The leading bracket ties the text to the start of the message, right after the log prefix,
    // so the failing name is not matched somewhere inside a longer line.
    EXPECT_EQ(log.video.Count(std::string("]") + c.line + " connectionId:3 streamId:4"), 1u)
        << c.failing;
  }
  TestStream orphan(nullptr);
  EXPECT_EQ(orphan.SetAllParamsToTrox(), Lumora::LMR_ERR_TROX_PARAM_REFUSED)
      << "a stream without a transport stream refuses";
}

// Sets two stream types one after the other and checks what the pair leaves behind. Type 1 gives
// priority 2 and the main flag, type 2 gives priority 1 and no main flag. Other values are
// answered with `LMR_OK` but keep the earlier setting, so 2 followed by 0 is still auxiliary.
TEST(LmrCommonStreamTest, StreamTypeSetsPriorityMainFlagAndLogRoute) {
  struct Case {
    const char* name;
    uint32_t firstType;
    uint32_t secondType;
    uint32_t priority;
    uint32_t isMain;
    bool aux;
  };
  const Case cases[] = {
      {"main", 1, 1, 2, 1, false},
      {"auxiliary", 2, 2, 1, 0, true},
      {"back to main", 2, 1, 2, 1, false},
      {"type 0 changes nothing", 2, 0, 1, 0, true},
      {"type 3 changes nothing", 1, 3, 2, 1, false},
  };
  for (const Case& c : cases) {
    ScopedLmrLog log(Lumora::kLmrLogInfo);
    FakeTroxStream trox;
    TestStream stream(&trox);
    EXPECT_EQ(stream.SetAttrParams(c.firstType), Lumora::LMR_OK);
    EXPECT_EQ(stream.SetAttrParams(c.secondType), Lumora::LMR_OK);
    // One pair of SSRCs serves both directions. The log prints it in decimal: 0x1234 is 4660 and
    // 0x5678 is 22136.
    EXPECT_EQ(stream.SetSsrcParams(0x1234, 0x5678), Lumora::LMR_OK);
    // The fake's records are compared only after this full push, so they show the final state and
    // not an intermediate one.
    ASSERT_EQ(stream.SetAllParamsToTrox(), Lumora::LMR_OK);
    EXPECT_EQ(trox.attr.priority, c.priority) << c.name;
    EXPECT_EQ(trox.attr.isMain, c.isMain) << c.name;
    EXPECT_EQ(stream.IsAux(), c.aux) << c.name;
    EXPECT_EQ(trox.sendSsrc.rtpSsrc, 0x1234u) << c.name;
    EXPECT_EQ(trox.sendSsrc.rtcpSsrc, 0x5678u) << c.name;
    EXPECT_EQ(trox.receiveSsrc.rtpSsrc, 0x1234u) << c.name;
    EXPECT_EQ(trox.receiveSsrc.rtcpSsrc, 0x5678u) << c.name;
    // Lines of an auxiliary stream go to the data conference sink, the others to the video sink.
    // The types are set before the SSRCs so that this line already takes the final route.
    lmr_test::CapturingLogSink& expectedSink = c.aux ? log.dataConf : log.video;
    EXPECT_EQ(expectedSink.Count("]SetSsrcParams:rtpSsrc:4660 rtcpSsrc:22136 connectionId:3 "
                                 "streamId:4"),
              1u)
        << c.name << ": stream lines follow the auxiliary flag";
  }
}

}  // namespace
}  // namespace lmr_trox_common_test

// The exported conference interface called back from inside its own calls
// into the application, as a table: every kind of call the conference makes
// into the application (its sink callback on "MAIN", the data callback from
// the sink timer, a sink message a component reports on its own thread, the
// send function, the decrypt function inside the application's receive
// call) crossed with what the application calls from inside it (a getter, a
// setter, a stop, the release of the conference that called, the release of
// another conference whose own callback is running on another thread, and
// shutdown), each alone and with another thread releasing the calling
// conference or shutting the library down at the same moment.
//
// Every case runs under a watchdog that names the calls that may hang. Each
// row must answer its documented code (wuj_conf_api.h: off "MAIN" the
// getter, which needs an answer from "MAIN", is refused); nothing of a
// released conference reaches the application after its release returned,
// save the delivery the application is in; a release made outside the
// callbacks returns only once the conference's callback has returned; and
// the library ends cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"

namespace conf_reentry_table_test {

using dc_testing::ConfInfo;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;
using dc_testing::ThreadsNamed;
using rtc_testing::CallWatchdog;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

// The kinds of call into the application, by the thread they arrive on.
enum class Kind {
  kMainSink,   // the conference callback on "MAIN" (heartbeat 5000)
  kTimerData,  // the data callback from the sink timer on "MAIN" (2808)
  kReport,     // the conference callback on a component's own thread (3003)
  kSend,       // the send function on the core's engine thread
  kDecrypt,    // the decrypt function inside wuj_conf_data_recv_package
};
// What the application calls from inside.
enum class Inside { kGetter, kSetter, kStop, kReleaseOwn, kReleaseOther, kUninit };
// What another thread does at the same moment.
enum class Race { kAlone, kRelease, kUninit };

struct Row {
  Kind kind;
  Inside inside;
  Race race;
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kMainSink: return "MainSink";
    case Kind::kTimerData: return "TimerData";
    case Kind::kReport: return "Report";
    case Kind::kSend: return "Send";
    case Kind::kDecrypt: return "Decrypt";
  }
  return "";
}

const char* InsideName(Inside inside) {
  switch (inside) {
    case Inside::kGetter: return "Getter";
    case Inside::kSetter: return "Setter";
    case Inside::kStop: return "Stop";
    case Inside::kReleaseOwn: return "ReleaseOwn";
    case Inside::kReleaseOther: return "ReleaseOther";
    case Inside::kUninit: return "Uninit";
  }
  return "";
}

const char* RaceName(Race race) {
  switch (race) {
    case Race::kAlone: return "Alone";
    case Race::kRelease: return "WhileReleased";
    case Race::kUninit: return "WhileUninit";
  }
  return "";
}

// The call made inside, as the watchdog names it.
const char* InsideCall(Inside inside) {
  switch (inside) {
    case Inside::kGetter: return "wuj_conf_get_share_data inside the callback";
    case Inside::kSetter: return "wuj_conf_update_param inside the callback";
    case Inside::kStop: return "wuj_conf_as_stop inside the callback";
    case Inside::kReleaseOwn: return "wuj_conf_release of the calling conference inside the callback";
    case Inside::kReleaseOther: return "wuj_conf_release of the other conference inside the callback";
    case Inside::kUninit: return "wuj_conf_uninit inside the callback";
  }
  return "";
}

// Whether the kind's callback runs on "MAIN" (where every function runs at
// once) rather than on a thread "MAIN" may be waiting for.
bool OnMain(Kind kind) { return kind == Kind::kMainSink || kind == Kind::kTimerData; }

// The documented answer of the call made inside.
uint32_t Expected(const Row& row) {
  switch (row.race) {
    case Race::kAlone:
      if (row.inside == Inside::kUninit) return WUJ_CONF_ERR_IN_CALLBACK;
      // Off "MAIN" a query cannot wait for "MAIN"; the setter and the stop
      // are posted and answer 0.
      if (row.inside == Inside::kGetter && !OnMain(row.kind)) return WUJ_CONF_ERR_IN_CALLBACK;
      return WUJ_CONF_OK;
    case Race::kRelease:
      // The calling conference is gone: its handle is unknown.
      if (row.inside == Inside::kUninit) return WUJ_CONF_ERR_IN_CALLBACK;
      return row.inside == Inside::kReleaseOther ? WUJ_CONF_OK : WUJ_CONF_ERR_NULL;
    case Race::kUninit:
      return WUJ_CONF_ERR_NOT_INIT;
  }
  return 0;
}

// The send records name their conference by session id.
constexpr uint32_t kSessionA = 1;
constexpr uint32_t kSessionB = 2;

// One case as the callbacks see it.
struct Case {
  Row row{};
  CallWatchdog* dog = nullptr;
  uint64_t a = 0;
  uint64_t b = 0;
  // A's armed delivery.
  std::atomic<bool> armed{false};
  Latch entered{1};
  Latch inside_done{1};
  std::atomic<bool> callback_returned{false};
  std::atomic<uint32_t> inside_result{0};
  std::atomic<bool> effect_seen{false};
  // B's delivery, held on its reporter thread while A's callback runs.
  std::atomic<bool> b_armed{false};
  Latch b_entered{1};
  Latch b_go{1};
  // Set once a release (or the shutdown) of the conference returned 0;
  // a delivery that starts later is late.
  std::atomic<bool> a_gone{false};
  std::atomic<bool> b_gone{false};
  std::atomic<int> a_late{0};
  std::atomic<int> b_late{0};
};
std::atomic<Case*> g_case{nullptr};

bool RaceTookEffect(const Case& c) {
  if (c.row.race == Race::kRelease) return CConfController::Instance().FindConfProxy(c.a) == nullptr;
  return !CConfController::Instance().IsInited();
}

uint32_t DoInside(Case& c) {
  switch (c.row.inside) {
    case Inside::kGetter: {
      uint8_t share[64] = {};
      return wuj_conf_get_share_data(c.a, share);
    }
    case Inside::kSetter: {
      static const uint8_t value[1] = {7};
      return wuj_conf_update_param(c.a, "reentry", value, sizeof(value));
    }
    case Inside::kStop:
      return wuj_conf_as_stop(c.a);
    case Inside::kReleaseOwn: {
      const uint32_t result = wuj_conf_release(c.a);
      if (result == WUJ_CONF_OK) c.a_gone.store(true);
      return result;
    }
    case Inside::kReleaseOther: {
      const uint32_t result = wuj_conf_release(c.b);
      if (result == WUJ_CONF_OK) c.b_gone.store(true);
      return result;
    }
    case Inside::kUninit:
      return wuj_conf_uninit();
  }
  return 0;
}

// Every delivery of A of `kind` comes here first.
void OnA(Kind kind) {
  Case* c = g_case.load();
  if (c == nullptr) return;
  if (c->a_gone.load()) c->a_late.fetch_add(1);
  if (c->row.kind != kind || !c->armed.exchange(false)) return;
  c->entered.CountDown();
  if (c->row.race != Race::kAlone) {
    CallWatchdog::Pending wait(*c->dog, "the racing call taking effect, seen from inside the callback");
    c->effect_seen.store(WaitUntil([c] { return RaceTookEffect(*c); }));
  }
  {
    CallWatchdog::Pending call(*c->dog, InsideCall(c->row.inside));
    c->inside_result.store(DoInside(*c));
  }
  c->inside_done.CountDown();
  c->callback_returned.store(true);
}

// B's deliveries: the armed one is held until the case lets it go.
void OnB() {
  Case* c = g_case.load();
  if (c == nullptr) return;
  if (c->b_gone.load()) c->b_late.fetch_add(1);
  if (!c->b_armed.exchange(false)) return;
  c->b_entered.CountDown();
  c->b_go.Wait(rtc_testing::kPatienceMs);
}

void ConfCallback(uint64_t handle, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  Case* c = g_case.load();
  if (c == nullptr) return;
  if (handle == c->b) {
    if (msg_id == CONF_MSG_AS_NOTICE_3003) OnB();
    return;
  }
  if (handle != c->a) return;
  if (msg_id == CONF_MSG_HEARTBEAT) OnA(Kind::kMainSink);
  if (msg_id == CONF_MSG_AS_NOTICE_3003) OnA(Kind::kReport);
}

void DataCallback(uint64_t handle, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  Case* c = g_case.load();
  if (c != nullptr && handle == c->a && msg_id == COMPT_MSG_WB_DOC_DATA_NOTIFY) OnA(Kind::kTimerData);
}

int32_t SendCallback(uint32_t session_id, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  if (session_id == kSessionA) OnA(Kind::kSend);
  return 0;
}

int32_t DecryptCallback(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  OnA(Kind::kDecrypt);
  return 0;
}

// The core's engine thread handing one outgoing packet of a conference to
// its sink.
void SendThrough(CConfProxy* proxy, uint32_t session_id) {
  static const uint8_t packet[24] = {1, 2, 3};
  IMCC_Send_Record record;
  record.session_id = session_id;
  record.m_pkt_type = 6;
  record.data = packet;
  record.length = sizeof(packet);
  record.header_length = 20;
  proxy->on_conf_aux_data_send_ind(&record);
}

uint32_t ReceiveOne(uint64_t handle) {
  static const uint8_t packet[32] = {0x10, 0x20};
  return wuj_conf_data_recv_package(handle, packet, sizeof(packet));
}

std::string CaseName(const Row& row) {
  return std::string(KindName(row.kind)) + "_" + InsideName(row.inside) + "_" + RaceName(row.race);
}

void PrintTo(const Row& row, std::ostream* out) { *out << CaseName(row); }

class ConfReentryTable : public ::testing::TestWithParam<Row> {
 protected:
  ConfReentryTable() : as_(&components_), wb_(&components_) {
    script_.decrypt_on_receive = true;
    script_.components[IID_COMPONENT_AS] = as_.base();
    script_.components[IID_COMPONENT_WB] = wb_.base();
  }

  // A joined conference with both components loaded.
  uint64_t Joined(uint32_t conf_id) {
    const WujConfInfo info = ConfInfo(conf_id);
    uint64_t handle = 0;
    if (wuj_conf_new(ConfCallback, &info, 5189, &handle) != WUJ_CONF_OK) return 0;
    if (wuj_conf_join(handle) != WUJ_CONF_OK) return 0;
    WujConfSessionInfo session;
    std::memset(&session, 0, sizeof(session));
    session.channelId = conf_id;
    if (wuj_conf_init_session(handle, &session) != WUJ_CONF_OK) return 0;
    return handle;
  }

  FakeLogicScript script_;
  FakeComponentScript components_;
  FakeAsComponent as_;
  FakeDsComponent wb_;
};

TEST_P(ConfReentryTable, AnswersItsCodeAndDeliversNothingLate) {
  const Row row = GetParam();
  CallWatchdog dog(CaseName(row));
  Case c;
  c.row = row;
  c.dog = &dog;
  {
    CallWatchdog::Pending setup(dog, "the library's start and two joined conferences");
    ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    c.a = Joined(91);
    c.b = Joined(92);
    ASSERT_NE(c.a, 0u);
    ASSERT_NE(c.b, 0u);
    ASSERT_EQ(wuj_conf_set_data_callback(DataCallback, c.a), WUJ_CONF_OK);
    ASSERT_EQ(wuj_conf_data_reg_send_package_callback(c.a, 1, SendCallback), WUJ_CONF_OK);
    ASSERT_EQ(wuj_conf_data_reg_recv_package_decrypt_callback(c.a, 1, DecryptCallback), WUJ_CONF_OK);
  }
  // What the core and the components hold of each conference: its sink.
  std::shared_ptr<CConfProxy> sink_a = CConfController::Instance().GetConfProxy(c.a);
  std::shared_ptr<CConfProxy> sink_b = CConfController::Instance().GetConfProxy(c.b);
  ASSERT_NE(sink_a, nullptr);
  ASSERT_NE(sink_b, nullptr);
  g_case.store(&c);

  // B's own callback runs on its reporter thread while A's callback
  // releases B.
  std::thread b_reporter;
  if (row.inside == Inside::kReleaseOther) {
    c.b_armed.store(true);
    b_reporter = std::thread([&] {
      CallWatchdog::Pending report(dog, "the other conference's report on its component thread");
      sink_b->onAsMsg3003(0, 1, 1);
    });
    ASSERT_TRUE(c.b_entered.Wait(rtc_testing::kPatienceMs)) << "B's callback did not start";
  }

  // A's delivery of the row's kind.
  c.armed.store(true);
  std::thread worker;
  uint32_t receive_result = 0;
  switch (row.kind) {
    case Kind::kMainSink: {
      CallWatchdog::Pending beat(dog, "wuj_conf_heartbeat");
      ASSERT_EQ(wuj_conf_heartbeat(c.a), WUJ_CONF_OK);
      break;
    }
    case Kind::kTimerData:
      sink_a->onDsDocDataNotify(1, 2);
      break;
    case Kind::kReport:
      worker = std::thread([&] {
        CallWatchdog::Pending report(dog, "the report on the component thread");
        sink_a->onAsMsg3003(0, 7, 8);
      });
      break;
    case Kind::kSend:
      worker = std::thread([&] {
        CallWatchdog::Pending send(dog, "the outgoing packet on the engine thread");
        SendThrough(sink_a.get(), kSessionA);
      });
      break;
    case Kind::kDecrypt:
      worker = std::thread([&] {
        CallWatchdog::Pending receive(dog, "wuj_conf_data_recv_package delivering the decrypt callback");
        receive_result = ReceiveOne(c.a);
      });
      break;
  }
  ASSERT_TRUE(c.entered.Wait(rtc_testing::kPatienceMs)) << "A's callback was not called";

  // The other thread's conflicting call, while A's callback runs.
  std::thread racer;
  std::atomic<uint32_t> race_result{0};
  std::atomic<bool> race_after_callback{false};
  if (row.race != Race::kAlone) {
    racer = std::thread([&] {
      CallWatchdog::Pending call(dog, row.race == Race::kRelease ? "wuj_conf_release of the calling conference on another thread"
                                                                 : "wuj_conf_uninit on another thread");
      const uint32_t result = row.race == Race::kRelease ? wuj_conf_release(c.a) : wuj_conf_uninit();
      race_after_callback.store(c.callback_returned.load());
      if (result == WUJ_CONF_OK) {
        c.a_gone.store(true);
        if (row.race == Race::kUninit) c.b_gone.store(true);
      }
      race_result.store(result);
    });
  }

  EXPECT_TRUE(c.inside_done.Wait(rtc_testing::kPatienceMs)) << "the call inside did not return";
  c.b_go.CountDown();
  if (b_reporter.joinable()) b_reporter.join();
  if (worker.joinable()) worker.join();
  if (racer.joinable()) racer.join();

  EXPECT_EQ(c.inside_result.load(), Expected(row)) << InsideCall(row.inside);
  if (row.race != Race::kAlone) {
    EXPECT_TRUE(c.effect_seen.load()) << "the racing call never took effect while the callback ran";
    EXPECT_EQ(race_result.load(), WUJ_CONF_OK) << RaceName(row.race) << " on the other thread";
    EXPECT_TRUE(race_after_callback.load()) << "the other thread's call returned while the callback still ran";
  }
  if (row.kind == Kind::kDecrypt) {
    EXPECT_EQ(receive_result, WUJ_CONF_OK) << "the receive that delivered the decrypt callback";
  }
  if (row.inside == Inside::kUninit && row.race == Race::kAlone) {
    // Shutdown from inside changes nothing.
    EXPECT_TRUE(CConfController::Instance().IsInited());
    EXPECT_EQ(wuj_conf_uninit_session(c.b), WUJ_CONF_OK) << "the library serves on after the refused shutdown";
  }

  // Nothing new reaches the application from a conference that is gone.
  if (c.a_gone.load()) {
    EXPECT_NE(wuj_conf_heartbeat(c.a), WUJ_CONF_OK);
    EXPECT_NE(ReceiveOne(c.a), WUJ_CONF_OK);
    sink_a->onAsMsg3003(0, 9, 9);
    SendThrough(sink_a.get(), kSessionA);
  }
  if (c.b_gone.load()) sink_b->onAsMsg3003(0, 9, 9);
  EXPECT_EQ(c.a_late.load(), 0) << "deliveries of the calling conference after its release returned";
  EXPECT_EQ(c.b_late.load(), 0) << "deliveries of the other conference after its release returned";

  {
    CallWatchdog::Pending end(dog, "wuj_conf_uninit at the end of the case");
    wuj_conf_uninit();
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; })) << "MAIN is left";
  }
  g_case.store(nullptr);
  sink_a.reset();
  sink_b.reset();
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Kind kind : {Kind::kMainSink, Kind::kTimerData, Kind::kReport, Kind::kSend, Kind::kDecrypt}) {
    for (Inside inside : {Inside::kGetter, Inside::kSetter, Inside::kStop, Inside::kReleaseOwn, Inside::kReleaseOther,
                          Inside::kUninit}) {
      for (Race race : {Race::kAlone, Race::kRelease, Race::kUninit}) rows.push_back({kind, inside, race});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfReentryTable, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return CaseName(info.param); });

}  // namespace conf_reentry_table_test

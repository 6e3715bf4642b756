// The proxy's call dispatch: routing by call type and message class, the
// rows of each family reaching their component operation with the carried
// arguments, what a waiter on another thread gets back, and the slow-dispatch
// line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/call_dispatch.h"
#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace call_dispatch_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;

// A message owned by the test: released, never deleted.
template <class T>
struct Msg {
  // Takes over the one reference a new message starts with; the destructor gives it back. Pass `m`
  // on rather than copying the holder, since two holders would release the same reference twice.
  explicit Msg(uint16_t type) : m(new T(type)) {}
  ~Msg() { m->Release(); }
  T* operator->() { return m; }
  T* m;
};

// Zeroes the record as raw bytes before setting the one field these tests fill, so a proxy set up
// from it sees no leftover stack contents.
WujConfInfo MakeInfo() {
  WujConfInfo info;
  std::memset(&info, 0, sizeof(info));
  info.conf_id = 77;
  return info;
}

// The 4 is the one nonzero field. The routing test looks for it again as the last call the logic
// recorded during set-up.
ConfSessionRecord MakeSession() {
  ConfSessionRecord session;
  std::memset(&session, 0, sizeof(session));
  session.channel_id = 4;
  return session;
}

// Lets an expected argument list stand inside a gtest macro: the commas of a bare braced list
// would split the macro's arguments, while those inside the call's parentheses do not.
std::vector<uint64_t> Args(std::initializer_list<uint64_t> values) { return values; }
// The fakes record arguments as 64-bit numbers, so a pointer is compared in the same form.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Does nothing; it is registered only so that a lookup can be compared with its address.
void ComNote(uint32_t, uint32_t, int64_t, const void*, uint32_t) {}

// A joined proxy served by the test's thread, with both components loaded.
struct JoinedProxy {
  // With `load` false the proxy is still joined but has neither component, which separates "not
  // loaded" answers from "not joined" ones. `callback` becomes the application's sink.
  explicit JoinedProxy(bool load = true, WujConfUserCallback callback = nullptr)
      : as(&components), wb(&components), proxy(1001) {
    // The fakes are entered in the script before LoadComponents runs, so that the load has them to
    // find.
    script.components[IID_COMPONENT_AS] = as.base();
    script.components[IID_COMPONENT_WB] = wb.base();
    const WujConfInfo info = MakeInfo();
    proxy.InitConfProxyMulti(callback, &info, 0);
    if (load) proxy.LoadComponents(COM_FLAG_AS | COM_FLAG_WB);
    const ConfSessionRecord session = MakeSession();
    // This is the step that makes the proxy joined. Without it the screen-share start row answers
    // TC_CONF_ERROR_NO_JOIN, as BeforeTheJoinScreenShareRowsRefuse shows.
    proxy.Conf_Init_Session(&session);
    // Drops what loading and joining recorded, so the first Take() returns only calls a test
    // caused itself.
    components.calls.clear();
  }
  // The component calls recorded since the last look.
  std::vector<ComponentCall> Take() {
    // Swapping with an empty vector hands the calls over and clears the record in one step; the
    // next Take() starts from nothing.
    std::vector<ComponentCall> calls;
    calls.swap(components.calls);
    return calls;
  }
  // Declaration order matters. The fakes keep a pointer to `components`, so it comes before them,
  // and `proxy` comes last so that it is destroyed while the script and the fakes still exist.
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
  CConfProxy proxy;
};

// ---- routing ----------------------------------------------------------------------------

TEST(CallDispatchRouting, TypesWithoutARowOrOutsideTheRangesAreIgnored) {
  JoinedProxy p;
  // Capturing starts after the set-up, so the lines counted below come from the dispatches.
  mc_testing::LogCapture log;
  struct Case {
    const char* name;
    std::function<CCallMsg*()> make;
  } cases[] = {
      {"149, a conference type without a row", [] { return new CConfCallMsg(149); }},
      {"198, the end of the conference range", [] { return new CConfCallMsg(198); }},
      {"103, inside the conference switch", [] { return new CConfCallMsg(103); }},
      {"430, past the whiteboard switch", [] { return new CWbCallMsg(430); }},
      {"502, inside the screen-share switch", [] { return new CAsCallMsg(502); }},
      {"549, between the screen-share ranges", [] { return new CAsCallMsg(549); }},
      {"599, after the annotation range of screen share", [] { return new CAsCallMsg(599); }},
      {"1002, the unused annotation type", [] { return new CAnnotCallMsg(1002); }},
      {"1099, after the annotation range", [] { return new CAnnotCallMsg(1099); }},
      {"1399, after the last screen-share range", [] { return new CAsCallMsg(1399); }},
      {"99, below every range", [] { return new CConfCallMsg(99); }},
  };
  // The messages go straight into HandleCallMsg on this thread, with no queue and no waiter. A
  // result of 0 is what a new message starts with, so it shows that no row wrote one.
  for (const Case& c : cases) {
    CCallMsg* msg = c.make();
    p.proxy.HandleCallMsg(msg);
    EXPECT_EQ(msg->GetResult(), 0u) << c.name;
    msg->Release();
  }
  // One look after the loop covers the whole table: a component call made by any of the types
  // would still be in the record.
  EXPECT_TRUE(p.Take().empty());
  // The last logic call is still the one from the set-up's join, so no dispatch added another
  // after it.
  EXPECT_EQ(p.script.Calls().back(), "set_host_node_id:4") << "the logic heard nothing either";
  // A dispatch can log this text twice, in a begin line and in an "exec" line. Counting only the
  // module "aux_oper" picks the begin line, so one dispatch counts once.
  size_t routed = 0;
  for (const auto& line : log.Matching("::HandleCallMsg Calltype=149, pMsg=")) routed += line.module == "aux_oper" ? 1 : 0;
  EXPECT_EQ(routed, 1u) << "149 is routed (and logged) before it is ignored";
  // A null message has no result to look at; the check is that the call returns.
  p.proxy.HandleCallMsg(nullptr);
}

TEST(CallDispatchRouting, AMessageOfAnotherClassIsIgnored) {
  JoinedProxy p;
  // Most of these numbers have a row for another message class. A row reads the fields of its own
  // class, so a matching number on a different class must not reach it: 501 works on a CAsCallMsg
  // but is ignored on a CWbCallMsg.
  struct Case {
    const char* name;
    std::function<CCallMsg*()> make;
  } cases[] = {
      {"a whiteboard message carrying screen-share 501", [] { return new CWbCallMsg(501); }},
      {"a whiteboard message carrying join", [] { return new CWbCallMsg(CALL_CONF_JOIN); }},
      {"a conference message carrying 400", [] { return new CConfCallMsg(400); }},
      {"a screen-share message carrying 1026", [] { return new CAsCallMsg(1026); }},
      {"an annotation message carrying 551", [] { return new CAnnotCallMsg(551); }},
      {"a restart message carrying 1101", [] { return new CAsRestartShareOrView(CALL_AS_RESTART_VIEW); }},
      {"a controller message carrying 101", [] { return new CProxyCallMsg(CALL_CONF_JOIN); }},
  };
  for (const Case& c : cases) {
    CCallMsg* msg = c.make();
    p.proxy.HandleCallMsg(msg);
    EXPECT_EQ(msg->GetResult(), 0u) << c.name;
    msg->Release();
    // Looked at inside the loop, so that a stray component call is reported under the case that
    // made it.
    EXPECT_TRUE(p.Take().empty()) << c.name;
  }
  // A join goes to the logic rather than to a component, so the two cases carrying CALL_CONF_JOIN
  // need this separate check.
  EXPECT_EQ(p.script.Count("StartConference"), 0);
}

TEST(CallDispatchRouting, ASlowDispatchIsReportedAtWarningLevel) {
  // Time moves only when the test advances it or something sleeps, so the elapsed time in the log
  // line can be compared exactly. The clock is installed before the proxy is built and outlives
  // it.
  platform::os::ManualClock clock(5000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  JoinedProxy p;
  mc_testing::LogCapture log;
  // Runs inside the component call, so the 25 ms fall between the start and the end of the
  // dispatch of 492. Type 503 does not reach this operation and so takes 0 ms.
  p.components.on_call = [&](const ComponentCall& call) {
    if (call.op == "SH_Start_Share") clock.AdvanceMs(25);
  };
  Msg<CAsCallMsg> slow(492);
  p.proxy.HandleCallMsg(slow.m);
  Msg<CAsCallMsg> quick(503);
  p.proxy.HandleCallMsg(quick.m);

  // Both ids are rebuilt with tc_object_id, the function whose values the log lines carry, so the
  // match is tied to this proxy and this message and not just to the call type.
  const std::string text = "CConfProxy_" + std::to_string(tc_object_id(&p.proxy)) +
                           "::HandleCallMsg Calltype=492, pMsg=" + std::to_string(tc_object_id(slow.m));
  const auto slow_lines = log.Matching("exec " + text);
  ASSERT_EQ(slow_lines.size(), 1u);
  // The number after "timeout=" is the time the dispatch took, here the 25 ms added by the hook,
  // not a limit.
  EXPECT_EQ(slow_lines[0].text, "exec " + text + " timeout=25");
  EXPECT_EQ(slow_lines[0].level, MC_LOG_WARNING);
  EXPECT_EQ(slow_lines[0].module, "aux_normal");
  const auto begin = log.Matching("[TCSS]" + text);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0].module, "aux_oper");
  EXPECT_EQ(begin[0].level, MC_LOG_INFO);

  // This text is common to the begin line and the "exec" line, so the loop below picks out the one
  // that starts with "exec ".
  const auto quick_lines = log.Matching("::HandleCallMsg Calltype=503, pMsg=");
  // Stays false when no "exec" line exists at all, so a missing line fails the test just as a
  // wrong level does.
  bool debug_exec = false;
  for (const auto& line : quick_lines) {
    if (line.text.rfind("exec ", 0) == 0) debug_exec = line.level == MC_LOG_DEBUG && line.text.find("timeout=0") != std::string::npos;
  }
  EXPECT_TRUE(debug_exec) << "a quick dispatch is logged at debug level";
}

// ---- rows reach their operations ---------------------------------------------------

struct Row {
  const char* name;
  // Called once per run of the row, giving a new message each time. The lambdas capture nothing,
  // so data they point to has to be static in the test.
  std::function<CCallMsg*()> make;
  std::string op;  // "<component id>:<operation>", empty when no component is called
  std::vector<uint64_t> args;  // the call's arguments; empty: not compared
  // Compared for each row, also where no component is called; 0 is also what an untouched message
  // holds.
  uint32_t result;
};

// Dispatches the rows in order through one proxy and empties the call record after each, so a row
// is judged only by its own calls. Component results set beforehand with SetResult stay in force
// for the whole table.
void RunRows(JoinedProxy& p, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    CCallMsg* msg = row.make();
    p.proxy.HandleCallMsg(msg);
    EXPECT_EQ(msg->GetResult(), row.result) << row.name;
    msg->Release();
    const std::vector<ComponentCall> calls = p.Take();
    // A row without an operation must leave the record empty; checking that first also keeps
    // `calls[0]` below from being read.
    if (row.op.empty()) {
      EXPECT_TRUE(calls.empty()) << row.name;
      continue;
    }
    // Fatal because the next lines read `calls[0]`. It leaves this function, so the rows after a
    // failing one are not run.
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(std::to_string(calls[0].com_id) + ":" + calls[0].op, row.op) << row.name;
    if (!row.args.empty()) {
      EXPECT_EQ(calls[0].args, row.args) << row.name;
    }
  }
}

TEST(CallDispatchRows, WhiteboardRowsCarryTheirArguments) {
  JoinedProxy p;
  // A nonzero answer for this one operation: row 404 must pass it on, while the other rows keep
  // their own results.
  p.components.SetResult(IID_COMPONENT_WB, "SetCurrentPage", 440001102);
  // Static because the row's lambda captures nothing. The row compares the pointer itself, so the
  // path must arrive as the same address.
  static char path[] = "/tmp/page.png";
  // Pairs such as sizes and points are compared as one 64-bit word with the first field in the low
  // half: {640, 480} becomes (480 << 32) | 640, that is 0x000001E000000280. Document and page get
  // different numbers where both are passed, so swapped arguments would show.
  const std::vector<Row> rows = {
      {"402 delete document", [] { auto* m = new CWbCallMsg(402); m->m_docId = 6; return m; }, "512:CloseDocument",
       Args({6, 1}), 0},
      {"404 current page passes the component's result",
       [] { auto* m = new CWbCallMsg(404); m->m_docId = 6; m->m_pageId = 2; m->SetSync(true); return m; },
       "512:SetCurrentPage", Args({6, 2, 1}), 440001102},
      {"405 display size by address, second flag",
       [] { auto* m = new CWbCallMsg(405); m->m_size = {640, 480}; m->SetDispSizeFlag(true); return m; }, "512:SetDispSize",
       Args({(480ull << 32) | 640, 1}), 0},
      {"406 page origin, first and third flag",
       [] {
         auto* m = new CWbCallMsg(406);
         m->m_docId = 1;
         m->m_pageId = 2;
         m->m_origin = {3, 4};
         // One flag is set and the other cleared, so the expected tail 1, 0 also fixes their
         // order.
         m->SetSync(true);
         m->SetRedraw(false);
         return m;
       },
       "512:SetPageOrg", Args({1, 2, (4ull << 32) | 3, 1, 0}), 0},
      {"407 zoom cut to 16 bits",
       [] {
         auto* m = new CWbCallMsg(407);
         m->m_docId = 1;
         // 65537 is 0x10001, so keeping the low 16 bits leaves 1, the second expected argument.
         // The 0 later in the list is a flag this row does not set, and the last 1 is the zoom
         // flag.
         m->m_zoomType = 65537;
         m->m_zoomFactor = 150;
         m->SetZoomFlag(true);
         return m;
       },
       "512:SetZoom", Args({1, 1, 150, 0, 1}), 0},
      {"417 background colour writes no result", [] { auto* m = new CWbCallMsg(417); m->m_color = 0xFF00FF00u; return m; },
       "512:SetBgColor", Args({0xFF00FF00u}), 0},
      {"420 picture with its options",
       [] {
         auto* m = new CWbCallMsg(420);
         m->m_docId = 1;
         m->m_pageId = 2;
         m->m_pPath = path;
         m->m_option64 = 9;
         // Gives the options the values 10 to 14, all different, so the expected list proves their
         // order after the 9 as well as their number.
         for (uint32_t i = 0; i < 5; ++i) m->m_options[i] = 10 + i;
         return m;
       },
       "512:SaveAsPic", Args({1, 2, Address(path), 9, 10, 11, 12, 13, 14}), 0},
      {"424 flush answers 0", [] { return new CWbCallMsg(424); }, "512:FlushCurrentPage", {}, 0},
      {"425 start receiving reaches no component", [] { return new CWbCallMsg(425); }, "", {}, 0},
      {"428 watch needs the annotation component", [] { return new CWbCallMsg(428); }, "", {},
       TC_ERROR_NULL_POINTER},
      {"429 record surface created",
       [] {
         auto* m = new CWbCallMsg(429);
         // This flag chooses the operation: set, the row creates a surface from the two values;
         // left at 0, as in the next row, it releases one.
         m->m_createFlag = 1;
         m->m_value1 = 7;
         m->m_value2 = 8;
         return m;
       },
       "512:CreateWbRecordSurface", Args({7, 8}), 0},
      {"429 record surface released", [] { return new CWbCallMsg(429); }, "512:ReleaseWbRecordSurface", {}, 0},
  };
  RunRows(p, rows);
}

TEST(CallDispatchRows, TheSurfaceGoesIntoTheMessageAndTheResultStays) {
  JoinedProxy p;
  static uint8_t bitmap[16];
  // The fake returns results as 64-bit numbers, so the bitmap's address can stand for the surface
  // the component hands out.
  p.components.SetResult(IID_COMPONENT_WB, "GetSurfaceBmp", Address(bitmap));
  // The hook runs during the component call, while the two recorded arguments are still valid
  // addresses to write to. The values must then turn up in the message's out fields.
  p.components.on_call = [](const ComponentCall& call) {
    if (call.op != "GetSurfaceBmp") return;
    *reinterpret_cast<int32_t*>(call.args[0]) = 320;
    *reinterpret_cast<int32_t*>(call.args[1]) = 240;
  };
  Msg<CWbCallMsg> msg(408);
  p.proxy.HandleCallMsg(msg.m);
  EXPECT_EQ(msg->m_pSurface, static_cast<void*>(bitmap));
  // The surface travels in its own field, so the message's result is not touched by the pointer
  // the component returned.
  EXPECT_EQ(msg->GetResult(), 0u);
  EXPECT_EQ(msg->m_outValue1, 320u);
  EXPECT_EQ(msg->m_outValue2, 240u);
}

TEST(CallDispatchRows, WhiteboardQueriesAnswerThroughTheMessage) {
  JoinedProxy p;
  // The component answers in two ways here: the count and the page id are return values, while the
  // new document's id is written through an address by the hook below. The rows bring both into
  // `m_outValue1`.
  p.components.SetResult(IID_COMPONENT_WB, "GetDocCount", 3);
  p.components.SetResult(IID_COMPONENT_WB, "GetPageIdByNo", 12);
  p.components.on_call = [](const ComponentCall& call) {
    if (call.op == "CreateWhiteboard") *reinterpret_cast<uint32_t*>(call.args[0]) = 41;
  };
  Msg<CWbCallMsg> count(409);
  p.proxy.HandleCallMsg(count.m);
  EXPECT_EQ(count->m_outValue1, 3u);
  Msg<CWbCallMsg> page(413);
  page->m_docId = 1;
  page->m_pageNo = 2;
  p.proxy.HandleCallMsg(page.m);
  EXPECT_EQ(page->m_outValue1, 12u);
  Msg<CWbCallMsg> doc(400);
  p.proxy.HandleCallMsg(doc.m);
  EXPECT_EQ(doc->m_outValue1, 41u);
  // The record keeps the order of the dispatches, 409, 413, 400, so `calls[1]` is the page lookup
  // with document 1 and page number 2.
  const std::vector<ComponentCall> calls = p.Take();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].args, Args({1, 2}));
}

TEST(CallDispatchRows, WithoutTheComponentEachRowAnswersItsOwnCode) {
  // Joined but with nothing loaded. The joined test passes, so 492 gets as far as the missing
  // component and answers TC_ERROR_INIT_FAILED rather than TC_CONF_ERROR_NO_JOIN.
  JoinedProxy p(false);
  // The codes differ from row to row: creating a document or starting a share answers one, queries
  // and flush another, the annotation row a third. A single shared "component missing" answer
  // would break this table.
  const std::vector<Row> rows = {
      {"400 new document", [] { return new CWbCallMsg(400); }, "", {}, TC_ERROR_INIT_FAILED},
      {"409 a query", [] { return new CWbCallMsg(409); }, "", {}, TC_ERROR_NULL_POINTER},
      {"415 page information without a record", [] { return new CWbCallMsg(415); }, "", {}, TC_ERROR_NULL_POINTER},
      {"424 flush", [] { return new CWbCallMsg(424); }, "", {}, TC_ERROR_NULL_POINTER},
      {"492 start share", [] { return new CAsCallMsg(492); }, "", {}, TC_ERROR_INIT_FAILED},
      {"578 view update", [] { return new CAsCallMsg(578); }, "", {}, TC_ERROR_NULL_POINTER},
      {"514 application list", [] { return new CAsCallMsg(514); }, "", {}, TC_ERROR_NOT_OFFERED},
      {"1017 annotation on a component not loaded",
       [] { auto* m = new CAnnotCallMsg(1017); m->m_comId = IID_COMPONENT_AS; return m; }, "", {},
       TC_ERROR_NOT_AVAILABLE},
  };
  RunRows(p, rows);
}

TEST(CallDispatchRows, ScreenShareRowsCarryTheirArguments) {
  JoinedProxy p;
  // Static for the lambdas below, which capture nothing. The rows compare only the addresses of
  // these two.
  static int window;
  static char record[8];
  // The message's value, pointer and flag slots are generic, and each type gives them its own
  // meaning and order. The expected arguments therefore follow the component's parameters, not the
  // slots: 512 sends two 64-bit values and then a 32-bit one.
  const std::vector<Row> rows = {
      {"481 reset to H.265", [] { return new CAsCallMsg(481); }, "2:SH_ResetToH265", {}, 0},
      {"501 sharing type", [] { auto* m = new CAsCallMsg(501); m->m_value32[0] = 3; return m; },
       "2:SH_SetSharingType", Args({3}), 0},
      {"512 remote control",
       [] {
         auto* m = new CAsCallMsg(512);
         m->m_value64[0] = 11;
         m->m_value64[1] = 12;
         m->m_value32[0] = 4;
         return m;
       },
       "2:SH_SetUserRmoteControlPrivilege", Args({11, 12, 4}), 0},
      {"518 attach",
       [] {
         auto* m = new CAsCallMsg(518);
         m->m_value64[0] = 21;
         m->m_value32[0] = 4;
         // The pointer goes between the two 32-bit values in the call, although it has a slot
         // array of its own: 21, 4, the window, 2. The next row shows that channel 2 is refused
         // before the component is reached.
         m->m_pointer[0] = &window;
         m->m_value32[1] = 2;
         return m;
       },
       "2:SH_Attach", Args({21, 4, Address(&window), 2}), 0},
      {"518 attach on a channel it does not take",
       [] { auto* m = new CAsCallMsg(518); m->m_value32[0] = 2; return m; }, "", {}, TC_AS_ERROR_INVALID_CHANNEL},
      {"519 detach with reset",
       [] {
         auto* m = new CAsCallMsg(519);
         m->m_value64[0] = 21;
         // Channel 5 is accepted for a detach, while the row after this one has 6 refused without
         // a component call.
         m->m_value32[0] = 5;
         m->m_flag = 1;
         return m;
       },
       "2:SH_Detach", Args({21, 5, 1}), 0},
      {"519 detach on channel 6", [] { auto* m = new CAsCallMsg(519); m->m_value32[0] = 6; return m; }, "", {},
       TC_AS_ERROR_INVALID_CHANNEL},
      {"528 camera by address", [] { return new CAsCallMsg(528); }, "2:SH_SetSharingCamera", {}, 0},
      {"538 window state answers 0", [] { auto* m = new CAsCallMsg(538); m->m_flag = 1; return m; },
       "2:SH_SetAnnoWndState", Args({1}), 0},
      {"539 background colour answers 0",
       [] {
         auto* m = new CAsCallMsg(539);
         m->m_value64[0] = 5;
         m->m_value32[0] = 0x123456u;
         return m;
       },
       "2:SH_SetBgColor", Args({5, 0x123456u}), 0},
      {"540 resolution writes no result",
       [] {
         auto* m = new CAsCallMsg(540);
         // Three different numbers, so a swapped width and height would show. The expected result
         // 0 is simply what the new message started with.
         m->m_value32[0] = 1920;
         m->m_value32[1] = 1080;
         m->m_value32[2] = 32;
         return m;
       },
       "2:SH_Resolution_changed", Args({1920, 1080, 32}), 0},
      {"541 screen size reaches the component through the sink",
       [] {
         auto* m = new CAsCallMsg(541);
         m->m_value32[0] = 1;
         m->m_value32[1] = 1920;
         m->m_value32[2] = 1080;
         return m;
       },
       "2:SH_UpdateScreenSize", Args({1, 1920, 1080}), 0},
      {"543 CPU detection", [] { auto* m = new CAsCallMsg(543); m->m_value32[0] = 2; return m; },
       "2:SH_SetCpuDetectResult", Args({2}), 0},
      {"1200 rotation only logs", [] { return new CAsCallMsg(1200); }, "", {}, 0},
      {"1201 stop receiving",
       [] {
         auto* m = new CAsCallMsg(1201);
         m->m_value64[0] = 9;
         m->m_flag = 1;
         return m;
       },
       "2:SH_Stop_Recv", Args({9, 1}), 0},
      {"551 end annotation",
       [] {
         auto* m = new CAsCallMsg(551);
         m->m_value64[0] = 8;
         m->m_flag = 1;
         return m;
       },
       "2:SH_EndAnno", Args({8, 1}), 0},
      {"552 resources",
       [] {
         auto* m = new CAsCallMsg(552);
         m->m_pointer[0] = record;
         m->m_value32[0] = 3;
         return m;
       },
       "2:SH_InitResources", Args({Address(record), 3}), 0},
      {"580 reserved answers 0", [] { return new CAsCallMsg(580); }, "", {}, 0},
      {"1100 restart share resets the component and answers 0",
       [] {
         // This type has a message class of its own. The same class carrying CALL_AS_RESTART_VIEW
         // reaches no component, as AMessageOfAnotherClassIsIgnored shows.
         auto* m = new CAsRestartShareOrView(CALL_AS_RESTART_SHARE);
         m->m_value = 7;
         return m;
       },
       "2:SH_Reset", Args({7}), 0},
  };
  RunRows(p, rows);
}

TEST(CallDispatchRows, TheScreenShareComponentAnswersAreReturned) {
  JoinedProxy p;
  // Both operations answer something other than 0, so a row that passes the answer on can be told
  // from one that stores its own 0.
  p.components.SetResult(IID_COMPONENT_AS, "SH_SetSharingType", 1206);
  p.components.SetResult(IID_COMPONENT_AS, "SH_SetAnnoWndState", 1202);
  Msg<CAsCallMsg> type(501);
  p.proxy.HandleCallMsg(type.m);
  EXPECT_EQ(type->GetResult(), 1206u);
  Msg<CAsCallMsg> state(538);
  p.proxy.HandleCallMsg(state.m);
  EXPECT_EQ(state->GetResult(), 0u) << "538 stores 0 whatever the component answered";
}

TEST(CallDispatchRows, BeforeTheJoinScreenShareRowsRefuse) {
  // Built by hand because JoinedProxy always joins. The order is the same as there: script and
  // components first, the proxy last, so the proxy goes before the fakes it uses.
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as(&components);
  script.components[IID_COMPONENT_AS] = as.base();
  CConfProxy proxy(1001);
  const WujConfInfo info = MakeInfo();
  proxy.InitConfProxy(nullptr, &info, 0);
  // The component is loaded but no session is set up, so the refusal of 492 below can only come
  // from the missing join.
  proxy.LoadComponents(COM_FLAG_AS);
  components.calls.clear();
  Msg<CAsCallMsg> start(492);
  proxy.HandleCallMsg(start.m);
  EXPECT_EQ(start->GetResult(), TC_CONF_ERROR_NO_JOIN);
  Msg<CAsCallMsg> stop(503);
  proxy.HandleCallMsg(stop.m);
  EXPECT_EQ(stop->GetResult(), 0u) << "stop has no joined test";
  // A single recorded call proves two things: the stop reached the component, and the refused
  // start did not.
  ASSERT_EQ(components.calls.size(), 1u);
  EXPECT_EQ(components.calls[0].op, "SH_Stop");
}

TEST(CallDispatchRows, TheHeartbeatReachesTheApplication) {
  // The callback is a plain function pointer, so its lambda cannot capture and the counter has to
  // be static.
  static int beats = 0;
  // Set again on each run, because a static keeps its count when the test is repeated in one
  // process.
  beats = 0;
  JoinedProxy p(true, [](uint64_t handle, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
    // Set-up may report other messages to the same callback, so only the heartbeat with this
    // proxy's handle, 1001, is counted.
    if (handle == 1001 && msg_id == CONF_MSG_HEARTBEAT) ++beats;
  });
  Msg<CAsCallMsg> beat(1203);
  p.proxy.HandleCallMsg(beat.m);
  EXPECT_EQ(beats, 1);
  // The message answers this code even though the application did get its heartbeat, so the result
  // alone does not tell whether it was delivered.
  EXPECT_EQ(beat->GetResult(), TC_ERROR_INIT_FAILED);
}

TEST(CallDispatchRows, AnnotationRowsChooseTheirComponent) {
  JoinedProxy p;
  static uint32_t ids[2] = {5, 6};
  // `m_comId` chooses the component, and with it how the target is named: the screen share takes
  // `m_pTarget`, the whiteboard a document and page id. Other components, and operations the
  // chosen one lacks, are refused without a call.
  const std::vector<Row> rows = {
      {"1003 create on the screen share: point by address",
       [] {
         auto* m = new CAnnotCallMsg(1003);
         m->m_comId = IID_COMPONENT_AS;
         // 33 is a made-up number in a pointer, meant to be passed on and compared, so nothing on
         // the way may dereference it. The point goes by address here, which is why the row
         // compares no arguments.
         m->m_pTarget = reinterpret_cast<void*>(uintptr_t{33});
         m->m_value32[0] = 1;
         m->m_value32[1] = 2;
         m->m_point1 = {7, 8};
         return m;
       },
       "2:SH_CreateAnnotStart", {}, 0},
      {"1003 create on the whiteboard: point by value",
       [] {
         auto* m = new CAnnotCallMsg(1003);
         m->m_comId = IID_COMPONENT_WB;
         m->m_docId = 3;
         m->m_pageId = 4;
         m->m_value32[0] = 1;
         m->m_value32[1] = 2;
         // By value the point arrives as one word with x in the low half: {7, 8} becomes (8 << 32)
         // | 7.
         m->m_point1 = {7, 8};
         return m;
       },
       "512:CreateAnnotStart", Args({3, 4, 1, 2, (8ull << 32) | 7}), 0},
      {"1017 on component 1024", [] { auto* m = new CAnnotCallMsg(1017); m->m_comId = 1024; return m; }, "", {},
       TC_ERROR_NOT_AVAILABLE},
      {"1015 edit without ids",
       [] { auto* m = new CAnnotCallMsg(1015); m->m_comId = IID_COMPONENT_WB; return m; }, "", {},
       TC_ERROR_NOT_AVAILABLE},
      {"1021 unselect with mode 0",
       [] {
         auto* m = new CAnnotCallMsg(1021);
         m->m_comId = IID_COMPONENT_WB;
         m->m_docId = 1;
         m->m_pageId = 2;
         m->m_pointer[0] = ids;
         m->m_value32[0] = 2;
         // `m_value32[1]` stays 0, and that mode turns 1021 into an unselect, which passes the
         // flag on as its last argument.
         m->m_flag = 1;
         return m;
       },
       "512:UnSelectAnnots", Args({1, 2, Address(ids), 2, 1}), 0},
      {"1021 select with mode 3",
       [] {
         auto* m = new CAnnotCallMsg(1021);
         m->m_comId = IID_COMPONENT_AS;
         m->m_pTarget = reinterpret_cast<void*>(uintptr_t{33});
         m->m_pointer[0] = ids;
         m->m_value32[0] = 2;
         // Any mode would be passed along as an argument here; 3 is distinct from the count 2 and
         // the 4 after it, so their order is checked. The final 0 is the flag left unset.
         m->m_value32[1] = 3;
         m->m_value32[2] = 4;
         return m;
       },
       "2:SH_SelectAnnots", Args({33, Address(ids), 2, 3, 4, 0}), 0},
      {"1023 pen by value to the whiteboard",
       [] {
         auto* m = new CAnnotCallMsg(1023);
         m->m_comId = IID_COMPONENT_WB;
         m->m_value32[0] = 2;
         const WujAnnotPen pen = {1, 0xFF0000FFu, 3, 4};
         // Copied as bytes, since the message holds the pen as a plain 16-byte block. The four
         // fields arrive as two words: 1 with the colour in the high half, then 3 with 4 in the
         // high half.
         std::memcpy(m->m_block16, &pen, sizeof(pen));
         return m;
       },
       "512:SetPen", Args({2, (uint64_t{0xFF0000FFu} << 32) | 1, (4ull << 32) | 3, 0}), 0},
      {"1028 page 0", [] { auto* m = new CAnnotCallMsg(1028); m->m_comId = IID_COMPONENT_WB; return m; }, "", {},
       TC_ERROR_INVALID_PARAM},
      {"1030 current page of the whiteboard",
       [] { auto* m = new CAnnotCallMsg(1030); m->m_comId = IID_COMPONENT_WB; return m; }, "", {},
       TC_ERROR_NOT_OFFERED_HERE},
      {"1035 window attribute keeps its default 2",
       [] {
         auto* m = new CAnnotCallMsg(1035);
         m->m_comId = IID_COMPONENT_AS;
         // `m_windowAttribute` is deliberately not set: the 2 in the expected arguments is the
         // value the message's constructor gives it.
         m->m_pTarget = reinterpret_cast<void*>(uintptr_t{33});
         return m;
       },
       "2:SH_SetAnnotWindowAttribute", Args({33, 2}), 0},
      {"1035 on the whiteboard", [] { auto* m = new CAnnotCallMsg(1035); m->m_comId = IID_COMPONENT_WB; return m; },
       "", {}, TC_ERROR_NOT_AVAILABLE},
  };
  RunRows(p, rows);
}

TEST(CallDispatchRows, AHitTestWritesItsResultsOnlyWhenSomethingIsHit) {
  JoinedProxy p;
  // Recognisable starting values, so that a write on the miss would show and the hit's values
  // cannot be there by chance.
  uint32_t first = 0xAAAA, second = 0xBBBB, third = 0xCCCC;
  // Builds the message as the row reads it: the first two result addresses are packed side by side
  // in the 16-byte block, two pointers of 8 bytes, and the third has its own slot. The locals must
  // outlive the dispatch, which writes through these addresses.
  auto make = [&](int32_t com) {
    auto* m = new CAnnotCallMsg(1018);
    m->m_comId = static_cast<uint32_t>(com);
    uint32_t* results[2] = {&first, &second};
    std::memcpy(m->m_block16, results, sizeof(results));
    m->m_pointer[0] = &third;
    return m;
  };
  // Nothing hit: the whiteboard answers 0.
  CAnnotCallMsg* miss = make(IID_COMPONENT_WB);
  p.proxy.HandleCallMsg(miss);
  // Read before Release(), which may delete the message.
  EXPECT_EQ(miss->GetResult(), TC_ERROR_NOT_AVAILABLE);
  miss->Release();
  EXPECT_EQ(first, 0xAAAAu);
  // A hit.
  p.components.SetResult(IID_COMPONENT_WB, "HitTest", 9);
  // A hit comes back in three parts: the component's return value 9 belongs in `first`, and the 8
  // and 7 written here through arguments 5 and 6 belong in `second` and `third`.
  p.components.on_call = [](const ComponentCall& call) {
    if (call.op != "HitTest") return;
    *reinterpret_cast<uint32_t*>(call.args[5]) = 8;
    *reinterpret_cast<uint32_t*>(call.args[6]) = 7;
  };
  CAnnotCallMsg* hit = make(IID_COMPONENT_WB);
  p.proxy.HandleCallMsg(hit);
  EXPECT_EQ(hit->GetResult(), 0u);
  hit->Release();
  EXPECT_EQ(first, 9u);
  EXPECT_EQ(second, 8u);
  EXPECT_EQ(third, 7u);
}

TEST(CallDispatchRows, ACancelledCreationLeavesTheIdAlone) {
  JoinedProxy p;
  // Plays a component that gives the finished annotation the id 55 by writing through its second
  // argument.
  p.components.on_call = [](const ComponentCall& call) {
    if (call.op == "CreateAnnotDone") *reinterpret_cast<uint32_t*>(call.args[1]) = 55;
  };
  for (bool cancel : {false, true}) {
    Msg<CAnnotCallMsg> msg(1005);
    msg->m_comId = IID_COMPONENT_WB;
    msg->m_flag = cancel ? 1 : 0;
    // With 3 already in place, "left alone" can be told from "cleared": a cancelled creation must
    // still show 3, a completed one 55.
    msg->m_outValue = 3;  // the caller's value, loaded by the poster
    p.proxy.HandleCallMsg(msg.m);
    EXPECT_EQ(msg->m_outValue, cancel ? 3u : 55u) << (cancel ? "cancelled" : "done");
  }
}

// ---- from another thread ------------------------------------------------------------

struct ServedProxy {
  // The last argument is the set-up that `main` applies to its proxy. It uses the script and both
  // fakes through `this`, so these are declared, and so built, before `main`; `main` is also
  // destroyed first, while they still exist. Nothing is loaded or joined here, so a test does that
  // itself.
  ServedProxy()
      : as(&components),
        wb(&components),
        main(1001, [this](CConfProxy& proxy) {
          script.components[IID_COMPONENT_AS] = as.base();
          script.components[IID_COMPONENT_WB] = wb.base();
          const WujConfInfo info = MakeInfo();
          proxy.InitConfProxy(nullptr, &info, 0);
        }) {}
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
  dc_testing::ProxyMainThread main;
};

TEST(CallDispatchThreads, ATypeWithoutARowAnswersTheWaiterZero) {
  ServedProxy s;
  CConfProxy& proxy = s.main.proxy();
  // The rest is about a waiter on a different thread from the one that serves, so the test stops
  // here if the two are the same.
  ASSERT_FALSE(proxy.IsInCallerThread());
  CConfCallMsg* msg = new CConfCallMsg(149);
  // A preset value shows that dispatch does not reset the result: 123 comes back, and the waiter
  // is still released as completed. The second message shows the usual case, a new one that
  // answers 0.
  msg->SetResult(123);  // whatever was there stays
  EXPECT_EQ(proxy.CallAndWait(msg, TC_CALL_WAIT_MS), 123u);
  EXPECT_TRUE(msg->IsCompleted());
  msg->Release();
  CConfCallMsg* fresh = new CConfCallMsg(149);
  EXPECT_EQ(proxy.CallAndWait(fresh, TC_CALL_WAIT_MS), 0u);
  fresh->Release();
}

TEST(CallDispatchThreads, AComponentCallbackRegisteredFromAnotherThreadIsThere) {
  ServedProxy s;
  CConfProxy& proxy = s.main.proxy();
  proxy.Reg_Component_Callback(512, &ComNote);
  proxy.Reg_Component_Callback(2, nullptr);
  // Both start as the opposite of what is expected, so the checks below fail if the lambda is not
  // run.
  WujConfMsgCallback found512 = nullptr;
  bool has2 = true;
  // The lookup is made on the serving thread. The references are read only after Run() returns.
  s.main.Run([&](CConfProxy& served) {
    found512 = served.FindComCallback(512);
    has2 = served.FindComCallback(2) != nullptr;
  });
  EXPECT_EQ(found512, &ComNote);
  EXPECT_FALSE(has2);
}

TEST(CallDispatchThreads, ConferenceCallsAnswerAsOnTheirThread) {
  ServedProxy s;
  CConfProxy& proxy = s.main.proxy();
  // User 8 is the one user the logic knows, as node 42. The send to 8 therefore goes out to 42,
  // while the send to 9 answers TC_ERROR_NULL_POINTER and is not recorded.
  s.script.user_nodes[8] = 42;
  s.script.send_result = 66;
  // Conf_Join must hand this back unchanged from the other thread. It does not keep the session
  // from being set up afterwards.
  s.script.start_result = 440000412;
  EXPECT_EQ(proxy.Conf_Join(), 440000412u);
  const ConfSessionRecord session = MakeSession();
  EXPECT_EQ(proxy.Conf_Init_Session(&session), TC_OK);
  EXPECT_EQ(proxy.Conf_SendData(8, 3, 2, "hi"), 66u);
  EXPECT_EQ(proxy.Conf_SendData(9, 3, 2, "hi"), TC_ERROR_NULL_POINTER);
  ASSERT_EQ(s.script.Sends().size(), 1u);
  EXPECT_EQ(s.script.Sends()[0].node_id, 42u);
  EXPECT_EQ(proxy.Conf_UpateParam("Mode", "ab", 2), TC_OK);
  EXPECT_EQ(proxy.Conf_GetSeverTime(), TC_OK);

  // The load's own answer is not the caller's concern off "MAIN".
  s.script.load_result = TC_ERROR_INIT_FAILED;
  // The scripted failure does not show: from this thread the call answers TC_OK, so a caller here
  // cannot learn from the answer whether the load worked.
  EXPECT_EQ(proxy.LoadComponents(COM_FLAG_AS), TC_OK);
  EXPECT_EQ(proxy.LoadComponents(COM_FLAG_AS, 9), TC_OK);
  // Loads succeed again from here on, since the calls below need the components to be there.
  s.script.load_result = TC_OK;
  EXPECT_EQ(proxy.LoadComponents(COM_FLAG_AS | COM_FLAG_WB), TC_OK);
  EXPECT_EQ(proxy.Conf_SetFrameRate(12), TC_OK);
  EXPECT_EQ(proxy.Conf_SetEncoderMethod(1), TC_OK);
  EXPECT_EQ(proxy.LoadTheComponent(IID_COMPONENT_WB), TC_OK);

  // The bandwidth is only posted: the caller does not wait for it.
  EXPECT_EQ(proxy.Conf_UpdateMaxRecvBandwidth(4000), TC_OK);
  // A posted call has no completion to wait for, so the test polls for its effect. The count is
  // read inside Run(), on the thread that makes the component calls, so that it is not read while
  // one is being added.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    bool seen = false;
    s.main.Run([&](CConfProxy&) { seen = s.components.Count(IID_COMPONENT_AS, "SH_UpdateMaxRecvBandwidth") == 1; });
    return seen;
  }));

  // The test holds one use of the record, and the posted call takes another for as long as its
  // message lives. The count must therefore fall back to 1 before the test gives up its own.
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(proxy.Conf_Get_Negotiate_Data(record, COM_FLAG_AS, nullptr), TC_OK);
  // "MAIN" drops the message's use when it deletes the message, a moment
  // after the waiter was released.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return __atomic_load_n(&record->use_count, __ATOMIC_ACQUIRE) == 1; }))
      << "the posted call's use ended with the call";
  // True here, as the test's use is the last one left; the record must not be touched after this.
  EXPECT_TRUE(conf_negotiate_record_drop_use(record));

  EXPECT_EQ(proxy.Conf_Leave(), TC_OK);
  EXPECT_EQ(proxy.Conf_Uninit_Session(), TC_OK);
  // Starts true, so the final check also fails if the lambda does not run. The joined state is
  // read on the serving thread.
  bool joined = true;
  s.main.Run([&](CConfProxy& served) { joined = served.joined(); });
  EXPECT_FALSE(joined);
}

}  // namespace call_dispatch_test

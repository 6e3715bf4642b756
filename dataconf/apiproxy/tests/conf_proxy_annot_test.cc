// The proxy's annotation operations against recording components, called
// from another thread (posted to "MAIN") and on "MAIN": each posted call
// reaches its component with the arguments it has on "MAIN", the component
// rule, how points travel, what the argument tests refuse before anything
// is posted, which out-values reach the caller, and the stroke update that
// "MAIN" does not start in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/posted_args.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace conf_proxy_annot_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;

// These ids come back as the prefix of the "com:op" strings the tests expect: 2 for the shared
// screen and 512 for the whiteboard. The numbers are written out in those strings, so a change of
// either constant fails the comparisons.
constexpr int32_t kAs = IID_COMPONENT_AS;
constexpr int32_t kWb = IID_COMPONENT_WB;
// Cut to 32 bits it would be 0x22334455, so a message or a call that narrowed the user number
// would fail the comparison with kUser in the shared-screen rows.
constexpr uint64_t kUser = 0x1122334455ull;  // wider than 32 bits on purpose

// Recorded arguments are plain 64-bit numbers, so a pointer has to be turned into one before it
// can be compared with them.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
// Gives the one 64-bit number under which a small record passed by value is recorded, first field
// in the low half. Pair(7, 8) is 0x0000000800000007. The inner cast to uint32_t matters for
// negative values: Pair(-9, 10) is 0x0000000AFFFFFFF7, while a directly widened -9 would fill the
// upper half with ones and wipe out the 10.
uint64_t Pair(int32_t low, int32_t high) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}

// A proxy served by its own "MAIN" thread, with the components of `coms`
// loaded and joined unless asked otherwise. Component calls are read on
// "MAIN".
struct Served {
  // The two parameters choose the state in which a test starts. COM_FLAG_AS alone gives a
  // whiteboard that is registered but not loaded, and join = false gives loaded components without
  // a session; the rule tests need these two refusals apart from each other.
  explicit Served(uint32_t coms = COM_FLAG_AS | COM_FLAG_WB, bool join = true)
      : as(&components), wb(&components), main(1001, [this, coms, join](CConfProxy& proxy) {
          // Both fakes are entered in the script whatever coms holds, and before LoadComponents
          // runs. What a test leaves out of coms is therefore the loading, not the component
          // itself.
          script.components[IID_COMPONENT_AS] = as.base();
          script.components[IID_COMPONENT_WB] = wb.base();
          WujConfInfo info;
          std::memset(&info, 0, sizeof(info));
          info.conf_id = 77;
          proxy.InitConfProxy(nullptr, &info, 0);
          proxy.LoadComponents(coms);
          // Conf_Init_Session is the join. Without it the proxy answers TC_CONF_ERROR_NO_JOIN to
          // the operations that need a session.
          if (join) {
            ConfSessionRecord session;
            std::memset(&session, 0, sizeof(session));
            session.channel_id = 4;
            proxy.Conf_Init_Session(&session);
          }
          // Drops whatever the components recorded during the setup, so that the exact counts in
          // the tests start from zero.
          components.calls.clear();
        }) {}
  CConfProxy& proxy() { return main.proxy(); }
  // Hands over the calls recorded so far and leaves the record empty, so two Takes in a row never
  // report the same call. The swap runs on "MAIN", the thread that adds to the record, which is
  // why no lock is needed. It relies on Run not returning before the function has run, since the
  // local list is filled by reference.
  std::vector<ComponentCall> Take() {
    std::vector<ComponentCall> calls;
    main.Run([&](CConfProxy&) { calls.swap(components.calls); });
    return calls;
  }
  // Empties the record just as Take does, so a test can ask for the names or for the arguments of
  // a batch of calls, not for both.
  std::vector<std::string> TakeOps() {
    std::vector<std::string> ops;
    for (const ComponentCall& call : Take()) ops.push_back(std::to_string(call.com_id) + ":" + call.op);
    return ops;
  }
  // Makes the call on "MAIN" itself, where the proxy goes to the component directly instead of
  // posting a message. Calling through proxy() from the test's thread takes the posted way, and
  // many tests compare the two.
  uint32_t OnMain(const std::function<uint32_t(CConfProxy&)>& call) {
    uint32_t result = 0;
    main.Run([&](CConfProxy& proxy) { result = call(proxy); });
    return result;
  }

  // The order of these members matters. The fakes are given the address of components, and the
  // setup passed to main uses the four members above it, so main has to be built last. It is also
  // destroyed first, while the script and the fakes its proxy refers to still exist.
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
  dc_testing::ProxyMainThread main;
};

using Call = std::function<uint32_t(CConfProxy&)>;

// ---- every operation carries its arguments -----------------------------------------------

TEST(ConfProxyAnnotPost, APostedCallReachesTheComponentWithTheArgumentsItHasOnMain) {
  Served s;
  // Zeroed and as large as any record the proxy copies (the owner-name
  // record is the largest), so that each copy reads only this block.
  static uint64_t record[64];
  // Static storage lets the rows' lambdas name these objects without capturing them, and keeps
  // their addresses fixed, so the expected arguments can be written down in the table beforehand.
  static uint64_t window[1];
  static uint32_t ids[2] = {5, 6};
  static WujAnnotPen previous_pen;
  static WujAnnotBrush previous_brush;
  // The coordinates differ from point to point, and one is negative, so swapped points, swapped
  // coordinates or a lost sign would show in the recorded number.
  static const TcPoint point = {7, 8};
  static const TcPoint point2 = {-9, 10};
  static const TcPoint display = {640, 480};
  // Four 32-bit fields make two recorded words: the "pen" row expects Pair(1, 0xFF0000FF) and then
  // Pair(3, 4). The brush below has two fields and arrives as a single word.
  static const WujAnnotPen pen = {1, 0xFF0000FFu, 3, 4};
  static const WujAnnotBrush brush = {2, 0x00FF00FFu};
  const uint64_t rec = Address(record);
  // args holds what the component must be given on "MAIN", with the caller's own addresses in it.
  // The same list serves the posted call, where addresses of lent memory may differ because the
  // message carries copies.
  const struct Row {
    const char* name;
    Call call;
    const char* op;  // "com:op"
    std::vector<uint64_t> args;
  } rows[] = {
      {"resources", [](CConfProxy& p) { return p.annotation_init_resource(kWb, record, 3); }, "512:InitResources",
       {rec, 3}},
      {"custom types", [](CConfProxy& p) { return p.annotation_reg_customer_type(kWb, record, 2); },
       "512:RegCustomerAnnot", {rec, 2}},
      {"create start", [](CConfProxy& p) { return p.annotation_create_start(kWb, kUser, 3, 4, 1, 2, &point); },
       "512:CreateAnnotStart", {3, 4, 1, 2, Pair(7, 8)}},
      {"create update", [](CConfProxy& p) { return p.annotation_create_update(kWb, kUser, record); },
       "512:CreateAnnotUpdateData", {rec}},
      {"laser start",
       [](CConfProxy& p) {
         // The display size and the point are passed here by address but recorded by value, as the
         // first and the last argument, and the flag true is recorded as 1.
         return p.annotation_laserpointer_start(kWb, kUser, &display, true, 2, 3, record, 100, 16, 32, &point2);
       },
       "512:LaserPointerStart", {Pair(640, 480), 1, 2, 3, rec, 100, 16, 32, Pair(-9, 10)}},
      {"laser move", [](CConfProxy& p) { return p.annotation_laserpointer_moveto(kWb, kUser, &point); },
       "512:LaserPointerMove", {Pair(7, 8)}},
      {"laser stop", [](CConfProxy& p) { return p.annotation_laserpointer_stop(kWb, kUser); }, "512:LaserPointerStop",
       {}},
      {"text update", [](CConfProxy& p) { return p.annotation_text_update(kWb, kUser, 3, 4, 12, record, true); },
       "512:AnnotTextUpdate", {3, 4, 12, rec, 1}},
      {"text information", [](CConfProxy& p) { return p.annotation_text_getinfo(kWb, kUser, 3, 4, 12, record); },
       "512:AnnotTextGetInfo", {3, 4, 12, rec}},
      {"edit start", [](CConfProxy& p) { return p.annotation_edit_start(kWb, kUser, 3, 4, ids, 2, 5, 6, &point); },
       "512:EditAnnotStart", {3, 4, Address(ids), 2, 5, 6, Pair(7, 8)}},
      {"edit update", [](CConfProxy& p) { return p.annotation_edit_update(kWb, kUser, &point2); },
       "512:EditAnnotUpdate", {Pair(-9, 10)}},
      {"edit done", [](CConfProxy& p) { return p.annotation_edit_done(kWb, kUser, true); }, "512:EditAnnotDone", {1}},
      {"rectangle hit test",
       [](CConfProxy& p) { return p.annotation_hittest_rect(kWb, kUser, 3, 4, record, 7, 8, ids, ids + 1); },
       "512:AnnotHitTestRect", {3, 4, rec, 7, 8, Address(ids), Address(ids + 1)}},
      {"line hit test",
       [](CConfProxy& p) { return p.annotation_hittest_line(kWb, kUser, 3, 4, &point, &point2, 7, 8, ids, ids + 1); },
       "512:AnnotHitTestLine", {3, 4, Pair(7, 8), Pair(-9, 10), 7, 8, Address(ids), Address(ids + 1)}},
      {"select", [](CConfProxy& p) { return p.annotation_setselect(kWb, kUser, 3, 4, ids, 2, 3, 9, true); },
       "512:SelectAnnots", {3, 4, Address(ids), 2, 3, 9, 1}},
      {"unselect: mode 0, the value stays behind",
       [](CConfProxy& p) { return p.annotation_setselect(kWb, kUser, 3, 4, ids, 2, 0, 9, true); },
       "512:UnSelectAnnots", {3, 4, Address(ids), 2, 1}},
      {"delete", [](CConfProxy& p) { return p.annotation_delete(kWb, kUser, 3, 4, ids, 2); }, "512:DeleteAnnots",
       {3, 4, Address(ids), 2}},
      {"clear", [](CConfProxy& p) { return p.annotation_clear(kWb, kUser, 3, 4); }, "512:DeleteAllAnnots", {3, 4}},
      {"pen", [](CConfProxy& p) { return p.annotation_set_pen(kWb, 2, &pen, &previous_pen); }, "512:SetPen",
       {2, Pair(1, static_cast<int32_t>(0xFF0000FFu)), Pair(3, 4), Address(&previous_pen)}},
      {"brush", [](CConfProxy& p) { return p.annotation_set_brush(kWb, &brush, &previous_brush); }, "512:SetBrush",
       {Pair(2, 0x00FF00FF), Address(&previous_brush)}},
      {"information", [](CConfProxy& p) { return p.annotation_get_annotinfo(kWb, kUser, 3, 4, 12, record); },
       "512:GetAnnotInfo", {3, 4, 12, rec}},
      {"owner name", [](CConfProxy& p) { return p.annotation_add_annot_name(kWb, record); }, "512:AddAnnotNameDisplay",
       {rec}},
      {"delete page", [](CConfProxy& p) { return p.annotation_delete_page(kWb, kUser, 3, 4); },
       "512:RemoveWhiteboardPage", {3, 4}},
      {"current page", [](CConfProxy& p) { return p.annotation_set_current_page(kWb, kUser, 3, 4, true); },
       "512:SetCurrentPage", {3, 4, 1}},
      // The screen share: the user number travels whole.
      {"shared-screen update", [](CConfProxy& p) { return p.annotation_create_update(kAs, kUser, record); },
       "2:SH_CreateAnnotUpdateData", {kUser, rec}},
      {"shared-screen laser stop", [](CConfProxy& p) { return p.annotation_laserpointer_stop(kAs, kUser); },
       "2:SH_LaserPointerStop", {kUser}},
      {"shared-screen line hit test: points by value",
       [](CConfProxy& p) { return p.annotation_hittest_line(kAs, kUser, 3, 4, &point, &point2, 7, 8, ids, ids + 1); },
       "2:SH_HitTestLine", {kUser, Pair(7, 8), Pair(-9, 10), 7, 8, Address(ids), Address(ids + 1)}},
      {"shared-screen unselect", [](CConfProxy& p) { return p.annotation_setselect(kAs, kUser, 3, 4, ids, 2, 0, 9, false); },
       "2:SH_UnSelectAnnots", {kUser, Address(ids), 2, 0}},
      {"shared-screen clear", [](CConfProxy& p) { return p.annotation_clear(kAs, kUser, 3, 4); },
       "2:SH_DeleteAllAnnots", {kUser}},
      {"shared-screen page", [](CConfProxy& p) { return p.annotation_delete_page(kAs, kUser, 3, 4); },
       "2:SH_DeletePage", {kUser, 3, 4}},
      {"shared-screen current page", [](CConfProxy& p) { return p.annotation_set_current_page(kAs, kUser, 3, 4, true); },
       "2:SH_SetCurrentPage", {kUser, 3, 4, 1}},
      {"window attribute", [](CConfProxy& p) { return p.annotation_set_annot_window_attribute(kAs, kUser, 4); },
       "2:SH_SetAnnotWindowAttribute", {kUser, 4}},
      {"owner window: a handle, not memory",
       [](CConfProxy& p) { return p.annotation_update_anno_owner_window(kAs, window); }, "2:SH_UpdateAnnoOwnerWnd",
       {Address(window)}},
  };
  // The caller's addresses that stand for lent memory when the arguments of a posted call are
  // compared. The address of window is left out on purpose: it is a handle, so it has to arrive
  // unchanged even through a message.
  const std::vector<uint64_t> lent = {rec, Address(ids), Address(ids + 1), Address(&previous_pen),
                                      Address(&previous_brush)};
  // Gives the operations a result other than 0, so an answer lost on only one of the two ways
  // shows as a difference. The "com:op" string is split for this: "512:SetPen" starts with 5, so
  // it goes to the whiteboard under the name "SetPen". Looking at the first character is enough
  // because the table holds only the ids 2 and 512.
  for (const Row& row : rows) {
    const std::string op = row.op;
    s.components.SetResult(op[0] == '2' ? IID_COMPONENT_AS : IID_COMPONENT_WB, op.substr(op.find(':') + 1), 1201);
  }
  // Each row runs twice, first posted and then on "MAIN", with a Take after each run so that
  // exactly one call is expected both times. The size is asserted before calls[0] is read. On
  // "MAIN" the arguments must match exactly, since no message stands between the caller and the
  // component.
  for (const Row& row : rows) {
    const uint32_t posted = row.call(s.proxy());
    std::vector<ComponentCall> calls = s.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name << ", from another thread";
    EXPECT_EQ(std::to_string(calls[0].com_id) + ":" + calls[0].op, row.op) << row.name;
    dc_testing::ExpectPostedArgs(calls[0].args, row.args, lent, row.name);
    EXPECT_EQ(s.OnMain(row.call), posted) << row.name << ": the same answer on MAIN";
    calls = s.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name << ", on MAIN";
    EXPECT_EQ(calls[0].args, row.args) << row.name << ": the arguments on MAIN";
  }
}

// ---- the component rule ------------------------------------------------------------------

TEST(ConfProxyAnnotRule, AnUnknownIdAnswers440000002WithTheErrorLine) {
  Served s;
  mc_testing::LogCapture log;
  static const TcPoint point = {1, 2};
  // The log is cleared between the two ways of calling, so a count of 1 means one line per call. A
  // posted call that wrote the line both in the caller's thread and on "MAIN" would count 2 and
  // fail.
  for (int32_t id : {1024, 7}) {
    const Call create = [id](CConfProxy& p) { return p.annotation_create_start(id, kUser, 3, 4, 1, 2, &point); };
    const std::string line = "CConfProxy::annotation_create_start error... ciid = " + std::to_string(id);
    log.Clear();
    EXPECT_EQ(create(s.proxy()), TC_ERROR_NOT_AVAILABLE) << id << ", from another thread";
    EXPECT_EQ(log.Count(line), 1u) << id << ": the error line, written on MAIN";
    log.Clear();
    EXPECT_EQ(s.OnMain(create), TC_ERROR_NOT_AVAILABLE) << id << ", on MAIN";
    EXPECT_EQ(log.Count(line), 1u) << id;
  }
  EXPECT_TRUE(s.Take().empty()) << "no component was called";
}

TEST(ConfProxyAnnotRule, AComponentThatIsNotLoadedAnswers440000002) {
  // The whiteboard's fake is registered but not loaded, so its id is a known one and the refusal
  // comes from the missing component. The same call for the shared screen succeeds, which shows
  // that the session itself is in order.
  Served s(COM_FLAG_AS);
  EXPECT_EQ(s.proxy().annotation_clear(kWb, kUser, 3, 4), TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(s.proxy().annotation_clear(kAs, kUser, 3, 4), TC_OK);
  EXPECT_EQ(s.TakeOps(), std::vector<std::string>{"2:SH_DeleteAllAnnots"});
}

TEST(ConfProxyAnnotRule, TheOwnerNameSwitchReachesBothComponentsWhateverTheId) {
  Served s;
  mc_testing::LogCapture log;
  // The answer and the effect are separate here: id 7 is refused, yet both components have been
  // told, the whiteboard first. The loop below shows the same two calls for a known id, where only
  // the answer changes.
  EXPECT_EQ(s.proxy().annotation_set_annoname_display_ctrl(7, true), TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(s.TakeOps(), (std::vector<std::string>{"512:SetAnnoNameDisplayCtrl", "2:SH_SetAnnoNameDisplayCtrl"}));
  EXPECT_EQ(log.Count("CConfProxy::annotation_set_annoname_display_ctrl in thread, ciid: 7, bDisplay: true"), 1u);
  EXPECT_EQ(log.Count("CConfProxy::annotation_set_annoname_display_ctrl error... ciid = 7"), 1u);
  for (int32_t id : {kAs, kWb}) {
    EXPECT_EQ(s.proxy().annotation_set_annoname_display_ctrl(id, false), TC_OK) << id;
    EXPECT_EQ(s.Take().size(), 2u) << id;
  }
  // The owner window: the shared screen alone, answered the same way.
  static int window;
  // The refused call with id 1024 has reached the shared screen as well, hence two equal entries
  // in the list below. The whiteboard's id is accepted, but the whiteboard itself is not called.
  EXPECT_EQ(s.proxy().annotation_update_anno_owner_window(1024, &window), TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(s.proxy().annotation_update_anno_owner_window(kWb, &window), TC_OK);
  EXPECT_EQ(s.TakeOps(), (std::vector<std::string>{"2:SH_UpdateAnnoOwnerWnd", "2:SH_UpdateAnnoOwnerWnd"}));
  // The window attribute belongs to shared screens: 512 is an unknown id.
  EXPECT_EQ(s.proxy().annotation_set_annot_window_attribute(kWb, kUser, 1), TC_ERROR_NOT_AVAILABLE);
  EXPECT_TRUE(s.Take().empty());
}

TEST(ConfProxyAnnotRule, BeforeTheJoinOnlyTheSelectionStepsAndTheLineHitTestRun) {
  // Both components are loaded, so a refusal in this test can come only from the missing join and
  // not from the component rule.
  Served s(COM_FLAG_AS | COM_FLAG_WB, false);
  mc_testing::LogCapture log;
  static const TcPoint point = {1, 2};
  static uint32_t out[2];
  // The last row fixes the order of the tests: a rectangle hit test without a result list answers
  // TC_CONF_ERROR_NO_JOIN here, but TC_ERROR_NOT_AVAILABLE once joined. The join is therefore
  // looked at before the arguments.
  const struct Case {
    const char* name;
    Call call;
    uint32_t result;
  } cases[] = {
      {"select start", [](CConfProxy& p) { return p.annotation_select_start(kWb, kUser, 3, 4, &point); }, TC_OK},
      {"select update", [](CConfProxy& p) { return p.annotation_select_update(kAs, kUser, &point); }, TC_OK},
      {"select done",
       [](CConfProxy& p) { return p.annotation_select_done(kWb, kUser, &point, 1, 2, out, out + 1); }, TC_OK},
      {"line hit test",
       [](CConfProxy& p) { return p.annotation_hittest_line(kWb, kUser, 3, 4, &point, &point, 1, 2, out, out + 1); },
       TC_OK},
      {"create start", [](CConfProxy& p) { return p.annotation_create_start(kWb, kUser, 3, 4, 1, 2, &point); },
       TC_CONF_ERROR_NO_JOIN},
      {"owner names", [](CConfProxy& p) { return p.annotation_set_annoname_display_ctrl(kWb, true); },
       TC_CONF_ERROR_NO_JOIN},
      {"rectangle hit test with no result list",
       [](CConfProxy& p) { return p.annotation_hittest_rect(kWb, kUser, 3, 4, out, 1, 2, nullptr, nullptr); },
       TC_CONF_ERROR_NO_JOIN},
  };
  // An accepted call must reach exactly one component and a refused one none. For a refused call
  // the missing " in thread" line shows in addition that the refusal came in the caller's thread,
  // before a message was made.
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.call(s.proxy()), c.result) << c.name;
    EXPECT_EQ(s.Take().size(), c.result == TC_OK ? 1u : 0u) << c.name;
    if (c.result != TC_OK) {
      EXPECT_EQ(log.Count(" in thread"), 0u) << c.name << ": nothing posted";
    }
  }
}

// ---- points ------------------------------------------------------------------------------

TEST(ConfProxyAnnotPoints, ByValueToTheWhiteboardByAddressToTheScreenTheMessagesCopyWhenPosted) {
  Served s;
  const TcPoint point = {7, 8};
  uint64_t seen_address = 0;
  TcPoint seen = {0, 0};
  // The point is read while the component's call is still running, because a message's copy need
  // not outlive that call. The address is kept only for comparison and is not followed afterwards.
  s.components.on_call = [&](const ComponentCall& call) {
    if (call.op != "SH_CreateAnnotStart") return;
    seen_address = call.args[3];
    seen = *reinterpret_cast<const TcPoint*>(call.args[3]);
  };
  const Call to_screen = [&](CConfProxy& p) { return p.annotation_create_start(kAs, kUser, 3, 4, 1, 2, &point); };
  // This call on "MAIN" comes first, so calls[0] below belongs to it and calls[1] to the posted
  // one, whose user number is then checked.
  EXPECT_EQ(s.OnMain(to_screen), TC_OK);
  EXPECT_EQ(seen_address, Address(&point)) << "on MAIN the caller's point itself";
  EXPECT_EQ(to_screen(s.proxy()), TC_OK);
  EXPECT_NE(seen_address, Address(&point)) << "posted: the message's copy";
  EXPECT_EQ(seen.x, 7);
  EXPECT_EQ(seen.y, 8);
  const std::vector<ComponentCall> calls = s.Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args[0], kUser);

  EXPECT_EQ(s.proxy().annotation_create_start(kWb, kUser, 3, 4, 1, 2, &point), TC_OK);
  const std::vector<ComponentCall> wb_calls = s.Take();
  ASSERT_EQ(wb_calls.size(), 1u);
  EXPECT_EQ(wb_calls[0].args, (std::vector<uint64_t>{3, 4, 1, 2, Pair(7, 8)})) << "the whiteboard gets the value";
}

// ---- out-values --------------------------------------------------------------------------

TEST(ConfProxyAnnotOut, ACancelledCreationLeavesTheIdUnwritten) {
  Served s;
  // The components write their id even for a cancelled or failed creation, so an id still at 3
  // shows that the proxy held the value back. The pointer is argument 1 for the whiteboard and 2
  // for the shared screen, where the user number comes first. There is no null test here, so the
  // call without a wanted id also needs the proxy to supply storage of its own.
  s.components.on_call = [](const ComponentCall& call) {
    if (call.op == "CreateAnnotDone") *reinterpret_cast<uint32_t*>(call.args[1]) = 55;
    if (call.op == "SH_CreateAnnotDone") *reinterpret_cast<uint32_t*>(call.args[2]) = 66;
  };
  for (int32_t com : {kWb, kAs}) {
    const uint32_t made = com == kWb ? 55 : 66;
    uint32_t id = 3;
    EXPECT_EQ(s.proxy().annotation_create_done(com, kUser, true, &id), TC_OK) << com;
    EXPECT_EQ(id, 3u) << com << ": cancelled, though the component answered 0";
    EXPECT_EQ(s.OnMain([&](CConfProxy& p) { return p.annotation_create_done(com, kUser, true, &id); }), TC_OK);
    EXPECT_EQ(id, 3u) << com << ": cancelled, on MAIN";
    EXPECT_EQ(s.proxy().annotation_create_done(com, kUser, false, &id), TC_OK) << com;
    EXPECT_EQ(id, made) << com << ": done";
    EXPECT_EQ(s.proxy().annotation_create_done(com, kUser, false, nullptr), TC_OK) << com << ": no id wanted";
  }
  // The callback still writes 55, now together with a failing result. The error reaches the caller
  // as it is and the 55 does not.
  s.components.SetResult(IID_COMPONENT_WB, "CreateAnnotDone", 440000004);
  uint32_t id = 3;
  EXPECT_EQ(s.proxy().annotation_create_done(kWb, kUser, false, &id), 440000004u);
  EXPECT_EQ(id, 3u) << "a failed creation writes nothing";
}

TEST(ConfProxyAnnotOut, AHitTestWritesItsResultsOnlyWhenSomethingIsHit) {
  Served s;
  mc_testing::LogCapture log;
  static const TcPoint point = {1, 2};
  // Three different marks, so that a value written on a miss is noticed whichever variable it
  // lands in.
  uint32_t first = 0xAAAA, second = 0xBBBB, third = 0xCCCC;
  // The whiteboard answers the first result; nothing hit is 0.
  EXPECT_EQ(s.proxy().annotation_hittest(kWb, kUser, 3, 4, &point, 1, 2, &first, &second, &third),
            TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(first, 0xAAAAu);
  EXPECT_EQ(second, 0xBBBBu);
  EXPECT_EQ(third, 0xCCCCu);
  EXPECT_EQ(log.Count("error"), 0u) << "a miss is no error";

  // The whiteboard's hit test returns the first result instead of a status, so 9 here is the thing
  // that was hit and not an error code. The other two values come through pointers.
  s.components.SetResult(IID_COMPONENT_WB, "HitTest", 9);
  s.components.on_call = [](const ComponentCall& call) {
    if (call.op == "HitTest") {
      *reinterpret_cast<uint32_t*>(call.args[5]) = 8;
      // The third pointer is tested for null before it is used, while the second is written
      // unconditionally.
      if (call.args[6] != 0) *reinterpret_cast<uint32_t*>(call.args[6]) = 7;
    }
    if (call.op == "SH_HitTest") {  // second, third, first
      *reinterpret_cast<uint32_t*>(call.args[4]) = 18;
      *reinterpret_cast<uint32_t*>(call.args[5]) = 17;
      *reinterpret_cast<uint32_t*>(call.args[6]) = 19;
    }
  };
  EXPECT_EQ(s.proxy().annotation_hittest(kWb, kUser, 3, 4, &point, 1, 2, &first, &second, &third), TC_OK);
  EXPECT_EQ(first, 9u);
  EXPECT_EQ(second, 8u);
  EXPECT_EQ(third, 7u);
  // The shared screen returns a status and gives its values in another order: argument 4 is the
  // second (18), 5 the third (17) and 6 the first (19). The caller passes no third pointer, so its
  // variable keeps the 7 from the whiteboard's hit although the component wrote 17.
  EXPECT_EQ(s.proxy().annotation_hittest(kAs, kUser, 3, 4, &point, 1, 2, &first, &second, nullptr), TC_OK)
      << "a hit without the third pointer";
  EXPECT_EQ(first, 19u);
  EXPECT_EQ(second, 18u);
  EXPECT_EQ(third, 7u);
  // A failing screen share hits nothing, whatever it wrote.
  s.components.SetResult(IID_COMPONENT_AS, "SH_HitTest", 1203);
  EXPECT_EQ(s.proxy().annotation_hittest(kAs, kUser, 3, 4, &point, 1, 2, &first, &second, &third),
            TC_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(first, 19u);
  EXPECT_EQ(third, 7u);
}

TEST(ConfProxyAnnotOut, AFailingComponentsNewPageIdStillReachesTheCaller) {
  Served s;
  uint32_t made = 9;
  s.components.SetResult(IID_COMPONENT_WB, "CreateWhiteboardPage", 440001101);
  // made is captured by reference, so the later change to 0 takes effect without setting the
  // callback again.
  s.components.on_call = [&made](const ComponentCall& call) {
    if (call.op == "CreateWhiteboardPage") *reinterpret_cast<uint32_t*>(call.args[1]) = made;
  };
  uint32_t page = 0;
  // Unlike a finished creation, a new page passes its id on together with the error: the caller
  // gets 440001101 and page 9. What decides is the id itself, as the last case shows, where a made
  // of 0 leaves the caller's 5 alone.
  EXPECT_EQ(s.proxy().annotation_new_page(kWb, kUser, 3, 640, 480, &page), 440001101u);
  EXPECT_EQ(page, 9u);
  page = 0;
  EXPECT_EQ(s.OnMain([&](CConfProxy& p) { return p.annotation_new_page(kWb, kUser, 3, 640, 480, &page); }),
            440001101u);
  EXPECT_EQ(page, 9u) << "on MAIN";
  made = 0;
  page = 5;
  EXPECT_EQ(s.proxy().annotation_new_page(kWb, kUser, 3, 640, 480, &page), 440001101u);
  EXPECT_EQ(page, 5u) << "no page made, nothing written";
  // Three calls were recorded, so a failing result did not keep any of them from the component.
  // Argument 1 is the address for the new id and is left out of the checks.
  const std::vector<ComponentCall> calls = s.Take();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args[0], 3u);
  EXPECT_EQ(calls[0].args[2], 640u);
  EXPECT_EQ(calls[0].args[3], 480u);
}

TEST(ConfProxyAnnotOut, TheWhiteboardHasNoCurrentPageIdToGive) {
  Served s;
  uint32_t page = 5;
  // The refusal comes from the proxy: the list of operations taken below holds the shared screen's
  // call alone.
  EXPECT_EQ(s.proxy().annotation_get_current_page_id(kWb, kUser, 3, &page), TC_ERROR_NOT_OFFERED_HERE);
  s.components.on_call = [](const ComponentCall& call) {
    if (call.op == "SH_GetCurrentPageId") *reinterpret_cast<uint32_t*>(call.args[2]) = 12;
  };
  EXPECT_EQ(s.proxy().annotation_get_current_page_id(kAs, kUser, 3, &page), TC_OK);
  EXPECT_EQ(page, 12u);
  EXPECT_EQ(s.TakeOps(), std::vector<std::string>{"2:SH_GetCurrentPageId"});
  EXPECT_EQ(s.OnMain([&](CConfProxy& p) { return p.annotation_get_current_page_id(kWb, kUser, 3, &page); }),
            TC_ERROR_NOT_OFFERED_HERE);

  // With the whiteboard not loaded the answer changes from TC_ERROR_NOT_OFFERED_HERE to
  // TC_ERROR_NOT_AVAILABLE, so the component rule is applied before the proxy says that the
  // operation is not offered.
  Served no_wb(COM_FLAG_AS);
  EXPECT_EQ(no_wb.proxy().annotation_get_current_page_id(kWb, kUser, 3, &page), TC_ERROR_NOT_AVAILABLE);
}

TEST(ConfProxyAnnotOut, YesNoAnswersAndTextIdsComeBackThroughTheMessage) {
  Served s;
  s.components.on_call = [](const ComponentCall& call) {
    if (call.op == "IsExistAnnoDets") *reinterpret_cast<bool*>(call.args[0]) = true;
    if (call.op == "AnnotTextCreate") *reinterpret_cast<uint32_t*>(call.args[3]) = 31;
  };
  // The component fails and still sets the flag. The caller must see the flag but not the
  // 440001113, so for this question the result carries no news of a failing component.
  s.components.SetResult(IID_COMPONENT_WB, "IsExistAnnoDets", 440001113);
  bool exists = false;
  EXPECT_EQ(s.proxy().annotation_is_exist_anno_dets(kWb, kUser, &exists), TC_OK) << "0 whatever the component says";
  EXPECT_TRUE(exists);
  // A zeroed block of 512 bytes, used both as the text record and as the owner-name record, so
  // that copying either reads only this block.
  static uint64_t text[64];
  uint32_t id = 0;
  EXPECT_EQ(s.proxy().annotation_text_create(kWb, kUser, 3, 4, text, &id), TC_OK);
  EXPECT_EQ(id, 31u);
  s.components.SetResult(IID_COMPONENT_WB, "AddAnnotNameDisplay", 440000004);
  EXPECT_EQ(s.proxy().annotation_add_annot_name(kWb, text), TC_OK) << "0 whatever the component says";
}

// ---- argument tests ----------------------------------------------------------------------

TEST(ConfProxyAnnotArgs, RefusedArgumentsPostNothingAndWriteNothing) {
  Served s;
  mc_testing::LogCapture log;
  static const TcPoint point = {1, 2};
  static uint32_t ids[1] = {5};
  static uint32_t rect[4];
  // Passed as the new page's id and set to a value no page was given, so the check at the end
  // shows that none of the refused calls wrote to it.
  static uint32_t page = 77;
  const struct Case {
    const char* name;
    Call call;
    uint32_t result;
  } cases[] = {
      {"rectangle hit test without a result list",
       [](CConfProxy& p) { return p.annotation_hittest_rect(kWb, kUser, 3, 4, rect, 1, 2, nullptr, rect); },
       TC_ERROR_NOT_AVAILABLE},
      {"line hit test without a result list",
       [](CConfProxy& p) { return p.annotation_hittest_line(kAs, kUser, 3, 4, &point, &point, 1, 2, nullptr, rect); },
       TC_ERROR_NOT_AVAILABLE},
      {"edit without ids",
       [](CConfProxy& p) { return p.annotation_edit_start(kWb, kUser, 3, 4, nullptr, 1, 0, 0, &point); },
       TC_ERROR_NOT_AVAILABLE},
      {"edit with count 0", [](CConfProxy& p) { return p.annotation_edit_start(kAs, kUser, 3, 4, ids, 0, 0, 0, &point); },
       TC_ERROR_NOT_AVAILABLE},
      {"new page of width 0", [](CConfProxy& p) { return p.annotation_new_page(kWb, kUser, 3, 0, 480, &page); },
       TC_ERROR_INVALID_PARAM},
      {"new page of height -1", [](CConfProxy& p) { return p.annotation_new_page(kAs, kUser, 3, 640, -1, &page); },
       TC_ERROR_INVALID_PARAM},
      {"new page without an id", [](CConfProxy& p) { return p.annotation_new_page(kWb, kUser, 3, 640, 480, nullptr); },
       TC_ERROR_INVALID_PARAM},
      {"delete page 0", [](CConfProxy& p) { return p.annotation_delete_page(kWb, kUser, 3, 0); },
       TC_ERROR_INVALID_PARAM},
      {"current page without an id",
       [](CConfProxy& p) { return p.annotation_get_current_page_id(kAs, kUser, 3, nullptr); }, TC_ERROR_INVALID_PARAM},
      // The argument tests come before the component rule too.
      {"new page of width 0 on component 7", [](CConfProxy& p) { return p.annotation_new_page(7, kUser, 3, 0, 1, &page); },
       TC_ERROR_INVALID_PARAM},
  };
  // The log is not cleared between the two calls, so the final count of "error" covers the posted
  // way and the one on "MAIN" together. The " in thread" count has to be taken before the second
  // call, as it speaks only of the posting.
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.call(s.proxy()), c.result) << c.name << ", from another thread";
    EXPECT_EQ(log.Count(" in thread"), 0u) << c.name << ": nothing posted";
    EXPECT_EQ(s.OnMain(c.call), c.result) << c.name << ", on MAIN";
    EXPECT_EQ(log.Count("error"), 0u) << c.name << ": refused without a line";
  }
  EXPECT_TRUE(s.Take().empty());
  EXPECT_EQ(page, 77u);
}

// ---- no memory for the message ----------------------------------------------------------

TEST(ConfProxyAnnotNoMemory, TheDisplayAndQuestionCallsHaveTheirOwnCode) {
  // The test depends on making operator new fail, which cannot be done where a sanitizer supplies
  // its own, so it is skipped there instead of failing.
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "the sanitizer owns operator new here";
  Served s;
  mc_testing::LogCapture log;
  static uint64_t record[64];
  static uint32_t out;
  static bool exists;
  // The first five rows expect TC_ERROR_ANNOT_NO_MEMORY and the others TC_ERROR_INIT_FAILED. Both
  // kinds stand in one table because the circumstances are the same and only the code differs by
  // operation.
  const struct Case {
    const char* name;
    Call call;
    uint32_t result;
  } cases[] = {
      {"owner names", [](CConfProxy& p) { return p.annotation_set_annoname_display_ctrl(kWb, true); },
       TC_ERROR_ANNOT_NO_MEMORY},
      {"existence", [](CConfProxy& p) { return p.annotation_is_exist_anno_dets(kAs, kUser, &exists); },
       TC_ERROR_ANNOT_NO_MEMORY},
      {"owner window", [](CConfProxy& p) { return p.annotation_update_anno_owner_window(kAs, record); },
       TC_ERROR_ANNOT_NO_MEMORY},
      {"owner name record", [](CConfProxy& p) { return p.annotation_add_annot_name(kWb, record); },
       TC_ERROR_ANNOT_NO_MEMORY},
      {"window attribute", [](CConfProxy& p) { return p.annotation_set_annot_window_attribute(kAs, kUser, 1); },
       TC_ERROR_ANNOT_NO_MEMORY},
      {"clear", [](CConfProxy& p) { return p.annotation_clear(kWb, kUser, 1, 2); }, TC_ERROR_INIT_FAILED},
      {"page", [](CConfProxy& p) { return p.annotation_new_page(kWb, kUser, 1, 2, 3, &out); }, TC_ERROR_INIT_FAILED},
      {"whiteboard document", [](CConfProxy& p) { return p.wb_new_doc(&out); }, TC_ERROR_INIT_FAILED},
      {"whiteboard query", [](CConfProxy& p) { return p.wb_get_doc_count(&out); }, TC_ERROR_INIT_FAILED},
      {"annotation message", [](CConfProxy& p) { return p.annot_msg_process(kUser, 1, record, 4); },
       TC_ERROR_INIT_FAILED},
  };
  for (const Case& c : cases) {
    log.Clear();
    out = 9;
    uint32_t result = 0;
    {
      // The scope encloses the call alone, so the log is read and the expectations are evaluated
      // after allocation works again.
      rtc_testing::NothrowFailScope no_memory;
      result = c.call(s.proxy());
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(log.Count("pmsg is null"), 1u) << c.name;
    EXPECT_EQ(out, 9u) << c.name << ": nothing written";
  }
  // This call returns a pointer and so has no error code to compare, which keeps it out of the
  // table. It also treats its out-values differently: width and height are set to 0 on failure,
  // where the rows above leave out at 9.
  int32_t width = 5, height = 6;
  {
    rtc_testing::NothrowFailScope no_memory;
    EXPECT_EQ(s.proxy().wb_get_surfacebmp(&width, &height), nullptr);
  }
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(s.Take().empty()) << "nothing reached a component";
}

// ---- the stroke update's short wait ------------------------------------------------------

TEST(ConfProxyAnnotWait, AStrokePointMainDoesNotStartWithin300MsIsNeverApplied) {
  Served s;
  static const TcPoint point = {4, 5};
  // entered tells the test that "MAIN" is inside the blocking function, and release lets it go
  // again. If the point were posted before entered, "MAIN" could still serve it in time and the
  // timeout would not occur.
  rtc_testing::Latch entered(1);
  rtc_testing::Latch release(1);
  // "MAIN" is kept busy until the point's wait is over.
  std::thread busy([&] {
    s.main.Run([&](CConfProxy&) {
      entered.CountDown();
      release.Wait(rtc_testing::kPatienceMs);
    });
  });
  ASSERT_TRUE(entered.Wait(rtc_testing::kPatienceMs));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.proxy().annotation_create_update(kWb, kUser, &point), TC_ERROR_TIMEOUT);
  const auto waited = std::chrono::steady_clock::now() - start;
  // A generous bound that still tells the short wait from the 10 s one.
  EXPECT_LT(waited, std::chrono::milliseconds(5000));
  // Released only after the timeout has been returned, so that "MAIN" meets the message for the
  // first time when its caller has already given up.
  release.CountDown();
  busy.join();
  // One pass later the late message has been taken from the queue unrun.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return s.proxy().QueuedCount() == 0; }));
  s.Take();
  EXPECT_EQ(s.proxy().annotation_create_update(kWb, kUser, &point), TC_OK) << "the next point is applied";
  EXPECT_EQ(s.TakeOps(), std::vector<std::string>{"512:CreateAnnotUpdateData"}) << "only the next point";
}

}  // namespace conf_proxy_annot_test

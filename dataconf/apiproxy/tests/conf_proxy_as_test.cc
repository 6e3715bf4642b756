// The proxy's screen-share side against a recording component: what the
// joined test refuses before anything is posted, that a call from another
// thread reaches the component with the same arguments and answers what the
// same call on "MAIN" answers, the operations that decide before posting,
// the share parameters the proxy keeps, the operations that run on the
// calling thread, the heartbeat, and the logic's reports that reach the
// application.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_init_record.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/kept_log_capture.h"
#include "dataconf/apiproxy/testing/posted_args.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/apiproxy/testing/sink_recorder.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace conf_proxy_as_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeLogicScript;
using dc_testing::SinkRecorder;
using dc_testing::SinkSeen;

// Serves both as the conference id in the record and as the handle the served proxy is built with,
// which is why the heartbeat message is expected to carry 77.
constexpr uint32_t kConfId = 77;

// Everything but the id is zero, so the annotation switches start as off. The parameter tests rely
// on this when they set switch 50 and expect the kept value to become 1.
WujConfInfo MakeInfo() {
  WujConfInfo info;
  std::memset(&info, 0, sizeof(info));
  info.conf_id = kConfId;
  return info;
}

// Turns a pointer into the 64-bit form in which the component fake records its arguments, so that
// addresses and plain numbers can share one expected list.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// The share parameter record.
struct ParamRecord {
  // The test passes the address of this record to as_setparam, so the order and width of the
  // fields matter. The proxy takes it apart: id 7, length 4 and a data address reach the component
  // as the arguments 7, address, 4.
  uint32_t id;
  uint32_t length;
  void* data;
};

// A proxy served by its own "MAIN" thread, with the screen-share component
// loaded unless asked otherwise and joined unless asked otherwise. The
// component's calls are read on "MAIN".
struct Served {
  // Loading and joining are separate choices because the proxy tests them separately; tests use
  // all four combinations. The setup runs against the proxy before the test sees it, and clears
  // the component's calls at the end so that only the test's own steps are counted.
  explicit Served(bool load = true, bool join = true)
      : as(&components), main(kConfId, [this, load, join](CConfProxy& proxy) {
          script.components[IID_COMPONENT_AS] = as.base();
          const WujConfInfo info = MakeInfo();
          proxy.InitConfProxyMulti(&SinkRecorder::Callback, &info, 0);
          if (load) proxy.LoadComponents(COM_FLAG_AS);
          if (join) {
            ConfSessionRecord session;
            std::memset(&session, 0, sizeof(session));
            session.channel_id = 4;
            proxy.Conf_Init_Session(&session);
          }
          components.calls.clear();
        }) {
    SinkRecorder::Clear();
  }
  CConfProxy& proxy() { return main.proxy(); }
  std::vector<ComponentCall> Calls() {
    std::vector<ComponentCall> calls;
    main.Run([&](CConfProxy&) { calls = components.calls; });
    return calls;
  }
  // Swaps the recorded calls with an empty list, so the next reading starts fresh, whereas Calls
  // copies and leaves them in place. The exchange is done on "MAIN", where posted calls are also
  // recorded, so the two can't overlap.
  std::vector<ComponentCall> Take() {
    std::vector<ComponentCall> calls;
    main.Run([&](CConfProxy&) { calls.swap(components.calls); });
    return calls;
  }
  int Count(const std::string& op) {
    int count = 0;
    main.Run([&](CConfProxy&) { count = components.Count(IID_COMPONENT_AS, op); });
    return count;
  }
  std::thread::id MainId() {
    std::thread::id id;
    main.Run([&](CConfProxy&) { id = std::this_thread::get_id(); });
    return id;
  }
  // Runs the call on "MAIN" and brings its answer back. The result is a local captured by
  // reference, which works because Run does not return before the function has finished.
  uint32_t OnMain(const std::function<uint32_t(CConfProxy&)>& call) {
    uint32_t result = 0;
    main.Run([&](CConfProxy& proxy) { result = call(proxy); });
    return result;
  }

  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  // Last in the struct for two reasons: its setup function uses the three members above, and it is
  // destroyed first, so the proxy goes while the fakes are still there.
  dc_testing::ProxyMainThread main;
};

// Keeps the conference mode of the process-wide record for one test.
class ConfModeScope {
 public:
  // Saves a full copy of the process-wide record before changing one field, so every other setting
  // stays as it was while the scope lives.
  explicit ConfModeScope(uint8_t mode) : m_saved(*conf_init_record()) {
    ConfLogicInitRecord record = m_saved;
    record.conf_mode = mode;
    conf_set_init_record(&record);
  }
  // Puts the whole saved record back, also when a failed ASSERT leaves the test early. Without
  // this the mode would leak into later tests of the same process.
  ~ConfModeScope() { conf_set_init_record(&m_saved); }

 private:
  ConfLogicInitRecord m_saved;
};

// ---- the joined test ------------------------------------------------------------------

TEST(ConfProxyAsJoin, BeforeTheJoinOnlyTheUngatedOperationsReachTheComponent) {
  // The component is loaded but there is no session, so a refusal can only come from the joined
  // test and not from a missing component.
  Served s(true, false);
  mc_testing::LogCapture log;
  // Static so that the lambdas below can use its address without capturing it. The address only
  // stands in for a window handle; nothing is read from it.
  static int window;
  // The arguments show which test comes first. A null record and a transparent-window flag of 2
  // would be refused for other reasons after the join, yet here the answer is the no-join code, so
  // the joined test is ahead of them.
  const struct Case {
    const char* name;
    std::function<uint32_t(CConfProxy&)> call;
    uint32_t result;
    const char* op;  // null: the component is not called
  } cases[] = {
      {"start share", [](CConfProxy& p) { return p.as_start_share(); }, TC_CONF_ERROR_NO_JOIN, nullptr},
      {"prepare share", [](CConfProxy& p) { return p.as_prepare_share(nullptr); }, TC_CONF_ERROR_NO_JOIN, nullptr},
      {"attach", [](CConfProxy& p) { return p.as_attach(5, 5, &window, 0); }, TC_CONF_ERROR_NO_JOIN, nullptr},
      {"transparent window, flag 2", [](CConfProxy& p) { return p.as_settransparentwindow(&window, 2); },
       TC_CONF_ERROR_NO_JOIN, nullptr},
      {"screen data", [](CConfProxy& p) { return p.as_getscreendata(&window); }, TC_CONF_ERROR_NO_JOIN, nullptr},
      {"parameter read", [](CConfProxy& p) { return p.as_getparam(nullptr); }, TC_CONF_ERROR_NO_JOIN, nullptr},
      {"stop", [](CConfProxy& p) { return p.as_stop(); }, TC_OK, "SH_Stop"},
      {"stop receiving", [](CConfProxy& p) { return p.as_stop_recv(3, false); }, TC_OK, "SH_Stop_Recv"},
      {"CPU detection", [](CConfProxy& p) { return p.as_setcpudetectresult(1); }, TC_OK, "SH_SetCpuDetectResult"},
      {"H.265", [](CConfProxy& p) { return p.as_reset_to_h265(); }, TC_OK, "SH_ResetToH265"},
      {"page refresh", [](CConfProxy& p) { return p.as_view_update_pagede(); }, TC_OK, "SH_ViewUpdatePageDe"},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.call(s.proxy()), c.result) << c.name << ", from another thread";
    const std::vector<ComponentCall> calls = s.Take();
    if (c.op == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.name;
      // A posted call leaves a line containing ", in thread", so its absence shows that the
      // refusal was made on the calling thread, before any message was queued.
      EXPECT_EQ(log.Count(", in thread"), 0u) << c.name << ": nothing may be posted";
    } else {
      ASSERT_EQ(calls.size(), 1u) << c.name;
      EXPECT_EQ(calls[0].op, c.op) << c.name;
    }
    EXPECT_EQ(s.OnMain(c.call), c.result) << c.name << ", on MAIN";
    // An operation that is not gated has just reached the component a second time. Its call is
    // thrown away so that the next case again expects exactly one.
    s.Take();
  }
}

// ---- posting -------------------------------------------------------------------------

TEST(ConfProxyAsPost, ACallFromAnotherThreadReachesTheComponentAsOnMain) {
  Served s;
  // Zeroed and as large as any record the proxy copies; windows are
  // handles, which travel as they are.
  static uint64_t record[64];
  static uint64_t window[1];
  static ParamRecord param{7, 4, record};
  // One row is run twice, from the test's thread and on "MAIN", with an expected answer for each.
  // They differ for the window state and the transparent window, where a completed post answers 0
  // but the direct call returns the component's 1201. Operations with no result of their own give
  // the same fixed answer both ways.
  const struct Row {
    const char* name;
    std::function<uint32_t(CConfProxy&)> call;
    const char* op;
    std::vector<uint64_t> args;
    uint32_t off_main;  // the answer from another thread
    uint32_t on_main;
  } rows[] = {
      {"prepare", [](CConfProxy& p) { return p.as_prepare_share(record); }, "SH_Prepare_Share", {Address(record)}, 1201,
       1201},
      {"start", [](CConfProxy& p) { return p.as_start_share(); }, "SH_Start_Share", {}, 1201, 1201},
      {"receive", [](CConfProxy& p) { return p.as_recv_start(record); }, "SH_Recv_Start", {Address(record)}, 1201,
       1201},
      {"stop", [](CConfProxy& p) { return p.as_stop(); }, "SH_Stop", {}, 1201, 1201},
      {"stop receiving", [](CConfProxy& p) { return p.as_stop_recv(9, true); }, "SH_Stop_Recv", {9, 1}, 1201, 1201},
      {"sharing type", [](CConfProxy& p) { return p.as_setsharetype(3); }, "SH_SetSharingType", {3}, 1201, 1201},
      {"window state: a completed post answers 0", [](CConfProxy& p) { return p.as_setannowndstate(true); },
       "SH_SetAnnoWndState", {1}, 0, 1201},
      {"window message", [](CConfProxy& p) { return p.as_inputwndmsg(record); }, "SH_InputWindowMsg",
       {Address(record)}, 1201, 1201},
      {"flush", [](CConfProxy& p) { return p.as_flushscreendata(0x123456789ull); }, "SH_FlushScreenData",
       {0x123456789ull}, 1201, 1201},
      {"display information", [](CConfProxy& p) { return p.as_getdisplayinfo(2, record); }, "SH_GetDisplayInfo",
       {2, Address(record)}, 1201, 1201},
      {"sharing display", [](CConfProxy& p) { return p.as_setsharingdisplayindex(3); }, "SH_SetSharingDisplayIndex",
       {3}, 1201, 1201},
      {"attach", [](CConfProxy& p) { return p.as_attach(21, 5, window, 2); }, "SH_Attach", {21, 5, Address(window), 2},
       1201, 1201},
      {"detach", [](CConfProxy& p) { return p.as_detach(21, 4, true); }, "SH_Detach", {21, 4, 1}, 1201, 1201},
      {"transparent window: a completed post answers 0", [](CConfProxy& p) { return p.as_settransparentwindow(window, 1); },
       "SH_SetTransparentWindow", {Address(window), 1}, 0, 1201},
      {"sharing application", [](CConfProxy& p) { return p.as_setsharingapp(window, 4); }, "SH_SetSharingApp",
       {Address(window), 4}, 1201, 1201},
      {"remote control", [](CConfProxy& p) { return p.as_set_remote_control_privilege(11, 12, 4); },
       "SH_SetUserRmoteControlPrivilege", {11, 12, 4}, 1201, 1201},
      {"background colour", [](CConfProxy& p) { p.as_set_bgcolor(5, 0x123456u); return 0u; }, "SH_SetBgColor",
       {5, 0x123456u}, 0, 0},
      {"CPU detection", [](CConfProxy& p) { return p.as_setcpudetectresult(2); }, "SH_SetCpuDetectResult", {2}, 1201,
       1201},
      {"resolution", [](CConfProxy& p) { p.as_resolution_changed(1920, 1080, 32); return 0u; },
       "SH_Resolution_changed", {1920, 1080, 32}, 0, 0},
      {"cursor: no result of its own", [](CConfProxy& p) { return p.as_update_mouse_info(640, 360, 1280, 720, 6); },
       "SH_OnMouseInfoUpdate", {640, 360, 1280, 720, 6}, 0, 0},
      {"end annotation", [](CConfProxy& p) { return p.as_endannotation(8, true); }, "SH_EndAnno", {8, 1}, 1201, 1201},
      {"resources", [](CConfProxy& p) { return p.as_initresources(record, 3); }, "SH_InitResources",
       {Address(record), 3}, 1201, 1201},
      {"custom annotations", [](CConfProxy& p) { return p.as_regcustomerannot(record, 2); }, "SH_RegCustomerAnnot",
       {Address(record), 2}, 1201, 1201},
      {"begin annotation", [](CConfProxy& p) { return p.as_beginAnnotation(record); }, "SH_BeginAnno",
       {Address(record)}, 1201, 1201},
      {"annotation resources", [](CConfProxy& p) { return p.as_cleanannoresource(); }, "SH_CleanAnnoResource", {},
       1201, 1201},
      {"page refresh", [](CConfProxy& p) { return p.as_view_update_pagede(); }, "SH_ViewUpdatePageDe", {}, 1201, 1201},
      {"H.265", [](CConfProxy& p) { return p.as_reset_to_h265(); }, "SH_ResetToH265", {}, 1201, 1201},
      {"media message: no result of its own", [](CConfProxy& p) { return p.as_message_callback_fun(true, 77, 101, record); },
       "QELMediaMessageFun", {1, 77, 101, Address(record)}, TC_ERROR_INIT_FAILED, TC_ERROR_INIT_FAILED},
      {"parameter", [](CConfProxy& p) { return p.as_setparam(&param); }, "SH_SetProp", {7, Address(record), 4}, 1201,
       1201},
      {"screen data", [](CConfProxy& p) { return p.as_getscreendata(record); }, "SH_GetScreenData", {Address(record)},
       1201, 1201},
  };
  // Gives every operation in the table the result 1201, a value that is neither 0 nor one of the
  // fixed answers. Seeing it at the caller shows that the component's own result travelled back.
  for (const Row& row : rows) s.components.SetResult(IID_COMPONENT_AS, row.op, 1201);
  for (const Row& row : rows) {
    EXPECT_EQ(row.call(s.proxy()), row.off_main) << row.name << ", from another thread";
    std::vector<ComponentCall> calls = s.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name << ", from another thread";
    EXPECT_EQ(calls[0].op, row.op) << row.name;
    // Off "MAIN" an argument equal to the address of the shared record may arrive as the address
    // of a copy, so that address is named as an exception. Numbers and window handles have to
    // match exactly. On "MAIN", checked below, no copy is made and all arguments must be equal.
    dc_testing::ExpectPostedArgs(calls[0].args, row.args, {Address(record)}, row.name);
    EXPECT_EQ(s.OnMain(row.call), row.on_main) << row.name << ", on MAIN";
    calls = s.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name << ", on MAIN";
    EXPECT_EQ(calls[0].args, row.args) << row.name << ": the arguments on MAIN";
  }
}

TEST(ConfProxyAsPost, OutValuesComeBackToTheCallerAndCamerasTravelAsCopies) {
  Served s;
  std::string camera_seen;
  // Plays the component: it runs during the call on "MAIN" and writes its answers through the
  // addresses it is given. The wanted camera name is copied out at once, because the buffer
  // belongs to the message and may be gone when the call is over.
  s.components.on_call = [&](const ComponentCall& call) {
    if (call.op == "SH_GetDisplayCount") *reinterpret_cast<uint32_t*>(call.args[0]) = 3;
    if (call.op == "SH_GetSharingCamera") std::strcpy(reinterpret_cast<char*>(call.args[0]), "front camera");
    if (call.op == "SH_SetSharingCamera") camera_seen = reinterpret_cast<const char*>(call.args[0]);
  };
  uint32_t count = 0;
  EXPECT_EQ(s.proxy().as_getdisplaycount(&count), TC_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(s.proxy().as_getdisplaycount(nullptr), TC_ERROR_INIT_FAILED) << "no count, nothing posted";

  char camera[1280] = {};
  EXPECT_EQ(s.proxy().as_getsharingcamera(camera), TC_OK);
  EXPECT_STREQ(camera, "front camera");
  EXPECT_EQ(s.proxy().as_getsharingcamera(nullptr), TC_ERROR_INIT_FAILED);

  char wanted[1280] = {};
  std::strcpy(wanted, "back camera");
  EXPECT_EQ(s.proxy().as_setsharingcamera(wanted), TC_OK);
  const std::vector<ComponentCall> calls = s.Take();
  // Exactly three: the count, the camera read and the camera write, in that order. This is also
  // why index 2 below is the write.
  ASSERT_EQ(calls.size(), 3u) << "the two refused calls never reached the component";
  EXPECT_EQ(camera_seen, "back camera");
  // The name the component saw was right although its address was not the caller's, so the text
  // was carried in the message and not by pointer.
  EXPECT_NE(calls[2].args[0], Address(wanted)) << "the component got the message's copy";
}

TEST(ConfProxyAsPost, AttachAndDetachRefuseChannelsOnMainWithoutTheComponent) {
  Served s;
  static int window;
  // The two operations accept different channels: 6 is valid for attaching but not for detaching,
  // and 2 is refused for attaching. Each is tried with one accepted and one refused channel.
  const struct Case {
    const char* name;
    std::function<uint32_t(CConfProxy&)> call;
    uint32_t result;
  } cases[] = {
      {"attach on channel 2", [](CConfProxy& p) { return p.as_attach(5, 2, &window, 0); }, TC_AS_ERROR_INVALID_CHANNEL},
      {"attach on channel 6", [](CConfProxy& p) { return p.as_attach(5, 6, &window, 0); }, TC_OK},
      {"detach on channel 6", [](CConfProxy& p) { return p.as_detach(5, 6, false); }, TC_AS_ERROR_INVALID_CHANNEL},
      {"detach on channel 1", [](CConfProxy& p) { return p.as_detach(5, 1, false); }, TC_OK},
  };
  mc_testing::LogCapture log;
  for (const Case& c : cases) {
    const bool refused = c.result == TC_AS_ERROR_INVALID_CHANNEL;
    log.Clear();
    EXPECT_EQ(c.call(s.proxy()), c.result) << c.name << ", from another thread";
    // Even a refused channel is posted, unlike a call before the join. The caller gets the refusal
    // as the answer of the post.
    EXPECT_EQ(log.Count(", in thread"), 1u) << c.name << " is posted: the channel is tested on MAIN";
    EXPECT_EQ(s.Take().size(), refused ? 0u : 1u) << c.name;
    EXPECT_EQ(s.OnMain(c.call), c.result) << c.name << ", on MAIN";
    EXPECT_EQ(s.Take().size(), refused ? 0u : 1u) << c.name;
    // The log is cleared once per case, so a refused channel leaves two lines: one from the posted
    // call and one from the direct call on "MAIN".
    EXPECT_EQ(log.Count("... Invalid channel type:"), refused ? 2u : 0u) << c.name;
  }
}

TEST(ConfProxyAsPost, ATransparentWindowFlagAboveOneIsRefusedOnlyOffMain) {
  Served s;
  static int window;
  mc_testing::LogCapture log;
  // The same flag gives two results. From another thread it is turned down before posting, with a
  // code of its own; on "MAIN" it goes straight to the component as 2. A change to the check must
  // keep in mind that only one path has it.
  EXPECT_EQ(s.proxy().as_settransparentwindow(&window, 2), TC_ERROR_NOT_OFFERED_HERE);
  EXPECT_EQ(log.Count(", in thread"), 0u);
  EXPECT_TRUE(s.Take().empty());
  EXPECT_EQ(s.OnMain([](CConfProxy& p) { return p.as_settransparentwindow(&window, 2); }), TC_OK);
  const std::vector<ComponentCall> calls = s.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{Address(&window), 2})) << "MAIN passes the flag unchecked";
}

TEST(ConfProxyAsPost, WithoutTheComponentEachOperationAnswersItsOwnCode) {
  // Joined but without the component, so every case gets past the joined test and shows what the
  // operation itself answers when there is nobody to call.
  Served s(false);
  // The codes are not uniform and callers can see the difference: the page refresh answers with
  // the null-pointer code where most others report a failed initialisation. The application list
  // and the reserved call have fixed answers.
  const struct Case {
    const char* name;
    std::function<uint32_t(CConfProxy&)> call;
    uint32_t result;
  } cases[] = {
      {"start share", [](CConfProxy& p) { return p.as_start_share(); }, TC_ERROR_INIT_FAILED},
      {"page refresh", [](CConfProxy& p) { return p.as_view_update_pagede(); }, TC_ERROR_NULL_POINTER},
      {"H.265", [](CConfProxy& p) { return p.as_reset_to_h265(); }, TC_ERROR_INIT_FAILED},
      {"cursor", [](CConfProxy& p) { return p.as_update_mouse_info(1, 2, 3, 4, 0); }, TC_ERROR_INIT_FAILED},
      {"remote control", [](CConfProxy& p) { return p.as_set_remote_control_privilege(1, 2, 0); }, TC_ERROR_INIT_FAILED},
      {"application list", [](CConfProxy& p) { return p.as_getapplist(nullptr, nullptr); }, TC_ERROR_NOT_OFFERED},
      {"reserved", [](CConfProxy& p) { return p.as_reserved(nullptr); }, TC_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(s.proxy()), c.result) << c.name << ", from another thread";
    EXPECT_EQ(s.OnMain(c.call), c.result) << c.name << ", on MAIN";
  }
}

TEST(ConfProxyAsPost, RemoteControlOfUserZeroLeavesTheComponentAlone) {
  Served s;
  // The user 0 is tried first in one position and then in the other, since either one alone must
  // stop the call.
  EXPECT_EQ(s.proxy().as_set_remote_control_privilege(0, 12, 1), TC_ERROR_INIT_FAILED);
  EXPECT_EQ(s.proxy().as_set_remote_control_privilege(11, 0, 1), TC_ERROR_INIT_FAILED);
  EXPECT_TRUE(s.Take().empty());
}

// ---- share parameters ----------------------------------------------------------------

TEST(ConfProxyAsParam, ParametersThirtyThreeFiftyAndFiftyFiveAreKeptByTheProxy) {
  // Two joined proxies, each with its own thread and logic script. The pair shows side by side
  // what the proxy does itself and what needs the component.
  Served with;
  Served without(false);
  uint32_t four = 1;
  uint8_t three[3] = {1, 0, 0};
  ConfAsDataCapInfo caps;
  // Six distinct values, so a shifted copy would be noticed. The second one, 101, is the value
  // expected at the logic as the bit rate.
  for (uint32_t i = 0; i < 6; ++i) caps.values[i] = 100 + i;

  // 50: exactly four bytes; anything else leaves the switch alone.
  ParamRecord short_bg{50, 3, three};
  EXPECT_EQ(with.proxy().as_setparam(&short_bg), TC_ERROR_INVALID_PARAM);
  ParamRecord no_bg{50, 4, nullptr};
  EXPECT_EQ(with.proxy().as_setparam(&no_bg), TC_ERROR_INVALID_PARAM);
  ParamRecord bg{50, 4, &four};
  EXPECT_EQ(with.proxy().as_setparam(&bg), TC_OK);
  uint32_t kept_bg = 0;
  // The kept switch is read on "MAIN", the thread that wrote it when the parameter was handled, so
  // the test does not read it while it might be changing.
  with.main.Run([&](CConfProxy& p) { kept_bg = p.conf_info().anno_dynamic_bg; });
  EXPECT_EQ(kept_bg, 1u);
  std::vector<ComponentCall> calls = with.Take();
  // Three parameters 50 were given, of 3 bytes, without data and of 4 bytes. The list was not
  // emptied in between, so a single call means the first two stopped at the length and pointer
  // checks.
  ASSERT_EQ(calls.size(), 1u) << "only the valid value reaches the component";
  dc_testing::ExpectPostedArgs(calls[0].args, {50, Address(&four), 4}, {Address(&four)}, "switch 50");

  // 55: a value behind the pointer is needed before it is read.
  ParamRecord no_name{55, 4, nullptr};
  EXPECT_EQ(with.proxy().as_setparam(&no_name), TC_ERROR_INVALID_PARAM);
  ParamRecord short_name{55, 2, &four};
  EXPECT_EQ(with.proxy().as_setparam(&short_name), TC_ERROR_INVALID_PARAM);
  EXPECT_TRUE(with.Take().empty());
  ParamRecord name{55, 4, &four};
  EXPECT_EQ(with.proxy().as_setparam(&name), TC_OK);
  calls = with.Take();
  // Parameter 55 causes two component calls where 50 causes one: first the name switch with the
  // value, then the general property.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "SH_SetAnnoNameDisplayCtrl");
  EXPECT_EQ(calls[0].value, 1u);
  EXPECT_EQ(calls[1].op, "SH_SetProp");

  // 33 without the component: kept, the bit rate goes to the logic, 0.
  ParamRecord cap{33, 24, &caps};
  EXPECT_EQ(without.proxy().as_setparam(&cap), TC_OK);
  ConfAsDataCapInfo kept;
  without.main.Run([&](CConfProxy& p) { kept = p.as_data_cap_info(); });
  EXPECT_EQ(std::memcmp(&kept, &caps, sizeof(caps)), 0);
  EXPECT_EQ(without.script.Count("SetMaxBitRate"), 1);
  EXPECT_EQ(without.script.Calls().back(), "SetMaxBitRate:101");

  // 33 shorter than the record: nothing kept, straight to the component.
  const int rates_before = with.script.Count("SetMaxBitRate");
  // 16 bytes hold four of the six words. The record is not kept in part: the second value stays 0
  // and the logic hears nothing, while the component still receives the 16 bytes.
  ParamRecord short_cap{33, 16, &caps};
  EXPECT_EQ(with.proxy().as_setparam(&short_cap), TC_OK);
  with.main.Run([&](CConfProxy& p) { kept = p.as_data_cap_info(); });
  EXPECT_EQ(kept.values[1], 0u);
  EXPECT_EQ(with.script.Count("SetMaxBitRate"), rates_before);
  calls = with.Take();
  ASSERT_EQ(calls.size(), 1u);
  dc_testing::ExpectPostedArgs(calls[0].args, {33, Address(&caps), 16}, {Address(&caps)}, "a short record 33");

  // Any other id needs the component and the join; no record is no call.
  ParamRecord other{7, 4, &four};
  // This proxy has joined, so the answer names the missing component. The same kind of parameter
  // before the join gets the no-join code, as the next test shows.
  EXPECT_EQ(without.proxy().as_setparam(&other), TC_ERROR_INIT_FAILED);
  EXPECT_EQ(with.proxy().as_setparam(nullptr), TC_ERROR_INIT_FAILED);
}

TEST(ConfProxyAsParam, ParametersBeforeTheJoinAndTheCapabilityRecordOnLoad) {
  // Neither loaded nor joined, the state in which an application may already set parameters.
  // Whatever the proxy accepts now has to be kept until the component arrives.
  Served s(false, false);
  uint32_t on = 1;
  ParamRecord bg{50, 4, &on};
  // The error does not mean that nothing happened: the switch is stored before the missing
  // component is noticed, and the load further down hands it over.
  EXPECT_EQ(s.proxy().as_setparam(&bg), TC_ERROR_INIT_FAILED) << "50 needs no join, but the component";
  uint32_t kept_bg = 0;
  s.main.Run([&](CConfProxy& p) { kept_bg = p.conf_info().anno_dynamic_bg; });
  EXPECT_EQ(kept_bg, 1u) << "and is kept without it";
  ParamRecord other{7, 4, &on};
  // With both the join and the component missing, an ordinary parameter reports the missing join,
  // which shows that this test comes first.
  EXPECT_EQ(s.proxy().as_setparam(&other), TC_CONF_ERROR_NO_JOIN);
  ConfAsDataCapInfo caps = {{1, 2, 3, 4, 5, 6}};
  ParamRecord cap{33, 24, &caps};
  EXPECT_EQ(s.proxy().as_setparam(&cap), TC_OK);

  // Loading the component hands it the kept record and the switch.
  EXPECT_EQ(s.proxy().LoadComponents(COM_FLAG_AS), TC_OK);
  const std::vector<ComponentCall> calls = s.Take();
  bool record_given = false;
  bool bg_given = false;
  // Searches for the two calls of interest instead of comparing the whole list, since loading
  // makes others too. The loop runs after the load has returned, so the address in the recorded
  // call must point to memory that outlives that call.
  for (const ComponentCall& call : calls) {
    if (call.op == "SH_SetProp" && call.args[0] == 33 && call.args[2] == 24) {
      record_given = std::memcmp(reinterpret_cast<const void*>(call.args[1]), &caps, sizeof(caps)) == 0;
    }
    if (call.op == "SH_SetAnnoDynamicBG") bg_given = call.value == 1;
  }
  EXPECT_TRUE(record_given);
  EXPECT_TRUE(bg_given);

  // The component fills the record back.
  s.components.on_call = [](const ComponentCall& call) {
    // Stands in for a component that reports a changed capability: it writes 900 into the buffer
    // the proxy offers. Reading the proxy's record afterwards shows that the value was stored and
    // not just fetched.
    if (call.op == "SH_GetProp") reinterpret_cast<ConfAsDataCapInfo*>(call.args[1])->values[1] = 900;
  };
  s.main.Run([](CConfProxy& p) { p.GetAsDataCapinfo(); });
  ConfAsDataCapInfo kept;
  s.main.Run([&](CConfProxy& p) { kept = p.as_data_cap_info(); });
  EXPECT_EQ(kept.values[1], 900u);
}

// ---- on the calling thread --------------------------------------------------------------

TEST(ConfProxyAsDirect, TheCaptureTraceWaitsForTheComponent) {
  Served s(false);
  // The answer is success although there is no component yet. The setting is remembered, and the
  // load on the next line passes it on.
  EXPECT_EQ(s.proxy().as_capture_trace(1), TC_OK);
  EXPECT_EQ(s.proxy().LoadComponents(COM_FLAG_AS), TC_OK);
  bool traced = false;
  for (const ComponentCall& call : s.Take()) traced |= call.op == "SH_SetCaptureTrace" && call.value == 1;
  EXPECT_TRUE(traced);
  EXPECT_EQ(s.proxy().as_capture_trace(0), TC_OK);
  const std::vector<ComponentCall> calls = s.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "SH_SetCaptureTrace");
}

TEST(ConfProxyAsDirect, ScreenDataQueriesRunOnTheCallerInConferenceModeTwo) {
  Served s;
  // Atomic because the hook may store it from the test's thread or from "MAIN", depending on the
  // conference mode being tested.
  std::atomic<std::thread::id> ran{};
  s.components.on_call = [&](const ComponentCall& call) {
    if (call.op == "SH_GetScreenData" || call.op == "SH_GetSharingCamera") ran = std::this_thread::get_id();
  };
  const std::thread::id main_id = s.MainId();
  char data[1280] = {};
  {
    // In mode 2 both queries must run on the calling thread instead of being posted. The block
    // ends the scope and restores the record before the next mode is set.
    ConfModeScope mode(2);
    EXPECT_EQ(s.proxy().as_getscreendata(data), TC_OK);
    EXPECT_EQ(ran.load(), std::this_thread::get_id());
    EXPECT_EQ(s.proxy().as_getsharingcamera(data), TC_OK);
    EXPECT_EQ(ran.load(), std::this_thread::get_id());
  }
  {
    // Sets mode 0 explicitly, so this half does not depend on what the process-wide record held
    // before the test. The same two queries now have to run on "MAIN".
    ConfModeScope mode(0);
    EXPECT_EQ(s.proxy().as_getscreendata(data), TC_OK);
    EXPECT_EQ(ran.load(), main_id);
    EXPECT_EQ(s.proxy().as_getsharingcamera(data), TC_OK);
    EXPECT_EQ(ran.load(), main_id);
  }
}

TEST(ConfProxyAsDirect, ReportsOfTheReceiveStreamsRunHereWithoutTheJoin) {
  Served with(true, false);
  Served without(false, false);
  // The stream id 0x500000001 needs more than 32 bits. Cut to a 32-bit value it would arrive as 1,
  // so the check of the first argument below also guards the width of the parameter.
  const struct Case {
    const char* name;
    std::function<uint32_t(CConfProxy&)> call;
    const char* op;
  } cases[] = {
      {"decode time", [](CConfProxy& p) { return p.as_update_decode_frame_time_taken(0x500000001ull, 40); },
       "SH_UpdateDecodeFrameTimeTaken"},
      {"jitter buffer", [](CConfProxy& p) { return p.as_update_JB_buffer_used_level(0x500000001ull, 40); },
       "SH_UpdateJBBufferUsedLevel"},
      {"frame-rate time-out", [](CConfProxy& p) { return p.as_expect_frame_rate_timeout(0x500000001ull, 40); },
       "SH_ExpectFrameRateTimeout"},
      {"dot frequency", [](CConfProxy& p) { return p.as_set_aux_dot_frequence(0x500000001ull, 40); },
       "SH_SetAuxDotFrequence"},
      {"super resolution", [](CConfProxy& p) { return p.as_enable_super_resolution(0x500000001ull, 40); },
       "SH_EnableSuperResolution"},
      {"save picture", [](CConfProxy& p) { return p.as_save_pic(0x500000001ull, nullptr); }, "SH_SaveAsPicture"},
  };
  std::atomic<std::thread::id> ran{};
  with.components.on_call = [&](const ComponentCall&) { ran = std::this_thread::get_id(); };
  mc_testing::LogCapture log;
  for (const Case& c : cases) {
    with.components.SetResult(IID_COMPONENT_AS, c.op, 1203);
    EXPECT_EQ(c.call(with.proxy()), 1203u) << c.name;
    EXPECT_EQ(ran.load(), std::this_thread::get_id()) << c.name << " runs on the caller";
    // The call was made on this thread, but reading the list through "MAIN" works all the same,
    // because the operation has already returned.
    const std::vector<ComponentCall> calls = with.Take();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].op, c.op);
    EXPECT_EQ(calls[0].args[0], 0x500000001ull) << c.name;
    EXPECT_EQ(c.call(without.proxy()), TC_ERROR_INIT_FAILED) << c.name << " without the component";
  }
  // Six operations were called without the component. Five share one log text and the picture call
  // has its own, which the next line counts.
  EXPECT_EQ(log.Count("[TCAP]null AS handle."), 5u);
  EXPECT_EQ(log.Count("CConfProxy::as_save_pic failed, null AS handle."), 1u);
}

TEST(ConfProxyAsDirect, TheCaptureViewDrivesTheCaptureManagerAndTheComponent) {
  Served with(true, false);
  Served without(false, false);
  mc_testing::LogCapture log;
  without.proxy().as_view_capture_create(1280, 720, 32);
  EXPECT_EQ(log.Count("CConfProxy::as_view_capture_create m_pAS is null"), 1u);
  EXPECT_EQ(log.Count("CAPTURE_MANAGER_API"), 0u) << "create without the component stops early";
  // The proxy without a component is used again: unlike create, update does its work on the
  // capture manager without needing one. The height of 0 is passed on as given and appears in the
  // log.
  without.proxy().as_view_capture_update(1280, 0, 32);
  EXPECT_EQ(log.Count("CAPTURE_MANAGER_API DestroyMonitor..."), 1u) << "update replaces the monitor regardless";
  EXPECT_EQ(log.Count("CAPTURE_MANAGER_API GenerateMonitor width:1280, height:0, bitcount:32"), 1u);

  log.Clear();
  with.proxy().as_view_capture_create(1280, 720, 32);
  const std::vector<mc_testing::CapturedLine> lines = log.Lines();
  // Both positions start at the number of lines, which no real line can have. For the destroy line
  // the first match is kept, so a later one can't move it behind the new monitor.
  size_t destroy = lines.size();
  size_t generate = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.find("DestroyMonitor...") != std::string::npos && destroy == lines.size()) destroy = i;
    if (lines[i].text.find("GenerateMonitor width:1280, height:720") != std::string::npos) generate = i;
  }
  EXPECT_LT(destroy, generate) << "the old monitor goes before the new one is made";
  static const uint8_t pixels[16] = {};
  with.proxy().as_view_capture_update_data(pixels, sizeof(pixels));
  EXPECT_EQ(log.Count("UpdateScreenBuffer  capture index: 0, bmp length:16"), 1u);
  with.proxy().as_view_capture_update_data_ex(640, 360, 24, pixels, sizeof(pixels), 1920);
  with.proxy().as_view_capture_destroy();
  const std::vector<ComponentCall> calls = with.Take();
  // Of the four operations, create and the extended update each reach the component once. The
  // plain data update and the destroy don't call it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "SH_ConfigMonitorInfo");
  EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{1280, 720}));
  EXPECT_EQ(calls[1].op, "SH_ViewCaptureUpdateData");
  EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{640, 360, 24, Address(pixels), 16, 1920}));
  without.proxy().as_view_capture_update_data_ex(640, 360, 24, pixels, sizeof(pixels), 1920);
  EXPECT_EQ(log.Count("as_view_capture_update_data_ex m_pAS is NULL"), 1u);
}

// ---- the heartbeat ---------------------------------------------------------------------

TEST(ConfProxyAsHeartbeat, OnMainAtOnceElsewhereFromMainWithoutWaiting) {
  Served s;
  const std::thread::id main_id = s.MainId();
  // On "MAIN" the heartbeat answers with the failure code although the message has been delivered.
  // From another thread it answers success, so the return value does not tell whether the beat
  // went out.
  EXPECT_EQ(s.OnMain([](CConfProxy& p) { return p.as_heartbeat(); }), TC_ERROR_INIT_FAILED);
  ASSERT_EQ(SinkRecorder::Of(CONF_MSG_HEARTBEAT).size(), 1u) << "delivered before the call returned";

  // The caller does not wait: "MAIN" is held until the answer is in.
  rtc_testing::Latch release(1);
  // One latch reports that "MAIN" has entered the blocking function, the other lets it go again. A
  // separate thread does the holding, because Run blocks its caller until the function is done.
  rtc_testing::Latch holding(1);
  std::thread hold([&] {
    s.main.Run([&](CConfProxy&) {
      holding.CountDown();
      release.Wait(rtc_testing::kPatienceMs);
    });
  });
  // Without this wait the heartbeat could be handled before "MAIN" is blocked, and the count of 1
  // checked below would fail now and then.
  holding.Wait(rtc_testing::kPatienceMs);
  EXPECT_EQ(s.proxy().as_heartbeat(), TC_OK);
  // The call has returned while "MAIN" is still held, and the second message is not there yet.
  // Together this shows that the beat was queued and not sent from the calling thread.
  EXPECT_EQ(SinkRecorder::Of(CONF_MSG_HEARTBEAT).size(), 1u);
  release.CountDown();
  hold.join();
  ASSERT_TRUE(rtc_testing::WaitUntil([] { return SinkRecorder::Of(CONF_MSG_HEARTBEAT).size() == 2; }));
  const SinkSeen beat = SinkRecorder::Of(CONF_MSG_HEARTBEAT)[1];
  EXPECT_EQ(beat.thread, main_id);
  EXPECT_EQ(beat.handle, kConfId);
  EXPECT_EQ(beat.value1, 0u);
  EXPECT_FALSE(beat.has_data);
}

// ---- the logic's reports -----------------------------------------------------------------

// A proxy served by the test's thread, with the recorder as its callback.
struct DirectProxy {
  // Needs no thread of its own: the reports are called directly and their messages are checked
  // right after. The script is declared before the proxy, so it is there first and goes last.
  DirectProxy() : proxy(1001) {
    SinkRecorder::Clear();
    const WujConfInfo info = MakeInfo();
    proxy.InitConfProxyMulti(&SinkRecorder::Callback, &info, 0);
  }
  FakeLogicScript script;
  CConfProxy proxy;
};

TEST(ConfProxyAsReports, TrackTextsGoOutWithTheirTerminatorAndEmptyOnesNot) {
  DirectProxy d;
  d.proxy.on_conf_track_ind(9, "");
  d.proxy.on_conf_track_ind(9, nullptr);
  d.proxy.on_conf_track_type_ind(4, "");
  EXPECT_TRUE(SinkRecorder::All().empty());
  d.proxy.on_conf_track_ind(9, "joined");
  d.proxy.on_conf_track_type_ind(4, "left");
  const std::vector<SinkSeen> seen = SinkRecorder::All();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg_id, CONF_MSG_ON_TEXT);
  EXPECT_EQ(seen[0].value1, 9u);
  // The expected length counts the terminator: "joined" has 6 characters and arrives as 7 bytes,
  // and "left" below has 4 and arrives as 5. A receiver can therefore treat the data as a C
  // string.
  EXPECT_EQ(seen[0].data, std::string("joined", 7));
  EXPECT_EQ(seen[1].msg_id, CONF_MSG_ON_TEXT2);
  EXPECT_EQ(seen[1].value1, 4u);
  EXPECT_EQ(seen[1].length, 5u);
}

struct PacketSeen {
  uint32_t session_id, packet_type, length, head_len;
  // Kept as a pointer, not as a copy, so the test can check that the function was given the
  // sender's own buffer.
  const uint8_t* data;
};
// The registered functions are plain function pointers and can't carry test state, so what they
// see is stored in globals. A test that counts calls has to reset the counter itself.
PacketSeen g_sent;
int g_sends = 0;
int32_t RecordSend(uint32_t session_id, uint32_t packet_type, const uint8_t* data, uint32_t length, uint32_t head_len) {
  g_sent = {session_id, packet_type, length, head_len, data};
  ++g_sends;
  // A negative answer that is easy to recognise. It is expected again in the proxy's log line,
  // which proves that the function's result was taken up.
  return -7;
}
uint32_t g_decrypt_value = 0;
int32_t Decrypt(uint8_t* data, uint32_t* length, uint32_t value, uint8_t packet_type) {
  g_decrypt_value = value;
  // Leaves visible traces in place of real decryption. The first byte is flipped, 0x11 becoming
  // 0xEE, and the length shrinks by 4, so 32 becomes 28. Only packet type 6 succeeds; others
  // answer 9.
  data[0] ^= 0xFF;
  *length -= 4;
  return packet_type == 6 ? 0 : 9;
}

TEST(ConfProxyAsReports, PacketsGoToTheRegisteredFunctions) {
  DirectProxy d;
  mc_testing::LogCapture log;
  uint8_t payload[32] = {0x11};
  IMCC_Send_Record send{3, 6, payload, 32, 20};
  g_sends = 0;
  d.proxy.on_conf_aux_data_send_ind(&send);
  EXPECT_EQ(g_sends, 0) << "nothing registered, nothing sent";
  d.proxy.reg_aux_send_pkt_callback(2, &RecordSend);
  d.proxy.on_conf_aux_data_send_ind(&send);
  ASSERT_EQ(g_sends, 1);
  EXPECT_EQ(g_sent.session_id, 3u);
  EXPECT_EQ(g_sent.packet_type, 6u);
  EXPECT_EQ(g_sent.data, payload);
  EXPECT_EQ(g_sent.length, 32u);
  EXPECT_EQ(g_sent.head_len, 20u);
  EXPECT_EQ(log.Count("CConfProxy::on_conf_aux_data_send_ind sessionId: 3 pkType: 6 aux_data_len: 32 head_len: 20 "
                      "iRet: -7"),
            1u);
  // Registering a null function removes the earlier one. The next report must then behave as if
  // none had ever been registered, and not call through the old pointer or a null one.
  d.proxy.reg_aux_send_pkt_callback(2, nullptr);
  d.proxy.on_conf_aux_data_send_ind(&send);
  EXPECT_EQ(g_sends, 1) << "a removed function sends nothing";
  d.proxy.on_conf_aux_data_send_ind(nullptr);
  EXPECT_EQ(log.Count("msg is null."), 1u);

  // Decryption: the function's answer and length; none, "not decrypted".
  uint32_t length = 32;
  // The result field starts at 0, the value a successful decryption leaves. If the proxy did
  // nothing when no function is registered, the packet would look decrypted, so it has to write
  // the not-done code itself.
  IMCC_Decrypt_Record decrypt{payload, &length, 20, 0, 6};
  d.proxy.on_conf_data_recv_decrypt_ind(&decrypt);
  EXPECT_EQ(decrypt.decrypt_result, MC_DECRYPT_NOT_DONE) << "a packet nobody decrypted must not pass";
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(payload[0], 0x11);
  d.proxy.reg_data_recv_pkt_decrypt_callback(2, &Decrypt);
  // Set to the not-done code again by hand, so that the 0 checked below must come from the
  // registered function.
  decrypt.decrypt_result = MC_DECRYPT_NOT_DONE;
  d.proxy.on_conf_data_recv_decrypt_ind(&decrypt);
  EXPECT_EQ(decrypt.decrypt_result, 0);
  EXPECT_EQ(length, 28u);
  EXPECT_EQ(payload[0], 0xEE);
  EXPECT_EQ(g_decrypt_value, 20u);
  EXPECT_EQ(log.Count("CConfProxy::on_conf_data_recv_decrypt_ind data_len: 28 pktType: 6 decrypt_result: 0"), 1u);
  // The same record with another packet type makes the function answer 9. That the value arrives
  // unchanged shows the proxy does not reduce the result to success or failure.
  decrypt.m_pkt_type = 5;
  d.proxy.on_conf_data_recv_decrypt_ind(&decrypt);
  EXPECT_EQ(decrypt.decrypt_result, 9);
  d.proxy.on_conf_data_recv_decrypt_ind(nullptr);
  EXPECT_EQ(log.Count("msg param is null."), 1u);
}

TEST(ConfProxyAsReports, PacketReportsAllocateNothingPerPacket) {
  // A capture an earlier test kept would store every line this test logs;
  // what is measured is the proxy's own cost, so no capture observes here.
  dc_testing::StopKeptLogCapture(dc_testing::KeptLogCapture());
  DirectProxy d;
  d.proxy.reg_aux_send_pkt_callback(2, &RecordSend);
  d.proxy.reg_data_recv_pkt_decrypt_callback(2, &Decrypt);
  uint8_t payload[64] = {};
  uint32_t length = 64;
  IMCC_Send_Record send{3, 6, payload, 64, 20};
  IMCC_Decrypt_Record decrypt{payload, &length, 20, 0, 6};
  // One round of each report before counting starts, so that anything set up once on first use is
  // not charged to the packets.
  d.proxy.on_conf_aux_data_send_ind(&send);
  d.proxy.on_conf_data_recv_decrypt_ind(&decrypt);
  // Counts allocations from here on. The registrations and the buffers are finished by now, so any
  // allocation would come from the 100 rounds of reports.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    d.proxy.on_conf_aux_data_send_ind(&send);
    // The decrypt function takes 4 off the length on each call. Without the reset, 64 would be
    // used up after 16 rounds and the next subtraction would wrap the unsigned length around.
    length = 64;
    d.proxy.on_conf_data_recv_decrypt_ind(&decrypt);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace conf_proxy_as_test

// The conference proxy on its serving thread: initialisation from the
// conference record, the conference operations against a recording logic
// and recording components, the negotiation record's shared use, and exit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "media/dataconf/conf_negotiate_record.h"

namespace conf_proxy_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;

// Zeroing the record first leaves each string field empty, user_info null and user_info_len 0, so
// a test sets only what it is about. The non-empty ms_server_ip also matters: set_server_ip_list
// leaves a real address alone, so a test of the replacement has to overwrite this field first.
WujConfInfo MakeInfo(uint32_t conf_id) {
  WujConfInfo info;
  std::memset(&info, 0, sizeof(info));
  info.conf_id = conf_id;
  std::strcpy(info.user_name, "alice");
  std::strcpy(info.ms_server_ip, "10.0.0.1");
  return info;
}

// The callbacks do nothing, because the tests compare only their addresses. Two of the same type
// are needed to tell which registration the proxy kept for a component.
void NoteA(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) {}
void NoteB(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) {}
void ComNote(uint32_t, uint32_t, int64_t, const void*, uint32_t) {}

// A proxy served by the test's own thread: every operation runs directly.
struct DirectProxy {
  // The proxy is initialised on the thread that constructs the fixture, which makes that thread
  // its serving thread. The default info is a temporary that ends with the constructing
  // expression, so everything read later has to come from the proxy's own copy.
  explicit DirectProxy(uint32_t options = 0, const WujConfInfo& info = MakeInfo(7)) : proxy(1001) {
    result = proxy.InitConfProxy(nullptr, &info, options);
  }
  // Declared before the proxy so that it is there when the proxy makes its logic and is still
  // there when the proxy's destructor takes the logic down.
  FakeLogicScript script;
  CConfProxy proxy;
  // Holds the answer of InitConfProxy. A constructor cannot return it, so tests that depend on a
  // good start check it themselves.
  uint32_t result;
};

// The user number is wider than 32 bits on purpose: 0x100000002 has the low word 2, which lets a
// test tell the full user_no from the 32-bit userid.
ConfSessionRecord MakeSession(uint32_t channel_id) {
  ConfSessionRecord session;
  std::memset(&session, 0, sizeof(session));
  session.channel_id = channel_id;
  session.session_id = 5;
  session.user_no = 0x100000002ull;
  std::strcpy(session.server_ip, "10.1.1.1");
  std::strcpy(session.udp_port, "8800");
  return session;
}

// ---- initialisation --------------------------------------------------------------

TEST(ConfProxyInit, NormalisesTheOptions) {
  // Bit 2 brings bit 1 with it and no other bit changes: 2 becomes 3, 6 (binary 110) becomes 7,
  // and 0x80000002 becomes 0x80000003, while 1 and 4 stay as given.
  struct Case {
    uint32_t given, kept;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}, {6, 7}, {0x80000002u, 0x80000003u}};
  for (const Case& c : cases) {
    DirectProxy fixture(c.given);
    ASSERT_EQ(fixture.result, TC_OK);
    EXPECT_EQ(fixture.proxy.options(), c.kept) << "options " << c.given;
    EXPECT_EQ(fixture.script.Count("Initialize"), 1);
    // Initialize has to be the logic's first call and has to carry the normalised value, so the
    // options are settled before the logic sees them.
    EXPECT_EQ(fixture.script.Calls()[0], "Initialize:" + std::to_string(c.kept));
  }
}

TEST(ConfProxyInit, KeepsATerminatedCopyWithItsOwnUserInformation) {
  WujConfInfo info = MakeInfo(9);
  std::memset(info.site_url, 'u', sizeof(info.site_url));        // unterminated
  std::memset(info.ms_server_ip, '1', sizeof(info.ms_server_ip));  // unterminated
  const uint8_t user_info[5] = {1, 2, 3, 4, 5};
  info.user_info = user_info;
  info.user_info_len = sizeof(user_info);
  DirectProxy fixture(0, info);
  ASSERT_EQ(fixture.result, TC_OK);
  const WujConfInfo& kept = fixture.proxy.conf_info();
  // A length of exactly size minus one shows two things: the last byte became the terminator and
  // nothing before it was lost. The bounded strnlen would return the full size for an unterminated
  // field instead of reading past it.
  EXPECT_EQ(strnlen(kept.site_url, sizeof(kept.site_url)), sizeof(kept.site_url) - 1);
  EXPECT_EQ(strnlen(kept.ms_server_ip, sizeof(kept.ms_server_ip)), sizeof(kept.ms_server_ip) - 1);
  ASSERT_NE(kept.user_info, nullptr);
  EXPECT_NE(kept.user_info, user_info) << "the proxy must not keep the caller's pointer";
  EXPECT_EQ(std::memcmp(kept.user_info, user_info, sizeof(user_info)), 0);
  // The logic was set up with the proxy's copy, in order.
  const std::vector<std::string> calls = fixture.script.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1], "set_conf_param:0");
  EXPECT_EQ(calls[2], "reg_conference_event:0");
  // The logic gets the very pointer the proxy holds, not a second copy, so that buffer has to stay
  // valid for as long as the logic may read it.
  EXPECT_EQ(fixture.script.last_param().user_info, kept.user_info);
  EXPECT_EQ(fixture.script.last()->sink(), static_cast<IConfLogicSink*>(&fixture.proxy));
  EXPECT_TRUE(fixture.proxy.IsInCallerThread());

  // Without a length the caller's pointer is dropped.
  WujConfInfo no_len = MakeInfo(9);
  // MakeInfo left user_info_len at 0, so this record has a pointer and no size to copy by.
  no_len.user_info = user_info;
  DirectProxy second(0, no_len);
  EXPECT_EQ(second.proxy.conf_info().user_info, nullptr);
}

TEST(ConfProxyUtf8, CutsAnIncompleteLastSequence) {
  // The lead byte tells how long the last sequence should be. E4 announces three bytes, so "abc"
  // E4 B8 is one short and is cut back to "abc", lead byte included. F0 announces four, so three
  // bytes of it leave an empty string. A continuation byte with no lead byte before it is not an
  // incomplete sequence and stays.
  struct Case {
    const char* name;
    const char* text;
    const char* kept;
  } cases[] = {
      {"two of three bytes", "abc\xE4\xB8", "abc"},
      {"complete three bytes", "abc\xE4\xB8\xAD", "abc\xE4\xB8\xAD"},
      {"empty", "", ""},
      {"one of two bytes", "x\xC3", "x"},
      {"three of four bytes", "\xF0\x9F\x98", ""},
      {"complete four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"stray continuation byte", "a\x80", "a\x80"},
      {"ascii", "alice", "alice"},
  };
  for (const Case& c : cases) {
    // The function shortens the text in place, so each case works on a writable copy and not on
    // the literal.
    char text[64] = {};
    std::strcpy(text, c.text);
    correctUtf8Str1(text);
    EXPECT_STREQ(text, c.kept) << c.name;
  }
  // A null text has to be accepted; the check is simply that the call returns.
  correctUtf8Str1(nullptr);

  WujConfInfo info = MakeInfo(3);
  // C3 AB is complete and stays although it is not ASCII. E5 announces three bytes and only two
  // are there, so both go and the space before them becomes the last character. This shows that
  // initialisation applies the cut to the user name.
  std::strcpy(info.user_name, "Zo\xC3\xAB \xE5\x90");
  DirectProxy fixture(0, info);
  EXPECT_STREQ(fixture.proxy.conf_info().user_name, "Zo\xC3\xAB ");
}

TEST(ConfProxyInit, AFailedInitialisationLeavesNoLogicBehind) {
  // One capture spans all three blocks, so the count of 1 further down also shows that the
  // null-record failure of the first block did not write the "m_pLogic = NULL" line.
  mc_testing::LogCapture log;
  {
    FakeLogicScript script;
    CConfProxy proxy(1001);
    // The null record is refused only after the logic has been made, hence one creation and one
    // destruction. An early return that skipped the cleanup would show as destroyed() staying 0.
    EXPECT_EQ(proxy.InitConfProxy(nullptr, nullptr, 0), TC_ERROR_INIT_FAILED);
    EXPECT_EQ(script.created(), 1);
    EXPECT_EQ(script.destroyed(), 1) << "the logic made before the failing step must be freed";
    EXPECT_EQ(proxy.logic(), nullptr);
  }
  {
    FakeLogicScript script;
    script.refuse_create = true;
    CConfProxy proxy(1002);
    WujConfInfo info = MakeInfo(1);
    EXPECT_EQ(proxy.InitConfProxy(nullptr, &info, 0), TC_ERROR_INIT_FAILED);
    EXPECT_EQ(log.Count("CConfProxy::InitConfProxy,m_pLogic = NULL"), 1u);
  }
  {
    // Deleted without ExitConfProxySync, as the controller deletes a proxy
    // whose initialisation failed: the logic goes with it.
    FakeLogicScript script;
    // Held by pointer so that the proxy can be destroyed while the script is still alive to be
    // asked what happened to the logic.
    auto proxy = std::make_unique<CConfProxy>(1003);
    WujConfInfo info = MakeInfo(1);
    ASSERT_EQ(proxy->InitConfProxy(nullptr, &info, 0), TC_OK);
    proxy.reset();
    EXPECT_EQ(script.destroyed(), 1);
    EXPECT_EQ(script.Count("UnInitialize"), 1);
  }
}

TEST(ConfProxyInit, TheMultiCallbackFormKeepsTheCallback) {
  FakeLogicScript script;
  CConfProxy proxy(1001);
  WujConfInfo info = MakeInfo(1);
  // The callback of this form is kept in its own place and the single-conference one stays null.
  // The options go through the same normalisation, so 2 is kept as 3.
  EXPECT_EQ(proxy.InitConfProxyMulti(&NoteA, &info, 2), TC_OK);
  EXPECT_EQ(proxy.multi_callback(), &NoteA);
  EXPECT_EQ(proxy.conf_callback(), nullptr);
  EXPECT_EQ(proxy.options(), 3u);
}

TEST(ConfProxyInit, OnlyASlowControllerStartIsReported) {
  DirectProxy fixture;
  // The limit lies above 9999 and not above 12000: the first value produces no call, and the
  // single recorded one carries the second value.
  fixture.proxy.ReportControllerCostTime(9999);
  fixture.proxy.ReportControllerCostTime(12000);
  EXPECT_EQ(fixture.script.Count("InitControllerCostTime"), 1);
  EXPECT_EQ(fixture.script.Calls().back(), "InitControllerCostTime:12000");
}

// ---- exit ------------------------------------------------------------------------------

TEST(ConfProxyExit, LeavesAJoinedConferenceThenDestroysTheLogic) {
  // The clock counts microseconds while get_tick_count answers in milliseconds, so it starts at
  // tick 1000. A sleep moves it forward instead of blocking, and the 50 ms wait of the exit
  // therefore reads as exactly 1050.
  platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  DirectProxy fixture;
  fixture.proxy.AddDataCallback(&NoteA);
  fixture.proxy.Reg_Component_Callback(512, &ComNote);
  const ConfSessionRecord session = MakeSession(11);
  ASSERT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_OK);
  ASSERT_TRUE(fixture.proxy.joined());

  EXPECT_EQ(fixture.proxy.ExitConfProxySync(), TC_OK);
  const std::vector<std::string> calls = fixture.script.Calls();
  // Only the last three calls belong to the exit; the earlier ones come from the initialisation
  // and the session. Their order is the point: the conference is left while the logic still works,
  // then the logic is shut down, then destroyed.
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"leave_conference:0", "UnInitialize:0", "destroyed:0"}));
  EXPECT_EQ(get_tick_count(), 1050u) << "the leave is given 50 ms before the logic goes";
  EXPECT_EQ(fixture.proxy.logic(), nullptr);
  EXPECT_EQ(fixture.proxy.data_callback(), nullptr);
  EXPECT_EQ(fixture.proxy.FindComCallback(512), nullptr);
  EXPECT_TRUE(fixture.proxy.joined()) << "the joined flag is left as it was";
  // What belonged to the logic is not reached any more.
  EXPECT_EQ(fixture.proxy.Conf_SendData(0, 1, 4, "abcd"), TC_ERROR_NULL_POINTER);
  // The same missing logic gives different codes: sending answers with the null-pointer error and
  // joining with the failed-initialisation error. Callers that tell these apart depend on the
  // difference.
  EXPECT_EQ(fixture.proxy.Conf_Join(), TC_ERROR_INIT_FAILED);
}

TEST(ConfProxyExit, ANotJoinedConferenceIsNotLeft) {
  DirectProxy fixture;
  EXPECT_EQ(fixture.proxy.ExitConfProxySync(), TC_OK);
  EXPECT_EQ(fixture.script.Count("leave_conference"), 0);
  EXPECT_EQ(fixture.script.destroyed(), 1);
}

// ---- conference operations --------------------------------------------------------

TEST(ConfProxyJoin, HandsTheAddressListOnlyWithItsOption) {
  // Option 2 is what lets the list through to the logic; without it the list is stored in the
  // proxy but the start gets a null text.
  for (uint32_t options : {0u, 2u}) {
    DirectProxy fixture(options);
    fixture.proxy.set_server_ip_list("10.0.0.1;10.0.0.2");
    // A code that differs from the proxy's own errors used here, so that its return shows
    // Conf_Join hands back the logic's answer unchanged.
    fixture.script.start_result = 440000412;
    EXPECT_EQ(fixture.proxy.Conf_Join(), 440000412u);
    EXPECT_EQ(fixture.script.last_start_text(), options == 2 ? "10.0.0.1;10.0.0.2" : "<null>");
  }
}

TEST(ConfProxyLeave, ClearsTheJoinedFlagEvenOnAnError) {
  DirectProxy fixture;
  const ConfSessionRecord session = MakeSession(3);
  ASSERT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_OK);
  // The logic refuses the leave, and the proxy both passes that error on and drops the joined
  // flag. A flag kept here would go on letting sends to single users through.
  fixture.script.leave_result = TC_CONF_ERROR_NO_JOIN;
  EXPECT_EQ(fixture.proxy.Conf_Leave(), TC_CONF_ERROR_NO_JOIN);
  EXPECT_FALSE(fixture.proxy.joined());

  // Joined again because the exit leaves the flag set. Without this the last check would pass on a
  // flag that was already false.
  ASSERT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_OK);
  fixture.proxy.ExitConfProxySync();
  EXPECT_EQ(fixture.proxy.Conf_Leave(), TC_ERROR_INIT_FAILED) << "no logic";
  EXPECT_FALSE(fixture.proxy.joined());
}

TEST(ConfProxySession, CopiesTheSessionAndJoins) {
  DirectProxy fixture;
  ConfSessionRecord session = MakeSession(21);
  // The copy has to cut the port to 31 characters and end it itself, since the source array has no
  // terminator to stop at.
  std::memset(session.udp_port, '9', sizeof(session.udp_port));  // unterminated
  fixture.script.init_session_result = TC_CONF_ERROR_REPEAT_INIT;
  EXPECT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_CONF_ERROR_REPEAT_INIT);
  EXPECT_FALSE(fixture.proxy.joined()) << "a refused session does not join";

  fixture.script.init_session_result = TC_OK;
  EXPECT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_OK);
  EXPECT_TRUE(fixture.proxy.joined());
  const WujConfInfo& info = fixture.proxy.conf_info();
  EXPECT_EQ(info.channel_id, 21u);
  EXPECT_EQ(info.sessionId, 5u);
  EXPECT_EQ(info.user_no, 0x100000002ull);
  // The low 32 bits of user_no: 0x100000002 gives 2.
  EXPECT_EQ(info.userid, 2u);
  EXPECT_STREQ(info.server_ip, "10.1.1.1");
  EXPECT_EQ(std::strlen(info.udp_port), 31u);
  // A successful session ends by making the session's channel id, 21, the host node id.
  EXPECT_EQ(fixture.script.Calls().back(), "set_host_node_id:21");
  EXPECT_EQ(fixture.proxy.Conf_Init_Session(nullptr), TC_ERROR_NULL_POINTER);
}

TEST(ConfProxySendData, FindsTheNodeOfTheUser) {
  // User 0 means everyone: it goes to node 0 and needs no session. Any other user needs the joined
  // flag first and then a node from the logic: 8 is found at node 42, while 9 has no entry and
  // ends in the null-pointer error. In both refused cases nothing is sent.
  struct Case {
    const char* name;
    bool joined;
    uint32_t user_id;
    uint32_t result;
    int sends;
    uint32_t node;
  } cases[] = {
      {"everyone before the session", false, 0, 77, 1, 0},
      {"a user before the session", false, 8, TC_CONF_ERROR_NO_JOIN, 0, 0},
      {"everyone", true, 0, 77, 1, 0},
      {"a known user", true, 8, 77, 1, 42},
      {"an unknown user", true, 9, TC_ERROR_NULL_POINTER, 0, 0},
  };
  for (const Case& c : cases) {
    DirectProxy fixture;
    fixture.script.user_nodes[8] = 42;
    fixture.script.send_result = 77;
    if (c.joined) {
      const ConfSessionRecord session = MakeSession(3);
      ASSERT_EQ(fixture.proxy.Conf_Init_Session(&session), TC_OK);
    }
    EXPECT_EQ(fixture.proxy.Conf_SendData(c.user_id, 6, 4, "data"), c.result) << c.name;
    const auto sends = fixture.script.Sends();
    // Has to stop the case on a mismatch, because sends[0] is read right after it.
    ASSERT_EQ(static_cast<int>(sends.size()), c.sends) << c.name;
    if (c.sends == 1) {
      EXPECT_EQ(sends[0].node_id, c.node) << c.name;
      EXPECT_EQ(sends[0].kind, 6u) << c.name;
      EXPECT_EQ(sends[0].length, 4u) << c.name;
    }
  }
}

TEST(ConfProxyParam, NeedsALogicAndALength) {
  DirectProxy fixture;
  // A zero length is refused even though the text is not empty and the logic exists, with the same
  // code as a missing logic.
  EXPECT_EQ(fixture.proxy.Conf_UpateParam("Mode", "x", 0), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(fixture.proxy.Conf_UpateParam("Mode", "xy", 2), TC_OK);
  EXPECT_EQ(fixture.script.Calls().back(), "update_conf_parameter:Mode/2");
  EXPECT_EQ(fixture.proxy.Conf_GetSeverTime(), TC_OK);
  EXPECT_EQ(fixture.script.Calls().back(), "get_server_time:0");
  fixture.proxy.ExitConfProxySync();
  EXPECT_EQ(fixture.proxy.Conf_UpateParam("Mode", "xy", 2), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(fixture.proxy.Conf_GetSeverTime(), TC_ERROR_NULL_POINTER);
}

TEST(ConfProxyServerList, ReplacesAnEmptySingleAddressOnly) {
  struct Case {
    const char* name;
    const char* ms_server_ip;
    const char* list;
    const char* kept;
  } cases[] = {
      {"one address into an empty field", "", "10.2.2.2", "10.2.2.2"},
      {"one address into a short field", "1.2.3", "10.2.2.2", "10.2.2.2"},
      {"two addresses", "", "10.2.2.2;10.3.3.3", ""},
      {"comma list", "", "a,b", ""},
      {"bar list", "", "a|b", ""},
      {"a real address stays", "10.0.0.1", "10.2.2.2", "10.0.0.1"},
  };
  for (const Case& c : cases) {
    WujConfInfo info = MakeInfo(1);
    std::strcpy(info.ms_server_ip, c.ms_server_ip);
    DirectProxy fixture(0, info);
    EXPECT_EQ(fixture.proxy.set_server_ip_list(c.list), TC_OK);
    EXPECT_STREQ(fixture.proxy.conf_info().ms_server_ip, c.kept) << c.name;
    EXPECT_EQ(fixture.proxy.server_ip_list(), c.list) << c.name;
  }
}

// ---- components ---------------------------------------------------------------------

struct ProxyWithComponents {
  // The components are offered to the script only after the fixture has initialised its proxy.
  // That is early enough, since the proxy takes their interfaces when it loads them.
  ProxyWithComponents() : as(&components), wb(&components) {
    fixture.script.components[IID_COMPONENT_AS] = as.base();
    fixture.script.components[IID_COMPONENT_WB] = wb.base();
  }
  DirectProxy fixture;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
};

TEST(ConfProxyLoad, HandsTheComponentsTheirSinksAndSettings) {
  ProxyWithComponents p;
  // Both values are set while there is no screen-share component yet. The proxy has to remember
  // them and hand them over during the load, after the component got its sink.
  p.fixture.proxy.SetLimitThreadNum(3);
  p.fixture.proxy.SetProductType(9);
  EXPECT_EQ(p.fixture.proxy.LoadComponents(CONF_JOIN_COMPONENTS), TC_OK);
  EXPECT_EQ(p.fixture.proxy.coms(), CONF_JOIN_COMPONENTS);
  EXPECT_EQ(p.fixture.proxy.wb(), static_cast<IComponentDS*>(&p.wb));
  EXPECT_EQ(p.fixture.proxy.as(), static_cast<IComponentAS*>(&p.as));
  EXPECT_EQ(p.components.Ops(),
            (std::vector<std::string>{"512:RegSink", "2:RegSink", "2:SH_SetCaptureTrace", "2:SH_SetLimitThreadNum",
                                      "2:SH_SetProductType", "2:SH_SetProp", "2:SH_SetAnnoDynamicBG"}));
}

TEST(ConfProxyLoad, AFailedLoadTakesNoInterface) {
  ProxyWithComponents p;
  // The components are offered by the script as usual, so the null interface and the empty
  // operation list come from the failed load alone.
  p.fixture.script.load_result = TC_ERROR_NULL_POINTER;
  EXPECT_EQ(p.fixture.proxy.LoadComponents(CONF_JOIN_COMPONENTS), TC_ERROR_NULL_POINTER);
  EXPECT_EQ(p.fixture.proxy.as(), nullptr);
  EXPECT_EQ(p.fixture.proxy.Conf_SetFrameRate(15), TC_ERROR_NULL_POINTER);
  EXPECT_TRUE(p.components.Ops().empty());
}

TEST(ConfProxyLoad, WithANodeTheHostNodeFollows) {
  ProxyWithComponents p;
  // Only the whiteboard is asked for, so the screen-share interface stays null although the script
  // offers it too.
  EXPECT_EQ(p.fixture.proxy.LoadComponents(COM_FLAG_WB, 31), TC_OK);
  EXPECT_EQ(p.fixture.script.Calls().back(), "set_host_node_id:31");
  EXPECT_EQ(p.fixture.proxy.as(), nullptr);
  EXPECT_NE(p.fixture.proxy.wb(), nullptr);
}

TEST(ConfProxyLoad, AnUnloadedComponentIsNotUsedAgain) {
  ProxyWithComponents p;
  ASSERT_EQ(p.fixture.proxy.LoadTheComponent(IID_COMPONENT_AS), TC_OK);
  ASSERT_NE(p.fixture.proxy.as(), nullptr);
  EXPECT_EQ(p.fixture.proxy.Conf_SetFrameRate(15), TC_OK);
  EXPECT_EQ(p.fixture.proxy.UnloadTheComponent(IID_COMPONENT_AS), TC_OK);
  EXPECT_EQ(p.fixture.proxy.as(), nullptr);
  EXPECT_EQ(p.fixture.proxy.Conf_SetFrameRate(15), TC_ERROR_NULL_POINTER);
  // Still 1 after two calls to the proxy: the one after the unload did not reach the component.
  EXPECT_EQ(p.components.Count(IID_COMPONENT_AS, "SH_SetFrameRate"), 1);
}

TEST(ConfProxyComponents, ScreenShareOperationsNeedTheComponent) {
  ProxyWithComponents p;
  struct Case {
    const char* name;
    // Kept as a callable so that the same operation runs twice, before and after the load. The
    // code without the component is not uniform: setters answer with the null-pointer error, the
    // share and negotiation calls with the failed initialisation.
    std::function<uint32_t()> call;
    uint32_t without;
  } cases[] = {
      {"frame rate", [&] { return p.fixture.proxy.Conf_SetFrameRate(15); }, TC_ERROR_NULL_POINTER},
      {"encoder method", [&] { return p.fixture.proxy.Conf_SetEncoderMethod(2); }, TC_ERROR_NULL_POINTER},
      {"surface view", [&] { return p.fixture.proxy.Conf_SetSurfaceViewHandle(0x1234567890ull); },
       TC_ERROR_NULL_POINTER},
      {"bandwidth", [&] { return p.fixture.proxy.Conf_UpdateMaxRecvBandwidth(900); }, TC_ERROR_NULL_POINTER},
      {"share data", [&] { return p.fixture.proxy.Conf_Get_Share_Data(nullptr); }, TC_ERROR_INIT_FAILED},
      {"update share", [&] { return p.fixture.proxy.Conf_Update_Share(); }, TC_ERROR_INIT_FAILED},
      {"set negotiate", [&] { return p.fixture.proxy.Conf_Set_Negotiate_Data(nullptr); }, TC_ERROR_INIT_FAILED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.without) << c.name << " without the component";
  // The two view values are kept even without the component.
  EXPECT_EQ(p.fixture.proxy.conf_info().encoder_method, 2u);
  // The handle is kept in 32 bits, so 0x1234567890 loses its top byte and 0x34567890 remains.
  EXPECT_EQ(p.fixture.proxy.conf_info().surface_view_handle, 0x34567890u);

  ASSERT_EQ(p.fixture.proxy.LoadComponents(COM_FLAG_AS), TC_OK);
  for (const Case& c : cases) EXPECT_EQ(c.call(), TC_OK) << c.name << " with the component";
}

TEST(ConfProxyComponents, OptionsAndRecordCallbacksGoToTheirComponent) {
  ProxyWithComponents p;
  mc_testing::LogCapture log;
  p.fixture.proxy.Reg_Record_Callback(IID_COMPONENT_WB, nullptr);
  EXPECT_EQ(log.Count("CConfProxy::Reg_Record_Callback... m_pWB == NULL"), 1u);
  ASSERT_EQ(p.fixture.proxy.LoadComponents(COM_FLAG_AS | COM_FLAG_WB), TC_OK);
  // Drops the sink and settings calls of the load, so the list below holds only what the next
  // lines cause.
  p.components.calls.clear();
  const uint32_t value = 5;
  EXPECT_EQ(p.fixture.proxy.SetComponentOption(2, 7, &value, 4), TC_OK);
  EXPECT_EQ(p.fixture.proxy.SetComponentOption(512, 8, &value, 4), TC_OK);
  // Component 1024 is answered TC_OK yet adds no operation below, so this answer does not prove
  // that an option reached a component.
  EXPECT_EQ(p.fixture.proxy.SetComponentOption(1024, 9, &value, 4), TC_OK);
  p.fixture.proxy.Reg_Record_Callback(IID_COMPONENT_WB, nullptr);
  p.fixture.proxy.Reg_Record_Callback(IID_COMPONENT_AS, nullptr);
  EXPECT_EQ(p.components.Ops(), (std::vector<std::string>{"2:SetOption", "512:SetOption", "512:RegRecordCallback",
                                                           "2:SH_RegRecordCallback"}));
}

// ---- negotiation ----------------------------------------------------------------------

struct FreedBlocks {
  std::vector<void*> blocks;
  // The installed hook takes over the freeing, so it has to release the block itself after noting
  // its address. It is static because it is passed as a plain function pointer, with the object
  // coming in as self.
  static void Hook(void* self, void* block) {
    static_cast<FreedBlocks*>(self)->blocks.push_back(block);
    std::free(block);
  }
};

TEST(ConfProxyNegotiate, RecordsTheCallbackForEachLoadedComponentAndKeepsTheFirstForZero) {
  ProxyWithComponents p;
  ConfNegotiateRecord* first = conf_negotiate_record_new();
  ConfNegotiateRecord* second = conf_negotiate_record_new();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // 0x202 is 512 plus 2, whiteboard and screen share. Nothing was loaded before, so this call also
  // does the loading, as coms() shows below.
  EXPECT_EQ(p.fixture.proxy.Conf_Get_Negotiate_Data(first, 0x202, &NoteA), TC_OK);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(2), &NoteA);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(512), &NoteA);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(0), &NoteA);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(1), nullptr);
  EXPECT_EQ(p.fixture.proxy.coms(), 0x202u);

  // Only component 1 takes the new callback. The entries of 2 and 512 stay, and so does entry 0,
  // which holds the first callback ever given. The screen share is asked for its data again
  // although its bit is not in this mask.
  EXPECT_EQ(p.fixture.proxy.Conf_Get_Negotiate_Data(second, 1, &NoteB), TC_OK);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(1), &NoteB);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(2), &NoteA);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(512), &NoteA);
  EXPECT_EQ(p.fixture.proxy.FindNegotiateCallback(0), &NoteA);
  EXPECT_EQ(p.components.Count(IID_COMPONENT_AS, "SH_GetNegotiateData"), 2);
  // The proxy's use ended with each call; the creators' remain.
  EXPECT_EQ(first->use_count, 1);
  EXPECT_EQ(second->use_count, 1);
  EXPECT_TRUE(conf_negotiate_record_drop_use(first));
  EXPECT_TRUE(conf_negotiate_record_drop_use(second));
}

TEST(ConfProxyNegotiate, TheLastUserFreesTheRecordArraysFirst) {
  ProxyWithComponents p;
  // The record's creator gives up its use while the screen-share component
  // works on the record (its wait ended).
  bool creator_freed = true;
  // Both start values are ones the hook would not leave behind, so the test fails if the component
  // is never asked.
  int use_seen = -1;
  p.components.SetResult(IID_COMPONENT_AS, "SH_GetNegotiateData", 1202);
  p.components.on_call = [&](const ComponentCall& call) {
    if (call.op != "SH_GetNegotiateData") return;
    ConfNegotiateRecord* seen = reinterpret_cast<ConfNegotiateRecord*>(call.args[0]);
    // The record has two uses here, the creator's and the proxy's. Dropping one leaves 1 and
    // answers false; reading use_count afterwards is allowed only because the proxy's use keeps
    // the record alive.
    creator_freed = conf_negotiate_record_drop_use(seen);
    use_seen = seen->use_count;
  };
  FreedBlocks freed;
  set_conf_negotiate_free_hook(&FreedBlocks::Hook, &freed);
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  ASSERT_NE(record, nullptr);
  // Noted beforehand, because the call below frees the record and its fields cannot be read
  // afterwards.
  void* const dec = record->dec_codecs;
  void* const enc = record->enc_codecs;

  EXPECT_EQ(p.fixture.proxy.Conf_Get_Negotiate_Data(record, COM_FLAG_AS, &NoteA), 1202u);
  // The hook holds the address of a local object, so it is taken out before that object goes out
  // of scope.
  set_conf_negotiate_free_hook(nullptr, nullptr);
  EXPECT_FALSE(creator_freed) << "the creator must not free a record the proxy works on";
  EXPECT_EQ(use_seen, 1);
  // The arrays come before the record, since the record holds the only pointers through which they
  // can be freed.
  EXPECT_EQ(freed.blocks, (std::vector<void*>{dec, enc, record}));
}

TEST(ConfProxyNegotiate, WithoutScreenShareTheRecordStaysTheCreators) {
  DirectProxy fixture;
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  ASSERT_NE(record, nullptr);
  // This fixture offers no component, so the call fails before the record changes hands: the count
  // is still 1 and the creator's drop is the one that frees it.
  EXPECT_EQ(fixture.proxy.Conf_Get_Negotiate_Data(record, COM_FLAG_AS, &NoteA), TC_ERROR_INIT_FAILED);
  EXPECT_EQ(record->use_count, 1);
  EXPECT_TRUE(conf_negotiate_record_drop_use(record));
}

TEST(ConfProxyNegotiate, SetKeepsTheCapabilitiesAndTheBitRate) {
  ProxyWithComponents p;
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  ASSERT_NE(record, nullptr);
  record->max_encode_bit_rate = 2000;
  record->max_decode_bit_rate = 3000;
  record->enable_detect_high = 1;
  record->detect_high_encode_bit_rate = 60000;
  record->detect_high_decode_bit_rate = 50000;
  // The error speaks only of the missing component. Before returning it the proxy has already
  // stored the five values and passed the encode rate, 2000, to the logic.
  EXPECT_EQ(p.fixture.proxy.Conf_Set_Negotiate_Data(record), TC_ERROR_INIT_FAILED) << "no screen share yet";
  const ConfAsDataCapInfo& caps = p.fixture.proxy.as_data_cap_info();
  EXPECT_EQ(caps.values[0], 2000u);
  EXPECT_EQ(caps.values[1], 3000u);
  EXPECT_EQ(caps.values[2], 1u);
  EXPECT_EQ(caps.values[3], 60000u);
  EXPECT_EQ(caps.values[4], 50000u);
  EXPECT_EQ(p.fixture.script.Calls().back(), "SetMaxBitRate:2000");
  EXPECT_TRUE(conf_negotiate_record_drop_use(record));
}

// ---- off the serving thread ---------------------------------------------------------

TEST(ConfProxyThreads, ATimedOutCallIsReportedToTheLogicOnItsThread) {
  // The report of a waiter that gave up is made on "MAIN", where the logic
  // lives, not on the waiter's thread.
  struct Probe : CConfProxy {
    using CConfProxy::CConfProxy;
    using CConfProxy::OnCallTimeout;
  };
  // Declared before the serving thread's object, so it is destroyed after it and outlives the
  // logic that reports to it.
  FakeLogicScript script;
  Probe* probe = nullptr;
  dc_testing::ProxyMainThread main(
      [&] {
        // Ownership goes to the serving object with the returned pointer; the raw one is kept only
        // to reach the member that Probe makes public.
        probe = new Probe(1001);
        return std::unique_ptr<CConfProxy>(probe);
      },
      [&](CConfProxy& served) {
        WujConfInfo info = MakeInfo(1);
        ASSERT_EQ(served.InitConfProxy(nullptr, &info, 0), TC_OK);
      });
  probe->OnCallTimeout(CALL_CONF_SEND_DATA, TC_ERROR_TIMEOUT);
  // The report is posted to the other thread, so it may not have been made yet when OnCallTimeout
  // returns. The text is read only after the count has reached 1.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return script.Count("TrackCallMsgException") == 1; }));
  EXPECT_EQ(script.Calls().back(), "TrackCallMsgException:110/440000005");
}

}  // namespace conf_proxy_test

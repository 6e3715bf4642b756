// The proxy as the sink of the screen-share and annotation components: the
// ready sequence of the screen-share session, the state events mapped to
// their sink messages, the user-defined events with their user ids
// translated, the notices and annotation reports, and the three reports
// that must reach the component on "MAIN".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/dataconf/conf_negotiate_record.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/apiproxy/testing/sink_recorder.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace conf_proxy_as_sink_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAnnotComponent;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeLogicScript;
using dc_testing::SinkRecorder;
using dc_testing::SinkSeen;

// The conference handle the proxy is built with. A recorded message whose handle is 1001 came
// through the conference's callback, while 1001 can't be mistaken for one of the component ids
// that AsCallback and AnnotCallback record.
constexpr uint64_t kHandle = 1001;
// The one user SinkProxy enters in the fake directory. Its value is 0x1389, which is why the
// truncated sample in the user-define test uses that number: a partial read would look like a real
// user.
constexpr uint32_t kKnownUser = 5001;

// The component callbacks record their component id in place of the
// handle; the conference's own messages arrive with the handle.
void AsCallback(uint32_t msg_id, uint32_t value1, int64_t value2, const void* data, uint32_t length) {
  SinkRecorder::Callback(SINK_COM_AS, msg_id, value1, value2, data, length);
}
void AnnotCallback(uint32_t msg_id, uint32_t value1, int64_t value2, const void* data, uint32_t length) {
  SinkRecorder::Callback(SINK_COM_ANNOT, msg_id, value1, value2, data, length);
}

std::string Bytes(const void* data, size_t length) { return std::string(static_cast<const char*>(data), length); }
// Gives the four bytes of the value as they lie in memory, in the machine's own byte order, so it
// can be compared directly with data a message carries.
std::string Word(uint32_t value) { return Bytes(&value, sizeof(value)); }

// A joined proxy served by the test's thread, with the screen-share fake
// loaded as asked, the recorder on every route, and a conference record
// whose annotation switches the test sets.
struct SinkProxy {
  // Members are initialised in declaration order, so the component script exists before the
  // component fake takes its address, and the proxy, declared after the fakes, is destroyed before
  // them. The body then registers the fake component and the callbacks, loads the component, and
  // joins last, so a test starts with a proxy that is ready to act.
  explicit SinkProxy(bool load_as = true, uint32_t display_names = 1, uint32_t dynamic_bg = 1,
                     uint32_t word_1008 = 0)
      : as(&components), proxy(kHandle) {
    // The recorder is reached through static functions and is shared by all tests in the program,
    // so messages left by an earlier test must go before this proxy can report anything.
    SinkRecorder::Clear();
    script.components[IID_COMPONENT_AS] = as.base();
    // Only this user gets an entry. Any other number, such as the 6 used in the user-define test,
    // is unknown to the directory and is expected to be reported as user 0.
    script.user_nodes[kKnownUser] = 9;
    WujConfInfo info;
    std::memset(&info, 0, sizeof(info));
    info.conf_id = 77;
    info.display_anno_name = display_names;
    info.anno_dynamic_bg = dynamic_bg;
    info.value_1008 = word_1008;
    proxy.InitConfProxyMulti(&SinkRecorder::Callback, &info, 0);
    proxy.Reg_Component_Callback(SINK_COM_AS, &AsCallback);
    proxy.Reg_Component_Callback(SINK_COM_ANNOT, &AnnotCallback);
    if (load_as) proxy.LoadComponents(COM_FLAG_AS);
    ConfSessionRecord session;
    std::memset(&session, 0, sizeof(session));
    session.channel_id = 4;
    proxy.Conf_Init_Session(&session);
    // Loading and joining may already have driven the component. Dropping those calls lets a test
    // assert that the list is empty, or holds only what its own steps caused.
    components.calls.clear();
  }
  // The component's calls as "op" or "op(prop, value)" for the share
  // properties, whose 4-byte values are read while the call is made.
  std::vector<std::string> Ops() {
    // Hands over the recorded operations and empties the list, so each call returns just what
    // happened since the previous one. Nothing is collected until RecordOps has installed the
    // hook.
    std::vector<std::string> ops = recorded;
    recorded.clear();
    return ops;
  }
  // Installs a hook that turns each component call into a short string. The lambda keeps a pointer
  // to this object, so the object must stay where it is for as long as the component can be
  // called.
  void RecordOps() {
    components.on_call = [this](const ComponentCall& call) {
      std::string op = call.op;
      // The arguments of SH_SetProp are the property id, the address of the value and its length.
      // Only a length of 4 is read as a number: property 55 holding 1 becomes "SH_SetProp(55, 1)",
      // while the larger property 33 falls to the next branch and becomes "SH_SetProp(33)".
      if (op == "SH_SetProp" && call.args[2] == 4) {
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const void*>(call.args[1]), sizeof(value));
        op += "(" + std::to_string(call.args[0]) + ", " + std::to_string(value) + ")";
      } else if (op == "SH_SetProp" || op == "SH_GetProp") {
        op += "(" + std::to_string(call.args[0]) + ")";
      } else if (op == "SH_SetAnnoNameDisplayCtrl" || op == "SH_SetAnnoDynamicBG") {
        op += "(" + std::to_string(call.args[0]) + ")";
      }
      recorded.push_back(op);
    };
  }
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  CConfProxy proxy;
  std::vector<std::string> recorded;
};

// ---- the ready sequence ------------------------------------------------------------------

TEST(ConfProxyAsReady, TheSessionJoinOfAType2ShareRunsTheWholeSequence) {
  SinkProxy d;
  d.RecordOps();
  // A release of token 5 by a known user, held by the conference since
  // before the component joined.
  uint8_t token_bytes[] = {3, 5, 0, 0, 0, 0x13, 0x89, 1};
  // The record only points at token_bytes, and the script only points at the record. Both are
  // locals of the test and must outlive the state update that asks for the token.
  ShareTokenRecord token = {1, sizeof(token_bytes), token_bytes};
  d.script.share_token = &token;
  mc_testing::LogCapture log;
  // Event 2 with sub type 3 is the successful session join, and the third argument is the share
  // type. Type 2 is the one that also asks the logic for the current token; the next test shows
  // that type 1 does not.
  d.proxy.onAsStateUpdate(2, 3, 2, nullptr, 0);

  EXPECT_EQ(d.as.share_type_word.load(), 2u) << "the reported share type";
  EXPECT_EQ(d.script.Count("ComReadyNotify"), 1);
  EXPECT_EQ(d.script.Count("get_new_share_token_info"), 1);
  // The whole list is compared, so order counts as well as content: the switches go first, the
  // token's effect follows, and property 33 is read before it is written back. An extra component
  // call would fail the test too.
  EXPECT_EQ(d.Ops(), (std::vector<std::string>{"SH_SetAnnoNameDisplayCtrl(1)", "SH_SetProp(55, 1)",
                                               "SH_SetAnnoDynamicBG(1)", "SH_SetProp(54, 1)",
                                               "SH_ClearShareReset", "SH_GetProp(33)", "SH_SetProp(33)"}))
      << "switches, the token replayed, the capability read back and applied";
  const std::vector<SinkSeen> seen = SinkRecorder::All();
  // An ASSERT rather than an EXPECT, because the lines below index the first two entries and must
  // not run on a shorter list.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].handle, kHandle) << "1031 is the conference's";
  EXPECT_EQ(seen[0].msg_id, CONF_MSG_ON_COMPONENT_READY);
  EXPECT_EQ(seen[0].value1, 0u);
  EXPECT_EQ(seen[0].value2, SINK_COM_AS);
  EXPECT_EQ(seen[0].data, Word(2)) << "the 4-byte share type";
  EXPECT_EQ(seen[1].msg_id, CONF_MSG_ON_TOKEN) << "the replayed token reported";
  EXPECT_EQ(log.Count("[TCAP]CConfProxy::NotifyAsReady... Sharing** Load CONF_AS_TYPE_SCREENSHARE_EX"), 1u);
  EXPECT_EQ(log.Count("Sharing** EventT:(string)SHCBK_STATE_SESSION, SubT:join session success"), 1u);
}

TEST(ConfProxyAsReady, TheRecordsSwitchesAndAPendingCapabilityDecideTheRest) {
  // Names off, no dynamic background, the word at 1008 set; a capability
  // record that arrived before the component.
  SinkProxy d(false, 0, 0, 7);
  d.RecordOps();
  // Without the component the capability waits; the load applies it.
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  ASSERT_NE(record, nullptr);
  d.proxy.Conf_Set_Negotiate_Data(record);
  // The test gives up its own use of the record before the component is loaded. What the load
  // applies must therefore come from what the proxy kept, not from the test's reference.
  conf_negotiate_record_drop_use(record);
  d.proxy.LoadComponents(COM_FLAG_AS);
  const std::vector<std::string> load = d.Ops();
  // Only the number of property 33 writes is checked here, because loading may make other calls as
  // well. Exactly one shows that the waiting capability was applied and not repeated.
  EXPECT_EQ(std::count(load.begin(), load.end(), "SH_SetProp(33)"), 1);
  d.proxy.onAsStateUpdate(2, 3, 1, nullptr, 0);
  // The switches are written even when they are 0, so the component is told "off" instead of being
  // left with its default. Only SH_SetAnnoNameDisplayCtrl is missing from the sequence seen in the
  // test above.
  EXPECT_EQ(d.Ops(), (std::vector<std::string>{"SH_SetProp(55, 0)", "SH_SetAnnoDynamicBG(0)", "SH_SetProp(54, 0)",
                                               "SH_SetProp(33)"}))
      << "no name switch; the pending capability applied, no token replay for type 1";
  EXPECT_EQ(d.script.Count("get_new_share_token_info"), 0);
  // The same join reported again repeats the switches but not property 33, because the first
  // report used up the pending capability. Each of the two reports still sends its own ready
  // message.
  d.proxy.onAsStateUpdate(2, 3, 1, nullptr, 0);
  EXPECT_EQ(d.Ops(), (std::vector<std::string>{"SH_SetProp(55, 0)", "SH_SetAnnoDynamicBG(0)", "SH_SetProp(54, 0)"}))
      << "the pending flag was cleared";
  EXPECT_EQ(SinkRecorder::Of(CONF_MSG_ON_COMPONENT_READY).size(), 2u);
}

TEST(ConfProxyAsReady, WithoutComponentOrTokenOnlyTheReadyMessageGoesOut) {
  // Type 2 is reported with no component loaded and no share token in the script. The steps that
  // need either one are skipped, and the application still learns the share type from the ready
  // message.
  SinkProxy d(false);
  d.proxy.onAsStateUpdate(2, 3, 2, nullptr, 0);
  const std::vector<SinkSeen> seen = SinkRecorder::All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg_id, CONF_MSG_ON_COMPONENT_READY);
  EXPECT_EQ(seen[0].data, Word(2));
  EXPECT_TRUE(d.components.calls.empty());
}

// ---- state events ------------------------------------------------------------------------

TEST(ConfProxyAsState, EachEventBecomesItsMessageOrOnlyALine) {
  const uint32_t annotation = 512;
  const std::string data = Word(annotation);
  // One row is one state event and the message it should cause. In the pass-through rows the sub
  // type becomes value1 and the parameter value2: event 1 with 4 and 2 gives message 2121 with 4
  // and 2. Event 11 keeps only the parameter, and events 13 to 15 carry zeros.
  const struct Case {
    const char* name;
    uint32_t event, sub_type, param;
    bool send;  // a message goes out
    uint32_t msg_id, value1;
    int64_t value2;
    bool with_data;  // the component's data is passed on
  } cases[] = {
      {"sharing state", 1, 4, 2, true, 2121, 4, 2, true},
      {"event 7", 7, 4, 5, true, 2127, 4, 5, true},
      {"event 8", 8, 4, 5, true, 2128, 4, 5, true},
      {"start share with error 7: no data whatever was given", 11, 4, 7, true, 2172, 0, 7, false},
      {"share initialisation failed", 12, 4, 9, true, 2173, 4, 9, false},
      {"capture type switched", 13, 4, 9, true, 2129, 0, 0, false},
      {"sharing application not in front", 14, 4, 9, true, 2132, 0, 0, false},
      {"capture fell back", 15, 4, 9, true, 2133, 0, 0, false},
      {"2176 passes under its own id", 2176, 4, 9, true, 2176, 4, 9, true},
      {"2123 passes", 2123, 4, 9, true, 2123, 4, 9, true},
      {"2180 passes", 2180, 4, 9, true, 2180, 4, 9, true},
      {"2124 is only logged", 2124, 4, 9, false, 0, 0, 0, false},
      {"a session owner event is only logged", 2, 1, 1, false, 0, 0, 0, false},
      {"an unknown event is only logged", 99, 0, 0, false, 0, 0, 0, false},
  };
  SinkProxy d;
  for (const Case& c : cases) {
    SinkRecorder::Clear();
    // The same four bytes are passed with every event, including those whose message should have
    // no data. A row with with_data false therefore proves that the proxy dropped the data, not
    // that there was none to send.
    d.proxy.onAsStateUpdate(c.event, c.sub_type, c.param, data.data(), static_cast<uint32_t>(data.size()));
    const std::vector<SinkSeen> seen = SinkRecorder::All();
    ASSERT_EQ(seen.size(), c.send ? 1u : 0u) << c.name;
    if (!c.send) continue;
    EXPECT_EQ(seen[0].handle, SINK_COM_AS) << c.name << ": from component 2";
    EXPECT_EQ(seen[0].msg_id, c.msg_id) << c.name;
    EXPECT_EQ(seen[0].value1, c.value1) << c.name;
    EXPECT_EQ(seen[0].value2, c.value2) << c.name;
    EXPECT_EQ(seen[0].has_data, c.with_data) << c.name;
    EXPECT_EQ(seen[0].length, c.with_data ? 4u : 0u) << c.name;
  }
  EXPECT_TRUE(d.components.calls.empty()) << "no state event but the join drives the component";
}

TEST(ConfProxyAsState, TheReadableLineNamesTheSharingStateAndAnnotation) {
  SinkProxy d;
  mc_testing::LogCapture log;
  const uint32_t annotation = 512;
  // Three reports, chosen so that each produces a different line: 512 in a full word reads as
  // annotation started, the same address with a length of 2 reads as no annotation, and a session
  // event without data prints NULL. The annotation flag is logged as true for the first one only.
  d.proxy.onAsStateUpdate(1, 0, 2, &annotation, 4);
  d.proxy.onAsStateUpdate(1, 0, 0, &annotation, 2);
  d.proxy.onAsStateUpdate(2, 1, 0, nullptr, 0);
  EXPECT_EQ(log.Count("EventT:(string)SHCBK_STATE_SHARINGSTATE, SubT:0, Param:start send, pData:start annotation"), 1u);
  EXPECT_EQ(log.Count("Param:stop share, pData:no annotation,dwDataLen:2"), 1u) << "two bytes hold no word";
  EXPECT_EQ(log.Count("m_bAsAnnotation: true"), 1u);
  EXPECT_EQ(log.Count("SubT:SHSESSION_OWNER, Param:SHACTION_DELETE, pData:NULL"), 1u);
}

// ---- user-defined events -----------------------------------------------------------------

TEST(ConfProxyAsUserDefine, UserIdsBecomeUserNumbersAndNoByteIsInvented) {
  SinkProxy d;
  // A user id followed by two more words, 12 bytes in all. Only the first word may be translated;
  // the distinctive values behind it show whether the remaining 8 bytes arrive unchanged and in
  // place.
  const uint32_t known_then_more[3] = {kKnownUser, 0xAABBCCDDu, 0x11223344u};
  const uint32_t unknown = 6;
  const uint16_t half = 0x1389;
  uint32_t known_number = kKnownUser;
  const std::string tail = Bytes(&known_then_more[1], 8);
  // Event 1 carries the user in the parameter, so the translated number appears in value2. Event 2
  // carries it in the first data word and passes the parameter through. Two bytes are too few for
  // an id and come out as two zero bytes; a null pointer with length 9 yields one zero word of 4
  // bytes, not 9.
  const struct Case {
    const char* name;
    uint32_t event, param;
    const void* data;
    uint32_t length;
    uint32_t msg_id;
    int64_t value2;
    std::string seen_data;
    uint32_t seen_length;
  } cases[] = {
      {"event 1, a known user", 1, kKnownUser, nullptr, 0, 2151, kKnownUser, "", 0},
      {"event 1, user 0", 1, 0, nullptr, 0, 2151, 0, "", 0},
      {"event 1, a user the directory does not know", 1, unknown, nullptr, 0, 2151, 0, "", 0},
      {"event 2, a known user", 2, 3, &known_number, 4, 2152, 3, Word(kKnownUser), 4},
      {"event 2, the user's number and the rest of the data", 2, 3, known_then_more, 12, 2152, 3,
       Word(kKnownUser) + tail, 12},
      {"event 2, two bytes: no user id", 2, 3, &half, 2, 2152, 3, std::string(2, '\0'), 2},
      {"event 2, no data: user 0, never more than its word", 2, 3, nullptr, 9, 2152, 3, Word(0), 4},
      {"event 5 passes as 2155", 5, 3, &unknown, 4, 2155, 3, Word(unknown), 4},
  };
  for (const Case& c : cases) {
    SinkRecorder::Clear();
    d.proxy.onAsUserDefineMsg(c.event, 8, c.param, c.data, c.length);
    const std::vector<SinkSeen> seen = SinkRecorder::All();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].handle, SINK_COM_AS) << c.name;
    EXPECT_EQ(seen[0].msg_id, c.msg_id) << c.name;
    EXPECT_EQ(seen[0].value1, 8u) << c.name << ": the sub type";
    EXPECT_EQ(seen[0].value2, c.value2) << c.name;
    EXPECT_EQ(seen[0].length, c.seen_length) << c.name;
    EXPECT_EQ(seen[0].data, c.seen_data) << c.name;
  }
}

// ---- notices, data and annotation reports -----------------------------------------------------

TEST(ConfProxyAsReports, EachReportBecomesItsSinkMessage) {
  SinkProxy d;
  // The constructor loads only the screen-share component, so the annotation fake is made, entered
  // in the script and loaded here. The test holds a reference of its own, which the Release at the
  // end gives back.
  FakeAnnotComponent* annot = d.components.MakeAnnot();
  d.script.components[IID_COMPONENT_KORVIX_WB] = annot->base();
  d.proxy.LoadComponents(COM_FLAG_KORVIX_WB);
  const char text[] = "notice";
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  AnnotNameRecord name;
  // Zeroing the whole record also fixes any padding and unused fields, so its bytes can be
  // compared as a block. The matching case passes a length of 288, and the expected data is the
  // full size of this record.
  std::memset(&name, 0, sizeof(name));
  name.user_no = 42;
  name.doc_id = 3;
  const std::string name_bytes = Bytes(&name, sizeof(name));
  // Each row pairs a report with the one message it must cause, and the route tells which callback
  // it took: the conference handle or a component id. Text 3001 is cut to its given length, so 3
  // bytes of "notice" give "not". The notices 3003 to 3008 called with 1, 2, 3 deliver 2 and 3;
  // the first argument does not appear.
  const struct Case {
    const char* name;
    std::function<void(CConfProxy&)> report;
    uint64_t route;
    uint32_t msg_id, value1;
    int64_t value2;
    std::string data;
  } cases[] = {
      {"screen data", [&](CConfProxy& p) { p.onAsScreenDataUpdate(3, 4, 5, five, 5); }, SINK_COM_AS, 2113, 4, 5,
       Bytes(five, 5)},
      {"annotation data", [&](CConfProxy& p) { p.onAsAnnotationDataUpdate(4, 4, 5, five, 5); }, SINK_COM_AS, 2134, 4,
       5, Bytes(five, 5)},
      {"text 3001", [&](CConfProxy& p) { p.onAsMsg3001(9, text, 3); }, kHandle, 3001, 9, 0, "not"},
      {"text 3002", [&](CConfProxy& p) { p.onAsMsg3002(9, text, sizeof(text)); }, kHandle, 3002, 9, 0,
       Bytes(text, sizeof(text))},
      {"notice 3003", [](CConfProxy& p) { p.onAsMsg3003(1, 2, 3); }, kHandle, 3003, 2, 3, ""},
      {"notice 3004", [](CConfProxy& p) { p.onAsMsg3004(1, 2, 3); }, kHandle, 3004, 2, 3, ""},
      {"notice 3006", [](CConfProxy& p) { p.onAsMsg3006(1, 2, 3); }, kHandle, 3006, 2, 3, ""},
      {"notice 3007", [](CConfProxy& p) { p.onAsMsg3007(1, 2, 3); }, kHandle, 3007, 2, 3, ""},
      {"notice 3008", [](CConfProxy& p) { p.onAsMsg3008(1, 2, 3); }, kHandle, 3008, 2, 3, ""},
      {"annotation data of the share", [&](CConfProxy& p) { p.onAsAnnotDataUpdate(five, 5, 1); }, SINK_COM_AS, 2833,
       0, 0, Bytes(five, 5)},
      {"dynamic background capability", [](CConfProxy& p) { p.onAsAnnotMsgCallback(4, 0, 1, nullptr, 0); }, kHandle,
       2907, 1, 0, ""},
      {"an owner name of 288 bytes", [&](CConfProxy& p) { p.onAsAnnotMsgCallback(5, 0, 0, &name, 288); },
       SINK_COM_AS, 2908, 0, 0, name_bytes},
      {"the screen locked", [](CConfProxy& p) { p.onAsScreenLock(); }, SINK_COM_AS, 3005, 0, 0, ""},
      {"annotation component data", [&](CConfProxy& p) { p.onAnnotDataChange(6, five, 5); }, SINK_COM_ANNOT, 2833, 0,
       0, Bytes(five, 5)},
      {"annotation component ready", [](CConfProxy& p) { p.onAnnotComponentReady(7); }, kHandle, 1031, 7, 1024, ""},
  };
  for (const Case& c : cases) {
    SinkRecorder::Clear();
    c.report(d.proxy);
    dc_testing::ExpectOnlyMessage(c.name, {c.route, c.msg_id, c.value1, c.value2, c.data});
  }
  // Counted over the load and all the reports together, since the call list is not cleared after
  // the component is loaded.
  EXPECT_EQ(d.components.Count(IID_COMPONENT_KORVIX_WB, "QueryDataType"), 1);
  annot->Release();
}

TEST(ConfProxyAsReports, AnOwnerNameOfAnyOtherLengthSendsNothing) {
  SinkProxy d;
  uint8_t record[300] = {};
  // The lengths sit on both sides of 288, including 287 and 289. The buffer has 300 bytes, so even
  // the longest claimed length stays inside it. The two calls after the loop give the right length
  // with a null record, and with code 9 instead of 5.
  for (uint32_t length : {0u, 200u, 287u, 289u, 300u}) {
    d.proxy.onAsAnnotMsgCallback(5, 0, 0, record, length);
  }
  d.proxy.onAsAnnotMsgCallback(5, 0, 0, nullptr, 288);
  d.proxy.onAsAnnotMsgCallback(9, 0, 0, record, 288);
  EXPECT_TRUE(SinkRecorder::All().empty());
}

TEST(ConfProxyAsReports, NameQueriesGoToTheDirectory) {
  SinkProxy d;
  char name[64] = {};
  EXPECT_EQ(d.proxy.onAsAnnotMsgCallback(3, 0, kKnownUser, name, 64), 1u);
  EXPECT_EQ(d.proxy.onAsAnnotationGetUsername(kKnownUser, name), 1u);
  // Starts as a non-null value that is never dereferenced, so the later check can tell that the
  // proxy wrote null into it when no token exists.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(d.proxy.onAsGetShareTokenInfo(&out), nullptr);
  EXPECT_EQ(out, nullptr);
  // An empty token is enough, because the test compares addresses: the returned pointer and the
  // out value must both be the very record the script holds.
  ShareTokenRecord token = {1, 0, nullptr};
  d.script.share_token = &token;
  EXPECT_EQ(d.proxy.onAsGetShareTokenInfo(&out), &token);
  EXPECT_EQ(out, &token);
  EXPECT_EQ(d.script.Calls().back(), "get_new_share_token_info:1") << "the screen share waits for the token";
  CConfProxy bare(1002);
  EXPECT_EQ(bare.onAsGetShareTokenInfo(&out), nullptr) << "no visitor";
}

// ---- the reports carried to "MAIN" -----------------------------------------------------------

class AsSinkOnMain : public ::testing::Test {
 protected:
  AsSinkOnMain()
      : as_(&components_), main_(kHandle, [this](CConfProxy& proxy) {
          script_.components[IID_COMPONENT_AS] = as_.base();
          WujConfInfo info;
          std::memset(&info, 0, sizeof(info));
          proxy.InitConfProxy(nullptr, &info, 0);
          proxy.LoadComponents(COM_FLAG_AS);
          main_id_ = std::this_thread::get_id();
          components_.on_call = [this](const ComponentCall& call) {
            if (call.op == "SH_UpdateScreenSize" || call.op == "SH_ResetCapThread" || call.op == "SH_UpdateAnnotBG") {
              seen_on_ = std::this_thread::get_id();
              seen_values_ = call.args;
              // The counter is raised last on purpose. A test that has seen the new count through
              // this atomic may then read seen_values_, a plain vector, because the writes before
              // the increment are visible to it.
              calls_.fetch_add(1);
            }
          };
        }) {}
  FakeLogicScript script_;
  FakeComponentScript components_;
  FakeAsComponent as_;
  std::thread::id main_id_;
  std::atomic<std::thread::id> seen_on_{};
  std::vector<uint64_t> seen_values_;
  std::atomic<int> calls_{0};
  // Declared last so that it is built after everything its setup function touches, and destroyed
  // first, while the fakes the proxy uses still exist.
  dc_testing::ProxyMainThread main_;
};

TEST_F(AsSinkOnMain, AScreenSizeFromATaskThreadIsAppliedOnMainWhileTheTaskWaits) {
  mc_testing::LogCapture log;
  std::thread task([&] { main_.proxy().onAsUpdateScreenSize(1, 1920, -1080); });
  // Joining only proves that the task's call returned. Since the count is checked with no further
  // waiting, the component must have been driven before that return.
  task.join();
  EXPECT_EQ(calls_.load(), 1) << "done before the task's call returned";
  EXPECT_EQ(seen_on_.load(), main_id_);
  // The negative height must be widened with its sign: -1080 is expected as 0xFFFFFFFFFFFFFBC8,
  // not as the 32-bit pattern with zeros above it.
  EXPECT_EQ(seen_values_, (std::vector<uint64_t>{1, 1920, static_cast<uint64_t>(int64_t{-1080})}));
  EXPECT_EQ(log.Count("[TCAP]== CConfProxy::onAsUpdateScreenSize in thread,"), 1u);
  main_.Run([](CConfProxy& proxy) { proxy.onAsUpdateScreenSize(2, 3, 4); });
  EXPECT_EQ(calls_.load(), 2) << "on MAIN at once";
}

TEST_F(AsSinkOnMain, BackgroundAndCaptureResetArePostedWithoutWaiting) {
  const uint64_t user_no = 0x1234567;
  std::thread task([&] {
    // The pointer argument is a number in disguise and is never dereferenced. The component must
    // receive the same number, so the post may not treat it as an address to copy from.
    main_.proxy().onAsAnnotationBGUpdate(reinterpret_cast<void*>(static_cast<uintptr_t>(user_no)));
  });
  task.join();
  // The task may finish before "MAIN" has handled the message, so the count is polled. Checking it
  // right after the join, as the screen-size test does, would be a race here.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return calls_.load() == 1; }));
  EXPECT_EQ(seen_on_.load(), main_id_);
  EXPECT_EQ(seen_values_, (std::vector<uint64_t>{user_no})) << "the slot carries the user number";
  std::thread reset([&] { main_.proxy().onAsResetCapThread(); });
  reset.join();
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return calls_.load() == 2; }));
  EXPECT_EQ(seen_on_.load(), main_id_);
  // Both calls are made on "MAIN" itself, and Run returns after its function has finished. The
  // count therefore goes from 2 to 4 without polling.
  main_.Run([&](CConfProxy& proxy) {
    proxy.onAsResetCapThread();
    proxy.onAsAnnotationBGUpdate(nullptr);
  });
  EXPECT_EQ(calls_.load(), 4) << "on MAIN at once";
}

}  // namespace conf_proxy_as_sink_test

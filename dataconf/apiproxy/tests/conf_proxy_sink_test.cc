// The proxy as the sink of the conference logic and the document-share
// component: the token message read and decided (3000, the screen-share
// session event, or nothing), the engine pace it and sharing set, the
// restart of a share moved onto "MAIN", and the document reports turned
// into their sink messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/conf_token_msg.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/apiproxy/testing/sink_recorder.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"

namespace conf_proxy_sink_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;
using dc_testing::SinkRecorder;
using dc_testing::SinkSeen;

// The `own` engine in DirectProxy is built with the text "77" and a pace test searches for
// [MC_Server_Engine_77], so those two strings must change together with this number.
constexpr uint32_t kConfId = 77;
// Equals 0x1389, which is why the token messages below spell this user as the bytes 0, 0, 0x13,
// 0x89.
constexpr uint32_t kKnownUser = 5001;

// The session events the proxy reports to its own screen-share sink.
struct SessionEvent {
  // `length` is the payload size as reported, while `user_id` is decoded from the payload and
  // stays 0 when that is shorter than four bytes.
  uint32_t event, sub_type, param, user_id, length;
};

// Replaces the handler of the proxy under test rather than listening beside it: the override
// stores the event and does not call the base class, so a test sees what the proxy decided to
// report and nothing beyond that runs.
class SessionEventProxy : public CConfProxy {
 public:
  using CConfProxy::CConfProxy;
  void onAsStateUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                       uint32_t length) override {
    uint32_t user_id = 0;
    // The payload comes as an untyped pointer, so it is copied in the machine's own byte order
    // instead of being read through a cast that would assume alignment.
    if (data != nullptr && length >= sizeof(user_id)) std::memcpy(&user_id, data, sizeof(user_id));
    events.push_back({event, sub_type, param, user_id, length});
  }
  std::vector<SessionEvent> events;
};

// A joined proxy served by the test's thread with the components asked
// for, the recorder as its conference and document-share callback, and the
// three engines a conference paces.
struct DirectProxy {
  // The member order matters. `as` and `wb` take the address of `components`, so it must be
  // declared before them, and because members are destroyed in reverse, the proxy goes away while
  // the fakes it was given still exist. Passing 0 for `coms` gives a joined proxy with no
  // component loaded.
  explicit DirectProxy(uint32_t coms = COM_FLAG_AS | COM_FLAG_WB, uint32_t display_names = 1)
      : as(&components), wb(&components), proxy(1001), rqmx("RQMX"), nc("NC"), own("77") {
    // The recorder is static and shared by the tests, so messages left by an earlier proxy have to
    // go before this one can report.
    SinkRecorder::Clear();
    // The fakes are put into the script before LoadComponents below, the step at which the proxy
    // obtains its components.
    script.components[IID_COMPONENT_AS] = as.base();
    script.components[IID_COMPONENT_WB] = wb.base();
    // The only user entered in the script's directory. Users 88 and 99 in the token cases are
    // therefore unknown to it.
    script.user_nodes[kKnownUser] = 9;
    WujConfInfo info;
    // Fields not assigned below are zero rather than stack contents.
    std::memset(&info, 0, sizeof(info));
    info.conf_id = kConfId;
    info.display_anno_name = display_names;
    proxy.InitConfProxyMulti(&SinkRecorder::Callback, &info, 0);
    proxy.Reg_Component_Callback(SINK_COM_WB, &SinkRecorder::ComCallback);
    if (coms != 0) proxy.LoadComponents(coms);
    ConfSessionRecord session;
    std::memset(&session, 0, sizeof(session));
    session.channel_id = 4;
    proxy.Conf_Init_Session(&session);
    // Loading and joining may already have called the components. The list is emptied last so that
    // a test starts from its own calls.
    components.calls.clear();
  }
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
  SessionEventProxy proxy;
  MC_Attached_Server_Engine rqmx;
  MC_Attached_Server_Engine nc;
  MC_Attached_Server_Engine own;
};

// Takes ints so that a table can mix decimal and hex without narrowing errors; a value above 255
// would lose its upper bits in the cast.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// How many engines were set to the fast or the slow pace.
size_t FastPaceLines(mc_testing::LogCapture& log) { return log.Count("pollerEmptyTime = 5, pollerUsedTime = 3"); }
// One line is expected per engine, so a count of 3 means that all of DirectProxy's engines
// changed. The two patterns cannot match each other's lines: the comma after the 5 in the fast one
// rules out 50.
size_t SlowPaceLines(mc_testing::LogCapture& log) { return log.Count("pollerEmptyTime = 50, pollerUsedTime = 45"); }

// ---- the token message ------------------------------------------------------------------

TEST(ConfTokenMsgReader, FieldsPastTheEndReadAsZero) {
  // Layout by offset: 0 message type, 1 token type, 2 user type, 3 to 6 user id, 7 result, 8 to 11
  // extension length. The last four bytes 0, 0, 1, 0 therefore read as 0x100, or 256.
  const std::vector<uint8_t> whole = Bytes({3, 5, 0, 0x01, 0x02, 0x03, 0x04, 9, 0, 0, 0x01, 0x00});
  ConfTokenMsg msg = ReadConfTokenMsg(whole.data(), static_cast<uint32_t>(whole.size()));
  EXPECT_EQ(msg.msg_type, 3);
  EXPECT_EQ(msg.token_type, 5);
  EXPECT_EQ(msg.user_type, 0);
  EXPECT_EQ(msg.user_id, 0x01020304u) << "big-endian";
  EXPECT_EQ(msg.result, 9);
  EXPECT_EQ(msg.extend_data_len, 0x100u);
  // Six bytes hold three of the four user id bytes. The field must read as 0 as a whole, not as a
  // partial 0x010203.
  msg = ReadConfTokenMsg(whole.data(), 6);
  EXPECT_EQ(msg.token_type, 5);
  EXPECT_EQ(msg.user_id, 0u) << "a user id cut by the end reads as 0";
  EXPECT_EQ(msg.result, 0);
  // Eight bytes end exactly after the result, the last offset that may still be read, so the
  // result survives and the extension length does not.
  msg = ReadConfTokenMsg(whole.data(), 8);
  EXPECT_EQ(msg.result, 9);
  EXPECT_EQ(msg.extend_data_len, 0u);
  msg = ReadConfTokenMsg(nullptr, 12);
  EXPECT_EQ(msg.msg_type, 0) << "a null buffer is empty whatever its length";
  EXPECT_EQ(msg.token_type, 0);
}

// Each row is one message with its complete outcome. For example {3, 5, 0, 0, 0, 0x13, 0x89, 1} is
// message type 3 for token 5 by user 5001 with result 1: one 3000 record goes out, no session
// event, and three engines turn slow. An unknown user is not dropped in every case: 99 with token
// 5 is, while 88 with token 0 is still reported when no screen share is loaded.
TEST(ConfProxyTokenMsg, EachMessageIsReportedDecidedOrDropped) {
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Loading only COM_FLAG_WB leaves the proxy without a screen share, which turns the same token
    // 0 indication from a session event into a 3000 record.
    uint32_t coms;
    bool record;  // a 3000 goes out
    ConfTokenRecord expected;
    // In the rows that expect an event, tokens 0 and 1 both give sub type 1, and the parameter
    // tells the direction: 1 for an owner indication, 0 for a release.
    std::vector<uint32_t> session_event;  // event, sub type, parameter, user id; empty: none
    int pace;                             // 2 fast, 1 slow, 0 untouched
    const char* line;                     // a line that must be logged
  } cases[] = {
      {"three bytes: an owner indication for user 0",
       Bytes({2, 2, 1}), COM_FLAG_AS, false, {}, {}, 0, "[TCCL][share_token]on_conf_token_msg user id is 0."},
      {"a release of token 5 by a known user",
       Bytes({3, 5, 0, 0, 0, 0x13, 0x89, 1}), COM_FLAG_AS, true, {3, 5, 0, kKnownUser, 1, {}}, {}, 1, nullptr},
      {"an owner indication of token 0 taken by the screen share",
       Bytes({2, 0, 1, 0, 0, 0, 88}), COM_FLAG_AS, false, {}, {2, 1, 1, 88}, 2, nullptr},
      {"a release of token 1 taken by the screen share",
       Bytes({3, 1, 1, 0, 0, 0, 88}), COM_FLAG_AS, false, {}, {2, 1, 0, 88}, 1, nullptr},
      {"an owner indication of token 0 without screen share",
       Bytes({2, 0, 1, 0, 0, 0, 88, 4}), COM_FLAG_WB, true, {2, 0, 1, 88, 4, {}}, {}, 2,
       "[TCSS]CConfProxy::CheckMsgCallBack  NULL == m_pAS"},
      {"an owner indication by a user the directory does not know",
       Bytes({2, 5, 0, 0, 0, 0, 99}), COM_FLAG_AS, false, {}, {}, 0, "user id is 0."},
      {"another message type passes the screen share by",
       Bytes({4, 0, 1, 0, 0, 0, 88}), COM_FLAG_AS, true, {4, 0, 1, 88, 0, {}}, {}, 0, nullptr},
      {"a release cut inside the user id",
       Bytes({3, 6, 1, 0, 0}), COM_FLAG_AS, true, {3, 6, 1, 0, 0, {}}, {}, 0, nullptr},
  };
  // Each row gets a new proxy, whose constructor also clears the recorder. The log capture starts
  // after it, so lines written during setup are not counted.
  for (const Case& c : cases) {
    DirectProxy d(c.coms);
    mc_testing::LogCapture log;
    d.proxy.on_conf_token_msg(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    const std::vector<SinkSeen> tokens = SinkRecorder::Of(CONF_MSG_ON_TOKEN);
    // This has to be an ASSERT because tokens[0] is read next. A failure ends the test, and later
    // rows are not run.
    ASSERT_EQ(tokens.size(), c.record ? 1u : 0u) << c.name;
    if (c.record) {
      ASSERT_EQ(tokens[0].length, sizeof(ConfTokenRecord)) << c.name;
      // The whole object is compared as bytes, so a stray byte between fields fails the row even
      // when every field is right.
      EXPECT_EQ(tokens[0].data, std::string(reinterpret_cast<const char*>(&c.expected), sizeof(c.expected)))
          << c.name << ": the record, its padding cleared";
    }
    if (c.session_event.empty()) {
      EXPECT_TRUE(d.proxy.events.empty()) << c.name;
    } else {
      ASSERT_EQ(d.proxy.events.size(), 1u) << c.name;
      const SessionEvent& e = d.proxy.events[0];
      EXPECT_EQ((std::vector<uint32_t>{e.event, e.sub_type, e.param, e.user_id}), c.session_event) << c.name;
      EXPECT_EQ(e.length, 4u) << c.name;
    }
    // Both paces are counted for every row, so pace 0 demands that neither was set, and 2 or 1
    // demands that the opposite one was not.
    EXPECT_EQ(FastPaceLines(log), c.pace == 2 ? 3u : 0u) << c.name << ": RQMX, NC and the conference's engine";
    EXPECT_EQ(SlowPaceLines(log), c.pace == 1 ? 3u : 0u) << c.name;
    if (c.line != nullptr) {
      EXPECT_EQ(log.Count(c.line), 1u) << c.name;
    }
    const bool has_as = (c.coms & COM_FLAG_AS) != 0;
    // A loaded screen share gets this call once per message whatever the decision, including for
    // rows whose message is dropped.
    EXPECT_EQ(d.components.Count(IID_COMPONENT_AS, "SH_ClearShareReset"), has_as ? 1 : 0) << c.name;
  }
}

// The first message has seven bytes and so no result byte. The second is null and reads as all
// zeros; its message type 0 is not the owner indication that is dropped for user 0, so it is
// reported too. The recorder is not cleared in between, hence the total of 2.
TEST(ConfProxyTokenMsg, TheDocumentShareTokenIsReadTheSameWay) {
  DirectProxy d;
  const std::vector<uint8_t> bytes = Bytes({3, 5, 0, 0, 0, 0x13, 0x89});
  d.proxy.onDsTokenMsg(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(SinkRecorder::Of(CONF_MSG_ON_TOKEN).size(), 1u);
  d.proxy.onDsTokenMsg(nullptr, 0);
  EXPECT_EQ(SinkRecorder::Of(CONF_MSG_ON_TOKEN).size(), 2u) << "an empty release-less message still reports";
}

// ---- engine pace ------------------------------------------------------------------------

TEST(ConfProxyPace, SharingAndNewDocumentsSpeedTheEnginesUp) {
  DirectProxy d;
  mc_testing::LogCapture log;
  // 7 selects the slow pace, whereas mode 2 in the table below selects the fast one.
  d.proxy.SetEnginePace(7);
  EXPECT_EQ(SlowPaceLines(log), 3u);
  EXPECT_EQ(log.Count("[MC_Server_Engine_77] pollerEmptyTime = 50"), 1u) << "the conference's own engine";
  const struct Case {
    const char* name;
    std::function<void(CConfProxy&)> call;
  } cases[] = {
      {"preparing a share", [](CConfProxy& p) { p.as_prepare_share(nullptr); }},
      {"receiving a share", [](CConfProxy& p) { p.as_recv_start(nullptr); }},
      {"a new document", [](CConfProxy& p) { p.onDsDocChange(1, 3, 4, 0, nullptr); }},
      {"mode 2", [](CConfProxy& p) { p.SetEnginePace(2); }},
  };
  for (const Case& c : cases) {
    // Without this the three lines of the previous case would be added to the count.
    log.Clear();
    c.call(d.proxy);
    EXPECT_EQ(FastPaceLines(log), 3u) << c.name;
  }
  log.Clear();
  d.proxy.as_start_share();
  d.proxy.onDsDocChange(0, 3, 4, 0, nullptr);
  // Neither count can be negative, so a sum of 0 proves both are 0.
  EXPECT_EQ(FastPaceLines(log) + SlowPaceLines(log), 0u) << "starting a share and removing a document leave the pace";
}

// ---- restart of a share ------------------------------------------------------------------

TEST(ConfProxyRestartShare, AnotherThreadResetsTheComponentOnMainWithinItsWait) {
  // These locals are declared before `main` because its setup function keeps references to them;
  // they must outlive the thread that runs the proxy.
  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as(&components);
  // Atomic because the reset writes it on one thread and the test reads it on another. The initial
  // value names no thread, so a reset that never happened cannot pass for one on MAIN.
  std::atomic<std::thread::id> reset_on{};
  dc_testing::ProxyMainThread main(kConfId, [&](CConfProxy& proxy) {
    script.components[IID_COMPONENT_AS] = as.base();
    WujConfInfo info;
    std::memset(&info, 0, sizeof(info));
    proxy.InitConfProxy(nullptr, &info, 0);
    proxy.LoadComponents(COM_FLAG_AS);
    components.on_call = [&](const ComponentCall& call) {
      if (call.op == "SH_Reset") reset_on = std::this_thread::get_id();
    };
  });
  std::thread::id main_id;
  // The thread id is a plain variable read further down, so this relies on Run returning only
  // after the function has run.
  main.Run([&](CConfProxy&) { main_id = std::this_thread::get_id(); });
  mc_testing::LogCapture log;
  std::thread engine([&] { main.proxy().on_conf_restart_share(7); });
  // Nothing but this join separates the report from the check, so finding the id set shows that
  // on_conf_restart_share waited for MAIN instead of just posting to it.
  engine.join();
  EXPECT_EQ(reset_on.load(), main_id) << "done on MAIN before the reporter's call returned";
  EXPECT_EQ(log.Count("[TCAP]== CConfProxy::on_conf_restart_share in thread,"), 1u);
  // The recorded calls are examined on MAIN, the thread that added them, as the list is read here
  // without a lock.
  main.Run([&](CConfProxy& proxy) {
    ASSERT_EQ(components.Count(IID_COMPONENT_AS, "SH_Reset"), 1);
    EXPECT_EQ(components.calls.back().value, 7u);
    // Called on MAIN itself, the reset must happen inside the call: were it queued, the last
    // recorded value would still be 7 on the next line.
    proxy.on_conf_restart_share(8);
    EXPECT_EQ(components.calls.back().value, 8u) << "on MAIN at once";
  });
}

// ---- the document-share reports and the logic's parameters --------------------------------

TEST(ConfProxyDsSink, EachReportBecomesItsSinkMessage) {
  DirectProxy d;
  uint8_t record32[32];
  // Thirty-two different values make a shifted or shortened copy visible.
  for (int i = 0; i < 32; ++i) record32[i] = static_cast<uint8_t>(i);
  WbPageSizeRecord page_size;
  // The records are compared as raw bytes below, so their padding has to be zero on the expected
  // side.
  std::memset(&page_size, 0, sizeof(page_size));
  page_size.width = 1920;
  page_size.height = 1080;
  AnnotNameRecord name;
  std::memset(&name, 0, sizeof(name));
  name.user_no = 42;
  name.doc_id = 3;
  // The length is given explicitly because the first byte is 0 and would end a C string at once.
  const std::string record32_text(reinterpret_cast<const char*>(record32), sizeof(record32));
  // The current page indication passes its document and page in a record with both values 0, while
  // the plain current page report passes them as the two values with no data.
  WbCurrentPageRecord current;
  std::memset(&current, 0, sizeof(current));
  current.doc_id = 6;
  current.page_id = 7;
  const struct Case {
    const char* name;
    std::function<void(CConfProxy&)> report;
    // 1001 is the handle DirectProxy gives its proxy and marks the conference callback; the other
    // reports must arrive through the callback registered for SINK_COM_WB.
    uint64_t route;  // the conference callback or the component's
    uint32_t msg_id;
    uint32_t value1;
    int64_t value2;
    std::string data;
  } cases[] = {
      {"component ready", [](CConfProxy& p) { p.onDsComponentReady(5); }, 1001, CONF_MSG_ON_COMPONENT_READY, 5, 512,
       ""},
      {"notice 2814", [](CConfProxy& p) { p.onDsMsg2814(3, 4); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_NOTICE_2814, 3, 4, ""},
      {"current page indication", [](CConfProxy& p) { p.onDsCurrentPageInd(6, 7); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_ON_CURRENT_PAGE_IND, 0, 0, std::string(reinterpret_cast<const char*>(&current), sizeof(current))},
      {"current page", [](CConfProxy& p) { p.onDsCurrentPage(6, 7); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_ON_CURRENT_PAGE, 6, 7, ""},
      {"notice 2804", [&](CConfProxy& p) { p.onDsMsg2804(1, 2, record32); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_NOTICE_2804, 1, 2, record32_text},
      {"page received", [](CConfProxy& p) { p.onDsReciveDocPage(6, 7); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_RECV_DOC_PAGE, 6, 7, ""},
      {"page size", [&](CConfProxy& p) { p.onDsDocPageSize(6, &page_size); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_DOC_PAGE_SIZE, 6, 0, std::string(reinterpret_cast<const char*>(&page_size), sizeof(page_size))},
      {"annotation owner name", [&](CConfProxy& p) { p.OnAnnoAddAnnotNameDisPlay(&name); },
       SinkRecorder::kComponentRoute, COMPT_MSG_ANNOT_NAME_DISPLAY, 0, 0,
       std::string(reinterpret_cast<const char*>(&name), sizeof(name))},
      {"document removed", [](CConfProxy& p) { p.onDsDocChange(0, 3, 4, 0, nullptr); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_DOC_CHANGE_0, 3, 4, ""},
      {"document created", [](CConfProxy& p) { p.onDsDocChange(1, 3, 4, 0, nullptr); }, SinkRecorder::kComponentRoute,
       COMPT_MSG_WB_DOC_CHANGE, 3, 4, ""},
  };
  for (const Case& c : cases) {
    // ExpectOnlyMessage rejects extra messages, so what the previous report left must go first.
    SinkRecorder::Clear();
    c.report(d.proxy);
    dc_testing::ExpectOnlyMessage(c.name, {c.route, c.msg_id, c.value1, c.value2, c.data});
  }
  ASSERT_GE(d.components.Count(IID_COMPONENT_WB, "SetAnnoNameDisplayCtrl"), 1);
  SinkRecorder::Clear();
  d.proxy.OnAnnoAddAnnotNameDisPlay(nullptr);
  // Flags 0 and 1 have messages of their own. Flag 2 without a track record has nothing to send.
  d.proxy.onDsDocChange(2, 3, 4, 0, nullptr);
  EXPECT_TRUE(SinkRecorder::All().empty()) << "a missing name record and flag 2 report nothing";
}

TEST(ConfProxyDsSink, ADocumentChangeWithATrackRecordSendsItsTrackLine) {
  DirectProxy d;
  mc_testing::LogCapture log;
  // The first word is printed as the second field of the line. The second word picks the
  // direction: 0 gives Send, 1 gives Recv. The fourth field is the flag passed to onDsDocChange,
  // so {5, 0} with flag 2 gives "5", "Send", "2".
  const uint32_t sent[2] = {5, 0};
  d.proxy.onDsDocChange(2, 3, 4, 0, sent);
  std::vector<SinkSeen> seen = SinkRecorder::All();
  ASSERT_EQ(seen.size(), 1u) << "flag 2: the track text only";
  EXPECT_EQ(seen[0].msg_id, CONF_MSG_ON_TEXT);
  EXPECT_EQ(seen[0].value1, 21107u);
  const std::string line = "\"-\",\"5\",\"Send\",\"2\",\"White Board\"";
  // The terminating zero is part of the delivered length, so it has to be added to the expected
  // text.
  EXPECT_EQ(seen[0].data, line + std::string(1, '\0'));
  EXPECT_EQ(log.Count("on_track_log ID = 21107, caLog = " + line), 1u);

  SinkRecorder::Clear();
  const uint32_t received[2] = {6, 1};
  d.proxy.onDsDocChange(0, 3, 4, 0, received);
  // Flag 0 has its own message as well, and the track text comes before it.
  seen = SinkRecorder::All();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].data, std::string("\"-\",\"6\",\"Recv\",\"0\",\"White Board\"") + '\0');
  EXPECT_EQ(seen[1].msg_id, COMPT_MSG_WB_DOC_CHANGE_0);
}

TEST(ConfProxyDsSink, DocumentDataWaitsOnceForMain) {
  DirectProxy d;
  d.proxy.onDsDocDataNotify(3, 4);
  // Same document as the report still waiting, so it is dropped rather than queued or merged: page
  // 5 never arrives and page 4 is delivered.
  d.proxy.onDsDocDataNotify(3, 5);
  EXPECT_TRUE(SinkRecorder::All().empty()) << "nothing delivered on the reporting thread";
  EXPECT_EQ(d.proxy.sink_msg_mgr().Count(), 1u);
  // Called directly in place of the timer, since the test's thread serves as MAIN here.
  d.proxy.OnSinkTimer();
  std::vector<SinkSeen> seen = SinkRecorder::Of(COMPT_MSG_WB_DOC_DATA_NOTIFY);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value1, 3u);
  EXPECT_EQ(seen[0].value2, 4) << "the first report's page";
  // Delivery must also clear the mark that held back repeats; otherwise document 3 would never be
  // reported again.
  d.proxy.onDsDocDataNotify(3, 6);
  EXPECT_EQ(d.proxy.sink_msg_mgr().Count(), 1u) << "once delivered, the next report queues again";
}

TEST(ConfProxyDsSink, ParameterUpdatesCarryANameOfAtMostSixtyThreeCharacters) {
  DirectProxy d;
  // Seventy characters are cut to 63, leaving the field terminated so that it can be read as a C
  // string below.
  const std::string long_name(70, 'n');
  const uint8_t value[5] = {1, 2, 3, 4, 5};
  d.proxy.on_update_conf_parameter(long_name.c_str(), value, sizeof(value));
  // A null name does not suppress the report; it goes out with an empty name.
  d.proxy.on_update_conf_parameter(nullptr, nullptr, 0);
  const std::vector<SinkSeen> seen = SinkRecorder::Of(CONF_MSG_ON_UPDATE_PARAM);
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].length, sizeof(ConfParamUpdateRecord));
  ConfParamUpdateRecord record;
  std::memcpy(&record, seen[0].data.data(), sizeof(record));
  EXPECT_EQ(std::string(record.name), std::string(63, 'n'));
  // Compares addresses, not contents: the record carries the caller's own pointer, so the value is
  // usable only as long as the caller keeps it.
  EXPECT_EQ(record.data, value);
  EXPECT_EQ(record.length, 5u);
  std::memcpy(&record, seen[1].data.data(), sizeof(record));
  EXPECT_EQ(record.name[0], '\0');
}

TEST(ConfProxyDsSink, TokenAndLoginTextsWaitForTheScreenShare) {
  DirectProxy d(COM_FLAG_WB);
  d.proxy.on_conf_share_tokenid("token-1");
  d.proxy.on_conf_user_loginid("login-1");
  EXPECT_EQ(d.components.Count(IID_COMPONENT_AS, "SH_SetShareTokenId"), 0);
  // Both texts arrived while no screen share was loaded. The proxy has to keep them and hand them
  // over as part of loading, once each.
  d.proxy.LoadComponents(COM_FLAG_AS);
  EXPECT_EQ(d.components.Count(IID_COMPONENT_AS, "SH_SetShareTokenId"), 1);
  EXPECT_EQ(d.components.Count(IID_COMPONENT_AS, "SH_SetUserLoginId"), 1);
  d.proxy.on_conf_share_tokenid("token-2");
  EXPECT_EQ(d.components.Count(IID_COMPONENT_AS, "SH_SetShareTokenId"), 2) << "straight to a loaded component";
}

TEST(ConfProxyDsSink, QuestionsGoToTheDirectory) {
  DirectProxy d;
  char name[64] = {};
  EXPECT_EQ(d.proxy.OnAnnoGetUserName(kKnownUser, name), 1u);
  // Starts as a non-null value that is never dereferenced, so the null found afterwards proves
  // that the call wrote it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(d.proxy.onDsGetShareTokenInfo(&out, 1), nullptr);
  EXPECT_EQ(out, nullptr) << "the directory holds no token record";
  EXPECT_EQ(d.proxy.GetUserNoByUserId(kKnownUser), kKnownUser);
  EXPECT_EQ(d.proxy.GetUserNoByUserId(6), 0u);
  // Never initialized or joined. The number lookup then answers an error code, not the 0 of an
  // unknown user, so a caller must not take every nonzero answer for a user number; the name
  // lookup simply answers 0.
  CConfProxy bare(1002);
  EXPECT_EQ(bare.GetUserNoByUserId(kKnownUser), TC_CONF_ERROR_NO_JOIN);
  EXPECT_EQ(bare.OnAnnoGetUserName(kKnownUser, name), 0u);
}

}  // namespace conf_proxy_sink_test

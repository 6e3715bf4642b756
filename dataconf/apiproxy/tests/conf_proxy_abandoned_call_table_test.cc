// A call from another thread whose wait runs out while "MAIN" is already
// running it, as a table over the call families (conference, whiteboard,
// annotation, screen share) and the kinds of memory a caller passes by
// pointer (an input record, list or text; an out-record or out-list).
//
// "MAIN" is held inside the component's operation until the caller's wait
// has run out and the caller has freed its input (or, for an out-record,
// filled it with a pattern it keeps); then the operation goes on and reads
// or writes through the pointer it was given, as a component does. The
// caller's memory must not be touched after it gave up (AddressSanitizer
// reports a read of freed memory), what the component reads is what the
// caller had lent, and an out-record keeps the caller's pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/testing/fake_components.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "support/testing/wait_until.h"

namespace conf_proxy_abandoned_call_table_test {

using dc_testing::ComponentCall;
using dc_testing::FakeAsComponent;
using dc_testing::FakeComponentScript;
using dc_testing::FakeDsComponent;
using dc_testing::FakeLogicScript;
using rtc_testing::kPatienceMs;
using rtc_testing::Latch;

constexpr int32_t kAs = IID_COMPONENT_AS;
constexpr int32_t kWb = IID_COMPONENT_WB;
constexpr uint64_t kUser = 0x1122334455ull;
// The caller's wait: long enough for "MAIN", which polls its queue every
// millisecond, to start the call; far below the 10 s of a real wait.
constexpr uint32_t kWaitMs = 500;

// A proxy served by its own "MAIN", both components loaded, joined.
struct Served {
  Served()
      : as(&components), wb(&components), main(1001, [this](CConfProxy& proxy) {
          script.components[IID_COMPONENT_AS] = as.base();
          script.components[IID_COMPONENT_WB] = wb.base();
          WujConfInfo info;
          std::memset(&info, 0, sizeof(info));
          info.conf_id = 77;
          proxy.InitConfProxy(nullptr, &info, 0);
          proxy.LoadComponents(COM_FLAG_AS | COM_FLAG_WB);
          ConfSessionRecord session;
          std::memset(&session, 0, sizeof(session));
          session.channel_id = 4;
          proxy.Conf_Init_Session(&session);
          components.calls.clear();
        }) {}
  CConfProxy& proxy() { return main.proxy(); }

  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;
  dc_testing::ProxyMainThread main;
};

// Every wait of the table's calls is kWaitMs, whatever the call waits.
struct ShortWaits {
  ShortWaits() { CBaseSynCaller::SetWaitCapForTest(kWaitMs); }
  ~ShortWaits() { CBaseSynCaller::SetWaitCapForTest(0); }
};

// What the component does through the pointer once it goes on.
enum class Use { kReads, kWrites };

struct Row {
  const char* name;
  const char* op;  // the component operation "MAIN" is held in
  size_t arg;      // the pointer's place among its arguments
  Use use;
  size_t bytes;    // the caller's memory: what the component reads or writes
  // Whether the caller's bytes may carry a pattern (a record holding
  // pointers stays zero: the copy follows them).
  bool patterned;
  // The call, from the test's thread, with the caller's memory.
  std::function<uint32_t(CConfProxy&, uint8_t*)> call;
};

constexpr uint8_t kLent = 0x5A;    // what an input holds
constexpr uint8_t kKept = 0x11;    // what the caller keeps in its out-record
constexpr uint8_t kWritten = 0xC3;  // what the component writes

std::vector<Row> Rows() {
  return {
      // ---- conference ----
      {"conference: an option value (input buffer)", "SetOption", 1, Use::kReads, 16, true,
       [](CConfProxy& p, uint8_t* m) { return p.SetComponentOption(kAs, 5, m, 16); }},
      {"conference: the negotiation setting (input record)", "SH_SetNegotiateData", 0, Use::kReads,
       sizeof(ConfNegotiateRecord), false,
       [](CConfProxy& p, uint8_t* m) {
         return p.Conf_Set_Negotiate_Data(reinterpret_cast<const ConfNegotiateRecord*>(m));
       }},
      {"conference: the share data (out-record)", "SH_GetShareData", 0, Use::kWrites, sizeof(ShareDataInfo), true,
       [](CConfProxy& p, uint8_t* m) { return p.Conf_Get_Share_Data(m); }},
      // ---- whiteboard and documents ----
      {"whiteboard: page information (out-record)", "GetPageInfo", 2, Use::kWrites, sizeof(WujDsPageInfo), true,
       [](CConfProxy& p, uint8_t* m) { return p.wb_get_pageinfo(3, 4, reinterpret_cast<WujDsPageInfo*>(m)); }},
      {"whiteboard: a picture's path (text in)", "SaveAsPic", 2, Use::kReads, 23, true,
       [](CConfProxy& p, uint8_t* m) {
         m[23] = '\0';  // the path's end, past what the component reads
         return p.wb_saveas_pic(3, 4, reinterpret_cast<const char*>(m), 0, 0, 0, 0, 0, 0);
       }},
      // ---- annotation ----
      {"annotation: resources (input list)", "InitResources", 0, Use::kReads, 2 * sizeof(DsResourceInput), false,
       [](CConfProxy& p, uint8_t* m) { return p.annotation_init_resource(kWb, m, 2); }},
      {"annotation: ids to delete (input list)", "SH_DeleteAnnots", 1, Use::kReads, 3 * sizeof(uint32_t), true,
       [](CConfProxy& p, uint8_t* m) {
         return p.annotation_delete(kAs, kUser, 3, 4, reinterpret_cast<const uint32_t*>(m), 3);
       }},
      {"annotation: a stroke's point, 300 ms (input record)", "CreateAnnotUpdateData", 0, Use::kReads,
       sizeof(TcPoint), true, [](CConfProxy& p, uint8_t* m) { return p.annotation_create_update(kWb, kUser, m); }},
      {"annotation: a text (text in)", "AnnotTextUpdate", 3, Use::kReads, sizeof(AnnotTextInfo), false,
       [](CConfProxy& p, uint8_t* m) { return p.annotation_text_update(kWb, kUser, 3, 4, 12, m, true); }},
      {"annotation: a text's information (text out)", "AnnotTextGetInfo", 3, Use::kWrites, sizeof(AnnotTextInfo),
       true, [](CConfProxy& p, uint8_t* m) { return p.annotation_text_getinfo(kWb, kUser, 3, 4, 12, m); }},
      {"annotation: an annotation's information (out-record)", "SH_GetAnnotInfo", 2, Use::kWrites,
       sizeof(DsAnnotInfo), true,
       [](CConfProxy& p, uint8_t* m) { return p.annotation_get_annotinfo(kAs, kUser, 3, 4, 12, m); }},
      {"annotation: a hit test's list (out-list)", "AnnotHitTestRect", 5, Use::kWrites, sizeof(const uint32_t*),
       true,
       [](CConfProxy& p, uint8_t* m) {
         static const int32_t rect[4] = {0, 0, 10, 10};
         return p.annotation_hittest_rect(kWb, kUser, 3, 4, rect, 1, 2, m, m + sizeof(const uint32_t*));
       }},
      {"annotation: the previous pen (out-record)", "SetPen", 3, Use::kWrites, sizeof(WujAnnotPen), true,
       [](CConfProxy& p, uint8_t* m) {
         static const WujAnnotPen pen = {1, 2, 3, 4};
         return p.annotation_set_pen(kWb, 1, &pen, reinterpret_cast<WujAnnotPen*>(m));
       }},
      // ---- screen share ----
      {"screen share: a window message (input record)", "SH_InputWindowMsg", 0, Use::kReads, 48, true,
       [](CConfProxy& p, uint8_t* m) { return p.as_inputwndmsg(m); }},
      {"screen share: resources (input list)", "SH_InitResources", 0, Use::kReads, 2 * sizeof(DsResourceInput), false,
       [](CConfProxy& p, uint8_t* m) { return p.as_initresources(m, 2); }},
      {"screen share: display information (out-record)", "SH_GetDisplayInfo", 1, Use::kWrites, 96, true,
       [](CConfProxy& p, uint8_t* m) { return p.as_getdisplayinfo(2, m); }},
  };
}

// One test a row, so that each row's report stands alone (a read of freed
// memory ends the program that makes it).
class ConfProxyAbandonedCallTable : public ::testing::TestWithParam<size_t> {};

TEST_P(ConfProxyAbandonedCallTable, MainNeverTouchesTheMemoryOfACallerThatGaveUp) {
  ShortWaits waits;
  const std::vector<Row> rows = Rows();
  {
    const Row& row = rows.at(GetParam());
    SCOPED_TRACE(row.name);
    Served s;
    // The caller's memory, with room after what the component uses for
    // the records the call lends beside it (the hit test's count).
    const size_t size = row.bytes + 16;
    std::unique_ptr<uint8_t[]> caller(new uint8_t[size]);
    std::memset(caller.get(), row.use == Use::kWrites ? kKept : (row.patterned ? kLent : 0), size);
    std::vector<uint8_t> expected(caller.get(), caller.get() + row.bytes);

    Latch entered(1);
    Latch gave_up(1);
    Latch finished(1);
    std::vector<uint8_t> seen;
    s.components.on_call = [&](const ComponentCall& call) {
      if (call.op != row.op) return;
      entered.CountDown();
      gave_up.Wait(kPatienceMs);
      uint8_t* pointer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(call.args.at(row.arg)));
      if (pointer != nullptr) {
        if (row.use == Use::kReads) {
          seen.assign(pointer, pointer + row.bytes);
        } else {
          std::memset(pointer, kWritten, row.bytes);
        }
      }
      finished.CountDown();
    };

    EXPECT_EQ(row.call(s.proxy(), caller.get()), TC_ERROR_TIMEOUT) << "the wait ran out";
    ASSERT_TRUE(entered.Wait(kPatienceMs)) << "\"MAIN\" started the call before the wait ran out";
    // The caller is done with the call: an input is freed at once, an
    // out-record is the caller's again.
    if (row.use == Use::kReads) caller.reset();
    gave_up.CountDown();
    ASSERT_TRUE(finished.Wait(kPatienceMs)) << "the component went on";
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return s.proxy().QueuedCount() == 0; }));
    if (row.use == Use::kReads) {
      EXPECT_EQ(seen, expected) << "the component read what the caller had lent";
    } else {
      EXPECT_EQ(std::vector<uint8_t>(caller.get(), caller.get() + row.bytes), expected)
          << "the caller's out-record is as the caller left it";
    }
    // "MAIN" has let the call go before the proxy ends.
    s.main.Run([](CConfProxy&) {});
    s.components.on_call = nullptr;
  }
}

// The test's name says the row's family and kind.
std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = Rows().at(info.param).name; *c != '\0'; ++c) {
    const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) {
      upper = true;
      continue;
    }
    name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfProxyAbandonedCallTable, ::testing::Range<size_t>(0, Rows().size()), RowName);

}  // namespace conf_proxy_abandoned_call_table_test

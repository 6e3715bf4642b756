// Sink messages: who a delivery reaches, what the queue keeps, refuses and
// reports, how OnSinkTimer drains it, and that every payload is copied
// within its bounds and freed exactly once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dataconf/apiproxy/sink_callbacks.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/sink_msg_mgr.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/alloc_counter.h"

namespace {

// Pushes hand-made messages through CSinkCallbacks and CSinkMsgMgr and compares the outcome with
// expected values. The delivery tests call CSinkCallbacks directly; the callbacks they register
// are free functions that append to the shared Calls() list, or only count where allocations are
// measured. The queue tests go through TrackingSinkMsgMgr, which records each block the queue
// allocates and frees, while SentRecords supplies sender-side records that own separate blocks.
// Calls() and g_quiet_calls outlive a single test, so they are reset before use. An item taken
// with PopMsg is read first and then handed to FreeMsg, which the block counts rely on.
constexpr uint64_t kHandle = 1001;

// What the callbacks received, in order: "<who>:<msg id>[:<user value>]".
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The user value is added only for callback types that receive one, so "com:2808" and
// "negotiate:2808:1001" also show which signature was called.
void Record(const std::string& who, uint32_t msg_id, uint64_t user_value, bool with_value) {
  std::string call = who + ":" + std::to_string(msg_id);
  if (with_value) call += ":" + std::to_string(user_value);
  Calls().push_back(call);
}

void GlobalCallback(uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) { Record("global", msg_id, 0, false); }
void MultiCallback(uint64_t user, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  Record("multi", msg_id, user, true);
}
void DataCallback(uint64_t user, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  Record("data", msg_id, user, true);
}
void ComCallback(uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) { Record("com", msg_id, 0, false); }
void NegotiateCallback(uint64_t user, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
  Record("negotiate", msg_id, user, true);
}

// A queue whose blocks are tracked: every free must match a live
// allocation, and the test can make the n-th allocation fail.
class TrackingSinkMsgMgr : public CSinkMsgMgr {
 public:
  // Drains the queue while this class still exists. Once the base destructor runs, virtual calls
  // no longer reach this FreeBlock, and the blocks still queued would bypass the counters and the
  // live set.
  ~TrackingSinkMsgMgr() override { ClearMsg(); }
  size_t allocations = 0;
  size_t frees = 0;
  size_t bad_frees = 0;
  size_t fail_at = 0;  // 1-based allocation to refuse; 0 refuses none
  std::set<void*> live;

 protected:
  void* AllocBlock(size_t size) override {
    // Counted before the refusal check, so a refused request also takes a number. With fail_at 3,
    // the first two calls succeed, the third returns null, and later ones succeed again.
    ++allocations;
    if (fail_at != 0 && allocations == fail_at) return nullptr;
    void* block = CSinkMsgMgr::AllocBlock(size);
    if (block != nullptr) live.insert(block);
    return block;
  }
  void FreeBlock(void* block) override {
    // A null block is not counted, so frees stays comparable with the number of blocks really
    // handed out.
    if (block == nullptr) return;
    ++frees;
    // Erasing yields 1 only for a block that is currently live. A second free of the same block,
    // or a free of a foreign pointer, ends up in bad_frees, and the test fails on a count instead
    // of corrupting the heap.
    if (live.erase(block) != 1) {
      ++bad_frees;
      return;  // never hand a stranger's block to the heap
    }
    CSinkMsgMgr::FreeBlock(block);
  }
};

class SinkDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
  CSinkCallbacks callbacks_;
};

TEST_F(SinkDeliveryTest, EachMessageReachesTheCallbacksItsRuleNames) {
  struct Case {
    const char* name;
    bool data_callback;
    uint32_t com_id;
    uint32_t msg_id;
    std::vector<std::string> expected;
  };
  // Component 512 has both a com and a negotiate callback, 2 has only a com callback, and 1024 has
  // none. Expected lists are ordered, so for 2806 on 512 the com callback must run before the
  // negotiate one.
  const std::vector<Case> cases = {
      {"conference: global then with user value", true, 0, 3001, {"global:3001", "multi:3001:1001"}},
      {"2808 with a data callback: only it", true, 512, 2808, {"data:2808:1001"}},
      {"2808 without: the component's callbacks", false, 512, 2808, {"com:2808", "negotiate:2808:1001"}},
      {"2111 with a data callback: only it", true, 2, 2111, {"data:2111:1001"}},
      {"other ids ignore the data callback", true, 512, 2806, {"com:2806", "negotiate:2806:1001"}},
      {"a component without callbacks: nobody", true, 1024, 2833, {}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    // Each row gets its own callbacks object; otherwise a data callback set by one row would still
    // be registered in the rows that expect none.
    CSinkCallbacks callbacks;
    callbacks.SetUserValue(kHandle);
    callbacks.SetConfCallback(GlobalCallback);
    callbacks.SetMultiCallback(MultiCallback);
    if (c.data_callback) callbacks.SetDataCallback(DataCallback);
    callbacks.SetComCallback(512, ComCallback);
    callbacks.SetNegotiateCallback(512, NegotiateCallback, true);
    callbacks.SetComCallback(2, ComCallback);
    callbacks.PushMsg(1, c.com_id, c.msg_id, 0, 0, nullptr, 0);
    EXPECT_EQ(Calls(), c.expected) << c.name;
  }
}

// With the last argument false, a callback that is already registered stays, so the second call
// leaves NegotiateCallback in place. With true it is replaced, and Clear removes it.
TEST_F(SinkDeliveryTest, ANegotiateCallbackIsKeptUnlessReplacementIsAsked) {
  callbacks_.SetNegotiateCallback(0, NegotiateCallback, false);
  callbacks_.SetNegotiateCallback(0, MultiCallback, false);
  EXPECT_EQ(callbacks_.FindNegotiateCallback(0), &NegotiateCallback);
  callbacks_.SetNegotiateCallback(0, MultiCallback, true);
  EXPECT_EQ(callbacks_.FindNegotiateCallback(0), &MultiCallback);
  callbacks_.Clear();
  EXPECT_EQ(callbacks_.FindNegotiateCallback(0), nullptr);
}

// Counts calls instead of recording them, because Record builds strings and its allocations would
// be charged to the delivery being measured.
int g_quiet_calls = 0;
void QuietCom(uint32_t, uint32_t, int64_t, const void*, uint32_t) { ++g_quiet_calls; }
void QuietNegotiate(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) { ++g_quiet_calls; }

TEST_F(SinkDeliveryTest, DeliveryLogsItsLineAndAllocatesNothing) {
  callbacks_.SetUserValue(kHandle);
  callbacks_.SetComCallback(512, QuietCom);
  callbacks_.SetNegotiateCallback(512, QuietNegotiate, true);
  g_quiet_calls = 0;
  // A capture that an earlier test kept (it outlives that test's MAIN) is
  // still installed and would allocate for the line; no other thread logs
  // now, so it can be taken out.
  mc_set_log_observer(nullptr, nullptr);
  callbacks_.PushMsg(77, 512, 2806, 5, -6, "x", 1);  // warm-up
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    callbacks_.PushMsg(77, 512, 2806, 5, -6, "x", 1);
    // The count is saved while the scope is alive and checked after it has ended, so nothing the
    // assertions do is included.
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u);
  // Two pushes so far, the warm-up and the measured one, each reaching the com and the negotiate
  // callback: 2 x 2 = 4.
  EXPECT_EQ(g_quiet_calls, 4);
  mc_testing::LogCapture log;  // the capture itself allocates: not counted
  callbacks_.PushMsg(77, 512, 2806, 5, -6, "x", 1);
  EXPECT_EQ(log.Count("[TCSS]CConfProxy_77::PushMsg msgid=2806, nValue1=5, nValue2=-6, nLen=1, comId=512"), 1u);
}

class SinkQueueTest : public ::testing::Test {
 protected:
  // Only com callbacks are registered, and no data or negotiate callback. A delivered 2808 for
  // component 512 therefore adds exactly one entry to Calls(), which lets the timer test read its
  // size as a number of items.
  void SetUp() override {
    Calls().clear();
    callbacks_.SetUserValue(kHandle);
    callbacks_.SetComCallback(512, ComCallback);
    callbacks_.SetComCallback(2, ComCallback);
  }
  void TearDown() override {
    queue_.ClearMsg();
    EXPECT_TRUE(queue_.live.empty()) << queue_.live.size() << " blocks never freed";
    EXPECT_EQ(queue_.bad_frees, 0u);
    // A refused allocation raises allocations but never yields a block to free, so it is
    // subtracted. The comparison holds only after ClearMsg has released what the test left queued.
    EXPECT_EQ(queue_.allocations - (queue_.fail_at != 0 ? 1 : 0), queue_.frees);
  }
  CSinkCallbacks callbacks_;
  TrackingSinkMsgMgr queue_;
};

// The limit applies to the pair of component 2 and message 2111: a second push leaves the count at
// 1, while the same message id for component 512 is queued beside it.
TEST_F(SinkQueueTest, OnlyOneScreenData2111OfTheScreenShareWaits) {
  queue_.PushMsg(2, 2111, 1, 1, nullptr, 0);
  queue_.PushMsg(2, 2111, 2, 2, nullptr, 0);
  EXPECT_EQ(queue_.Count(), 1u);
  queue_.PushMsg(512, 2111, 3, 3, nullptr, 0);  // another component's is its own
  EXPECT_EQ(queue_.Count(), 2u);
  EXPECT_TRUE(queue_.HasMsg(2111));
  EXPECT_FALSE(queue_.HasMsg(2808));
}

// The report is tied to crossing the limit, not to each push beyond it. The 100th item triggers it
// and the 101st stays silent. Three pops leave 98 items, and the next push makes 99, which is when
// the opposite report appears.
TEST_F(SinkQueueTest, AHundredItemsReportOverAndFallingBelowReportsLess) {
  mc_testing::LogCapture log;
  for (int i = 0; i < 99; ++i) queue_.PushMsg(512, 2808, i, 0, nullptr, 0);
  EXPECT_EQ(log.Count("msg queue over 500"), 0u);
  queue_.PushMsg(512, 2808, 99, 0, nullptr, 0);
  EXPECT_EQ(log.Count("[TCAP]CSinkMsgMgr::PushMsg()...msg queue over 500"), 1u);
  queue_.PushMsg(512, 2808, 100, 0, nullptr, 0);
  EXPECT_EQ(log.Count("msg queue over 500"), 1u) << "reported once while over";
  queue_.FreeMsg(queue_.PopMsg());
  queue_.FreeMsg(queue_.PopMsg());
  queue_.FreeMsg(queue_.PopMsg());
  EXPECT_EQ(log.Count("msg queue less 500"), 0u) << "only a push reports";
  queue_.PushMsg(512, 2808, 101, 0, nullptr, 0);  // 99 now
  EXPECT_EQ(log.Count("[TCAP]CSinkMsgMgr::PushMsg()...msg queue less 500"), 1u);
}

// One pass delivers at most ten items, so eleven need a second pass for the last one. A third pass
// on the empty queue delivers nothing.
TEST_F(SinkQueueTest, ElevenItemsTakeTwoTimerPasses) {
  for (uint32_t i = 0; i < 11; ++i) queue_.PushMsg(512, 2808, i, 0, nullptr, 0);
  queue_.OnSinkTimer(callbacks_, 9);
  EXPECT_EQ(Calls().size(), 10u);
  EXPECT_EQ(queue_.Count(), 1u);
  queue_.OnSinkTimer(callbacks_, 9);
  EXPECT_EQ(Calls().size(), 11u);
  EXPECT_EQ(queue_.Count(), 0u);
  queue_.OnSinkTimer(callbacks_, 9);
  EXPECT_EQ(Calls().size(), 11u);
}

// The terminate message itself is accepted and stays queued, hence a count of 1. The push after it
// adds no item and leaves one warning in the log.
TEST_F(SinkQueueTest, AfterTerminateEveryPushIsRefused) {
  mc_testing::LogCapture log;
  queue_.PushMsg(0, CONF_MSG_ON_CONFERENCE_TERMINATE, 0, 0, nullptr, 0);
  queue_.PushMsg(512, 2808, 1, 0, nullptr, 0);
  EXPECT_EQ(queue_.Count(), 1u);
  const auto refused = log.Matching("[TCAP]CSinkMsgMgr::PushMsg()...ternimate msg had push");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].level, MC_LOG_WARNING);
}

TEST_F(SinkQueueTest, TextsAreCopiedWithTheirTerminatorWithinTheirLength) {
  struct Case {
    const char* name;
    uint32_t msg_id;
    const char* text;
    uint32_t length;
    const char* copy;  // null: no data
    uint32_t queued_length;
  };
  // For 3001 and 3002 the queued length leaves out the terminator: "abc" gives 3 whether 4 or 3
  // was passed. For 2801 and 2802 it is included: "doc\0more" passed as 8 bytes stops at the first
  // NUL and is queued as 4. In the last row only two bytes may be read, so the copy has to add its
  // own terminator after "ab".
  const Case cases[] = {
      {"3001 'abc' with its NUL counted", 3001, "abc", 4, "abc", 3},
      {"3002 'abc' without", 3002, "abc", 3, "abc", 3},
      {"3001 empty text", 3001, "", 1, nullptr, 0},
      {"2801 keeps its length", 2801, "doc", 4, "doc", 4},
      {"2802 never longer than its copy", 2802, "doc\0more", 8, "doc", 4},
      {"3001 read only within its length", 3001, "abcdef", 2, "ab", 2},
  };
  for (const Case& c : cases) {
    queue_.PushMsg(0, c.msg_id, 0, 0, c.text, c.length);
    SinkMsgItem* item = queue_.PopMsg();
    ASSERT_NE(item, nullptr) << c.name;
    if (c.copy == nullptr) {
      EXPECT_EQ(item->data, nullptr) << c.name;
    } else {
      ASSERT_NE(item->data, nullptr) << c.name;
      // A different address shows that the text was copied; the live check below shows that the
      // copy came from AllocBlock and so will be matched by a free.
      EXPECT_NE(item->data, static_cast<const void*>(c.text)) << c.name;
      EXPECT_STREQ(static_cast<const char*>(item->data), c.copy) << c.name;
      EXPECT_EQ(queue_.live.count(item->data), 1u) << c.name;
    }
    EXPECT_EQ(item->length, c.queued_length) << c.name;
    queue_.FreeMsg(item);
  }
}

// Sender-side records with blocks behind their pointers.
struct SentRecords {
  uint8_t param_data[5] = {1, 2, 3, 4, 5};
  ConfParamUpdateRecord param = {};
  uint8_t table_blocks[CONF_TABLE_ENTRIES][3] = {};
  ConfTableEntry table_entries[CONF_TABLE_ENTRIES] = {};
  ConfTableRecord table = {};
  uint8_t user_info[7] = {9, 8, 7, 6, 5, 4, 3};
  // The 16 bytes beyond CONF_USER_RECORD_MAX keep the over-long lengths used in the bounds test,
  // up to 496, inside this array.
  uint8_t user[CONF_USER_RECORD_MAX + 16] = {};
  uint8_t message_data[4] = {0xA, 0xB, 0xC, 0xD};
  ConfUserMessage message = {};
  uint8_t bytes[32] = {};

  SentRecords() {
    snprintf(param.name, sizeof(param.name), "conf.param");
    param.data = param_data;
    param.length = sizeof(param_data);
    for (uint32_t i = 0; i < CONF_TABLE_ENTRIES; ++i) {
      // The first byte of each block is its index, so a copy that attached a block to the wrong
      // entry would be noticed.
      table_blocks[i][0] = static_cast<uint8_t>(i);
      table_entries[i].size = i % 2 == 0 ? 3 : 0;  // every other entry empty
      table_entries[i].data = i % 2 == 0 ? table_blocks[i] : nullptr;
    }
    table.entries = table_entries;
    ConfUserRecordHead head = {};
    head.info = user_info;
    head.info_len = sizeof(user_info);
    // The head is placed at the start of a plain byte array with memcpy, which avoids accessing
    // those bytes through a pointer of another type.
    memcpy(user, &head, sizeof(head));
    // A marker past the 218-byte length and within the 480-byte one. It tells whether a copy took
    // the bytes up to the given length or beyond it.
    user[300] = 0x5A;
    message.length = sizeof(message_data);
    message.data = message_data;
    for (uint8_t i = 0; i < sizeof(bytes); ++i) bytes[i] = i;
  }
  // Ids without a record of their own get the 32 plain bytes, so a length pushed with them must
  // not exceed 32.
  const void* For(uint32_t msg_id) const {
    switch (msg_id) {
      case CONF_MSG_ON_UPDATE_PARAM:
        return &param;
      case CONF_MSG_ON_CONF_TABLE:
        return &table;
      case CONF_MSG_ON_USER_RECORD:
      case CONF_MSG_ON_USER_RECORD2:
        return user;
      case CONF_MSG_ON_USER_MESSAGE:
        return &message;
      default:
        return bytes;
    }
  }
};

// Blocks a copy of each kind owns: item, record and the blocks behind it.
TEST_F(SinkQueueTest, RecordsAreCopiedDeeplyAndFreedExactlyOnce) {
  SentRecords sent;
  struct Case {
    const char* name;
    uint32_t msg_id;
    uint32_t length;
    uint32_t queued_length;
    size_t blocks;
  };
  // The last column counts AllocBlock calls. A parameter takes three: item, record and its data.
  // The table takes six: item, record, entry array and one block for each of the three filled
  // entries; empty entries take none. Message 2804 has nothing behind it, so item and bytes make
  // two.
  const Case cases[] = {
      {"1008 parameter", 1008, 80, 80, 3},
      {"1008 called longer: its own size", 1008, 96, 80, 3},
      {"1018 table: array, three blocks, record", 1018, 88, 88, 6},
      {"1109 user record of 218 bytes", 1109, 218, 218, 3},
      {"1111 user record of 480 bytes", 1111, 480, 480, 3},
      {"1112 user message", 1112, 16, 16, 3},
      {"2804 record as its bytes", 2804, 32, 32, 2},
  };
  for (const Case& c : cases) {
    // The queue is shared by all rows and its counters keep growing, so each row compares
    // differences.
    const size_t before = queue_.allocations;
    queue_.PushMsg(0, c.msg_id, 1, 2, sent.For(c.msg_id), c.length);
    EXPECT_EQ(queue_.allocations - before, c.blocks) << c.name;
    SinkMsgItem* item = queue_.PopMsg();
    ASSERT_NE(item, nullptr) << c.name;
    ASSERT_NE(item->data, nullptr) << c.name;
    EXPECT_EQ(item->length, c.queued_length) << c.name;
    switch (c.msg_id) {
      case 1008: {
        const auto* param = static_cast<const ConfParamUpdateRecord*>(item->data);
        EXPECT_STREQ(param->name, "conf.param");
        ASSERT_EQ(param->length, 5u);
        EXPECT_NE(param->data, sent.param_data);
        EXPECT_EQ(memcmp(param->data, sent.param_data, 5), 0);
        break;
      }
      case 1018: {
        const auto* table = static_cast<const ConfTableRecord*>(item->data);
        ASSERT_NE(table->entries, sent.table_entries);
        for (uint32_t i = 0; i < CONF_TABLE_ENTRIES; ++i) {
          EXPECT_EQ(table->entries[i].size, sent.table_entries[i].size) << i;
          // Empty entries carry a null data pointer on the sender's side, so only filled ones may
          // be dereferenced.
          if (table->entries[i].size > 0) {
            EXPECT_NE(table->entries[i].data, sent.table_blocks[i]);
            EXPECT_EQ(table->entries[i].data[0], i);
          }
        }
        break;
      }
      case 1109:
      case 1111: {
        const auto* head = static_cast<const ConfUserRecordHead*>(item->data);
        ASSERT_EQ(head->info_len, 7u);
        EXPECT_NE(head->info, sent.user_info);
        EXPECT_EQ(memcmp(head->info, sent.user_info, 7), 0);
        // Byte 300 is read even when only 218 bytes were pushed. The copy must therefore be a
        // block larger than that, with zeros after the pushed part: 0 for length 218, 0x5A for
        // 480.
        EXPECT_EQ(static_cast<const uint8_t*>(item->data)[300], c.length > 300 ? 0x5A : 0) << c.name;
        break;
      }
      case 1112: {
        const auto* message = static_cast<const ConfUserMessage*>(item->data);
        ASSERT_EQ(message->length, 4u);
        EXPECT_NE(message->data, sent.message_data);
        EXPECT_EQ(memcmp(message->data, sent.message_data, 4), 0);
        break;
      }
      default:
        EXPECT_EQ(memcmp(item->data, sent.bytes, c.length), 0) << c.name;
        break;
    }
    const size_t frees_before = queue_.frees;
    queue_.FreeMsg(item);
    EXPECT_EQ(queue_.frees - frees_before, c.blocks) << c.name;
    EXPECT_TRUE(queue_.live.empty()) << c.name;
  }
}

// A record shorter than its layout, or a user record longer than its 480
// bytes, is never read past: the item goes without data, and says so.
TEST_F(SinkQueueTest, RecordsOutsideTheirBoundsAreQueuedWithoutData) {
  SentRecords sent;
  struct Case {
    uint32_t msg_id;
    uint32_t length;
  };
  // Most lengths sit one byte outside a limit: 79 against 80, 87 against 88, 217 against 218, 481
  // against 480 and 15 against 16. Zero and 496 lie further out.
  const Case cases[] = {{1008, 79}, {1008, 0}, {1018, 87}, {1109, 217}, {1111, 481}, {1109, 496}, {1112, 15}};
  for (const Case& c : cases) {
    mc_testing::LogCapture log;
    queue_.PushMsg(0, c.msg_id, 1, 2, sent.For(c.msg_id), c.length);
    SinkMsgItem* item = queue_.PopMsg();
    ASSERT_NE(item, nullptr) << c.msg_id << "/" << c.length;
    EXPECT_EQ(item->data, nullptr) << c.msg_id << "/" << c.length;
    EXPECT_EQ(item->length, 0u) << c.msg_id << "/" << c.length;
    // Only the payload is dropped; the item still carries its values to the receiver.
    EXPECT_EQ(item->value1, 1u);
    const std::string line = "[TCAP]CSinkMsgMgr::CopyMsg msgid=" + std::to_string(c.msg_id) +
                             ", nLen=" + std::to_string(c.length);
    EXPECT_EQ(log.Count(line), 1u) << line;
    queue_.FreeMsg(item);
  }
}

// Whichever allocation of a copy fails, the item (if any) goes without
// data and nothing made before the failure is left behind (TearDown).
TEST(SinkQueueAllocationTest, AFailedAllocationLeavesNothingBehind) {
  SentRecords sent;
  const uint32_t kinds[][2] = {{1008, 80}, {1018, 88}, {1109, 300}, {1112, 16}, {3001, 4}, {2804, 32}};
  for (const auto& kind : kinds) {
    // Six is the largest number of allocations among these kinds, needed by 1018. Smaller kinds
    // finish before the later numbers come up: 1008 makes three, so with 4 to 6 nothing is refused
    // and its copy succeeds.
    for (size_t fail_at = 1; fail_at <= 6; ++fail_at) {
      // A new queue for each run restarts the allocation numbers at 1 and clears the terminate and
      // live state.
      TrackingSinkMsgMgr queue;
      queue.fail_at = fail_at;
      // Message 3001 needs real text here. The bytes For() would return begin with 0, which reads
      // as an empty text, and that is queued without a data block, so no second allocation would
      // be there to fail.
      queue.PushMsg(0, kind[0], 0, 0, kind[0] == 3001 ? static_cast<const void*>("abc") : sent.For(kind[0]), kind[1]);
      SinkMsgItem* item = queue.PopMsg();
      if (fail_at == 1) {
        EXPECT_EQ(item, nullptr) << kind[0] << ": the item itself";
      } else if (item != nullptr && queue.allocations >= fail_at) {
        EXPECT_EQ(item->data, nullptr) << kind[0] << " failing allocation " << fail_at;
        EXPECT_EQ(item->length, 0u) << kind[0] << " failing allocation " << fail_at;
      }
      // With fail_at 1 no item was queued and this passes null, which FreeMsg has to accept.
      queue.FreeMsg(item);
      EXPECT_TRUE(queue.live.empty()) << kind[0] << " failing allocation " << fail_at;
      EXPECT_EQ(queue.bad_frees, 0u);
    }
  }
}

}  // namespace

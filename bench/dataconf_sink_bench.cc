// Sink messages: one delivery to the application's callbacks (the proxy's
// PushMsg, on the reporting thread: no heap allocation after warm-up), and
// one queued document-data notification pushed and delivered by the timer
// pass on "MAIN" (the queue copies, so it allocates).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dataconf/apiproxy/sink_callbacks.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/sink_msg_mgr.h"
#include "support/testing/alloc_counter.h"

namespace {

uint64_t g_delivered = 0;
void ComCallback(uint32_t, uint32_t, int64_t, const void*, uint32_t) { ++g_delivered; }
void UserCallback(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) { ++g_delivered; }

void BM_PushMsg(benchmark::State& state) {
  CSinkCallbacks callbacks;
  callbacks.SetUserValue(1001);
  callbacks.SetComCallback(SINK_COM_WB, ComCallback);
  callbacks.SetNegotiateCallback(SINK_COM_WB, UserCallback, true);
  const uint8_t record[16] = {};
  callbacks.PushMsg(1, SINK_COM_WB, COMPT_MSG_WB_ON_CURRENT_PAGE_IND, 0, 0, record, sizeof(record));
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    callbacks.PushMsg(1, SINK_COM_WB, COMPT_MSG_WB_ON_CURRENT_PAGE_IND, 0, 0, record, sizeof(record));
  }
  state.counters["allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PushMsg);

void BM_QueuedDocDataNotify(benchmark::State& state) {
  CSinkCallbacks callbacks;
  callbacks.SetUserValue(1001);
  callbacks.SetDataCallback(UserCallback);
  CSinkMsgMgr queue;
  for (auto _ : state) {
    queue.PushMsg(SINK_COM_WB, COMPT_MSG_WB_DOC_DATA_NOTIFY, 7, 8, nullptr, 0);
    queue.OnSinkTimer(callbacks, 1);
  }
}
BENCHMARK(BM_QueuedDocDataNotify);

}  // namespace

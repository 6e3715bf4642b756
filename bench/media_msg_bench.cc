// Media message hub benchmarks.
//
// BM_MediaMsgPostAndHandle: one media message built, posted to a queue and
// handled on that queue's worker, the caller waiting for the handler each
// time: the cost a state change pays to reach its media thread, for an
// empty payload, a typical parameter copy and the largest payload allowed.
//
// BM_MediaMsgBuildAndPost: the sender's share only (build, copy, queue),
// draining the queue outside the timed region whenever it fills up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/session/media_msg.h"
#include "support/msg/qarn_msg.h"

namespace {

constexpr const char* kQueue = "mm_bench_q";
constexpr uint32_t kRecvId = 1;

std::mutex g_lock;
std::condition_variable g_cv;
uint64_t g_handled = 0;

void Handler(MsgBlock*) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_handled;
  g_cv.notify_all();
}

void WaitHandled(uint64_t count) {
  std::unique_lock<std::mutex> hold(g_lock);
  g_cv.wait(hold, [&] { return g_handled >= count; });
}

uint64_t Handled() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_handled;
}

struct Queue {
  Queue() {
    QARN_MSG_Init(kQueue, 0, 1024);
    QARN_MSG_RegisterMIDByName(kQueue, kRecvId, Handler);
  }
  ~Queue() { QARN_MSG_Destroy(kQueue); }
};

void BM_MediaMsgPostAndHandle(benchmark::State& state) {
  Queue queue;
  std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
  uint64_t expected = Handled();
  for (auto _ : state) {
    const int32_t ret = g_MediaMsg.MediaMsgAsynSend(
        40, 0, 1, 2, 3, payload.data(), static_cast<uint32_t>(payload.size()), kQueue, 0, kQueue,
        kRecvId, kMediaMsgSpare);
    if (ret != 0) {
      state.SkipWithError("post refused");
      break;
    }
    WaitHandled(++expected);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MediaMsgPostAndHandle)->Arg(0)->Arg(256)->Arg(kMediaMsgMaxPayload);

void BM_MediaMsgBuildAndPost(benchmark::State& state) {
  Queue queue;
  std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
  uint64_t posted = Handled();
  for (auto _ : state) {
    if (posted - Handled() >= 512) {
      state.PauseTiming();
      WaitHandled(posted);
      state.ResumeTiming();
    }
    const int32_t ret = g_MediaMsg.MediaMsgAsynSend(
        40, 0, 1, 2, 3, payload.data(), static_cast<uint32_t>(payload.size()), kQueue, 0, kQueue,
        kRecvId, kMediaMsgSpare);
    if (ret != 0) {
      state.SkipWithError("post refused");
      break;
    }
    ++posted;
  }
  WaitHandled(posted);
}
BENCHMARK(BM_MediaMsgBuildAndPost)->Arg(0)->Arg(256)->Arg(kMediaMsgMaxPayload);

}  // namespace

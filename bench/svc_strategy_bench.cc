// Send strategy per bandwidth report: a remote TMMBR re-plans the bit rates of
// three sent layers (deduction, assignment, callback), and every SR/RR figure
// may trigger a re-evaluation. Also the full layer choice of a watch request,
// which runs far less often but on the session's API thread.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "media/strategy/svc_strategy_up.h"

namespace {

void Ignore(void*, uint32_t, StrategyCallbackPayload*) {}

SvcResolutionRow Row(uint32_t ssrc, uint16_t width, uint16_t height) {
  SvcResolutionRow row{};
  row.ssrc = ssrc;
  row.width = width;
  row.height = height;
  row.requestedClass = kSvcResolutionAny;
  row.ltrfEnabled = 1;
  return row;
}

SvcWatchRequest ThreeLayers() {
  SvcWatchRequest req{};
  std::strcpy(req.seqNo, "1");
  req.table.rows[0] = Row(1, 1280, 720);
  req.table.rows[1] = Row(2, 640, 360);
  req.table.rows[2] = Row(3, 320, 180);
  req.table.rowCount = 3;
  return req;
}

void BM_RemoteTmmbr(benchmark::State& state) {
  CRTCSvcStrategyUp up(nullptr);
  up.SvcStrategyRegisterCallback(nullptr, &Ignore);
  SvcWatchRequest req = ThreeLayers();
  up.SvcStrategySetAllSvcUpStream(&req);
  uint32_t tmmbr = 500;
  for (auto _ : state) {
    up.SvcStrategyRecvRemoteTmmbrProcess(tmmbr, 0, true);
    tmmbr = tmmbr >= 3000 ? 500 : tmmbr + 37;
  }
}
BENCHMARK(BM_RemoteTmmbr);

void BM_SrRrFigure(benchmark::State& state) {
  CRTCSvcStrategyUp up(nullptr);
  up.SvcStrategyRegisterCallback(nullptr, &Ignore);
  SvcWatchRequest req = ThreeLayers();
  up.SvcStrategySetAllSvcUpStream(&req);
  up.SvcStrategyRecvRemoteTmmbrProcess(1500, 0, true);
  for (auto _ : state) {
    up.StrategyUpdateSrRrStatistics(5, 80, 10, 12);
  }
}
BENCHMARK(BM_SrRrFigure);

void BM_WatchRequest(benchmark::State& state) {
  CRTCSvcStrategyUp up(nullptr);
  up.SvcStrategyRegisterCallback(nullptr, &Ignore);
  SvcWatchRequest a = ThreeLayers();
  SvcWatchRequest b = ThreeLayers();
  b.table.rows[0].bandwidth = 900;
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(up.SvcStrategySetAllSvcUpStream(flip ? &a : &b));
    flip = !flip;
  }
}
BENCHMARK(BM_WatchRequest);

}  // namespace

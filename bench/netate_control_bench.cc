// The network adaptation's control updates: one received "S" feedback packet
// taken through the core (parse, loss-model update, rate decision, codec and
// redundancy step), the codec and redundancy step alone, and the sender's
// per-packet work that feeds the control (RED and send-rate measurement).
#include <string.h>

#include <benchmark/benchmark.h>

#include "netate/core/oxe_netate.h"
#include "netate/core/oxe_netate_netctrl.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtcp_app.h"

namespace {

// Codec settings shared by the two callbacks below: what SetCodec stores is what GetCodec hands
// back next, so a change made by one control step carries into later ones.
OXE_SendCodecInfo g_codec;

int32_t GetCodec(void*, OXE_SendCodecInfo* out) {
  *out = g_codec;
  return 0;
}
int32_t SetCodec(void*, const OXE_SendCodecInfo* in) {
  g_codec = *in;
  return 0;
}

// Resets the shared codec settings before the callbacks are registered, so nothing left by an
// earlier benchmark can be read through them. The caller owns the handle and must delete it.
OXE_ADAPT_NETATE_HANDLE* MakeSender() {
  memset(&g_codec, 0, sizeof(g_codec));
  strcpy(g_codec.cCodecName, "opus");
  g_codec.iSampleFreq = 16000;
  g_codec.iRate = 20000;
  g_codec.iPacketSize = 320;
  OXE_ADAPT_NETATE_HANDLE* h = nullptr;
  OXE_AdaptNetATE_Create(&h);
  OXE_AdaptNetATE_RegCodecCallback(h, &SetCodec, &GetCodec, nullptr);
  const OXE_NETATE_PARAMS_STRU p = {1, 30000, 7000, 100000, 640, 320, 0, 6, 950, 50};
  OXE_AdaptNetATE_SetParams(h, &p);
  return h;
}

void BM_FeedbackReceipt(benchmark::State& state) {
  OXE_ADAPT_NETATE_HANDLE* h = MakeSender();
  OXE_RTCP_FEEDBACK fb = {};
  fb.ucVersion = 26;
  fb.ucName = 'S';
  fb.uiMediaSsrc = 0x1234;
  fb.ausBurstCount[0] = 2;
  fb.ausBurstShare[0] = 40;
  // Argument 0 leaves this entry empty; argument 2 gives a count of 2 with a share of 120.
  fb.ausBurstCount[2] = static_cast<uint16_t>(state.range(0));
  fb.ausBurstShare[2] = static_cast<uint16_t>(60 * state.range(0));
  fb.ausRunCount[9] = 2;
  fb.ucDuration = 20;
  uint8_t app[OXE_FEEDBACK_MAX_PACKET];
  // Last sequence number covered by a report. It moves on by 50 each pass (49, 99, 149) and wraps
  // at 65536 through the cast.
  uint16_t end = 49;
  uint32_t i = 0;
  for (auto _ : state) {
    fb.usLastSeq = end;
    const uint32_t len = OXE_RtcpApp_PackFeedback(&fb, app, sizeof(app));
    // The rate cycles from 5000 to 5600 in steps of 100 and is recorded under the same number the
    // report ends with, before that report is handed in.
    OXE_NetATE_NetCtrl_PutSendRate(&h->pstInst->stCtrl, 5000 + (i++ % 7) * 100, end);
    // Kept one ahead of the report, 50 for a report ending at 49, so feedback does not run past
    // what was sent.
    h->pstInst->usLastSentSeq = static_cast<uint16_t>(end + 1);
    int32_t claimed = 0;
    benchmark::DoNotOptimize(OXE_AdaptNetATE_PutRtcpForIdentify(h, app, len, &claimed));
    end = static_cast<uint16_t>(end + 50);
  }
  state.SetItemsProcessed(state.iterations());
  OXE_AdaptNetATE_Delete(h);
}
BENCHMARK(BM_FeedbackReceipt)->Arg(0)->Arg(2);

void BM_CodecAndRedStep(benchmark::State& state) {
  OXE_ADAPT_NETATE_HANDLE* h = MakeSender();
  OXE_NETATE_NETCTRL_STRU* c = &h->pstInst->stCtrl;
  // No feedback is handed in here, so the loss figure is written straight into the control state.
  c->iCurLoss = 100;
  int32_t a = -1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(c, a));
    // Steps through -1, 0, 1 and back to -1, so the three values take equal turns.
    a = a == 1 ? -1 : a + 1;
  }
  state.SetItemsProcessed(state.iterations());
  OXE_AdaptNetATE_Delete(h);
}
BENCHMARK(BM_CodecAndRedStep);

void BM_PackWithMeasurement(benchmark::State& state) {
  OXE_ADAPT_NETATE_HANDLE* h = MakeSender();
  h->pstInst->iFeedbackVersion = 26;
  // Sets the wanted redundancy directly instead of letting feedback decide it, which keeps each
  // run at its argument.
  h->pstInst->stCtrl.uiNeededRed = static_cast<uint32_t>(state.range(0));
  static OXE_Packet p;
  uint16_t seq = 0;
  for (auto _ : state) {
    // The packet is rebuilt on every pass because Pack gets it writable: a 12-byte header and 60
    // payload bytes make the 72 set below.
    uint8_t* b = p.aucData;
    b[0] = 0x80;
    b[1] = 111;
    NetATE_Write16(b + 2, seq);
    NetATE_Write32(b + 4, 320u * seq);
    NetATE_Write32(b + 8, 0x1234);
    memset(b + 12, seq & 0xFF, 60);
    p.uiDataLen = 72;
    benchmark::DoNotOptimize(OXE_AdaptNetATE_Pack(h, &p));
    ++seq;
  }
  state.SetItemsProcessed(state.iterations());
  OXE_AdaptNetATE_Delete(h);
}
BENCHMARK(BM_PackWithMeasurement)->Arg(0)->Arg(3);

}  // namespace

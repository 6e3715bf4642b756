// The network adaptation's per-packet work: packing an encoded audio frame
// into RTP (with and without the header extension) and parsing it back with
// the source bookkeeping, the network-statistics update of every received
// packet, and RED encoding plus decoding and in-order release.
#include <string.h>

#include <benchmark/benchmark.h>

#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"

namespace {

// A sending and a receiving session with different identifiers. The destructor releases both,
// which also covers a benchmark that returns early.
struct Sessions {
  OXE_RTP_SESSION_STRU* tx = nullptr;
  OXE_RTP_SESSION_STRU* rx = nullptr;
  Sessions() {
    GenerateCNAME(&tx, 0x1234, 0x5678);
    GenerateCNAME(&rx, 0x9999, 0x8888);
  }
  ~Sessions() {
    OXE_RtpSession_Release(tx);
    OXE_RtpSession_Release(rx);
  }
};

// Must run before each pack, since packing leaves the finished packet at the start of the same
// buffer and the payload pointer and length have to be set afresh. The timestamp moves 960 per
// frame, so frame 3 carries 2880.
void FillFrame(OXE_Packet* p, uint32_t i, uint32_t length) {
  memset(p->aucData, static_cast<int>(i), length);
  p->pucPayload = p->aucData;
  p->uiPayloadLen = length;
  p->ucPayloadType = 111;
  p->uiNewSeq = 1;
  p->uiMediaTimeStamp = 960u * i;
  p->ucAudioLevel = 40;
}

void BM_RtpPackParse(benchmark::State& state) {
  Sessions s;
  // Only the sender is switched; the receiving session is left as created and works from the
  // packet bytes.
  OXE_RtpSession_EnableRtpExtension(s.tx, static_cast<uint8_t>(state.range(0)));
  static OXE_Packet out;
  static OXE_Packet in;
  uint32_t i = 0;
  for (auto _ : state) {
    FillFrame(&out, i++, 80);
    PrepareInfoBeforePackRtp(s.tx, &out);
    // Only the bytes and their length cross over, as on a network, so the parser cannot lean on
    // fields the sender filled in.
    memcpy(in.aucData, out.aucData, out.uiDataLen);
    in.uiDataLen = out.uiDataLen;
    ParseRtpUpdateSource(s.rx, &in);
    benchmark::DoNotOptimize(in.uiPayloadLen);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtpPackParse)->Arg(0)->Arg(1);

void BM_NetStatUpdate(benchmark::State& state) {
  static OXE_NETSTAT_STRU stat;
  static OXE_Packet p;
  // The library may call this function several times while it settles the iteration count, and a
  // static keeps its contents, so the statistics are cleared at each start.
  memset(&stat, 0, sizeof(stat));
  p.aucData[0] = 0x80;
  p.uiDataLen = 100;
  uint32_t i = 1;
  for (auto _ : state) {
    // At i = 50 the number sent is 51, and i = 51 sends 51 again, so each gap is followed by a
    // repeat.
    const uint16_t seq = static_cast<uint16_t>(i + (i % 50 == 0 ? 1 : 0));  // a loss now and then
    p.aucData[2] = static_cast<uint8_t>(seq >> 8);
    p.aucData[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = 160u * i + 1;
    p.aucData[4] = static_cast<uint8_t>(ts >> 24);
    p.aucData[5] = static_cast<uint8_t>(ts >> 16);
    p.aucData[6] = static_cast<uint8_t>(ts >> 8);
    p.aucData[7] = static_cast<uint8_t>(ts);
    p.aucData[11] = 7;
    // Arrival strays 0 to 6 from an even spacing of 20, giving the jitter figure something to
    // measure: packet 6 arrives at 126, packet 7 at 140.
    p.uiRecvTime = 20u * i + (i % 7);
    OXE_NetStat_Update_Statistics(&stat, &p, 0);
    ++i;
  }
  benchmark::DoNotOptimize(stat.fJitter);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetStatUpdate);

void BM_RedEncodeDecodeRelease(benchmark::State& state) {
  Sessions s;
  OXE_RED_STRU* tx = nullptr;
  OXE_RED_STRU* rx = nullptr;
  if (OXE_Red_Create(&tx) != 0 || OXE_Red_Create(&rx) != 0) {
    state.SkipWithError("memory");
    return;
  }
  OXE_Red_SetDepth(tx, static_cast<uint32_t>(state.range(0)));
  OXE_Red_SetPacketDuration(rx, 20);
  static OXE_Packet p;
  static OXE_Packet out;
  uint32_t i = 0;
  for (auto _ : state) {
    FillFrame(&p, i++, 80);
    PrepareInfoBeforePackRtp(s.tx, &p);
    OXE_Red_Encode(tx, &p, nullptr);
    // One packet object plays both ends: once encoded, it is parsed again as if just received,
    // before decoding.
    OXE_Rtp_ParseHeader(&p);
    OXE_Red_Decode(rx, &p, p.uiDataLen, 0);
    // Starting ready at 1 forces a first release call; the loop then drains until it is set to 0,
    // so frames do not pile up between passes.
    uint32_t length = 0, ready = 1;
    while (ready != 0) OXE_Red_Release(rx, &out, &length, &ready);
  }
  state.SetItemsProcessed(state.iterations());
  OXE_Red_Destroy(tx);
  OXE_Red_Destroy(rx);
}
BENCHMARK(BM_RedEncodeDecodeRelease)->Arg(0)->Arg(2);

}  // namespace

// The audio jitter buffer's hot paths: one received 20 ms packet stored per
// iteration (as the packet-distribution thread does) with the render side's
// two 10 ms pulls (status check and 5 ms read, four times), with the packets
// arriving one at a time (some late) or handed over in groups (pairs every
// 40 ms, five every 100 ms: a receive path that reads its socket every 40
// ms, a phone on Wi-Fi in power save); a call's start over and over (a
// backlog handed over in slices, then the stream at its pace, the render
// side pulling on the same clock); the real PCM processing giving delay
// back in silence, and in the call's start in the talk (the time-scale
// kernel); and the depth algorithm's per-packet update on its own.
#include <stdint.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;

// Takes each due packet and produces its 20 ms, standing in for decoding.
struct DrainPcm {
  int32_t count = 0;
  static int32_t Fill(void* pcm, OXE_JB* jb) {
    DrainPcm* self = static_cast<DrainPcm*>(pcm);
    OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
    OXE_Packet* packet = nullptr;
    if (OXE_JB_TakePacket(jb, &packet) == 0) {
      JBAdjustStatistcs(jb, packet);
      timing->uiPlayoutTs = packet->uiTimeStamp;
      timing->iSamplesPerPacket = kStep;
      OXE_PacketPool_ReleasePack(packet);
    } else if (timing->iPlayState == 1) {
      timing->uiPlayoutTs += kStep;
    }
    self->count += kStep;
    return 0;
  }
  static int32_t Output(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
  static void Read(void* pcm, int16_t* data, int32_t samples) {
    memset(data, 0, sizeof(int16_t) * static_cast<size_t>(samples));
    static_cast<DrainPcm*>(pcm)->count -= samples;
  }
  static int32_t Held(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
};

// Arrival time of packet n (ms): one at a time with some jitter (group 1),
// or held and handed over together with the rest of its group of `group`.
uint32_t ArrivalMs(uint32_t n, uint32_t group) {
  if (group <= 1) {
    return n * 20u + (n % 5) * 7u;
  }
  return (n / group + 1) * group * 20u;
}

// One receive stream's buffer with the draining stand-in for decoding.
class Stream {
 public:
  Stream() {
    if (OXE_PacketPool_Create(&pool_, 64) != 0 || OXE_JB_Create(&jb_) != 0) {
      return;
    }
    const OXE_JB_PcmOps ops = {nullptr, &DrainPcm::Fill, &DrainPcm::Output, &DrainPcm::Read,
                               &DrainPcm::Held, nullptr, nullptr, &pcm_};
    OXE_JB_SetPcmProcess(jb_, &ops);
    ok_ = Start();
  }
  ~Stream() {
    OXE_JB_Destroy(jb_);
    OXE_PacketPool_Destroy(pool_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool ok() const { return ok_; }
  // A new stream in the same buffer, as a new call.
  bool Start() {
    OXE_JB_Params params;
    OXE_JB_Params_Default(&params);
    return OXE_JB_Init(jb_, &params, kRate, 0) == 0;
  }
  void Store(uint32_t n, uint32_t arrivalMs) {
    OXE_Packet* packet = nullptr;
    if (OXE_Packet_GetEmptyPack(pool_, &packet) == 0) {
      packet->usSeqNum = static_cast<uint16_t>(n);
      packet->uiTimeStamp = n * kStep;
      packet->uiArrivalTime = arrivalMs;
      packet->uiSsrc = 1;
      packet->ucPayloadType = 111;
      OXE_JB_AddPacket(jb_, packet);
    }
  }
  // The render side's 5 ms pull.
  void Pull() {
    int32_t samples = 0;
    OXE_JB_CheckBufStatus(jb_);
    OXE_JB_GetPcmData(jb_, out_, &samples);
    benchmark::DoNotOptimize(out_[0]);
  }

 private:
  OXE_PacketPool* pool_ = nullptr;
  OXE_JB* jb_ = nullptr;
  DrainPcm pcm_;
  int16_t out_[OXE_JB_ZERO_BLOCK];
  bool ok_ = false;
};

void BM_JitterBufferPacketAndPulls(benchmark::State& state) {
  const uint32_t group = static_cast<uint32_t>(state.range(0));
  Stream stream;
  if (!stream.ok()) {
    state.SkipWithError("create");
    return;
  }
  uint32_t n = 0;
  for (auto _ : state) {
    stream.Store(n, ArrivalMs(n, group));
    for (int32_t pull = 0; pull < 4; ++pull) {
      stream.Pull();
    }
    ++n;
  }
}
BENCHMARK(BM_JitterBufferPacketAndPulls)->ArgName("group")->Arg(1)->Arg(2)->Arg(5);

// A call's start, per packet: 40 packets that waited while the receive path
// was held up are handed over five every 10 ms, the stream queued behind
// them comes at its pace once the hand-over has caught up, and the render
// side pulls every 5 ms of the same clock; a new call every 64 packets
// (1.4 s), started in the same buffer. The start judges every packet and
// cuts the backlog as it comes.
void BM_JitterBufferCallStart(benchmark::State& state) {
  constexpr uint32_t kPackets = 64;
  constexpr uint32_t kBacklog = 40;
  Stream stream;
  if (!stream.ok()) {
    state.SkipWithError("create");
    return;
  }
  uint32_t n = 0;
  uint32_t pulledMs = 0;
  for (auto _ : state) {
    const uint32_t k = n % kPackets;
    if (k == 0) {
      stream.Start();
      pulledMs = 0;
    }
    const uint32_t sliceMs = k / 5 * 10u;
    const uint32_t paceMs = k >= kBacklog ? (k - kBacklog + 1) * 20u : 0u;
    const uint32_t atMs = sliceMs > paceMs ? sliceMs : paceMs;
    for (; pulledMs + 5u <= atMs; pulledMs += 5u) {
      stream.Pull();
    }
    stream.Store(n, (n / kPackets) * 10000u + atMs);
    ++n;
  }
}
BENCHMARK(BM_JitterBufferCallStart);

// The real PCM processing giving delay back in silence: every packet has
// waited 200 ms (the buffer holds far more than it aims at) and decodes to
// 20 ms of silence, which is scanned for what can go; in the call's start
// it goes whole, after it 10 ms a second; one packet stored and four 5 ms
// pulls per iteration.
int32_t SilenceDecode(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  if (static_cast<int32_t>(kStep) > req->iOutCapacity) {
    return -1;
  }
  memset(req->psOut, 0, sizeof(int16_t) * kStep);
  req->iOutSamples = static_cast<int32_t>(kStep);
  return 0;
}

// A buffer with the real PCM processing and a decoder of the bench's own:
// every packet has waited 200 ms, four 5 ms pulls follow each.
class RealPcmBuffer {
 public:
  explicit RealPcmBuffer(int32_t (*decode)(void*, void*)) {
    pcm_ = OXE_JB_PcmPro_Create();
    if (pcm_ == nullptr || OXE_PacketPool_Create(&pool_, 64) != 0 || OXE_JB_Create(&jb_) != 0) {
      return;
    }
    ops_ = OXE_JB_PcmPro_GetOps(pcm_);
    OXE_JB_SetPcmProcess(jb_, &ops_);
    OXE_JB_SetDecodeCallback(jb_, nullptr, decode);
    OXE_JB_Params_Default(&params_);
    made_ = true;
  }
  ~RealPcmBuffer() {
    if (jb_ != nullptr) OXE_JB_Destroy(jb_);
    if (pcm_ != nullptr) OXE_JB_PcmPro_Destroy(pcm_);
    if (pool_ != nullptr) OXE_PacketPool_Destroy(pool_);
  }
  RealPcmBuffer(const RealPcmBuffer&) = delete;
  RealPcmBuffer& operator=(const RealPcmBuffer&) = delete;

  bool made() const { return made_; }
  // A new call in the same buffer.
  bool Start() { return OXE_JB_Init(jb_, &params_, kRate, 0) == 0; }
  // Packet `n` (20 ms), its payload the `length` bytes at `payload` (at
  // most 4), then four pulls.
  void PacketAndPulls(uint32_t n, const void* payload, uint32_t length) {
    OXE_Packet* packet = nullptr;
    if (OXE_Packet_GetEmptyPack(pool_, &packet) == 0) {
      packet->usSeqNum = static_cast<uint16_t>(n);
      packet->uiTimeStamp = n * kStep;
      packet->uiArrivalTime = OXE_OS_GetTickMs() - 200u;
      packet->uiSsrc = 1;
      packet->ucPayloadType = 111;
      memcpy(packet->aucData, payload, length);
      packet->pucPayload = packet->aucData;
      packet->uiPayloadLen = length;
      OXE_JB_AddPacket(jb_, packet);
    }
    for (int32_t pull = 0; pull < 4; ++pull) {
      int32_t samples = 0;
      OXE_JB_CheckBufStatus(jb_);
      OXE_JB_GetPcmData(jb_, out_, &samples);
      benchmark::DoNotOptimize(out_[0]);
    }
  }
  const OXE_JB_PcmProcess* pcm() const { return pcm_; }

 private:
  OXE_PacketPool* pool_ = nullptr;
  OXE_JB* jb_ = nullptr;
  OXE_JB_PcmProcess* pcm_ = nullptr;
  OXE_JB_PcmOps ops_ = {};
  OXE_JB_Params params_ = {};
  int16_t out_[OXE_JB_ZERO_BLOCK] = {};
  bool made_ = false;
};

void BM_JitterBufferShortensSilence(benchmark::State& state) {
  RealPcmBuffer buffer(SilenceDecode);
  if (!buffer.made()) {
    state.SkipWithError("create");
    return;
  }
  if (!buffer.Start()) {
    state.SkipWithError("init");
    return;
  }
  const uint8_t silence = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    buffer.PacketAndPulls(n, &silence, 1);
    ++n;
  }
  state.counters["shortened_per_packet"] =
      n > 0 ? static_cast<double>(buffer.pcm()->uiSilenceShortened) / n / kStep : 0.0;
}
BENCHMARK(BM_JitterBufferShortensSilence);

// 20 ms of a 200 Hz tone at the packet's timestamp: talk, for the kernel.
int32_t ToneDecode(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  if (static_cast<int32_t>(kStep) > req->iOutCapacity || req->pucPayload == nullptr ||
      req->iPayloadLen < 4) {
    return -1;
  }
  uint32_t ts = 0;
  memcpy(&ts, req->pucPayload, 4);
  constexpr uint32_t kPeriod = kRate / 200;
  for (uint32_t i = 0; i < kStep; ++i) {
    const uint32_t at = (ts + i) % kPeriod;
    req->psOut[i] = static_cast<int16_t>(at < kPeriod / 2 ? 6000 : -6000);
  }
  req->iOutSamples = static_cast<int32_t>(kStep);
  return 0;
}

// The real PCM processing giving a start's delay back in the talk: every
// packet has waited 200 ms and decodes to 20 ms of sound, so in the start
// every 20 ms unit goes through the time-scale kernel; a new call every 80
// packets (1.6 s, within the start), started in the same buffer. One packet
// stored and four 5 ms pulls per iteration.
void BM_JitterBufferShortensTheStartsTalk(benchmark::State& state) {
  constexpr uint32_t kPackets = 80;
  RealPcmBuffer buffer(ToneDecode);
  if (!buffer.made()) {
    state.SkipWithError("create");
    return;
  }
  uint32_t n = 0;
  uint64_t shortened = 0;
  for (auto _ : state) {
    if (n % kPackets == 0) {
      shortened += buffer.pcm()->uiStartTalkShortened;
      if (!buffer.Start()) {
        state.SkipWithError("init");
        break;
      }
    }
    const uint32_t timestamp = n * kStep;
    buffer.PacketAndPulls(n, &timestamp, 4);
    ++n;
  }
  shortened += buffer.pcm()->uiStartTalkShortened;
  state.counters["talk_shortened_per_packet"] =
      n > 0 ? static_cast<double>(shortened) / n / kStep : 0.0;
}
BENCHMARK(BM_JitterBufferShortensTheStartsTalk);

void BM_DepthAlgorithmUpdate(benchmark::State& state) {
  OXE_JB_Algm* algm = OXE_JB_Algm_Create();
  OXE_JB_Timing timing;
  memset(&timing, 0, sizeof(timing));
  OXE_JB_Timing_Init(&timing, kRate);
  OXE_JB_Algm_Init(algm, &timing, 0);
  uint32_t n = 0;
  int32_t decision = 0;
  int32_t d = 0;
  int32_t t = 0;
  int32_t c = 0;
  for (auto _ : state) {
    timing.uiPlayoutTs = n * kStep;
    algm->usSeq = static_cast<uint16_t>(n);
    OXE_JB_Algm_Update(algm, n * 20u + (n % 7) * 9u, n * kStep + kStep, 640, 1, &decision, &d, &t,
                       &c);
    benchmark::DoNotOptimize(t);
    ++n;
  }
  OXE_JB_Algm_Free(algm);
}
BENCHMARK(BM_DepthAlgorithmUpdate);

}  // namespace

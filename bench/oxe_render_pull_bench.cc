// The engine's receive side per 10 ms of output: one render pull of a
// listening channel (two jitter-buffer pulls with Opus decoding every second
// pull, the mixer stand-in and the chain's pass-through), with the receive
// distribution of one 20 ms packet record every second pull. A second case
// times the time-scale kernel on one 40 ms block.
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include "audio_engine/ajb/oxe_jb_tsm.h"
#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "platform/os/step_clock.h"

namespace {

constexpr int32_t kRate = 16000;
constexpr int32_t kPackets = 50;  // one second of distinct payloads, reused

// Kept at file scope, so it carries on across repeated runs of the benchmark and virtual time
// never steps back, although seq and ts start afresh in each run.
uint32_t g_nowMs = 1000;
// The engine clock reads g_nowMs.
class TickClock : public platform::os::Clock {
 public:
  // Widened before multiplying, because a 32-bit product would wrap once g_nowMs passes 4,294,967
  // ms, about 72 virtual minutes.
  int64_t NowUs() const override { return int64_t{g_nowMs} * 1000; }
};

int16_t g_mix[960];
int32_t g_mixBytes = 0;
// Keeps only the latest frame: a put overwrites instead of summing, which is enough for one
// channel. iLength counts bytes, so g_mix has room for 1920. A get without a new put repeats the
// old frame.
int32_t MixerPut(uint32_t, const OXE_AudioFrame* frame, void*) {
  g_mixBytes = frame->iLength;
  memcpy(g_mix, frame->psData, static_cast<size_t>(frame->iLength));
  return 0;
}
int32_t MixerGet(OXE_AudioFrame* out) {
  memcpy(out->psData, g_mix, static_cast<size_t>(g_mixBytes));
  out->iLength = g_mixBytes;
  return 0;
}
void PassThrough(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  memcpy(out->psData, in->psData, static_cast<size_t>(in->iLength));
  out->iLength = in->iLength;
  out->iSampleRate = in->iSampleRate;
}

void BM_RenderPull10ms(benchmark::State& state) {
  TickClock clock;
  OXE_OS_UseClock(&clock);
  oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
  OXE_EngineLinks links = *OXE_EngineLinks_Default();
  OXE_EngineLinks_Set(&links);
  OXE_RenderLinks render = *OXE_RenderLinks_Default();
  render.pfnConfDownPutFrame = MixerPut;
  render.pfnConfDownGetFrame = MixerGet;
  render.pfnAudioVQEDown = PassThrough;
  OXE_RenderLinks_Set(&render);
  OXE_RenderPull_SetSkipPriorityRaise(1);
  uint32_t id = 0;
  OXE_Channel* channel = nullptr;
  // The order matters: ChannelCreate fills the id that GetChannel looks up, and the first failure
  // stops the chain.
  if (OXE_Conf_Create() != 0 || OXE_EngineRun_Create() != 0 || OXE_EngineRun_ChannelCreate(&id) != 0 ||
      OXE_EngineRun_GetChannel(&channel, id) != 0) {
    state.SkipWithError("engine set-up failed");
    return;
  }
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  strcpy(codec.cCodecName, "opus");
  // The same payload type as the records below carry, so that they match this decoder entry.
  codec.iPayloadType = 111;
  codec.iSampleFreq = kRate;
  OXE_Stream_SetDecoderMap(channel->pStream, &codec);
  OXE_Stream_InitJb(channel->pStream);
  OXE_EngineRun_StartRecv(id);
  channel->uiListenState.store(1);

  // Pre-encoded 20 ms packets of a 440 Hz sine.
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
  std::vector<std::unique_ptr<OXE_Packet>> records;
  int16_t pcm[kRate / 50];
  int64_t n = 0;
  for (int32_t i = 0; i < kPackets; ++i) {
    for (int16_t& s : pcm) {
      // n runs on across packets to keep the sine continuous: one packet holds 8.8 periods, so
      // restarting would put a jump at each boundary. All 50 packets span 440 whole periods, so
      // the reuse joins up too.
      s = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n++) / kRate));
    }
    std::unique_ptr<OXE_Packet> record(new OXE_Packet);
    memset(static_cast<void*>(record.get()), 0, sizeof(OXE_Packet));
    const int len = opus_encode(encoder, pcm, kRate / 50, record->aucData, 1500);
    // Points into the record itself, which is why records are held by pointer: growing the vector
    // must not move them.
    record->pucPayload = record->aucData;
    // opus_encode returns a negative code on failure, which becomes an empty payload here.
    record->uiPayloadLen = len > 0 ? static_cast<uint32_t>(len) : 0;
    record->uiDataLen = record->uiPayloadLen;
    record->ucPayloadType = 111;
    record->uiSsrc = 0x77;
    record->ucAudioLevel = 127;
    records.push_back(std::move(record));
  }
  opus_encoder_destroy(encoder);

  int16_t out[960];
  uint32_t pull = 0;
  uint32_t loud = 0;
  uint16_t seq = 1;
  uint32_t ts = 0;
  for (auto _ : state) {
    if (pull % 2 == 0) {
      // Pulls 0, 2 and 4 take records 0, 1 and 2, and pull 100 returns to record 0. The payload
      // repeats, but the sequence number, timestamp (320 samples further) and arrival time are
      // new.
      OXE_Packet* record = records[(pull / 2) % kPackets].get();
      record->usSeqNum = seq++;
      record->uiTimeStamp = ts;
      ts += kRate / 50;
      record->uiArrivalTime = g_nowMs;
      OXE_RecvPktDistribute(id, record, sizeof(OXE_Packet), OXE_PACK_RTP);
    }
    g_nowMs += 10;
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = out;
    benchmark::DoNotOptimize(OXE_EngineRun_GetFrame_New(&frame));
    // out outlives the pull, so the length cleared above guards against counting old samples. At
    // 16 kHz the probes lie 1.1 periods apart, so they cannot all fall on zero crossings.
    loud += (frame.iLength > 0 && (out[0] != 0 || out[40] != 0 || out[80] != 0)) ? 1 : 0;
    ++pull;
  }
  // Share of pulls that carried audio (the decoder really ran).
  state.counters["audible"] = pull == 0 ? 0.0 : static_cast<double>(loud) / pull;
  // Channel, engine and conference go before the links, codecs and clock are reset. The clock must
  // be detached before returning, as it is a local object.
  OXE_EngineRun_ChannelDelete(id);
  OXE_EngineRun_Delete();
  OXE_Conf_Destroy();
  OXE_RenderLinks_Set(nullptr);
  OXE_EngineLinks_Set(nullptr);
  oxe_engine::OXE_Codec_Mgr_Clear();
  OXE_OS_UseClock(nullptr);
}
BENCHMARK(BM_RenderPull10ms);

void BM_TsmCompress40ms(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  const int32_t length = rate / 1000 * 40;
  std::vector<int16_t> in(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    in[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 180.0 * i / rate));
  }
  std::vector<int16_t> out(static_cast<size_t>(length));
  int32_t produced = 0;
  for (auto _ : state) {
    // Evaluated left to right, giving -40 samples at 16 kHz and -120 at 48 kHz, or 2.5 ms.
    // Computing 5 / 2 first would truncate it to 2 ms.
    benchmark::DoNotOptimize(OXE_JB_Tsm_Process(in.data(), out.data(), length, &produced,
                                                -(rate / 1000 * 5 / 2), rate, length));
  }
}
BENCHMARK(BM_TsmCompress40ms)->Arg(16000)->Arg(48000);

}  // namespace

// The processing chain per 10 ms frame: the capture side with the voice
// enhancement running (echo cancellation and noise reduction on, a playing
// far end in the reference ring) and the render side (playout gain, reference
// write, conversion to the device rate), at the 16 and 48 kHz processing
// rates, on an initialised engine over the virtual 16 kHz device.
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"

namespace {

namespace pa = platform::audio;

constexpr int32_t kDeviceRate = 16000;
constexpr int32_t kFrames = 100;

// An engine with one sending-capable channel whose codec sets the processing
// rate; the enhancement's echo cancellation and noise reduction are on.
class Engine {
 public:
  explicit Engine(int32_t procRate) {
    pa::Hardware().Reset();
    pa::Session().Reset();
    pa::DeviceInfo info = pa::DefaultDeviceInfo();
    info.machine = "iPhone16,1";  // a 16 kHz device
    pa::Session().SetDeviceInfo(info);
    pa::Hardware().SetMode(pa::ClockMode::kStep);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;
    params.pfnRegCodec = Get_OPUS_Addr;
    ok_ = OXE_Init(&params) == 0 && OXE_CreateChannel(&id_) == 0;
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = 111;
    codec.iSampleFreq = procRate;
    codec.iChannels = 1;
    codec.iRate = 9;
    codec.iPacketSize = procRate / 50;
    ok_ = ok_ && OXE_SetSendCodec(static_cast<int32_t>(id_), &codec, nullptr) == 0;
    OXE_Audio_SetVQEStatus(3);  // the receiver route: cancellation and noise reduction on
  }
  ~Engine() {
    OXE_Terminate();
    pa::Main().Drain();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  uint32_t id_ = 0;
};

// Speech-like test signals: noise shaped by a slow envelope.
std::vector<int16_t> Signal(int32_t rate, uint32_t seed) {
  std::vector<int16_t> v(static_cast<size_t>(rate / 100 * kFrames));
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 3000.0);
  for (size_t i = 0; i < v.size(); ++i) {
    const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * static_cast<double>(i) / rate);
    v[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, g(rng) * envelope)));
  }
  return v;
}

OXE_AudioFrame Frame(int16_t* data, int32_t rate) {
  OXE_AudioFrame f;
  memset(&f, 0, sizeof(f));
  f.psData = data;
  f.iLength = rate / 50;
  f.iSampleRate = rate;
  f.iBitsPerSample = 16;
  f.iChannels = 1;
  return f;
}

void BM_CaptureChain10ms(benchmark::State& state) {
  const int32_t procRate = static_cast<int32_t>(state.range(0));
  Engine engine(procRate);
  if (!engine.ok()) {
    state.SkipWithError("engine set-up failed");
    return;
  }
  const std::vector<int16_t> mic = Signal(kDeviceRate, 1);
  const std::vector<int16_t> far = Signal(procRate, 2);
  int16_t in[480];
  int16_t out[960];
  int16_t played[960];
  int32_t frame = 0;
  auto render = [&] {
    memcpy(played, far.data() + (frame % kFrames) * (procRate / 100), static_cast<size_t>(procRate / 50));
    OXE_AudioFrame mix = Frame(played, procRate);
    OXE_AudioFrame device = Frame(out, kDeviceRate);
    OXE_Audio_VQEDown(&mix, &device);
  };
  // Fill the reference ring past its alignment first.
  for (int32_t i = 0; i < 60; ++i) render();
  for (auto _ : state) {
    memcpy(in, mic.data() + (frame % kFrames) * (kDeviceRate / 100), kDeviceRate / 50);
    OXE_AudioFrame capture = Frame(in, kDeviceRate);
    OXE_AudioFrame processed = Frame(out, procRate);
    const auto start = std::chrono::steady_clock::now();
    OXE_Audio_VQEUp(&capture, &processed);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out[0]);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    render();  // keeps the far end flowing into the reference, not timed
    ++frame;
  }
  state.counters["rate"] = procRate;
}
BENCHMARK(BM_CaptureChain10ms)->Arg(16000)->Arg(48000)->UseManualTime();

void BM_RenderChain10ms(benchmark::State& state) {
  const int32_t procRate = static_cast<int32_t>(state.range(0));
  Engine engine(procRate);
  if (!engine.ok()) {
    state.SkipWithError("engine set-up failed");
    return;
  }
  const std::vector<int16_t> far = Signal(procRate, 3);
  int16_t played[960];
  int16_t out[960];
  int16_t reference[480];
  int32_t frame = 0;
  for (auto _ : state) {
    memcpy(played, far.data() + (frame % kFrames) * (procRate / 100), static_cast<size_t>(procRate / 50));
    OXE_AudioFrame mix = Frame(played, procRate);
    OXE_AudioFrame device = Frame(out, kDeviceRate);
    const auto start = std::chrono::steady_clock::now();
    OXE_Audio_VQEDown(&mix, &device);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out[0]);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The capture side takes the reference back out (not timed), so the ring
    // never overflows.
    OXE_ClkComp_Apply(OXE_Audio_Get()->pstClkComp, OXE_CLK_MODE_READ, reference,
                      static_cast<uint32_t>(procRate / 100));
    ++frame;
  }
  state.counters["rate"] = procRate;
}
BENCHMARK(BM_RenderChain10ms)->Arg(16000)->Arg(48000)->UseManualTime();

}  // namespace

// Voice enhancement output stage, per 10 ms frame of one channel: the peak
// and level-tracking level controls on float frames, the fixed-point dynamic
// range control and the limiter on 32-bit frames, and the echo residual
// guard on the spectra of a frame. range(0) is the rate.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "voice_enhance/drc/audio_vqe_voice_drc.h"
#include "voice_enhance/drc/audio_vqe_voice_limiter.h"
#include "voice_enhance/guard/audio_vqe_voice_echo_guard.h"
#include "voice_enhance/olc/audio_vqe_voice_agc.h"

namespace {

// Times four voice processing modules, each on one output and with its memory owned by the
// benchmark. A record built from the defaults for the requested rate drives the same sequence
// throughout: ask for the sizes, allocate, initialise, set the parameters, then apply once per
// iteration. Memory and scratch are vectors that outlive the module pointer, which merely points
// into them. Where the module's channel holds a frame length, it is read after initialisation and
// sizes the buffers. A reported set-up failure skips the benchmark before the timed loop.
AudioVqeVoiceParam Record(int64_t rate) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = static_cast<uint32_t>(rate);
  p.drcSwitch = 1;
  p.limiterSwitch = 1;
  return p;
}

constexpr uint32_t kFrames = 64;

// The argument is a sample index, not a time, so the pitch follows the rate: 0.061 rad per sample
// is about 155 Hz at 16000 and 466 Hz at 48000. Peaks stay within 30000.
float Speech(size_t t) {
  // A tone whose level wanders by 20 dB over the frames.
  const double env = 3000.0 * (1.0 + 9.0 * (0.5 + 0.5 * std::sin(t * 0.0003)));
  return static_cast<float>(env * std::sin(t * 0.061));
}

void RunAgc(benchmark::State& state, int16_t trigger) {
  const AudioVqeVoiceParam p = Record(state.range(0));
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVqeVoiceAgcGetSize(1, true, &bytes, &scratchBytes);
  // Words of 8 bytes give the block 8-byte alignment, and the extra word covers the division's
  // remainder: 20 bytes need 3 words, where 20 / 8 alone gives 2. It also keeps the vector
  // non-empty for a size of 0.
  std::vector<uint64_t> mem(bytes / 8 + 1), scratch(scratchBytes / 8 + 1);
  if (AudioVqeVoiceAgcInit(mem.data(), bytes, 0, &p, 1) != 0) {
    state.SkipWithError("level control set-up failed");
    return;
  }
  auto* agc = reinterpret_cast<AudioVqeVoiceAgc*>(mem.data());
  AudioVqeVoiceAgcSetParam(agc, 0, &p, p.olcBlock);
  const uint32_t n = agc->channel[0]->frameLen;
  std::vector<float> x(n), spec(p.upFftSize + 2);
  std::vector<int16_t> raw(n, 1000);
  static AudioVqeVoiceFrame frame;
  AudioVqeVoiceFrameInfo info{};
  // The static frame outlives each run, and its slots would still point into the previous run's
  // freed vectors.
  std::memset(&frame, 0, sizeof(frame));
  frame.slot[kAudioVqeVoiceOutSlot] = x.data();
  frame.slot[kAudioVqeVoiceMicSlot] = spec.data();
  frame.olcTrigger = trigger;
  frame.vadFlag = 1;
  frame.pmwfOff = 1;
  // Input frames are made up front; each iteration copies one in (counted).
  std::vector<float> signal(n * kFrames);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = Speech(i);
  // Filled once and not refreshed in the loop. The signal must exist by now and be at least as
  // long as the spectrum.
  for (size_t k = 0; k < spec.size(); ++k) spec[k] = signal[k];
  uint32_t f = 0;
  for (auto _ : state) {
    // After 64 frames the index starts over, so f = 65 copies frame 1. Overflow of f does no harm,
    // as 2^32 is a multiple of 64.
    std::memcpy(x.data(), signal.data() + (f++ % kFrames) * n, n * sizeof(float));
    benchmark::DoNotOptimize(AudioVqeVoiceAgcApply(agc, &frame, &info, raw.data(), scratch.data()));
  }
}

void BM_VqeAgcPeak(benchmark::State& state) { RunAgc(state, 0); }
BENCHMARK(BM_VqeAgcPeak)->Arg(16000)->Arg(48000);

void BM_VqeAgcTrack(benchmark::State& state) { RunAgc(state, 1); }
BENCHMARK(BM_VqeAgcTrack)->Arg(16000)->Arg(48000);

void BM_VqeDrc(benchmark::State& state) {
  AudioVqeVoiceParam p = Record(state.range(0));
  // 2:1 above -10 dBFS with 6 dB make-up, so every path of the frame runs.
  p.drcBlock[0] = 24;
  // Output levels for the inputs in x, pair by pair, in sixteenths of a dB: -160 is -10 dBFS. An
  // input of 0 lies 10 dB above that knee and comes out 5 dB above it, at -5 dBFS or -80. From the
  // knee down both tables agree, so the level is kept.
  const int16_t y[6] = {-80, -160, -320, -480, -960, -1440};
  const int16_t x[6] = {0, -160, -320, -480, -960, -1440};
  std::memcpy(p.drcBlock + 8, x, sizeof(x));
  std::memcpy(p.drcBlock + 20, y, sizeof(y));
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVqeVoiceDrcGetSize(1, true, &bytes, &scratchBytes);
  std::vector<uint64_t> mem(bytes / 8 + 1), scratch(scratchBytes / 8 + 1);
  // The order matters: parameters are set only once initialisation has succeeded, and the curve
  // must already be in the record.
  if (AudioVqeVoiceDrcInit(mem.data(), bytes, 0, &p, 1) != 0 ||
      AudioVqeVoiceDrcSetParam(reinterpret_cast<AudioVqeVoiceDrc*>(mem.data()), 0, &p,
                               p.drcBlock) != 0) {
    state.SkipWithError("compressor set-up failed");
    return;
  }
  auto* drc = reinterpret_cast<AudioVqeVoiceDrc*>(mem.data());
  const uint32_t n = drc->channel[0]->frameLen;
  std::vector<int32_t> frame(n);
  int32_t* frames[1] = {frame.data()};
  std::vector<int32_t> signal(n * kFrames);
  // Peaks come near 90000, beyond the 16-bit range but well inside 32 bits.
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<int32_t>(3.0f * Speech(i));
  uint32_t f = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), signal.data() + (f++ % kFrames) * n, n * sizeof(int32_t));
    benchmark::DoNotOptimize(AudioVqeVoiceDrcApply(drc, frames, scratch.data()));
  }
}
BENCHMARK(BM_VqeDrc)->Arg(16000)->Arg(48000);

void BM_VqeLimiter(benchmark::State& state) {
  const AudioVqeVoiceParam p = Record(state.range(0));
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVqeVoiceLimiterGetSize(1, true, &bytes, &scratchBytes);
  std::vector<uint64_t> mem(bytes / 8 + 1), scratch(scratchBytes / 8 + 1);
  // Only a cast at this point; the fields behind it may be read once initialisation has succeeded.
  auto* lim = reinterpret_cast<AudioVqeVoiceLimiter*>(mem.data());
  alignas(8) const uint8_t block[8] = {static_cast<uint8_t>(-1), 1, 0, 0};
  if (AudioVqeVoiceLimiterInit(mem.data(), bytes, 0, &p, 1) != 0 ||
      AudioVqeVoiceLimiterSetParam(lim, 0, &p, block) != 0) {
    state.SkipWithError("limiter set-up failed");
    return;
  }
  const uint32_t n = lim->channel[0]->frameLen;
  std::vector<int32_t> frame(n);
  std::vector<int16_t> out(n);
  int32_t* frames[1] = {frame.data()};
  int16_t* outs[1] = {out.data()};
  std::vector<int32_t> signal(n * kFrames);
  // Peaks near 60000 exceed the 32767 that the 16-bit output can hold, so loud frames need
  // limiting.
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<int32_t>(2.0f * Speech(i));
  uint32_t f = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), signal.data() + (f++ % kFrames) * n, n * sizeof(int32_t));
    benchmark::DoNotOptimize(AudioVqeVoiceLimiterApply(lim, frames, outs, scratch.data()));
  }
}
BENCHMARK(BM_VqeLimiter)->Arg(16000)->Arg(48000);

// All bands of one output with comfort noise on; the primary spectrum is
// restored each frame (counted) so every frame sees the same work.
void BM_VqeEchoGuard(benchmark::State& state) {
  AudioVqeVoiceParam p = Record(state.range(0));
  // Set before the size query, which takes the record as input.
  p.guardSwitch = 1;
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVqeVoiceEchoGuardGetSize(0, &p, &bytes, &scratchBytes);
  std::vector<uint64_t> mem(bytes / 8 + 1), scratch(scratchBytes / 8 + 1);
  auto* g = reinterpret_cast<AudioVqeVoiceEchoGuard*>(mem.data());
  // The leading 1 turns comfort noise on; bytes not listed are zero.
  alignas(8) const uint8_t block[8] = {1, 2, 0};
  if (AudioVqeVoiceEchoGuardInit(mem.data(), bytes, 0, &p) != 0 ||
      AudioVqeVoiceEchoGuardSetParam(g, 0, &p, block) != 0) {
    state.SkipWithError("guard set-up failed");
    return;
  }
  // One band per 16000 Hz of rate: 1 at 16000, 3 at 48000. The buffers below have room for 3, so a
  // higher rate would need larger ones.
  const uint32_t bands = p.upSampleRate / 16000;
  const uint32_t bins = p.upFftSize + 2;
  static AudioVqeVoiceFrame frame;
  std::memset(&frame, 0, sizeof(frame));
  std::vector<float> a(3 * bins), b(3 * bins), source(3 * bins);
  for (size_t i = 0; i < source.size(); ++i) {
    // Different strides, 37 and 53, make the two spectra differ.
    source[i] = Speech(i * 37) * 0.01f;
    b[i] = Speech(i * 53) * 0.01f;
  }
  for (uint32_t k = 0; k < bands; ++k) {
    // Bands lie back to back, so band 2 starts at 2 * bins.
    frame.slot[kAudioVqeVoiceMicSlot + k] = a.data() + k * bins;
    frame.slot[kAudioVqeVoiceAltSlot + k] = b.data() + k * bins;
  }
  for (auto _ : state) {
    std::memcpy(a.data(), source.data(), a.size() * sizeof(float));
    benchmark::DoNotOptimize(AudioVqeVoiceEchoGuardApply(g, &frame, 1, bands, 0, scratch.data()));
  }
}
BENCHMARK(BM_VqeEchoGuard)->Arg(16000)->Arg(48000);

}  // namespace

/*
 * Turns 16-bit frames into per-band spectra and back. AudioVqeVoiceMicInput copies the channels
 * and slides the analysis lines, AudioVqeVoiceBandSplit calls it and fills the freed tails, and
 * AudioVqeVoiceAnalysis transforms the lines. AudioVqeVoiceRefBandSplit reads the reference inputs
 * gathered by that same call, so it has to run after it. AudioVqeVoiceSynthesis inverts the
 * processed spectra, overlap-adds them and merges three bands if needed. What carries over between
 * frames (lines, filter histories) lives in the state; spectra come from the frame's scratch area.
 */
#include "voice_enhance/band/audio_vqe_voice_band.h"

#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Taps of the twelve sparse filters, filter f = band phase i + 3 x sparse index j.
constexpr float kSparseTaps[12][4] = {
    {-0.00047749f, -0.00496888f, 0.16547118f, 0.00425496f},
    {-0.00173287f, -0.01585778f, 0.14989004f, 0.00994113f},
    {-0.00304815f, -0.02536082f, 0.12154542f, 0.01157993f},
    {-0.00383509f, -0.02982767f, 0.08543175f, 0.00983212f},
    {-0.00346946f, -0.02587886f, 0.04760441f, 0.00607594f},
    {-0.00154717f, -0.01136076f, 0.01387458f, 0.00186353f},
    {0.00186353f, 0.01387458f, -0.01136076f, -0.00154717f},
    {0.00607594f, 0.04760441f, -0.02587886f, -0.00346946f},
    {0.00983212f, 0.08543175f, -0.02982767f, -0.00383509f},
    {0.01157993f, 0.12154542f, -0.02536082f, -0.00304815f},
    {0.00994113f, 0.14989004f, -0.01585778f, -0.00173287f},
    {0.00425496f, 0.16547118f, -0.00496888f, -0.00047749f},
};

// Filters 3 and 9 have zero weight in all three bands, and band 1 takes only the even filters,
// because the cosine vanishes for the others.
struct BandTables {
  float modulation[12][3];  // 2 cos(pi f (2b + 1) / 6)
  float ana480[480];
  float syn480[480];
  float ana1024[1024];
  float syn1024[1024];
};

// Built by the first call: the language runs the initialiser of a local static once, even with
// several threads calling. The inner static keeps the returned pointer valid.
const BandTables& Tables() {
  static const BandTables* tables = [] {
    static BandTables t;
    for (int f = 0; f < 12; ++f) {
      for (int b = 0; b < 3; ++b) {
        const double v = 2.0 * std::cos(kPi * f * (2 * b + 1) / 6.0);
        // Exact zeros where the cosine vanishes, so those filters add nothing.
        t.modulation[f][b] = std::fabs(v) < 1e-9 ? 0.0f : static_cast<float>(v);
      }
    }
    // Three blocks overlap at a hop of 160, which is 60 degrees of this sine. Their squared sines
    // sum to 3/2, hence the factor 2/3 in the synthesis window.
    for (int n = 0; n < 480; ++n) {
      const double a = std::sin(kPi * n / 480.0);
      t.ana480[n] = static_cast<float>(a);
      t.syn480[n] = static_cast<float>(2.0 / 3.0 * a);
    }
    // A Bartlett-Hann window (symmetric, zero at both ends); its dual for a
    // hop of 256 makes the overlap-add of four blocks sum to one.
    double a1024[1024];
    for (int n = 0; n < 1024; ++n) {
      a1024[n] = 0.62 - 0.48 * std::fabs(n / 1023.0 - 0.5) - 0.38 * std::cos(2.0 * kPi * n / 1023.0);
      // At both ends the terms cancel (0.62 - 0.24 - 0.38), so rounding could leave a tiny
      // negative value.
      if (a1024[n] < 0.0) a1024[n] = 0.0;
      t.ana1024[n] = static_cast<float>(a1024[n]);
    }
    // Divides by the summed squares of the four window values that meet at the same output sample.
    // For n = 256 these values are about 0, 0.5007, 0.9998 and 0.4979, the sum is 1.498, and the
    // result is 0.3342.
    for (int n = 0; n < 1024; ++n) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double v = a1024[(n % 256) + 256 * k];
        sum += v * v;
      }
      t.syn1024[n] = static_cast<float>(a1024[n] / sum);
    }
    return &t;
  }();
  return *tables;
}

uint8_t* AlignUp64(uint8_t* p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((v + 63) & ~static_cast<uintptr_t>(63));
}

// Remap words hold one 4-bit source index per processed channel, lowest first: word 0x70 gives 0
// for index 0 and 7 for index 1. The index must stay below 8, the number of nibbles in the word.
uint32_t Nibble(uint32_t word, int index) { return (word >> (4 * index)) & 0xFu; }

}  // namespace

void* AudioVqeVoiceScratch::Take(uint32_t bytes) {
  uint8_t* p = AlignUp64(cursor);
  // Rounding up can carry p past the end, so that is tested before the subtraction. Comparing
  // sizes instead of forming p + bytes avoids overflow. A refused request leaves the cursor where
  // it was, so a smaller one may still succeed.
  if (p > end || static_cast<size_t>(end - p) < bytes) return nullptr;
  cursor = p + bytes;
  return p;
}

const float* AudioVqeVoiceAnalysisWindow(uint32_t fftSize) {
  // The window for FFT size 512 has only 480 points; AudioVqeVoiceAnalysis pads the rest with
  // zeros.
  if (fftSize == 512) return Tables().ana480;
  if (fftSize == 1024) return Tables().ana1024;
  return nullptr;
}

const float* AudioVqeVoiceSynthesisWindow(uint32_t fftSize) {
  if (fftSize == 512) return Tables().syn480;
  if (fftSize == 1024) return Tables().syn1024;
  return nullptr;
}

void AudioVqeVoiceFilterBankClear(AudioVqeVoiceThreeBandState* state) {
  std::memset(state, 0, sizeof(*state));
}

void AudioVqeVoiceSparseFir(const float* in, float* out, const float* taps,
                            float* history, uint32_t offset, uint32_t length) {
  // The filter reads up to 15 values back: run it over history + input.
  float ext[16 + 256];
  // Keeps the copy inside ext; with a longer input only the first 256 values are filtered.
  if (length > 256) length = 256;
  std::memcpy(ext, history, 16 * sizeof(float));
  std::memcpy(ext + 16, in, length * sizeof(float));
  AudioVqeVoiceKernels().band.sparseFir(ext, out, taps, offset, length);
  // The last 16 values of history plus input become the next history. For length 20 that is in[4]
  // to in[19]; for a length below 16 part of the old history stays in it.
  std::memcpy(history, ext + length, 16 * sizeof(float));
}

// Each of the twelve filters runs once per frame, and its output is weighted into all three bands,
// so the bands share the filtering work. The local buffers require frameLen / 3 to be at most 256;
// a frame of 480 gives 160. Each filter has its own history in the state, so frames must arrive in
// order and each channel needs its own state.
void AudioVqeVoiceThreeBandAnalysis(AudioVqeVoiceThreeBandState* state, const float* in,
                                    float* const* bands, uint32_t frameLen) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const BandTables& t = Tables();
  const uint32_t len = frameLen / 3;
  float d[256];
  float y[256];
  // The loop below accumulates twelve contributions into each band, so the bands have to start at
  // zero.
  for (int b = 0; b < 3; ++b) std::memset(bands[b], 0, len * sizeof(float));
  for (uint32_t i = 0; i < 3; ++i) {
    // Phase 0 takes the newest sample of each group of three: for i = 0 the samples 2, 5, 8 and so
    // on, for i = 2 the samples 0, 3, 6.
    for (uint32_t n = 0; n < len; ++n) d[n] = in[3 * n + 2 - i];
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t f = i + 3 * j;
      AudioVqeVoiceSparseFir(d, y, kSparseTaps[f], state->analysis[f], j, len);
      for (int b = 0; b < 3; ++b) k.scaleAdd(bands[b], t.modulation[f][b], y, len);
    }
  }
}

// Mirrors the analysis: the bands are first mixed with the same modulation weights, then filtered,
// then interleaved into output phase i. The output is cleared before the bands are read, so it
// must not overlap them.
void AudioVqeVoiceThreeBandSynthesis(AudioVqeVoiceThreeBandState* state,
                                     const float* const* bands, float* out,
                                     uint32_t frameLen) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const BandTables& t = Tables();
  const uint32_t len = frameLen / 3;
  float u[256];
  float y[256];
  std::memset(out, 0, frameLen * sizeof(float));
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t f = i + 3 * j;
      k.mix3(bands[0], bands[1], bands[2], t.modulation[f][0], t.modulation[f][1],
             t.modulation[f][2], u, len);
      AudioVqeVoiceSparseFir(u, y, kSparseTaps[f], state->synthesis[f], j, len);
      // Four filters add up in each output phase. The factor 3 makes up for raising the rate by
      // three, where each filtered value feeds just one of three output samples.
      for (uint32_t n = 0; n < len; ++n) out[3 * n + i] += 3.0f * y[n];
    }
  }
}

void AudioVqeVoiceMicInput(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit) {
  const AudioVqeVoiceParam& p = state->param;
  const uint32_t frame = state->frameLen;
  const uint32_t refs = p.refNum;
  for (int j = 0; j < state->sw.procMicNum; ++j) {
    uint32_t src = static_cast<uint32_t>(j);
    if (state->sw.micRemapSwitch == 1) {
      src = Nibble(state->sw.micRemap, j);
      // An index past the microphones leaves the buffer as it was.
      if (src >= p.micNum) continue;
    }
    // The transit lists the references first, so microphone src sits at index refNum + src.
    std::memcpy(state->chIn[j], transit->channel[refs + src], frame * sizeof(int16_t));
  }
  for (int r = 0; r < state->sw.procRefNum; ++r) {
    uint32_t src = static_cast<uint32_t>(r);
    if (state->sw.refRemapSwitch == 1) {
      src = Nibble(state->sw.refRemap, r);
      // As with the microphones, an index past the references keeps the earlier buffer content.
      if (src >= p.refNum) continue;
    }
    std::memcpy(state->chIn[kAudioVqeVoiceRefInputBase + r], transit->channel[src],
                frame * sizeof(int16_t));
  }
  // Only the newest window - hop samples are kept, moved to the front; the last hop is left for
  // the caller to fill. Each call shifts once, so a second call for the same frame would drop a
  // hop of signal. Source and destination overlap, hence memmove.
  const uint32_t keep = state->window - state->hop;
  for (int i = 0; i < state->sw.procMicNum; ++i) {
    for (uint32_t b = 0; b < state->bands; ++b) {
      float* line = state->anaLine[i][b];
      std::memmove(line, line + state->hop, keep * sizeof(float));
    }
  }
  if (state->bands == 3) {
    // Moves the last 240 of 720 values to the front; the band split then writes up to 480 new ones
    // behind them.
    std::memmove(state->musicMemory, state->musicMemory + 480, 240 * sizeof(float));
  }
}

void AudioVqeVoiceBandSplit(AudioVqeVoiceState* state, const OXE_VqeDataTransit* transit,
                            AudioVqeVoiceFrame* raw, AudioVqeVoiceFrame* work,
                            float* scratch) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  AudioVqeVoiceMicInput(state, transit);
  const int32_t split = state->bands == 3 ? 1 : 0;
  raw->bandSplit = split;
  work->bandSplit = split;
  raw->olcTrigger = state->param.olcTrigger;
  work->olcTrigger = state->param.olcTrigger;
  // New samples go right behind the kept part: at 320 for a window of 480 and a hop of 160. Each
  // band must deliver exactly one hop, or the line would hold a gap or run over.
  const uint32_t tail = state->window - state->hop;
  for (int i = 0; i < state->sw.procMicNum; ++i) {
    if (split) {
      k.int16ToFloat(state->chIn[i], state->frameLen, scratch);
      float* const bands[3] = {state->anaLine[i][0] + tail, state->anaLine[i][1] + tail,
                               state->anaLine[i][2] + tail};
      AudioVqeVoiceThreeBandAnalysis(&state->filterBank[i], scratch, bands, state->frameLen);
    } else {
      k.int16ToFloat(state->chIn[i], state->frameLen, state->anaLine[i][0] + tail);
    }
  }
  if (split) {
    const uint32_t n = state->frameLen < 480 ? state->frameLen : 480;
    k.int16ToFloat(state->chIn[0], n, state->musicMemory + 240);
  }
}

void AudioVqeVoiceRefBandSplit(AudioVqeVoiceState* state, AudioVqeVoiceRefBand* ref,
                               float* scratch) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  for (int i = 0; i < state->sw.procRefNum; ++i) {
    const int16_t* in = state->chIn[kAudioVqeVoiceRefInputBase + i];
    if (state->bands == 3) {
      k.int16ToFloat(in, state->frameLen, scratch);
      float* const bands[3] = {ref->time[3 * i], ref->time[3 * i + 1], ref->time[3 * i + 2]};
      // References use filter states from their own base index, so their histories stay apart from
      // those of the microphones.
      AudioVqeVoiceThreeBandAnalysis(&state->filterBank[kAudioVqeVoiceRefFilterBase + i],
                                     scratch, bands, state->frameLen);
    } else {
      // With one band only slot 3i is written; 3i + 1 and 3i + 2 stay untouched.
      k.int16ToFloat(in, state->frameLen, ref->time[3 * i]);
    }
  }
}

// The N + 2 floats have room for N / 2 + 1 complex bins, 257 for N = 512. On failure the slots
// already filled keep their buffers and the scratch cursor stays advanced, so the caller has to
// drop the whole frame setup. Output slots are not provided here.
bool AudioVqeVoiceSpectrumAlloc(const AudioVqeVoiceState* state, AudioVqeVoiceFrame* raw,
                                AudioVqeVoiceFrame* work, AudioVqeVoiceRefBand* ref,
                                AudioVqeVoiceScratch* scratch) {
  const uint32_t bins = state->fftSize + 2;
  auto give = [&](float** slot) {
    float* p = scratch->TakeFloats(bins);
    if (p == nullptr) return false;
    std::memset(p, 0, bins * sizeof(float));
    *slot = p;
    return true;
  };
  for (int i = 0; i < state->sw.procMicNum; ++i) {
    for (uint32_t b = 0; b < state->bands; ++b) {
      const int s = 3 * i + static_cast<int>(b);
      if (!give(&raw->slot[kAudioVqeVoiceMicSlot + s]) ||
          !give(&work->slot[kAudioVqeVoiceMicSlot + s]) ||
          !give(&work->slot[kAudioVqeVoiceAltSlot + s])) {
        return false;
      }
    }
  }
  for (int i = 0; i < state->sw.aecChNum; ++i) {
    for (uint32_t b = 0; b < state->bands; ++b) {
      if (!give(&work->slot[kAudioVqeVoiceAecSlot + 3 * i + static_cast<int>(b)])) return false;
    }
  }
  for (int i = 0; i < state->sw.procRefNum; ++i) {
    for (uint32_t b = 0; b < state->bands; ++b) {
      if (!give(&ref->spec[3 * i + static_cast<int>(b)])) return false;
    }
  }
  return true;
}

void AudioVqeVoiceAnalysis(AudioVqeVoiceState* state, float* const* spectra, uint32_t band,
                           void* scratch) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const float* win = AudioVqeVoiceAnalysisWindow(state->fftSize);
  const uint32_t n = state->fftSize;
  const uint32_t w = state->window;
  for (int i = 0; i < state->sw.procMicNum; ++i) {
    float* y = spectra[3 * i + static_cast<int>(band)];
    k.windowMul(state->anaLine[i][band], win, y, w);
    // Clears the zero padding and the two extra values: 34 floats for a window of 480 in an FFT of
    // 512, two for 1,024. The transform then runs in place.
    std::memset(y + w, 0, (n + 2 - w) * sizeof(float));
    AudioVqeVoiceFft(y, y, &state->fft, scratch);
  }
}

// Besides the microphone slots, the output slots of the working record must already point to
// buffers: one hop per band, and a whole frame in slot 3c when three bands are merged.
void AudioVqeVoiceSynthesis(AudioVqeVoiceState* state, AudioVqeVoiceFrame* work,
                            AudioVqeVoiceFrameInfo* info, float* scratch) {
  const AudioVqeVoiceBandKernelTable& k = AudioVqeVoiceKernels().band;
  const float* win = AudioVqeVoiceSynthesisWindow(state->fftSize);
  const uint32_t n = state->fftSize;
  const uint32_t w = state->window;
  const uint32_t h = state->hop;
  float* spec = scratch;
  // Both areas are rounded up to 16 floats, so each part keeps the 64-byte alignment of the
  // scratch start: 514 floats take 528.
  float* merged = spec + ((n + 2 + 15) & ~15u);
  void* fftScratch = merged + ((state->frameLen + 15) & ~15u);
  const float scale = 1.0f / static_cast<float>(n);
  for (int c = 0; c < state->outChNum; ++c) {
    for (uint32_t b = 0; b < state->bands; ++b) {
      const int s = 3 * c + static_cast<int>(b);
      // The inverse runs on a copy, which leaves the spectrum in the working record unchanged.
      std::memcpy(spec, work->slot[kAudioVqeVoiceMicSlot + s], (n + 2) * sizeof(float));
      spec[n] = 0.0f;
      spec[n + 1] = 0.0f;
      AudioVqeVoiceIfft(spec, spec, &state->fft, fftScratch);
      k.scale(spec, scale, w);
      float* line = state->synLine[c][b];
      k.overlapAdd(line, spec, win, w);
      // After the add, the first hop has received all its blocks and is final. The line then moves
      // up by a hop, and the freed end is zeroed so that the next frame adds to silence.
      std::memcpy(work->slot[kAudioVqeVoiceOutSlot + s], line, h * sizeof(float));
      std::memmove(line, line + h, (w - h) * sizeof(float));
      std::memset(line + (w - h), 0, h * sizeof(float));
    }
    if (state->bands == 3) {
      float* out = work->slot[kAudioVqeVoiceOutSlot + 3 * c];
      for (uint32_t b = 0; b < 3; ++b) {
        // The merged frame is written over slot 3c, which still holds band 0, so the three bands
        // are copied out first.
        std::memcpy(merged + b * h, work->slot[kAudioVqeVoiceOutSlot + 3 * c + static_cast<int>(b)],
                    h * sizeof(float));
      }
      const float* const bands[3] = {merged, merged + h, merged + 2 * h};
      // Output c shares its filter state with microphone c, but the merge touches only the
      // synthesis histories.
      AudioVqeVoiceThreeBandSynthesis(&state->filterBank[c], bands, out, state->frameLen);
    }
  }
  info->stageMarker = kAudioVqeVoiceMarkSynthesised;
}

#include "voice_enhance/hc/audio_vqe_voice_hc_net.h"

#include <algorithm>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/audio_vqe_voice_spectrum.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace {

constexpr float kInputScale = 1.0f / 32768.0f;
constexpr float kFeatureFloor = 1e-12f;
constexpr uint32_t kGateFirst = 15;
constexpr uint32_t kGateLast = 250;  // last start of a 6-bin window
constexpr uint32_t kGateWidth = 6;
constexpr int32_t kGateCap = 200;
constexpr int32_t kGateOpenCount = 20;

// Bump allocation of the pass's temporaries from the scratch floats.
class Scratch {
 public:
  explicit Scratch(float* base) : p_(base) {}
  float* Floats(uint32_t n) {
    float* r = p_;
    p_ += (n + 3) & ~3u;
    return r;
  }
  int8_t* Bytes(uint32_t n) { return reinterpret_cast<int8_t*>(Floats((n + 3) / 4)); }
  int32_t* Ints(uint32_t n) { return reinterpret_cast<int32_t*>(Floats(n)); }

 private:
  float* p_;
};

// out[r] = bias[r] + q scale acc[r] with the input quantised once per call.
void QuantisedMatVec(const int8_t* w, uint32_t rows, uint32_t cols, const float* x, float scale,
                     const float* bias, float* out, Scratch s) {
  const AudioVqeVoiceAiKernelTable& k = AudioVqeVoiceAiKernels();
  int8_t* xq = s.Bytes(cols);
  int32_t* acc = s.Ints(rows);
  const float q = k.quantizeS8(x, cols, xq);
  k.matVecS8(w, rows, cols, xq, acc);
  const float qs = q * scale;
  for (uint32_t r = 0; r < rows; ++r) out[r] = bias[r] + qs * static_cast<float>(acc[r]);
}

// One convolution layer over three frames (oldest first) of `in` channels:
// im2col, then each output channel's weights against every column, bias,
// rectifier. Output channel-major.
void Convolve(const AudioVoiceVqeHdConv& c, const float* const frames[3], float* out,
              Scratch s) {
  const uint32_t taps = c.inChannels * c.kernelTime * c.kernelFreq;
  float* cols = s.Floats(c.outLength * taps);
  float* dot = s.Floats(c.outLength);
  for (uint32_t p = 0; p < c.outLength; ++p) {
    float* col = cols + p * taps;
    for (uint32_t ch = 0; ch < c.inChannels; ++ch) {
      for (uint32_t t = 0; t < c.kernelTime; ++t) {
        const float* row = frames[t] + ch * c.inLength;
        for (uint32_t j = 0; j < c.kernelFreq; ++j) {
          const int32_t f = static_cast<int32_t>(p * c.strideFreq + j) -
                            static_cast<int32_t>(c.padFreq);
          const bool inside = f >= 0 && f < static_cast<int32_t>(c.inLength);
          *col++ = inside ? row[f] : 0.0f;
        }
      }
    }
  }
  const AudioVqeVoiceAiKernelTable& k = AudioVqeVoiceAiKernels();
  for (uint32_t o = 0; o < c.outChannels; ++o) {
    k.matVecF32(cols, c.outLength, taps, c.weights + o * taps, dot);
    float* y = out + o * c.outLength;
    for (uint32_t p = 0; p < c.outLength; ++p) y[p] = c.bias[o] + dot[p];
  }
  AudioVqeVoiceActivation(out, kAudioVqeVoiceActRelu, c.outChannels * c.outLength, out, 0.0f);
}

// The usual gated recurrent unit with quantised products; writes the new
// hidden state into the cell and into `out`.
void GruCell(AudioVoiceVqeHdGru& g, const float* x, float* out, Scratch s) {
  const uint32_t h = g.hiddenSize;
  float* gx = s.Floats(3 * h);
  float* gh = s.Floats(3 * h);
  QuantisedMatVec(g.inputWeights, 3 * h, g.inputSize, x, g.inputScale, g.inputBias, gx, s);
  QuantisedMatVec(g.recurrentWeights, 3 * h, h, g.state, g.recurrentScale, g.recurrentBias, gh,
                  s);
  for (uint32_t i = 0; i < 2 * h; ++i) gx[i] = gx[i] + gh[i];
  AudioVqeVoiceActivation(gx, kAudioVqeVoiceActSigmoid, 2 * h, gx, 0.0f);  // r, z
  float* n = gx + 2 * h;
  for (uint32_t i = 0; i < h; ++i) n[i] = n[i] + gx[i] * gh[2 * h + i];
  AudioVqeVoiceActivation(n, kAudioVqeVoiceActTanh, h, n, 0.0f);
  for (uint32_t i = 0; i < h; ++i) {
    const float z = gx[h + i];
    g.state[i] = (1.0f - z) * n[i] + z * g.state[i];
    out[i] = g.state[i];
  }
}

// One recurrent layer: two groups of 65 through their cells, outputs
// interleaved back (even outputs first, then odd).
void RecurrentLayer(AudioVoiceVqeHdGru* cells, const float* x, float* out, Scratch s) {
  float* cat = s.Floats(2 * kHdGroup);
  GruCell(cells[0], x, cat, s);
  GruCell(cells[1], x + kHdGroup, cat + kHdGroup, s);
  for (uint32_t j = 0; j < kHdGroup; ++j) {
    out[j] = cat[2 * j];
    out[kHdGroup + j] = cat[2 * j + 1];
  }
}

void Dense(const AudioVoiceVqeHdDense& d, const float* x, float* out, Scratch s) {
  QuantisedMatVec(d.weights, d.outputs, d.inputs, x, d.scale, d.bias, out, s);
  AudioVqeVoiceActivation(out, d.activation, d.outputs, out, d.slope);
}

// Takes the 257 bins (every second one at FFT 1,024) scaled to full scale 1.
void TakeInput(const float* spectrum, uint32_t fftSize, float* input) {
  const uint32_t step = fftSize == 1024 ? 2 : 1;
  for (uint32_t k = 0; k < kHdMaskBins; ++k) {
    input[2 * k] = spectrum[2 * k * step] * kInputScale;
    input[2 * k + 1] = spectrum[2 * k * step + 1] * kInputScale;
  }
}

int32_t RunChecks(const AudioVoiceVqeHdNet* net, const float* spectrum, const float* mask,
                  const float* scratch, uint32_t fftSize) {
  if (net == nullptr) return kHdNetNull;
  if (!VqeAligned(net, 8)) return kHdNetMisaligned;
  if (spectrum == nullptr || mask == nullptr) return kHdNetNullBuffers;
  if (!VqeAligned(spectrum, 4) || !VqeAligned(mask, 4)) return kHdNetMisalignedBuffers;
  if (scratch == nullptr) return kHdNetNullScratch;
  if (!VqeAligned(scratch, 16)) return kHdNetMisalignedScratch;
  if (fftSize != 512 && fftSize != 1024) return kHdNetFftSize;
  return AudioVoiceVqeHdNetCheck(net, 16000);
}

}  // namespace

int32_t AudioVoiceVqeHdNetCheck(const AudioVoiceVqeHdNet* net, uint32_t rate) {
  if (rate != 16000 && rate != 48000) return kHdNetRate;
  const AudioVoiceVqeHdNetSub* s = net->sub;
  if (net->countGuard != kAudioVqeVoiceGuard || s == nullptr || s->guard != kAudioVqeVoiceGuard ||
      s->guardEnd != kAudioVqeVoiceGuard) {
    return kHdNetGuard;
  }
  if (net->tag != kHdNetTagLoaded) return kHdNetTag;
  if (s->channels < 1 || s->channels > kHdNetChannels) return kHdNetChannelCount;
  for (uint32_t c = 0; c < s->channels; ++c) {
    if (s->channelInput[c] == nullptr) return kHdNetNullChannel;
    if (!VqeAligned(s->channelInput[c], 4)) return kHdNetMisalignedChannel;
  }
  return kHdOk;
}

void AudioVoiceVqeHdNetForward(AudioVoiceVqeHdNet* net, const float* input, float* mask,
                               float* scratch) {
  AudioVoiceVqeHdNetSub* s = net->sub;
  Scratch sc(scratch);
  for (uint32_t k = 0; k < kHdMaskBins; ++k) mask[k] = 1.0f;

  // 1. Log magnitudes.
  float* feat = sc.Floats(kHdMaskBins);
  for (uint32_t k = 0; k < kHdMaskBins; ++k) {
    const float a = input[2 * k] * input[2 * k] + input[2 * k + 1] * input[2 * k + 1] +
                    kFeatureFloor;
    feat[k] = a > 1.0f ? 0.5f * AudioVqeVoiceLn(a) : -0.5f * AudioVqeVoiceLn(1.0f / a);
  }

  // 2-3. The convolutions over the two frames before and this one.
  float* c1 = sc.Floats(kHdConv1Out);
  {
    const uint32_t w = s->lineWrite[0];
    const float* frames[3] = {s->line0[w], s->line0[(w + 1) % kHdNetDelay], feat};
    Convolve(s->conv[0], frames, c1, sc);
    std::memcpy(s->line0[w], feat, sizeof(s->line0[w]));
    s->lineWrite[0] = s->lineRead[0] = (w + 1) % kHdNetDelay;
  }
  float* c2 = sc.Floats(kHdConv2Out);
  {
    const uint32_t w = s->lineWrite[1];
    const float* frames[3] = {s->line1[w], s->line1[(w + 1) % kHdNetDelay], c1};
    Convolve(s->conv[1], frames, c2, sc);
    std::memcpy(s->line1[w], c1, sizeof(s->line1[w]));
    s->lineWrite[1] = s->lineRead[1] = (w + 1) % kHdNetDelay;
  }
  // 4. The second convolution's output joins its line; its current slot is
  // what the first dense layer reads.
  {
    const uint32_t w = s->lineWrite[2];
    std::memcpy(s->line2[w], c2, sizeof(s->line2[w]));
    s->lineWrite[2] = s->lineRead[2] = (w + 1) % kHdNetDelay;
  }

  // 5-6. Two recurrent layers.
  float* d1in = sc.Floats(kHdDense1In);
  float* r1 = sc.Floats(2 * kHdGroup);
  RecurrentLayer(&s->gru[0], c2, r1, sc);
  RecurrentLayer(&s->gru[2], r1, d1in, sc);

  // 7. First dense layer on the recurrent output and the second convolution.
  std::memcpy(d1in + 2 * kHdGroup, c2, kHdConv2Out * sizeof(float));
  float* d2in = sc.Floats(kHdDense2In);
  Dense(s->dense[0], d1in, d2in, sc);

  // 8. Second dense layer on the first one's output and the first
  // convolution: the mask.
  std::memcpy(d2in + kHdDense1Out, c1, kHdConv1Out * sizeof(float));
  Dense(s->dense[1], d2in, mask, sc);
}

bool AudioVoiceVqeHdNetGate(AudioVoiceVqeHdNetSub* s, const float* mask, float levelDb) {
  float m = 1e30f;
  for (uint32_t start = kGateFirst; start <= kGateLast; ++start) {
    float run = 0.0f;
    for (uint32_t k = start; k < start + kGateWidth; ++k) run += mask[k];
    m = std::min(m, run / static_cast<float>(kGateWidth));
  }
  s->gateMin = m;
  s->gateLevel = levelDb;
  int32_t& c = s->gateCounter;
  if (m < 0.8f) {
    if (m < 0.6f) c = c < kGateCap ? c + (m <= 0.4f ? 12 : 8) : kGateCap;
    c = c < kGateCap ? c + 4 : kGateCap;
    s->gateLast = 1;
  } else {
    if (m > 0.9f && levelDb > 25.0f && c > 0) --c;
    s->gateLast = 0;
  }
  s->gateOpen = (m < 0.8f && c >= kGateOpenCount) ? 1 : 0;
  return s->gateOpen != 0;
}

int32_t AudioVoiceVqeHdNetRun(AudioVoiceVqeHdNet* net, const float* spectrum, uint32_t fftSize,
                              float* mask, float* scratch) {
  const int32_t code = RunChecks(net, spectrum, mask, scratch, fftSize);
  if (code != kHdOk) return code;
  AudioVoiceVqeHdNetSub* s = net->sub;
  TakeInput(spectrum, fftSize, s->input);
  AudioVoiceVqeHdNetForward(net, s->input, mask, scratch);
  // The recurrent state restarts every 30 s; the delay lines carry on.
  s->frameCounter = (s->frameCounter + 1) % kHdResetFrames;
  if (s->frameCounter == 0) std::memset(s->gruState, 0, sizeof(s->gruState));
  // The gate's level: the unscaled input power, normalised by half the FFT
  // size (the analysis window's energy), in dB re one sample step.
  float* pow = scratch;
  const uint32_t step = fftSize == 1024 ? 2 : 1;
  for (uint32_t k = 0; k < kHdMaskBins; ++k) {
    const float re = spectrum[2 * k * step], im = spectrum[2 * k * step + 1];
    pow[k] = re * re + im * im;
  }
  AudioVoiceVqeHdNetGate(s, mask, AudioVqeVoiceBandLevelDb(pow, 1, kHdMaskBins - 1,
                                                           static_cast<float>(fftSize)));
  return kHdOk;
}

int32_t AudioVoiceVqeHdNetRunAux(AudioVoiceVqeHdNet* net, const float* spectrum,
                                 uint32_t fftSize, float* mask, float* scratch) {
  const int32_t code = RunChecks(net, spectrum, mask, scratch, fftSize);
  if (code != kHdOk) return code;
  // One channel: its own state is the network's.
  TakeInput(spectrum, fftSize, net->sub->input);
  AudioVoiceVqeHdNetForward(net, net->sub->input, mask, scratch);
  return kHdOk;
}

/*
 * Turns a curve of dB gains into one FIR filter per 8 kHz band and scales each band's spectrum by
 * the magnitude of its filter's response. The calls run in the order size query, init, set-param,
 * then apply for each frame. Init carves the filters, a guard word and the FFT memory out of one
 * caller-supplied block and leaves the taps at zero; set-param designs them. An apply before that
 * would multiply the spectra by zero.
 */
#include "voice_enhance/eq/audio_vqe_voice_eq.h"

#include <cmath>
#include <cstring>

#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// The size query adds 16 bytes per FFT point, 21168 bytes in all for N = 512. The filters use 12
// of the 16; the remainder must cover header, alignment, guard and FFT memory.
constexpr uint32_t kFixedBytes = 12976;
constexpr float kPi = 3.14159265358979f;
constexpr float kBandHz = 8000.0f;
constexpr float kDesignRate = 16000.0f;
constexpr int8_t kMinGainDb = -50;
constexpr int8_t kMaxGainDb = 20;

// Upper edge of each gain's range in Hz.
constexpr float kEdgeHz[kAudioVqeVoiceEqGains] = {
    60,    100,   150,   200,   250,   350,   500,   800,   1200,  1600,  2000,  2400,  2500,
    2800,  3100,  3400,  3600,  3800,  3900,  4000,  4500,  5000,  5500,  6000,  6500,  7000,
    7300,  7600,  7800,  8000,  8800,  9600,  10400, 11200, 12000, 12800, 13600, 14400, 15200,
    16000, 16800, 17600, 18400, 19200, 20000, 20800, 21600, 22400, 23200, 24000};

// Gains of each band: first and last index.
constexpr int kBandFirst[kAudioVqeVoiceEqBands] = {0, 30, 40};
constexpr int kBandLast[kAudioVqeVoiceEqBands] = {29, 39, 49};

// `a` must be a power of two for the mask to work: with a = 16, 0x1009 becomes 0x1010.
uint8_t* AlignUp(uint8_t* p, uintptr_t a) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

bool SwitchOn(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == 0 ? p->eqSwitch == 1 : p->downSwitch[3] == 1;
}

// The render side's equaliser is switched on by a scenario set long after
// the core was sized from a record that had it off, and a core's memory is
// never enlarged: its object is reserved and set up whatever the switch
// says. The capture side's switch is never turned on by the interface.
bool Reserved(const AudioVqeVoiceParam* p, uint32_t side) { return side == 1 || SwitchOn(p, side); }

uint32_t FftSizeOf(const AudioVqeVoiceParam* p, uint32_t side) {
  return side == 0 ? p->upFftSize : p->downFftSize;
}

bool RateOk(uint32_t r) { return r == 16000 || r == 48000; }

// Modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 64; ++k) {
    // Each term follows from the previous one by (x / 2k)^2, which avoids factorials. For x = 15
    // they grow up to k = 7, then shrink fast enough to end the loop well before 64.
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

struct KaiserTables {
  float w512[512];
  float w1024[1024];
  KaiserTables() {
    Fill(w512, 512);
    Fill(w1024, 1024);
  }
  static void Fill(float* w, int n) {
    const double beta = 15.0;
    const double norm = BesselI0(beta);
    for (int i = 0; i < n; ++i) {
      // t runs from -1 to 1, both ends included; fmax below keeps rounding from making the root's
      // argument negative.
      const double t = 2.0 * i / (n - 1) - 1.0;
      w[i] = static_cast<float>(BesselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - t * t))) / norm);
    }
  }
};

// Built on the first call, with thread safety guaranteed by C++. In this file the design step asks
// for it, so apply does not pay for the build.
const KaiserTables& Kaiser() {
  static const KaiserTables t;
  return t;
}

// Bytes the object needs past its start, alignment included.
uint32_t LayoutBytes(uint32_t n) {
  // 16 covers the padding AlignUp may insert, at most 15 bytes, and 8 the guard after the filters.
  return static_cast<uint32_t>(sizeof(AudioVqeVoiceEqualiser)) + 16 +
         kAudioVqeVoiceEqBands * n * 4 + 8 + AudioVqeVoiceFftMemSize(n);
}

// Linear-phase FIR of band b from the stored curve, Kaiser-windowed.
void DesignBand(AudioVqeVoiceEqualiser* eq, int b) {
  float amp[kAudioVqeVoiceEqGains];
  float omega[kAudioVqeVoiceEqGains];
  int count = 0;
  // Moves the band down to 0..8000 Hz: in band 1 the 8800 Hz edge becomes 800 Hz, or 0.1 pi.
  const float shift = kBandHz * static_cast<float>(b);
  auto add = [&](int g) {
    amp[count] = AudioVqeVoicePow(10.0f, static_cast<float>(eq->gains[g] + eq->offset) / 20.0f);
    omega[count] = 2.0f * kPi * (kEdgeHz[g] - shift) / kDesignRate;
    ++count;
  };
  // Neighbours with equal gains merge into one segment, which saves sines in the tap loop. If only
  // gain 29 differs in band 0, two segments result, ending at 7800 and 8000 Hz.
  for (int g = kBandFirst[b] + 1; g <= kBandLast[b]; ++g) {
    if (eq->gains[g] != eq->gains[g - 1]) add(g - 1);
  }
  // Added unconditionally, so even a flat curve has one segment and the last one ends at pi.
  add(kBandLast[b]);

  const uint32_t n = eq->fftSize;
  const int32_t m = static_cast<int32_t>(n / 2);
  const float* w = AudioVqeVoiceEqKaiserWindow(n);
  float* h = eq->fir[b];
  for (uint32_t j = 0; j < n; ++j) {
    const int32_t t = static_cast<int32_t>(j) - m;
    float sum = 0.0f;
    float prev = 0.0f;
    // A tap sums ideal band-pass responses, amp x (sin(upper x t) - sin(lower x t)) / (pi x t). At
    // t = 0 that is 0 / 0, so its limit, (upper - lower) / pi, is used. A flat 0 dB curve gives 1
    // here and practically 0 elsewhere.
    if (t == 0) {
      for (int k = 0; k < count; ++k) {
        sum += amp[k] * (omega[k] - prev) / kPi;
        prev = omega[k];
      }
    } else {
      const float tf = static_cast<float>(t);
      float prevSin = 0.0f;
      for (int k = 0; k < count; ++k) {
        const float s = AudioVqeVoiceSin(omega[k] * tf);
        sum += amp[k] * (s - prevSin) / (tf * kPi);
        prevSin = s;
      }
    }
    h[j] = sum * w[j];
  }
}

bool GuardsIntact(const AudioVqeVoiceEqualiser* eq) {
  // The null test must precede the read through firGuard, which is still null in a cleared object.
  return eq->guard == kAudioVqeVoiceGuard && eq->firGuard != nullptr &&
         *eq->firGuard == kAudioVqeVoiceGuard8;
}

// Multiplies bins 0 .. N/2 - 1 of `spec` by the magnitude response of the
// band's filter; the middle band reads the response mirrored.
int32_t EqualiseBand(AudioVqeVoiceEqualiser* eq, float* spec, int b, float* scratch) {
  if (!GuardsIntact(eq)) return kAudioVqeVoiceEqBandGuard;
  const uint32_t half = eq->halfSize;
  float* h = scratch;
  // The FFT's own scratch follows the response, rounded up to 16 floats: 514 floats for N = 512
  // become 528.
  void* fftScratch = scratch + ((eq->specFloats + 15) & ~15u);
  AudioVqeVoiceFft(h, eq->fir[b], &eq->fft, fftScratch);
  for (uint32_t k = 0; k < half; ++k) {
    // With half = 256, bin 0 reads response bin 256 and bin 255 reads bin 1. Bin 256 is there
    // because specFloats, N + 2, has room for N/2 + 1 complex bins.
    const uint32_t i = b == 1 ? half - k : k;
    // The magnitude is a real factor on both parts, so the bin keeps its phase.
    const float g = AudioVqeVoiceSqrt(h[2 * i] * h[2 * i] + h[2 * i + 1] * h[2 * i + 1]);
    spec[2 * k] *= g;
    spec[2 * k + 1] *= g;
  }
  return kAudioVqeVoiceEqOk;
}

}  // namespace

const float* AudioVqeVoiceEqKaiserWindow(uint32_t n) {
  if (n == 512) return Kaiser().w512;
  if (n == 1024) return Kaiser().w1024;
  return nullptr;
}

int32_t AudioVqeVoiceEqSize(const AudioVqeVoiceParam* record, uint32_t* size, uint32_t* scratch,
                            uint32_t side) {
  if (side > 1) return kAudioVqeVoiceEqSizeSide;
  if (record == nullptr) return kAudioVqeVoiceEqSizeNullRecord;
  if (!VqeAligned(record, 8)) return kAudioVqeVoiceEqSizeMisalignedRecord;
  if (size == nullptr) return kAudioVqeVoiceEqSizeNullSize;
  if (scratch == nullptr) return kAudioVqeVoiceEqSizeNullScratch;
  *size = 0;
  *scratch = 0;
  // Both results are already 0 here and stay so when nothing is reserved; a failed check above
  // leaves them unwritten.
  if (!Reserved(record, side)) return kAudioVqeVoiceEqOk;
  *size = FftSizeOf(record, side) * 16 + kFixedBytes;
  *scratch = kAudioVqeVoiceEqScratchBytes;
  return kAudioVqeVoiceEqOk;
}

int32_t AudioVqeVoiceEqInit(void* object, uint32_t objectBytes, const AudioVqeVoiceParam* record,
                            uint32_t side) {
  if (side > 1) return kAudioVqeVoiceEqInitSide;
  if (record == nullptr) return kAudioVqeVoiceEqInitNullRecord;
  if (!VqeAligned(record, 8)) return kAudioVqeVoiceEqInitMisalignedRecord;
  if (object == nullptr) return kAudioVqeVoiceEqInitNullObject;
  if (!VqeAligned(object, 8)) return kAudioVqeVoiceEqInitMisalignedObject;
  if (!RateOk(record->upSampleRate) || !RateOk(record->downSampleRate)) {
    return kAudioVqeVoiceEqInitRate;
  }
  const uint32_t n = FftSizeOf(record, side);
  if (n != 512 && n != 1024) return kAudioVqeVoiceEqInitFftSize;
  const uint32_t outputs = side == 0 ? record->outChNum : 1u;
  if (outputs < 1 || outputs > kAudioVqeVoiceEqMaxOutputs) return kAudioVqeVoiceEqInitOutputs;
  // Placed after the checks, so a bad record is refused even when the side reserves nothing.
  if (!Reserved(record, side)) return kAudioVqeVoiceEqOk;
  // The carving below must stay inside what the size query reserved.
  if (objectBytes < LayoutBytes(n)) return kAudioVqeVoiceEqInitNullObject;

  std::memset(object, 0, objectBytes);
  auto* eq = static_cast<AudioVqeVoiceEqualiser*>(object);
  eq->sampleRate = side == 0 ? record->upSampleRate : record->downSampleRate;
  eq->fftSize = n;
  eq->halfSize = n / 2;
  eq->specFloats = n + 2;
  eq->frameLen = (n == 512 ? 160u : 256u) * (eq->sampleRate / 16000);
  eq->gainCount = eq->sampleRate == 16000 ? kAudioVqeVoiceEqGains16k : kAudioVqeVoiceEqGains;
  eq->outputs = outputs;
  uint8_t* p = AlignUp(static_cast<uint8_t*>(object) + sizeof(AudioVqeVoiceEqualiser), 16);
  // The reference stores into eq->fir itself. n * 4 is a multiple of 16, so each filter stays
  // aligned, as does the guard after them.
  for (float*& f : eq->fir) {
    f = reinterpret_cast<float*>(p);
    p += n * 4;
  }
  eq->firGuard = reinterpret_cast<uint64_t*>(p);
  *eq->firGuard = kAudioVqeVoiceGuard8;
  p += 8;
  const uint32_t used = static_cast<uint32_t>(p - static_cast<uint8_t*>(object));
  if (AudioVqeVoiceFftInit(n, &eq->fft, p, objectBytes - used) != 0) {
    return kAudioVqeVoiceEqInitFftSize;
  }
  // Written last: if the FFT set-up fails, the guard is still 0 and EqualiseBand refuses the
  // object.
  eq->guard = kAudioVqeVoiceGuard;
  return kAudioVqeVoiceEqOk;
}

int32_t AudioVqeVoiceEqSetParam(AudioVqeVoiceEqualiser* eq, const AudioVqeVoiceParam* record,
                                const AudioVqeVoiceEqParam* curve, uint32_t side) {
  if (side > 1) return kAudioVqeVoiceEqSetSide;
  if (eq == nullptr) return kAudioVqeVoiceEqSetNullObject;
  if (!VqeAligned(eq, 8)) return kAudioVqeVoiceEqSetMisalignedObject;
  if (record == nullptr) return kAudioVqeVoiceEqSetNullRecord;
  if (!VqeAligned(record, 8)) return kAudioVqeVoiceEqSetMisalignedRecord;
  if (curve == nullptr) return kAudioVqeVoiceEqSetNullCurve;
  if (!VqeAligned(curve, 4)) return kAudioVqeVoiceEqSetMisalignedCurve;
  // With the switch off the curve is not stored, so it has to be set again after switching on.
  if (!SwitchOn(record, side)) return kAudioVqeVoiceEqOk;
  bool inRange = true;
  for (uint32_t g = 0; g < eq->gainCount && g < kAudioVqeVoiceEqGains; ++g) {
    const int8_t v = curve->gains[g];
    if (v < kMinGainDb || v > kMaxGainDb) {
      inRange = false;
      continue;
    }
    eq->gains[g] = v;
  }
  // Leaving before the offset and the design keeps the filters on the last accepted curve.
  if (!inRange) return kAudioVqeVoiceEqSetGainRange;
  eq->offset = curve->offset;
  const int bands = eq->sampleRate == 48000 ? kAudioVqeVoiceEqBands : 1;
  for (int b = 0; b < bands; ++b) DesignBand(eq, b);
  return kAudioVqeVoiceEqOk;
}

int32_t AudioVqeVoiceEqApply(AudioVqeVoiceEqualiser* eq, AudioVqeVoiceFrame* work,
                             void* scratch) {
  if (eq == nullptr) return kAudioVqeVoiceEqApplyNullObject;
  if (!VqeAligned(eq, 8)) return kAudioVqeVoiceEqApplyMisalignedObject;
  if (work == nullptr) return kAudioVqeVoiceEqApplyNullRecord;
  if (!VqeAligned(work, 8)) return kAudioVqeVoiceEqApplyMisalignedRecord;
  if (scratch == nullptr) return kAudioVqeVoiceEqApplyNullScratch;
  if (!VqeAligned(scratch, 4)) return kAudioVqeVoiceEqApplyMisalignedScratch;
  if (eq->outputs < 1 || eq->outputs > kAudioVqeVoiceEqMaxOutputs) {
    return kAudioVqeVoiceEqApplyOutputs;
  }
  if (!RateOk(eq->sampleRate)) return kAudioVqeVoiceEqApplyRate;
  float* buf = static_cast<float*>(scratch);
  const int bands = eq->sampleRate == 48000 ? kAudioVqeVoiceEqBands : 1;
  const uint32_t channels = eq->outputs < kAudioVqeVoiceMaxOutputs
                                ? eq->outputs
                                : static_cast<uint32_t>(kAudioVqeVoiceMaxOutputs);
  int32_t sum = 0;
  int32_t last = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    for (int b = 0; b < bands; ++b) {
      float* spec = work->slot[kAudioVqeVoiceMicSlot + 3 * static_cast<int>(c) + b];
      // A channel the frame has no spectrum for (fewer processed
      // microphones than when the object was built) is left alone.
      if (spec == nullptr) continue;
      const int32_t r = EqualiseBand(eq, spec, b, buf);
      sum += r;
      last = r;
    }
  }
  // Failures add up at 48 kHz: six bands with a damaged guard return -210, while 16 kHz returns
  // -35.
  return bands == kAudioVqeVoiceEqBands ? sum : last;
}

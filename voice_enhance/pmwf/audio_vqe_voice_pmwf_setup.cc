// PMWF stage object: size query, initialisation with its layout of band
// states, and the parameter set with its word checks and conversions.
#include <cstring>

#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// Turns one block of caller memory into one band state at 16 kHz or three at 48 kHz. The caller
// asks for the byte count, provides the memory, runs the initialisation and then sets the
// parameters. Initialisation clears the block, carves every band's arrays out of it and stores the
// band pointers in the header, through which the later calls reach the bands. The magic word
// records how far a band has come, and the parameter set relies on it to refuse an object that was
// not initialised.
constexpr uint32_t kSetupGuard32 = 0x5A5A5A5Au;
constexpr uint64_t kSetupGuard64 = 0x5A5A5A5A5A5A5A5Aull;

// Sizes other than 1024 get the 512 figure; the initialisation refuses them before it uses the
// result.
uint32_t BandBytes(uint32_t n) {
  return n == 1024 ? kAudioVqeVoicePmwfBand1024 : kAudioVqeVoicePmwfBand512;
}

// Rounds up to a multiple of 8, so 13 becomes 16. Both band sizes are already multiples of 8, so
// the band stride equals the band size the size query counts.
uint32_t Align8(uint32_t v) { return (v + 7u) & ~7u; }

// Carves 16-byte aligned arrays out of one band state.
struct Carver {
  uint8_t* cursor;
  uint8_t* end;
  AudioVqeVoicePmwfBand* b;
  void* Take(uint32_t bytes) {
    // Rounds the address itself, not the offset, since the object is only required to be 8-byte
    // aligned: a cursor at 0x1008 yields 0x1010. The padding therefore depends on where the object
    // lies.
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(cursor) + 15) &
                                            ~uintptr_t{15});
    // Testing p > end first keeps the unsigned difference from wrapping. A failed request leaves
    // the cursor where it was, so a smaller one may still succeed; layoutErrors keeps the failure.
    if (p > end || static_cast<uint32_t>(end - p) < bytes) {
      ++b->layoutErrors;
      return nullptr;
    }
    cursor = p + bytes;
    return p;
  }
  float* Floats(uint32_t count) { return static_cast<float*>(Take(count * 4u)); }
  uint64_t* Guard() {
    uint64_t* g = static_cast<uint64_t*>(Take(8));
    if (g != nullptr) *g = kSetupGuard64;
    return g;
  }
};

// Sets only what must differ from zero and relies on the memory having been cleared. The cleared
// P1 ring gives each past frame the full noise weight 1 - P1 = 1 in the spatial filter.
void Reset(AudioVqeVoicePmwfBand* b) {
  b->magic = kAudioVqeVoicePmwfMagicReset;
  b->pitchLow = 20;
  b->pitchHigh = 120;
  b->harmonicThreshold = 0.16f;
  b->harmonicGain = 1.1f;
  b->ddStart = static_cast<int16_t>(b->n / 4);
  b->ddStart2 = static_cast<int16_t>(b->n / 4);
  b->winLong = b->n == 1024 ? 33 : 17;
  b->winShort = b->n == 1024 ? 5 : 3;
  b->winOffset = b->n == 1024 ? 16 : 8;
  b->winStep = b->n == 1024 ? 2 : 1;
  b->two = 2;
  b->harmonicDecision = -1;
  b->voicing = -1;
  b->branchState = -1;
  b->lastApply = -1;
  const int32_t bins = b->k + 2;
  for (int32_t i = 0; i < bins; ++i) {
    b->lambda[i] = 1e-10f;
    b->lambda2[i] = 1e-10f;
    b->pout[i] = 1e-10f;
    b->gain[i] = 1.0f;
    b->runMin[i] = 1.0f;
    b->snapshot[i] = 1.0f;
    // PhiV is stored as four consecutive blocks of K + 2 floats. With the cross terms left at zero
    // it starts as the identity matrix in each bin; for N = 512 a block has 258 floats and PhiV22
    // begins at index 774.
    b->phiV[i] = 1.0f;              // PhiV11
    b->phiV[3 * bins + i] = 1.0f;   // PhiV22
  }
}

// Lays out and resets one band state of `bytes` bytes at `mem`.
void InitBand(uint8_t* mem, uint32_t bytes, int32_t index, int32_t mics, int32_t n) {
  auto* b = reinterpret_cast<AudioVqeVoicePmwfBand*>(mem);
  b->band = index;
  b->mics = mics;
  b->n = n;
  b->k = n / 2;
  b->rate = 16000;
  const uint32_t bins = static_cast<uint32_t>(b->k + 2);
  // The carver may run up to the very end of the band state, including the eight bytes of the
  // closing guard, which is why the cursor is checked again after the last array.
  Carver c{mem + sizeof(AudioVqeVoicePmwfBand), mem + bytes, b};
  b->guard8[0] = c.Guard();  // fixed place: after the fixed part
  float** rings[] = {&b->ringP1, &b->ringP2, &b->ringY11, &b->ringY12r, &b->ringY12i, &b->ringY22};
  // Eight frames per bin: 258 * 8 = 2,064 floats for N = 512.
  for (float** r : rings) *r = c.Floats(bins * kAudioVqeVoicePmwfRing);
  b->guard8[1] = c.Guard();
  float** arrays[] = {&b->lambda, &b->lambda2, &b->pout,     &b->gamma,  &b->sa,
                      &b->sb,     &b->p1bar,   &b->p1,       &b->snapshot, &b->runMin,
                      &b->minAge, &b->gain};
  for (float** a : arrays) *a = c.Floats(bins);
  b->guard8[2] = c.Guard();
  b->past = c.Floats(bins * kAudioVqeVoicePmwfPastSpectra);
  b->cs = c.Floats(static_cast<uint32_t>(n / 2 + 2));
  b->phiV = c.Floats(4 * bins);
  b->phiN = c.Floats(4 * bins);
  b->filt = c.Floats(4 * bins);
  b->guard8[3] = c.Guard();
  const uint32_t harmBytes = AudioVqeVoiceHarmonicFftBytes(static_cast<uint32_t>(n));
  for (int i = 0; i < 2; ++i) {
    void* m = c.Take(harmBytes);
    if (m == nullptr || AudioVqeVoiceHarmonicInit(&b->harm[i], static_cast<uint32_t>(n), m,
                                                  harmBytes) != 0) {
      ++b->layoutErrors;
    }
  }
  const uint32_t kBytes = AudioVqeVoiceFftMemSize(static_cast<uint32_t>(n / 2));
  const uint32_t nBytes = AudioVqeVoiceFftMemSize(static_cast<uint32_t>(n));
  void* km = c.Take(kBytes);
  void* nm = c.Take(nBytes);
  // The null tests come first, so an FFT object is never initialised on memory that could not be
  // carved.
  if (km == nullptr || AudioVqeVoiceFftInit(static_cast<uint32_t>(n / 2), &b->fftK, km, kBytes) != 0 ||
      nm == nullptr || AudioVqeVoiceFftInit(static_cast<uint32_t>(n), &b->fftN, nm, nBytes) != 0) {
    ++b->layoutErrors;
  }
  // Fixed place: the last eight bytes of the band state.
  b->guard8[4] = reinterpret_cast<uint64_t*>(mem + bytes - 8);
  // Catches arrays that fit the band state but reach into the closing guard, which would overwrite
  // their tail.
  if (c.cursor > mem + bytes - 8) ++b->layoutErrors;
  *b->guard8[4] = kSetupGuard64;
  // Reset writes through the carved pointers, which may be null after a layout error.
  if (b->layoutErrors == 0) Reset(b);
  b->guardA = b->guardB = b->guardC = b->guardD = kSetupGuard32;
  // Replaces the reset value that Reset has just written.
  b->magic = kAudioVqeVoicePmwfMagicInit;
}

// Answers the code of the first word out of range, or 0. It only reads the block, so a refusal
// changes no state.
int32_t CheckBlock(const int16_t* w) {
  if (w[0] <= 0) return -41;
  if (w[1] <= 0) return -42;
  if (w[2] > 80) return -43;
  if (w[3] < 100 || w[3] > 1100) return -44;
  if (w[4] > 2) return -45;
  if (w[5] < 1 || w[5] > 60) return -46;
  // The spatial filter ramps the speech absence down between a trace of 2 and xi0; at the lower
  // limit of 2 that ramp is empty.
  if (w[6] < 2 || w[6] > 100) return -47;
  if (w[7] > 20) return -48;
  for (int i = 8; i <= 11; ++i) {
    // Word 8 answers -49 and word 11 answers -52. The range keeps the four smoothing factors
    // between 0.5 and 1.0.
    if (w[i] < 5000 || w[i] > 10000) return -41 - i;
  }
  if (w[12] != 1 && w[12] != 2) return -53;
  return 0;
}

// Expects words that passed CheckBlock. Words 0 and 1 are Q15 fractions, so 3,277 becomes about
// 0.1; a smoothing word of 9,200 becomes 0.92.
void Convert(const int16_t* w, AudioVqeVoicePmwfParams* p) {
  p->w0 = w[0];
  p->w1 = w[1];
  p->gMin = static_cast<float>(w[0]) / 32768.0f;
  p->xiMin = static_cast<float>(w[1]) / 32768.0f;
  p->w2 = w[2];
  p->w3 = w[3];
  p->pct2 = static_cast<float>(w[2]) / 100.0f;
  p->pct3 = static_cast<float>(w[3]) / 100.0f;
  p->selector = w[4];
  p->psi0 = static_cast<float>(w[5]);
  p->xi0 = static_cast<float>(w[6]);
  p->xiH1Db = w[7];
  p->w8 = w[8];
  p->w9 = w[9];
  p->w10 = w[10];
  p->w11 = w[11];
  p->snrSmoothing = static_cast<float>(w[8]) / 10000.0f;
  p->presenceSmoothing = static_cast<float>(w[9]) / 10000.0f;
  p->beta = static_cast<float>(w[10]) / 10000.0f;
  p->betaEcho = static_cast<float>(w[11]) / 10000.0f;
  p->mode = w[12];
  p->level = w[13];
  p->highThreshold = static_cast<float>(w[14]) / 100.0f;
  p->lowThreshold = static_cast<float>(w[15]) / 100.0f;
}

}  // namespace

int32_t AudioVqeVoicePmwfGetSize(const AudioVqeVoiceParam* config, uint32_t* stateBytes,
                                 uint32_t* scratchBytes, uint32_t side) {
  if (stateBytes == nullptr) return -8;
  if (!VqeAligned(stateBytes, 4)) return -9;
  if (config == nullptr) return -10;
  if (!VqeAligned(config, 4)) return -11;
  if (side > 1) return -15;
  *stateBytes = 0;
  // Optional output, reported as zero here; AudioVqeVoicePmwfScratchNeed answers the per-frame
  // need.
  if (scratchBytes != nullptr) *scratchBytes = 0;
  const uint32_t n = side == 0 ? config->upFftSize : config->downFftSize;
  const uint32_t rate = side == 0 ? config->upSampleRate : config->downSampleRate;
  *stateBytes = BandBytes(n) * (rate == 48000 ? 3u : 1u) + kAudioVqeVoicePmwfHeader;
  return 0;
}

int32_t AudioVqeVoicePmwfInit(void* object, const AudioVqeVoiceParam* config, uint32_t side) {
  if (config == nullptr) return -12;
  if (!VqeAligned(config, 4)) return -13;
  if (object == nullptr) return -1;
  if (!VqeAligned(object, 8)) return -2;
  if (side > 1) return -14;
  const uint32_t rate = side == 0 ? config->upSampleRate : config->downSampleRate;
  const uint32_t n = side == 0 ? config->upFftSize : config->downFftSize;
  if (rate != 16000 && rate != 48000) return -3;
  if (config->procMicNum != 1 && config->procMicNum != 2) return -4;
  if (n != 512 && n != 1024) return -5;
  uint32_t bytes = 0;
  // Cannot fail at this point, because the configuration and side were checked above.
  AudioVqeVoicePmwfGetSize(config, &bytes, nullptr, side);
  // Needed beyond the arrays: it zeroes layoutErrors before the carver counts in it, and leaves
  // the pointers of unused bands null at 16 kHz.
  std::memset(object, 0, bytes);
  auto* s = static_cast<AudioVqeVoicePmwf*>(object);
  s->sampleRate = rate;
  const uint32_t bands = rate == 48000 ? 3u : 1u;
  const uint32_t bandBytes = Align8(BandBytes(n));
  uint8_t* base = static_cast<uint8_t*>(object) + kAudioVqeVoicePmwfHeader;
  for (uint32_t i = 0; i < bands; ++i) {
    uint8_t* mem = base + i * bandBytes;
    InitBand(mem, BandBytes(n), static_cast<int32_t>(i), config->procMicNum, static_cast<int32_t>(n));
    s->band[i] = reinterpret_cast<AudioVqeVoicePmwfBand*>(mem);
  }
  return 0;
}

int32_t AudioVqeVoicePmwfSetParam(void* object, const AudioVqeVoiceParam* config,
                                  const int16_t* block, uint32_t side) {
  if (object == nullptr) return -60;
  if (!VqeAligned(object, 8)) return -63;
  if (block == nullptr) return -61;
  if (!VqeAligned(block, 8)) return -64;
  if (config == nullptr) return -67;
  if (!VqeAligned(config, 4)) return -66;
  if (side > 1) return -68;
  const int32_t code = CheckBlock(block);
  if (code != 0) return code;
  auto* s = static_cast<AudioVqeVoicePmwf*>(object);
  // An object that was never initialised has no band states (and no rate):
  // that is the "not initialised" refusal, not a rate fault.
  const auto ready = [](const AudioVqeVoicePmwfBand* b) {
    // Both states are accepted, so parameters can be set again on a running object without a new
    // initialisation.
    return b != nullptr && (b->magic == kAudioVqeVoicePmwfMagicInit ||
                            b->magic == kAudioVqeVoicePmwfMagicParam);
  };
  if (!ready(s->band[0])) return -62;
  if (s->sampleRate != 16000 && s->sampleRate != 48000) return -65;
  const uint32_t bands = s->sampleRate == 48000 ? 3u : 1u;
  // All bands are checked before the first is written, so a refusal never leaves bands with
  // different parameters.
  for (uint32_t i = 0; i < bands; ++i) {
    if (!ready(s->band[i])) return -62;
  }
  for (uint32_t i = 0; i < bands; ++i) {
    AudioVqeVoicePmwfBand* b = s->band[i];
    Convert(block, &b->prm);
    // The spatial filter reads prm.gMin instead, so a change to this working copy does not reach
    // it.
    b->gMinActive = b->prm.gMin;
    // The layout holds two microphones at most.
    b->mics = config->procMicNum >= 2 ? 2 : 1;
    b->magic = kAudioVqeVoicePmwfMagicParam;
  }
  return 0;
}

void AudioVqeVoicePmwfSetInputs(void* object, int32_t scenarioType, int32_t recordFreq) {
  auto* s = static_cast<AudioVqeVoicePmwf*>(object);
  if (s == nullptr) return;
  // Visits all three slots whatever the rate; at 16 kHz the last two are null and skipped. The
  // object must have been initialised, since the pointers are not checked further.
  for (AudioVqeVoicePmwfBand* b : s->band) {
    if (b == nullptr) continue;
    b->scenarioType = scenarioType;
    b->recordFreq = recordFreq;
  }
}

/*
 * Lays out and prepares the memory of the howling control, then binds weights and parameters to
 * it. Init clears the object, carves the state's buffers from its front, builds one sub-instance
 * per band and places two networks behind it; SetParam then points the networks at their weight
 * blocks and loads the howling record. GetSize comes first, since Init rejects a block smaller
 * than the sum GetSize reports, and SetParam needs the network pointers and band magics that Init
 * leaves. The finished object holds pointers into its own memory, so copying it to another address
 * leaves them aimed at the old block.
 */
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"

#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

constexpr float kBandLevelStart[4] = {-52.0f, -52.0f, 40.0f, 40.0f};
// Bin width of a 512-point transform at 16,000 Hz: 16000 / 512 = 31.25. Dividing a frequency by it
// and dropping the fraction gives the bin at or below that frequency.
constexpr float kBinHz512 = 31.25f;
constexpr uint32_t kDefaultPartitions = 10;
constexpr float kDefaultFactor = 0.2f;
constexpr uint32_t kCrossoverHz = 500;

// `a` must be a power of two, as the mask relies on it. For example 13 with a = 8 gives (13 + 7) &
// ~7 = 16, and an aligned value stays as it is.
uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// Carves aligned parts out of one block and closes groups with guards.
class Carver {
 public:
  // `at` is the first free byte, counted from `base`; callers pass the size of the struct at the
  // front so that no buffer overlaps it.
  Carver(uint8_t* base, uint32_t limit, uint32_t at) : base_(base), limit_(limit), at_(at) {}
  template <typename T>
  T* Take(uint64_t count, uintptr_t align = 16) {
    // The absolute address is aligned, not the offset, so the result is right even when the base
    // itself has only 8-byte alignment. With the base at 0x1008, at_ = 4 and align 16, 0x100C
    // rounds up to 0x1010 and the part starts at offset 8.
    const uint64_t start = AlignUp(reinterpret_cast<uintptr_t>(base_) + at_, align) -
                           reinterpret_cast<uintptr_t>(base_);
    // Computed in 64 bits, so that a large count exceeds the limit instead of wrapping round to a
    // small end.
    const uint64_t end = start + count * sizeof(T);
    if (end > limit_) {
      // The failure is sticky while at_ stays put, so a later, smaller part may still succeed.
      // Callers therefore carve everything and ask failed() once before using the pointers.
      failed_ = true;
      return nullptr;
    }
    at_ = static_cast<uint32_t>(end);
    return reinterpret_cast<T*>(base_ + start);
  }
  uint64_t* Guard() {
    uint64_t* g = Take<uint64_t>(1, 8);
    if (g != nullptr) *g = kAudioVqeVoiceGuard8;
    return g;
  }
  bool failed() const { return failed_; }
  uint32_t at() const { return at_; }

 private:
  uint8_t* base_;
  uint32_t limit_;
  uint32_t at_;
  bool failed_ = false;
};

// Records where a guard word lies so that it can be found again later. InitState lays two per band
// and three shared ones: five at 16 kHz, seven at 48 kHz.
void AddGuard(AudioVoiceVqeHdState* st, uint64_t* g) {
  if (st->guardCount < kHdGuards) st->guards[st->guardCount++] = g;
}

// Restarts the filter with a given number of partitions. The tuning values set in InitBand, such
// as phiSmoothing and crossoverBin, are kept; `partitions` may not exceed kHdMaxPartitions, which
// ParamCheck enforces for loaded records.
void ResetKalman(AudioVoiceVqeHdKalman* k, uint32_t partitions) {
  k->partitions = partitions;
  // The whole area is cleared, not just the active partitions, so no old weights return when a
  // later record raises the count.
  std::memset(k->weights, 0, sizeof(float) * kHdMaxPartitions * kHdSpec);
  for (uint32_t i = 0; i < kHdMaxPartitions; ++i) {
    k->partitionRef[i] = 0;
    k->partitionOffset[i] = i < partitions ? i : 0;
    // Active partitions point at consecutive slices of kHdSpec floats, and the unused entries are
    // null.
    k->partitionWeights[i] = i < partitions ? k->weights + static_cast<size_t>(i) * kHdSpec : nullptr;
  }
  // Runs to kHdBins inclusive, matching the kHdBins + 1 floats carved for p and psi.
  for (uint32_t b = 0; b <= kHdBins; ++b) {
    k->p[b] = 1.0f;
    k->psi[b] = 0.0001f;
  }
}

// One band sub-instance in `mem` (kHdBandBytes512 bytes).
bool InitBand(AudioVoiceVqeHdBand* band, uint32_t bytes) {
  std::memset(band, 0, bytes);
  // The band's buffers follow its struct inside the same block, so the carver starts just past the
  // struct.
  Carver c(reinterpret_cast<uint8_t*>(band), bytes, sizeof(AudioVoiceVqeHdBand));
  band->n = kHdFft;
  band->w = kHdWindow;
  band->k = kHdBins;
  band->historyLength = kHdBandHistory;
  band->factor = kDefaultFactor;
  AudioVoiceVqeHdKalman& k = band->kalman;
  k.phiSmoothing = 0.15f;
  // 500 / 31.25 = 16, exact, so the cast loses nothing here.
  k.crossoverBin = static_cast<uint32_t>(kCrossoverHz / kBinHz512);
  k.muMinLow = 0.5f;
  k.muMinHigh = 0.5f;
  k.stateMinLow = 0.01f;
  k.stateMinHigh = 0.01f;
  k.weights = c.Take<float>(uint64_t{kHdMaxPartitions} * kHdSpec);
  k.p = c.Take<float>(kHdBins + 1);
  k.psi = c.Take<float>(kHdBins + 1);
  band->specHistory = c.Take<float>(uint64_t{kHdBandHistory} * kHdSpec);
  band->powHistory = c.Take<float>(uint64_t{kHdBandHistory} * kHdPow);
  const uint32_t memN = AudioVqeVoiceFftMemSize(kHdFft);
  const uint32_t memK = AudioVqeVoiceFftMemSize(kHdBins);
  uint8_t* fftN = c.Take<uint8_t>(memN);
  uint8_t* fftK = c.Take<uint8_t>(memK);
  band->guard = c.Guard();
  // Must come before ResetKalman, which writes through the weights, p and psi pointers that are
  // null after a failed carve.
  if (c.failed()) return false;
  ResetKalman(&k, kDefaultPartitions);
  band->gainFloor = 0.0316f;
  band->pitchSearch = 15;
  band->pitchThreshold = 0.36f;
  band->postFilter[0] = 3.0f;
  band->postFilter[1] = 35.0f;
  band->postFilter[2] = 0.8f;
  band->postFilter[3] = 50.0f;
  band->postFilterRange[0] = 30;
  band->postFilterRange[1] = 350;
  band->postFilterBins = 11;
  if (AudioVqeVoiceFftInit(kHdFft, &band->fftN, fftN, memN) != 0 ||
      AudioVqeVoiceFftInit(kHdBins, &band->fftK, fftK, memK) != 0) {
    return false;
  }
  // Set last, so a band whose FFT set-up failed stays without it and ParamLoad refuses that band.
  band->magic = kHdMagic;
  return true;
}

// Expects a rate that Init has already accepted, as any rate other than 16,000 is laid out with
// two bands here.
int32_t InitState(AudioVoiceVqeHdState* st, uint32_t rate) {
  const uint32_t bytes = AudioVoiceVqeHdStateBytes(rate);
  std::memset(st, 0, bytes);
  st->stateBytes = bytes;
  st->guardHead = kAudioVqeVoiceGuard8;
  st->n = kHdFft;
  st->k = kHdBins;
  st->w = kHdWindow;
  st->hop = kHdHop;
  st->rate = rate;
  st->bands = rate == 16000 ? 1 : 2;
  Carver c(reinterpret_cast<uint8_t*>(st), bytes, sizeof(AudioVoiceVqeHdState));
  for (uint32_t b = 0; b < st->bands; ++b) {
    AudioVoiceVqeHdHistory& h = st->hist[b];
    h.spectra = c.Take<float>(uint64_t{kHdHistory} * kHdSpec);
    AddGuard(st, c.Guard());
    h.powers = c.Take<float>(uint64_t{kHdHistory} * kHdPow);
    h.analysis = c.Take<float>(kHdWindow);
    h.work = c.Take<float>(kHdSpec);
    h.workPow = c.Take<float>(kHdPow);
    AddGuard(st, c.Guard());
    h.specEntry = kHdSpec;
    h.specCount = kHdHistory;
    h.powEntry = kHdBins;
    h.powCount = kHdHistory;
    // The copy length comes from the destination, so kBandLevelStart must hold at least as many
    // values as `levels`.
    std::memcpy(h.levels, kBandLevelStart, sizeof(h.levels));
  }
  st->micPow = c.Take<float>(kHdPow);
  st->maskedPow = c.Take<float>(kHdPow);
  st->rawPow = c.Take<float>(kHdPow);
  st->maskedSpec = c.Take<float>(kHdSpec);
  st->searchSpec = c.Take<float>(kHdSpec);
  st->searchPow = c.Take<float>(kHdPow);
  st->probSpec = c.Take<float>(kHdSpec);
  st->probPow = c.Take<float>(kHdPow);
  st->cmpSpec = c.Take<float>(kHdSpec);
  for (int j = 0; j < 2; ++j) {
    st->cmpPow[j] = c.Take<float>(kHdPow);
    st->cmpCross[j] = c.Take<float>(kHdSpec);
    st->msc[j] = c.Take<float>(kHdPow);
  }
  AddGuard(st, c.Guard());
  st->search.cross = c.Take<float>(uint64_t{kHdMaxCandidates} * 2 * kHdSearchBins);
  AddGuard(st, c.Guard());
  const uint32_t fftMem = AudioVqeVoiceFftMemSize(kHdFft);
  uint8_t* fft = c.Take<uint8_t>(fftMem);
  const uint32_t harmMem = AudioVqeVoiceHarmonicFftBytes(kHdFft);
  // Braced initialisers are evaluated left to right, so the memory of harm[0] lies before that of
  // harm[1].
  uint8_t* harm[2] = {c.Take<uint8_t>(harmMem), c.Take<uint8_t>(harmMem)};
  AddGuard(st, c.Guard());
  for (uint32_t b = 0; b < st->bands; ++b) {
    st->band[b] = c.Take<AudioVoiceVqeHdBand>(1, 8);
    // Reserves the rest of the band's block. Alignment 1 keeps it directly behind the struct,
    // which InitBand needs because it treats both as one run of kHdBandBytes512 bytes.
    if (st->band[b] != nullptr) c.Take<uint8_t>(kHdBandBytes512 - sizeof(AudioVoiceVqeHdBand), 1);
  }
  // Up to here the only writes into carved parts are the guard words, and Guard skips a null
  // pointer. The band and FFT set-up below write through the pointers and so must wait for this
  // test.
  if (c.failed()) return kHdLayoutTooSmall;
  for (uint32_t b = 0; b < st->bands; ++b) {
    if (!InitBand(st->band[b], kHdBandBytes512)) return kHdLayoutTooSmall;
  }
  // Defaults of the detector.
  st->storedDefault = 75;
  st->coherenceThreshold = 0.4f;
  st->minCoherentBins = 2.0f;
  st->searchSmoothing = 0.95f;
  st->probabilitySmoothing = 0.95f;
  st->storedDefault2 = 50;
  if (AudioVqeVoiceFftInit(kHdFft, &st->fft, fft, fftMem) != 0 ||
      AudioVqeVoiceHarmonicInit(&st->harm[0], kHdFft, harm[0], harmMem) != 0 ||
      AudioVqeVoiceHarmonicInit(&st->harm[1], kHdFft, harm[1], harmMem) != 0) {
    return kHdLayoutTooSmall;
  }
  std::memset(st->outputState, 0, sizeof(st->outputState));
  st->guardTail = kAudioVqeVoiceGuard;
  // Written once every part has succeeded; the earlier clearing leaves it unset on the failure
  // paths.
  st->magic = kHdMagic;
  return kHdOk;
}

// Network instance `which` (0 or 1) of an object.
AudioVoiceVqeHdNet* NetAt(void* object, uint32_t rate, int which) {
  // Works from the rate alone, so the sizes must be the ones Init used for its memory check.
  // Rounding up to 8 can add a few bytes per network, which kHdObjectSlack pays for.
  uintptr_t at = reinterpret_cast<uintptr_t>(object) + AudioVoiceVqeHdStateBytes(rate);
  at = AlignUp(at, 8);
  if (which == 1) at = AlignUp(at + AudioVoiceVqeHdNetBytes(rate), 8);
  return reinterpret_cast<AudioVoiceVqeHdNet*>(at);
}

// `at` is a byte offset and `count` a number of floats. An infinity fails as well as a NaN, and a
// count of zero passes.
bool Finite(const uint8_t* block, uint32_t at, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    float v;
    std::memcpy(&v, block + at + 4 * i, sizeof(v));
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

uint32_t AudioVoiceVqeHdStateBytes(uint32_t rate) {
  return rate == 16000 ? kHdStateBytes16k : rate == 48000 ? kHdStateBytes48k : 0;
}

uint32_t AudioVoiceVqeHdNetBytes(uint32_t rate) {
  return rate == 16000 ? kHdNetBytes16k : rate == 48000 ? kHdNetBytes48k : 0;
}

AudioVoiceVqeHdState* AudioVoiceVqeHdStateOf(void* object) {
  return static_cast<AudioVoiceVqeHdState*>(object);
}

int32_t AudioVoiceVqeHdGetSize(const AudioVqeVoiceParam* config, uint32_t* objectSize,
                               uint32_t* scratchSize) {
  if (objectSize == nullptr) return kHdSizeNullSize;
  if (scratchSize == nullptr) return kHdSizeNullScratch;
  *objectSize = 0;
  *scratchSize = 0;
  // A null config reads as rate 0 and ends in the rate error, with both sizes already set to 0.
  const uint32_t rate = config != nullptr ? config->upSampleRate : 0;
  const uint32_t state = AudioVoiceVqeHdStateBytes(rate);
  if (state == 0) return kHdSizeRate - kHdStateBase;
  *objectSize = state + 2 * AudioVoiceVqeHdNetBytes(rate) + kHdObjectSlack;
  *scratchSize = kHdScratchBytes;
  return kHdOk;
}

int32_t AudioVoiceVqeHdInit(void* object, uint32_t objectBytes, const AudioVqeVoiceParam* config) {
  if (object == nullptr) return kHdNullObject - kHdStateBase;
  if (!VqeAligned(object, 8)) return kHdMisalignedObject - kHdStateBase;
  const uint32_t rate = config != nullptr ? config->upSampleRate : 0;
  const uint32_t need = AudioVoiceVqeHdStateBytes(rate) + 2 * AudioVoiceVqeHdNetBytes(rate) +
                        kHdObjectSlack;
  // The rate needs its own test: for an unsupported one both part sizes are 0, so `need` shrinks
  // to the slack and almost any block would pass.
  if (AudioVoiceVqeHdStateBytes(rate) == 0 || objectBytes < need) {
    return kHdLayoutTooSmall - kHdStateBase;
  }
  AudioVoiceVqeHdState* st = AudioVoiceVqeHdStateOf(object);
  int32_t code = InitState(st, rate);
  // Each part's codes are shifted down by its own base so that callers can tell the source: a too
  // small layout, -52, becomes -52 - 1200 = -1252.
  if (code != kHdOk) return code - kHdStateBase;
  const int32_t bases[2] = {kHdNet1Base, kHdNet2Base};
  for (int i = 0; i < 2; ++i) {
    st->net[i] = NetAt(object, rate, i);
    code = AudioVoiceVqeHdNetInit(st->net[i], AudioVoiceVqeHdNetBytes(rate));
    if (code != kHdOk) return code - bases[i];
  }
  st->applyFrames = 0;
  return kHdOk;
}

int32_t AudioVoiceVqeHdNetInit(AudioVoiceVqeHdNet* net, uint32_t bytes) {
  if (net == nullptr) return kHdInitNullNet;
  if (!VqeAligned(net, 8)) return kHdInitMisalignedNet;
  // Both structs must fit, since the sub-instance sits directly behind the header. A block too
  // small for them returns the same code as a null pointer.
  if (bytes < sizeof(AudioVoiceVqeHdNet) + sizeof(AudioVoiceVqeHdNetSub)) return kHdInitNullNet;
  std::memset(net, 0, bytes);
  net->count = 1;
  net->countGuard = kAudioVqeVoiceGuard;
  AudioVoiceVqeHdNetSub* s = reinterpret_cast<AudioVoiceVqeHdNetSub*>(net + 1);
  net->sub = s;
  s->guard = kAudioVqeVoiceGuard;
  s->guardEnd = kAudioVqeVoiceGuard;
  s->rateCheck = 16000;
  s->channels = 1;
  // Points into the instance itself, as do `sub` and the GRU state pointers, so an instance must
  // be initialised at its final address.
  s->channelInput[0] = s->input;
  // Convolutions over (time 3 x frequency 3), stride 2 and padding 1 along
  // frequency, none along time: 257 bins to 2 x 129, then 2 x 129 to 2 x 65.
  const uint32_t inLen[2] = {kHdMaskBins, kHdConv1Out / 2};
  const uint32_t inCh[2] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    AudioVoiceVqeHdConv& c = s->conv[i];
    c.inChannels = inCh[i];
    c.outChannels = 2;
    c.kernelTime = 3;
    c.kernelFreq = 3;
    c.strideTime = 1;
    c.strideFreq = 2;
    c.padTime = 0;
    c.padFreq = 1;
    c.dilation = 1;
    c.groups = 1;
    c.inLength = inLen[i];
    // First convolution: (257 + 2 * 1 - 3) / 2 + 1 = 129. Second: (129 + 2 - 3) / 2 + 1 = 65.
    c.outLength = (inLen[i] + 2 * c.padFreq - c.kernelFreq) / c.strideFreq + 1;
  }
  for (int g = 0; g < 4; ++g) {
    s->gru[g].inputSize = kHdGroup;
    s->gru[g].hiddenSize = kHdGroup;
    s->gru[g].state = s->gruState[g];
  }
  // Weights and bias stay null and the scale 0 until NetLoad binds a block; the tag tells the two
  // stages apart.
  s->dense[0] = {kHdDense1In, kHdDense1Out, nullptr, 0.0f, nullptr, kAudioVqeVoiceActRelu, 0.0f};
  s->dense[1] = {kHdDense2In, kHdDense2Out, nullptr, 0.0f, nullptr, kAudioVqeVoiceActSigmoid, 0.0f};
  net->tag = kHdNetTagInit;
  return kHdOk;
}

int32_t AudioVoiceVqeHdNetLoad(AudioVoiceVqeHdNet* net, const void* block) {
  using L = AudioVoiceVqeHdBlockLayout;
  if (net == nullptr) return kHdNullObject;
  if (!VqeAligned(net, 8)) return kHdMisalignedObject;
  if (block == nullptr) return kHdNullBlock;
  if (!VqeAligned(block, 4)) return kHdMisalignedBlock;
  AudioVoiceVqeHdNetSub* s = net->sub;
  if (s == nullptr) return kHdNullObject;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  // Scales, biases and convolution weights are floats from outside: one that
  // is no finite number would make every mask NaN.
  if (!Finite(b, L::kDense1Bias, (L::kDenseScales - L::kDense1Bias) / 4) ||
      !Finite(b, L::kDenseScales, (L::kEnd - L::kDenseScales) / 4)) {
    return kHdBlockNotFinite;
  }
  // The float offsets are all multiples of 4, so a 4-byte aligned block is enough for these casts.
  // The 8-bit matrices may start at odd offsets.
  auto f = [&](uint32_t at) { return reinterpret_cast<const float*>(b + at); };
  auto q = [&](uint32_t at) { return reinterpret_cast<const int8_t*>(b + at); };
  // Reads the dense, first and second GRU scale groups as one run, because they are adjacent in
  // the block: dense 1, dense 2, then input and recurrent scale of each set.
  float scales[6];
  std::memcpy(scales, b + L::kDenseScales, sizeof(scales));
  s->dense[0].weights = q(L::kDense1Weights);
  s->dense[0].bias = f(L::kDense1Bias);
  s->dense[0].scale = scales[0];
  s->dense[1].weights = q(L::kDense2Weights);
  s->dense[1].bias = f(L::kDense2Bias);
  s->dense[1].scale = scales[1];
  // Cells of group 0 (both layers) take the first recurrent set, group 1
  // the second.
  const uint32_t wx[2] = {L::kGru1InputWeights, L::kGru2InputWeights};
  const uint32_t wh[2] = {L::kGru1RecurrentWeights, L::kGru2RecurrentWeights};
  const uint32_t bx[2] = {L::kGru1InputBias, L::kGru2InputBias};
  const uint32_t bh[2] = {L::kGru1RecurrentBias, L::kGru2RecurrentBias};
  for (int cell = 0; cell < 4; ++cell) {
    // Cells 0 and 2 share set 0, cells 1 and 3 share set 1; each cell still has its own state.
    // Cell 3 thus takes scales[4] and scales[5].
    const int set = cell & 1;
    AudioVoiceVqeHdGru& g = s->gru[cell];
    g.inputWeights = q(wx[set]);
    g.recurrentWeights = q(wh[set]);
    g.inputBias = f(bx[set]);
    g.recurrentBias = f(bh[set]);
    g.inputScale = scales[2 + 2 * set];
    g.recurrentScale = scales[3 + 2 * set];
  }
  s->conv[0].weights = f(L::kConv1Weights);
  s->conv[0].bias = f(L::kConv1Bias);
  s->conv[1].weights = f(L::kConv2Weights);
  s->conv[1].bias = f(L::kConv2Bias);
  // Loading changes just the bindings and the tag, so a reload keeps the recurrent state already
  // in the instance.
  net->tag = kHdNetTagLoaded;
  return kHdOk;
}

AudioVoiceVqeHdParam AudioVoiceVqeHdParamOf(const AudioVqeVoiceParam* config) {
  AudioVoiceVqeHdParam p;
  // Copied bytewise, so the settings need no particular alignment inside the config. `config` must
  // not be null; SetParam tests it beforehand.
  std::memcpy(&p, config->howlingSettings, sizeof(p));
  return p;
}

int32_t AudioVoiceVqeHdParamCheck(const AudioVoiceVqeHdParam* r) {
  if (r->mode > 3) return kHdParamMode;
  // The upper bound protects the fixed partition tables and the weights area that ResetKalman
  // fills.
  if (r->partitions < 5 || r->partitions > kHdMaxPartitions) return kHdParamPartitions;
  if (r->factor < 1 || r->factor > 10000) return kHdParamFactor;
  if (r->minDelay < 10 || r->minDelay > 150) return kHdParamMinDelay;
  // Equal delays are accepted, and minDelay has already been bounded above, so the range can't be
  // negative.
  if (r->maxDelay < r->minDelay || r->maxDelay > 150) return kHdParamMaxDelay;
  if (r->tolerance > 15) return kHdParamTolerance;
  if (r->checked9 < 1 || r->checked9 > 5) return kHdParamChecked9;
  if (r->stored10 < 20 || r->stored10 > 100) return kHdParamStored10;
  if (r->stored12 < 1 || r->stored12 > 1000) return kHdParamStored12;
  if (r->checked14 < 1 || r->checked14 > 1000) return kHdParamChecked14;
  if (r->bandEdgeHz < 50 || r->bandEdgeHz > 1000) return kHdParamBandEdge;
  if (r->stored18 > 100) return kHdParamStored18;
  if (r->stored19 > 100) return kHdParamStored19;
  return kHdOk;
}

int32_t AudioVoiceVqeHdParamLoad(AudioVoiceVqeHdState* st, const AudioVoiceVqeHdParam* r) {
  if (st == nullptr) return kHdLoadNullState;
  if (!VqeAligned(st, 8)) return kHdLoadMisalignedState;
  if (r == nullptr) return kHdLoadNullRecord;
  if (!VqeAligned(r, 2)) return kHdLoadMisalignedRecord;
  // All bands and the record are checked before anything is stored, so a rejected load leaves the
  // previous parameters in force.
  for (uint32_t b = 0; b < st->bands; ++b) {
    if (st->band[b] == nullptr) return kHdLoadNullState;
    if (!VqeAligned(st->band[b], 8)) return kHdLoadMisalignedState;
    if (st->band[b]->magic != kHdMagic) return kHdMagicMissing;
  }
  const int32_t check = AudioVoiceVqeHdParamCheck(r);
  if (check != kHdOk) return check;
  st->param = *r;
  // Delays of 10 and 150 give 142; equal delays give 2, the smallest possible value.
  st->rangeLength = static_cast<uint32_t>(r->maxDelay - r->minDelay + 2);
  // The fraction is dropped: 50 Hz gives 1.6 and so bin 1, 1000 Hz gives bin 32.
  st->bandLastBin = static_cast<uint32_t>(static_cast<float>(r->bandEdgeHz) / kBinHz512);
  st->band[0]->bandLastBin = st->bandLastBin;
  for (uint32_t b = 0; b < st->bands; ++b) {
    // The record holds hundredths: 20 gives 0.2, the same as the default.
    st->band[b]->factor = static_cast<float>(r->factor) / 100.0f;
    // Also discards what the filter has adapted so far, so each successful load makes it start
    // again from zero weights.
    ResetKalman(&st->band[b]->kalman, r->partitions);
  }
  return kHdOk;
}

int32_t AudioVoiceVqeHdSetParam(void* object, const AudioVqeVoiceParam* config,
                                const void* block1, const void* block2) {
  if (object == nullptr || config == nullptr) return kHdNullObject - kHdStateBase;
  AudioVoiceVqeHdState* st = AudioVoiceVqeHdStateOf(object);
  // The second network is loaded first, and the bases follow this order: net[1] reports with
  // kHdNet1Base here, while in Init that base belongs to net[0]. If the next load fails, net[1]
  // stays bound to its new block.
  int32_t code = AudioVoiceVqeHdNetLoad(st->net[1], block2);
  if (code != kHdOk) return code - kHdNet1Base;
  code = AudioVoiceVqeHdNetLoad(st->net[0], block1);
  if (code != kHdOk) return code - kHdNet2Base;
  const AudioVoiceVqeHdParam p = AudioVoiceVqeHdParamOf(config);
  code = AudioVoiceVqeHdParamLoad(st, &p);
  if (code != kHdOk) return code - kHdStateBase;
  return kHdOk;
}

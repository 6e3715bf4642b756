// Set-up and frame order of the echo canceller: size query, layout of the
// state block with its guard words, parameter validation and application,
// and one frame of AudioVqeVoiceAecApply.
#include "voice_enhance/aec/audio_vqe_voice_aec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/aec/audio_vqe_voice_aec_delay.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_filter.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_post.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// The counter climbs to 1073741824 and the next frame sets it to 825, so after a wrap it never
// passes through the values below 825 again.
constexpr uint32_t kFrameCounterWrap = 1u << 30;
constexpr uint32_t kFrameCounterRestart = 825;
// Used both to carve the auxiliary unit's arrays in AudioVqeVoiceAecInit and to fill its partition
// table in BuildUnits; the two must agree or the filters would run past their arrays.
constexpr int kAuxPartitions = 5;

// AudioVqeVoiceAecInit clears and carves the bytes behind the struct, computing their number as an
// unsigned difference. A struct larger than the smallest reported size would make that difference
// wrap.
static_assert(sizeof(AudioVqeVoiceAecState) + 16 < 209960, "the fixed part fits every reported size");

// Carves 16-byte aligned arrays, each followed by an 8-byte guard word.
struct Carver {
  uint8_t* cursor;
  uint8_t* end;
  AudioVqeVoiceAecState* s;

  // Rounds the start up to 16 bytes and the length up to 8, then adds the guard. For 258 floats
  // that is 1032 bytes, a guard at offset 1032 and 1040 bytes used. When the block is too small it
  // returns null and counts a layout error, which makes AudioVqeVoiceAecApply refuse frames with
  // -28.
  void* TakeBytes(size_t bytes) {
    uintptr_t at = (reinterpret_cast<uintptr_t>(cursor) + 15) & ~uintptr_t{15};
    uint8_t* p = reinterpret_cast<uint8_t*>(at);
    const size_t need = ((bytes + 7) & ~size_t{7}) + 8;
    // Rounding up can carry p past end, so that is tested first; the difference would otherwise be
    // negative and turn into a huge size.
    if (p > end || static_cast<size_t>(end - p) < need) {
      ++s->layoutErrors;
      return nullptr;
    }
    uint64_t* guard = reinterpret_cast<uint64_t*>(p + need - 8);
    *guard = kAecGuard64;
    // A guard that finds no place in the list would never be checked, so this counts as a layout
    // error although the array itself is handed out.
    if (s->arrayGuards < kAecMaxArrayGuards) {
      s->arrayGuard[s->arrayGuards++] = guard;
    } else {
      ++s->layoutErrors;
    }
    cursor = p + need;
    return p;
  }
  float* Take(size_t floats) { return static_cast<float*>(TakeBytes(floats * sizeof(float))); }
};

// Leaves *g untouched when it returns false, so the caller must fill in a geometry itself.
// Scenario 3 shortens the 512-point layout from 129 to 89; the 1024-point layout ignores the
// scenario.
bool GeometryFor(uint32_t fftSize, int32_t scenario, AecGeometry* g) {
  if (fftSize == 512) {
    *g = AecGeometry{512, 256, 480, 160, scenario == 3 ? 89u : 129u, 10};
    return true;
  }
  if (fftSize == 1024) {
    *g = AecGeometry{1024, 512, 1024, 256, 92, 16};
    return true;
  }
  return false;
}

// Built-in settings of a freshly initialised echo canceller.
AudioVqeVoiceAecParam BuiltIn() {
  AudioVqeVoiceAecParam a{};
  a.postFilterMode = 0;
  a.unitCount = 2;
  a.refMixGain = 100;
  for (int u = 0; u < 2; ++u) {
    a.kalmanMuMinLow[u] = 50;
    a.kalmanMuMinHigh[u] = 50;
    a.kalmanPMinLow[u] = 100;
    a.kalmanPMinHigh[u] = 100;
    a.aPosterioriSwitch[u] = 1;
  }
  a.crossoverHz = 900;
  a.micScale[0] = 100;
  a.micScale[1] = 500;
  a.nlmsPartitions[0] = 6;
  a.kalmanPartitions[0] = 6;
  a.kalmanPartitions[1] = 6;
  a.holdLevelDb = 72;
  a.tailFrameCount = 7;
  a.echoBandLowHz = 100;
  a.echoBandHighHz = 180;
  a.echoMarginDb = 10;
  a.suppressLow = 5;
  a.suppressHigh = 5;
  a.overSuppress = 500;
  a.jointPartitions = 1;
  a.pitchPeakWeight = 50;
  a.residualLow = 200;
  a.residualHigh = 200;
  return a;
}

// Returns 0 or the code of the first field out of range; paired fields use neighbouring codes, so
// a bad kalmanMuMinLow[1] gives -38. With several bad fields the order of the checks decides the
// answer: micScale (-48) is tested before aPosterioriSwitch (-46). Nothing is written, so a
// refused record leaves the state as it was.
int32_t Validate(const AudioVqeVoiceAecParam* a, int32_t refs) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  for (int u = 0; u < 2; ++u) {
    if (!in(a->kalmanMuMinLow[u], 1, 100)) return -37 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (!in(a->kalmanMuMinHigh[u], 1, 100)) return -39 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (!in(a->kalmanPMinLow[u], 1, 10000)) return -41 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (!in(a->kalmanPMinHigh[u], 1, 10000)) return -43 - u;
  }
  if (a->crossoverHz > 8000) return -45;
  for (int u = 0; u < 2; ++u) {
    if (!in(a->micScale[u], 1, 10000)) return -48 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (a->aPosterioriSwitch[u] > 1) return -46 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (a->nlmsPartitions[u] > kAecUnitPartitionLimit) return -50 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (a->kalmanPartitions[u] > kAecUnitPartitionLimit) return -52 - u;
  }
  // Reference indexes are compared with the references in use, not with the number the block was
  // laid out for. With no reference in use, even index 0 is refused with -54.
  for (int u = 0; u < 2; ++u) {
    if (a->nlmsRefIndex[u] >= refs) return -54 - u;
  }
  for (int u = 0; u < 2; ++u) {
    if (a->kalmanRefIndex[u] >= refs) return -56 - u;
  }
  if (!in(a->holdLevelDb, 35, 85)) return -85;
  if (!in(a->tailFrameCount, 3, 50)) return -86;
  if (a->echoBandLowHz > a->echoBandHighHz) return -58;
  if (a->echoBandHighHz > 8000) return -59;
  if (a->highCut > 1) return -60;
  if (!in(a->suppressLow, 1, 10000)) return -61;
  if (!in(a->suppressHigh, 1, 10000)) return -62;
  if (!in(a->overSuppress, 1, 10000)) return -63;
  // In joint mode one unit covers all references, so the product has to fit one partition table.
  // The check applies in the other modes too.
  if (refs * a->jointPartitions > kAecMaxPartitions) return -64;
  if (!in(a->pitchPeakWeight, 10, 50)) return -65;
  if (!in(a->residualLow, 1, 10000)) return -66;
  if (!in(a->residualHigh, 1, 30000)) return -67;
  if (a->auxUnitSwitch > 1) return -68;
  return 0;
}

// Appends `count` partitions of reference `ref` (offsets 0..count-1).
void AddPartitions(int16_t* refs, int16_t* offsets, int32_t* parts, int ref, int count) {
  // Appends behind what the table already holds, so repeated calls join several references in one
  // unit. It stops without an error once the table is full.
  for (int p = 0; p < count && *parts < kAecMaxPartitions; ++p) {
    refs[*parts] = static_cast<int16_t>(ref);
    offsets[*parts] = static_cast<int16_t>(p);
    ++*parts;
  }
}

// Turns the record's integers into the factors the filters use: micScale 500 becomes 5.0,
// kalmanPMinLow 100 becomes 0.01 and kalmanMuMinLow 50 becomes 0.5.
void SetBounds(AudioVqeVoiceAecState* s, AecUnit* u, int src) {
  const AudioVqeVoiceAecParam& a = s->param;
  u->mode = a.aPosterioriSwitch[src];
  u->scale = static_cast<float>(a.micScale[src]) / 100.0f;
  u->kalman.pMin[0] = static_cast<float>(a.kalmanPMinLow[src]) / 10000.0f;
  u->kalman.pMin[1] = static_cast<float>(a.kalmanPMinHigh[src]) / 10000.0f;
  u->kalman.fMin[0] = static_cast<float>(a.kalmanMuMinLow[src]) / 100.0f;
  u->kalman.fMin[1] = static_cast<float>(a.kalmanMuMinHigh[src]) / 100.0f;
}

// Partition tables of every microphone's units, and their places in the
// microphone's pools.
void BuildUnits(AudioVqeVoiceAecState* s) {
  const AudioVqeVoiceAecParam& a = s->param;
  const uint32_t spec = s->geo.n + 2;
  const uint32_t bins = s->geo.k + 2;
  // Converts hertz to a bin index at 16 kHz, rounding down: 900 Hz gives bin 28 with 512 points
  // and bin 57 with 1024. The 8000 Hz limit in Validate keeps the index at or below half the FFT
  // size.
  const uint32_t crossover = static_cast<uint32_t>(a.crossoverHz * s->geo.n / 16000u);
  s->unitsPerMic = (a.jointMode == 1 || a.unitCount == 1) ? 1 : 2;
  for (int i = 0; i < s->micCap; ++i) {
    int32_t nlmsUsed = 0;
    int32_t kalmanUsed = 0;
    for (int u = 0; u < kAecUnitsPerMic; ++u) {
      AecUnit& unit = s->units[i][u];
      AecNlmsFilter& f = unit.nlms;
      AecKalmanFilter& k = unit.kalman;
      f.partitions = 0;
      k.partitions = 0;
      // Units beyond unitsPerMic keep zero partitions and so take no space in the pools.
      if (u < s->unitsPerMic) {
        if (a.jointMode == 1) {
          for (int r = 0; r < s->refNum; ++r) {
            AddPartitions(f.ref, f.offset, &f.partitions, r, a.jointPartitions);
            AddPartitions(k.ref, k.offset, &k.partitions, r, a.jointPartitions);
          }
        } else if (s->unitsPerMic == 1) {
          // With a single unit, both partition groups of the record are joined in it, each with
          // offsets that start again at 0.
          for (int g = 0; g < 2; ++g) {
            AddPartitions(f.ref, f.offset, &f.partitions, a.nlmsRefIndex[g], a.nlmsPartitions[g]);
            AddPartitions(k.ref, k.offset, &k.partitions, a.kalmanRefIndex[g], a.kalmanPartitions[g]);
          }
        } else {
          AddPartitions(f.ref, f.offset, &f.partitions, a.nlmsRefIndex[u], a.nlmsPartitions[u]);
          AddPartitions(k.ref, k.offset, &k.partitions, a.kalmanRefIndex[u], a.kalmanPartitions[u]);
        }
      }
      // A partition on a reference the layout lacks, or beyond the pool,
      // is a layout fault rather than a read outside the block.
      for (int32_t p = 0; p < f.partitions; ++p) {
        if (f.ref[p] >= s->refCap) ++s->layoutErrors;
      }
      for (int32_t p = 0; p < k.partitions; ++p) {
        if (k.ref[p] >= s->refCap) ++s->layoutErrors;
      }
      // The pools hold kAecMaxPartitions per microphone, shared by its units. A unit that would
      // overrun them loses its partitions, and the layout error stops later frames.
      if (nlmsUsed + f.partitions > kAecMaxPartitions || kalmanUsed + k.partitions > kAecMaxPartitions) {
        ++s->layoutErrors;
        f.partitions = 0;
        k.partitions = 0;
      }
      // Units lie one behind the other in the pool. If unit 0 has six Kalman partitions at 512
      // points, unit 1's weights start at float 6 * 514 = 3084 and its p at 6 * 258 = 1548. A pool
      // that could not be carved is null and must not be offset.
      if (s->nlmsPool[i] != nullptr) f.weights = s->nlmsPool[i] + nlmsUsed * spec;
      if (s->kalmanPool[i] != nullptr) k.weights = s->kalmanPool[i] + kalmanUsed * spec;
      if (s->pPool[i] != nullptr) k.p = s->pPool[i] + kalmanUsed * bins;
      if (s->psiPool[i] != nullptr) k.psi = s->psiPool[i] + kalmanUsed * bins;
      nlmsUsed += f.partitions;
      kalmanUsed += k.partitions;
      k.crossoverBin = crossover;
      // A single unit, joint or not, takes its bounds, scale and mode from entry 0 of the record;
      // entry 1 is used only when two units run.
      SetBounds(s, &unit, a.jointMode == 1 || s->unitsPerMic == 1 ? 0 : u);
    }
  }
  // The auxiliary unit has arrays of its own, always listens to reference 0 and uses fixed bounds,
  // so apart from the crossover bin the record does not affect it.
  AecUnit& aux = s->aux;
  aux.nlms.partitions = 0;
  aux.kalman.partitions = 0;
  AddPartitions(aux.nlms.ref, aux.nlms.offset, &aux.nlms.partitions, 0, kAuxPartitions);
  AddPartitions(aux.kalman.ref, aux.kalman.offset, &aux.kalman.partitions, 0, kAuxPartitions);
  aux.mode = 0;
  aux.scale = 1.0f;
  aux.kalman.pMin[0] = aux.kalman.pMin[1] = 0.3f;
  aux.kalman.fMin[0] = aux.kalman.fMin[1] = 0.2f;
  aux.kalman.crossoverBin = crossover;
}

// The order matters: the record and the counts must be in place before BuildUnits reads them, and
// the units must be built before the Kalman reset that follows.
void ApplyRecord(AudioVqeVoiceAecState* s, const AudioVqeVoiceParam* vqe,
                 const AudioVqeVoiceAecParam* a) {
  s->param = *a;
  // Arrays exist only for the counts given at initialisation, so larger requests are cut to those
  // capacities. Outputs are also limited to the microphones in use, which the frame code relies on
  // when it pairs them by index.
  s->micNum = std::min<int32_t>(vqe->aecChNum, s->micCap);
  s->refNum = std::min<int32_t>(vqe->procRefNum, s->refCap);
  s->outNum = std::min<int32_t>(vqe->outChNum, s->micNum);
  BuildUnits(s);
  // Whole blocks, rounded down: with 10 ms blocks, an initial delay of 45 ms becomes 4.
  s->bulkDelay = static_cast<int32_t>(a->initDelayMs / s->geo.blockMs);
  AecDelaySettings(s);
  AecResetKalman(s);
  AecPostSetParam(s);
}

bool GuardsIntact(const AudioVqeVoiceAecState* s) {
  const uint32_t words[] = {s->guard0, s->guard1, s->guard2, s->guard3, s->guard4,
                            s->guard5, s->guard6, s->guard7, s->guard8};
  // The words inside the struct are checked first, because the loop after this one follows
  // pointers stored in that same struct.
  for (uint32_t w : words) {
    if (w != kAecGuard32) return false;
  }
  for (int32_t i = 0; i < s->arrayGuards; ++i) {
    if (*s->arrayGuard[i] != kAecGuard64) return false;
  }
  return true;
}

void SetGuards(AudioVqeVoiceAecState* s) {
  uint32_t* words[] = {&s->guard0, &s->guard1, &s->guard2, &s->guard3, &s->guard4,
                       &s->guard5, &s->guard6, &s->guard7, &s->guard8};
  for (uint32_t* w : words) *w = kAecGuard32;
}

void NotifyHeadset(AudioVqeVoiceAecState* s, int32_t state) {
  // Reports changes only, so calling it on every frame with the same state sends nothing.
  if (s->headsetState == state) return;
  s->headsetState = state;
  int16_t value = static_cast<int16_t>(state);
  AudioVqeVoiceNotify(OXE_VQE_NOTIFY_HEADSET, &value);
}

// Status words of the frame: the echo-present flag in the output table and
// the suppressor's states in the frame information.
void WriteStatus(AudioVqeVoiceAecState* s, AudioVqeVoiceAecOutTable* out,
                 AudioVqeVoiceFrameInfo* info) {
  const AecPostState& p = s->post;
  out->echoPresent = (p.lx > 40.0f || p.cMax > 0.7f) ? 1 : 0;
  info->aecStatus[0] = static_cast<int16_t>(s->param.initDelayMs);
  info->aecStatus[1] = p.echoPathChange;
  info->aecStatus[2] = p.echoFlagF;
  // The hold counters are wider than the status words; they are capped at 32767 because a plain
  // cast could turn a long hold negative.
  info->aecStatus[3] = static_cast<int16_t>(std::min(p.longHoldA, 32767));
  info->aecStatus[4] = static_cast<int16_t>(std::min(p.longHoldB, 32767));
  info->aecStatus[5] = p.tailLevel;
  info->aecStatus[6] = static_cast<int16_t>(s->headsetState);
  info->aecGainLevel = static_cast<int32_t>(std::lround(p.level));
}

// Per-bin arrays of the residual echo suppressor.
void CarvePost(Carver* c, const AecGeometry& g, AecPostArrays* a) {
  const size_t bins = g.k + 2, spec = g.n + 2;
  struct Item {
    float** at;
    size_t floats;
  } items[] = {{&a->sxx, bins},     {&a->sdd, bins},     {&a->see, bins},     {&a->see2, bins},
               {&a->syy, bins},     {&a->sxd, spec},     {&a->sey, spec},     {&a->sed, spec},
               {&a->cxd, bins},     {&a->cey, bins},     {&a->ced, bins},     {&a->wres, bins},
               {&a->nS, bins},      {&a->nSPrev, bins},  {&a->nMin, bins},    {&a->nP, bins},
               {&a->nLambda, bins}, {&a->gSxx, bins},    {&a->gSdd, bins},    {&a->gSee, bins},
               {&a->gXd, spec},     {&a->gXe, spec},     {&a->lambdaE, bins}, {&a->release, bins},
               {&a->pathGain, bins}, {&a->ratio, bins},  {&a->lambdaSm, bins}, {&a->xi, bins},
               {&a->cs1, g.k / 2 + 2}, {&a->cs2, g.n / 2 + 2}, {&a->gain, bins}, {&a->overlap, g.w},
               {&a->echo, spec}};
  for (const Item& it : items) *it.at = c->Take(it.floats);
}

}  // namespace

int32_t AudioVqeVoiceAecGetSize(const AudioVqeVoiceParam* param, uint32_t* stateBytes,
                                uint32_t* scratchBytes, uint32_t side) {
  if (side > 1) return -91;
  if (param == nullptr) return -92;
  if (!VqeAligned(param, 8)) return -93;
  if (stateBytes == nullptr) return -94;
  if (scratchBytes == nullptr) return -95;
  if (side == kAudioVqeVoiceAecSideDown) {
    *stateBytes = 0;
    *scratchBytes = 0;
    return 0;
  }
  // The products are formed in 64 bits and narrowed only when stored.
  const uint64_t m = param->micNum;
  const uint64_t r = param->refNum;
  // Answered for an FFT size other than 512 or 1024. Initialisation still gets a block large
  // enough for the struct and can record the layout error in it.
  uint64_t bytes = 209960;
  if (param->upFftSize == 1024) {
    bytes = m * 755648 + r * 570816 + 387552;
  } else if (param->upFftSize == 512) {
    // The share of one reference is 480 + 129 * 514 + 129 * 258 = 100068 floats, or 400272 bytes.
    // It assumes the longer history, since the scenario is not known here; scenario 3 simply uses
    // less.
    bytes = m * 378816 + r * 400272 + 298848;
  }
  *stateBytes = static_cast<uint32_t>(bytes + 800);
  *scratchBytes = kAudioVqeVoiceAecScratchBytes;
  return 0;
}

// Returns 0 even when the layout failed. Such a fault shows only in layoutErrors, for which
// AudioVqeVoiceAecApply answers -28 on each frame until a later initialisation clears the count.
int32_t AudioVqeVoiceAecInit(void* state, const AudioVqeVoiceParam* param, uint32_t side) {
  if (side == kAudioVqeVoiceAecSideDown) return 0;
  if (side > 1) return -96;
  if (param == nullptr) return -97;
  if (!VqeAligned(param, 8)) return -98;
  if (state == nullptr) return -2;
  if (!VqeAligned(state, 8)) return -3;
  // These limits also bound the per-reference and per-microphone pointer arrays that the carving
  // loops fill.
  if (param->refNum > kAudioVqeVoiceMaxRefs) return -7;
  if (param->micNum == 0 || param->micNum > kAudioVqeVoiceMaxMics) return -8;
  if (param->outChNum > param->micNum) return -9;
  uint32_t bytes = 0;
  uint32_t scratch = 0;
  // The result can be ignored: side, pointers and alignment, the only things the query refuses,
  // have been checked by now.
  AudioVqeVoiceAecGetSize(param, &bytes, &scratch, kAudioVqeVoiceAecSideUp);

  auto* s = static_cast<AudioVqeVoiceAecState*>(state);
  const int32_t scenario = s->scenarioType;  // kept across a flush's re-initialisation
  std::memset(s, 0, sizeof(*s));
  s->scenarioType = scenario;
  s->initScenario = scenario;
  // Has to follow the memset, which clears these words along with the rest of the struct.
  SetGuards(s);
  s->micCap = param->micNum;
  s->refCap = param->refNum;
  if (!GeometryFor(param->upFftSize, scenario, &s->geo)) {
    // No geometry for this FFT size: every frame is refused.
    s->geo = AecGeometry{512, 256, 480, 160, 129, 10};
    ++s->layoutErrors;
  }
  const AecGeometry& g = s->geo;
  // A re-initialisation in place (a flush) starts from a silent history,
  // zero weights and cleared trackers, like a fresh block.
  std::memset(static_cast<uint8_t*>(state) + sizeof(*s), 0, bytes - sizeof(*s));
  // Carving starts after the clear because TakeBytes writes guard words into this area. The arrays
  // share the size computed by AudioVqeVoiceAecGetSize, so enlarging one means raising the figures
  // there.
  Carver c{static_cast<uint8_t*>(state) + sizeof(*s), static_cast<uint8_t*>(state) + bytes, s};
  const uint32_t fftBytes = AudioVqeVoiceFftMemSize(g.n);
  void* fftMem = c.TakeBytes(fftBytes);
  if (fftMem == nullptr || AudioVqeVoiceFftInit(g.n, &s->fft, fftMem, fftBytes) != 0) {
    ++s->layoutErrors;
  }
  for (int r = 0; r < s->refCap; ++r) {
    s->anaBuf[r] = c.Take(g.w);
    s->specHist[r] = c.Take(size_t{g.l} * (g.n + 2));
    s->powHist[r] = c.Take(size_t{g.l} * (g.k + 2));
  }
  for (int i = 0; i < s->micCap; ++i) {
    // Pools get their full size whatever the record asks for, and each unit gets its own arrays
    // even if it stays idle. A later parameter change can then divide them anew without carving
    // again.
    s->nlmsPool[i] = c.Take(size_t{kAecMaxPartitions} * (g.n + 2));
    s->kalmanPool[i] = c.Take(size_t{kAecMaxPartitions} * (g.n + 2));
    s->pPool[i] = c.Take(size_t{kAecMaxPartitions} * (g.k + 2));
    s->psiPool[i] = c.Take(size_t{kAecMaxPartitions} * (g.k + 2));
    for (AecUnit& u : s->units[i]) {
      u.nlms.fastPower = c.Take(g.k + 2);
      u.nlms.slowPower = c.Take(g.k + 2);
      u.kalman.phi = c.Take(g.k + 2);
      u.kalman.f = c.Take(g.k + 2);
    }
  }
  AecUnit& aux = s->aux;
  aux.nlms.weights = c.Take(size_t{kAuxPartitions} * (g.n + 2));
  aux.kalman.weights = c.Take(size_t{kAuxPartitions} * (g.n + 2));
  aux.kalman.p = c.Take(size_t{kAuxPartitions} * (g.k + 2));
  aux.kalman.psi = c.Take(size_t{kAuxPartitions} * (g.k + 2));
  aux.nlms.fastPower = c.Take(g.k + 2);
  aux.nlms.slowPower = c.Take(g.k + 2);
  aux.kalman.phi = c.Take(g.k + 2);
  aux.kalman.f = c.Take(g.k + 2);
  CarvePost(&c, g, &s->pa);
  const uint32_t fftKBytes = AudioVqeVoiceFftMemSize(g.k);
  void* fftKMem = c.TakeBytes(fftKBytes);
  if (fftKMem == nullptr || AudioVqeVoiceFftInit(g.k, &s->fftK, fftKMem, fftKBytes) != 0) {
    ++s->layoutErrors;
  }
  const AudioVqeVoiceAecParam builtIn = BuiltIn();
  // Comes after all carving, since BuildUnits turns the pool pointers into the units' weight
  // pointers.
  ApplyRecord(s, param, &builtIn);
  AecPostReset(s);
  AecClearWeights(s);
  // Written last: the parameter, input and frame calls look for this mark before they use the
  // block.
  s->magic = kAecMagic;
  return 0;
}

int32_t AudioVqeVoiceAecSetParam(void* state, const AudioVqeVoiceParam* param,
                                 const AudioVqeVoiceAecParam* aec, uint32_t side) {
  if (side > 1) return -74;
  if (side == kAudioVqeVoiceAecSideDown) return 0;
  if (state == nullptr) return -70;
  if (!VqeAligned(state, 8)) return -72;
  if (param == nullptr) return -75;
  if (!VqeAligned(param, 8)) return -76;
  if (aec == nullptr) return -71;
  if (!VqeAligned(aec, 8)) return -73;
  // With the canceller switched off the record is neither checked nor stored, and the call still
  // succeeds.
  if (param->aecSwitch == 0) return 0;
  auto* s = static_cast<AudioVqeVoiceAecState*>(state);
  if (s->magic != kAecMagic) return -81;
  // The same limit that ApplyRecord puts on refNum, so the indexes are checked against the count
  // that will really be in use.
  const int32_t refs = std::min<int32_t>(param->procRefNum, s->refCap);
  const int32_t code = Validate(aec, refs);
  if (code != 0) return code;
  ApplyRecord(s, param, aec);
  return 0;
}

void AudioVqeVoiceAecSetFrameInputs(void* state, const AudioVqeVoiceAecFrameInputs* inputs) {
  auto* s = static_cast<AudioVqeVoiceAecState*>(state);
  if (s == nullptr || inputs == nullptr || s->magic != kAecMagic) return;
  // Only stored here. The history length depends on the scenario and is chosen at initialisation,
  // so a change affects the layout only after the next one.
  s->scenarioType = inputs->scenarioType;
  s->musicMode = inputs->musicMode;
  s->zeroCrossingRate = inputs->zeroCrossingRate;
  // Raises the headset state to 1 but never lowers a state of 2 or more.
  if (inputs->route == 1 && inputs->scenarioType != 3 && s->headsetState < 2) NotifyHeadset(s, 1);
}

// All refusals come before the frame counter moves, so a refused frame changes neither the state
// nor the outputs. The call then aligns references and delay, runs the filters, synthesises the
// time output from the first microphone, and suppresses or only measures the residual echo.
int32_t AudioVqeVoiceAecApply(void* state, void*, const AudioVqeVoiceAecIo* io,
                              AudioVqeVoiceFrameInfo* info, void* scratch) {
  if (state == nullptr) return -10;
  if (!VqeAligned(state, 8)) return -11;
  if (io == nullptr) return -19;
  if (io->mic == nullptr) return -20;
  if (io->ref == nullptr) return -21;
  if (io->out == nullptr) return -22;
  if (io->out->timeOut == nullptr) return -23;
  if (info == nullptr) return -24;
  if (!VqeAligned(info, 8)) return -25;
  if (scratch == nullptr) return -26;
  if (!VqeAligned(scratch, 8)) return -27;
  auto* s = static_cast<AudioVqeVoiceAecState*>(state);
  if (s->magic != kAecMagic) return -81;
  // Checked before the array pointers are used, so an overrun from an earlier step stops the
  // canceller with -18 instead of spreading.
  if (!GuardsIntact(s)) return -18;
  if (s->layoutErrors != 0) return -28;

  const AudioVqeVoiceAecMicTable* mic = io->mic;
  const AudioVqeVoiceAecRefTable* ref = io->ref;
  AudioVqeVoiceAecOutTable* out = io->out;
  const bool three = mic->threeBand != 0;
  // Band 0 is always required; bands 1 and 2 are looked at only for three-band input, so callers
  // may leave them null otherwise.
  for (int i = 0; i < s->micNum; ++i) {
    for (int b = 0; b < (three ? 3 : 1); ++b) {
      if (mic->band[i][b] == nullptr) return -12;
    }
  }
  // Without a reference there is nothing to cancel against and no history.
  if (s->refNum == 0) return -14;
  for (int r = 0; r < s->refNum; ++r) {
    for (int b = 0; b < (three ? 3 : 1); ++b) {
      if (ref->time[r][b] == nullptr) return -14;
    }
    if (ref->spec[r] == nullptr) return -14;
  }
  for (int o = 0; o < s->outNum; ++o) {
    if (out->post[o] == nullptr || out->prio[o] == nullptr) return -16;
    if (three && (out->upper[o][0] == nullptr || out->upper[o][1] == nullptr)) return -16;
  }

  s->frameCounter = s->frameCounter >= kFrameCounterWrap ? kFrameCounterRestart : s->frameCounter + 1;
  const AecGeometry& g = s->geo;
  // Rounds a spectrum of n + 2 floats up to a multiple of four: 514 becomes 516 and 1026 becomes
  // 1028. Every row then begins on a 16-byte boundary, as base does.
  const uint32_t stride = (g.n + 2 + 3) & ~3u;
  float* base = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch) + 15) & ~uintptr_t{15});
  float* work = base;
  float* extra = work + stride;  // prio / post of microphones without an output entry
  // Sized for the maximum number of microphones, so the later scratch areas stay in place whatever
  // the current counts are.
  const uint32_t extraFloats = 2 * kAudioVqeVoiceMaxMics * stride;
  float* filterScratch = extra + extraFloats;
  void* fftScratch = filterScratch + AecFilterScratchFloats(g.n);
  std::memset(work, 0, stride * sizeof(float));
  // Only the outputs of microphones without an output entry are read back
  // from the spare area; the suppressor writes its own scratch before use.
  const int32_t spare = std::max(s->micNum - s->outNum, 0);
  // Microphone i owns rows 2i and 2i + 1. With two microphones and one output, rows 2 and 3 are
  // cleared.
  std::memset(extra + 2 * static_cast<uint32_t>(s->outNum) * stride, 0,
              2 * static_cast<uint32_t>(spare) * stride * sizeof(float));
  AecFilterScratch fs;
  AecFilterScratchBind(&fs, filterScratch, g.n);

  const float* times[kAudioVqeVoiceMaxRefs];
  for (int r = 0; r < s->refNum; ++r) times[r] = ref->time[r][0];
  AecAnalyseReferences(s, times, ref->spec, work, fftScratch);
  // Runs before the filters, so when the estimator answers true they already start this frame from
  // cleared weights. The delay sent is a number of blocks, not milliseconds.
  if (AecEstimateDelay(s, mic->band[0][0])) {
    int16_t value = static_cast<int16_t>(s->bulkDelay);
    AudioVqeVoiceNotify(OXE_VQE_NOTIFY_AEC_DELAY, &value);
    AecClearWeights(s);
  }
  info->stageMarker = kAudioVqeVoiceAecMarkDelay;
  AecStoreHistory(s, ref->spec, mic->band[0][0]);

  const float* mics[kAudioVqeVoiceMaxMics];
  float* prio[kAudioVqeVoiceMaxMics];
  float* post[kAudioVqeVoiceMaxMics];
  for (int i = 0; i < s->micNum; ++i) {
    mics[i] = mic->band[i][0];
    // A microphone without an output is still filtered, but its two results go to its spare rows.
    const bool has = i < s->outNum;
    prio[i] = has ? out->prio[i] : extra + (2 * i) * stride;
    post[i] = has ? out->post[i] : extra + (2 * i + 1) * stride;
  }
  AecRunFilters(s, mics, prio, post, &fs);
  AecSynthesise(s, prio[0], out->timeOut, work, fftScratch);

  // The suppressor's scratch reuses the area of the microphones without an
  // output entry, which nothing reads after the filters.
  if (s->param.postFilterMode == 1) {
    const AecPostIo pio{mics[0], post[0], fs.mic0Echo, fs.postPower, post, s->outNum, info};
    AecPostFilter(s, pio, extra, fftScratch);
  } else {
    AecPostStatistics(s, mics[0], extra);
  }
  WriteStatus(s, out, info);
  AecShiftReferences(s);
  for (int o = 0; o < s->outNum; ++o) {
    // Clears the real and imaginary parts of the last bin, floats 512 and 513 at 512 points. This
    // comes before the upper bands, which take their gain from this spectrum.
    out->post[o][2 * g.k] = 0.0f;
    out->post[o][2 * g.k + 1] = 0.0f;
    // Bands 1 and 2 are not filtered: they follow band 0's suppression.
    if (three) {
      AecUpperBands(s, mic->band[o][0], out->post[o], mic->band[o][1], mic->band[o][2],
                    out->upper[o][0], out->upper[o][1]);
    }
  }
  out->reserved16 = 0;
  out->reserved32 = 0;
  return 0;
}

// Mirrors the scratch layout of AudioVqeVoiceAecApply: 16 bytes for alignment, one work row, two
// rows per possible microphone, the filter scratch and the FFT scratch. A change to either must be
// made in both. At 512 points a row is 516 floats, or 2064 bytes.
uint32_t AudioVqeVoiceAecScratchNeed(uint32_t fftSize) {
  const uint32_t stride = (fftSize + 2 + 3) & ~3u;
  return 16 + (1 + 2 * kAudioVqeVoiceMaxMics) * stride * 4 + AecFilterScratchFloats(fftSize) * 4 +
         AudioVqeVoiceFftScratchSize(fftSize);
}

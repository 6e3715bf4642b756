// Core initialisation and parameter application: record checks, size
// queries, layout of the up and down cores, module set-up and the
// application of a record's settings and switches.
#include <algorithm>
#include <cstring>

#include "support/securec/securec.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/api/audio_vqe_voice_layout.h"
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

using SizeHook = int32_t (*)(const AudioVqeVoiceParam*, uint32_t, uint32_t*, uint32_t*);
using InitHook = int32_t (*)(void*, uint32_t, const AudioVqeVoiceParam*, uint32_t);
using SetParamHook = int32_t (*)(void*, const AudioVqeVoiceParam*, uint32_t);

// A module's three entry points, in order of use: size runs before any memory exists, init gets
// the carved object and its byte count, setParam runs on the finished object. The band buffers'
// entry is all null, so a loop over every module has to treat that index apart.
struct ModuleHooks {
  SizeHook size;
  InitHook init;
  SetParamHook setParam;
};

// Pastes Name into the three stage function names. The table is positional, so an entry must stand
// at its module's enum index.
#define HOOKS(Name) \
  {AudioVqeVoice##Name##StageSize, AudioVqeVoice##Name##StageInit, AudioVqeVoice##Name##StageSetParam}
// Indexed by AudioVqeVoiceModule; the band buffers belong to the core itself.
const ModuleHooks kHooks[kAudioVqeVoiceModCount] = {
    HOOKS(Aec),  HOOKS(Howling), {nullptr, nullptr, nullptr}, HOOKS(Ainr), HOOKS(Music),
    HOOKS(Pmwf), HOOKS(Guard),   HOOKS(Olc),                  HOOKS(Drc),  HOOKS(Eq),
    HOOKS(Limiter)};
#undef HOOKS

// Down core modules in carving order.
constexpr AudioVqeVoiceModule kDownModules[] = {kAudioVqeVoiceModAinr, kAudioVqeVoiceModPmwf,
                                                kAudioVqeVoiceModOlc,  kAudioVqeVoiceModDrc,
                                                kAudioVqeVoiceModEq,   kAudioVqeVoiceModLimiter};

// Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
constexpr uint32_t Align8(uint64_t v) { return static_cast<uint32_t>((v + 7) & ~uint64_t{7}); }

// Entry `index` of a remap word, lowest four bits first: 0x3210 at index 2 gives 2. From index 8
// on the answer is 15, which both remap checks refuse, so a remap cannot be switched on for more
// than eight processed channels.
uint32_t Nibble(uint32_t word, uint32_t index) {
  // The remap words hold eight entries; later channels have none.
  return index < 8 ? (word >> (4 * index)) & 0xFu : 0xFu;
}

// Offsets count from the aligned state start, not from the caller's block. The size query and the
// initialisation both take them from ComputeUpLayout, so the size promised and the memory used
// agree.
struct UpLayout {
  AudioVqeVoiceFrameConstants fc;
  uint32_t fftSize;
  uint32_t synChannels;
  uint32_t anaOff, synOff, fftOff, fftBytes;
  uint32_t moduleOff[kAudioVqeVoiceModCount];
  // Zero marks a module that asked for no memory; its pointer in the state becomes null.
  uint32_t moduleBytes[kAudioVqeVoiceModCount];
  uint32_t endGuardOff;
  uint32_t total;  // from the aligned state start, end guard included
  // Bytes, margin included.
  uint32_t scratchNeed;
};

// The down core has no synthesis area here and a fixed scratch size, so neither is recorded.
// Entries of modules outside kDownModules stay zero.
struct DownLayout {
  AudioVqeVoiceFrameConstants fc;
  uint32_t fftSize;
  uint32_t anaOff, fftOff, fftBytes;
  uint32_t moduleOff[kAudioVqeVoiceModCount];
  uint32_t moduleBytes[kAudioVqeVoiceModCount];
  uint32_t endGuardOff;
  uint32_t total;
};

// Sizes and offsets of an up core for a checked record.
int32_t ComputeUpLayout(const AudioVqeVoiceParam* p, UpLayout* l) {
  std::memset(l, 0, sizeof(*l));
  l->fftSize = p->upFftSize;
  // The result can be ignored: the record check has already limited the FFT size and rate to the
  // supported values.
  AudioVqeVoiceFrameConstantsFor(p->upFftSize, p->upSampleRate, &l->fc);
  const uint32_t w = l->fc.window;
  const uint32_t mics = p->micNum;
  l->synChannels = std::min<uint32_t>(mics, kAudioVqeVoiceMaxOutputs);
  uint64_t off = Align8(sizeof(AudioVqeVoiceState));
  l->anaOff = static_cast<uint32_t>(off);
  // Three bands are reserved per microphone even at 16 kHz, where only one is in use. The extra 8
  // bytes hold the guard that closes the area: two microphones with a window of 1024 take 24,576 +
  // 8 bytes.
  off += Align8(uint64_t{mics} * 3 * w * 4) + 8;
  l->synOff = static_cast<uint32_t>(off);
  off += Align8(uint64_t{l->synChannels} * 3 * w * 4) + 8;
  l->fftOff = static_cast<uint32_t>(off);
  l->fftBytes = Align8(AudioVqeVoiceFftMemSize(l->fftSize));
  off += l->fftBytes + 8;
  uint32_t stageScratch = 0;
  for (int m = 0; m < kAudioVqeVoiceModCount; ++m) {
    uint32_t bytes = 0;
    uint32_t scratch = 0;
    if (m == kAudioVqeVoiceModBandBuffers) {
      // One frame of 16-bit samples per microphone and reference, then a guard. With 4
      // microphones, 2 references and 768 samples a frame this is 9,216 + 8 = 9,224 bytes.
      bytes = Align8(uint64_t{mics + p->refNum} * l->fc.frameLen * 2) + 8;
    } else {
      const int32_t code = kHooks[m].size(p, kAudioVqeVoiceSideUp, &bytes, &scratch);
      // Only the music module's size code is moved by its base, so -3 becomes -903; the other
      // modules' codes pass unchanged.
      if (code != 0) return m == kAudioVqeVoiceModMusic ? code - kAudioVqeVoiceMusicBase : code;
      // Keeps the next module's start on 8 bytes; a size of zero stays zero.
      bytes = Align8(bytes);
    }
    l->moduleOff[m] = static_cast<uint32_t>(off);
    l->moduleBytes[m] = bytes;
    off += bytes;
    // The largest need counts, not the sum, because the stages take turns in one scratch area.
    stageScratch = std::max(stageScratch, scratch);
  }
  l->endGuardOff = static_cast<uint32_t>(off);
  off += 8;
  // The sum is kept in 64 bits so that it cannot wrap before this test. The limit also leaves room
  // for the 8 bytes of slack the size query adds in 32 bits.
  if (off > 0xFFFF0000u) return -14;
  l->total = static_cast<uint32_t>(off);
  // The pipeline's own share follows the processed channel counts, while the state above is sized
  // by the full microphone and reference counts.
  const uint32_t own = AudioVqeVoiceFrameScratchBytes(
      p->procMicNum, p->aecChNum, p->procRefNum, p->outChNum, l->fc.bands, l->fc.frameLen,
      l->fftSize);
  // If both shares come to 500,000 bytes, the minimum applies and the answer is 1,024,000 + 8,192
  // = 1,032,192.
  l->scratchNeed = std::max<uint32_t>(kAudioVqeVoiceMinScratch, own + stageScratch) +
                   kAudioVqeVoiceScratchMargin;
  return 0;
}

// The down core's counterpart of ComputeUpLayout: state, analysis lines of one channel, FFT
// memory, modules, end guard. It also needs a checked record.
int32_t ComputeDownLayout(const AudioVqeVoiceParam* p, DownLayout* l) {
  std::memset(l, 0, sizeof(*l));
  l->fftSize = p->downFftSize;
  AudioVqeVoiceFrameConstantsFor(p->downFftSize, p->downSampleRate, &l->fc);
  uint64_t off = Align8(sizeof(AudioVqeVoiceDownState));
  l->anaOff = static_cast<uint32_t>(off);
  off += Align8(uint64_t{3} * l->fc.window * 4) + 8;
  l->fftOff = static_cast<uint32_t>(off);
  l->fftBytes = Align8(AudioVqeVoiceFftMemSize(l->fftSize));
  off += l->fftBytes + 8;
  // Walks only the down core's modules, so the null hooks of the band buffers are never called.
  for (AudioVqeVoiceModule m : kDownModules) {
    uint32_t bytes = 0;
    uint32_t scratch = 0;
    const int32_t code = kHooks[m].size(p, kAudioVqeVoiceSideDown, &bytes, &scratch);
    if (code != 0) return code;
    l->moduleOff[m] = static_cast<uint32_t>(off);
    l->moduleBytes[m] = Align8(bytes);
    off += l->moduleBytes[m];
  }
  l->endGuardOff = static_cast<uint32_t>(off);
  off += 8;
  if (off > 0xFFFF0000u) return -14;
  l->total = static_cast<uint32_t>(off);
  return 0;
}

// Starting values for the caller's record, which is cleared in full first. The rate starts at
// 16000 whatever the core's rate, and the FFT size is the one the caller passes.
void ResetFrameInfo(AudioVqeVoiceFrameInfo* info, uint32_t fftSize) {
  std::memset(info, 0, sizeof(*info));
  info->first = 64;
  info->fftSize = fftSize;
  info->sampleRate = 16000;
  info->micHealth = 1;
  // The first of each band's two PMWF results starts at 1, the second stays 0.
  info->results[0] = 1.0f;
  info->results[2] = 1.0f;
  info->results[4] = 1.0f;
  info->results[6] = 999.0f;
  info->results[7] = 999.0f;
}

// Whether the record holds what the step needs.
bool StepRuns(const AudioVqeVoiceModuleStep& s, const AudioVqeVoiceParam* p) {
  switch (s.needs) {
    case AudioVqeVoiceStepNeeds::kAinrBlock:
      // Without a model block the step is skipped, not failed, so a record can be applied before
      // the model arrives.
      return p->ainrBlock != nullptr;
    case AudioVqeVoiceStepNeeds::kHowlingBlocks:
      // One block alone is not enough; both must be present.
      return p->howlingBlock[0] != nullptr && p->howlingBlock[1] != nullptr;
    case AudioVqeVoiceStepNeeds::kAlways:
      break;
  }
  return true;
}

// Runs a settings sequence on the modules of a core's state.
template <int N>
int32_t ApplySettings(const AudioVqeVoiceModuleStep (&steps)[N], void* const* module,
                      const AudioVqeVoiceParam* p, uint32_t side) {
  // Steps run in table order and stop at the first failure. Modules before the failing one then
  // already hold the new settings; nothing is rolled back.
  for (const AudioVqeVoiceModuleStep& s : steps) {
    // A module without an object (switched off when the core was sized) has
    // nowhere to keep settings; it is skipped rather than written past.
    if (!StepRuns(s, p) || module[s.module] == nullptr) continue;
    const int32_t code = kHooks[s.module].setParam(module[s.module], p, side);
    // Subtracting the base tells the caller which stage failed: -3 from the output level control
    // (base 350) becomes -353. The howling module's base is 0, so its codes pass unchanged.
    if (code != 0) return code - s.base;
  }
  return 0;
}

// Runs a set-up sequence on the modules of a core's state.
template <int N>
int32_t InitModules(const AudioVqeVoiceModuleStep (&steps)[N], void* const* module,
                    const uint32_t* moduleBytes, const AudioVqeVoiceParam* p, uint32_t side) {
  // The steps' `needs` field is not consulted here; the set-up tables mark every step kAlways, so
  // a module with memory is set up even before its model block exists.
  for (const AudioVqeVoiceModuleStep& s : steps) {
    if (module[s.module] == nullptr) continue;
    // The module gets the byte count carved for it, so it can compare that with what it needs.
    const int32_t code = kHooks[s.module].init(module[s.module], moduleBytes[s.module], p, side);
    if (code != 0) return code - s.base;
  }
  return 0;
}

// Applies a checked record: guards, module settings, switches, then the copy. If a module fails,
// the switches and the kept record remain the old ones. Both the initialisation and
// AudioVqeVoiceSetParam end here.
int32_t ApplyUpRecord(AudioVqeVoiceState* st, void* core, const AudioVqeVoiceParam* p) {
  // Tested before anything is written, which is why the initialisation has to set all guards
  // before it calls this.
  if (!AudioVqeVoiceGuardsIntact(st)) return -24;
  const int32_t code = ApplySettings(kAudioVqeVoiceUpSettings, st->module, p, kAudioVqeVoiceSideUp);
  if (code != 0) return code;
  // Its code can be dropped, since the callers have already tested the core pointer and the
  // record's address and alignment.
  AudioVqeVoiceSetSwitch(core, p);
  // A shallow copy: the pointers to the model blocks are copied, the blocks are not.
  std::memcpy(&st->param, p, sizeof(*p));
  return 0;
}

// Same order as ApplyUpRecord, with the down core's table, switches and guard code.
int32_t ApplyDownRecord(AudioVqeVoiceDownState* st, void* core, const AudioVqeVoiceParam* p) {
  if (!AudioVqeVoiceDownGuardsIntact(st)) return -144;
  const int32_t code =
      ApplySettings(kAudioVqeVoiceDownSettings, st->module, p, kAudioVqeVoiceSideDown);
  if (code != 0) return code;
  AudioVqeVoiceDownSetSwitch(core, p);
  std::memcpy(&st->param, p, sizeof(*p));
  return 0;
}

// A record applied to an initialised up core must fit the layout it was
// built with.
bool FitsUpLayout(const AudioVqeVoiceState* st, const AudioVqeVoiceParam* p) {
  // Rate and FFT size set the buffer lengths and must match exactly; channel counts may shrink but
  // not grow. A core built for 4 microphones takes a record with 2 and later one with 4 again,
  // because st->micNum keeps the original count, but it refuses 5.
  return p->upSampleRate == st->sampleRate && p->upFftSize == st->fftSize &&
         p->micNum <= st->micNum && p->refNum <= st->refNum;
}

}  // namespace

// The AI noise reduction reports with its own base wherever it runs: its
// settings failing in the up core must not read as a PMWF failure.
const AudioVqeVoiceModuleStep kAudioVqeVoiceUpInit[kAudioVqeVoiceUpInitSteps] = {
    {kAudioVqeVoiceModAec, kAudioVqeVoiceAecBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModHowling, kAudioVqeVoiceHowlingSetupBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModMusic, kAudioVqeVoiceMusicBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModPmwf, kAudioVqeVoicePmwfBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModAinr, kAudioVqeVoiceAinrBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModGuard, kAudioVqeVoiceGuardBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModOlc, kAudioVqeVoiceOlcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModDrc, kAudioVqeVoiceDrcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModEq, kAudioVqeVoiceEqBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModLimiter, kAudioVqeVoiceLimiterBase, AudioVqeVoiceStepNeeds::kAlways},
};

// Differs from the set-up order: the music module has no settings step, the guard comes before the
// PMWF, and the two model-based modules wait for their blocks.
const AudioVqeVoiceModuleStep kAudioVqeVoiceUpSettings[kAudioVqeVoiceUpSettingsSteps] = {
    {kAudioVqeVoiceModAec, kAudioVqeVoiceAecBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModAinr, kAudioVqeVoiceAinrBase, AudioVqeVoiceStepNeeds::kAinrBlock},
    {kAudioVqeVoiceModHowling, kAudioVqeVoiceHowlingSetupBase,
     AudioVqeVoiceStepNeeds::kHowlingBlocks},
    {kAudioVqeVoiceModGuard, kAudioVqeVoiceGuardBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModPmwf, kAudioVqeVoicePmwfBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModOlc, kAudioVqeVoiceOlcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModDrc, kAudioVqeVoiceDrcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModEq, kAudioVqeVoiceEqBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModLimiter, kAudioVqeVoiceLimiterBase, AudioVqeVoiceStepNeeds::kAlways},
};

// A PMWF code of -2 reads as -552 here, but as -452 from the settings table below. Both sequences
// run during the down core's initialisation, so the separate base tells them apart.
const AudioVqeVoiceModuleStep kAudioVqeVoiceDownInit[kAudioVqeVoiceDownInitSteps] = {
    {kAudioVqeVoiceModAinr, kAudioVqeVoiceAinrBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModPmwf, kAudioVqeVoicePmwfDownInitBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModOlc, kAudioVqeVoiceOlcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModDrc, kAudioVqeVoiceDrcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModEq, kAudioVqeVoiceEqBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModLimiter, kAudioVqeVoiceLimiterBase, AudioVqeVoiceStepNeeds::kAlways},
};

// Holds the same modules in the same order as the set-up; only the AI noise reduction step depends
// on a block.
const AudioVqeVoiceModuleStep kAudioVqeVoiceDownSettings[kAudioVqeVoiceDownSettingsSteps] = {
    {kAudioVqeVoiceModAinr, kAudioVqeVoiceAinrBase, AudioVqeVoiceStepNeeds::kAinrBlock},
    {kAudioVqeVoiceModPmwf, kAudioVqeVoicePmwfBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModOlc, kAudioVqeVoiceOlcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModDrc, kAudioVqeVoiceDrcBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModEq, kAudioVqeVoiceEqBase, AudioVqeVoiceStepNeeds::kAlways},
    {kAudioVqeVoiceModLimiter, kAudioVqeVoiceLimiterBase, AudioVqeVoiceStepNeeds::kAlways},
};

// Derives the frame sizes of an FFT size and rate; for an unsupported pair it returns false and
// leaves `out` untouched. 512 at 16 kHz gives hop 160, window 480, one band and frames of 160
// samples; 1024 at 48 kHz gives hop 256, window 1024, three bands and frames of 768.
bool AudioVqeVoiceFrameConstantsFor(uint32_t fftSize, uint32_t sampleRate,
                                    AudioVqeVoiceFrameConstants* out) {
  if ((fftSize != 512 && fftSize != 1024) || (sampleRate != 16000 && sampleRate != 48000)) {
    return false;
  }
  out->hop = fftSize == 512 ? 160 : 256;
  // The window spans three hops at 512 and four at 1024.
  out->window = fftSize == 512 ? 480 : 1024;
  out->bands = sampleRate / 16000;
  // Hop and window count samples of one 16 kHz band; frameLen counts samples at the full rate.
  out->frameLen = out->hop * out->bands;
  return true;
}

// Common opening of an output stage's set-up: tests the arguments, fills `setup` and clears the
// object. `setup` is written before the last tests, so it counts only when the answer is 0.
int32_t AudioVqeVoiceOutputStageInitOpen(void* object, uint32_t objectBytes, uint32_t direction,
                                         const AudioVqeVoiceParam* config, uint32_t outputs,
                                         const AudioVqeVoiceOutputStageLayout& layout,
                                         AudioVqeVoiceOutputStageSetup* setup) {
  if (direction > 1) return -7;
  if (config == nullptr) return -8;
  if (!VqeAligned(config, 8)) return -9;
  if (object == nullptr) return -10;
  if (!VqeAligned(object, 8)) return -11;
  // Direction 0 reads the record's up fields, 1 its down fields.
  setup->sampleRate = direction == 0 ? config->upSampleRate : config->downSampleRate;
  setup->fftSize = direction == 0 ? config->upFftSize : config->downFftSize;
  if (!AudioVqeVoiceFrameConstantsFor(setup->fftSize, setup->sampleRate, &setup->fc)) return -12;
  if (outputs < 1 || outputs > layout.maxChannels) return -13;
  const uint32_t need = layout.channelBytes * outputs + layout.headerBytes;
  // Shares -10 with the null object, so that code means either no memory or too little of it.
  if (objectBytes < need) return -10;
  // Clears only the bytes the stage needs; whatever lies beyond them in the object is left alone.
  memset_s(object, objectBytes, 0, need);
  return 0;
}

// Rounds the address up to 8 bytes: a block at 0x1004 has its state at 0x1008. Up to 7 bytes are
// lost this way, which the size query covers with 8 bytes of slack. The same block must be passed
// every time, as the state is found again from its address.
AudioVqeVoiceState* AudioVqeVoiceStateOf(void* core) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(core);
  return reinterpret_cast<AudioVqeVoiceState*>((v + 7) & ~static_cast<uintptr_t>(7));
}

// Same rounding for the down core's block.
AudioVqeVoiceDownState* AudioVqeVoiceDownStateOf(void* core) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(core);
  return reinterpret_cast<AudioVqeVoiceDownState*>((v + 7) & ~static_cast<uintptr_t>(7));
}

// Checks the four guard words inside the state, the one after the last module, and the 8-byte ones
// that close the analysis, synthesis, FFT and band buffer areas. A changed value means something
// wrote past its area.
bool AudioVqeVoiceGuardsIntact(const AudioVqeVoiceState* st) {
  if (st->guard0 != kAudioVqeVoiceGuard || st->guard1 != kAudioVqeVoiceGuard ||
      st->guard2 != kAudioVqeVoiceGuard || st->guard3 != kAudioVqeVoiceGuard ||
      st->guardEnd == nullptr || *st->guardEnd != kAudioVqeVoiceGuard) {
    return false;
  }
  for (const uint64_t* g : st->guard8) {
    // The null test makes a cleared state answer false instead of reading through an unset
    // pointer.
    if (g == nullptr || *g != kAudioVqeVoiceGuard8) return false;
  }
  return true;
}

// The down core's 8-byte guards close its analysis lines and its FFT memory.
bool AudioVqeVoiceDownGuardsIntact(const AudioVqeVoiceDownState* st) {
  if (st->guard0 != kAudioVqeVoiceGuard || st->guard1 != kAudioVqeVoiceGuard ||
      st->guard2 != kAudioVqeVoiceGuard || st->guard3 != kAudioVqeVoiceGuard ||
      st->guardEnd == nullptr || *st->guardEnd != kAudioVqeVoiceGuard) {
    return false;
  }
  for (const uint64_t* g : st->guard8) {
    if (g == nullptr || *g != kAudioVqeVoiceGuard8) return false;
  }
  return true;
}

// Expects a non-null record; the callers test that. The first failing test decides the code, so
// moving tests changes what callers see for a record with several faults.
int32_t AudioVqeVoiceParamCheck(const AudioVqeVoiceParam* p) {
  if (p->gainSwitch > 1) return -73;
  // The gain is in hundredths, so 50 to 3200 means 0.5 to 32.0. It is tested only while the gain
  // switch is on.
  if (p->gainSwitch == 1 && (p->gain < 50 || p->gain > 3200)) return -74;
  if (p->micNum == 0 || p->micNum > kAudioVqeVoiceMaxMics) return -40;
  if (p->procMicNum == 0 || p->procMicNum > kAudioVqeVoiceMaxMics || p->procMicNum > p->micNum) {
    return -41;
  }
  if (p->refNum > kAudioVqeVoiceMaxRefs) return -42;
  if (p->procRefNum > kAudioVqeVoiceMaxRefs || p->procRefNum > p->refNum) return -43;
  // Keeps the channel counts nested: outputs within echo-cancelled channels, and those within
  // processed microphones.
  if (p->aecChNum > p->procMicNum || p->outChNum > p->aecChNum) return -44;
  if (p->outChNum > kAudioVqeVoiceMaxOutputs || p->outChNum == 0 ||
      p->outChNum > p->procMicNum) {
    return -45;
  }
  if (p->procMode == 0 || p->procMode > 4) return -46;
  // Mode 3 works only at 48 kHz, and mode 2 only with exactly one output; a different output count
  // gives the same code as an unknown mode.
  if (p->procMode == 3) {
    if (p->upSampleRate != 48000) return -75;
  } else if (p->procMode == 2 && p->outChNum != 1) {
    return -46;
  }
  if (p->upSampleRate != 16000 && p->upSampleRate != 48000) return -47;
  if (p->upFftSize != 512 && p->upFftSize != 1024) return -70;
  if (p->aecSwitch > 1) return -52;
  if (p->aecSwitch == 1) {
    // Echo cancellation needs at least one reference, both present and processed; with the switch
    // off, zero references pass.
    if (p->refNum == 0 || p->procRefNum == 0) return -67;
    if (p->aecChNum == 0) return -68;
  }
  // On/off switches with the code each reports for a value above 1. If several are bad, the first
  // in this list wins.
  const struct {
    uint8_t value;
    int32_t code;
  } switches[] = {{p->pmwfSwitch, -53},      {p->guardSwitch, -54}, {p->switch64, -55},
                  {p->ainrSwitch, -62},      {p->aiHowlingSwitch, -65}, {p->mdSwitch, -76},
                  {p->olcSwitch, -56},       {p->drcSwitch, -57},   {p->eqSwitch, -58},
                  {p->limiterSwitch, -59},   {p->micRemapSwitch, -48}, {p->refRemapSwitch, -49}};
  for (const auto& s : switches) {
    if (s.value > 1) return s.code;
  }
  if (p->micRemapSwitch == 1) {
    for (uint32_t i = 0; i < p->procMicNum; ++i) {
      const uint32_t n = Nibble(p->micRemap, i);
      // Each entry must name an existing microphone: with two microphones, 0x10 passes and 0x20
      // fails on its second entry. Two channels may name the same microphone. Entries past
      // procMicNum are not looked at.
      if (n > 13 || n >= p->micNum) return -50;
    }
  }
  // The same rule for references, with 11 as the highest index.
  if (p->refRemapSwitch == 1) {
    for (uint32_t i = 0; i < p->procRefNum; ++i) {
      const uint32_t n = Nibble(p->refRemap, i);
      if (n > 11 || n >= p->refNum) return -51;
    }
  }
  return 0;
}

// Looks only at the down core's fields and the shared howling switch, which keeps the up core's
// code -65. Channel counts play no part, since this core's layout has a single channel.
int32_t AudioVqeVoiceDownParamCheck(const AudioVqeVoiceParam* p) {
  if (p->downSampleRate != 48000 && p->downSampleRate != 16000) return -160;
  if (p->downFftSize != 1024 && p->downFftSize != 512) return -161;
  for (int i = 0; i < 5; ++i) {
    // The code names the switch: a bad downSwitch[3] gives -165.
    if (p->downSwitch[i] > 1) return -162 - i;
  }
  if (p->downSetting > 1) return -167;
  if (p->aiHowlingSwitch > 1) return -65;
  return 0;
}

int32_t AudioVqeVoiceGetSize(AudioVqeVoiceSize* size, const AudioVqeVoiceParam* param) {
  if (size == nullptr) return -1;
  if (!VqeAligned(size, 4)) return -2;
  if (param == nullptr) return -3;
  if (!VqeAligned(param, 8)) return -4;
  // Has to come before the layout, which relies on the checked rate, FFT size and channel counts.
  const int32_t check = AudioVqeVoiceParamCheck(param);
  if (check != 0) return check;
  UpLayout l;
  const int32_t code = ComputeUpLayout(param, &l);
  if (code != 0) return code;
  // Slack for rounding the caller's block up to 8 bytes. `size` is written only on success.
  size->stateBytes = l.total + 8;
  size->scratchBytes = l.scratchNeed;
  return 0;
}

int32_t AudioVqeVoiceDownGetSize(AudioVqeVoiceSize* size, const AudioVqeVoiceParam* param) {
  if (size == nullptr) return -1;
  if (!VqeAligned(size, 4)) return -2;
  if (param == nullptr) return -3;
  if (!VqeAligned(param, 8)) return -4;
  const int32_t check = AudioVqeVoiceDownParamCheck(param);
  if (check != 0) return check;
  DownLayout l;
  const int32_t code = ComputeDownLayout(param, &l);
  if (code != 0) return code;
  size->stateBytes = l.total + 8;
  // Fixed for the down core: no margin and no module's scratch need is added.
  size->scratchBytes = kAudioVqeVoiceMinScratch;
  return 0;
}

// Builds an up core in the caller's block: tests, layout, pointers and guards, module set-up, FFT,
// first record, identity word. The order matters, because applying the record needs working
// modules and intact guards.
int32_t AudioVqeVoiceInit(void* core, AudioVqeVoiceFrameInfo* info, uint32_t memSize,
                          const AudioVqeVoiceParam* param) {
  if (core == nullptr) return -10;
  if (param == nullptr) return -11;
  if (!VqeAligned(param, 8)) return -12;
  if (info == nullptr) return -15;
  if (!VqeAligned(info, 8)) return -16;
  const int32_t check = AudioVqeVoiceParamCheck(param);
  if (check != 0) return check;
  AudioVqeVoiceSize size;
  int32_t code = AudioVqeVoiceGetSize(&size, param);
  if (code != 0) return code;
  // The last test before the block is touched; a failure up to here leaves its former contents as
  // they were.
  if (memSize < size.stateBytes) return -14;
  UpLayout l;
  // Cannot fail here: the size query has just computed the same layout from the same record.
  ComputeUpLayout(param, &l);

  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  uint8_t* base = reinterpret_cast<uint8_t*>(st);
  // Also wipes the identity word of a core that lived here before, so a failure further down
  // leaves a block that refuses use.
  std::memset(base, 0, l.total);
  st->sampleRate = param->upSampleRate;
  st->fftSize = l.fftSize;
  st->frameLen = l.fc.frameLen;
  st->hop = l.fc.hop;
  st->window = l.fc.window;
  st->bands = l.fc.bands;
  st->micNum = param->micNum;
  st->refNum = param->refNum;
  st->stateBytes = size.stateBytes;

  // Analysis and synthesis lines, each area closed by an 8-byte guard.
  const uint32_t w = st->window;
  float* ana = reinterpret_cast<float*>(base + l.anaOff);
  for (int i = 0; i < st->micNum; ++i) {
    for (int b = 0; b < kAudioVqeVoiceMaxBands; ++b) st->anaLine[i][b] = ana + (3 * i + b) * w;
  }
  // The guard is the last 8 bytes of the analysis area, just before the synthesis lines.
  st->guard8[0] = reinterpret_cast<uint64_t*>(base + l.synOff - 8);
  float* syn = reinterpret_cast<float*>(base + l.synOff);
  for (uint32_t c = 0; c < l.synChannels; ++c) {
    for (uint32_t b = 0; b < kAudioVqeVoiceMaxBands; ++b) st->synLine[c][b] = syn + (3 * c + b) * w;
  }
  st->guard8[1] = reinterpret_cast<uint64_t*>(base + l.fftOff - 8);
  st->guard8[2] = reinterpret_cast<uint64_t*>(base + l.fftOff + l.fftBytes);
  for (int m = 0; m < kAudioVqeVoiceModCount; ++m) {
    st->moduleBytes[m] = l.moduleBytes[m];
    // Modules without memory get a null pointer, which the set-up and settings loops skip.
    st->module[m] = l.moduleBytes[m] != 0 ? base + l.moduleOff[m] : nullptr;
  }
  // Channel input buffers: microphones from slot 0, references from slot 17.
  int16_t* in = reinterpret_cast<int16_t*>(st->module[kAudioVqeVoiceModBandBuffers]);
  for (int j = 0; j < st->micNum; ++j) st->chIn[j] = in + j * st->frameLen;
  for (int r = 0; r < st->refNum; ++r) {
    // In memory the references follow the microphones directly; only their place in chIn is fixed.
    // With 4 microphones and 768 samples a frame, reference 1 starts at sample 5 x 768 = 3,840.
    st->chIn[kAudioVqeVoiceRefInputBase + r] = in + (st->micNum + r) * st->frameLen;
  }
  // This guard lies inside the module's own bytes, hence the step back by 8.
  st->guard8[3] = reinterpret_cast<uint64_t*>(base + l.moduleOff[kAudioVqeVoiceModBandBuffers] +
                                              l.moduleBytes[kAudioVqeVoiceModBandBuffers] - 8);
  // Written before the modules are set up, so an overwrite of these guards during set-up is found
  // when the record is applied.
  for (uint64_t* g : st->guard8) *g = kAudioVqeVoiceGuard8;
  st->guardEnd = reinterpret_cast<uint32_t*>(base + l.endGuardOff);

  code =
      InitModules(kAudioVqeVoiceUpInit, st->module, st->moduleBytes, param, kAudioVqeVoiceSideUp);
  if (code != 0) return code;
  for (AudioVqeVoiceThreeBandState& fb : st->filterBank) AudioVqeVoiceFilterBankClear(&fb);
  // The remaining guards must be in place before ApplyUpRecord, which otherwise answers -24.
  st->guard0 = kAudioVqeVoiceGuard;
  st->guard1 = kAudioVqeVoiceGuard;
  st->guard2 = kAudioVqeVoiceGuard;
  st->guard3 = kAudioVqeVoiceGuard;
  *st->guardEnd = kAudioVqeVoiceGuard;

  AudioVqeVoiceFftInit(l.fftSize, &st->fft, base + l.fftOff, l.fftBytes);
  for (uint32_t i = 0; i < l.fftSize / 2; ++i) st->unitBuf[i] = 1.0f;
  ResetFrameInfo(info, 512);

  code = ApplyUpRecord(st, core, param);
  if (code != 0) return code;
  // Set last, once everything has succeeded; AudioVqeVoiceSetParam and the model installers refuse
  // a core without it.
  st->identity = kAudioVqeVoiceIdentity;
  st->frameCounter = 0;
  st->scratchNeed = l.scratchNeed;
  return 0;
}

// Follows the steps of AudioVqeVoiceInit with the smaller down layout. Argument errors have their
// own codes from -130 to -134, but too little memory is -14 as in the up core.
int32_t AudioVqeVoiceDownInit(void* core, AudioVqeVoiceFrameInfo* info, uint32_t memSize,
                              const AudioVqeVoiceParam* param) {
  if (core == nullptr) return -130;
  if (param == nullptr) return -131;
  if (!VqeAligned(param, 8)) return -134;
  if (info == nullptr) return -132;
  if (!VqeAligned(info, 8)) return -133;
  const int32_t check = AudioVqeVoiceDownParamCheck(param);
  if (check != 0) return check;
  AudioVqeVoiceSize size;
  int32_t code = AudioVqeVoiceDownGetSize(&size, param);
  if (code != 0) return code;
  if (memSize < size.stateBytes) return -14;
  DownLayout l;
  ComputeDownLayout(param, &l);

  AudioVqeVoiceDownState* st = AudioVqeVoiceDownStateOf(core);
  uint8_t* base = reinterpret_cast<uint8_t*>(st);
  // Clears the old identity word too, and leaves null pointers for the modules this core does not
  // have.
  std::memset(base, 0, l.total);
  st->sampleRate = param->downSampleRate;
  st->fftSize = l.fftSize;
  // Floats in one spectrum: N/2 + 1 complex bins, so 1,026 for an FFT of 1024.
  st->fftSize2 = l.fftSize + 2;
  st->window = l.fc.window;
  st->frameLen = l.fc.frameLen;
  st->stateBytes = size.stateBytes;
  float* ana = reinterpret_cast<float*>(base + l.anaOff);
  for (int b = 0; b < kAudioVqeVoiceMaxBands; ++b) st->anaLine[b] = ana + b * st->window;
  st->guard8[0] = reinterpret_cast<uint64_t*>(base + l.fftOff - 8);
  st->guard8[1] = reinterpret_cast<uint64_t*>(base + l.fftOff + l.fftBytes);
  for (uint64_t* g : st->guard8) *g = kAudioVqeVoiceGuard8;
  for (AudioVqeVoiceModule m : kDownModules) {
    st->moduleBytes[m] = l.moduleBytes[m];
    st->module[m] = l.moduleBytes[m] != 0 ? base + l.moduleOff[m] : nullptr;
  }
  st->guardEnd = reinterpret_cast<uint32_t*>(base + l.endGuardOff);

  code = InitModules(kAudioVqeVoiceDownInit, st->module, st->moduleBytes, param,
                     kAudioVqeVoiceSideDown);
  if (code != 0) return code;
  AudioVqeVoiceFilterBankClear(&st->filterBank);
  // As in the up core, these come before the record is applied, or the guard test would answer
  // -144.
  st->guard0 = kAudioVqeVoiceGuard;
  st->guard1 = kAudioVqeVoiceGuard;
  st->guard2 = kAudioVqeVoiceGuard;
  st->guard3 = kAudioVqeVoiceGuard;
  *st->guardEnd = kAudioVqeVoiceGuard;

  AudioVqeVoiceFftInit(l.fftSize, &st->fft, base + l.fftOff, l.fftBytes);
  ResetFrameInfo(info, 1024);
  info->flags16[0] = 1;
  info->flags16[1] = 1;

  code = ApplyDownRecord(st, core, param);
  if (code != 0) return code;
  // Only a fully built core gets this word; AudioVqeVoiceDownSetParam tests it.
  st->identity = kAudioVqeVoiceIdentity;
  st->scratchNeed = kAudioVqeVoiceMinScratch;
  return 0;
}

// Does not ask for the identity word, because the initialisation calls it before that word is set.
// The state's channel counts must already be filled in, as the limits below use them.
int32_t AudioVqeVoiceSetSwitch(void* core, const AudioVqeVoiceParam* p) {
  if (core == nullptr) return -10;
  if (p == nullptr) return -11;
  if (!VqeAligned(p, 8)) return -12;
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  AudioVqeVoiceSwitches& sw = st->sw;
  sw.gainSwitch = p->gainSwitch;
  // From hundredths to a factor: 250 becomes 2.5.
  sw.gain = static_cast<float>(p->gain) / 100.0f;
  sw.aec = p->aecSwitch;
  sw.pmwf = p->pmwfSwitch;
  sw.ainr = p->ainrSwitch;
  // The guard cleans what the echo canceller and a noise reduction leave.
  sw.guard = (p->aecSwitch == 1 && (p->pmwfSwitch == 1 || p->ainrSwitch == 1)) ? p->guardSwitch : 0;
  sw.olc = p->olcSwitch;
  sw.drc = p->drcSwitch;
  sw.eq = p->eqSwitch;
  sw.limiter = p->limiterSwitch;
  sw.aiHowling = p->aiHowlingSwitch;
  // Taken from the record, so a record whose howlingLoaded is 0 switches the ready state off
  // again, even after the blocks were installed.
  sw.howlingReady = p->howlingLoaded;
  sw.micRemapSwitch = p->micRemapSwitch;
  sw.refRemapSwitch = p->refRemapSwitch;
  sw.micRemap = p->micRemap;
  sw.refRemap = p->refRemap;
  // Counts beyond what the core's layout holds would index past its buffers.
  sw.procMicNum = std::min<int32_t>(p->procMicNum, st->micNum);
  // AudioVqeVoiceSetParam already refuses records with more microphones or references than the
  // layout; the limits here matter when this function is called directly. On a core for 2
  // references, a count of 4 becomes 2.
  sw.procRefNum = std::min<int32_t>(p->procRefNum, st->refNum);
  // Uses the limited microphone count from above, so this line and the next must stay after it.
  sw.aecChNum = std::min<int32_t>(p->aecChNum, sw.procMicNum);
  st->outChNum = std::min<int32_t>({p->outChNum, sw.procMicNum, kAudioVqeVoiceMaxOutputs});
  sw.olcTrigger = p->olcTrigger;
  sw.procMode = p->procMode;
  sw.switch64 = p->switch64;
  // Also follows the record: AudioVqeVoiceAinrParamInit marks the record, and the mark reaches the
  // core here.
  st->ainrReady = p->ainrLoaded;
  st->mdSwitch = p->mdSwitch;
  return 0;
}

int32_t AudioVqeVoiceDownSetSwitch(void* core, const AudioVqeVoiceParam* p) {
  if (core == nullptr) return -10;
  if (p == nullptr) return -11;
  if (!VqeAligned(p, 8)) return -12;
  AudioVqeVoiceDownState* st = AudioVqeVoiceDownStateOf(core);
  // Four of the five switches go into the array; the fifth is kept apart as downLimiter.
  for (int i = 0; i < 4; ++i) st->downSwitch[i] = p->downSwitch[i];
  st->downSetting = p->downSetting;
  st->downLimiter = p->downSwitch[4];
  st->aiHowling = p->aiHowlingSwitch;
  return 0;
}

// Changes the settings of a running core without clearing its state. All tests come first, so a
// refused record changes nothing; a module failing later can leave the settings partly applied.
int32_t AudioVqeVoiceSetParam(void* core, const AudioVqeVoiceParam* param) {
  if (core == nullptr) return -20;
  if (param == nullptr) return -21;
  if (!VqeAligned(param, 8)) return -22;
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  // Comes before the record is looked at, so a block that was never built answers -23 whatever the
  // record holds.
  if (st->identity != kAudioVqeVoiceIdentity) return -23;
  const int32_t check = AudioVqeVoiceParamCheck(param);
  if (check != 0) return check;
  if (!FitsUpLayout(st, param)) return -14;
  return ApplyUpRecord(st, core, param);
}

int32_t AudioVqeVoiceDownSetParam(void* core, const AudioVqeVoiceParam* param) {
  if (core == nullptr) return -140;
  if (param == nullptr) return -141;
  if (!VqeAligned(param, 8)) return -142;
  AudioVqeVoiceDownState* st = AudioVqeVoiceDownStateOf(core);
  if (st->identity != kAudioVqeVoiceIdentity) return -143;
  const int32_t check = AudioVqeVoiceDownParamCheck(param);
  if (check != 0) return check;
  // Only rate and FFT size shape the down core's layout, so no channel counts are compared.
  if (param->downSampleRate != st->sampleRate || param->downFftSize != st->fftSize) return -14;
  return ApplyDownRecord(st, core, param);
}

int32_t AudioVqeVoiceAinrParamInit(void* core, AudioVqeVoiceParam* param) {
  if (core == nullptr) return -20;
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  if (st->identity != kAudioVqeVoiceIdentity) return -23;
  if (param == nullptr || param->ainrBlock == nullptr) return -1;
  // The model goes in before the record is checked. If that check then fails, the model set-up has
  // already run but the record stays unmarked.
  int32_t code = AudioVqeVoiceAinrStageModelInit(st, param);
  if (code != 0) return code;
  code = AudioVqeVoiceParamCheck(param);
  if (code != 0) return code;
  // Marks the caller's record only; pass this record on to AudioVqeVoiceSetSwitch or
  // AudioVqeVoiceSetParam to update the core's ainrReady.
  param->ainrLoaded = 1;
  return 0;
}

int32_t AudioVqeVoiceHowlingParamInit(void* core, AudioVqeVoiceParam* param,
                                      const void* block1, const void* block2) {
  if (core == nullptr) return -20;
  if (param == nullptr) return -21;
  if (!VqeAligned(param, 8)) return -22;
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  if (st->identity != kAudioVqeVoiceIdentity) return -23;
  // Here, unlike in the noise reduction's installer, the record is checked first, so a bad one
  // leaves the module untouched.
  int32_t code = AudioVqeVoiceParamCheck(param);
  if (code != 0) return code;
  code = AudioVqeVoiceHowlingStageModelInit(st, param, block1, block2);
  if (code != 0) return code;
  param->howlingLoaded = 1;
  // Takes effect at once, without a new record. The mark in the record keeps it on when that
  // record is applied later.
  st->sw.howlingReady = 1;
  return 0;
}

// Ignores its argument, so even a null core gives 0.
int32_t AudioVqeVoiceVadParamInit(void*) { return 0; }

int32_t AudioVqeVoiceDownVadParamInit(void*) { return 0; }

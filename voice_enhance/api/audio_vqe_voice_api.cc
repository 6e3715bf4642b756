// The up core's frame pipeline, AudioVqeVoiceApply. Per frame:
//   1  checks                         11 echo canceller (or copy of spectra)
//   2  stage marker, frame counter    12 howling detection, level tracker
//   3  reference gain                 13 AI noise reduction
//   4  scratch layout                 14 VAD
//   5  band split and analysis        15 PMWF
//   6  first-frame log line           16 echo residual guard
//   7  microphone gain                17 equaliser
//   8  music detector                 18 synthesis
//   9  weak-microphone check          19 output stage
//   10 mode selection                 20 howling post stage
//                                     21 frame information
// A stage's negative code c ends the frame with c minus the stage's base; a
// code equal to the base skips to synthesis (step 18).
#include <algorithm>
#include <cstring>

#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/api/audio_vqe_voice_layout.h"
#include "voice_enhance/api/audio_vqe_voice_output.h"
#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

// The counter stops at 2^30 instead of wrapping, so it cannot come round to 1 again and repeat the
// first-frame log lines.
constexpr uint32_t kFrameCounterCap = 1u << 30;
constexpr uint32_t kAlignSlack = 64;

// Every piece taken from the scratch area is charged 64 extra bytes for aligning its start. A
// spectrum of FFT size 512 is 514 * 4 = 2056 bytes and is counted as 2120.
uint32_t Block(uint64_t bytes) { return static_cast<uint32_t>(bytes + kAlignSlack); }

// Everything the pipeline lays out in the scratch area for one frame.
struct FrameLayout {
  // raw receives the analysed microphone spectra, and work holds what the stages change and
  // synthesis reads.
  AudioVqeVoiceFrame* raw;
  AudioVqeVoiceRefBand* ref;
  AudioVqeVoiceFrame* work;
  float* convert;      // one frame of floats for the band split
  float* work2;        // synthesis and analysis work area
  // Only the first outChNum entries are set by LayOut; the others stay uninitialised.
  int32_t* frames32[kAudioVqeVoiceMaxOutputs];
};

// Step 3: x * refGain / 100, rounded half away from zero, saturated.
void ApplyReferenceGain(const AudioVqeVoiceState* st, OXE_VqeDataTransit* transit) {
  const int32_t gain = transit->refGain;
  // 100 means unity, so the reference samples are left untouched. Any other value rewrites them in
  // place in the caller's buffers.
  if (gain == 100) return;
  for (uint32_t r = 0; r < st->param.refNum; ++r) {
    int16_t* x = transit->channel[r];
    for (uint32_t i = 0; i < st->frameLen; ++i) {
      const int64_t prod = static_cast<int64_t>(x[i]) * gain;
      // Rounding works on the magnitude and puts the sign back afterwards, which keeps it
      // symmetric. With x = -3 and gain 50 the product is -150, the magnitude (150 + 50) / 100 = 2
      // and the result -2.
      const int64_t mag = ((prod < 0 ? -prod : prod) + 50) / 100;
      int64_t v = prod < 0 ? -mag : mag;
      // A sample of 20000 at gain 200 gives 40000, which is held at 32767 instead of wrapping to a
      // negative value in the cast.
      v = std::min<int64_t>(32767, std::max<int64_t>(-32768, v));
      x[i] = static_cast<int16_t>(v);
    }
  }
}

// Step 4: the records and their buffers, zeroed or set to 1.0 as needed.
bool LayOut(AudioVqeVoiceState* st, AudioVqeVoiceScratch* s, FrameLayout* f) {
  // Each piece taken here must also be counted in AudioVqeVoiceFrameScratchBytes, with the same
  // size. A buffer added only here could exhaust the area and make LayOut answer false.
  f->raw = static_cast<AudioVqeVoiceFrame*>(s->Take(sizeof(AudioVqeVoiceFrame)));
  f->ref = static_cast<AudioVqeVoiceRefBand*>(s->Take(sizeof(AudioVqeVoiceRefBand)));
  f->work = static_cast<AudioVqeVoiceFrame*>(s->Take(sizeof(AudioVqeVoiceFrame)));
  if (f->raw == nullptr || f->ref == nullptr || f->work == nullptr) return false;
  // Clearing the records sets every slot to null and every flag to 0, so slots of channels or
  // bands not in use stay null and no flag survives from the previous frame.
  std::memset(f->raw, 0, sizeof(AudioVqeVoiceFrame));
  std::memset(f->ref, 0, sizeof(AudioVqeVoiceRefBand));
  std::memset(f->work, 0, sizeof(AudioVqeVoiceFrame));
  const uint32_t frame = st->frameLen;
  for (int c = 0; c < st->outChNum; ++c) {
    for (uint32_t b = 0; b < st->bands; ++b) {
      float* p = s->TakeFloats(frame);
      if (p == nullptr) return false;
      std::memset(p, 0, frame * sizeof(float));
      // The stride is three bands per channel even when fewer are active. With one band, channel 1
      // uses offset 3 and offsets 1 and 2 stay null.
      f->work->slot[kAudioVqeVoiceOutSlot + 3 * c + static_cast<int>(b)] = p;
    }
  }
  if (!AudioVqeVoiceSpectrumAlloc(st, f->raw, f->work, f->ref, s)) return false;
  for (int r = 0; r < st->sw.procRefNum; ++r) {
    for (uint32_t b = 0; b < st->bands; ++b) {
      float* p = s->TakeFloats(frame);
      if (p == nullptr) return false;
      f->ref->time[3 * r + static_cast<int>(b)] = p;
    }
  }
  // N + 2 floats hold N / 2 + 1 complex bins, so 514 floats for an FFT size of 512.
  const uint32_t bins = st->fftSize + 2;
  for (float*& g : f->work->gain) {
    g = s->TakeFloats(bins);
    if (g == nullptr) return false;
    // Gains start at 1.0 so that an array no stage writes to has no effect when it is multiplied
    // in.
    std::fill(g, g + bins, 1.0f);
  }
  f->work->hop = s->TakeFloats(256);
  f->work->buf512 = s->TakeFloats(512);
  f->convert = s->TakeFloats(frame);
  // One block for a spectrum, a frame and the FFT's own scratch, the first two rounded up to a
  // multiple of 16 floats. For FFT size 512 and a frame of 160 that is 528 and 160 floats.
  f->work2 = static_cast<float*>(
      s->Take(((st->fftSize + 2 + 15) & ~15u) * 4 + ((frame + 15) & ~15u) * 4 +
              AudioVqeVoiceFftScratchSize(st->fftSize)));
  if (f->work->hop == nullptr || f->work->buf512 == nullptr || f->convert == nullptr ||
      f->work2 == nullptr) {
    return false;
  }
  std::memset(f->work->hop, 0, 256 * sizeof(float));
  std::memset(f->work->buf512, 0, 512 * sizeof(float));
  for (int c = 0; c < st->outChNum; ++c) {
    f->frames32[c] = static_cast<int32_t*>(s->Take(frame * 4));
    if (f->frames32[c] == nullptr) return false;
  }
  f->work->frameValue = 0;
  return true;
}

// Step 11's zero-crossing rate over microphone 0's band-0 hop, counting the
// pair across the hop's start.
float ZeroCrossingRate(const AudioVqeVoiceState* st) {
  // The newest hop lies at the end of the analysis line. The loop reads line[start - 1], so the
  // window must be longer than the hop.
  const float* line = st->anaLine[0][0];
  const uint32_t start = st->window - st->hop;
  uint32_t count = 0;
  for (uint32_t i = start; i < st->window; ++i) {
    // Only a strictly negative product counts, so a sample of exactly 0 hides a crossing: 5, 0, -5
    // counts none while 5, -5 counts one.
    if (line[i - 1] * line[i] < 0.0f) ++count;
  }
  return static_cast<float>(count) / static_cast<float>(st->hop);
}

// Copies the band spectra of the processed microphones from one slot set to another. The bases
// choose the sets, so the same raw spectra can fill either the primary or the alternate set of
// work. Each spectrum is copied whole, N + 2 floats, into buffers that must already be laid out.
void CopySpectra(const AudioVqeVoiceState* st, const AudioVqeVoiceFrame* from, int fromBase,
                 AudioVqeVoiceFrame* to, int toBase) {
  const uint32_t bins = st->fftSize + 2;
  for (int i = 0; i < st->sw.procMicNum; ++i) {
    for (uint32_t b = 0; b < st->bands; ++b) {
      const int s = 3 * i + static_cast<int>(b);
      std::memcpy(to->slot[toBase + s], from->slot[fromBase + s], bins * sizeof(float));
    }
  }
}

// Howling level tracker on microphone 0's working spectra.
void TrackHowlingLevel(AudioVqeVoiceFrameContext* ctx) {
  // The howling stage supplies these values and a pointer to its own smoothed level. When it has
  // none to offer, the function returns and the level stays as it was.
  uint32_t rate = 0;
  uint32_t bins = 0;
  float window = 0.0f;
  float* smoothed = nullptr;
  if (!AudioVqeVoiceHowlingStageLevelInfo(ctx, &rate, &bins, &window, &smoothed) ||
      smoothed == nullptr) {
    return;
  }
  const AudioVqeVoiceState* st = ctx->state;
  const uint32_t bands = rate == 48000 ? 3 : 1;
  // Limiting the count to N / 2 keeps the loop below inside the spectrum and leaves out the
  // topmost bin.
  bins = std::min(bins, st->fftSize / 2);
  // The sum runs over positions 1 .. B K - 1 of the concatenated powers; the
  // position one past the last power holds nothing, so it is left out.
  float sum = 0.0f;
  for (uint32_t b = 0; b < bands && b < st->bands; ++b) {
    const float* spec = ctx->work->slot[kAudioVqeVoiceMicSlot + static_cast<int>(b)];
    for (uint32_t k = 0; k < bins; ++k) {
      // Skips the DC bin of the lowest band only. Bin 0 of a higher band is an ordinary frequency
      // and is counted.
      if (b == 0 && k == 0) continue;
      sum += spec[2 * k] * spec[2 * k] + spec[2 * k + 1] * spec[2 * k + 1];
    }
  }
  float mean = sum / (static_cast<float>(bands * bins) * 0.5f * window);
  // The floor keeps the logarithm finite on a silent frame, where the level becomes about -157 dB.
  // The comparison is also false for a NaN, which therefore ends at the floor as well.
  mean = mean > 2.2204e-16f ? mean : 2.2204e-16f;
  const float level = 10.0f * AudioVqeVoiceLog10(mean);
  // Frames at or below 10 dB leave the level unchanged, so it does not decay during silence.
  // Otherwise it moves 1 percent of the way: from 20 with a level of 40 it goes to 19.8 + 0.4 =
  // 20.2.
  if (level > 10.0f) *smoothed = std::max(0.99f * *smoothed + 0.01f * level, 0.0f);
}

// A stage flow other than kContinue is RunStages' answer: true goes on to
// synthesis, false ends the frame.
using Flow = AudioVqeVoiceStageFlow;

// Steps 11 to 17. Answers false when the frame ends with *result.
bool RunStages(AudioVqeVoiceFrameContext* ctx, int32_t* result) {
  AudioVqeVoiceState* st = ctx->state;
  AudioVqeVoiceFrame* raw = ctx->raw;
  AudioVqeVoiceFrame* work = ctx->work;

  // 11. Echo cancellation.
  bool copyAlternate = true;
  // Code 0 goes on and has the alternate set filled with the raw spectra below. The base code also
  // goes on but keeps the alternate set as the stage left it. Anything else ends the frame.
  if (st->sw.aec == 1) {
    const int32_t code = AudioVqeVoiceAecStageApply(ctx, ZeroCrossingRate(st));
    if (code == kAudioVqeVoiceAecBase) {
      copyAlternate = false;
    } else if (code != 0) {
      *result = code - kAudioVqeVoiceAecBase;
      return false;
    }
  } else {
    CopySpectra(st, raw, kAudioVqeVoiceMicSlot, work, kAudioVqeVoiceMicSlot);
    // Without the canceller the newest hop of microphone 0 is taken straight from the analysis
    // line. work->hop has room for 256 floats, so st->hop must not exceed that.
    std::memcpy(work->hop, st->anaLine[0][0] + (st->window - st->hop), st->hop * sizeof(float));
  }
  // The source is raw, not the primary set of work, so the alternate set holds the spectra as they
  // were before echo cancellation.
  if (copyAlternate) CopySpectra(st, raw, kAudioVqeVoiceMicSlot, work, kAudioVqeVoiceAltSlot);

  // 12. Howling.
  if (st->sw.aiHowling == 1) {
    bool track = true;
    // Tracking does not depend on the detector being ready: with the switch on and the stage not
    // ready, the level is still followed. Only the base code turns it off for the frame, and the
    // stage marker is then not advanced here either.
    if (st->sw.howlingReady == 1) {
      const int32_t code = AudioVqeVoiceHowlingStageApply(ctx);
      if (code == kAudioVqeVoiceHowlingFrameBase) {
        track = false;
      } else if (code != 0) {
        *result = code - kAudioVqeVoiceHowlingFrameBase;
        return false;
      }
    }
    if (track) {
      ctx->info->stageMarker = kAudioVqeVoiceMarkHowling;
      TrackHowlingLevel(ctx);
    }
  } else {
    ctx->info->stageMarker = kAudioVqeVoiceMarkHowling;
  }

  // 13. AI noise reduction.
  raw->vadFlag = work->vadFlag;
  // The voice flag and gain are carried over to raw before the suppressors and the VAD run, so raw
  // keeps the values as they stood at this point.
  raw->vadGain = work->vadGain;
  AudioVqeVoiceSwitchRecord* sr = ctx->switches;
  // The guard switch doubles as the spectrum selector: with the guard on, the AI noise reduction
  // takes its input from the alternate set, otherwise from the primary one.
  sr->spectrumSet = static_cast<int16_t>(st->sw.guard);
  sr->pmwf = static_cast<int16_t>(st->sw.pmwf);
  sr->procMics = static_cast<int16_t>(st->sw.procMicNum);
  sr->ainr = static_cast<int16_t>(st->sw.ainr);
  // The switch alone is not enough; a model must be in place too. The same flag decides step 15,
  // so at most one of the two noise suppressors runs in a frame, and the PMWF still runs if the
  // switch is on without a model.
  const bool ainrRuns = st->sw.ainr == 1 && st->ainrReady == 1;
  if (ainrRuns) {
    // Logged only on the first frame the core processes. A model that becomes ready later produces
    // no line.
    if (st->frameCounter == 1) {
      VQE_LOG_AS(kAudioVqeVoiceLogInfo, "AudioVqeVoiceNrToEq", "----AinrApply---");
    }
    const Flow flow =
        AudioVqeVoiceStageResult(AudioVqeVoiceAinrStageApply(ctx), kAudioVqeVoiceAinrBase, result);
    // A skip returns true with *result still 0, and it passes over the VAD, the PMWF, the guard
    // and the equaliser. An end returns false with *result set by AudioVqeVoiceStageResult.
    if (flow != Flow::kContinue) return flow == Flow::kSkipToSynthesis;
  }

  // 14. VAD, always.
  AudioVqeVoiceVadStageApply(ctx);

  // 15. PMWF, unless the AI noise reduction ran.
  if (!ainrRuns && st->sw.pmwf == 1) {
    const Flow flow =
        AudioVqeVoiceStageResult(AudioVqeVoicePmwfStageApply(ctx), kAudioVqeVoicePmwfBase, result);
    if (flow != Flow::kContinue) return flow == Flow::kSkipToSynthesis;
  }

  // 16. Echo residual guard.
  if (st->sw.guard == 1) {
    const Flow flow = AudioVqeVoiceStageResult(AudioVqeVoiceGuardStageApply(ctx),
                                               kAudioVqeVoiceGuardBase, result);
    // From here a skip to synthesis leaves out only the equaliser.
    if (flow != Flow::kContinue) return flow == Flow::kSkipToSynthesis;
  }

  // 17. Equaliser: its base also continues.
  if (st->sw.eq == 1) {
    // This is the last step before synthesis, so going on and skipping ahead come to the same
    // thing, and the base code needs no separate path.
    const int32_t code = AudioVqeVoiceEqStageApply(ctx);
    if (code != 0 && code != kAudioVqeVoiceEqBase) {
      *result = code - kAudioVqeVoiceEqBase;
      return false;
    }
  }
  return true;
}

}  // namespace

// Turns a stage's return code into what the pipeline does next. *result is written only when the
// frame ends, so callers can rely on it keeping its earlier value otherwise. With a base of -1000,
// for instance, -1000 skips to synthesis and -1004 ends the frame with -4.
AudioVqeVoiceStageFlow AudioVqeVoiceStageResult(int32_t code, int32_t base, int32_t* result) {
  if (code == 0) return AudioVqeVoiceStageFlow::kContinue;
  if (code == base) return AudioVqeVoiceStageFlow::kSkipToSynthesis;
  *result = code - base;
  return AudioVqeVoiceStageFlow::kEndFrame;
}

// Adds up the scratch that LayOut takes for one frame, each piece with its alignment slack. The
// stages' own scratch is not part of the total; they work in whatever lies beyond the layout. Any
// change to LayOut's buffers has to be repeated here.
uint32_t AudioVqeVoiceFrameScratchBytes(uint32_t procMics, uint32_t aecChannels,
                                        uint32_t procRefs, uint32_t outputs, uint32_t bands,
                                        uint32_t frameLen, uint32_t fftSize) {
  // The sum is kept in 64 bits so that large channel counts or frame lengths cannot wrap it to a
  // small total before the limit at the end applies.
  const uint64_t spec = uint64_t{fftSize + 2} * 4;
  uint64_t total = kAlignSlack;  // alignment of the area's start
  total += 2 * Block(sizeof(AudioVqeVoiceFrame)) + Block(sizeof(AudioVqeVoiceRefBand));
  total += uint64_t{outputs} * bands * Block(uint64_t{frameLen} * 4);
  total += uint64_t{3 * procMics + aecChannels + procRefs} * bands * Block(spec);
  total += uint64_t{procRefs} * bands * Block(uint64_t{frameLen} * 4);
  total += kAudioVqeVoiceGainArrays * Block(spec);
  total += Block(256 * 4) + Block(512 * 4) + Block(uint64_t{frameLen} * 4);
  // Must stay the same expression as the one LayOut uses for work2, including the rounding to 16
  // floats.
  total += Block(((fftSize + 2 + 15) & ~15u) * 4 + ((frameLen + 15) & ~15u) * 4 +
                 AudioVqeVoiceFftScratchSize(fftSize));
  total += uint64_t{outputs} * Block(uint64_t{frameLen} * 4);
  // The cap keeps the total within the positive range of a signed 32-bit size.
  return static_cast<uint32_t>(std::min<uint64_t>(total, 0x7FFFFFFF));
}

int32_t AudioVqeVoiceApply(void* core, AudioVqeVoiceFrameInfo* info,
                           OXE_VqeDataTransit* transit, void* scratch, uint32_t scratchSize) {
  // 1. Checks; nothing changes before they pass.
  if (core == nullptr) return -95;
  if (transit == nullptr) return -98;
  if (info == nullptr) return -107;
  if (!VqeAligned(transit, 4)) return -99;
  if (!VqeAligned(info, 8)) return -108;
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core);
  // The identity word comes first, since the guards and the fields read after it mean something
  // only in an initialised core.
  if (st->identity != kAudioVqeVoiceIdentity) return -96;
  if (!AudioVqeVoiceGuardsIntact(st)) return -97;
  const uint32_t inputs = static_cast<uint32_t>(st->param.refNum) + st->param.micNum;
  // References and microphones share the front of the channel array. The second condition keeps
  // the index within the input channels whatever counts the parameters hold.
  for (uint32_t k = 0; k < inputs && k < OXE_VQE_INPUT_CHANNELS; ++k) {
    if (transit->channel[k] == nullptr) return -101;
    if (!VqeAligned(transit->channel[k], 8)) return -102;
  }
  for (int c = 0; c < st->outChNum; ++c) {
    const int16_t* out = transit->channel[OXE_VQE_OUTPUT_BASE + c];
    if (out == nullptr) return -103;
    if (!VqeAligned(out, 8)) return -104;
  }
  if (scratch == nullptr) return -106;
  // scratchNeed is compared before anything is written, so a buffer that is too small leaves the
  // state and the samples as they were.
  if (scratchSize < st->scratchNeed) return -105;

  // 2.
  info->stageMarker = kAudioVqeVoiceMarkChecked;
  // Counted right after the checks, so a frame that a later stage ends early still counts, while a
  // refused call does not.
  st->frameCounter = std::min(st->frameCounter + 1, kFrameCounterCap);

  // 3.
  ApplyReferenceGain(st, transit);

  // 4.
  AudioVqeVoiceScratch area{static_cast<uint8_t*>(scratch),
                            static_cast<uint8_t*>(scratch) + scratchSize};
  FrameLayout f;
  // f is filled only by this call, and its pointers must not be used when it answers false.
  if (!LayOut(st, &area, &f)) return -105;
  // The record and the context live on the stack and point into the caller's scratch, so no stage
  // may keep a pointer to them after the frame.
  AudioVqeVoiceSwitchRecord switches{};
  // Taking zero bytes gives the next free address without using any space. What remains up to the
  // end of the area becomes the stages' scratch, so all pipeline buffers have to be taken before
  // this line.
  uint8_t* stageScratch = static_cast<uint8_t*>(area.Take(0));
  AudioVqeVoiceFrameContext ctx{st,
                                info,
                                transit,
                                f.raw,
                                f.work,
                                f.ref,
                                &switches,
                                stageScratch,
                                static_cast<uint32_t>(area.end - stageScratch)};

  // 5.
  AudioVqeVoiceBandSplit(st, transit, f.raw, f.work, f.convert);
  // Both splits use f.convert as their conversion buffer, so they have to run one after the other.
  AudioVqeVoiceRefBandSplit(st, f.ref, f.convert);
  info->stageMarker = kAudioVqeVoiceMarkAnalysed;
  for (uint32_t b = 0; b < st->bands; ++b) {
    // The bands are analysed in turn because they share f.work2, and synthesis uses the same area
    // again in step 18.
    AudioVqeVoiceAnalysis(st, &f.raw->slot[kAudioVqeVoiceMicSlot], b, f.work2);
  }

  // 6.
  if (st->frameCounter == 1) VQE_LOG(kAudioVqeVoiceLogInfo, "=====>vqe apply FIRST frame");

  // 7. Microphone gain on bins 0 .. N/2 - 1.
  if (st->sw.gainSwitch == 1) {
    for (int i = 0; i < st->sw.procMicNum; ++i) {
      for (uint32_t b = 0; b < st->bands; ++b) {
        // The count is in floats, not bins. For FFT size 512 it covers floats 0 to 511, which are
        // bins 0 to 255, and leaves the last bin's two floats alone.
        AudioVqeVoiceKernels().band.scale(f.raw->slot[3 * i + static_cast<int>(b)],
                                          st->sw.gain, st->fftSize);
      }
    }
  }

  // 8.
  if (st->mdSwitch == 1 && st->sampleRate == 48000) {
    // Runs only at 48 kHz. Any code other than 0 leaves here, before synthesis and the output
    // stage.
    const int32_t code = AudioVqeVoiceMusicStageApply(&ctx);
    if (code != 0) return code - kAudioVqeVoiceMusicBase;
  }

  // 9.
  AudioVqeVoiceMicCheckStageApply(&ctx);
  info->stageMarker = kAudioVqeVoiceMarkDetected;

  // 10.
  AudioVqeVoiceModeSelect(st, transit, f.raw, f.work);
  AudioVqeVoiceModeStageInputs(&ctx);

  // 11 to 17.
  int32_t result = 0;
  // True covers both a full run and a skip to synthesis, and result is 0 in either case. False
  // means that a stage ended the frame, so neither synthesis nor the output stage runs.
  if (!RunStages(&ctx, &result)) return result;

  // 18.
  AudioVqeVoiceSynthesis(st, f.work, info, f.work2);

  // 19.
  result = AudioVqeVoiceOutputApply(&ctx, f.frames32);
  if (result != 0) return result;

  // 20.
  if (st->sw.aiHowling == 1 && st->sw.howlingReady == 1) {
    result = AudioVqeVoiceHowlingStageOutput(&ctx);
    if (result != 0) return result;
    // The flag lives in the frame record, which LayOut clears, so a notification always belongs to
    // this frame. It is sent only after the post stage has succeeded.
    if (f.work->howlingFlag != 0) AudioVqeVoiceNotify(OXE_VQE_NOTIFY_HOWLING, nullptr);
  }

  // 21.
  info->frameCounter = st->frameCounter;
  // These fields are filled only for a frame that gets this far. After an early return the stage
  // marker shows how far the frame came.
  info->fftSize = st->fftSize;
  info->sampleRate = st->sampleRate;
  info->frameValue = f.work->frameValue;
  info->vadFlag = f.work->vadFlag;
  info->musicMode = f.work->musicMode;
  // Set last, so that a complete marker means the fields above are valid for this frame.
  info->stageMarker = kAudioVqeVoiceMarkComplete;
  return 0;
}

// The equaliser of a core: shapes every output channel's spectrum with a
// curve of gains in dB (50 gains, of which the first 30 cover 0-8 kHz and are
// the only ones used at 16 kHz). Each 16 kHz band gets a linear-phase FIR,
// designed from the part of the curve that falls into it and windowed with
// a Kaiser window; every frame the band's spectrum is multiplied bin by bin
// by the magnitude response of that FIR, so the equaliser adds no delay and
// no phase change.
//
// The object lives in the core's memory. The capture side reserves it only
// while its equaliser switch is on; the render side always reserves it,
// because a scenario set turns the render-side equaliser on after the core
// was sized and a core's memory never grows. The filters are designed only
// while the side's switch is on. The object belongs to its core's thread: the
// settings run between frames, the apply inside the frame. Nothing here
// allocates.
#ifndef VOICE_ENHANCE_EQ_AUDIO_VQE_VOICE_EQ_H
#define VOICE_ENHANCE_EQ_AUDIO_VQE_VOICE_EQ_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

constexpr uint32_t kAudioVqeVoiceEqScratchBytes = 30000;
constexpr uint32_t kAudioVqeVoiceEqMaxOutputs = 8;
constexpr int kAudioVqeVoiceEqBands = 3;
constexpr int kAudioVqeVoiceEqGains16k = 30;

// Result codes of the equaliser (the core offsets them by its base, 620).
enum AudioVqeVoiceEqCode : int32_t {
  kAudioVqeVoiceEqOk = 0,
  kAudioVqeVoiceEqSizeSide = -1,
  kAudioVqeVoiceEqSizeNullRecord = -2,
  kAudioVqeVoiceEqSizeMisalignedRecord = -3,
  kAudioVqeVoiceEqSizeNullSize = -4,
  kAudioVqeVoiceEqSizeNullScratch = -5,
  kAudioVqeVoiceEqInitSide = -6,
  kAudioVqeVoiceEqInitNullRecord = -7,
  kAudioVqeVoiceEqInitMisalignedRecord = -8,
  kAudioVqeVoiceEqInitNullObject = -9,
  kAudioVqeVoiceEqInitMisalignedObject = -10,
  kAudioVqeVoiceEqInitRate = -11,
  kAudioVqeVoiceEqInitFftSize = -12,
  kAudioVqeVoiceEqInitOutputs = -13,
  kAudioVqeVoiceEqSetSide = -14,
  kAudioVqeVoiceEqSetNullObject = -15,
  kAudioVqeVoiceEqSetMisalignedObject = -16,
  kAudioVqeVoiceEqSetNullRecord = -17,
  kAudioVqeVoiceEqSetMisalignedRecord = -18,
  kAudioVqeVoiceEqSetNullCurve = -19,
  kAudioVqeVoiceEqSetMisalignedCurve = -20,
  kAudioVqeVoiceEqSetGainRange = -21,
  kAudioVqeVoiceEqApplyNullObject = -25,
  kAudioVqeVoiceEqApplyMisalignedObject = -26,
  kAudioVqeVoiceEqApplyNullRecord = -27,
  kAudioVqeVoiceEqApplyMisalignedRecord = -28,
  kAudioVqeVoiceEqApplyNullScratch = -29,
  kAudioVqeVoiceEqApplyMisalignedScratch = -30,
  kAudioVqeVoiceEqApplyOutputs = -31,
  kAudioVqeVoiceEqApplyRate = -32,
  kAudioVqeVoiceEqBandGuard = -35,
};

struct AudioVqeVoiceEqualiser {
  uint32_t guard;             // 0x5A5A5A5A
  uint32_t sampleRate;
  uint32_t frameLen;
  uint32_t halfSize;          // N/2
  uint32_t fftSize;           // N
  uint32_t specFloats;        // N + 2
  uint32_t gainCount;         // 30 at 16 kHz, 50 at 48 kHz
  uint32_t outputs;           // 1..8
  int8_t gains[kAudioVqeVoiceEqGains];  // dB, -50..20
  int8_t offset;              // dB, added to every gain
  uint8_t reserved[5];
  float* fir[kAudioVqeVoiceEqBands];    // N taps each, after the header
  uint64_t* firGuard;         // 0x5A5A5A5A5A5A5A5A after the filters
  AudioVqeVoiceFftObject fft;
};

// Object and scratch bytes for the side (0 up, 1 down): N x 16 + 12,976 and
// 30,000 when the object is reserved (see above), else 0 and 0.
int32_t AudioVqeVoiceEqSize(const AudioVqeVoiceParam* record, uint32_t* size, uint32_t* scratch,
                            uint32_t side);
// Sets up the object (objectBytes as reserved); 0 without touching it when
// the side reserves none.
int32_t AudioVqeVoiceEqInit(void* object, uint32_t objectBytes, const AudioVqeVoiceParam* record,
                            uint32_t side);
// Stores the curve (gains and, in the byte after them, the offset) and
// designs the filters. A gain outside -50..20 dB among the first G refuses
// the curve with -21: the gains in range are stored, the others keep their
// values and the filters stay as they were.
int32_t AudioVqeVoiceEqSetParam(AudioVqeVoiceEqualiser* eq, const AudioVqeVoiceParam* record,
                                const AudioVqeVoiceEqParam* curve, uint32_t side);
// Equalises every output channel's band spectra (working record slots
// 3c + b) in place. `scratch` holds kAudioVqeVoiceEqScratchBytes bytes,
// 4-byte aligned. 0, or the sum (48 kHz) or last channel's (16 kHz) band
// results, each 0 or -35 for a damaged guard word.
int32_t AudioVqeVoiceEqApply(AudioVqeVoiceEqualiser* eq, AudioVqeVoiceFrame* work,
                             void* scratch);

// The Kaiser window (beta 15) of N = 512 or 1,024 taps; null for another N.
const float* AudioVqeVoiceEqKaiserWindow(uint32_t n);

#endif  // VOICE_ENHANCE_EQ_AUDIO_VQE_VOICE_EQ_H

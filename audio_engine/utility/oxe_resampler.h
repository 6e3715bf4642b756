// The engine's PCM resampler: converts 16-bit mono PCM between any two rates
// from 8000 to 48000 Hz (44100 Hz and its relatives included). Every rate
// conversion of the engine goes through it: device rate to processing rate
// and back, mixer inputs, file playback and recording, quality measurement.
//
// The conversion is fixed point. By ratio it is a plain copy; an all-pass
// half-band up-by-2 (alone for exactly 2x, or followed by a 6-tap fractional
// interpolator at the doubled rate for other ratios); for the common
// down-sampling ratios (4:3, 3:2, 2:1, 8:3, 3:1, and 4:1 / 6:1 after an
// all-pass down-by-2) a resonant AR2 pre-filter with a polyphase 12-tap FIR;
// for 44.1 kHz down to the 10 ms-aligned rates a fourth-order low-pass and
// the fractional interpolator. Input is processed in batches of 10 ms (or a
// whole number of rate cycles for rates that are not multiples of 100 Hz);
// filter histories carry across batches and calls, so a stream converted in
// frames sounds as if converted in one piece.
//
// An object is created for one frame size: every apply converts exactly the
// input samples given at creation into exactly the output samples given at
// creation. Not thread-safe: one object per stream and thread. Creation
// allocates; apply never does.
#ifndef AUDIO_ENGINE_UTILITY_OXE_RESAMPLER_H
#define AUDIO_ENGINE_UTILITY_OXE_RESAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PCM_RESAMPLE_OK 0
#define PCM_RESAMPLE_ERR_CREATE 1  // null out, allocation failed, or refused
#define PCM_RESAMPLE_ERR_RATE 2    // a rate <= 0
#define PCM_RESAMPLE_ERR_NULL 3

#define PCM_RESAMPLE_MIN_RATE 8000
#define PCM_RESAMPLE_MAX_RATE 48000
// The longest frame an object accepts: 120 ms at 48 kHz.
#define PCM_RESAMPLE_MAX_SAMPLES 5760

// Creates a converter from `inRate` to `outRate` for frames of `inSamples`
// input and `outSamples` output samples: 0 and *obj; 2 for a rate <= 0; 1 for
// a null `obj`, a failed allocation, a rate outside 8000..48000, or frame
// lengths whose ratio is not the rates' ratio (*obj null on failure).
int32_t pcm_resample_create(int32_t inRate, int32_t outRate, int32_t inSamples,
                            int32_t outSamples, void** obj);
// Converts one frame: `in` holds the input samples given at creation, `out`
// receives the output samples given at creation. 3 for a null argument; 0
// otherwise. An object that was not set up does nothing.
int32_t pcm_resample_apply(const int16_t* in, int16_t* out, void* obj);
// Clears the filter histories (a new stream starts). Null ok.
void pcm_resample_reinit(void* obj);
// Frees the object. Null ok.
void pcm_resample_close(void* obj);

// Which conversion an object uses; for tests and diagnostics.
enum {
  PCM_RESAMPLE_COPY = 0,
  PCM_RESAMPLE_UP2 = 1,          // half-band up-by-2 only
  PCM_RESAMPLE_UP2_FRAC = 2,     // up-by-2, then fractional interpolation
  PCM_RESAMPLE_DOWN_FIR = 3,     // AR2 + polyphase FIR (after down-by-2 for 4:1, 6:1)
  PCM_RESAMPLE_LOWPASS_FRAC = 4  // fourth-order low-pass, then fractional interpolation
};
// The method of `obj`, -1 for null.
int32_t pcm_resample_method(const void* obj);
// The batch size in input samples, 0 for null.
int32_t pcm_resample_batch(const void* obj);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_RESAMPLER_H

// The jitter buffer's time-scale signal processing on 16-bit PCM: the kernel
// that shortens (or lengthens) a 40 ms block by whole pitch periods, found by
// a normalised cross-correlation search, and joined with a linear cross-fade.
// The PCM processing (oxe_jb_pcm) runs the kernel on its TSM input when the
// depth algorithm asks for compression.
//
// Everything is integer arithmetic on caller-owned buffers: no state, no
// allocation, safe on any thread. Durations are milliseconds; in samples they
// are rate / 1000 x ms (x 10 / 10 for the half-millisecond ones).
#ifndef AUDIO_ENGINE_AJB_OXE_JB_TSM_H
#define AUDIO_ENGINE_AJB_OXE_JB_TSM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_TSM_OK 0
#define OXE_JB_TSM_ERR_NULL (-1)
#define OXE_JB_TSM_ERR_LENGTH (-2)  // input not 40 ms
#define OXE_JB_TSM_ERR_SHIFT (-3)   // shift 0, or outside its allowed range
#define OXE_JB_TSM_ERR_ROOM (-4)    // no room for the search, or output room too small
#define OXE_JB_TSM_ERR_RATE (-5)    // rate outside 8000..48000

// Writes fade-out[i] weighted down from 1 and fade-in[i] weighted up from 0
// (Q15 linear ramps of `length` steps) into out[0..length). The output may
// alias either input.
void OXE_JB_CrossFade(const int16_t* fadeIn, const int16_t* fadeOut, int16_t* out, int32_t length);

// The lag in 0..range where region[lag..lag+length) best matches
// template[0..length) by normalised cross-correlation (coarse search on a
// 2:1 decimated signal, refined over three lags at full rate). Reads
// region[0..length+range). 0 for a template of 0 or 1 sample or a silent
// region; *score (may be null) receives the winning score (0 for those).
int32_t OXE_JB_CorrSearch(const int16_t* tmpl, const int16_t* region, int32_t length,
                          int32_t range, int32_t* score);

// The time-scale kernel. `in` holds 40 ms: 20 ms already played (look-behind)
// and the next 20 ms. `shift` in samples: exactly -2.5 ms compresses (removes
// 2.5 to 12.5 ms of the new 20 ms), +2.5..+7.5 ms stretches. Writes the
// replacement for the new 20 ms into `out` (room `outRoom` samples) and its
// length into *outLen. 0, or one of the codes above.
int32_t OXE_JB_Tsm_Process(const int16_t* in, int16_t* out, int32_t inLen, int32_t* outLen,
                           int32_t shift, int32_t rate, int32_t outRoom);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_TSM_H

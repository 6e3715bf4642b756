/* The virtual audio device's controls as flat C functions, for a program
 * that sees the media layer only through its installed headers (the example
 * caller, another project's tests). They point the virtual microphone at a
 * WAV file, the virtual loudspeaker at another, and optionally put the room
 * between them; the audio unit then runs in real time when the layer starts
 * it. There is no sound card behind this: see audio_unit.h.
 *
 * Call the setters before the layer opens its audio streams (the device
 * takes its source and sink when the unit starts), and VAUDIO_CloseSpeaker
 * when the call is over. Any thread; one device per process. */
#ifndef PLATFORM_AUDIO_VIRTUAL_AUDIO_API_H
#define PLATFORM_AUDIO_VIRTUAL_AUDIO_API_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define VAUDIO_OK 0
#define VAUDIO_ERR_ARGUMENT 1 /* a null path, a rate or level out of range */
#define VAUDIO_ERR_FILE 2     /* the WAV cannot be read, or is not 16-bit mono PCM */
#define VAUDIO_ERR_WRITE 3    /* the loudspeaker's WAV could not be written */
#define VAUDIO_ERR_STATE 4    /* no loudspeaker file was set; not in step mode; no unit runs */
#define VAUDIO_ERR_TIMEOUT 5  /* the layer's threads did not finish a step's work in time */

/* The microphone plays this 16-bit mono WAV once, then silence. Its rate must
 * be the device's (the device never resamples: another rate gives silence). */
RTC_EXPORT int32_t VAUDIO_SetMicrophoneWav(const char* path);
/* The loudspeaker collects what it plays; VAUDIO_CloseSpeaker writes it to
 * `path` as a 16-bit mono WAV at the device's rate. */
RTC_EXPORT int32_t VAUDIO_SetSpeakerWav(const char* path);
/* The microphone also hears the loudspeaker: delayed by `delayMs`, through a
 * synthetic room of `rt60Seconds` reverberation whose energy is `gain`
 * squared, plus Gaussian noise of `noiseRms` (full scale 32767). The room is
 * built for the device rate `rate` (8000 to 48000 Hz). Repeatable by seed. */
RTC_EXPORT int32_t VAUDIO_SetAcousticLoop(int32_t rate, uint32_t delayMs, float gain,
                                          float rt60Seconds, float noiseRms, uint32_t seed);
/* What the loudspeaker played so far: samples and their summed square
 * (full scale 1.0), cumulative, for levels over any period. */
RTC_EXPORT int32_t VAUDIO_GetSpeakerEnergy(uint64_t* samples, double* energy);
/* When the microphone delivered its first sample and the loudspeaker took
 * its first, in nanoseconds of the monotonic clock (CLOCK_MONOTONIC, shared
 * by the processes of one machine); 0 for one that has not started. Two
 * endpoints' files are lined up in time with these. */
RTC_EXPORT int32_t VAUDIO_GetStartTimes(int64_t* microphoneNs, int64_t* speakerNs);
/* Writes the loudspeaker's WAV (once) and forgets the source, sink and loop.
 * Also while the unit runs: from then on the microphone is silent and the
 * loudspeaker plays into nothing. */
RTC_EXPORT int32_t VAUDIO_CloseSpeaker(void);
/* The device's route moves to the one output port `output` ("Speaker",
 * "Receiver", "Headphones", "BluetoothHFP"), and the audio session posts a
 * route change with `reason` (0 unknown, 1 new device available, 2 old
 * device unavailable, 3 category change, 4 override), as the system does
 * when headphones are plugged in or pulled out during a call. */
RTC_EXPORT int32_t VAUDIO_ChangeRoute(const char* output, int32_t reason);

/* Step mode, for a program that runs the whole call on virtual time (the
 * example caller's --step calls, CI): the audio unit runs only the quanta
 * asked for with VAUDIO_RunQuanta, and every timed part of the layer (its
 * engine and network adaptation: time stamps, arrival times, intervals,
 * delays) reads a virtual clock that only VAUDIO_SetClock moves, starting at
 * `startUs` microseconds. Set before the layer starts the unit; `on` 0 goes
 * back to real time and the monotonic clock. The machine's speed and load
 * then change nothing in what the call plays. */
RTC_EXPORT int32_t VAUDIO_SetStepMode(int32_t on, int64_t startUs);
/* Moves the virtual clock forward to `nowUs` (never back: an earlier time is
 * refused with VAUDIO_ERR_ARGUMENT). Work handed to the layer's threads
 * before (packets received since the last step) is finished first, at the
 * time it was handed over, at most 30 s (VAUDIO_ERR_TIMEOUT): what such work
 * reads from the clock never depends on how soon its thread ran. The layer's
 * threads asleep on the clock until a time up to `nowUs` (the video engine's,
 * the transport's, timers and periodic reports) are woken one at a time in
 * the order of their deadlines, the clock standing at each deadline, and
 * what each one sets off is done before the next wakes (30 s at most each). */
RTC_EXPORT int32_t VAUDIO_SetClock(int64_t nowUs);
/* Runs `quanta` quanta of the started unit (its capture then render
 * callbacks, back to back, at the clock's current time) once the work handed
 * to the layer's threads before is done, then waits until
 * the layer's threads have done all the work those callbacks handed them
 * (encoding and sending, receiving into the jitter buffer), at most 30 s:
 * after it returns, nothing runs until the next call. VAUDIO_ERR_STATE when
 * not in step mode or no unit runs; VAUDIO_ERR_TIMEOUT when the threads did
 * not finish in time. 0 quanta only waits for the threads (also while no
 * unit runs: the streams' set-up is handed to the threads too). */
RTC_EXPORT int32_t VAUDIO_RunQuanta(int32_t quanta);
/* Samples per quantum of the running unit, 0 while none runs. */
RTC_EXPORT int32_t VAUDIO_GetQuantumFrames(void);
/* Quanta the device lost because its audio thread fell more than its
 * buffers behind (real time only): their capture was dropped and silence
 * played. */
RTC_EXPORT int32_t VAUDIO_GetLostQuanta(uint64_t* lost);
/* The rate of the running audio unit, 0 while none runs. */
RTC_EXPORT int32_t VAUDIO_GetRate(void);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_AUDIO_VIRTUAL_AUDIO_API_H */

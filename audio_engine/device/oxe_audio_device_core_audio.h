// The I/O unit module: the device factory and device stream of the device
// layer (oxe_audio_device), over one input/output audio unit of the platform
// (platform/audio/audio_unit.h) that serves both directions.
//
// The unit's input callback cuts the microphone signal into 10 ms frames and
// hands each to the engine's capture entry (OXE_PutCaptureFrame); its render
// callback pulls 10 ms frames through the render entry (OXE_GetRenderFrame)
// and serves requests of any size from them. Each side keeps at most one
// 10 ms frame staged; the callbacks allocate nothing. Both entries are reached
// through the engine's neighbour table, so tests can watch what the callbacks
// deliver and pull.
//
// The module also reacts to the audio session's events (interruptions, route
// changes, the application becoming active, media-services resets) that the
// session wrapper (oxe_audio_device_session) forwards, and reports latencies,
// the route and the output volume as stream capabilities.
//
// Threads: the platform's audio thread runs the two callbacks without the
// module's lock; notification handlers (main queue), start, stop and teardown
// take the module's recursive lock, which is also held across the 100 ms
// pauses of the start retries.
#ifndef AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_CORE_AUDIO_H
#define AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_CORE_AUDIO_H

#include <stdint.h>

#include "audio_engine/device/oxe_audio_device_defs.h"

#define OXE_IOS_LATENCY_PARAM 80
#define OXE_IOS_LATENCY_PARAM_SHORT 67
#define OXE_IOS_RATE_DEFAULT 44100
#define OXE_IOS_RATE_NEW_GENERATION 16000
#define OXE_IOS_SHORT_BUFFER_SECONDS 0.005f
#define OXE_IOS_INIT_ATTEMPTS 5
#define OXE_IOS_RETRY_PAUSE_MS 100
#define OXE_IOS_OTHER_AUDIO_CHECK_MS 500
#define OXE_IOS_CALLBACK_LOG_EVERY 1000

extern "C" {

// The factory table (slot order of OXE_AudDevFactory).
const OXE_AudDevFactory* OXE_iOS_CoreAudio_GetFactory(void);
// Rebuilds the unit with input allowed and starts both directions. 0, or -1.
// Without `force` nothing is done once input is allowed.
int32_t OXE_iOS_ReCreateAudioUnitWithInput(int32_t force);
// While interrupted: at most every 500 ms, resume when no other audio plays.
void OXE_iOS_CheckOtherAudioAndReActive(void);
int32_t OXE_iOS_GetPlayChannels(void);
int32_t OXE_iOS_IsStereoPlay(void);
int32_t OXE_iOS_IsMusicMode(void);
int32_t OXE_iOS_IsInputDisabled(void);
int32_t OXE_iOS_IsInterrupted(void);
int32_t OXE_iOS_GetClkLatencyParam(void);
uint32_t OXE_iOS_GetRenderTimes(void);
uint32_t OXE_iOS_GetCaptureTimes(void);
void OXE_iOS_SetCategoryByEngine(uint8_t on);
void OXE_iOS_SetDealInterruptByEngine(uint8_t on);

// ---- test views ----
// Samples staged on the capture side and left over on the render side.
int32_t OXE_iOS_GetCaptureStaged(void);
int32_t OXE_iOS_GetRenderLeftover(void);
int32_t OXE_iOS_IsInputAllowed(void);
int32_t OXE_iOS_HasUnit(void);
int32_t OXE_iOS_IsUnitRunning(void);
// Pending directions to restart when the application becomes active (bit 0
// capture, bit 1 render).
int32_t OXE_iOS_GetPending(void);
// Back to the state at load (flags, counters, routes); no unit may exist.
void OXE_iOS_ResetForTest(void);

}  // extern "C"

namespace oxe_engine {

// Handlers of the session's events (forwarded by the session wrapper).
void propListener(int32_t reason);
void interruptionListener(int32_t type);
void interruptionListenerByCallEnd(void);
void becomeActiveListener(void);
void mediaServicesResetListener(void);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_CORE_AUDIO_H

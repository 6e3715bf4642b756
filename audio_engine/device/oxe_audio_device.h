// The device layer: the engine's platform-neutral view of the audio hardware.
//
// It keeps, per direction, the factory and stream in use, whether the
// direction runs and whether it is external (the application delivers or
// consumes the PCM itself through the run loop). When neither direction is
// external both use the same factory and stream, which the I/O unit module
// (oxe_audio_device_core_audio) supplies. The layer also rebuilds the device
// after stalls and media-services resets, and holds the queue between
// background music and the capture chain.
//
// Start, stop, route changes and stream destruction run under the
// device-operation lock, restarts under the restart lock (both recursive).
// The running and external flags are read without locks by the capture and
// render paths.
#ifndef AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_H
#define AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_H

#include <stdint.h>

#include "audio_engine/device/oxe_audio_device_defs.h"
#include "audio_engine/engine/oxe_audio_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

// Runs the factory's init; direction 3 clears both external flags and makes
// the factory both directions' factory, 1 and 2 one side's. Creates the
// locks when missing. The init's result, 8216 without a factory, 8215 when a
// lock cannot be created.
int32_t OXE_AudDev_System_Init(int32_t direction);
// Direction 1 makes capture external, any other value render: factory and
// stream of that side become null. 0.
int32_t OXE_AudDev_SetExternal(int32_t direction);
void OXE_AudDev_Set_CurRender_To_Capture(void);
void OXE_AudDev_Set_CurCapture_To_Render(void);
void OXE_AudDev_ClearCaptureState(void);
void OXE_AudDev_ClearRenderState(void);
void OXE_AudDev_Shutdown_Capture(void);
void OXE_AudDev_Shutdown_Render(void);
int32_t OXE_AudDev_Shutdown(void);
// Lets the direction's factory create a stream (3: the capture factory, the
// stream serves both). 0, 8215 without a stream, 8211 without a factory.
int32_t OXE_AudDev_CreateStreamEx(int32_t direction, const OXE_AudDevStreamParam* params);
// Creates the direction's stream unless one that already covers the request
// exists; rebuilds a stream made for less. 0 or the creation's code.
int32_t OXE_AudDev_CreateStream(int32_t direction, const OXE_AudDevStreamParam* params);
// Destroys the streams (the capture one unless capture is external, then a
// render stream of its own) and marks both directions stopped.
void OXE_AudDev_DestroyStreams(void);
int32_t OXE_AudDev_GetCapDevFreq(uint32_t* rate);
int32_t OXE_AudDev_GetRdrDevFreq(uint32_t* rate);
int32_t OXE_AudDev_SetAudioRoute(int32_t route);
int32_t OXE_AudDev_SetAudioDefaultRoute(int32_t route);
int32_t OXE_AudDev_GetAudioRoute(int32_t* route);
// The route the device plays to, read under the device-operation lock (a
// restart on another thread may replace the stream meanwhile) and without
// logging its absence: 0, or 8209 when the device does not play (render
// external, or no stream yet), 8211 for a null pointer; on another failure
// the route capability's code.
int32_t OXE_AudDev_GetPlayRoute(int32_t* route);
int32_t OXE_AudDev_StartInputStream(void);
int32_t OXE_AudDev_StopInputStream(void);
int32_t OXE_AudDev_StartOutputStream(void);
int32_t OXE_AudDev_StopOutputStream(void);
int32_t OXE_AudDev_SetSpeakerVolume(int32_t volume);
int32_t OXE_AudDev_GetPlaybackDevLen(uint32_t* samples);
int32_t OXE_AudDev_GetRecordingDevLen(uint32_t* samples);
int32_t OXE_AudDev_IsExtCapture(void);
int32_t OXE_AudDev_IsExtRender(void);
int32_t OXE_AudDev_IsCapRunning(void);
int32_t OXE_AudDev_IsRdrRunning(void);
// The same flags by direction (1 capture, 2 render), for the run loop.
int32_t OXE_AudDev_IsExternal(int32_t direction);
int32_t OXE_AudDev_IsRunning(int32_t direction);
// Fills the process-wide parameter template for (echo switch, direction)
// and returns it.
OXE_AudDevStreamParam* OXE_AudDev_SetStreamParam(uint8_t echoSwitch, int32_t direction);
int32_t OXE_AudDev_RestartCapture(void);
int32_t OXE_AudDev_RestartRender(void);
int32_t OXE_AudDev_RestartCaptureAndRender(void);
// Type 1 (capture stalled), 2 (playout stalled), 3 (media-services reset);
// what is restarted depends on the external flags.
void OXE_AudDev_RestartDevice(int32_t type);
uint32_t OXE_AudDev_GetRenderTimes(void);
uint32_t OXE_AudDev_GetCaptureTimes(void);

// Background-music queue: 20 frames of 3,840 bytes.
int32_t OXE_AudDev_CreateBgmCapDataPool(void);
void OXE_AudDev_DestroyBgmCapDataPool(void);
// 0, or -1 for a null frame or data, no pool or a full pool.
int32_t OXE_AudDev_PutBgmCapData(const OXE_AudioFrame* frame);
// Copies the oldest frame's fields and `bytes` of its data into `record`
// (whose data pointer names the destination): 0, or -1 (null record or data,
// no pool, empty pool; the record is then untouched).
int32_t OXE_AudDev_GetBgmCapData(OXE_AudioFrame* record, int32_t bytes);

// The factory the layer initialises: the I/O unit module's, unless another
// backend (or a test's recording factory) was installed. Install while the
// layer is shut down; null restores the I/O unit module.
const OXE_AudDevFactory* OXE_AudDev_GetFactory(void);
void OXE_AudDev_SetFactory(const OXE_AudDevFactory* factory);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_H

// The receive side of the run state (oxe_engine_run): the render pull that
// the device side calls every 10 ms of output, the distribution of received
// packet records into the channels' streams, and the network packet counter
// that notices a playback device that stopped pulling.
//
// The render pull takes one decoded 10 ms frame from every listening
// channel's stream pair (oxe_stream), silences channels that have had no
// packet for 500 ms, hands the frames to the mixer's down path, runs the
// render-side processing chain on the mix and then calls the
// network-adaptation procedure. It holds only the render mutex and works in
// fixed buffers. The distribution holds only the receive mutex.
//
// The mixer's down path and the render-side chain are reached through
// OXE_RenderLinks, so tests can stand in for them.
#ifndef AUDIO_ENGINE_ENGINE_OXE_RENDER_PULL_H
#define AUDIO_ENGINE_ENGINE_OXE_RENDER_PULL_H

#include <stdint.h>

#include "audio_engine/engine/oxe_audio_frame.h"

#define OXE_RENDER_BUFFER_BYTES 1920
#define OXE_RENDER_THREAD_PRIORITY 47
#define OXE_NOPACKET_SILENCE_MS 500
#define OXE_JITTER_STAT_PERIOD_MS 5000
#define OXE_NETPKT_STALL_COUNT 100
#define OXE_NETPKT_NOTIFY_EVERY 25
#define OXE_NETPKT_RESTART_EVERY 250
#define OXE_NOTIFY_PLAY_STALL 35

extern "C" {

// ---- mixer down path, render-side chain, quality monitor ----
// The mixer (oxe_conference.h), the chain (oxe_audio.h) and the quality
// monitor (level point 3, oxe_vqm.cc) provide the defaults.
void OXE_VQM_MeasureDownLevel(uint32_t channel, const OXE_AudioFrame* frame);

typedef struct OXE_RenderLinks {
  // One channel's decoded frame into the down mix (channel, frame, stream).
  int32_t (*pfnConfDownPutFrame)(uint32_t, const OXE_AudioFrame*, void*);
  // The down mix of this period into `out` (psData with 1,920 bytes of room).
  int32_t (*pfnConfDownGetFrame)(OXE_AudioFrame*);
  // The render-side chain from `in` to `out` (psData with 1,920 bytes of room).
  void (*pfnAudioVQEDown)(OXE_AudioFrame*, OXE_AudioFrame*);
  // 1 while the down quality-monitor switch is on.
  int32_t (*pfnAudioGetDownVqmSwitch)(void);
  void (*pfnVqmMeasureDownLevel)(uint32_t, const OXE_AudioFrame*);
} OXE_RenderLinks;

const OXE_RenderLinks* OXE_RenderLinks_Default(void);
// Installs `links` (kept by pointer; null restores the default). For tests,
// while no pull runs.
void OXE_RenderLinks_Set(const OXE_RenderLinks* links);

// The render pull: fills `frame` (psData with 1,920 bytes of room) with the
// processed down mix of 10 ms. 0; 4105 without run state; 4107 when no
// channel plays or listens and no local playback runs (the network-adaptation
// procedure is then not called). Audio thread.
int32_t OXE_EngineRun_GetFrame_New(OXE_AudioFrame* frame);
// Copies the packet record (`size` bytes, at least the record layout) into
// channel `id`'s receive pool and hands the oldest pooled packet to the
// channel's stream. 0; 4103 empty slot; the transport's code. `kind` 0 RTP,
// 1 RTCP (returned to the pool). Media layer's receive thread.
int32_t OXE_RecvPktDistribute(uint32_t id, const void* packet, uint32_t size, int32_t kind);
// Counts a packet the media layer received for channel `id`; a count that
// keeps growing without render pulls reports a stalled playback device.
void OXE_EngineRun_NetworkPacketRecv(uint32_t id, int32_t kind);

// Test control: the first pull raises its thread to the real-time policy
// unless `skip` is 1.
void OXE_RenderPull_SetSkipPriorityRaise(int32_t skip);

// ---- play-data callbacks ----
// What a play-data callback receives: kind 0 the render chain's processed
// output (on the render thread), kind 1 the frames of external render mode
// (on "OXE_External_PlayDataCB_ThreadFunc"). Kind 2 can be registered but no
// path calls it.
typedef struct OXE_PlayData {
  int32_t iKind;
  void* pUser;
  int32_t iSamplesPerChannel;  // rate / 100
  int16_t* psData;
  int32_t iLength;             // bytes
  int32_t iSampleRate;
  int32_t iBitsPerSample;
  int32_t iChannels;
} OXE_PlayData;
typedef void (*OXE_PlayDataCallBack)(const OXE_PlayData* data);

#define OXE_PLAY_DATA_KINDS 3

// Stores the callback of `kind` (0..2) under the play-data mutex; 0, or -1
// for another kind or without run state.
int32_t OXE_EngineRun_SetPlayDataCallBack(int32_t kind, OXE_PlayDataCallBack callback, void* user);
// Calls the kind's callback, when one is registered, under the play-data mutex.
void OXE_EngineRun_CallPlayData(int32_t kind, const OXE_AudioFrame* frame);

// ---- external render mode ----
// External capture needs no preparation: 0.
int32_t OXE_EngineRun_External_InitCapture(void);
// Creates the external output pool (20 frames of 960 bytes) and starts the
// get-play-data and play-data-callback threads for frames of `rate` and
// `channels`. 0; 4110 (events) or 4099 (threads), after which the run state
// is deleted.
int32_t OXE_EngineRun_External_InitRender(int32_t rate, int32_t channels);
// Stops both threads, destroys their events and the pool. 0.
int32_t OXE_EngineRun_External_Shutdown_Render(void);
// Frames handed to the kind-1 callback.
uint32_t OXE_EngineRun_GetExtRenderCount(void);
// The largest jitter-buffer packet count over all channels.
int32_t OXE_EngineRun_MaxJbPackets(void);

}  // extern "C"

#endif  // AUDIO_ENGINE_ENGINE_OXE_RENDER_PULL_H

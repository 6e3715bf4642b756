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
// OXE_RenderLinks, so tests can stand in for them; their modules answer with
// placeholders (audio_engine/audio_engine_pending.cc) until they land.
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

// ---- mixer down path and render-side chain ----
// Puts one channel's decoded frame into the down mix.
int32_t OXE_ConfDown_PutFrame(uint32_t channel, OXE_AudioFrame* frame);
// The down mix of this period into `out` (psData with 1,920 bytes of room).
int32_t OXE_ConfDown_GetFrame(OXE_AudioFrame* out);
// The render-side chain from `in` to `out` (psData with 1,920 bytes of room).
void OXE_Audio_VQEDown(OXE_AudioFrame* in, OXE_AudioFrame* out);
// 1 while the down quality-monitor switch is on.
int32_t OXE_Audio_GetDownVqmSwitch(void);
void OXE_VQM_MeasureDownLevel(uint32_t channel, const OXE_AudioFrame* frame);

typedef struct OXE_RenderLinks {
  int32_t (*pfnConfDownPutFrame)(uint32_t, OXE_AudioFrame*);
  int32_t (*pfnConfDownGetFrame)(OXE_AudioFrame*);
  void (*pfnAudioVQEDown)(OXE_AudioFrame*, OXE_AudioFrame*);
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

}  // extern "C"

#endif  // AUDIO_ENGINE_ENGINE_OXE_RENDER_PULL_H

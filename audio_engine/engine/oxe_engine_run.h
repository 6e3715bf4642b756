// The run state: the channel table, the per-channel records and the two
// engine threads that move audio in 10 ms frames between the device side and
// the network side.
//
// Send direction: the capture entry (OXE_EngineRun_PutFrame) writes 10 ms into
// the up PCM pool and wakes "VARN_Process"; that thread runs the capture-side
// chain, the mixer's up output and each sending channel's up processing
// (encoding into packet records in the channel's send pool), then wakes
// "VARN_UDPSend", which hands one packet per channel per pass to the channel
// transport. Both threads start with the first channel and stop with the last.
// A capture stall (no frame for 500 ms) keeps sending alive with silence frames
// marked muted, reports the capture error and asks the device layer for a
// restart on every sixth time-out, at most three times between device stops.
//
// Locks: the receive, send, process and render mutexes guard the channel table
// against the receive distribution, the send thread, the process thread and
// the render pull; channel deletion takes the channel out of the table and
// then passes through them one at a time, in that order, and no path holds
// two of them. All are recursive.
//
// Driving the process thread from a test: OXE_EngineRun_SetProcessWait
// replaces the wait of "VARN_Process" (normally a 500 ms timed wait on its
// event). The replacement decides when the thread runs its next round of
// passes and whether that round counts as a capture time-out, so a test steps
// the loop frame by frame without sleeping. The engine clock (timestamps,
// intervals, send delays) is OXE_OS_GetTickMs, which OXE_OS_UseClock replaces.
// Neighbours (mixer, device, streams, transport) are reached through
// OXE_EngineLinks (oxe_engine_links.h), which tests can also stand in for.
#ifndef AUDIO_ENGINE_ENGINE_OXE_ENGINE_RUN_H
#define AUDIO_ENGINE_ENGINE_OXE_ENGINE_RUN_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "audio_engine/utility/oxe_pcm_pool.h"

#define OXE_MAX_CHANNEL_NUM 18

// Run-state result codes.
#define OXE_ENGINERUN_ERR_NOMEM 0x1002         // 4098
#define OXE_ENGINERUN_ERR_THREAD 0x1003        // 4099
#define OXE_ENGINERUN_ERR_MUTEX 0x1005         // 4101
#define OXE_ENGINERUN_ERR_NO_FREE_CHANNEL 0x1006  // 4102
#define OXE_ENGINERUN_ERR_CHANNEL_EMPTY 0x1007    // 4103
#define OXE_ENGINERUN_ERR_NOT_READY 0x1009     // 4105: missing, or capture stalled
#define OXE_ENGINERUN_ERR_NO_POOL 0x100B       // 4107
#define OXE_ENGINERUN_ERR_EVENT 0x100E         // 4110

#define OXE_UP_POOL_FRAMES 30
#define OXE_PCM_FRAME_BYTES 960
#define OXE_RECV_POOL_PACKETS 120
#define OXE_SEND_POOL_PACKETS 30
#define OXE_RTP_DUMP_NUM 6
#define OXE_THREAD_PRI_ENGINE 40
#define OXE_PROCESS_WAIT_MS 500
#define OXE_SEND_WAIT_MS 500

// One existing channel. Words that several threads read without a lock are
// atomic; the rest belong to the thread named beside them.
typedef struct OXE_Channel {
  void* pStream;     // send and receive stream pair
  void* pTransport;  // channel transport
  OXE_PacketPool* pstRecvPool;  // 120 packets
  OXE_PacketPool* pstSendPool;  // 30 packets
  // 0 and 2 take part in capture and the up schedule; other values keep the
  // channel out. Stored without a range test.
  std::atomic<uint32_t> uiDataType;
  std::atomic<uint32_t> uiSendState;    // 1 while sending
  std::atomic<uint32_t> uiListenState;  // 1 while listening
  uint32_t uiId;
  // Counted by the render side per pull without packets and cleared by the
  // receive side when a packet arrives.
  std::atomic<int32_t> iNoPacketPullCount;
  std::atomic<int32_t> iNoPacketTime;  // saturating
  int32_t iNoPacketThreshold;  // 1,000 ms
  std::atomic<uint8_t> ucTimedOut;
  void* apRtpDump[OXE_RTP_DUMP_NUM];
  // 10 ms units sent, the frame stamp: counted by the process thread, set
  // back to 0 by a start of sending on the application's thread.
  std::atomic<int32_t> iSentFrames;
  uint32_t uiLastJitterStatTime;
  std::atomic<uint32_t> uiNetPacketCount;
  uint32_t uiRecvPoolHighMark;
  // 0 none, 1 silence fed while capture stalls, 2 data-type switch.
  std::atomic<uint8_t> ucMuteFlag;
  std::atomic<uint8_t> ucMuteCountdown;
} OXE_Channel;

// Replaces the wait of "VARN_Process": blocks until the thread should run its
// next round of passes; answers 1 when the round is a time-out (no capture for
// `timeoutMs`), 0 when woken. The default is OXE_OS_Event_TimedWait on `event`.
// A replacement must return promptly once the thread is being stopped (the
// stop sets `event`).
typedef int32_t (*OXE_EngineRun_WaitFunc)(void* user, OXE_OS_Event* event, uint32_t timeoutMs);

typedef void (*OXE_NetateProc)(void* user);

extern "C" {

// Creates the run state: up PCM pool, the seven mutexes, both events. 0, or
// 4098, 4101, 4110 (the partial state is deleted first).
int32_t OXE_EngineRun_Create(void);
// Stops both threads, frees remaining channels, destroys events, mutexes and
// pools. Safe when the run state was never created.
void OXE_EngineRun_Delete(void);
// Takes the lowest free id, builds the channel and starts both threads. 0 and
// *id, or 4102 (all 18 used), 4098, 4099, 4105 (no run state) or a neighbour's
// code. *id is 0xFFFFFFFF on failure.
int32_t OXE_EngineRun_ChannelCreate(uint32_t* id);
// Removes channel `id` from the table (nothing finds it after) and returns
// it, or null when the slot is empty; the caller finishes it.
OXE_Channel* OXE_EngineRun_ChannelDetach(uint32_t id);
// Waits, one table mutex at a time, until no engine thread still uses the
// detached channel, releases it and stops the devices and threads nobody
// needs any more. Nothing when `channel` is null. Called with no lock held
// that an application callback could want: it waits for a call out of the
// engine already running on another thread.
void OXE_EngineRun_ChannelFinish(uint32_t id, OXE_Channel* channel);
// Detach and finish.
void OXE_EngineRun_ChannelDelete(uint32_t id);
// 0, or 4103 for an id above 17 or an empty slot.
int32_t OXE_CheckChID(uint32_t id);
// 0 and the record, or 4103. The record stays valid until the channel is deleted.
int32_t OXE_EngineRun_GetChannel(OXE_Channel** channel, uint32_t id);

int32_t OXE_EngineRun_StartProcessThread(void);
int32_t OXE_EngineRun_StopProcessThread(void);
int32_t OXE_EngineRun_StartUdpSendThread(void);
int32_t OXE_EngineRun_StopUdpSendThread(void);

// The capture entry: queues one captured frame and wakes "VARN_Process".
// Stamps the frame's timestamp, interval and (for device capture) capture time.
// 0 (also when the frame is dropped because no channel takes capture), 4107
// without the up pool, or the mixer's code when no mixer exists (queued anyway).
int32_t OXE_EngineRun_PutFrame(OXE_AudioFrame* frame);
int32_t OXE_EngineRun_StartRecv(uint32_t id);
void OXE_EngineRun_StopSend(uint32_t id);

// 1 when playback, capture or the process thread may stop.
int32_t OXE_EngineRun_CheckToStopPlay(void);
int32_t OXE_EngineRun_CheckToStopRecord(void);
int32_t OXE_EngineRun_CheckToStopProcess(void);

// Direction 1 capture, 2 playback.
void OXE_EngineRun_RestartIosDevice(int32_t direction, int32_t restartWanted);
// Runs the up processing of one channel on `frame` (process thread, process
// mutex held).
void OXE_ChannelUpProcess(uint32_t id, OXE_AudioFrame* frame, int32_t silence);

// Stores a channel's data type (no range test). A switch from 1 or 3 to 0 or
// 2 marks the channel's next 100 frames muted (mute flag 2) unless a countdown
// is already running. 0, or 4103 for an empty slot.
int32_t OXE_EngineRun_SetChannelDataType(uint32_t id, uint32_t dataType);

// Switches every channel's Opus encoder to shared music (`share` 1: audio
// application, music signal) or back to voice (0), under the process mutex
// (oxe_stream_send.h, OXE_StreamSend_SetShareMusic). The result of the last
// channel that sends Opus with an encoder: 0 or the codec's code; 0 when
// there is none.
int32_t OXE_EngineRun_CodecExchangeBgmMode(int32_t share);
// Small queries (tables read without locks).
int32_t OXE_EngineRun_NoChannelSending(void);
int32_t OXE_EngineRun_NoChannelSendingOrListening(void);
int32_t OXE_EngineRun_ChannelCount(void);
int32_t OXE_EngineRun_AnyChannelCaptures(void);

// Encoding switch (1 at load): while clear, frames are encoded as silence.
void OXE_EngineRun_SetEncodingEnabled(uint8_t enabled);
// The network-adaptation procedure called after each successful render pull;
// kept across run-state re-creation.
void OXE_EngineRun_SetNetateProc(OXE_NetateProc proc, void* user);
void OXE_EngineRun_CallNetateProc(void);

// The run state's receive and render mutexes (null while no run state
// exists), for the receive distribution and the render pull.
OXE_OS_CriticalSection* OXE_EngineRun_GetRecvMutex(void);
OXE_OS_CriticalSection* OXE_EngineRun_GetRenderMutex(void);
// The play-data, encoder and process mutexes (null while no run state exists).
OXE_OS_CriticalSection* OXE_EngineRun_GetPlayDataMutex(void);
OXE_OS_CriticalSection* OXE_EngineRun_GetEncoderMutex(void);
OXE_OS_CriticalSection* OXE_EngineRun_GetProcessMutex(void);
int32_t OXE_EngineRun_IsCreated(void);

// ---- test controls and observation ----
void OXE_EngineRun_SetProcessWait(OXE_EngineRun_WaitFunc wait, void* user);
// Wakes "VARN_UDPSend" as the process thread does after packing.
void OXE_EngineRun_WakeSendThread(void);
// Wakes "VARN_Process" to look for work (a channel started sending).
void OXE_EngineRun_WakeProcessThread(void);
OXE_PCMPool* OXE_EngineRun_GetUpPool(void);
int32_t OXE_EngineRun_IsProcessThreadRunning(void);
int32_t OXE_EngineRun_IsSendThreadRunning(void);
int32_t OXE_EngineRun_IsUpActive(void);
uint32_t OXE_EngineRun_GetThreadTimeoutCount(void);
uint32_t OXE_EngineRun_GetRestartCount(void);

}  // extern "C"

#endif  // AUDIO_ENGINE_ENGINE_OXE_ENGINE_RUN_H

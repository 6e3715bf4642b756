// The voice quality monitor: per-channel counters of the events that explain
// silence (device frames, packets in and out of the network adaptation, SSRC
// changes, unsupported payload types, decode errors, jitter-buffer loss) and a
// monitor thread, "OXE_VQM", that wakes once a second and every fifth second
// turns the counters into a diagnosis reported as notification 21
// {channel, valid, code} through the engine's notification neighbour. It also
// measures freezes of the received audio (notification 38) and reports the
// echo canceller's delay and headset-mode changes (operations reports 5012
// and 5013, every fifth second).
//
// One process-wide module, created by engine initialisation; the thread runs
// only while at least one channel exists. Every time is the engine clock
// (OXE_OS_GetTickMs), so tests drive cycles on virtual time: with manual
// ticks on, the thread still runs but leaves the ticks to OXE_VQM_Tick.
//
// Not here yet: level measurement at the four points, send and receive
// statistics, the channel statistics read-out and the user lists (their
// neighbour entries stay in audio_engine_pending.cc).
#ifndef AUDIO_ENGINE_VQM_OXE_VQM_H
#define AUDIO_ENGINE_VQM_OXE_VQM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_VQM_CHANNELS 18
#define OXE_VQM_ERR_NOMEM 32769
#define OXE_VQM_ERR_MUTEX 32770
#define OXE_VQM_ERR_EVENT 32771

// Notifications.
#define OXE_VQM_NOTIFY_DIAGNOSIS 21
#define OXE_VQM_NOTIFY_FREEZE 38

// Diagnosis codes.
#define OXE_VQM_DIAG_CAPTURE_NOT_RUNNING 1
#define OXE_VQM_DIAG_PLAY_EXCEPTION 2
#define OXE_VQM_DIAG_NO_PACKETS 4
#define OXE_VQM_DIAG_JB_LOSS 8
#define OXE_VQM_DIAG_SSRC 32
#define OXE_VQM_DIAG_PT 64
#define OXE_VQM_DIAG_DECODE 128

// Channel statuses.
enum {
  OXE_VQM_CH_CREATED = 0,
  OXE_VQM_CH_DELETED = 1,
  OXE_VQM_CH_SEND_START = 2,
  OXE_VQM_CH_SEND_STOP = 3,
  OXE_VQM_CH_LISTEN_START = 4,
  OXE_VQM_CH_LISTEN_STOP = 5,
  OXE_VQM_CH_PLAY_START = 6,
  OXE_VQM_CH_PLAY_STOP = 7
};
// Event types of OXE_VQM_DiagnosesCount.
enum {
  OXE_VQM_EV_CAPTURE_FRAME = 0,
  OXE_VQM_EV_PLAY_FRAME = 1,
  OXE_VQM_EV_NET_PACKET = 2,
  OXE_VQM_EV_NETATE_OUT = 3,
  OXE_VQM_EV_JB_LOSS = 4,
  OXE_VQM_EV_SSRC_CHANGE = 5,
  OXE_VQM_EV_PT_UNSUPPORTED = 6,
  OXE_VQM_EV_DECODE_ERROR = 7,
  OXE_VQM_EV_INTERRUPT_BEGIN = 8,
  OXE_VQM_EV_INTERRUPT_END = 9,
  OXE_VQM_EV_ROUTE_CHANGE = 10
};

// The diagnosis notification's record.
typedef struct OXE_VQM_Diagnosis {
  int32_t iChannel;
  int32_t iValid;  // 1 a diagnosis, 0 all clear (code 0)
  int32_t iCode;
} OXE_VQM_Diagnosis;

// The freeze notification's record.
typedef struct OXE_VQM_FreezeNotify {
  uint8_t ucJump;  // 1 across a sequence-number jump
  uint16_t usLastSeq;
  uint16_t usSeq;
  uint32_t uiLastFrameTime;
  uint32_t uiFreezeGap;
  uint64_t ullUserId;
} OXE_VQM_FreezeNotify;

// One frame the jitter buffer delivered.
typedef struct OXE_VQM_FrameInfo {
  uint8_t ucHasUser;
  uint8_t ucKind;  // 0 voice, 1 reset, 2 mute
  uint8_t ucTag;   // 127: the freeze gap does not count
  uint16_t usSeq;
  uint64_t ullUserId;
} OXE_VQM_FrameInfo;

// The freeze counters of a channel (ms).
typedef struct OXE_VQM_FreezeTimes {
  uint32_t uiSeqFreezeTime;
  uint32_t uiLossGapTime;
  uint32_t uiTotalGapTime;
  uint32_t uiLossFreezeTime;
} OXE_VQM_FreezeTimes;

int32_t OXE_VQM_CreateModule(void);
void OXE_VQM_DeleteModule(void);
void OXE_VQM_ChannelStatusChange(uint32_t channel, int32_t status);
void OXE_VQM_DiagnosesCount(uint32_t channel, int32_t type, int32_t value);
void OXE_VQM_SetAecDelay(int16_t delay);
void OXE_VQM_SetHeadSetMode(int16_t mode);
// Freeze state kinds: 1 playout stopped, 2 listen stopped, 3 playout started,
// 4 listen started (statistics run once both started), 5 query. The state
// (0 running, 6 off).
int32_t OXE_VQM_FreezeStatusSet(int32_t kind, uint32_t channel);
// Measures the gap before one delivered frame. 0; -1 for a null record or a
// channel above 17.
int32_t OXE_FreezeTimeStatistics(const OXE_VQM_FrameInfo* info, uint32_t channel);
int32_t OXE_VQM_GetFreezeTimes(uint32_t channel, OXE_VQM_FreezeTimes* out);

// 1 while the "OXE_VQM" thread runs.
int32_t OXE_VQM_ThreadRunning(void);
// Test control: with `manual` set the thread leaves its ticks to OXE_VQM_Tick.
void OXE_VQM_SetManualTicks(int32_t manual);
// One 1-second tick of the monitor (every fifth runs the diagnosis cycle).
void OXE_VQM_Tick(void);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_VQM_H

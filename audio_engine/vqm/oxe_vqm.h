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
// Beside the diagnoses it keeps, per channel, send and receive statistics
// rolled once a second, speech and noise levels at four points of the audio
// path harvested every fifth second (oxe_vqm_level), and the send stream's
// list of the latest users; OXE_VQM_GetChannelStatInfo copies them into the
// channel statistics record.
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
#define OXE_VQM_ERR_NO_STAT 32772
#define OXE_VQM_ERR_PARAM 32773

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

// Level measuring points.
enum {
  OXE_VQM_POINT_MIC = 1,          // after capture, before enhancement
  OXE_VQM_POINT_CHANNEL_IN = 2,   // what a channel encodes
  OXE_VQM_POINT_CHANNEL_OUT = 3,  // what a channel decoded
  OXE_VQM_POINT_SPEAKER = 4       // the mixed render signal
};

// What the send path reports (the monitor only aggregates these values).
typedef struct OXE_VQM_SendStat {
  uint32_t uiRate;       // R: the sender's bit rate, bit/s
  uint32_t uiSecond;     // S: the second sender value (averaged in hundredths)
  uint32_t uiPackets;    // packets sent since the last report
  uint32_t uiE1, uiE2, uiE3;
  uint32_t uiSendDelay;  // ms from encoding to the network
} OXE_VQM_SendStat;
// Which parts of a send report apply (any combination).
#define OXE_VQM_SEND_RATE 0x01u     // current R, its maximum and minimum
#define OXE_VQM_SEND_SECOND 0x02u   // current S, its maximum and minimum
#define OXE_VQM_SEND_PACKETS 0x04u  // packet total; R and S join their sums
#define OXE_VQM_SEND_ENCODE 0x08u   // one encode record (E1, E2, E3)
#define OXE_VQM_SEND_DELAY 0x10u    // one send delay

// What the jitter buffer reports for each stored packet.
typedef struct OXE_VQM_RecvStat {
  uint32_t uiJitter;     // J: the buffer's per-packet estimate
  uint32_t uiRecvTotal;  // packets received so far
  uint32_t uiSecond;     // a second receive value
} OXE_VQM_RecvStat;
#define OXE_VQM_RECV_JITTER 0x01u
#define OXE_VQM_RECV_TOTAL 0x02u
#define OXE_VQM_RECV_SECOND 0x04u

// Word indices of the monitor's part of the channel statistics record
// (OXE_ChannelStatistics, 128 words).
enum {
  OXE_VQM_STAT_RECV_PKTS = 6,
  OXE_VQM_STAT_RATE_MAX = 8,      // kbit/s: maximum, minimum, average
  OXE_VQM_STAT_SECOND_MAX = 11,   // x 100: maximum, minimum, average
  OXE_VQM_STAT_JITTER_MAX = 14,   // maximum, minimum, average
  OXE_VQM_STAT_LEVELS = 17,       // four blocks: microphone, channel in, channel out, speaker
  OXE_VQM_STAT_LEVEL_WORDS = 16,  // speech max, min, current; noise max, min, current;
                                  // five speech ring values; five noise ring values
  OXE_VQM_STAT_LOW_IN = 96,       // low-level frames of channel in and channel out
  OXE_VQM_STAT_LOW_OUT = 97,
  OXE_VQM_STAT_DECODE_ERR = 100,
  OXE_VQM_STAT_CAPTURE_ERR = 101,
  OXE_VQM_STAT_PLAY_ERR = 102,
  OXE_VQM_STAT_SEQ_FREEZE = 103,
  OXE_VQM_STAT_LOSS_GAP = 104,
  OXE_VQM_STAT_TOTAL_GAP = 105,
  OXE_VQM_STAT_SPEAKER_SNR = 106,
  OXE_VQM_STAT_ENCODE = 113,      // count, E1 max, E1 sum, E3 max, E2 max, E2 sum,
                                  // delay count, delay max, delay sum
  OXE_VQM_STAT_MIC_SNR = 122,
  OXE_VQM_STAT_CHANNEL_IN_SNR = 123,
  OXE_VQM_STAT_LOSS_FREEZE = 127,
  OXE_VQM_STAT_WORDS = 128
};

// The latest (at most 10) users seen on a stream, oldest first.
#define OXE_VQM_USER_LIST_MAX 10
typedef struct OXE_VQM_UserInfoNode {
  uint64_t ullUserId;
  uint32_t uiValue;
  struct OXE_VQM_UserInfoNode* next;
  struct OXE_VQM_UserInfoNode* prev;
} OXE_VQM_UserInfoNode;
typedef struct OXE_VQM_UserInfoList {
  OXE_VQM_UserInfoNode* head;
  OXE_VQM_UserInfoNode* tail;
  uint32_t uiCount;
} OXE_VQM_UserInfoList;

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

// Accumulates one send report of the channel (`flags` OXE_VQM_SEND_*).
void OXE_VQM_UpdateSendStatInfo(uint32_t channel, const OXE_VQM_SendStat* stat, uint32_t flags);
// The send thread's report of one sent packet and its delay.
void OXE_VQM_UpdateSendStat(uint32_t channel, int32_t delayMs);
// Accumulates one receive report of the channel (`flags` OXE_VQM_RECV_*).
void OXE_VQM_UpdateRecvStat(uint32_t channel, const OXE_VQM_RecvStat* stat, uint32_t flags);
// What the jitter buffer reports for every stored packet: its buffer delay
// as J, the received total and the lost total as the second value (all
// three parts).
void OXE_VQM_UpdateRecvDelay(uint32_t channel, uint32_t bufferDelayMs, uint32_t received,
                             uint32_t lost);

// Measures one frame of `bytes` of 16-bit mono PCM at `rate` at a point
// (OXE_VQM_POINT_*); `channel` selects the record of points 2 and 3. Frames
// at other rates than 16000 are converted to 16 kHz first. Capture and
// render threads call it per 10 ms frame; nothing allocates after the first
// frame at a rate.
void OXE_VQM_CalcChannelPcmLevel(const int16_t* data, int32_t bytes, int32_t rate,
                                 uint32_t channel, int32_t point);
// Points 1 and 4, which belong to no channel.
void OXE_VQM_CalcPcmLevel(const int16_t* data, int32_t bytes, int32_t rate, int32_t point);

// Fills the monitor's words of the channel statistics record (`words`,
// OXE_VQM_STAT_WORDS of them; other words untouched) and restarts the
// send-path maxima. 0; 32772 the channel has no statistics; 32773 null.
int32_t OXE_VQM_GetChannelStatInfo(uint32_t channel, uint32_t* words);

// Appends (user, value) to `list`; with 10 entries the oldest is dropped.
// The caller guards the list. A failed allocation is logged and drops the
// entry.
void OXE_VQM_UserInfoList_Store(OXE_VQM_UserInfoList* list, uint64_t userId, uint32_t value);
void OXE_VQM_UserInfoList_Free(OXE_VQM_UserInfoList* list);
// The send stream's per-frame report: stores (local user, microphone energy
// value) into the channel's send list.
void OXE_VQM_StoreUserInfo(uint32_t channel, void* pair);
// Copies the channel's send list, oldest first, into `users` and `values`
// (`max` entries at most); the count copied, -1 without statistics.
int32_t OXE_VQM_GetSendUsers(uint32_t channel, uint64_t* users, uint32_t* values, int32_t max);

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

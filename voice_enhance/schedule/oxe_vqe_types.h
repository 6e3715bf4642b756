/* Records shared by the voice enhancement's interface and its core: the
 * per-frame channel record OXE_VqeDataTransit, the notification record and
 * the callback types of the process-wide log output and notifications.
 * Plain C so the engine (and any C caller) can include it. */
#ifndef VOICE_ENHANCE_SCHEDULE_OXE_VQE_TYPES_H
#define VOICE_ENHANCE_SCHEDULE_OXE_VQE_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Positions in OXE_VqeDataTransit.channel: 26 inputs (references first,
 * then microphones), then up to 6 outputs. */
#define OXE_VQE_INPUT_CHANNELS 26
#define OXE_VQE_OUTPUT_BASE 26
#define OXE_VQE_OUTPUT_CHANNELS 6

/* One frame's channels as the core sees them ("dataTransit" in the log). */
typedef struct OXE_VqeDataTransit {
  int16_t* channel[OXE_VQE_INPUT_CHANNELS + OXE_VQE_OUTPUT_CHANNELS];
  int16_t refGain;       /* percent applied to the reference channels */
  int16_t modeReserved;  /* set by no call (0); passed on by the mode selection */
  uint16_t deviceType;   /* route mode */
  uint16_t musicFlag;    /* music mode */
  uint16_t scenarioType;
  uint32_t recordFreq;   /* capture rate */
} OXE_VqeDataTransit;

/* Notification types raised through the registered callback. */
#define OXE_VQE_NOTIFY_AEC_DELAY 1
#define OXE_VQE_NOTIFY_CREATED 4
#define OXE_VQE_NOTIFY_HOWLING 5
#define OXE_VQE_NOTIFY_AGC_REPORT 7
#define OXE_VQE_NOTIFY_HEADSET 8

typedef struct OXE_VqeNotify {
  uint32_t type;  /* 1..8 */
  void* value;    /* what the type carries; valid during the call only */
} OXE_VqeNotify;

/* Receives each notification synchronously on the thread that raised it. */
typedef void (*OXE_VqeNotifyCallback)(const OXE_VqeNotify* notify);
/* Receives each written log line with its level. */
typedef void (*OXE_VqeLogOutput)(uint32_t level, const char* line);

#ifdef __cplusplus
}
#endif

#endif /* VOICE_ENHANCE_SCHEDULE_OXE_VQE_TYPES_H */

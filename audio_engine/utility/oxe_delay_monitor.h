// Two diagnostic facilities of the engine.
//
// The delay monitor follows one traced audio frame through the engine and
// measures, in ms of the engine clock, how long it spends in each stage from
// capture to network and from network to playout. Every stage calls
// OXE_DelayMonitor_Process with the timestamp of the frame or packet passing
// (point 0 capture, 1 vqeUp, 2 confUp, 3 encAndPack, 4 NetatePack, 5 srtpEnc,
// 6 Net, 7 srtpDec, 8 netateParse, 9 jbPm, 10 jbDec, 11 confDown, 12 vqeDown).
// Every 101st captured frame becomes the traced one; a stage counts when the
// timestamp passing it matches the traced one. It is one process-wide record
// written from the capture, send and render threads without a lock: each
// value is an atomic word, and the figures are diagnostic only. It stays off
// until OXE_DelayMonitor_Enable switches it on.
//
// The RTP dump is a per-channel record for writing packets to a file in the
// rtpdump format of the RTP tools ("#!rtpplay1.0"). The engine creates and
// frees the records; a file is only opened on request (OXE_RtpDump_Open).
#ifndef AUDIO_ENGINE_UTILITY_OXE_DELAY_MONITOR_H
#define AUDIO_ENGINE_UTILITY_OXE_DELAY_MONITOR_H

#include <stdint.h>
#include <stdio.h>

#include "audio_engine/utility/oxe_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_DELAY_MONITOR_STAGES 12
#define OXE_DELAY_MONITOR_TRACE_EVERY 101

// Clears the monitor (off, nothing traced, offsets 0) and stores the source
// and processing rates. Called when the processing chain is created.
void OXE_DelayMonitor_Init(uint32_t srcRate, uint32_t procRate);
void OXE_DelayMonitor_SetProcRate(uint32_t procRate);
// The render-side extra delay (the jitter buffer's buffered time), ms.
void OXE_DelayMonitor_SetRenderExtra(int32_t ms);
// Switches the monitor on or off; the offsets (ms) are added to the traced
// capture timestamp and to the traced playout timestamp.
void OXE_DelayMonitor_Enable(int32_t on, int32_t captureOffsetMs, int32_t playoutOffsetMs);
// 1 while switched on.
int32_t OXE_DelayMonitor_IsOn(void);
// One stage passed by the frame or packet with timestamp `ts`. Any thread.
void OXE_DelayMonitor_Process(int32_t point, uint32_t ts);
// The twelve stage durations (ms) into `out`.
void OXE_DelayMonitor_GetStages(uint32_t out[OXE_DELAY_MONITOR_STAGES]);

typedef struct OXE_RtpDump {
  FILE* pFile;
  OXE_OS_CriticalSection* hLock;
  int32_t iOpen;
  uint32_t uiStartMs;  // engine clock when the file was opened
} OXE_RtpDump;

// A closed dump record with its lock: 0 and *out, or -1 (nothing kept).
int32_t OXE_RtpDump_New(OXE_RtpDump** out);
// Closes an open file, destroys the lock and frees the record. Null ok.
void OXE_RtpDump_Destroy(OXE_RtpDump* dump);
// Opens `path` (its directory must exist) and writes the file header:
// 0, or -1 for null arguments, a file already open or a failed open/write.
int32_t OXE_RtpDump_Open(OXE_RtpDump* dump, const char* path);
// Appends one packet of `len` bytes (at most 65527) stamped with the ms since
// the open: 0, or -1 when closed, for bad arguments or a failed write.
int32_t OXE_RtpDump_Write(OXE_RtpDump* dump, const uint8_t* data, uint32_t len);
// Flushes and closes the file when open: 0, or -1 for a null record.
int32_t OXE_RtpDump_Close(OXE_RtpDump* dump);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_DELAY_MONITOR_H

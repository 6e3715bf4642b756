// The calls over the data-conference API that the aux side's set-up, join,
// session and heartbeat steps make: each takes the conference handle first
// (where it has one), adds the record building, logging and conversion of
// its step, and reaches the conference through the table of entry points.
// The other call wrappers live with the share control.
//
// Any thread; none holds a lock of the aux manager.
#ifndef MEDIA_DATACONF_RTC_AUX_CALLS_H
#define MEDIA_DATACONF_RTC_AUX_CALLS_H

#include <cstdint>

#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/wuj_conf_records.h"

// wuj_conf_init with a record built from the aux log set-up; its result.
uint32_t InitDataConf(const AuxLogConfig& config);
// Reads the conference's codec negotiation into `out` (in: decCodecNum,
// the entries the caller can take). Counts above four are clamped.
// whiteboardMode 1 asks for components 1026, any other 514.
void GetLocalNegotiateData(uint64_t confHandle, AuxNegotiateData* out, WujConfUserCallback callback,
                           uint32_t whiteboardMode);
// wuj_conf_init_session with the session record built from `param`: its
// result, kAuxErrNullParam for a null record.
uint32_t InitSession(uint64_t confHandle, const AuxSessionParam* param);
// wuj_conf_uninit_session; a failure with `reinit` set re-initialises the
// library.
void UnInitSession(uint64_t confHandle, uint32_t reinit);
// Share parameter 68 (the conference running mode): the call's result.
uint32_t UpdateConfRunningMode(uint64_t confHandle, int32_t mode);
// wuj_conf_heartbeat: the call's result.
int32_t SendHeartBeat(uint64_t confHandle);

// The process-wide annotation-name display value (configuration item 1 at
// every session initialisation; the native calls read and set it).
void SetAnnoNameDisplayValue(uint32_t value);
uint32_t AnnoNameDisplayValue();

// Gives the whiteboard share manager the conference handle of a join.
void SetWbConfHandle(uint64_t confHandle);

#endif  // MEDIA_DATACONF_RTC_AUX_CALLS_H

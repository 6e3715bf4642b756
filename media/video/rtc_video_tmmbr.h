// The video object's own bit-rate negotiation with the far end: RTCP TMMBR
// requests (how many kbit/s each remote sender may use, from the receive
// strategy) and TMMBN notifications (the echo that a request was heard).
//
// A new request is sent at once and resent every 200 ms from a one-shot
// timer until a TMMBN echoing it arrives or ten resends have gone out; a
// received TMMBR is echoed with a TMMBN and its first usable rate becomes
// the send side's base. The operations are members of CRTCVideo
// (rtc_video_tmmbr.cc); this header holds what they share with tests: the
// event ids, the receive-state record of the local estimate, and the timer
// operations, which tests replace to run the resend on virtual time.
#ifndef MEDIA_VIDEO_RTC_VIDEO_TMMBR_H
#define MEDIA_VIDEO_RTC_VIDEO_TMMBR_H

#include <cstdint>

#include "support/msg/rel_timer.h"

// Events raised through the stream's event callback.
constexpr uint32_t kRtcEventApplyTmmbr = 1010;  // 4 bytes: the TMMBR to apply now
constexpr uint32_t kRtcEventLocalTmmbr = 1011;  // the 28-byte record below

// Resend rhythm of an unanswered request.
constexpr uint32_t kTmmbrResendDelayMs = 200;
constexpr uint32_t kTmmbrMaxWaitedSends = 10;
// A received rate below this is applied as kTmmbrRecvFloor.
constexpr uint32_t kTmmbrRecvMinimum = 64;
constexpr uint32_t kTmmbrRecvFloor = 63;
// The audio rate is deducted only when at least this much is left over.
constexpr uint32_t kTmmbrAudioDeductMargin = 256;
// Network states of the estimator from which the deduction applies.
constexpr uint16_t kTmmbrDeductNetState = 2;

// The local-estimate report (event 1011).
struct RtcLocalTmmbrReport {
  uint32_t uiZero;
  uint32_t uiTmmbr;
  uint8_t aucState0[8];  // the estimator's state, bytes 0-7
  uint8_t aucState8[2];  // bytes 8-9
  uint8_t aucState10[4]; // bytes 10-13
  uint8_t aucZero[2];
  uint32_t uiMaxTmmbr;   // bytes 16-19 of the state
};
static_assert(sizeof(RtcLocalTmmbrReport) == 28, "the local TMMBR report is 28 bytes");

// The relative-timer operations of the resend timer; the process's timer
// facility by default.
struct RtcVideoTimerOps {
  QARN_RelTimer* (*create)(QARN_RelTimerCallback callback, int32_t kind, const char* name);
  int32_t (*start)(QARN_RelTimer* timer, uint32_t delayMs, void* user);
  int32_t (*stop)(QARN_RelTimer* timer);
  int32_t (*release)(QARN_RelTimer* timer);
};
const RtcVideoTimerOps* RtcVideoTmmbrTimer();
// Null restores the default.
void RtcVideoSetTmmbrTimerForTesting(const RtcVideoTimerOps* ops);

// The session's total audio rate as the deduction reads it
// (GetTotalBitrateAudioDirect by default); null restores the default.
void RtcVideoSetAudioBitrateForTesting(uint32_t (*audioBitrate)());

#endif  // MEDIA_VIDEO_RTC_VIDEO_TMMBR_H

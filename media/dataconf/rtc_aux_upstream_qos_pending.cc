// The aux up stream's QoS loop and tracking lines have not landed: the timer
// is never started and the session's QoS answer for the up stream carries
// only its validity word. When the statistics land, their file replaces
// this one (same operation names).
#include "media/dataconf/rtc_aux_upstream.h"

void CRTCAuxUpStream::StartQosTimer() {}

void CRTCAuxUpStream::StopQosTimer() {}

void CRTCAuxUpStream::GetEncoderQosInfo(AuxCodecQosInfo* info) {
  if (info != nullptr) {
    *info = AuxCodecQosInfo{};
    info->valid = 1;
  }
}

void CRTCAuxUpStream::SetDotFeq(uint32_t) {}

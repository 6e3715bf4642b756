// What the two data-side up streams (the aux share's CRTCAuxUpStream and the
// data conference's CRTCDataConfUpStream) do alike on their frame and
// control paths: hand one encoded frame to the network glue, report the
// first encoded frame after an open, build the TMMBN answer, and pass key
// frame and bit-rate requests to the owning session. Each stream keeps what
// differs (its session type, its send path and its counters); these
// functions take those as parameters.
//
// Any thread may call the functions; the locks they take are the ones the
// caller names.
#ifndef MEDIA_DATACONF_RTC_DATA_UPSTREAM_FRAMES_H
#define MEDIA_DATACONF_RTC_DATA_UPSTREAM_FRAMES_H

#include <cstdint>

#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_up_stream.h"
#include "transport/lumora/lmr_interfaces.h"
#include "video_engine/engine/oxe_video_records.h"

class CRTCDataConfTroxUpStream;

// Hands the frame to the glue `*glue`, read under `upStreamLock`; nothing
// when the glue is gone.
void PushEncodedFrame(CRTCMutex* upStreamLock, CRTCDataConfTroxUpStream* const* glue,
                      const EncodedDataCallbackRecord& record);

// Sends the tracking event `eventId` ("[\"-\"<streamId>]") of the first
// encoded frame. False when its text could not be allocated (no event).
bool ReportFirstEncodedFrameEvent(int32_t eventId, uint32_t streamId);

// The RTCP TMMBN compound answering `entry` into `packet` (`room` bytes).
// False, logged, when it cannot be built.
bool BuildTmmbnAnswer(const RtcpTmmbrItem& entry, uint8_t* packet, uint32_t room, uint32_t* length);

// Runs `call(session)` on the media session `sessionId` of type `Session`
// (CMediaAux or CMediaDataConf), holding a reference for the call; logs and
// does nothing when the session is gone.
template <class Session, class Call>
void CallMediaSession(uint32_t sessionId, Call&& call) {
  Session* session = Session::GetMediaObject(sessionId);
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  call(*session);
  session->DecRef();
}

#endif  // MEDIA_DATACONF_RTC_DATA_UPSTREAM_FRAMES_H

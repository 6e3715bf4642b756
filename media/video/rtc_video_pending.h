// What the session's video object calls that has not landed yet: the
// largest camera capture height of the video object. The
// neighbours that have landed are included from their own headers.
//
// Each neighbour is declared here with exactly the operations the video
// object calls, and implemented in rtc_video_pending.cc as a seam that
// says what it does meanwhile (see the comment at the top of that file).
// When a neighbour lands, its real header replaces its section here (same
// class and operation names) and its section of the .cc goes; the video
// object stays as it is.
#ifndef MEDIA_VIDEO_RTC_VIDEO_PENDING_H
#define MEDIA_VIDEO_RTC_VIDEO_PENDING_H

#include <atomic>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_render.h"
#include "media/video/rtc_video_up_stream.h"
#include "media/video/rtc_video_bg_process.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_statistics.h"

class CRTCVideo;
class CRTCVideoSrtp;
struct BweChangeInfo;
struct RtcpSingleStreamPkt;
struct RtcpTmmbrFeedback;
class CRTCVideoBase;

// A video message whose handler has not landed: logged once per process.
void RtcVideoHandlerMissing(const char* name);

#endif  // MEDIA_VIDEO_RTC_VIDEO_PENDING_H

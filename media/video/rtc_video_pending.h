// What the session's video object calls that has not landed yet: the
// encoded output towards the application, the capture's pre-processing and
// render-output hooks and camera names. The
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
#include "media/session/oxe_video_pending.h"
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

// ---- statistics: media/video/rtc_video_statistics.h ----

// The application's encoded-output function (user value, record).
typedef int32_t (*RtcEncodeOutputFunc)(void* user, const void* frame);

// ---- the encoded frames of the encoder without capture, towards the
// application (user value: the video object) ----
void VideoEncodeOutputCallback(uint64_t user, const EncodedDataCallbackRecord* record);

// ---- capture hooks of the video object (user value: the video object) ----
int32_t VideoPreprocessinOutputCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoRenderOutputCallback(uint64_t user, uint64_t kind, void* frame);

// ---- capture names ----
// The camera name of a device id; -1 when the device is not known.
int32_t RtcVideoGetCameraNameById(uint32_t deviceId, char* name, uint32_t nameSize);

// A video message whose handler has not landed: logged once per process.
void RtcVideoHandlerMissing(const char* name);

#endif  // MEDIA_VIDEO_RTC_VIDEO_PENDING_H

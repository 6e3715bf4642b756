// Result codes of the session's video side (media/video), one place for all
// of its parts.
//
// The rule: 0 is success and -1 a failure. Two families answer failures
// with 1 instead, because that is the value their callers (the video, aux
// and data-conference receive paths, the application's SRTP statistics)
// test for: the RTCP split and builders (kRtcpErr) and the SRTP holder
// (kVideoSrtpErr). A "refused" of 1 (kRtcDownRefused, kRtcDataRefused) is
// not a failure of the operation but its answer that the input was checked
// and turned down. Parts that hand on another layer's code (the network
// layer's through the connection glue) say so where they do.
#ifndef MEDIA_VIDEO_RTC_VIDEO_CODES_H
#define MEDIA_VIDEO_RTC_VIDEO_CODES_H

#include <cstdint>

// Video and aux objects (rtc_video.h, rtc_video_aux.h, rtc_video_base.h).
constexpr int32_t kRtcVideoOk = 0;
constexpr int32_t kRtcVideoErr = -1;

// Camera and picture capture (rtc_video_capture.h): also what event 1020
// carries.
constexpr int32_t kRtcCaptureOk = 0;
constexpr int32_t kRtcCaptureErr = -1;
constexpr int32_t kRtcCaptureNoMode = 2;        // camera without a usable mode
constexpr int32_t kRtcCaptureCreateFailed = 3;  // engine refused the channel
constexpr int32_t kRtcCaptureParamFailed = 4;   // engine refused the mode

// Codec configuration (rtc_video_codec_config.h).
constexpr int32_t kRtcCodecConfigOk = 0;
constexpr int32_t kRtcCodecConfigErr = -1;

// Decoder wrapper (rtc_video_decoder.h).
constexpr int32_t kRtcDecoderOk = 0;
constexpr int32_t kRtcDecoderErr = -1;

// Encoder wrapper and up stream (rtc_video_encoder.h, rtc_video_up_stream.h).
constexpr int32_t kRtcEncoderOk = 0;
constexpr int32_t kRtcEncoderErr = -1;

// Receive track (rtc_video_down_stream.h); OpenDownStream and
// UpdateDownStream turn a description down with 1.
constexpr int32_t kRtcDownOk = 0;
constexpr int32_t kRtcDownErr = -1;
constexpr int32_t kRtcDownRefused = 1;

// Receive-stream glue (rtc_video_trox_down_stream.h); the network layer's
// own results are passed through unchanged.
constexpr int32_t kRtcTroxDownOk = 0;
constexpr int32_t kRtcTroxDownErr = -1;

// Transport connection glue (rtc_trox_connection.h).
constexpr int32_t kTroxGlueOk = 0;
constexpr int32_t kTroxGlueRefused = -1;

// Renders (rtc_video_render.h).
constexpr int32_t kRtcRenderOk = 0;
constexpr int32_t kRtcRenderErr = -1;

// Data channel (rtc_data.h): the decrypt checks turn a packet down with 1.
constexpr int32_t kRtcDataOk = 0;
constexpr int32_t kRtcDataErr = -1;
constexpr int32_t kRtcDataRefused = 1;

// RTCP split and builders (rtc_video_rtcp.h): failure is 1.
constexpr int32_t kRtcpOk = 0;
constexpr int32_t kRtcpErr = 1;

// SRTP holder (rtc_video_srtp.h): failure is 1; the roll-over counter
// queries answer -1.
constexpr int32_t kVideoSrtpOk = 0;
constexpr int32_t kVideoSrtpErr = 1;
constexpr int32_t kVideoSrtpRocErr = -1;

#endif  // MEDIA_VIDEO_RTC_VIDEO_CODES_H

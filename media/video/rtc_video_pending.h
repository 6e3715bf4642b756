// What the session's video object calls that has not landed yet: its
// streams, capture, renders, statistics, codec configuration, engine
// callbacks and the transport connection logs.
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
#include "media/video/rtc_video_statistics.h"

class CRTCVideo;
class CRTCVideoSrtp;
struct BweChangeInfo;
struct RtcpSingleStreamPkt;
struct RtcpTmmbrFeedback;
class CRTCVideoBase;

// ---- statistics: media/video/rtc_video_statistics.h ----

// ---- up streams (media/video/rtc_video_up_stream.h); receive tracks: idle
// until stream opening lands ----
typedef int32_t (*RtcEncodeOutputFunc)(void* user, const void* frame);
class CRTCVideoDownStream {
 public:
  uint32_t GetSSRC() const { return m_uiSsrc; }
  uint32_t GetSsrc() const { return m_uiSsrc; }
  // 0 without a decoder: no track decodes until the decoder set-up lands.
  uint32_t IsDecoderStarted() const { return 0; }
  // Time of the decoder's start (ms), 0 without one.
  uint64_t GetDecoderStartTime() const { return 0; }
  // The processing record (4,224 bytes) for the track's decoder; kept until
  // the decoder set-up lands.
  void SetProcessInfo(const uint8_t* record, uint32_t length);
  uint32_t GetLastSuperResolution() const { return m_uiLastSuperResolution; }
  uint32_t GetProcessInfoCount() const { return m_uiProcessInfoCount; }
  void SetSsrcForTesting(uint32_t ssrc) { m_uiSsrc = ssrc; }
  // The track's receive entries after SRTP and SSRC demultiplexing: 0 when
  // handed to the receive connection, -1 while the track has no transport
  // stream.
  int32_t InputRtpPacket(const uint8_t* data, uint32_t length);
  int32_t InputRtcpPacket(const uint8_t* data, uint32_t length);
  // The local SSRC this track's RTCP names as sender; -1 while closed.
  int32_t UpdateDownStreamRtcpSsrc(uint32_t ssrc);
  // SRTP failures since the last success, and the receive roll-over counter
  // last logged, both kept by the receive path.
  uint32_t GetSrtpFailCount() const { return m_uiSrtpFailCount; }
  void SetSrtpFailCount(uint32_t count) { m_uiSrtpFailCount = count; }
  uint32_t GetLastRecvRoc() const { return m_uiLastRecvRoc; }
  void SetLastRecvRoc(uint32_t roc) { m_uiLastRecvRoc = roc; }

  // What the engine callbacks read and change on a track (engine threads).
  // The video or aux object that owns the track.
  CRTCVideoBase* GetOwner() const { return m_pOwner; }
  uint64_t GetStreamId() const { return m_ulStreamId.load(); }
  void SetStreamId(uint64_t streamId) { m_ulStreamId = streamId; }
  // Counts one decoded frame handed to the application; the new count.
  uint32_t AddDecoderOutputCount() { return ++m_uiDecoderOutputCount; }
  // The codec kind (0 H.264, 1 H.265) of a payload type; -1 when none
  // matches (no payload table until receive tracks land).
  int32_t GetCodecTypeByPayloadType(uint32_t payloadType);
  // The user stream id the sender announced from RTP time stamp `timeStamp`
  // on; 0 when none (nothing is received until receive tracks land).
  uint64_t GetUserStreamID(uint32_t timeStamp);
  // Asks the sender for a key frame; not available yet.
  int32_t SendIdrRequest();
  void SetOwnerForTesting(CRTCVideoBase* owner) { m_pOwner = owner; }
  void SetUserStreamIdForTesting(uint64_t id) { m_ulAnnouncedStreamId = id; }
  void SetCodecTypeForTesting(int32_t codecType) { m_iCodecType = codecType; }
  uint32_t GetIdrRequestsForTesting() const { return m_uiIdrRequests.load(); }

 private:
  CRTCVideoBase* m_pOwner = nullptr;
  std::atomic<uint64_t> m_ulStreamId{0};
  std::atomic<uint32_t> m_uiDecoderOutputCount{0};
  std::atomic<uint32_t> m_uiIdrRequests{0};
  uint64_t m_ulAnnouncedStreamId = 0;
  int32_t m_iCodecType = -1;
  uint32_t m_uiSsrc = 0;
  uint32_t m_uiSrtpFailCount = 0;
  uint32_t m_uiLastRecvRoc = 0;
  uint32_t m_uiLastSuperResolution = 0;
  uint32_t m_uiProcessInfoCount = 0;
};

// ---- the video object's TMMBR exchange ----
// The receive connection's bandwidth estimate (`netState` may be null):
// CRTCVideo::ReportLocalTmmbr once the exchange lands; nothing meanwhile.
void RtcVideoReportLocalTmmbr(CRTCVideo* video, const BweChangeInfo* netState, uint32_t bandwidth);
// A received compound's TMMBR and TMMBN entries: CRTCVideo::HandleTMMBRPacket
// and CRTCVideo::HandleTMMBNPacket once the exchange lands; nothing meanwhile.
void RtcVideoHandleTmmbr(CRTCVideo* video, const RtcpTmmbrFeedback* summary);
void RtcVideoHandleTmmbn(CRTCVideo* video, const RtcpTmmbrFeedback* summary);

// ---- the engine's encoded frames: to an up stream, and towards the
// application (user value: the video object) ----
void VideoEncodeOutputCallback(uint64_t user, const EncodedDataCallbackRecord* record);

// ---- capture hooks of the video object (user value: the video object) ----
int32_t VideoPreprocessinOutputCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoRenderOutputCallback(uint64_t user, uint64_t kind, void* frame);

// ---- capture names ----

// ---- engine callbacks, capture names (background processing:
// media/video/rtc_video_bg_process.h) ----
int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload);
int32_t VideoHardCodeCallBack(uint64_t user, uint32_t msgType, void* payload);
int32_t StorageDataCallback(void* user, uint32_t* request);
// The camera name of a device id; -1 when the device is not known.
int32_t RtcVideoGetCameraNameById(uint32_t deviceId, char* name, uint32_t nameSize);

// A video message whose handler has not landed: logged once per process.
void RtcVideoHandlerMissing(const char* name);

#endif  // MEDIA_VIDEO_RTC_VIDEO_PENDING_H

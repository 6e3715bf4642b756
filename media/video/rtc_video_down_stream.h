// A receive track: one incoming video stream of a session.
//
// One remote SSRC with its decoder channel of the video engine
// (rtc_video_decoder.h), its receive stream in the video network layer
// (through the glue of rtc_video_trox_down_stream.h) and its render. The
// video object keeps up to 26 tracks, the aux object its own. Every received
// RTP and RTCP packet of the track enters the receive connection here; the
// layer's jitter buffer assembles frames, and the glue hands each complete
// frame to the decoder, which draws it through the render.
//
// Threads: opening, updating and closing run on "rtc_m_v"; the packet
// entries on the receive thread (they read the connection, glue and stream
// id, which change only while the track is opened or closed on "rtc_m_v");
// the notices on the layer's threads through the glue; GetUserStreamID,
// SendIdrRequest and GetCodecTypeByPayloadType on engine threads; the
// statistics getters on the statistics timers.
#ifndef MEDIA_VIDEO_RTC_VIDEO_DOWN_STREAM_H
#define MEDIA_VIDEO_RTC_VIDEO_DOWN_STREAM_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "media/video/rtc_video_codes.h"
#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_decoder.h"
#include "transport/lumora/lmr_interfaces.h"

class CRTCTroxRecvConnection;
class CRTCVideoTroxDownStream;

// Result codes: rtc_video_codes.h.

// Payload tables of a track.
constexpr uint32_t kRtcDownMaxPayloads = 18;
// Codec kinds of the negotiated payload types.
constexpr uint16_t kRtcDownCodecH264 = 0;
constexpr uint16_t kRtcDownCodecH265 = 1;
constexpr uint16_t kRtcDownCodecH265Alt = 2;
// Stream kind of a stream that is not a main stream (aux).
constexpr uint32_t kRtcDownStreamKindAux = 1;
// Render stream id of a zero stream, and the width a zero stream is widened
// to.
constexpr uint32_t kRtcDownZeroStreamId = 999;
constexpr uint32_t kRtcDownZeroMinWidth = 640;
// Alarms of the track.
constexpr uint32_t kRtcAlarmCreateDecoder = 502;
constexpr uint32_t kRtcAlarmCreateRender = 503;
// Key-frame requests: each of the first 20 and every 20th after is reported.
constexpr uint32_t kRtcIdrReportAll = 20;
// Track notices to the data-conference side.
constexpr uint32_t kRtcTrackIdrRequest = 0;
constexpr uint32_t kRtcTrackJbReinit = 1;

struct VideoDownStreamBasicParams {
  const uint16_t* pusPayloadTypes;  // kRtcDownMaxPayloads entries
  const uint16_t* pusCodecKinds;    // kRtcDownMaxPayloads entries
  uint16_t usPayloadCount;
  uint32_t uiDecoderValue;  // the decoder's data-channel flag
  uint32_t uiMainUpStreamSsrc;
  uint32_t auiDecoderCallbackIds[2];  // decoder and render output formats; 999 none
  uint32_t uiDecoderValue2;
  CRTCTroxRecvConnection* recvConnection;
  uint32_t uiStreamKind;
  CRTCVideoBase* owner;
  OXE_V_MSG_CALLBACK pfnRenderMsgCallback;  // the render's message callback
  OXE_V_HOOK_CALLBACK apfnDecoderCallbacks[2];
  RtcPayloadHookFunc pfnPayloadDecrypt;  // non-null: payloads decrypted end to end
  uint32_t uiFecMode;
};

struct VideoDownStreamParams {
  void* hWindow;
  uint32_t uiSsrc;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiRenderValue;
  uint32_t eRenderMode;
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtRotateType;
  uint32_t uiRmtMirrorType;
  uint32_t uiDevideOrientation;
  uint32_t uiFinishLabel;
  uint32_t bForceRestartRender;
  uint32_t uiFrameSkipMode;
  uint32_t uiRenderFrameRate;
  RtcVideoStreamPlace stCombineInfo;
  uint32_t isZero;
  uint32_t uiRenderStreamId;
};

// What opening a track hands back to its owner.
struct VideoDownTrackCreateInfo {
  RtcVideoStreamPlace stCombineInfo;
  uint32_t uiRenderStreamId;
};

// Where the track's notices for the data-conference side go (the aux
// manager by default; tests install their own).
typedef void (*RtcTrackNotifyFunc)(uint32_t type, const void* record, uint32_t length);
void RtcDownStreamSetTrackNotifyForTesting(RtcTrackNotifyFunc notify);

class CRTCVideoDownStream {
 public:
  CRTCVideoDownStream();
  // Closes a track still open (its decoder channel and network stream go
  // with it); a render still held is deleted.
  virtual ~CRTCVideoDownStream();
  CRTCVideoDownStream(const CRTCVideoDownStream&) = delete;
  CRTCVideoDownStream& operator=(const CRTCVideoDownStream&) = delete;

  // ---- set-up ("rtc_m_v") ----
  int32_t SetDownStreamBasicParams(const VideoDownStreamBasicParams* params);
  // 0 opened; 1 refused (nothing left behind).
  int32_t OpenDownStream(const VideoDownStreamParams* params, VideoDownTrackCreateInfo* created);
  // 0 or the last render result; 1 when nothing changed or no render.
  int32_t UpdateDownStream(const VideoDownStreamParams* params);
  int32_t CloseDownStream();
  int32_t UpdateDownStreamRtcpSsrc(uint32_t ssrc);

  // ---- packet entries (receive thread) ----
  int32_t InputRtpPacket(const uint8_t* data, uint32_t length);
  int32_t InputRtcpPacket(const uint8_t* data, uint32_t length);

  // ---- notices (layer threads through the glue) ----
  int32_t NotifyUserStreamType(uint32_t type);
  void NotifySendIdrRequest(uint32_t reason);
  void NotifyJbReinit(uint32_t count);

  // ---- state of the sender and the application ----
  int32_t SetEnableRecvRemoteStream(bool enable);
  int32_t SetStreamStatus(uint32_t status);
  int32_t UpdateCameraStatus(uint32_t bOpen);
  int32_t EnableCaculateFreezeTime();

  // ---- queries ----
  int32_t SendIdrRequest();
  uint64_t GetUserStreamID(uint32_t timeStamp);
  int32_t AlarmMsgNotify(uint32_t alarmId, const char* typeDesc, uint32_t errorCode,
                         const char* alarmText);
  int32_t GetRecvStatistics(OxeDecChrStatistics* engineOut, Lumora::LmrDownStreamStatistics* out);
  // The switches the owner set: reception of the remote stream, the remote
  // stream's status.
  uint32_t GetEnableRecvRemoteStream() const { return m_enableRcvRemoteStream.load(); }
  uint32_t GetStreamStatus() const { return m_streamStatus.load(); }
  uint32_t GetSsrc() const { return m_uiSsrc.load(); }
  uint32_t GetSSRC() const { return m_uiSsrc.load(); }
  uint32_t GetTroxStreamId() const { return m_uiTroxStreamId.load(); }
  uint32_t IsDecoderStarted() const;
  uint64_t GetDecoderStartTime() const;
  uint32_t GetMaxWidthOrHeight();
  int32_t GetRenderStatistics(void* out);
  int32_t GetCodecTypeByPayloadType(uint32_t payloadType) const;
  void RefreshDecoder();
  bool IsKeyRenderParamsChanged(void* window, const RtcVideoRenderInfo* info,
                                const VideoDownStreamParams* params) const;
  void SetCombineCoordinator(CRTCVideoRenderBase* render, const RtcVideoStreamPlace& info);
  // The combine placement the track was opened or last updated with; the
  // owner recreates a track whose combine or main-render flag changes.
  const RtcVideoStreamPlace& GetCombineInfo() const { return m_stCombineInfo; }

  // The processing record (4,224 bytes) of the video object; its
  // super-resolution word is kept for the track's decoder.
  void SetProcessInfo(const uint8_t* record, uint32_t length);
  uint32_t GetLastSuperResolution() const { return m_uiLastSuperResolution; }
  uint32_t GetProcessInfoCount() const { return m_uiProcessInfoCount; }

  // Read access for the owner and tests.
  CRTCVideoDecoder* GetDecoder() const { return m_pDecoder; }
  CRTCVideoTroxDownStream* GetTroxDownStream() const { return m_troxDownStream; }
  CRTCVideoRenderBase* GetRender() const { return m_pVideoRender; }
  uint32_t GetWidth() const { return m_uiWidth; }
  uint32_t GetHeight() const { return m_uiHeight; }
  uint64_t GetLabel() const { return m_ulLabel; }
  void SetLabel(uint64_t label) { m_ulLabel = label; }
  void SetSsrcForTesting(uint32_t ssrc) { m_uiSsrc.store(ssrc); }

  // What the engine callbacks read and change on a track (engine threads):
  // the owning video or aux object, the stream id of the decoded pictures
  // and the count of decoded frames handed to the application.
  CRTCVideoBase* GetOwner() const { return m_pOwner; }
  uint64_t GetStreamId() const { return m_ulStreamId.load(); }
  void SetStreamId(uint64_t streamId) { m_ulStreamId = streamId; }
  uint32_t AddDecoderOutputCount() { return ++m_uiDecoderOutputCount; }
  void SetOwnerForTesting(CRTCVideoBase* owner) { m_pOwner = owner; }
  // Test control: the id a track without a network stream reports as
  // announced by the sender (0, none, otherwise).
  void SetUserStreamIdForTesting(uint64_t id) { m_ulUserStreamIdForTesting = id; }

  // Kept by the receive path: SRTP failures since the last success and the
  // receive roll-over counter it last logged.
  uint32_t GetSrtpFailCount() const { return m_uiSrtpFailCount; }
  void SetSrtpFailCount(uint32_t count) { m_uiSrtpFailCount = count; }
  uint32_t GetLastRecvRoc() const { return m_uiLastRecvRoc; }
  void SetLastRecvRoc(uint32_t roc) { m_uiLastRecvRoc = roc; }

 private:
  int32_t CreateDownTrack(VideoDownTrackCreateInfo* created);
  int32_t DeleteDownTrack();
  int32_t CreateDecoder(const VideoDownTrackCreateInfo* created);
  int32_t CreateTroxStream();
  int32_t CreateRender(const VideoDownStreamParams* params);
  int32_t InputPacket(const uint8_t* data, uint32_t length, uint32_t kind);
  void DestroyDecoder();
  void DestroyTroxStream();
  void FillRenderInfo(const VideoDownStreamParams* params, RtcVideoRenderInfo* info) const;
  void FlushIdrRequestCounts();
  void ReportIdrRequest(uint32_t reason, uint32_t count);

  std::atomic<uint32_t> m_uiTroxStreamId{0};
  // The network stream id packets go to (0: none). The receive paths read
  // it under their own locks (RTP under the receive lock), while opening and
  // closing write the stream under the tables' lock: it is the one word they
  // share, set once the stream takes packets and cleared before it stops.
  std::atomic<uint32_t> m_inputStreamId{0};
  uint64_t m_ulLabel = 0;
  CRTCVideoDecoder* m_pDecoder = nullptr;
  CRTCVideoTroxDownStream* m_troxDownStream = nullptr;
  CRTCVideoRenderBase* m_pVideoRender = nullptr;
  // Read by the receiving thread (its SSRC check) while the stream thread
  // opens and closes the stream.
  std::atomic<uint32_t> m_uiSsrc{0};
  uint32_t m_uiWidth = 0;
  uint32_t m_uiHeight = 0;
  // Read by the receive paths (InputPacket) on every packet, also of a
  // track being reopened (its SSRC matched just before the close), while
  // "rtc_m_v" sets the track's basic parameters.
  std::atomic<uint32_t> m_uiStreamKind{0};
  uint32_t m_uiRenderValue = 0;
  uint16_t m_decPts[kRtcDownMaxPayloads] = {};
  uint16_t m_decProtocols[kRtcDownMaxPayloads] = {};
  uint16_t m_usPayloadCount = 0;
  uint32_t m_uiMainUpStreamSsrc = 0;
  CRTCVideoBase* m_pOwner = nullptr;
  uint32_t m_uiDecoderValue = 0;
  uint32_t m_auiDecoderCallbackIds[2] = {kRtcDecoderFormatNone, kRtcDecoderFormatNone};
  uint32_t m_uiDecoderValue2 = 0;
  std::atomic<CRTCTroxRecvConnection*> m_recvConnection{nullptr};  // as m_uiStreamKind
  OXE_V_MSG_CALLBACK m_pfnRenderMsgCallback = nullptr;
  OXE_V_HOOK_CALLBACK m_apfnDecoderCallbacks[2] = {};
  RtcPayloadHookFunc m_pfnPayloadDecrypt = nullptr;
  uint32_t m_uiFecMode = 0;
  std::atomic<uint32_t> m_enableRcvRemoteStream{0};
  std::atomic<uint32_t> m_streamStatus{0};
  std::atomic<uint32_t> m_streamType{0};
  std::atomic<uint32_t> m_isVideoOpen{0};
  uint32_t m_uiFrameSkipMode = 0;
  uint32_t m_uiRenderStreamId = 0;
  uint32_t m_uiIsZero = 0;
  RtcVideoStreamPlace m_stCombineInfo = {};
  std::mutex m_idrLock;  // the glue's notices and the close flush
  std::map<uint32_t, uint32_t> m_idrRequestCounts;
  uint32_t m_uiLastSuperResolution = 0;
  uint32_t m_uiProcessInfoCount = 0;
  std::atomic<uint64_t> m_ulStreamId{0};
  std::atomic<uint32_t> m_uiDecoderOutputCount{0};
  uint32_t m_uiSrtpFailCount = 0;
  // Written on the receive thread, read by the statistics.
  std::atomic<uint32_t> m_uiLastRecvRoc{0};
  uint64_t m_ulUserStreamIdForTesting = 0;
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_DOWN_STREAM_H

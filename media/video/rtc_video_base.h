// CRTCVideoBase: what the session's camera-video object (CRTCVideo) and its
// screen-share object have in common towards the application and the
// network.
//
// It holds the send function and event callback registered with the stream
// (both called with the session id as user value), the decoded-frame
// callbacks, the payload encryption hooks, the per-direction SRTP switches
// with the session's video SRTP holder, the session's send and receive
// connections, the capture object, the TMMBR bandwidth controller, the
// receive buffer and the packet counters, and a reference count that starts
// at 1 (the session's).
//
// It sends the empty packets and STUN keep-alives that keep the network path
// open, switches SRTP per direction, raises alarms and answers whether the
// object's streams are all closed.
//
// Threads: the callbacks and switches are written on the session's thread or
// on "rtc_m_v" and read on the transport and receive threads; they are
// atomics so a reader sees either the old or the new value. The reference
// count is guarded by its own lock.
#ifndef MEDIA_VIDEO_RTC_VIDEO_BASE_H
#define MEDIA_VIDEO_RTC_VIDEO_BASE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "media/video/rtc_video_codes.h"
#include "media/api/rtc_media_api.h"
#include "media/common/media_bandwidth_control.h"
#include "media/common/media_call_out.h"
#include "media/common/media_lock.h"
#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
// In this order: the down stream's header includes this one back.
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_render.h"
#include "media/video/rtc_video_up_stream.h"
#include "media/video/rtc_video_bg_process.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_statistics.h"
#include "media/video/rtc_video_srtp.h"

class CRTCTroxSendConnection;
class CRTCTroxRecvConnection;

// The SRTP holder's two operations as the video base reaches them: the
// holder's own by default; tests install fakes to see the policy built.
struct RtcVideoSrtpOps {
  int32_t (*enable)(CRTCVideoSrtp* holder, const OXE_V_SRTP_PARAMS* params, uint32_t send);
  int32_t (*disable)(CRTCVideoSrtp* holder, uint32_t send);
};
const RtcVideoSrtpOps* RtcVideoSrtp();
// Null restores the default.
void RtcVideoSetSrtpOpsForTesting(const RtcVideoSrtpOps* ops);

// Result codes: rtc_video_codes.h.

// Data formats of the decoded-frame callbacks: 999 keeps the stored one; 400
// and 401 ask for texture output.
constexpr uint32_t kRtcVideoDataFormatUnset = 999;
constexpr uint32_t kRtcVideoDataFormatTexture = 400;
constexpr uint32_t kRtcVideoDataFormatTexture2 = 401;

// Packet kinds handed to the send function.
constexpr uint32_t kRtcPktVideoRtp = 2;
constexpr uint32_t kRtcPktVideoRtcp = 3;
constexpr uint32_t kRtcPktAuxRtp = 4;
constexpr uint32_t kRtcPktAuxRtcp = 5;
constexpr uint32_t kRtcPktVideoKeepalive = 8;
constexpr uint32_t kRtcPktAuxKeepalive = 9;

// Video events raised by the base.
constexpr uint32_t kRtcEventVideoAlarm = 1005;
constexpr uint32_t kRtcEventTextureOutput = 1017;
constexpr uint32_t kRtcEventAuxAlarm = 1501;

// Sizes of the packets and records the base builds.
constexpr uint32_t kRtcEmptyRtpSize = 12;
constexpr uint32_t kRtcEmptyRtcpSize = 8;
constexpr uint32_t kRtcKeepaliveBufferSize = 256;
constexpr uint32_t kRtcVideoRecvBufferSize = 1500;
constexpr uint32_t kRtcSrtpMaxKeyCopy = 32;
constexpr uint32_t kRtcSrtpReplayWindow = 4096;

// Crypto suites of the application's SRTP record.
constexpr int32_t kRtcSrtpSuiteAes128Sha80 = 1;
constexpr int32_t kRtcSrtpSuiteAes128Sha32 = 2;

// The data of alarm events (556 bytes).
struct RtcVideoAlarm {
  uint32_t uiAlarmId;
  uint32_t uiZero;
  uint32_t uiErrorCode;
  char acTypeDesc[32];
  char acAlarmText[512];
};
static_assert(sizeof(RtcVideoAlarm) == 556, "the alarm record is 556 bytes");

// The payload record of the application's encryption hooks is the public
// one (media/api/rtc_media_api.h); the base fills its media kind.
static_assert(sizeof(void*) != 8 || sizeof(RtcVideoPayloadRequest) == 80,
              "the payload request is 80 bytes");
static_assert(sizeof(void*) != 8 || offsetof(RtcVideoPayloadRequest, pData) == 32,
              "the payload pointer at byte 32, where the transport's requests always had it");
static_assert(offsetof(RtcVideoPayloadRequest, uiMarker) == 16, "the marker at byte 16");

typedef void (*RtcDecoderOutputFunc)(uint32_t sessionId, void* frame);
typedef int32_t (*RtcPayloadHookFunc)(uint32_t sessionId, RtcVideoPayloadRequest* request);

class CRTCVideoBase : public IMediaMsgTarget {
 public:
  CRTCVideoBase();
  CRTCVideoBase(const CRTCVideoBase&) = delete;
  CRTCVideoBase& operator=(const CRTCVideoBase&) = delete;

  // ---- virtual operations, overridden by the derived objects ----
  // Both directions from the application's record (send first, receive only
  // when send succeeded). 0; -1 for null or when a direction failed.
  virtual int32_t EnableSRTP(const MEDIA_SRTP_PARAMS* params);
  // Sending off, then receiving. 0.
  virtual int32_t DisableSRTP();
  // Asks the stream with that transport id for a key frame; the base only logs.
  virtual void ReissueIDR(uint32_t troxStreamId);
  // {transport stream id, encoder bit rate, total bit rate}; the base answers 0.
  virtual int32_t SetEncBitrate(const uint32_t* record);
  // An external frame for the encoder without capture; the base answers 0.
  virtual int32_t InputExternData(void* frame);
  // 1 while the derived object's statistics inspection runs.
  virtual uint32_t IsStatisticsInspecting() = 0;
  // The session is being destroyed: what of its streams (and, for the
  // camera video, its capture) is still open is closed here, while the
  // session's connections and SRTP holder they use still exist and the
  // object is whole (a session the application deleted right after closing
  // its streams or capture, before the close had run, or without closing
  // them). On the destroying thread, with no message of the object left on
  // its queue.
  virtual void CloseStreamsOfEndingSession() {}

  // ---- callbacks and connections (session or "rtc_m_v" thread) ----
  void SetStreamCallbacks(uint32_t sessionId, MediaEventFunc callback, MEDIA_SEND_PACKET_FUNC send);
  void SetEventCbCallback(uint32_t sessionId, MediaEventFunc callback);
  void SetDecoderOutputCallback(RtcDecoderOutputFunc callback, uint32_t dataFormat);
  void SetDecoderRenderOutputCallback(RtcDecoderOutputFunc callback, uint32_t dataFormat);
  void SetEncryptAfterEncoderCallback(RtcPayloadHookFunc callback);
  void SetDecryptBeforeDecoderCallback(RtcPayloadHookFunc callback);
  // Fill the media kind and call the hook; nothing without one. Transport
  // threads. Once the application closed the stream the hook is not called
  // and the request's length becomes 0.
  void CallEncryptAfterEncoder(RtcVideoPayloadRequest* request);
  void CallDecryptBeforeDecoder(RtcVideoPayloadRequest* request);
  // Hands over the session's connections (null: detach). Once it returns no
  // statistics read of the old connections is running, so the session may
  // destroy them.
  void SetConnection(CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv);
  // The connections' statistics records for the statistics ("rtc_m_v").
  // kRtcVideoOk; kRtcVideoErr without the connection.
  int32_t GetSendConnectionStatistics(Lumora::LmrSendConnectionStatistics* out);
  int32_t GetRecvConnectionStatistics(Lumora::LmrRecvConnectionStatistics* out);
  // Null is refused and the old holder kept.
  void SetMediaSrtpPtr(CRTCVideoSrtp* srtp);
  // Shares the ownership of the session's SRTP holder (before the object is
  // published): the object may outlive its session (queued messages and
  // timers hold it), and what runs then may still reach the holder, which
  // goes with the last of its owners.
  void KeepSrtpHolder(std::shared_ptr<const void> holder) { m_srtpKeep = std::move(holder); }
  // Hands an external frame to the capture object. 0; -1 without one.
  int32_t CaptureInput(void* frame);

  // ---- SRTP per direction (1 send, 0 receive) ----
  int32_t EnableUnidirectionalSRTP(uint32_t send, const MEDIA_SRTP_DIR_PARAMS* params);
  void DisableUnidirectionalSRTP(uint32_t send);

  // ---- keeping the path open (the empty-packet thread, the session) ----
  void SendEmptyPacket();
  void SendKeepalivePacket();
  void StartEmptyPktSend();
  void StopEmptyPktSend();

  // Raises event 1005 (video) or 1501 (aux) with the alarm record. 0.
  int32_t AlarmMsgNotify(uint32_t alarmId, const char* typeDesc, uint32_t errorCode,
                         const char* alarmText);
  // 1 when both sides are closed, no SRTP change is pending and no
  // statistics inspection runs; else 0.
  uint32_t IsStreamClosed();

  // ---- Outgoing RTCP checks (rtc_video_send.cc) ----
  // 1 when the compound carries a TMMBR or TMMBN (the media layer runs its
  // own exchange), else 0. A FIR's target SSRC goes to `firSsrc` (may be null).
  static uint32_t CheckTmmbrPacket(const uint8_t* packet, uint32_t length, uint32_t* firSsrc);
  // 1 when an SR or RR of the compound reports about SSRC 0 in its first
  // report block (such a compound is not sent), else 0.
  static uint32_t CheckOutgoingRtcp(const uint8_t* packet, uint32_t length);
  // 1 for the private retransmission request (bytes 1-3 "ARQ"), else 0.
  static uint32_t IsArqPacket(const uint8_t* packet, uint32_t length);
  // ---- Engine callbacks (engine threads; rtc_video_engine_callbacks.cc) ----
  // Sends an event through the object's own event callback with its user
  // value. 1 when a callback was set and called; 0 without one.
  uint32_t SendOwnEvent(uint32_t eventId, void* data, uint32_t length);
  uint32_t HasOwnEventCallback() const { return m_pfnEventCb.load() != nullptr ? 1 : 0; }
  // Counts one key-frame request of a decoder; the new count.
  uint64_t AddIdrRequest() { return ++m_ulIdrRequestCount; }
  uint64_t GetIdrRequestCount() const { return m_ulIdrRequestCount.load(); }
  uint32_t IsAuxObject() const { return m_bIsAux; }
  // Whether the object's stream still delivers to the application: its send
  // function, payload hooks, decoded frames and its own events. Stopped by
  // the application's MEDIA_CloseStream, resumed by its MEDIA_OpenStream,
  // ended with the session.
  MediaDeliveryMark& StreamDeliveries() { return m_streamDeliveries; }
  const MediaDeliveryMark& StreamDeliveries() const { return m_streamDeliveries; }
  // Whether the object's capture still delivers: its pictures, its events
  // and its camera's failure notices. Stopped by MEDIA_CloseCapture,
  // resumed by MEDIA_OpenCapture, ended with the session.
  MediaDeliveryMark& CaptureDeliveries() { return m_captureDeliveries; }
  const MediaDeliveryMark& CaptureDeliveries() const { return m_captureDeliveries; }
  // The session was deleted: neither delivers again.
  void EndDeliveries() {
    m_streamDeliveries.End();
    m_captureDeliveries.End();
  }
  // On the media thread, in a close's work before it reports the stream
  // (capture) closed, and in the session's teardown: once the application
  // closed it, waits for its deliveries let through before that on other
  // threads (MediaWaitForDeliveriesElsewhere). With no lock held.
  void WaitForStreamDeliveries() { WaitIfStopped(m_streamDeliveries); }
  void WaitForCaptureDeliveries() { WaitIfStopped(m_captureDeliveries); }
  RtcDecoderOutputFunc GetDecoderOutput() const { return m_pfnDecoderOutput.load(); }
  RtcDecoderOutputFunc GetDecoderRenderOutput() const { return m_pfnDecoderRenderOutput.load(); }

  // ---- reference count (starts at 1) ----
  void AddMsgRef() override { m_refCount.IncRef(); }
  // A post's reference: none once the last holder let go (the destructor
  // runs, and its streams' encoders and timers may still post).
  bool TryAddMsgRef() { return m_refCount.TryIncRef() > 0; }
  int32_t DecRef() { return m_refCount.DecRef(); }
  int32_t GetRefCount() { return m_refCount.Get(); }

  // ---- read access for the derived objects and tests ----
  uint32_t GetCallbackSessionId() const { return m_uiCallbackSessionId.load(); }
  uint32_t IsSendSrtpEnabled() const { return m_bSendSrtpEnabled.load(); }
  uint32_t IsRecvSrtpEnabled() const { return m_bRecvSrtpEnabled.load(); }
  uint32_t GetDecoderDataFormat() const { return m_uiDecoderDataFormat.load(); }
  uint32_t GetDecoderRenderDataFormat() const { return m_uiDecoderRenderDataFormat.load(); }
  uint32_t IsTextureOutput() const { return m_bTextureOutput.load(); }
  uint32_t IsEmptyPktSend() const { return m_bEmptyPktSend.load(); }
  uint64_t GetEmptyPktCount() const { return m_ulEmptyPktCount.load(); }
  CRTCVideoCapture* GetCapture() const { return m_pCapture; }
  MediaBandWidthControl* GetBandwidthControl() const { return m_pMediaBWCtrl; }
  CRTCTroxSendConnection* GetSendConnection() const { return m_sendConnection.load(); }
  CRTCTroxRecvConnection* GetRecvConnection() const { return m_recvConnection.load(); }
  CRTCVideoSrtp* GetVideoSrtp() const { return m_pVideoSrtp.load(); }
  void SetSendSSRCRange(uint32_t start, uint32_t end) {
    m_uiSendSSRCStart = start;
    m_uiSendSSRCEnd = end;
  }

 protected:
  ~CRTCVideoBase() override;
  // Raises an event about the object's stream through the session's video
  // event function; nothing once the application closed the stream.
  void RaiseEvent(uint32_t eventId, void* data, uint32_t length);
  void CallPayloadHook(RtcPayloadHookFunc hook, RtcVideoPayloadRequest* request);
  static void WaitIfStopped(const MediaDeliveryMark& mark) {
    if (!mark.Delivers()) MediaWaitForDeliveriesElsewhere(mark);
  }

  std::atomic<CRTCTroxSendConnection*> m_sendConnection{nullptr};
  std::atomic<CRTCTroxRecvConnection*> m_recvConnection{nullptr};
  // Held by the statistics reads of the connections and by SetConnection;
  // nothing else is taken under it but the connections' own locks.
  std::mutex m_connectionStatsLock;
  std::atomic<uint32_t> m_uiSendSSRCStart{0};
  std::atomic<uint32_t> m_uiSendSSRCEnd{0};
  std::atomic<uint32_t> m_uiDecoderDataFormat{kRtcVideoDataFormatUnset};
  std::atomic<uint32_t> m_uiDecoderRenderDataFormat{kRtcVideoDataFormatUnset};
  std::atomic<MediaEventFunc> m_pfnEventCb{nullptr};
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_pfnSendPktCb{nullptr};
  std::atomic<RtcDecoderOutputFunc> m_pfnDecoderOutput{nullptr};
  std::atomic<RtcDecoderOutputFunc> m_pfnDecoderRenderOutput{nullptr};
  std::atomic<RtcPayloadHookFunc> m_pfnEncryptAfterEncoder{nullptr};
  std::atomic<RtcPayloadHookFunc> m_pfnDecryptBeforeDecoder{nullptr};
  std::atomic<uint32_t> m_bTextureOutput{0};
  std::atomic<uint32_t> m_bSendSrtpEnabled{0};
  std::atomic<uint32_t> m_bRecvSrtpEnabled{0};
  std::atomic<uint32_t> m_bDownStreamClosed{0};
  std::atomic<uint32_t> m_bUpStreamClosed{0};
  std::atomic<uint32_t> m_bSrtpIdle{1};
  // The receive bandwidth given with the screen mode (kbit/s).
  std::atomic<uint32_t> m_uiRecvBandwidth{0};
  // The anti-loss mode last applied to the up streams.
  std::atomic<uint32_t> m_uiPacketLossMode{0};
  // Set and read by the stream-open procedures: the open's caller writes
  // the send bandwidth, the video thread's layer opens and the session's
  // strategy read it.
  std::atomic<uint32_t> m_uiStreamValue{0};
  std::map<uint32_t, uint16_t> m_ssrcMap;
  uint16_t m_ausValueListA[18] = {};
  uint16_t m_ausValueListB[18] = {};
  uint16_t m_usValueListCount = 0;
  std::atomic<uint32_t> m_uiCallbackSessionId{0};
  uint32_t m_bIsAux = 0;
  uint32_t m_uiRtpExtId = 1;
  std::atomic<uint64_t> m_ulRtcpSendCount{0};
  std::atomic<uint64_t> m_ulRtpSendCount{0};
  std::atomic<uint64_t> m_ulRtpSendFailCount{0};
  std::atomic<uint32_t> m_uiRtpDropCount{0};
  std::atomic<uint32_t> m_uiSetRocFailCount{0};
  std::atomic<uint32_t> m_uiGetRocFailCount{0};
  CRTCVideoCapture* m_pCapture = nullptr;
  uint8_t acBuffer[kRtcVideoRecvBufferSize] = {};
  uint32_t m_uiPairFirst = 2;
  uint32_t m_uiPairSecond = 0;
  std::atomic<CRTCVideoSrtp*> m_pVideoSrtp{nullptr};
  MediaBandWidthControl* m_pMediaBWCtrl = nullptr;
  std::atomic<uint32_t> m_bEmptyPktSend{1};
  std::atomic<uint64_t> m_ulEmptyPktCount{0};
  std::atomic<uint64_t> m_ulIdrRequestCount{0};
  MediaDeliveryMark m_streamDeliveries;
  MediaDeliveryMark m_captureDeliveries;
  CRTCRefCount m_refCount;
  std::shared_ptr<const void> m_srtpKeep;  // set once, before publication
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_BASE_H

// CRTCVideoUpStream: one outgoing video stream of a session.
//
// One SSRC, one encoder channel of the video engine (CRTCVideoEncoder), the
// capture that feeds it and one send stream of the video network library,
// reached through CRTCVideoTroxUpStream. The video object keeps up to five
// (one per layer of its SVC resolution table), the aux object one for the
// shared screen. Opening connects capture, encoder and transport; from then
// on the engine's encoding thread hands every encoded frame to
// InputEncodedFrame, which passes it to the library for packetising, FEC
// and pacing. RTCP that the peer sends about the stream enters through
// RecvRtcpPacket. OpenUpStreamWithoutSSRCNoCapture opens an encoder alone,
// fed by the application, whose output goes to a callback, not the network.
//
// Threads: opening, closing, updates and UpdateCapture run on "rtc_m_v" (or
// in the aux object's procedure); InputEncodedFrame on the engine's encoding
// thread; RecvRtcpPacket on the receive thread; the send-packet counters and
// GetWidth / GetHeight on the send connection's thread. The owner's tables
// reach a stream by its SSRC: a stream is built with its SSRC at 0, where
// no receive or send path matches it, and published (its SSRC set, under
// the lock the owner's receive paths hold while they use a stream they
// matched) only once every field those paths read is set, right before
// its transport stream and encoder start. Closing clears it under that
// lock too (the owner holds it around CloseUpStream). What other threads
// read of a published stream is either set before publication and kept
// until the close (the send connection, the transport stream id) or an
// atomic (the SSRC, the glue, the size, the counters). The up stream takes
// no lock of its own: closing detaches the encoder from the glue first and
// deletes the library stream last, and the engine stops delivering frames
// once its data callback is removed.
#ifndef MEDIA_VIDEO_RTC_VIDEO_UP_STREAM_H
#define MEDIA_VIDEO_RTC_VIDEO_UP_STREAM_H

#include <atomic>
#include <cstdint>

#include "media/common/media_lock.h"
#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_encoder.h"
#include "transport/lumora/lmr_interfaces.h"

class CRTCTroxSendConnection;
class CRTCVideoBase;
class CRTCVideoCapture;
class CRTCVideoTroxUpStream;
struct RtcVideoPayloadRequest;
struct RtcpSingleStreamPkt;
typedef int32_t (*RtcPayloadHookFunc)(uint32_t sessionId, RtcVideoPayloadRequest* request);

// The network library's record of one encoded frame (the bytes are not
// copied: the record points into `record`). The video stream's frames carry
// their payload type in the flags the receiver gets back; the data streams'
// carry none.
Lumora::LmrFrameInfo LmrFrameOfEncoded(const EncodedDataCallbackRecord& record,
                                       bool flagsCarryPayloadType);

// Defaults of a stream before it opens.
constexpr uint32_t kRtcUpStreamDefaultPayloadType = 109;
constexpr uint32_t kRtcUpStreamDefaultKeyInterval = 120;
constexpr uint32_t kRtcUpStreamDefaultResizeMode = 2;
constexpr uint32_t kRtcUpStreamDefaultH264Param = 4;
// A scale P number of this value in an update keeps the stream's.
constexpr uint32_t kRtcUpStreamScalePNumKeep = 1000;
// FEC modes of the open record.
constexpr uint32_t kRtcFecModeSec3 = 0;
constexpr uint32_t kRtcFecModeRers = 1;
// Alarm and events the up stream raises.
constexpr uint32_t kRtcAlarmStartEncoder = 501;
constexpr uint32_t kRtcEventEncoderStartLate = 1019;
constexpr uint32_t kRtcEventEncoderCodecType = 1029;
constexpr uint32_t kRtcEncoderLateH265 = 1;
constexpr uint32_t kRtcEncoderLateOther = 2;
// Platform configuration items read by the up stream: the encoder-changed
// switch and the forced 15 fps.
constexpr uint32_t kCfgEnableEncoderChanged = 151;
constexpr uint32_t kCfgForceFrameRate15 = 144;
// Received RTCP is logged once in this many packets.
constexpr uint32_t kRtcUpStreamRtcpLogEvery = 800;
// The largest camera stream bandwidth the transport starts with (kbit/s).
constexpr uint32_t kRtcCameraStreamBandwidthCap = 3200;

// What the owner gives OpenUpStream.
struct VideoUpStreamOpenParams {
  uint32_t uiScalePNum;
  uint32_t uiPayloadType;
  uint32_t uiInitSeq;  // 16 bits used: continues the SSRC's sequence
  uint32_t bHardEncoder;
  uint32_t bAuxStream;
  uint32_t uiH265Mode;
  uint32_t uiArsMode;
  uint32_t uiResizeMode;
  uint32_t uiKeyInterval;
  CRTCTroxSendConnection* pSendConnection;
  CRTCVideoCapture* pCapture;
  CRTCVideoBase* pOwner;
  uint32_t bVbr;
  uint32_t uiH264Param;
  uint32_t emEncProtocol;
  VideoResolutionSet stResSet;
  OXE_V_ENC_DATA_CALLBACK pfnEncodedFrame;
  RtcPayloadHookFunc pfnPayloadEncrypt;  // non-null: payloads are encrypted end to end
  OXE_V_MSG_CALLBACK pfnEncoderMsg;
  uint32_t uiFecMode;
  uint32_t uiExtParam;
  uint32_t bPadding;
  // The lock the owner's receive paths hold while they use a stream they
  // matched by SSRC: the stream is published under it. Null: the owner
  // keeps its receive paths away from the stream while it opens it.
  CRTCMutex* pTablesLock;
};

// The record UpdateUpStream takes.
struct VideoUpStreamUpdate {
  VideoResolutionSet stResSet;
  uint32_t bHardEncoder;
  uint32_t uiScalePNum;  // kRtcUpStreamScalePNumKeep: unchanged
};

class CRTCVideoUpStream {
 public:
  CRTCVideoUpStream();
  // Closes the stream if it is open.
  virtual ~CRTCVideoUpStream();
  CRTCVideoUpStream(const CRTCVideoUpStream&) = delete;
  CRTCVideoUpStream& operator=(const CRTCVideoUpStream&) = delete;

  // ---- opening and closing ("rtc_m_v") ----
  // 0, or -1 with everything the open built undone.
  int32_t OpenUpStream(const VideoUpStreamOpenParams& params);
  // An encoder fed by InputExternData whose frames go to `callback`.
  int32_t OpenUpStreamWithoutSSRCNoCapture(void* user, OXE_V_ENC_DATA_CALLBACK callback);
  // Size, bit rate and frame rate of the encoder opened without capture. 0.
  int32_t SetNoCaptureResolution(uint32_t width, uint32_t height, uint32_t bitrate,
                                 uint32_t frameRate);
  int32_t CloseUpStream();
  // Forgets everything without freeing anything.
  void ClearUpStream();

  // ---- frames and packets ----
  // Encoding thread: one encoded frame to the library. 0 or -1.
  int32_t InputEncodedFrame(const EncodedDataCallbackRecord* record);
  // An application frame (OXE_V_ENC_INPUT_FRAME) for the encoder opened
  // without capture, on the application's thread while "rtc_m_v" may open
  // or close that encoder. 0 or -1.
  int32_t InputExternData(void* frame);
  // Receive thread: the peer's RTCP about this stream. 0 or -1.
  int32_t RecvRtcpPacket(RtcpSingleStreamPkt* packet);

  // ---- changes while running ("rtc_m_v") ----
  // 1 when applied, -1 without an encoder or for a malformed set.
  int32_t UpdateUpStream(const VideoUpStreamUpdate* update);
  bool IsResSetChanged(const VideoResolutionSet& resSet) const;
  void SVCUpdateUpStreamEncInfo(const VideoResolutionSet& resSet);
  int32_t SetEncoderParams();
  int32_t UpdateUpStreamRightNow();
  int32_t SetAdvancedEncoderConfig(uint32_t mirrorY);
  int32_t SetVideoPreProcessResizeMode(uint32_t mode);
  int32_t SetUpStreamTmmbr(uint32_t encodeBitrate, uint32_t tmmbr);
  void SetTotalTmmbr(uint32_t value);
  int32_t UpdateFecType(uint32_t fecMode);
  bool IsPictureUpStream() const;
  int32_t UpdateRtpStreamTypePadding(uint32_t value);
  int32_t UpdateCapture(CRTCVideoCapture* capture);
  void SetCapture(CRTCVideoCapture* capture) { m_pCapture = capture; }
  int32_t SendKeyFrame();
  int32_t SendKeyFrameWithoutTROX();
  int32_t NotifyBitrateSync(uint32_t encoderBitrate, uint32_t totalBitrate);
  // -1 without a started encoder or without transport statistics.
  int32_t GetSendStatistics(OXE_V_ENC_STATISTICS* engineStat,
                            Lumora::LmrUpStreamStatistics* transportStat);
  uint32_t IsEncoderStarted() const;
  uint32_t GetEnableEncoderChangedSwitch() const;
  int32_t AlarmMsgNotify(uint32_t alarmId, const char* typeDesc, int32_t errorCode,
                         const char* alarmText);

  // ---- read access ----
  // The receive path matches RTCP by it while the message thread opens,
  // updates or closes the stream: a copy of the set's SSRC it may read.
  uint32_t GetSSRC() const { return m_uiSsrc.load(); }
  uint32_t GetTroxStreamId() const { return m_uiTroxStreamId; }
  CRTCVideoEncoder* GetEncoder() const { return m_pEncoder; }
  CRTCVideoTroxUpStream* GetTroxUpStream() const { return m_pTroxUpstream.load(); }
  CRTCVideoCapture* GetCapture() const { return m_pCapture; }
  uint32_t IsCaptureConnected() const { return m_bCaptureConnected; }
  const VideoResolutionSet& GetResSet() const { return m_stResSet; }
  uint32_t GetScalePNum() const { return m_uiScalePNum; }
  uint32_t GetMirrorY() const { return m_bMirrorY; }
  // Encoded size of the stream (0 while unset); the send thread reads it
  // while "rtc_m_v" updates the stream.
  uint16_t GetWidth() const { return static_cast<uint16_t>(m_uiSize.load() >> 16); }
  uint16_t GetHeight() const { return static_cast<uint16_t>(m_uiSize.load() & 0xFFFF); }
  // RTP packets sent since the stream was last cleared (the send thread
  // counts them, "rtc_m_v" clears them), and the send roll-over counter it
  // last logged.
  uint32_t GetSendPktCount() const { return m_uiSendPktCount.load(std::memory_order_relaxed); }
  void IncSendPktCount() {
    // One send thread counts a stream's packets: no read-modify-write.
    m_uiSendPktCount.store(m_uiSendPktCount.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
  }
  uint32_t GetLastSendRoc() const { return m_uiLastSendRoc; }
  void SetLastSendRoc(uint32_t roc) { m_uiLastSendRoc = roc; }

  // Test control until stream opening gives streams their identity.
  void SetIdentityForTesting(uint32_t ssrc, uint32_t troxStreamId) {
    m_stResSet.uiSsrc = ssrc;
    m_uiSsrc = ssrc;
    m_uiTroxStreamId = troxStreamId;
  }
  void SetSizeForTesting(uint16_t width, uint16_t height) {
    VideoResolutionSet set = m_stResSet;
    set.usWidth = width;
    set.usHeight = height;
    SetResSet(set);
  }
  void ClearSendCountForTesting() { m_uiSendPktCount = 0; }

 private:
  int32_t CreateTROXStream();
  int32_t DeleteTROXStream();
  Lumora::LmrUpRtpParam BuildRtpParam() const;
  // Undoes a failed open: engine channel, wrapper, transport, fields.
  void AbortOpen(bool stopEncoder, bool deleteTransport);
  // The resolution set and its size as the send thread reads it.
  void SetResSet(const VideoResolutionSet& set);
  // The stream becomes reachable by its SSRC (or no longer), under `lock`.
  void Publish(CRTCMutex* lock);
  void Unpublish(CRTCMutex* lock);
  void ReportEvent(uint32_t eventId, void* data, uint32_t length);

  CRTCVideoEncoder* m_pEncoder = nullptr;
  CRTCVideoCapture* m_pCapture = nullptr;
  std::atomic<CRTCVideoTroxUpStream*> m_pTroxUpstream{nullptr};
  uint32_t m_uiTroxStreamId = 0;
  uint32_t m_bCaptureConnected = 0;
  CRTCTroxSendConnection* m_pSendConnection = nullptr;
  std::atomic<uint32_t> m_uiRtcpCount{0};
  std::atomic<uint32_t> m_uiSendPktCount{0};
  // Written on the send thread, read by the statistics.
  std::atomic<uint32_t> m_uiLastSendRoc{0};
  // Written on "rtc_m_v" only (SetResSet); other threads read the SSRC
  // and the size, which have copies of their own.
  VideoResolutionSet m_stResSet = {};
  // m_stResSet.uiSsrc once published, else 0.
  std::atomic<uint32_t> m_uiSsrc{0};
  // m_stResSet's width (high half) and height (low half).
  std::atomic<uint32_t> m_uiSize{0};
  uint64_t m_ulRequestedStreamId = 0;
  uint32_t m_bRequestedLtrf = 0;
  uint32_t m_bHardEncoder = 0;
  uint32_t m_bAuxStream = 0;
  uint32_t m_uiH265Mode = 0;
  uint32_t m_emEncProtocol = 0;
  uint32_t m_uiPayloadType = kRtcUpStreamDefaultPayloadType;
  uint32_t m_uiScalePNum = 0;
  uint32_t m_uiKeyInterval = kRtcUpStreamDefaultKeyInterval;
  uint32_t m_bVbr = 0;
  uint32_t m_uiInitSeq = 0;
  uint32_t m_bMirrorY = 0;
  uint32_t m_uiArsMode = 0;
  uint32_t m_uiResizeMode = kRtcUpStreamDefaultResizeMode;
  uint32_t m_uiH264Param = kRtcUpStreamDefaultH264Param;
  uint64_t m_ulUserStreamId = 0;
  uint32_t m_uiFecMode = 0;
  uint32_t m_uiExtParam = 0;
  uint32_t m_bEnableLtrf = 0;
  uint32_t m_bPadding = 0;
  CRTCVideoBase* m_pOwner = nullptr;
  RtcPayloadHookFunc m_pfnPayloadEncrypt = nullptr;
  // The encoder opened without capture as the application's frames reach
  // it (InputExternData): set once it started, cleared before it stops,
  // both under m_externLock, which InputExternData holds while it hands a
  // frame over, so the encoder is not deleted under it. Recursive: a frame
  // encoded on the caller's thread may come back to the application, which
  // may hand in the next one from there.
  CRTCMutex m_externLock;
  CRTCVideoEncoder* m_pExternEncoder = nullptr;  // under m_externLock
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_UP_STREAM_H

// CRTCVideo: the camera-video side of one media session, and the video
// engine's process-wide loading and settings.
//
// The session object (CMedia) creates one CRTCVideo in its constructor,
// whatever media the session will carry, and drops it with Release in its
// destructor. The object owns the session's SVC up streams (5), its receive
// tracks (26), the up stream of the encoder fed by application frames, the
// local self-view and preview renders, the video statistics and the work
// buffer for received RTCP; through CRTCVideoBase it reaches the capture
// object, the connections, the SRTP holder and the session's callbacks.
//
// State changes run on the "rtc_m_v" queue thread. An operation called on
// any other thread copies its parameters into a media message
// (VideoSendAsynMsg), posts it and returns 0 at once; the queue's procedure
// (ProcessVideoMsg) later calls the same operation on the queue thread,
// where it does the work. Each queued message holds a reference on the
// object and one on the session, so both outlive every message queued for
// them; whoever drops the last object reference (the session's Release or
// the procedure) deletes it.
//
// The static members load and unload the engine once per process, reload it
// on request, and carry the engine's log settings, configuration text,
// storage file and external codec engine (rtc_video_engine.cc).
//
// Locks: m_msgLock serialises posting; m_streamLock guards the stream tables
// and is never held while posting; m_tmmbrLock guards the last sent TMMBR
// table; m_rtpRecvLock the received-RTP path.
#ifndef MEDIA_VIDEO_RTC_VIDEO_H
#define MEDIA_VIDEO_RTC_VIDEO_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/api/rtc_media_api.h"
#include "media/common/media_lock.h"
#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/strategy/strategy_interface.h"
#include "media/video/rtc_video_base.h"
#include "media/strategy/svc_strategy_down.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_rtcp_queue.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "platform/os/step_clock.h"
#include "support/msg/qarn_msg.h"
#include "support/msg/rel_timer.h"
#include "transport/recovery/bwe/bwe_types.h"

class CRTCVideoSrtp;
class CRTCTroxSendConnection;
class CRTCTroxRecvConnection;

// Message ids of the video object on "rtc_m_v" (31 to 90).
enum RtcVideoMsgId : uint32_t {
  MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM = 31,
  MEDIA_MSG_ASYN_VIDEO_UPSTREAM = 32,
  MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM = 33,
  MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM = 34,
  MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM = 35,
  MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS = 36,
  MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM = 37,
  MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE = 38,
  MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION = 39,
  MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO = 41,
  MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO = 42,
  MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO = 43,
  MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y = 44,
  MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO = 45,
  MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO = 46,
  MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH = 47,
  MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE = 48,
  MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM = 49,
  MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE = 51,
  MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE = 52,
  MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE = 53,
  MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY = 54,
  MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER = 55,
  MEDIA_MSG_ASYN_VIDEO_ENABLE_CAMERA2 = 56,
  MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL = 57,
  MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR = 61,
  MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR = 62,
  MEDIA_MSG_ASYN_VIDEO_INSPECT = 63,
  MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR = 64,
  MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR = 65,
  MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR = 66,
  MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP = 71,
  MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP = 72,
  MEDIA_MSG_ASYN_VIDEO_REINIT = 73,
  MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO = 74,
  MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE = 75,
  MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME = 76,
  MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK = 77,
  // No work: the message holds its session until the queue reaches it, and
  // the release that ends every message destroys the session there.
  MEDIA_MSG_ASYN_VIDEO_RELEASE_SESSION = 78,
  MEDIA_MSG_ASYN_VIDEO_RECV_RTCP = 81,
  MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE = 82,
};

// Sizes of the object's tables and buffers.
constexpr uint32_t RTCV_MAX_SVC_UP_STREAM_NUM = 5;
constexpr uint32_t RTCV_MAX_DOWN_STREAM_NUM = 26;
constexpr uint32_t kRtcVideoRtcpBlockSize = 423680;
constexpr uint32_t kRtcVideoTmmbrTableSize = 420;
constexpr uint32_t kRtcVideoProcessInfoSize = 4224;
constexpr uint32_t kRtcVideoExtraInfoSize = 12;
// A request's parameter bytes must stay below this (the message block adds
// two pointers and 8 zero bytes).
constexpr uint32_t kRtcVideoMaxMsgParams = 10217;
constexpr uint32_t kRtcVideoMainPicSsrcInit = 1251;
// Configuration item: TMMBR audio deduction off (default 0).
constexpr uint32_t kCfgTmmbrDeductOff = 136;

// The engine's load record.
struct RtcVideoLoadParams {
  char acLogDir[256];
  uint32_t uiLogLevel;
  uint32_t uiLogSizeMB;
  const char* pcAppVersion;
};

// The parameter block of a video message: the object, the session (with a
// reference taken, null when the session was gone), the request's bytes,
// and 8 zero bytes.
constexpr uint32_t kRtcVideoMsgHeadBytes = 16;
constexpr uint32_t kRtcVideoMsgTailBytes = 8;

// The connections' bandwidth for a stream bandwidth (kbit/s): 64 below the
// bandwidth above 128, else 64; the receive side gets half as much again in
// screen mode 1.
void RtcVideoBweConnectionRates(uint32_t bandwidth, uint32_t screenMode, uint32_t* sendKbps,
                                uint32_t* recvKbps);

class CRTCVideo : public CRTCVideoBase {
 public:
  // Null only when the object itself cannot be allocated.
  static CRTCVideo* Create(uint32_t sessionId);
  explicit CRTCVideo(uint32_t sessionId);

  // Drops the owner's reference; the object is deleted at 0.
  void Release();
  void ReleaseMsgRef() override;

  // ---- engine loading and process-wide settings (rtc_video_engine.cc) ----
  // 0; -1 when already loaded, for a null record, or when the engine fails.
  static int32_t LoadVideo(const RtcVideoLoadParams* params);
  // The result of the full unload.
  static int32_t UnloadVideo();
  // 0 when unloaded or already unloaded; the engine's code on failure.
  static int32_t UnloadVideoBase(bool light);
  static int32_t ReInitVideoDirect(uint32_t mode);
  // 0; -1 for a null directory or a size of 0 or below, or an engine failure.
  static int32_t RTCSetLogPath(uint32_t sizeMB, const char* directory, int32_t level);
  // 0 when applied; -1 otherwise (also when kept for the next load).
  static int32_t RTCSetOxeMediaConfig(const char* config);
  static int32_t RTCDoSetOxeMediaConfig(const char* config);
  static void SetDataFolder(const char* folder);
  static int32_t RegisterExtCodecEngine(void* engine);
  static int32_t UnRegisterExtCodecEngine();
  static int32_t UpdateCpuLevel(uint32_t level);
  static void GetAlgoInfo(void* info);
  // The background ability chosen at the last resource load.
  static uint32_t GetAbilityMask();
  // The largest capture height of camera `iValue` (its index) into the
  // uint32 at `value`: 0, or -1 for a null record, an index outside the
  // cameras or an engine failure (the record then stays as it was).
  static int32_t GetMaxCapture(void* value, int32_t iValue);
  // Nothing to do on this platform: 1.
  static int32_t SetGlobalCameraMode(uint32_t mode);
  static int32_t SetCHRParams(int32_t flag);
  // Frees what GetVideoCaps allocated in a caps record.
  static void FreeVideoCaps(void* caps);
  // 0; -1 for a null record or a failed query.
  int32_t GetVideoCaps(void* caps);
  // Posts the reload and waits for it (bounded); on "rtc_m_v" reloads at once.
  int32_t ReInitVideoProcess(uint32_t mode);
  // The queued reload for the wait `waitId` (0: nobody waits), on "rtc_m_v":
  // reloads and releases that one waiter.
  int32_t ReInitVideoQueued(uint32_t mode, uint32_t waitId);

  // Process-wide state, read by the callbacks and tests.
  static bool IsVideoLoaded();
  static std::string GetStorageFilePath();
  static uint32_t GetKeptLogLevel();
  static std::string GetKeptConfig();
  static uint32_t GetScreenMode();
  // Test control: back to the state of process start.
  static void ResetProcessStateForTesting();
  // Test control: the pause between unload and load (null restores
  // QARN_Sleep).
  static void SetSleepForTesting(int (*sleepMs)(int32_t ms));
  // Test control: how long a reload caller waits (0 restores 10 s).
  static void SetReloadWaitForTesting(uint32_t ms);

  void CloseStreamsOfEndingSession() override;

  // ---- posting ----
  // 0 when posted, -1 when refused or not built, else the bus's code.
  int32_t VideoSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                           uint32_t length);
  // The "rtc_m_v" procedure for ids up to 90.
  static void ProcessVideoMsg(MsgBlock* block);

  // ---- overrides of the base ----
  void ReissueIDR(uint32_t troxStreamId) override;
  int32_t SetEncBitrate(const uint32_t* record) override;
  int32_t InputExternData(void* frame) override;
  uint32_t IsStatisticsInspecting() override;

  // ---- operations the session forwards ----
  int32_t OpenStream(const MEDIA_STREAM_PARAMS* params);
  int32_t CloseStream();
  int32_t EnableVideoSRTP(const MEDIA_SRTP_PARAMS* params);
  int32_t DisableVideoSRTP();
  int32_t UpdateDownStreams(const void* record);
  void SetAdvancedEncoderConfig(uint32_t setting);
  void UpdateCameraCapability();
  int32_t UpdatePacketLossMode(uint32_t mode);
  void SetVideoDotConfig(const MEDIA_DOT_CFG* config);
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t EncoderInput(void* frame);
  int32_t SendKeyFrame();
  int32_t OpenCapture(void* params);
  int32_t CameraCheck(uint32_t isStart);
  int32_t UpdateCapture(void* params);
  int32_t CloseCapture(uint32_t flag);
  uint32_t IsCaptureClosed();
  int32_t AdjustTmmbr(void* request, uint32_t* status);
  int32_t UpdateRmoteStreamStatus(const void* status);
  void SetScreenModeAndRecvBandwidth(const void* watchParam);
  int32_t UpdateDownStreamCameraStatus(int32_t status, int32_t ssrc);
  void SetWindowResolution(void* resolution);
  int32_t OpenNoCaptureEncoder(void* params);
  void SetMutiStreamRTCPType(uint32_t type);
  void SetStreamBandwidthStatistic(uint32_t bandwidth);
  void SetUpStreamBandwidthStatistic(uint32_t bandwidth);
  int32_t UpdateUpStream(const MediaSvcResolutionTable* table);
  int32_t UpdateUpStreamTmmbr(const SvcUpTmmbrTable* table);
  int32_t UpdateDownStreamTmmbr(const SvcDownTmmbrTable* table);
  void SetDataTmmbrStatistic(uint32_t tmmbr);
  void SetVideoTmmbrStatistic(uint32_t tmmbr);
  // Gives the connections their bandwidth (kbit/s); "rtc_m_v" thread.
  void SetBWEParam(uint32_t bandwidth);
  // Asks the encoder without capture for a key frame directly.
  void SendKeyFrameWithoutTrox();
  // The processing record (4,224 bytes). 0; -1 for null, a refused resize
  // or without a capture object; else the capture's answer.
  int32_t SetVideoProcessInfo(const void* record);
  // The extra-information record (12 bytes). 0; -1 for null.
  int32_t SetVideoExtraInfo(const void* record);
  // Re-applies the encoder parameters of every running up stream.
  void UpdateUpStreamRightNow();
  // Test control until stream opening chooses the main picture.
  void SetMainPictureForTesting(uint32_t ssrc) {
    m_uiMainPicSsrc = ssrc;
    m_bNoMainPic = 0;
  }
  CRTCVideoDownStream* GetDownStream(uint32_t index) const {
    return index < RTCV_MAX_DOWN_STREAM_NUM ? m_pVideoDownStreams[index] : nullptr;
  }
  uint32_t GetResizeMode() const { return m_uiResizeMode; }
  uint32_t GetSuperResolution() const { return m_bVideoSuperResolution; }
  // Padding switch for up streams opened later.
  void SetPaddingSwitch(uint32_t paddingSwitch);
  // The one-shot key-frame timer of the encoder without capture. 0; -1 when
  // it could not be created or started.
  int32_t StartSelfEncodeIdrTimer(uint32_t seconds);
  int32_t StopSelfEncodeIdrTimer();
  // The timer's callback (user value: the video object): posts id 66.
  static void SelfEncodeIDRProcess(void* user);

  // ---- Stream opening, closing and updates (rtc_video_stream.cc) ----
  // Closes the up stream of `ssrc` (posted as id 37 off "rtc_m_v").
  void CloseUpStream(uint32_t ssrc);
  uint32_t GetMainPicSsrc() const { return m_uiMainPicSsrc; }
  uint32_t IsNoMainPic() const { return m_bNoMainPic; }
  uint32_t HasDownStream() const { return m_bHasDownStream.load(); }

  // ---- TMMBR and TMMBN exchange (rtc_video_tmmbr.cc) ----
  // Sends the table's rates as one TMMBR and, with `wait`, arms the resend.
  void SendTMMBRPacket(const SvcDownTmmbrTable* table, uint32_t wait);
  void UpdateRtcpCapability(const SvcDownTmmbrTable* table);
  void CompareWithLastTmmbr(const SvcDownTmmbrTable* table, uint32_t index, uint32_t* changed,
                            uint32_t* enable);
  void SetRtcpCapability(const SvcDownTmmbrTable* table, uint32_t changed, uint32_t enable,
                         uint32_t index);
  void WaitForTMMBN();
  // The resend posted by an expiry: sent only while `table` is still the
  // last request (neither answered nor replaced).
  void ResendTMMBRPacket(const SvcDownTmmbrTable* table);
  // The resend timer's callback (user value: the video object).
  static void WaitForTMMBNTimeoutProcess(void* user);
  // The TMMBR and TMMBN entries of a received compound; the receive thread.
  void HandleTMMBRPacket(const RtcpTmmbrFeedback* info);
  void SendTMMBNPacket(const SvcDownTmmbrTable* table);
  void HandleTMMBNPacket(const RtcpTmmbrFeedback* info);
  // 1 when the notification echoes the last request entry by entry, else 0.
  uint32_t JudgeResponseTmmbnToTmmbr(const RtcpTmmbrFeedback* info);
  // The receive connection's bandwidth estimate (kbit/s); `state` may be null.
  void ReportLocalTmmbr(const BweChangeInfo* state, uint32_t tmmbr);
  // Each track's share of the strategy's table, for the statistics.
  void SetVideoDistributeTmmbr(const SvcDownTmmbrTable* table);
  uint32_t GetTmmbrSendCount() const { return m_uiTmmbrSendCount.load(); }
  uint32_t GetTmmbrProtectDropCount() const { return m_uiTmmbrProtectDropCount.load(); }
  uint32_t GetLastLocalTmmbr() const { return m_uiLastLocalTmmbr; }
  QARN_RelTimer* GetTmmbrResendTimer() const { return hTmmbrResendTimer; }
  SvcDownTmmbrTable GetSentTmmbrTable();

  // ---- Transport send and receive paths (rtc_video_send.cc, rtc_video_recv.cc) ----
  // An outgoing RTP packet of the main stream (send connection's process
  // thread): stamps the send extension element, protects a copy with SRTP
  // when sending is protected, and hands it to the send function as kind 2.
  // A packet that cannot be protected while SRTP is on is dropped, never
  // sent in the clear. Allocates nothing.
  void VideoRtpSendProc(uint8_t* packet, uint32_t length);
  // An outgoing RTCP compound (either connection's process thread): the
  // transport's own TMMBR/TMMBN and reports about SSRC 0 are not sent; the
  // rest is protected like RTP and handed on as kind 3.
  void VideoRtcpSendProc(uint32_t isRtcp, uint8_t* packet, uint32_t length);
  // Gives every receive track the SSRC of the largest up stream as its RTCP
  // sender.
  void SVCUpdateDownStreamEncSsrc();
  // The capture object towards the running up streams (non-zero SSRC):
  // disconnect all, connect all (and refresh their stream-type padding), or
  // store it without connecting.
  void DisconnectCaptureFromUpStreams();
  void ConnectCaptureToUpStreams();
  void SetUpStreamsCapture();
  // Forward send figures to the owning session.
  void UpdateSendBitrate(uint32_t bitrate);
  void UpdateSrRrStatistics(int32_t lossRate, int32_t rtt, int32_t redRate, int32_t headRate);
  // A received RTP packet (the caller's thread; serialised by m_rtpRecvLock):
  // SRTP removed (with roll-over repair), then handed to the track of its
  // SSRC or, without one, counted and given to the receive connection.
  void VideoSvcDecoderRecvRtpPacket(const uint8_t* packet, uint32_t length);
  // A received RTCP compound: SRTCP removed, split per SSRC, routed to the
  // up stream or track of each SSRC; TMMBR/TMMBN to the exchange. One
  // packet at a time per object (own lock). Reports are routed in the order
  // they arrived: on a delivery thread (never the video thread) a report
  // that finds the stream tables or the RTCP lock busy waits in a queue,
  // and so does every later one while any waits, as does a report the
  // application's send function hands back while a report is routed (on
  // any thread). The holder of the RTCP lock routes what waits before it
  // returns; reports left waiting for busy tables go when the video
  // thread's message is done, or with the next packet. Allocates nothing
  // after the first report.
  void VideoSvcDecoderRecvRtcpPacket(const uint8_t* packet, uint32_t length);
  uint64_t GetRtpSendCount() const { return m_ulRtpSendCount.load(); }
  uint64_t GetRtcpSendCount() const { return m_ulRtcpSendCount.load(); }
  uint64_t GetRtpSendFailCount() const { return m_ulRtpSendFailCount.load(); }
  // Outgoing packets dropped because SRTP could not protect them.
  uint64_t GetSrtpSendDropCount() const { return m_ulSrtpSendDropCount.load(); }
  uint32_t GetRtpDropCount() const { return m_uiRtpDropCount.load(); }
  uint32_t GetRtcpDiscardCount() const { return m_uiRtcpDiscardCount.load(); }
  uint32_t GetRtcpDeferCount() const { return m_uiRtcpDeferCount.load(); }
  // Network work merged into a message already waiting (CMediaLatestWork).
  uint64_t GetMergedNetworkWork() const { return m_networkWork.Merged(); }
  // Reports refused because every waiting slot was taken.
  uint32_t GetRtcpDeferDropCount() const { return m_uiRtcpDeferDropCount.load(); }
  // The video thread, once a message is done: routes the reports that
  // waited for the tables it held (waiting for the locks if need be).
  void RouteWaitingRtcpOnVideoThread();
  // Test control: the clock of the send-time measurement, read in
  // milliseconds, process-wide (null restores the date, Clock::Wall()).
  static void SetSendClockForTesting(platform::os::Clock* clock);

 private:
  struct RecvInfo;
  int32_t VideoRtpSendCheckSSRC(uint32_t ssrc, uint32_t index);
  // False when the packet must not be sent (SRTP on but not applied).
  bool VideoRtpSendPrepare(uint32_t ssrc, uint32_t index, uint8_t* work, uint8_t** packet,
                           uint32_t* length);
  int32_t VideoRtpSender(uint32_t ssrc, const uint8_t* packet, uint32_t length);
  void VideoRtpSendStatistic(uint32_t ssrc, uint32_t inLength, uint32_t sentLength, uint32_t index,
                             uint64_t useMs);
  void CountSrtpSendDrop(const char* what, uint32_t ssrc);
  uint32_t VideoSvcCheckRecvRtpPacket(const uint8_t* packet, RecvInfo* info, int32_t* status);
  int32_t VideoSvcDecoderRecvRtpPacketInner(const uint8_t* packet, RecvInfo* info, int32_t status);
  void VideoSvcOnErrPacketPrint(const RecvInfo* info, int32_t status);
  int32_t VideoSvcOnErrPacketHandle(const uint8_t* packet, RecvInfo* info, int32_t status);
  void VideoSvcDecoderUpdateSrtpStatistics(const RecvInfo* info);
  void PrintErrorLogIfNeed(uint32_t roc, int32_t status, const RecvInfo* info);
  void RecvRtcpPacketToStream(RtcpSingleStreamPkt* packets, uint32_t count);
  // Received RTCP with this object's RTCP lock and the tables' lock held.
  void RecvRtcpLocked(const uint8_t* packet, uint32_t length);
  void RecvRtcpRoute(const uint8_t* packet, uint32_t length, bool* tablesHeld);
  // m_rtcpRecvLock held by this call: routes the report behind those
  // waiting, or leaves it to wait (busy tables, or a routing under way
  // further up this thread's stack, which routes it in its turn).
  void RecvRtcpHeld(const uint8_t* packet, uint32_t length, bool mayWait);
  // Joins the report to those waiting; false when no slot is free.
  bool QueueRecvRtcp(const uint8_t* packet, uint32_t length);
  // The same, counting a report no slot took.
  void DeferRecvRtcp(const uint8_t* packet, uint32_t length);
  void CountRtcpDeferDrop(uint32_t length);
  // The tables' lock: waited for when `mayWait`, else taken only when free.
  bool TakeStreamTables(bool mayWait);
  // m_rtcpRecvLock held and this thread routing: routes the waiting
  // reports, oldest first, each once the tables are had. False when some
  // still wait for busy tables.
  bool RouteQueuedRtcpLocked(bool mayWait);
  // With m_rtcpRecvLock let go: routes what waits, looking at the queue
  // again after each release; waits for the locks only when `mayWait` (the
  // video thread).
  void RouteWaitingRtcp(bool mayWait);

  std::atomic<uint64_t> m_ulSrtpSendDropCount{0};
  std::atomic<uint32_t> m_uiRtcpDiscardCount{0};
  // Received reports that waited because the tables were busy (or others
  // waited before them), and those refused with the waiting slots full.
  std::atomic<uint32_t> m_uiRtcpDeferCount{0};
  std::atomic<uint32_t> m_uiRtcpDeferDropCount{0};
  CRTCVideoRtcpQueue m_rtcpWaiting;
  // A thread routes received reports (under m_rtcpRecvLock, which is
  // recursive: the send function may hand a report back meanwhile).
  bool m_bRoutingRtcp = false;
  // Received RTCP: its own lock, an unprotect buffer and the per-SSRC room
  // (made on the first packet, kept for the next ones).
  CRTCMutex m_rtcpRecvLock;
  std::unique_ptr<uint8_t[]> m_pRtcpRecvBuf;
  std::unique_ptr<RtcpSingleStreamPkt[]> m_pRecvRtcpPkts;
  std::unique_ptr<RtcpTmmbrFeedback> m_pRecvTmmbr;

 public:
  // Operations forwarded by the session that other files build
  // H.264 hardware coding switch (codec configuration) and the still image
  // sent while muted (capture). Their owners' results.
  static int32_t SetVideoH264Hardware(uint32_t enable);
  static int32_t EnableVideoMuteForceImage(uint32_t enable);
  // The number of up streams in use (read by the session for the capture).
  uint32_t GetUpStreamNum() const { return m_uiUpStreamNum; }

  // ---- Background-processing resources (rtc_video_bg_process.cc) ----
  // The application's resource record (3,572 bytes): with its
  // background-processing bit, loads or unloads the background resources;
  // serialised process-wide. 0, or the failing step's code.
  static int32_t SetGlobalProcessResourceInfo(const void* record);
  // Loads (`load` non-zero) or unloads the algorithms of `mask`. 0; -1 for
  // a null record; else the failing step's code.
  static int32_t ManageProcessResource(uint32_t load, uint32_t mask, const void* record);

  // ---- Statistics ----
  // The owner's event callback, through which the statistics send their
  // reports; null when none is set.
  MediaEventFunc GetEventCallback() const { return m_pfnEventCb.load(); }

  // ---- read access for the procedure and tests ----
  uint32_t GetSessionId() const { return m_uiSessionId; }
  uint32_t IsAcceptStreamMsg() const { return m_bAcceptStreamMsg.load(); }
  CRTCVideoUpStream* GetUpStream(uint32_t index) const {
    return index < RTCV_MAX_SVC_UP_STREAM_NUM ? m_pVideoUpStreams[index] : nullptr;
  }
  CRTCVideoStatistcs* GetStatistics() const { return m_pVideoStatistcs; }
  // Test control: the stream tables' lock, to hold it from another thread.
  CRTCMutex* StreamLockForTesting() { return &m_streamLock; }
  uint32_t GetTmmbrDeductOff() const { return m_uiTmmbrDeductOff; }
  uint32_t GetPaddingSwitch() const { return m_uiPaddingSwitch; }
  uint32_t GetPacketLossMode() const { return m_uiPacketLossMode.load(); }
  QARN_RelTimer* GetSelfEncodeIdrTimer() const { return m_hSelfEncodeIDRTimer; }
  RtcEncodeOutputFunc GetEncodeOutput() const { return m_pfnEncodeOutput.load(); }
  bool IsFullyBuilt() const { return m_pRtcpBlockData != nullptr; }

  // Capture control (rtc_video_capture_ctrl.cc): the session's camera
  // capture, opened and closed together with the local renders.
  // The application's frame callbacks (session id, engine frame record).
  typedef int32_t (*FrameOutputFunc)(uint32_t sessionId, void* frame);
  // The 544-byte capture information record with its change mask. 0 or the
  // capture's result; -1 (nothing posted) for null or without a capture.
  int32_t SetCaptureInfo(const void* info);
  // Hands the table (ownership included) to the capture.
  void SetCaptureEncodeTbl(uint32_t count, void* table);
  int32_t HandleOpenCapture(uint32_t renderStart);
  int32_t HandleCloseCapture(uint32_t renderWasStarted);
  // The close's work without its wait and answer: the camera stops, its
  // hooks and the local renders end (the pre-processing output is kept
  // while another session shows the same camera). 0 or the close's error.
  int32_t CloseCaptureNow();
  // The session's teardown: a capture or local render still running is
  // closed while the object is whole (nothing when both are closed).
  void CloseCaptureOfEndingSession();
  // VideoSendAsynMsg under the message lock; *giveBack tells the caller to
  // release the reference it took for a post that did not go (outside the
  // lock: that release may be the last one).
  int32_t PostVideoMsgLocked(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                             uint32_t length, bool* giveBack);
  int32_t HandleUpdateCapture();
  // Fills a current-camera record (512 bytes). -1 for null or no capture.
  int32_t GetCurrentCameraInfo(void* out);
  // From the capture's pre-processing hook (the engine's capture thread).
  void HandleVideoPreprocessinOutputCallback(FrameOutputFunc callback, void* frame);
  FrameOutputFunc GetPreprocessingOutput() const { return m_pfnPreprocessingOutput.load(); }
  uint64_t GetPreprocessCbTime() const { return m_ullPreprocessCbTime; }
  uint32_t GetPreprocessCbCount() const { return m_uiPreprocessCbCount; }
  // Read on the capture's render thread (VideoRenderOutputCallback).
  FrameOutputFunc GetRenderOutput() const { return m_pfnRenderOutput.load(); }
  // Test control: the application's frame callbacks without opening the
  // capture or the encoder.
  void SetFrameOutputsForTesting(FrameOutputFunc preprocess, FrameOutputFunc render,
                                 RtcEncodeOutputFunc encoded) {
    m_pfnPreprocessingOutput = preprocess;
    m_pfnRenderOutput = render;
    m_pfnEncodeOutput = encoded;
  }

  // Local render control (rtc_video_local_render.cc): the self-view and the
  // preview render's information, window sizes and the render-size message.
  // Each takes the 544-byte render information record with its change mask.
  int32_t SetLclRenderInfo(const void* info);
  int32_t SetPreviewLocalRenderInfo(const void* info);
  int32_t SetLocalRenderInfoCommon(CRTCVideoRender* render, const RtcVideoRenderInfo* newInfo,
                                   RtcVideoRenderInfo* current);
  static void CopyRenderParamFromLocal(const RtcVideoRenderInfo* local,
                                       RtcVideoRenderInfo* preview);
  void SetVideoPreview(const void* info);
  void RegisterRenderStartNotifyMsgCallback(uint64_t user);
  int32_t GetLocalRenderStatistics(void* out);
  CRTCVideoRender* GetLocalRender() const { return m_pLclRender; }
  CRTCVideoRender* GetPreviewRender() const { return m_pPrevLclRender; }
  uint32_t GetLclRenderMode() const { return m_uiLclRenderMode; }

 protected:
  ~CRTCVideo() override;

 private:
  // Sub-procedures of ProcessVideoMsg by id range.
  static void ProcessVideoStreamMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                    uint32_t length);
  static void ProcessVideoSetParamMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                      uint32_t length);
  static void ProcessVideoIOManagerMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                       uint32_t length);
  static void ProcessVideoStatisticMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                       uint32_t length);
  static void ProcessVideoOtherMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                   uint32_t length);
  static void ProcessVideoRecvRtcpMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                      uint32_t length);
  // The first of the up streams whose transport stream id is `id`, or null.
  CRTCVideoUpStream* FindUpStreamByTroxId(uint32_t id);
  void ReissueIDRNow(uint32_t troxStreamId);
  // The processing record's work on "rtc_m_v" (the record is a private copy).
  int32_t ApplyVideoProcessInfo(uint8_t* record);
  int32_t SetEncBitrateNow(const uint32_t* record);
  static void GetCameraWhenInit();

  // Stream opening, closing and updates.
  void OpenStreamNow(const MEDIA_STREAM_PARAMS* params);
  int32_t UpdateUpStreamNow(const MediaSvcResolutionTable* table);
  int32_t UpdateDownStreamsNow(uint8_t* description);
  void CloseUpStreamEvents();
  void CloseDownStreamEvents();
  void CloseAllUpStream();
  void CloseUpStreamNow(uint32_t ssrc);
  // "Upate": spelled as the interface has it.
  void TravelAndUpateExistedUpStream(const MediaSvcResolutionTable* table, uint32_t count);
  void TravelAndDelNotExistUpStream(const MediaSvcResolutionTable* table, uint32_t count);
  void TravelAndAddNewUpStream(const MediaSvcResolutionTable* table, uint32_t count);
  void AddNewDownStream(uint8_t* description, uint32_t entryIndex, int32_t slot);
  void DownStreamResolutionCheck(CRTCVideoDownStream* track, const uint8_t* description);
  void FindMainPicSsrc(const uint8_t* description);
  void ReinitSrtpSessionParam(uint32_t ssrc);
  // The SSRC of the up stream with the largest frame (0 without one).
  uint32_t LargestUpStreamSsrc() const;
  void TellSessionNeedSend(uint32_t needSend);
  int32_t UpdateRmoteStreamStatusNow(const uint8_t* record);
  int32_t UpdateDownStreamCameraStatusNow(uint32_t ssrc, uint32_t open);
  // Builds, protects and sends one TMMBR or TMMBN compound. True when sent.
  bool SendTmmbrCompound(const SvcDownTmmbrTable* table, bool notification);

  uint32_t m_uiSessionId;
  std::atomic<uint32_t> m_bAcceptStreamMsg{1};
  CRTCMutex m_msgLock;
  // The rate decisions and bit-rate notices received reports set off: one
  // message of each kind (and up stream) waits, carrying the latest.
  CMediaLatestWork m_networkWork;
  CRTCVideoRender* m_pLclRender = nullptr;
  CRTCVideoRender* m_pPrevLclRender = nullptr;
  uint32_t m_uiLclRenderMode = 0;
  std::atomic<uint32_t> m_bCaptureClosed{0};
  CRTCMutex m_streamLock;
  SvcDownTmmbrTable m_stSendTmmbrTable = {};
  std::atomic<uint32_t> m_uiTmmbrSendCount{0};
  QARN_RelTimer* m_hSelfEncodeIDRTimer = nullptr;
  // Read on the encoder thread (VideoEncodeOutputCallback).
  std::atomic<RtcEncodeOutputFunc> m_pfnEncodeOutput{nullptr};
  CRTCMutex m_tmmbrLock;
  // The one-shot "WaitForTMMBN" resend timer; made on first use, freed at
  // close or with the object.
  QARN_RelTimer* hTmmbrResendTimer = nullptr;
  // Guards the handle: the receive thread stops the timer on a TMMBN while
  // "rtc_m_v" arms or frees it. Never taken by the timer's callback.
  CRTCMutex m_tmmbrTimerLock;
  // TMMBR and TMMBN compounds not sent because SRTCP could not protect them.
  std::atomic<uint32_t> m_uiTmmbrProtectDropCount{0};
  uint32_t m_uiTmmbrDeductOff = 0;
  CRTCVideoUpStream* m_pVideoUpStreams[RTCV_MAX_SVC_UP_STREAM_NUM] = {};
  uint32_t m_uiUpStreamNum = 0;
  uint32_t m_uiLastLocalTmmbr = 0;
  CRTCVideoUpStream* m_pVideoVirtualUpStream = nullptr;
  CRTCVideoDownStream* m_pVideoDownStreams[RTCV_MAX_DOWN_STREAM_NUM] = {};
  CRTCVideoStatistcs* m_pVideoStatistcs = nullptr;
  uint8_t* m_pRtcpBlockData = nullptr;
  uint32_t m_uiPaddingSwitch = 0;
  uint32_t m_uiMainPicSsrc = kRtcVideoMainPicSsrcInit;
  uint8_t m_bNoMainPic = 1;
  CRTCMutex m_rtpRecvLock;
  std::atomic<uint8_t> m_bHasDownStream{0};
  // Processing switches kept from the last processing record.
  uint32_t m_uiResizeMode = 0;
  uint32_t m_bVideoSuperResolution = 0;
  uint32_t m_bVideoSharpness = 0;
  uint32_t m_bVideoDering = 0;
  uint32_t m_bVideoVqa = 0;
  // Capture control
  std::atomic<FrameOutputFunc> m_pfnPreprocessingOutput{nullptr};
  uint32_t m_uiPreprocessCbCount = 0;
  uint64_t m_ullPreprocessCbTime = 0;
  std::atomic<FrameOutputFunc> m_pfnRenderOutput{nullptr};
  uint32_t m_uiRenderOutputFormat = 0;
  // Event 1012 about the capture; nothing once the application closed it,
  // save the answer of that close (`closeAnswer`).
  void SendCaptureEvent(uint32_t first, uint32_t second, bool closeAnswer = false);
  int32_t ApplyCaptureInfoChanges(const RtcCaptureInfo* request, RtcCaptureInfo* info);
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_H

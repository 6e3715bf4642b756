// CRTCAux: the auxiliary (shared-screen) video of one media session.
//
// The session object (CMedia) creates one CRTCAux in its constructor and
// drops it with Release in its destructor. It is the camera video object's
// design on a smaller scale: one up stream (the shared screen going out),
// one receive track (the peer's shared screen), its own statistics and its
// own TMMBR exchange, over the same video base (CRTCVideoBase).
//
// State changes run on the "rtc_m_v" queue thread. An operation called on
// another thread copies its parameters into a media message
// (DataSendAsynMsg), posts it and returns 0 at once; the "rtc_m_v"
// procedure hands ids above 90 to ProcessDataMsg, which calls the same
// operation again on the queue thread, where it does the work. Each queued
// message holds a reference on the object until its handler has run.
//
// Received packets (kinds 4 RTP and 5 RTCP) arrive on the caller's thread
// (rtc_video_aux_recv.cc): SRTP is removed (with a search for the
// roll-over counter when libsrtp's guess fails), RTP goes to the one track,
// RTCP is split per SSRC and routed, and TMMBR / TMMBN drive the rate
// exchange with the peer. A TMMBR that the peer does not answer with a
// TMMBN within 500 ms is sent once more from a one-shot timer.
//
// Locks: m_msgLock serialises posting; m_streamLock serialises the up and
// down stream updates. m_recvLock serialises the receive paths (their
// buffers, the SRTP work and the hand-over to the streams) against the
// queue thread: before it closes, opens or changes the up stream or the
// track it takes them from the receive paths under that lock (they drop
// what arrives meanwhile), and hands them back when done. Nothing calls out of the layer under m_recvLock: the
// TMMBN answer, the rejoin event and the rate messages follow after it;
// outgoing TMMBR and TMMBN are built on the sending thread's stack.
#ifndef MEDIA_VIDEO_RTC_VIDEO_AUX_H
#define MEDIA_VIDEO_RTC_VIDEO_AUX_H

#include <atomic>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/common/media_lock.h"
#include "media/session/media_msg.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_statistics.h"
#include "media/video/rtc_video_up_stream.h"
#include "support/msg/qarn_msg.h"
#include "support/msg/rel_timer.h"

// Message ids of the aux object on "rtc_m_v".
enum RtcAuxMsgId : uint32_t {
  MEDIA_MSG_ASYN_DATA_OPENSTREAM = 91,
  MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM = 92,
  MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM = 93,
  MEDIA_MSG_ASYN_DATA_UPSTREAM = 94,
  MEDIA_MSG_ASYN_DATA_DOWNSTREAM = 95,
  MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR = 101,
  MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR = 102,
  MEDIA_MSG_ASYN_DATA_INSPECT = 103,
  MEDIA_MSG_ASYN_DATA_ENABLE_SRTP = 111,
  MEDIA_MSG_ASYN_DATA_DISABLE_SRTP = 112,
};

// Posting modes of DataSendAsynMsg: only this one posts.
constexpr uint32_t kRtcAuxMsgModePost = 2;
// A request's parameter bytes must stay below this.
constexpr uint32_t kRtcAuxMaxMsgParams = 10217;
// The message block: the object pointer, the parameters, 16 zero bytes.
constexpr uint32_t kRtcAuxMsgHeadBytes = 8;
constexpr uint32_t kRtcAuxMsgTailBytes = 16;

// Records the aux object reads.
constexpr uint32_t kRtcAuxUpTableSize = 920;
constexpr uint32_t kRtcAuxUpTableCountAt = 136;
constexpr uint32_t kRtcAuxUpTableEntryAt = 144;
constexpr uint32_t kRtcAuxUpTableH265ModeAt = 912;
constexpr uint32_t kRtcAuxDownRecordSize = 3968;
constexpr uint32_t kRtcAuxDownEntryAt = 8;
constexpr uint32_t kRtcAuxDownEntrySize = 152;
constexpr uint32_t kRtcAuxSrtpParamsSize = 164;

// The receive path's limits.
constexpr uint32_t kRtcAuxRtcpStreams = 20;
// The split's work area, kept for the object's life.
constexpr uint32_t kRtcAuxRtcpBlockSize = sizeof(RtcpBlockData);
// Room for a received SRTCP packet: the largest plain compound plus the
// SRTCP index, tag and key identifier.
constexpr uint32_t kRtcAuxRtcpRecvBufferSize = 2000;
// How long a sent TMMBR waits for the peer's TMMBN before it is sent again.
constexpr uint32_t kRtcAuxTmmbnWaitMs = 500;

// The relative timers the aux object uses: the process-wide facility by
// default, a test's wheel on virtual time otherwise.
struct RtcAuxTimerOps {
  QARN_RelTimer* (*create)(QARN_RelTimerCallback callback, int32_t kind, const char* name);
  int32_t (*start)(QARN_RelTimer* timer, uint32_t delayMs, void* user);
  int32_t (*stop)(QARN_RelTimer* timer);
  int32_t (*free)(QARN_RelTimer* timer);
};
// Runs the aux objects' timers on `wheel` (null: the process facility).
void RtcAuxSetTimerWheelForTesting(RelTimerWheel* wheel);

class CRTCAux : public CRTCVideoBase {
 public:
  // Null only when the object itself cannot be allocated.
  static CRTCAux* Create(uint32_t sessionId);
  explicit CRTCAux(uint32_t sessionId);

  // Drops the owner's reference; the object is deleted at 0.
  void Release();
  void ReleaseMsgRef() override;

  // ---- overrides of the base ----
  int32_t SetEncBitrate(const uint32_t* record) override;
  int32_t InputExternData(void* frame) override;
  uint32_t IsStatisticsInspecting() override;

  // ---- posting ----
  // 0 posted, -1 refused or not built, else the bus's code. Modes other
  // than kRtcAuxMsgModePost post nothing and answer 0.
  int32_t DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                          uint32_t length, uint32_t mode);
  // The "rtc_m_v" procedure for ids above 90.
  static void ProcessDataMsg(MsgBlock* block);

  // ---- requests (any thread; the work runs on "rtc_m_v") ----
  // 0; -1 for a null record or a refused post.
  int32_t OpenStream(const MEDIA_STREAM_PARAMS* params);
  // Closes both sides. 0.
  int32_t CloseStream();
  // The 920-byte data up-stream table. 0; -1 for null, no up stream or more
  // than one entry.
  int32_t UpdateUpStream(const void* table);
  // The 3,968-byte down-stream description. 0; -1 for null, no track or
  // more than one entry.
  int32_t UpdateDownStream(const void* record);
  // 0.
  int32_t EnableDataSRTP(const MEDIA_SRTP_PARAMS* params);
  int32_t DisableDataSRTP();
  // The capture's result; -1 without a capture object.
  int32_t HandleOpenCapture();
  int32_t HandleCloseCapture();
  // Opens the up stream from one up-stream entry ("rtc_m_v"). 0; -1
  // without a payload type for the receive codec.
  int32_t RTCAddUpStream(const uint8_t* entry);
  void SetAdvancedEncoderConfig(uint32_t mirrorY);
  void SetDownStreamTmmbrStatistic(uint32_t tmmbr);
  void SetDataTmmbrStatistic(uint32_t tmmbr);
  void SetPaddingSwitch(uint32_t paddingSwitch) { m_uiPaddingSwitch = paddingSwitch; }
  // The bandwidths the strategy reads (kbit/s).
  uint32_t GetSendBandwidth() const { return m_uiStreamValue.load(); }
  uint32_t GetRecvBandwidth() const { return m_uiRecvBandwidth.load(); }
  // The capture's wanted frame rate; 0 without a capture object.
  uint32_t GetCaptureFrameRate();

  // ---- received packets (rtc_video_aux_recv.cc; the caller's thread) ----
  // Kind 4 RTP, kind 5 RTCP; any other kind is refused and logged.
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  void DataSvcDecoderRecvRtpPacket(const uint8_t* packet, uint32_t length);
  void DataSvcDecoderRecvRtcpPacket(const uint8_t* packet, uint32_t length);

  // ---- the TMMBR exchange ----
  void SendTMMBRPacket(const RtcpTmmbrItem& entry, uint32_t resend);
  void SendTMMBNPacket(const RtcpTmmbrItem& entry);
  // The peer's TMMBR: the up stream's rate ("rtc_m_v", posted otherwise).
  void HandleTMMBRPacket(uint32_t bitrate);
  void HandleTMMBNPacket(const RtcpTmmbrFeedback* feedback);
  void WaitForTMMBN();
  // The resend timer's callback (user value: the aux object).
  static void WaitForDataTMMBNTimeoutProcess(void* user);
  // The strategy's receive rate for the track, cut to the receive
  // bandwidth, sent as TMMBR ("rtc_m_v", posted otherwise). 0; -1 without a
  // track.
  int32_t UpdateDownStreamTmmbr(uint32_t bitrate);
  void UpdateRtcpCapability(const RtcpTmmbrItem* entry);
  // The application's adjustment of the send rate; `status` gets the
  // adjust status. 0; -1 without a bandwidth controller.
  int32_t AdjustTmmbr(void* request, uint32_t* status);

  // ---- read access for the session and tests ----
  uint32_t GetSessionId() const { return m_uiSessionId; }
  uint32_t IsAcceptDataMsg() const { return m_bAcceptDataMsg.load(); }
  CRTCVideoUpStream* GetUpStream() const { return m_pVideoUpStream; }
  CRTCVideoDownStream* GetDownStream() const { return m_pVideoDownSream; }
  CRTCVideoStatistcs* GetStatistics() const { return m_pVideoStatistcs; }
  uint32_t GetDownStreamTmmbr() const { return m_uiDownStreamTmmbr.load(); }
  uint32_t GetPaddingSwitch() const { return m_uiPaddingSwitch; }
  uint32_t GetH265Mode() const { return m_uiH265Mode; }
  RtcpTmmbrItem GetLastSentTmmbr() const {
    return RtcpTmmbrItem{m_uiLastTmmbrSsrc.load(), m_uiLastTmmbrBitrate.load()};
  }
  QARN_RelTimer* GetTmmbrResendTimer() const { return hTmmbrResendTimer; }
  uint32_t GetRtcpDiscardCount() const { return m_uiRtcpDiscardCount.load(); }
  // Network work merged into a message already waiting (CMediaLatestWork).
  uint64_t GetMergedNetworkWork() const { return m_networkWork.Merged(); }
  uint32_t GetRtpDropCount() const { return m_uiRtpDropCount.load(); }
  uint32_t GetRocSearchCount() const { return m_uiRocSearchCount.load(); }
  bool IsFullyBuilt() const { return m_pRtcpBlockData != nullptr; }

  void CloseStreamsOfEndingSession() override;

 protected:
  ~CRTCAux() override;

 private:
  // DataSendAsynMsg under the message lock; *giveBack tells the caller to
  // release the reference it took for a post that did not go (outside the
  // lock: that release may be the last one).
  int32_t PostDataMsgLocked(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                            uint32_t length, uint32_t mode, bool* giveBack);
  void CloseUpStreamEvents();
  void CloseDownStreamEvents();
  void CloseUpStream();
  void HandleUpStreamTable(const uint8_t* table);
  void HandleDownStreamRecord(const uint8_t* record);
  void OpenDownTrack(const VideoDownStreamParams* params);
  int32_t SendRtcp(const uint8_t* packet, uint32_t length);
  // The ROC search of a packet whose unprotect failed. 0 with the buffer
  // unprotected and `*roc` the counter that worked; -1 otherwise.
  int32_t SearchRoc(const uint8_t* packet, uint32_t length, uint32_t slot, uint32_t ssrc,
                    uint32_t* roc, uint32_t* plainLength);
  bool EnsureRtcpRecvRoom();
  // ---- under m_recvLock ----
  // 1 accept, 0 drop. Copies the packet into the receive buffer, removes
  // SRTP in place; `*length` becomes the plain length, `*rejoin` 1 when the
  // application should rejoin.
  uint32_t DataSvcCheckRecvRtpPacket(const uint8_t* packet, uint32_t* length, uint32_t* slot,
                                     int32_t* status, uint32_t ssrc, uint32_t* rejoin);
  void ReceiveRtp(const uint8_t* packet, uint32_t length, int32_t* status, uint32_t* rejoin);
  // Unprotects, splits and routes a compound; false when it was dropped.
  bool ReceiveRtcp(const uint8_t* packet, uint32_t length, RtcpTmmbrFeedback* feedback);
  // The last track input result; -1 when a block found no track.
  int32_t DistributeRtcpPacketToCorrespondingStream(RtcpSingleStreamPkt* packets, uint32_t count);
  // The SSRC of the track or up stream as the receive paths may use it: 0
  // while the queue thread has them.
  uint32_t LiveTrackSsrc() const;
  uint32_t LiveUpSsrc() const;
  // ---- outside m_recvLock ----
  void HandleRtcpFeedback(const RtcpTmmbrFeedback& feedback);
  // The queue thread takes the track or the up stream from the receive
  // paths (busy) before it closes, opens or changes it, and hands it back
  // after; TrackChange and UpChange do both for a scope.
  void SetTrackBusy(bool busy);
  void SetUpBusy(bool busy);
  class TrackChange {
   public:
    explicit TrackChange(CRTCAux* aux) : m_aux(aux) { m_aux->SetTrackBusy(true); }
    ~TrackChange() { m_aux->SetTrackBusy(false); }
    TrackChange(const TrackChange&) = delete;
    TrackChange& operator=(const TrackChange&) = delete;

   private:
    CRTCAux* m_aux;
  };
  class UpChange {
   public:
    explicit UpChange(CRTCAux* aux) : m_aux(aux) { m_aux->SetUpBusy(true); }
    ~UpChange() { m_aux->SetUpBusy(false); }
    UpChange(const UpChange&) = delete;
    UpChange& operator=(const UpChange&) = delete;

   private:
    CRTCAux* m_aux;
  };
  // Stops and frees the TMMBR resend timer; nothing without one.
  void FreeResendTimer();

  uint32_t m_uiSessionId;
  std::atomic<uint32_t> m_bAcceptDataMsg{1};
  CRTCMutex m_msgLock;
  // The rates received TMMBRs and the receive strategy set off: one message
  // of each kind waits, carrying the latest.
  CMediaLatestWork m_networkWork;
  std::atomic<uint32_t> m_uiDownStreamTmmbr{0};
  CRTCVideoDownStream* m_pVideoDownSream = nullptr;
  CRTCVideoUpStream* m_pVideoUpStream = nullptr;
  CRTCVideoStatistcs* m_pVideoStatistcs = nullptr;
  RtcVideoStatsSource* m_pStatsSource = nullptr;
  CRTCMutex m_streamLock;
  std::atomic<uint32_t> m_uiLastTmmbrSsrc{0};
  std::atomic<uint32_t> m_uiLastTmmbrBitrate{0};
  QARN_RelTimer* hTmmbrResendTimer = nullptr;
  CRTCMutex m_timerLock;
  uint8_t* m_pRtcpBlockData = nullptr;
  uint32_t m_uiResizeMode = 0;
  uint32_t m_uiPaddingSwitch = 0;
  uint32_t m_uiH265Mode = 0;
  // Received RTCP: unprotect buffer and per-SSRC room, made on the first
  // packet and kept.
  uint8_t* m_pRtcpRecvBuf = nullptr;
  RtcpSingleStreamPkt* m_pRecvRtcpPkts = nullptr;
  // The receive paths against the queue thread (see the top of the file).
  CRTCMutex m_recvLock;
  bool m_bTrackBusy = false;  // guarded by m_recvLock
  bool m_bUpBusy = false;     // guarded by m_recvLock
  std::atomic<uint32_t> m_uiRtcpDiscardCount{0};
  std::atomic<uint32_t> m_uiRocSearchCount{0};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_AUX_H

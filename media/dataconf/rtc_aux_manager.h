// CRTCAuxManager: the process-wide object through which the media layer's
// aux (screen-share) and data-conference functions drive the data
// conference. It starts and stops the data-conference library and its logs,
// joins the one conference the media layer takes part in, answers the codec
// negotiation, initialises and ends the conference session, leaves, and
// reports join progress and conference events to the application (event
// 1801 with an AuxEventInfo, MEDIA_AUX_EVENT_INFO of the media API). It also
// keeps what the aux stream needs to move packets (send function, FEC type,
// SRTP keys), sends the aux channel's empty and keep-alive packets, and
// carries the data conference's own packets (kind 6) between the conference
// and the data channel CRTCData.
//
// The conference is reached only through the table of entry points
// (wuj_conf_entry_points.h); the aux media session CMediaAux (one per joined
// conference, kept in the media registry) through its id, with a use
// reference held only for the duration of each step.
//
// One instance per process, created on first use and never destroyed. It
// owns no thread: it runs on the application's threads (media API), the
// conference's "MAIN" thread (ReceiveMsg), the timer thread and the restart
// thread of the monitor (rtc_aux_monitor.h). Words read across threads are
// atomic; the larger records are copied in and out under m_recordLock, which
// is never held while the conference, the session or the application is
// called. m_auxInfo and m_auxInfoPrepared are guarded by m_auxInfoLock.
//
// The operations are spread over files by concern: set-up, join and session
// (rtc_aux_manager.cc), media paths and packets (rtc_aux_manager_packets.cc),
// conference messages and share control, call wrappers (their own files).
#ifndef MEDIA_DATACONF_RTC_AUX_MANAGER_H
#define MEDIA_DATACONF_RTC_AUX_MANAGER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "media/api/rtc_media_api.h"
#include "media/common/media_lock.h"
#include "media/dataconf/rtc_aux_api_records.h"
#include "media/dataconf/wuj_conf_records.h"
#include "media/video/rtc_data.h"

// ---- records of the aux side ----

// The share description (40 bytes): filled by the conference when the local
// share is prepared and sent again with its start message.
struct AuxShareInfo {
  int32_t codecWord;       // 0: the conference's codec word of the share
  uint8_t payloadType;     // 4: RTP payload type
  uint8_t pad5[3];
  uint64_t encoderHandle;  // 8: the screen-share encoder in the video engine
  uint8_t reserved16[12];  // 16: passed through
  uint32_t ssrc;           // 28: the aux up stream's SSRC (the manager's own value)
  uint64_t userValue;      // 32: passed to the application in the start event
};
static_assert(sizeof(AuxShareInfo) == 40, "share information is 40 bytes");
static_assert(offsetof(AuxShareInfo, ssrc) == 28, "ssrc at 28");

// The aux log set-up (528 bytes), also the initialisation record of the aux
// message queue (MEDIA_AuxConf_Init).
struct AuxLogConfig {
  char logDir[513];   // ends in "/" once set
  uint8_t pad513[3];
  uint32_t enabled;   // 1 once AuxSetLogParams ran
  uint8_t level;
  uint8_t pad521[3];
  uint32_t maxSize;   // bytes
};
static_assert(sizeof(AuxLogConfig) == 528, "aux log set-up is 528 bytes");

// The record of the media API's aux initialisation call, copied whole.
struct AuxInitParam {
  uint32_t devType;          // only logged
  uint8_t reserved4[12];     // stored, not read
  char path[512];            // at most 511 characters are kept
  uint32_t whiteboardMode;   // 1: the whiteboard runs through annotation messages
  uint32_t pad532;
  uint32_t lastWord;         // stored, not read
};
static_assert(sizeof(AuxInitParam) == 540, "aux initialisation record is 540 bytes");

// The record of the media API's cast-share call (96 bytes).
struct AuxCastShareParam {
  char castText[64];
  uint32_t extCameraType;
  uint32_t passedWord;
  uint32_t viewWidth;
  uint32_t viewHeight;
  uint32_t frameRate;
  uint32_t encoderMethod;
  uint32_t extCameraId;
  uint32_t codecType;
};
static_assert(sizeof(AuxCastShareParam) == 96, "cast-share record is 96 bytes");


// Event 1801 and its record.
constexpr uint32_t kAuxEventId = 1801;
constexpr size_t kAuxEventInfoSize = 32;

// Join progress (m_joinConfNotifyType).
constexpr uint32_t kAuxJoinNotifyNone = 0;
constexpr uint32_t kAuxJoinNotifyGetNego = 1;
constexpr uint32_t kAuxJoinNotifyInitSession = 2;

// Result of InitSession for a null record.
constexpr uint32_t kAuxErrNullParam = 440000006;

class CRTCAuxManager {
 public:
  static CRTCAuxManager* GetInstance();
  virtual ~CRTCAuxManager();

  // ---- set-up, join and session (rtc_aux_manager.cc) ----
  void AuxInit();
  void AuxUninit();
  uint32_t AuxReInit();
  // `param` is an AuxInitParam or null.
  void AuxSetInitParam(const void* param);
  void AuxSetLogParams(const MEDIA_LOG_PARAMS* params);
  // 0 joined, 1 failed.
  int32_t AuxJoinConf();
  // notifyType: kAuxJoinNotifyGetNego or kAuxJoinNotifyInitSession.
  void AuxJoinConfNotifyUI(uint32_t notifyType);
  // `record` is an AuxNegotiateData (in: decCodecNum; out: all).
  void AuxGetNegotiateData(void* record);
  // `record` is an AuxSessionParam or null.
  void AuxInitSession(const void* record);
  // The same with the stored session parameters (the monitor's rejoin).
  void AuxInitSession();
  // reinit: 1 from the media API (a failed un-initialisation re-initialises
  // the library), 0 from the rejoin.
  void UnInitSession(uint32_t reinit);
  void LeaveConf();
  // Reports event 1801 with one AuxEventInfo; `data` (allocated with
  // malloc, or null) goes to the application with the event, and is freed
  // here when no application callback is registered to take it.
  // Returns whether an application callback took the event (and with it the
  // data block); when none did, the block has been freed.
  bool NotifyAuxEvent(int32_t subCode, int32_t value1, int32_t value2, void* data, int32_t dataLen);

  // The joined conference's handle, 0 (null) when none.
  uint64_t ConfHandle() const { return m_confHandle.load(); }
  void* GetConfHandle() { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_confHandle.load())); }
  uint32_t StreamSessionId() const { return m_streamSessionId.load(); }
  uint32_t QelRoomId() const { return m_qelRoomId.load(); }
  // Copies of the stored records.
  AuxLogConfig LogConfig() const;
  AuxSessionParam SessionParam() const;
  AuxNegotiateData NegotiateData() const;
  uint32_t WhiteboardMode() const;
  uint32_t JoinConfNotifyType() const { return m_joinConfNotifyType.load(); }

  // ---- media paths and data-conference packets (rtc_aux_manager_packets.cc) ----
  int32_t UpdateSendRtpCallback(MEDIA_SEND_PACKET_FUNC send);
  int32_t UpdateAntiType(uint32_t antiType);
  int32_t UpdateSrtpParam(uint32_t enable, const MEDIA_SRTP_PARAMS* params);
  void SendEmptyPacket();
  void SendKeepalivePacket();
  // The same as plain functions, for the empty-packet sender's aux slot.
  static void SendEmptyPacketProc();
  static void SendKeepalivePacketProc();
  int32_t RegSendPackageCallback(RtcDataSendPacketFunc send);
  int32_t RegRecvPackageDecryptCallback(RtcDataDecryptPacketFunc decrypt);
  int32_t DataRecvPackage(const uint8_t* data, uint32_t length);
  // Frames `*length` bytes of `buffer` (`size` bytes of room) in place:
  // kind 0 data, 1 keep-alive. 0 with the framed length in *length.
  int32_t DataAddT120Header(uint32_t kind, uint8_t* buffer, uint32_t* length, uint32_t size);
  void SetRecvMaxBandwidth(uint32_t bandwidth, uint32_t storeOnly);
  void SendKeyFrame(uint32_t reason);
  void UpdateNetLossType(uint32_t lossType);
  void ChangeFramePolicy(uint64_t userNo);
  void SetAuxDotFeq(uint32_t frequency);
  // `records` is an array of AuxCodecQosInfo, `count` the in/out count.
  void GetQosData(void* records, uint32_t* count);
  void StartAudioWaterMark();
  void StopAudioWaterMark();
  uint32_t RecvMaxBandwidth() const { return m_recvMaxBandwidth.load(); }
  // The stored SRTP switch and a copy of the keys (zero while off).
  uint32_t SrtpEnable() const { return m_srtpEnable.load(); }
  MEDIA_SRTP_PARAMS SrtpParam() const;

  // ---- conference messages (rtc_aux_manager_msg.cc) ----
  // The conference's message callback (its "MAIN" thread): a message of
  // another conference is dropped; the data is lent for the call.
  void ReceiveMsg(uint64_t confHandle, uint32_t msgId, int32_t value1, uint64_t value2, const void* data,
                  uint32_t length);
  // Message 2176: stores the share info the conference sent (`data`, an
  // AuxShareInfo of `length` bytes), reports sub-code 16 and opens the up
  // stream when the share is started.
  void StartAuxStep(const void* data, uint32_t length);
  // Message 2177: closes the up stream, the flags unchanged.
  void StopStartShareNotify();

  // ---- share control (rtc_aux_manager_share.cc) ----
  // The local share: prepared once in the conference (0, or the conference's
  // result, also reported as sub-code 13), then its up stream opened.
  int32_t PrepareScreenShare();
  void PreStartScreenShare();
  int32_t StartScreenShare();
  void StopStartShare();
  // Stops watching the remote share of `userNo` (sub-code 30).
  void StopRecvShare(uint64_t userNo, uint32_t isReset);
  // `request` is an AuxUpStreamRequest: opens or closes the up stream in
  // watch mode. -1 for a null request or without a session, else 0.
  int32_t UpdateUpStream(const void* request);
  void UpdateUpStreamNeedWatch(uint32_t needWatch);
  void PreStartCameraShare(const struct AuxCameraShareRecord* record);
  // 0 when the session took the start, 1 without a session.
  int32_t StartCameraShareSync();
  void GetStartShareParams(void* record);
  // `record` is an AuxCastShareParam (null: nothing); 0.
  int32_t SetCastShareParam(const void* record);
  void SetAuxUpStreamSsrc(uint32_t ssrc);
  void OpenUpStream(const AuxShareInfo& info);
  // The session's up-stream open failed: sub-code 13 (value2 1001 for a
  // negative result).
  void OpenUpStreamFailed(int32_t result);
  // Remote shares.
  void OpenDownStreamTrox(const struct AuxRecvShareMsg* share);
  void OpenDownStreamAux(const struct AuxDownStreamShare* share);
  void UpdateDownStreamRender(const struct AuxDownStreamShare* share);
  // `request` is an AuxDownStreamInfo or null.
  void UpdateDownStream(const void* request);
  void AuxReOpenDownStream();
  void SendIdrRequest(uint64_t userNo);
  void SendExpectFrameRateRequest(uint64_t userNo, uint32_t frameRate);
  void HandleCurrentPageInd(uint32_t docId, uint32_t pageId);
  // Bandwidth of the up stream by codec class and motion type (kbit/s).
  void ConfigStatisticEncodeType(uint64_t codecId);
  void PvcMotionTypeChanged(uint32_t motionType);
  uint32_t GetMaxBWEByCodecAndMotionType();
  void CheckMaxBWEChanged();
  // Entry points of the streams and the media API.
  bool IsAuxUpStreamOpen();
  bool HasAuxRecvShare();
  int32_t AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  // `record` is {u32 width, u32 height}; `value` is only logged.
  void ChangeResolution(const void* record, uint32_t value);
  void ReportResolutionChanged(uint32_t width, uint32_t height);
  // Sub-code 31 with a copy of the track data; 0, -1 when no record could
  // be made.
  int32_t NotifyCommonTrack(uint32_t kind, const void* record, uint32_t length);
  void NotifyIFrameCountTimeout();
  // The share message callbacks handed to the up and down streams.
  static void AuxUpStreamMsgCallback(uint64_t userValue, uint32_t msgId, void* value);
  static void AuxDownStreamMsgCallback(uint64_t userValue, uint32_t msgId, void* value);

  // ---- call wrappers (rtc_aux_manager_wrappers.cc, rtc_aux_sdk_wrapper.h) ----
  void UpdateDecodeFrameTimeTaken(uint32_t streamValue, uint32_t time);
  void UpdateJBBufferUsedLevel(uint32_t streamValue, uint32_t level);
  void ExpectFrameRateTimeout(uint32_t value1, uint32_t value2);
  // `record` is an AuxRemoteCtrl: the conference's result, -1 for null.
  int32_t RemoteCtrl(const void* record);
  int32_t SetCpuDetectResult(const void* result);
  void SetAnnoNameDisplay(const void* record);
  int32_t SetRecordCallback(void* callback);
  int32_t SetASRenderViewSize(void* view, int32_t width, int32_t height);
  int32_t GetPaintProp(void* view, int32_t* prop1, int32_t* prop2, int32_t* prop3);
  int32_t SetPaintProp(void* view, int32_t prop1, int32_t prop2, int32_t prop3);
  void SetForegroundAnnoWindow();
  int32_t GetShareRenderScaleOffset(void* view, float* scaleX, float* scaleY, float* offsetX, float* offsetY);
  int32_t GetRemotePPIVal(void* view, float* ppiX, float* ppiY);
  int32_t SetSharePreview(void* surface);
  int32_t UpdateViewDataInfo(const void* record);
  int32_t GetScreenData(void* record);
  int32_t SetAnnoPen(int32_t v1, int32_t v2, int32_t v3, int32_t v4);
  int32_t SetAnnoBrush(int32_t v1, int32_t v2);
  int32_t DrawAnnotationStart(void* anno, int32_t x, int32_t y);
  int32_t DrawAnnotationUpdate(void* anno, int32_t x, int32_t y);
  int32_t DrawAnnotationDone(void* anno, uint32_t value);
  int32_t EndAnnoShare(void* anno);
  int32_t NativeSDKFunc(void* record);
  int32_t PrepareDataShare(const void* record);
  int32_t ReleasePreparedDataShare();
  int32_t UpdateDisplayInfo(const void* display);
  int32_t SetSkipPrivacyWindowInfo(void* windows, uint32_t count);
  int32_t SetAudioMixInfo(const void* record);
  void UpdateConfRunningMode(int32_t mode);
  int32_t UpdateShareRenderFrameMode(int32_t mode);

  // Test control: every field back to its initial value (the library and
  // the registry are not touched).
  void ResetForTesting();

 protected:
  CRTCAuxManager();

 private:
  // The conference's message callbacks: both hand the message to ReceiveMsg.
  static void AuxConfMsgCallback(uint64_t confHandle, uint32_t msgId, uint32_t value1, int64_t value2,
                                 const void* data, uint32_t length);
  static void AuxNegotiateMsgCallback(uint64_t confHandle, uint32_t msgId, uint32_t value1, int64_t value2,
                                      const void* data, uint32_t length);
  // Applies the stored send function, FEC type and SRTP keys to the session.
  void ApplyStreamSettings();
  // Overwrites the stored SRTP keys with zeros (OPENSSL_cleanse).
  void WipeSrtpParam();
  // Applies a cast-share record to the conference's share parameters.
  void ApplyCastShareParam(const AuxCastShareParam& cast);
  // Serialises PrepareScreenShare: a share is prepared in the conference
  // once. Never taken on the conference's threads, so the conference may
  // deliver its messages while a prepare waits on it.
  CRTCMutex m_prepareLock;

 public:
  // ---- state (fields of the Part's object, in its order) ----
  std::atomic<uint32_t> m_shareStarted{0};
  AuxShareInfo m_auxInfo{};                   // under m_auxInfoLock
  uint32_t m_auxInfoPrepared = 0;             // under m_auxInfoLock
  std::atomic<uint64_t> m_confHandle{0};
  std::atomic<uint32_t> m_streamSessionId{0};
  std::atomic<uint32_t> m_qelRoomId{0};
  std::atomic<uint32_t> m_codecType{0};
  std::atomic<uint32_t> m_motionType{0};
  CRTCMutex m_auxInfoLock;
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_sendPktCallback{nullptr};
  std::atomic<uint32_t> m_antiType{0};
  std::atomic<uint32_t> m_srtpEnable{0};
  std::atomic<uint32_t> m_joinConfNotifyType{0};
  std::atomic<uint32_t> m_needWatch{0};
  std::atomic<uint32_t> m_pendingStart{0};
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_emptyPktSendCallback{nullptr};
  std::atomic<uint32_t> m_recvMaxBandwidth{0};

  // The records below are copied in and out under m_recordLock.
  mutable std::mutex m_recordLock;
  AuxLogConfig m_logConfig{};
  AuxInitParam m_initParam{};
  AuxNegotiateData m_negotiateData{};
  AuxStartShareParams m_startShareParams{};  // bytes 4 to 39 of the last start parameters
  char m_sharedCameraName[256] = {};
  char m_sharedCameraId[1024] = {};
  AuxCastShareParam m_castShareParam{};
  MEDIA_SRTP_PARAMS m_srtpParam{};
  AuxSessionParam m_sessionParam{};
  AuxDownStreamInfo m_downStreamInfo{};
};

// The aux side's codec-type table: a conference codec word (-1..6) to the
// negotiated type; any other word gives 1.
int32_t ConvertNegotiateCodecType(int32_t codecWord);

#endif  // MEDIA_DATACONF_RTC_AUX_MANAGER_H

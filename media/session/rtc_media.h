// CMedia: one media session, the container of a call's audio, video,
// auxiliary and data objects, their SRTP contexts, the empty-packet sender,
// the send strategy and (for sessions of a non-zero type) the transport
// connections. Its static members are the layer's start-up and shut-down.
//
// A session is known outside only by its id. The registry (rtc_media_manager)
// hands out counted references: every exported function takes one for the
// duration of its work, so a session deleted meanwhile is destroyed when the
// last of them drops its reference, on that thread. Any member may be null
// (its allocation failed, or the session's type has none); every operation
// tests the member it needs and answers as for a missing one.
//
// Threads: the operations run on the application's threads (several at once
// for one session is allowed); received packets are routed on the thread
// that delivers them; NetAteNotify runs on the engine's render thread.
#ifndef MEDIA_SESSION_RTC_MEDIA_H
#define MEDIA_SESSION_RTC_MEDIA_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/common/media_lock.h"
#include "media/session/media_msg.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_codes.h"
#include "media/strategy/strategy_interface.h"
#include "media/video/rtc_data.h"
#include "media/video/rtc_empty_packet.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_srtp.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "media/session/rtc_media_strategy.h"

class CRTCAudio;
class CRTCAudioSrtp;

// Empty-packet sender slots per media kind.
enum RtcEmptyPacketSlot : uint32_t {
  kEmptySlotAudio = 0,
  kEmptySlotVideo = 1,
  kEmptySlotAux = 2,
  kEmptySlotData = 3,
};

// Platform configuration items the layer follows with change callbacks.
constexpr uint32_t kCfgAudioGlobalEnable = 10001;
constexpr uint32_t kCfgAudioAgcMaxGain = 10002;

class CMedia : public IMediaMsgTarget, public IRTCAudioDeliveryHolder {
 public:
  CMedia(uint32_t sessionId, uint32_t sessionType);
  ~CMedia() override;
  CMedia(const CMedia&) = delete;
  CMedia& operator=(const CMedia&) = delete;

  int32_t IncRef();
  int32_t DecRef();
  // Takes a reference unless the last one is already gone (the session is
  // being destroyed); true when it took one.
  bool TryIncRef();
  // The registry's hand-over of a last reference (rtc_media_manager.cc):
  // the count, which has just dropped to 0 and which no lookup then raises,
  // starts again at 1 for the one who took it back.
  void TakeLastRefBack() { m_refCount.store(1); }
  // The reference a queued video message holds on its session: taken and
  // given back like any other (the last one deletes the session).
  void AddMsgRef() override { IncRef(); }
  void ReleaseMsgRef() override;
  // The reference a delivery of the session's audio holds while it runs (a
  // data callback or a packet to the send function, which no queued work
  // holds the session for): taken unless the teardown is under way, and
  // given back inside the delivery's call-out mark, so that a last one is
  // handed to the media thread.
  bool HoldForDelivery() override { return TryIncRef(); }
  void ReleaseAfterDelivery() override { ReleaseMsgRef(); }

  uint32_t GetSessionId() const { return m_uiSessionId; }
  uint32_t GetSessionType() const { return m_uiSessionType; }
  CRTCAudio* GetAudio() const { return m_pAudio; }
  bool HasTroxConnections() const { return m_pSendConnection != nullptr; }

  // ---- start-up and shut-down (process-wide) ----
  static uint32_t SetMediaGlobalConfigs(const MEDIA_INIT_PARAMS* params);
  static uint32_t SetMediaAudioInit(const MEDIA_INIT_PARAMS* params);
  static uint32_t SetMediaVideoInit(const MEDIA_INIT_PARAMS* params);
  static uint32_t UninitMediaService();
  // The engine's render hook: wakes every session's receive thread.
  static void NetAteNotify(void* user);
  // Change callback of the followed configuration items.
  static void StaticWujCfgGlobalCallback(uint32_t itemId, void* buffer);
  // Creates a session in the registry; 0 and its id, or -1.
  static int32_t CreateMediaObject(uint32_t* sessionId, uint32_t sessionType);

  // ---- streams ----
  uint32_t OpenStream(const MEDIA_STREAM_PARAMS* params);
  // Nothing of the kind's streams reaches the application once it returned;
  // their close runs on the media queues.
  int32_t CloseStream(uint32_t mediaType);
  // The application deleted the session: none of its objects delivers to
  // it again (their teardown comes with the last reference).
  void EndDeliveries();
  // The layer is shutting down with the session still there: none of its
  // objects delivers until the application opens it again (as after its
  // closes; the session itself stays, its streams' work is not done).
  // From here until ReleaseResumes (the next MEDIA_Init) an open leaves the
  // object stopped: the shutdown does not see every delivery in flight (a
  // decoder's output is not announced), and an open made inside one after
  // its last look would let the session deliver after it returned.
  void StopDeliveries();
  void ReleaseResumes();
  // An open's resume of `mark` (one of the session's objects), unless a
  // shutdown stopped the session.
  void ResumeDeliveries(MediaDeliveryMark& mark);
  // Whether one of its objects delivers (was opened since the stop).
  bool AnyDelivers() const;
  // In the teardown, with no lock held: what its objects delivered before
  // the application closed or deleted them has returned.
  void WaitForDeliveries();
  int32_t InterruptStream(uint32_t mediaType, uint32_t direction);
  int32_t ResumeStream(uint32_t mediaType, uint32_t direction);
  int32_t UpdateStream(const MEDIA_STREAM_UPDATE* update);
  // The video send update: the encoder mirror and the watchers' request.
  void UpdateVideoSend(const MEDIA_VIDEO_UP_UPDATE* update);
  uint32_t IsStreamClosed(uint32_t mediaType);
  int32_t MediaTransModeSwitch(const MEDIA_STREAM_PARAMS* params);
  int32_t AuxSetSrtpInfo(uint32_t srtpEnable, const MEDIA_SRTP_PARAMS* params);

  // ---- received packets: routes by kind; caller's thread, no allocation ----
  void MediaRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);

  // ---- helpers the objects and exports use ----
  void SetMediaDotConfig(const MEDIA_DOT_CFG* config);
  void SetNeedSend(uint32_t slot, uint32_t needSend);
  void NotifyRecvPacket(uint32_t slot);
  void RestartFastSend(uint32_t slot);
  int32_t CreateTROXConnection();
  int32_t DeleteTROXConnection();
  int32_t SetVideoTmmbr(int32_t direction, uint32_t bandwidth);
  int32_t SetStrategyCaps(int32_t flag, void* caps);
  void VideoUpdateCameraCapability();

  // ---- strategy (rtc_media_strategy.cc): the application's records in,
  // the strategy's decisions out ----
  int32_t MediaSetStrategyParams(const MEDIA_STREAM_PARAMS* params);
  // Watch request table (920 bytes): the remote watchers of the local video.
  int32_t MediaSetAllUpStream(const void* table);
  // Down-stream request table: each window receives its share at byte 80.
  int32_t MediaSetAllDownStream(void* table);
  int32_t MediaSetDataUpStream(const void* table);
  int32_t MediaSetDataDownStream(const void* request);
  int32_t HandleVideoUpdateCameraCapability(const uint32_t* info);
  int32_t UpdateDownStreamTmmbrDistribute(uint32_t ssrc, uint32_t protocol);
  int32_t SetVideoResTblInfo(const void* table);
  // Fills the 328-byte exported data-rate table for `protocol`.
  int32_t GetVideoResolutionTable(uint32_t protocol, MediaDatarateTable* out);
  void SetWatchParam(const MediaWatchParams* params);
  void SetCpuAutoControlStrategy(uint32_t value);
  void UpdateSendBitrate(uint32_t bitrate);
  void UpdateSrRrStatistics(int32_t lossRate, int32_t rtt, int32_t redRate, int32_t headRate);
  int32_t HandleStrategyUpdateUpVideoStream(uint32_t bandwidth, void* data);
  int32_t HandleStrategyUpdateUpStreamTmmbr(void* data);
  int32_t HandleStrategyReportUpVideoStream(void* data);
  int32_t HandleStrategyUpdateDownStreamTmmbr(uint32_t tmmbr, void* data, bool aux);

  // ---- video set-up (rtc_media_video_caps.cc): each hands the
  // application's record to the video, auxiliary or data object; -1 with
  // "m_pVideo is null." (or the auxiliary object's line) when it is absent ----
  int32_t SetVideoCaptureInfo(const MEDIA_VIDEO_CAPTURE_INFO* info);
  int32_t SetVideoLclRenderInfo(const MEDIA_VIDEO_RENDER_INFO* info);
  int32_t SetVideoPreviewLclRenderInfo(const MEDIA_VIDEO_RENDER_INFO* info);
  // By the record's mask; mask 0 changes nothing and answers 0.
  int32_t SetVideoCallbackInfo(const MEDIA_VIDEO_CALLBACK_INFO* info);
  int32_t SetDataCallbackInfo(const MEDIA_DATA_CALLBACK_INFO* info);
  int32_t SetVideoProcessInfo(const MEDIA_VIDEO_PROCESS_INFO* info);
  int32_t SetVideoExtraInfo(const MEDIA_VIDEO_EXTRA_INFO* info);
  // 0; -1 for a null record; 1 without a video object.
  int32_t SetVideoPreview(const MEDIA_VIDEO_RENDER_INFO* info);
  // Video and auxiliary objects, each when present.
  void SetPaddingSwitch(uint32_t paddingSwitch);
  // Process-wide: the video side's background-processing resources.
  static int32_t MediaSetProcessResourceInfo(const void* info);
  // The video object's capture object, or null.
  CRTCVideoCapture* GetVideoCapture() const;
  // The video object's number of up streams; -1 without a video object.
  int32_t GetVideoUpStreamCount() const;

  CRTCVideo* m_pVideo = nullptr;
  CRTCAudio* m_pAudio = nullptr;
  CRTCAux* m_pAux = nullptr;
  CRTCData* m_pData = nullptr;
  Strategy* m_pStrategy = nullptr;
  CRtcEmptyPacketLoginc* m_pEmptyPacket = nullptr;
  CRTCVideoSrtp* m_pVideoSrtp = nullptr;
  CRTCAudioSrtp* m_pAudioSrtp = nullptr;
  // The session's share of m_pVideoSrtp's ownership (the video and
  // auxiliary objects have theirs); empty when it could not be made, and
  // the holder then goes with the session.
  std::shared_ptr<const void> m_videoSrtpKeep;
  // The registry's list of sessions whose destruction waits for shutdown
  // (under the registry's lock).
  CMedia* m_pNextOrphan = nullptr;

 private:
  // The shutdown's hold on the opens' resumes: a mutex, so that a resume that
  // found no hold has cleared its mark before the shutdown's stop begins.
  // Taken by opens only, never by a delivery.
  std::mutex m_resumeLock;
  bool m_resumesHeld = false;  // under m_resumeLock

  int32_t OpenAudioStream(const MEDIA_STREAM_PARAMS* params);
  int32_t OpenVideoStream(const MEDIA_STREAM_PARAMS* params);
  int32_t OpenAuxStream(const MEDIA_STREAM_PARAMS* params);
  // Hands the session's send function and SRTP holder to its shared-screen
  // object and opens it.
  void OpenSessionAux(const MEDIA_STREAM_PARAMS* params);
  int32_t OpenDataStream(const MEDIA_STREAM_PARAMS* params);
  int32_t MediaRegisterStragyCb();
  // Makes the video and auxiliary objects owners of m_pVideoSrtp with the
  // session (the constructor, before they are published).
  void ShareVideoSrtp();

  const uint32_t m_uiSessionId;
  // Lock-free: every received packet takes and drops a reference, and the
  // packet path takes no lock beyond the registry's read lock.
  std::atomic<int32_t> m_refCount{0};
  CRTCTroxSendConnection* m_pSendConnection = nullptr;
  CRTCTroxRecvConnection* m_pRecvConnection = nullptr;
  std::atomic<uint32_t> m_uiClosedQueryCount{0};
  const uint32_t m_uiSessionType;
};

// The process-wide initialised flag (read by every session-level export).
bool MediaIsInitialized();

// What start-up and shut-down call of the SRTP library and the OS, replaceable
// by tests (a null entry: the real one).
struct MediaStartupHooks {
  int32_t (*srtpInit)();
  int32_t (*srtpUninit)();
  // pthread_create's shape; 0 when the thread runs.
  int (*createThread)(pthread_t* thread, void* (*start)(void*), void* arg);
};
void MediaSetStartupHooksForTesting(const MediaStartupHooks* hooks);
// The watchdog's report of manager 0: forwarded as event 1031.
void ReportOXEfunctionTime(TimeTakenReport* report);

#endif  // MEDIA_SESSION_RTC_MEDIA_H

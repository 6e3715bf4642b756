// CRTCAudio: the audio side of one media session, and the audio engine's
// process-wide set-up.
//
// The session object (CMedia) creates one CRTCAudio per session and releases
// it when the session is destroyed. The object owns the session's stream
// manager (rtc_audio_stream_port.h), its statistics, the receive thread
// "RTCA-RecvPktProc" that feeds received audio to the engine after every
// render pull, and the active-speaker thread "RTCA-MaxSpokeMan".
//
// State changes run on the "rtc_m_a" queue thread: an operation called on
// any other thread copies its parameters into a media message, posts it and
// returns 0; the queue's procedure (ProcessQARNMsg) later runs the same
// operation on the queue thread, where it does the work. Each posted message
// and each running thread holds a reference on the object, so the owner's
// Release never frees an object that a queued message or a thread still
// needs. The threads end only with a close of the streams (the
// application's, or the one the session's teardown posts for what the
// application left open), which joins them from the queue thread while its
// message holds a reference: their own references are then never the last,
// and whoever drops the last one (in practice the owner or that message)
// deletes the object.
//
// The static members carry the engine's one start-up per process
// (RTCAudioInit, RTCUnloadAudio), its log settings and the process-wide audio
// settings. They run on the media layer's start-up thread and the
// application's control thread.
//
// Locks: m_msgLock serialises posting; m_recvLock the unprotection of
// received packets through the shared packet buffer (they are routed from
// a copy after it);
// m_spokesmanLock the active-speaker batches. None is held while another is
// taken, and none while the application's send function or event callback
// runs.
#ifndef MEDIA_AUDIO_RTC_AUDIO_H
#define MEDIA_AUDIO_RTC_AUDIO_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "platform/os/step_clock.h"
#include "media/common/media_call_out.h"
#include "media/common/media_lock.h"
#include "media/common/media_utils.h"
#include "media/session/media_codes.h"
#include "media/session/media_msg.h"
#include "platform/os/step_clock.h"
#include "support/msg/qarn_os.h"

class CRTCAudioStatistcs;

// The start-up record the media layer builds for the audio engine (576 bytes).
struct RTC_AUDIO_INITPARAMS {
  uint32_t bSelfBringVqe;  // non-zero: the engine device "IOSSelfBringVqe"
  char acDeviceName[32];   // at most 31 characters
  uint32_t uiLogSwitch;    // engine log on / off
  uint32_t uiLogFileSizeKB;
  uint32_t uiLogMode;  // copied from the media log settings; not read
  uint32_t auiReserved[2];
  char acLogPath[256];
  char acResourcePath[256];
  uint64_t ullReserved;
};
static_assert(sizeof(RTC_AUDIO_INITPARAMS) == 576, "the audio start-up record is 576 bytes");

// Audio message ids on "rtc_m_a".
enum RtcAudioMsgId : uint32_t {
  MEDIA_MSG_ASYN_AUDIO_OPENSTREAM = 1,
  MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM = 2,
  MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM = 3,
  MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM = 4,
  MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM = 5,
  MEDIA_MSG_ASYN_AUDIO_CAPS = 6,
  MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS = 7,
  MEDIA_MSG_ASYN_AUDIO_INSPECT = 8,
  MEDIA_MSG_ASYN_AUDIO_FILE_PLAY = 9,
  MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP = 10,
  MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP = 11,
  MEDIA_MSG_ASYN_AUDIO_DISABLE_RED = 12,
  MEDIA_MSG_ASYN_AUDIO_SET_JB = 13,
  MEDIA_MSG_ASYN_AUDIO_FORCED_FORWARDING = 14,
  MEDIA_MSG_ASYN_AUDIO_START_RECORDING = 15,
  MEDIA_MSG_ASYN_AUDIO_STOP_RECORDING = 16,
  MEDIA_MSG_ASYN_AUDIO_CONTROL_VOICEPRINT = 17,
  MEDIA_MSG_ASYN_AUDIO_SAVE_VOICEPRINT_FILE = 18,
  MEDIA_MSG_ASYN_AUDIO_DISABLE_VOICEPRINT_SAVE_FILE = 19,
  MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM = 22,
  MEDIA_MSG_ASYN_AUDIO_START_BGM_DETECT = 114,
  MEDIA_MSG_ASYN_AUDIO_STOP_BGM_DETECT = 115,
};

// The second parameter of a close the session's teardown posts (an
// application's close carries 0).
constexpr uint32_t kRtcAudioCloseOfEndingSession = 1;

// Posting refuses parameter blocks of this many bytes or more.
constexpr uint32_t kRtcAudioMaxMsgBlock = 10225;
// The engine log path kept process-wide.
constexpr uint32_t kRtcAudioLogPathSize = 256;
// The received-packet buffer (the audio base's).
constexpr uint32_t kRtcAudioPacketBufferSize = RTC_AUDIO_PACKET_BUFFER;
// Active speakers: samples per batch; report period bounds (ms).
constexpr uint32_t kSpokesmanBatchSize = 10;
constexpr uint32_t kSpokesmanDefaultPeriodMs = 200;
constexpr uint32_t kSpokesmanMinPeriodMs = 100;
constexpr uint32_t kSpokesmanMaxPeriodMs = 10000;
// A stored period of 0 still waits this long between cycles.
constexpr uint32_t kSpokesmanZeroPeriodWaitMs = 10;

// One active-speaker sample.
struct RtcSpokesmanSample {
  uint64_t userNo;
  uint32_t ssrc;
  uint8_t level;
};
struct RtcSpokesmanBatch {
  RtcSpokesmanSample samples[kSpokesmanBatchSize];
  uint32_t count;
};

class CRTCAudio : public CRTCAudioBase, public IMediaMsgTarget {
 public:
  // Constructs with one reference (the owner's). Never fails: a member that
  // cannot be made stays null and the operations needing it fail softly.
  explicit CRTCAudio(uint32_t sessionId);

  // ---- references ----
  // The owner's release: drops one reference, deleting at 0.
  void Release();
  int32_t IncRef();
  // Drops one reference, deleting at 0 like Release (the threads' release
  // and a refused post's); the count left.
  int32_t DecRef();
  void AddMsgRef() override;
  // A post's reference: none once the count reached 0 (the object is being
  // destroyed).
  bool TryAddMsgRef() { return m_refCount.TryIncRef() > 0; }
  void ReleaseMsgRef() override;

  uint32_t GetSessionId() const { return m_uiSessionId; }
  IRTCAudioStreamMgr* GetStreamMgr() const { return m_pAudioStreamMgr; }
  CRTCAudioStatistcs* GetStatistics() const { return m_pAudioStatistcs; }
  // 1 once a close ran on the queue thread and no inspection is running.
  uint32_t IsStreamClosed();
  // Whether the audio streams still hand packets to the application's send
  // function: stopped by MEDIA_CloseStream, resumed by MEDIA_OpenStream,
  // ended with the session.
  MediaDeliveryMark& StreamDeliveries() { return m_streamDeliveries; }
  // What the deliveries to the application (the data callbacks, the send
  // function's packets) hold while they run: the session (null: nothing,
  // before the session is freed).
  void SetDeliveryHolder(IRTCAudioDeliveryHolder* holder) {
    m_deliveryHolder.store(holder);
    if (m_pAudioStreamMgr != nullptr) m_pAudioStreamMgr->SetDeliveryHolder(holder);
  }
  void SetTransModeFlag(uint32_t flag) { m_bTransModeFlag.store(flag); }
  uint32_t GetTransModeFlag() const { return m_bTransModeFlag.load(); }

  // ---- messages (rtc_audio_msg.cc) ----
  // Posts `block` behind a pointer to this object to "rtc_m_a", with a
  // reference held until handled. 0, or -1 when nothing was posted.
  int32_t AudioSendAsynMsg(uint32_t msgId, uint32_t param2, uint32_t param3, const void* block,
                           uint32_t length, uint32_t recvId);
  // The same for process-wide messages (no object).
  static int32_t AudioSendAsynMsgGlobal(uint32_t msgId, uint32_t param2, uint32_t param3,
                                        const void* block, uint32_t length, uint32_t recvId);
  // The procedure of "rtc_m_a".
  static void ProcessQARNMsg(MsgBlock* block);

  // ---- stream control (rtc_audio_stream_ctrl.cc); each posts itself off
  // the queue thread and answers 0 there ----
  void RTCAudioSetSendPktCallback(MEDIA_SEND_PACKET_FUNC callback);
  int32_t RTCAudioOpenStream(uint32_t value, const MEDIA_STREAM_PARAMS* params);
  int32_t RTCAudioUpdateStream(const MEDIA_STREAM_UPDATE* update);
  int32_t RTCAudioUpdateStreamEx(uint32_t kind, const void* record, uint32_t length);
  int32_t RTCAudioCloseStream();
  // The session is being destroyed: the streams the application left open
  // close on the queue thread as its close would close them (posted behind
  // whatever it posted before, done here on the queue thread; nothing when
  // they are closed), so that the threads end and the last reference frees
  // the object. Its deliveries have ended already.
  void CloseStreamsOfEndingSession();
  // Direction 1 send, 2 receive.
  int32_t RTCAudioInterruptStream(uint32_t direction);
  int32_t RTCAudioResumeStream(uint32_t direction);
  int32_t EnableAudioSRTP(const MEDIA_SRTP_PARAMS* params);
  int32_t DisableAudioSRTP();
  int32_t SetDisableRed(uint32_t disable);
  int32_t SetJitterBufferParams(const MEDIA_JB_PARAMS* params);
  void SetRecvingRTPDataFlag(uint32_t flag);
  // The stream send function handed to every stream: the SRTP step, then
  // the application's send function. Its answer, or 0 when nothing was sent.
  static int64_t SendPacketCallback(void* object, int32_t isRtcp, uint8_t* data, uint32_t length,
                                    uint32_t capacity);

  // ---- SRTP (the audio base's switches and packet steps) ----
  // Clears the session's SRTP object and waits until no thread is still
  // using it, so that its owner may free it afterwards.
  void DetachMediaSrtp();
  // Both directions from the application's parameters. 0, or -1 when a
  // direction could not be enabled (it then refuses its packets).
  int32_t EnableSRTP(const RTCAudioSrtpParams* params) override;
  int32_t EnableSRTP(const MEDIA_SRTP_PARAMS* params);
  int32_t DisableSRTP() override;
  bool IsSendSrtpOn() const { return IsSendSrtpEnabled() != 0; }
  bool IsRecvSrtpOn() const { return IsRecvSrtpEnabled() != 0; }

  // ---- received audio (rtc_audio_recv.cc) ----
  // Unprotects the packet into the object's buffer and hands it to the
  // stream manager. Application's packet thread; no allocation.
  void RTCAudioRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  // Posts the receive thread's semaphore; -1 without one.
  int32_t WakeRecvPktProc();
  void CreateRecvPktProcThread();
  void KillRecvPktProcThread();
  void CreateMaxSpokesmanThread();
  void KillMaxSpokesmanThread();
  // The packet hook handed to every stream: RTP records feed the
  // active-speaker batches.
  static int32_t RecvPacketHook(void* object, int32_t isRtcp, OXE_Packet* record);
  // One report cycle of the active-speaker thread (exposed for tests).
  void RunSpokesmanReportCycle();
  // Fills `report` from the working batch.
  void RTCCalcAudioMaxSpokesmanFromRtpPkt(MEDIA_SPOKESMAN_REPORT* report);
  bool IsRecvPktProcThreadRunning() const { return m_bRecvThreadStarted; }
  // True when the receive thread has finished a processing pass for every
  // wake-up so far (a test's way to let received audio settle).
  bool IsRecvProcessingSettled() const { return m_uiRecvPasses.load() >= m_uiRecvWakes.load(); }
  bool IsSpokesmanThreadRunning() const { return m_bSpokesThreadStarted; }

  // ---- operations of the session audio control (rtc_audio_control.cc and
  // its neighbours) ----
  int32_t RTCAudioSetAudioCaps(const void* caps);
  int32_t RTCAudioFilePlay(const void* record);
  int32_t RTCAudioForcedForwarding(uint32_t enable);
  void SetAudioDotConfig(const MEDIA_DOT_CFG* config);
  void SendEmptyPacket(uint32_t extension);
  void SendKeepalivePacket();
  int32_t GetStat(uint32_t kind, void* request);
  int32_t CaptureInput(const void* frame);
  int32_t EnableAutoExtractAudioEmb(uint32_t enable);
  void AudioInspect();
  static int32_t ApplyGlobalAudioCaps(const void* caps);
  // The part of a record ApplyGlobalAudioCaps posted, on "rtc_m_a": its
  // callbacks were stored in the application's call already.
  static int32_t ApplyPostedGlobalAudioCaps(const void* caps);
  static int32_t RTCAudioStartBGMDetect();
  static int32_t RTCAudioStopBGMDetect();
  static int32_t MediaStartRecordingMicrophone();
  static int32_t MediaStopRecordingMicrophone();
  static int32_t RTCAudioGetAudioCaps(void* caps);
  // Frees the arrays RTCAudioGetAudioCaps allocated in a caps record.
  static void RTCAudioFreeAudioCaps(void* caps);
  static int32_t RTCAudioSetCategoryByOXE(int32_t setByOxe);
  static int32_t RTCAudioFilePlayGlobal(const void* record);
  static int32_t RTCAudioMicCheckEnable(const void* record);
  static int32_t RTCSetOxeDeviceTypeQueryEnable(int32_t enable);
  // The device test's steps (MEDIA_AudioDeviceTest): on this platform the
  // engine has no record, loopback or volume-notification test, so both
  // answer 0 and the test state is only kept (any thread).
  static int32_t RTCAudioRecordDeviceTest(uint32_t upSwitch, uint32_t downSwitch);
  static int32_t RTCAudioDeviceVolNotify(uint32_t on, uint32_t intervalMs);
  static void RTCAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay);
  // The state last kept (any output may be null).
  static void RTCAudioGetDevTestType(uint32_t* record, uint32_t* loopPlay, uint32_t* filePlay);
  static int32_t RTCAudioDevSetRouteMode(int32_t mode);
  static int32_t RTCAudioSetSpecifyNodesVQEOption(const void* option);
  static int32_t RTCAudioFeedAudioMixData(const void* frame);
  // Platform configuration items 10001 and 10002: no effect on this platform.
  static void RTCAudioSetGlobalCfgEnable(uint32_t enable);
  static void RTCAudioSetAgcMaxGain(uint32_t gain);

  // ---- engine set-up (static) ----
  // RTCAudioInit, then the engine log switch and size. 0.
  static int32_t RTCAudioInitWithLog(const RTC_AUDIO_INITPARAMS* params);
  // The engine's one start-up per process. 0 (also when the engine failed:
  // it then stays unloaded and the next call retries); 1 when the engine
  // record cannot be built.
  static int32_t RTCAudioInit(const RTC_AUDIO_INITPARAMS* params);
  static int32_t RTCAudioOXEParamsInit(OXE_InitParams* engine, const RTC_AUDIO_INITPARAMS* params);
  static int32_t RTCAudioSetOXELog(uint32_t logSwitch, uint32_t fileSizeKB);
  // -1 for a null path or a size of 0 or less; otherwise the engine's answer.
  static int32_t RTCSetLogPath(int32_t fileSizeKB, const char* path, int32_t level);
  static int32_t RTCUnloadAudio();
  static bool IsEngineLoaded();
  static void RTCAudioSetEventCallback(MediaEventFunc callback);
  static MediaEventFunc GetEventCallback();
  // Keeps a failed engine call for event 33.
  static void ReportOxeError(const char* name, int32_t code);
  // Active-speaker report period from the caps record's notify time.
  static void RTCAudioSetNotifyTime(uint32_t notifyTimeMs);
  static uint32_t GetSpokesmanPeriodMs();
  // Copies the engine log path kept process-wide.
  static void GetEngineLogPath(char* out, uint32_t size);
  static int32_t GetEngineLogMode();

  // Test control: the process-wide audio state back to its values at load.
  static void ResetProcessStateForTesting();
  // Audio objects constructed and not yet destroyed, process-wide.
  static uint32_t LiveObjectsForTesting();

 protected:
  // Through Release / ReleaseMsgRef only.
  virtual ~CRTCAudio();

 private:
  CRTCAudio(const CRTCAudio&) = delete;
  CRTCAudio& operator=(const CRTCAudio&) = delete;

  friend class CRTCAudioTestPeer;

  void RecvPktProcLoop();
  void SpokesmanLoop();
  void WaitSpokesmanPeriod();
  static void* RecvPktProcThread(void* object);
  static void* RTCAudioReportMaxSpokesmanThreadFunc(void* object);
  // The base's SRTP steps, counted as uses of the SRTP object.
  int32_t GuardedProtect(int32_t kind, uint8_t* data, int32_t* length, int32_t capacity);
  int32_t GuardedUnprotect(int32_t kind, const uint8_t* data, int32_t length, int32_t* outLength,
                           uint32_t* rejoin, int32_t* srtpResult);
  void StartEmptyPktSend(uint32_t extension);
  void StopEmptyPktSend();
  // The work of each stream-control operation on the queue thread.
  int32_t HandleOpenStream(const MEDIA_STREAM_PARAMS* params);
  int32_t HandleUpdateStream(uint32_t kind, const void* record, uint32_t length);
  int32_t HandleCloseStream();

  // Session and send path.
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_pSendPktCallback{nullptr};
  MediaDeliveryMark m_streamDeliveries;
  // What the deliveries to the application hold while they run (the
  // session); null before the session is freed.
  std::atomic<IRTCAudioDeliveryHolder*> m_deliveryHolder{nullptr};
  const uint32_t m_uiSessionId;
  uint32_t m_bMsgAllowed = 1;  // guarded by m_msgLock
  CRTCMutex m_msgLock;
  std::atomic<uint32_t> m_uiLocalSsrc{0};
  IRTCAudioStreamMgr* m_pAudioStreamMgr = nullptr;
  std::atomic<uint32_t> bEmptyPktSend{0};
  std::atomic<uint32_t> m_bEmptyPktExtFlag{0};
  std::atomic<uint32_t> m_bStreamClosed{0};
  // Opened on the queue thread and not closed since (written there; read
  // there and, once the queue refuses posts, by the session's teardown).
  std::atomic<bool> m_bStreamsOpen{false};
  CRTCAudioStatistcs* m_pAudioStatistcs = nullptr;
  CRTCRefCount m_refCount;

  // Threads inside an SRTP step of the base (between loading the SRTP
  // object and their last use of it).
  std::atomic<uint32_t> m_srtpUsers{0};

  // Threads. Handles and started flags change on the queue thread (open,
  // close) and in the destructor only; the flags are read anywhere.
  pthread_t m_hRecvPktProcThread{};
  std::atomic<bool> m_bRecvThreadStarted{false};
  pthread_t m_hSpokesManThread{};
  std::atomic<bool> m_bSpokesThreadStarted{false};
  std::atomic<uint32_t> m_bRecvPktProcThreadAlive{0};
  std::atomic<uint32_t> m_bSpokesManThreadAlive{0};
  std::atomic<uint32_t> m_bEnableSpokesManReport{0};
  QARN_Sem* m_hRecvGetPktSem = nullptr;
  bool m_bSemReady = false;
  std::atomic<uint32_t> m_bTransModeFlag{1};
  // Wake-ups posted and processing passes finished, for IsRecvProcessingSettled.
  // Wake-ups of the receive thread, for a driver that runs the process on a
  // virtual clock and waits until what a device step set off has run.
  platform::os::HandOverCount m_recvHandOvers;
  // On a virtual clock the statistics' one-second inspections follow it
  // instead of the machine's timer: when the next one is due (us, -1 none).
  int64_t m_llNextVirtualInspectUs = -1;
  void InspectOnVirtualClock();
  std::atomic<uint64_t> m_uiRecvWakes{0};
  std::atomic<uint64_t> m_uiRecvPasses{0};
  // Wakes the active-speaker thread early when it is stopped.
  std::mutex m_spokesWaitLock;
  platform::os::ClockCondition m_spokesWake;

  // Active speakers: the filling and ready batches under m_spokesmanLock;
  // the working batch belongs to the active-speaker thread.
  RtcSpokesmanBatch m_batches[3] = {};
  RtcSpokesmanBatch* m_pFillingBatch = &m_batches[0];
  RtcSpokesmanBatch* m_pReadyBatch = &m_batches[1];
  RtcSpokesmanBatch* m_pWorkingBatch = &m_batches[2];
  uint32_t m_bSpokesmanBatchReady = 0;
  CRTCMutex m_spokesmanLock;
  uint32_t m_uiSpokesmanLogCount = 0;  // active-speaker thread only

  // Received packets are unprotected or copied into the base's packet
  // buffer one at a time.
  CRTCMutex m_recvLock;
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_H

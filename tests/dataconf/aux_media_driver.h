// The media layer's side of a relay participant: the conference is made,
// negotiated and given its session by the MEDIA_ functions (MEDIA_Init,
// MEDIA_AUX_GetNegotiateData, MEDIA_AUX_InitSession), which reach the
// library's real exports through the entry table the library registers;
// its packets travel through the session's data channel (kind 6 out through
// the application's send function, in through MEDIA_RecvPacket), with data
// encryption off or on; and the heartbeats are the aux monitor's own.
//
// The monitor's timer and its watch run on this driver's virtual clock, so
// a heartbeat interval takes no real time: each step moves the clock until
// the monitor sends its next heartbeat, waits (in real time, bounded) for
// the conference's answer on "MAIN", then moves the clock past the watch's
// interval and checks the watch, which the answer must have cleared.
//
// The conference's messages reach the media layer first and then the
// ExportConference the participant drives (whose share-component session
// takes one step per heartbeat answer): a tap of the entry table passes the
// media layer's wuj_conf_new a callback that calls both, and counts the
// heartbeats the monitor posts; every other entry is the library's export.
//
// One driver per process, made before anything of the media layer runs.
#ifndef TESTS_DATACONF_AUX_MEDIA_DRIVER_H
#define TESTS_DATACONF_AUX_MEDIA_DRIVER_H

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/apiproxy/wuj_conf_entry_registration.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "platform/os/step_clock.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/rel_timer.h"
#include "support/testing/wait_until.h"

namespace aux_media {

// The monitor's intervals with item 125 unset.
constexpr uint32_t kHeartBeatMs = kAuxHeartBeatMinMs;
constexpr uint32_t kWatchMs = kAuxWatchMinMs;
// Event 1801 sub-code of the join progress.
constexpr uint32_t kJoinProgress = 1;

struct DriverOptions {
  int number = 1;             // the participant: user number 1000 + number
  uint16_t server_port = 9;   // the relay
  uint32_t session_id = 4;    // the conference session (and media room) id
  std::string log_dir;        // the media and aux logs
  MEDIA_SEND_PACKET_FUNC send = nullptr;
  bool video = false;         // MEDIA_Init loads the video engine and the SRTP library
  // The device type the conference joins with; 0 keeps the media layer's.
  // A meeting-room device's application joins its conference as type 14,
  // which the media layer's join record does not carry.
  uint32_t dev_type = 0;
};

class AuxMediaDriver {
 public:
  explicit AuxMediaDriver(dc_testing::ExportConference* conference)
      : m_conference(conference), m_wheel(&m_clock), m_watchdog(&m_clock) {
    s_current = this;
    m_wheel.MarkStarted();
    m_watchdog.SetReport(kAuxWatchdogManager, &CRTCAuxMonitor::AuxMainThreadTimeoutNotify);
    CRTCAuxMonitor::GetInstance()->UseForTesting(&m_wheel, &m_watchdog);
    m_tap = *WujConfExportEntryPoints();
    m_tap.wuj_conf_new = &TapNew;
    m_tap.wuj_conf_heartbeat = &TapHeartbeat;
    m_tap.wuj_conf_as_message_callback_fun = &TapShareMsg;
    m_before = WujConfSetEntryPoints(&m_tap);
  }
  ~AuxMediaDriver() {
    CRTCAuxMonitor::GetInstance()->AuxStopHeartBeatTimer();
    CRTCAuxMonitor::GetInstance()->UseForTesting(nullptr, nullptr);
    WujConfSetEntryPoints(m_before);
    s_current = nullptr;
  }
  AuxMediaDriver(const AuxMediaDriver&) = delete;
  AuxMediaDriver& operator=(const AuxMediaDriver&) = delete;

  // The logs, the layer, a session, the join by negotiation, the data
  // channel with encryption off, the conference session: the conference's
  // handle, or 0 with the failing step on stderr.
  uint64_t Start(const DriverOptions& options) {
    m_options = options;
    MEDIA_SetCallback(&OnEvent, 0);
    MEDIA_LOG_PARAMS log{};
    snprintf(log.logPath, sizeof(log.logPath), "%s", options.log_dir.c_str());
    log.logEnable = 1;
    log.logLevel = 2;  // information: both library logs get their first lines
    log.logSizeMB = 4;
    if (MEDIA_SetMediaLog(&log) != 0) return Failed("MEDIA_SetMediaLog");
    MEDIA_INIT_PARAMS init{};
    init.bVideoEnable = options.video ? 1 : 0;
    if (MEDIA_Init(&init) != MEDIA_SUCCESS) return Failed("MEDIA_Init");
    if (MEDIA_CreateSessionByType(&m_session, 0) != 0) return Failed("MEDIA_CreateSessionByType");
    AuxNegotiateData negotiate{};
    negotiate.decCodecNum = kAuxNegotiateCodecs;
    MEDIA_AUX_GetNegotiateData(&negotiate);
    const uint64_t handle = CRTCAuxManager::GetInstance()->ConfHandle();
    if (handle == 0) return Failed("the join at negotiation");
    m_conference->Adopt(handle, options.session_id);
    // The data channel registers its send and decrypt functions with the
    // joined conference before the session's first packet.
    if (!OpenData(false)) return 0;
    AuxSessionParam session{};
    session.channelId = 0x01020300u + static_cast<uint32_t>(options.number);
    session.sessionId = options.session_id;
    session.userNo = 1000u + static_cast<uint64_t>(options.number);
    session.udpPort = options.server_port;
    snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
    MEDIA_AUX_InitSession(&session);
    if (s_events[kJoinProgress].load() != 1) return Failed("one join progress report");
    if (!CRTCAuxMonitor::GetInstance()->TimerRunning()) return Failed("the heartbeat timer");
    m_started = NowMs();
    return handle;
  }

  // Closes the data channel and opens it again with data encryption `on`
  // (both participants hold the same generated keys).
  bool SwitchEncryption(bool on) {
    MEDIA_CloseStream(m_session, MEDIA_TYPE_DATA);
    return OpenData(on);
  }

  void Receive(const uint8_t* data, uint32_t length) {
    MEDIA_RecvPacket(m_session, MEDIA_PACKET_DATA, data, length);
  }

  // Heartbeat steps until `done()` holds: false when a step fails or after
  // `bound_ms` of real time.
  template <typename Predicate>
  bool BeatUntil(Predicate done, uint32_t bound_ms = rtc_testing::kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || !Step()) return false;
    }
    return true;
  }
  // Heartbeats for at least `ms` of virtual time, each answered in time.
  bool HoldWatch(uint64_t ms) {
    const uint64_t from = NowMs();
    return BeatUntil([&] { return NowMs() - from >= ms; });
  }

  // Ends the session and leaves (the monitor's next tick then stops its
  // timer), closes the data channel and takes the layer down.
  bool Finish() {
    bool ok = true;
    MEDIA_CloseStream(m_session, MEDIA_TYPE_DATA);
    if (MEDIA_AUX_UnInitSession() != 0) ok = Report("MEDIA_AUX_UnInitSession");
    if (CRTCAuxManager::GetInstance()->ConfHandle() != 0) ok = Report("the leave");
    Advance(kHeartBeatMs);
    if (CRTCAuxMonitor::GetInstance()->TimerRunning()) ok = Report("the timer's stop after the leave");
    if (MEDIA_DeleteSession(m_session) != 0) ok = Report("MEDIA_DeleteSession");
    if (MEDIA_Uninit() != 0) ok = Report("MEDIA_Uninit");
    for (const char* name : {"aux_normal.txt", "aux_oper.txt"}) {
      struct stat info;
      if (stat((m_options.log_dir + "/" + name).c_str(), &info) != 0) ok = Report(name);
    }
    return ok;
  }

  uint64_t heartbeats() const { return s_heartbeats.load(); }
  // The media session (MEDIA_CreateSessionByType).
  uint32_t session() const { return m_session; }
  uint64_t virtual_ms() const { return NowMs() - m_started; }
  // The share streams' messages to the conference (wuj_conf_as_message_
  // callback_fun) of id `msgId`: how many came, and the 32-bit value the
  // last one carried.
  static uint32_t ShareMsgCount(uint16_t msgId) { return msgId < kShareMsgSlots ? s_shareMsgs[msgId].load() : 0; }
  static uint32_t ShareMsgValue(uint16_t msgId) {
    return msgId < kShareMsgSlots ? s_shareMsgValues[msgId].load() : 0;
  }
  // Reports of a blocked "MAIN" (sub-code 38).
  uint32_t blocked_reports() const { return s_events[kAuxSubCodeMainThreadBlocked].load(); }

 private:
  // One heartbeat: the clock moves until the monitor sends it, its answer
  // comes back, then the clock moves past the watch's interval and the
  // watch is checked.
  bool Step() {
    const uint64_t before = s_heartbeats.load();
    for (uint32_t ms = 0; ms < 2 * kHeartBeatMs && s_heartbeats.load() == before; ms += RelTimerWheel::kStepMs) {
      Advance(RelTimerWheel::kStepMs);
    }
    if (s_heartbeats.load() == before) return Report("a heartbeat within two intervals");
    if (!rtc_testing::WaitUntil([&] { return m_conference->beats_answered() >= s_heartbeats.load(); })) {
      return Report("the heartbeat's answer");
    }
    if (m_watchdog.BlockCount(kAuxWatchdogManager) != 0) return Report("the watch cleared by the answer");
    Advance(kWatchMs + RelTimerWheel::kStepMs);
    m_watchdog.CheckOnce();
    if (blocked_reports() != 0) return Report("a clear watch (sub-code 38 came)");
    return true;
  }
  void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms / RelTimerWheel::kStepMs; ++i) {
      m_clock.AdvanceMs(RelTimerWheel::kStepMs);
      m_wheel.Tick(1);
    }
  }
  uint64_t NowMs() const { return static_cast<uint64_t>(m_clock.NowMs()); }
  bool OpenData(bool encrypted) {
    MEDIA_STREAM_PARAMS params{};
    params.enMediaType = MEDIA_TYPE_DATA;
    params.bSrtpEnable = encrypted ? 1 : 0;
    params.pfnSendPacket = m_options.send;
    if (encrypted) {
      for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSrtpParams.stSend, &params.stSrtpParams.stRecv}) {
        dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
        dir->ulSrtpKeyLen = 30;  // 16-byte master key, 14-byte salt
        for (uint32_t i = 0; i < dir->ulSrtpKeyLen; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(0x5A ^ (i * 29));
      }
    }
    if (MEDIA_OpenStream(m_session, &params) != 0) return Report("MEDIA_OpenStream (data)");
    return true;
  }
  uint64_t Failed(const char* step) {
    Report(step);
    return 0;
  }
  bool Report(const char* step) {
    fprintf(stderr, "aux media driver %d: failed at %s\n", m_options.number, step);
    return false;
  }

  static void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
    if (event == nullptr || event->eventId != kAuxEventId || event->data == nullptr) return;
    const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
    if (info->auxEventType < kEventSlots) s_events[info->auxEventType].fetch_add(1);
    // The application's to free, a track record with the copy it holds.
    if (info->auxEventType == kAuxSubCommonTrack && info->payload != nullptr) {
      std::free(static_cast<AuxCommonTrack*>(info->payload)->data);
    }
    std::free(info->payload);
  }
  static void OnConfMsg(uint64_t handle, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                        uint32_t length) {
    const WujConfUserCallback media = s_media.load();
    if (media != nullptr) media(handle, msg_id, value1, value2, data, length);
    dc_testing::ExportConference::Handler()(handle, msg_id, value1, value2, data, length);
  }
  static uint32_t TapNew(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option, uint64_t* handle) {
    s_media.store(callback);
    const uint32_t devType = s_current != nullptr ? s_current->m_options.dev_type : 0;
    if (info == nullptr || devType == 0) return wuj_conf_new(&OnConfMsg, info, option, handle);
    WujConfInfo own = *info;
    own.devType = devType;
    return wuj_conf_new(&OnConfMsg, &own, option, handle);
  }
  static uint32_t TapHeartbeat(uint64_t handle) {
    const uint32_t result = wuj_conf_heartbeat(handle);
    if (result == WUJ_CONF_OK) s_heartbeats.fetch_add(1);
    return result;
  }

  static uint32_t TapShareMsg(uint64_t handle, uint32_t isSharer, uint64_t userNo, uint16_t msgId,
                              const void* data) {
    if (msgId < kShareMsgSlots) {
      uint32_t value = 0;
      if (data != nullptr) memcpy(&value, data, sizeof(value));
      s_shareMsgValues[msgId].store(value);
      s_shareMsgs[msgId].fetch_add(1);
    }
    return wuj_conf_as_message_callback_fun(handle, isSharer, userNo, msgId, data);
  }

  static constexpr uint32_t kEventSlots = 64;
  static constexpr uint16_t kShareMsgSlots = 256;
  static inline std::atomic<uint32_t> s_shareMsgs[kShareMsgSlots] = {};
  static inline std::atomic<uint32_t> s_shareMsgValues[kShareMsgSlots] = {};
  static inline AuxMediaDriver* s_current = nullptr;
  static inline std::atomic<WujConfUserCallback> s_media{nullptr};
  static inline std::atomic<uint64_t> s_heartbeats{0};
  static inline std::atomic<uint32_t> s_events[kEventSlots] = {};

  dc_testing::ExportConference* m_conference;
  DriverOptions m_options;
  // Virtual time, read by the timer wheel and the watchdog.
  platform::os::ManualClock m_clock{int64_t{1000000} * 1000};
  uint64_t m_started = 0;
  RelTimerWheel m_wheel;
  TimeTaken m_watchdog;
  WujConfEntryPoints m_tap{};
  const WujConfEntryPoints* m_before = nullptr;
  uint32_t m_session = 0;
};

}  // namespace aux_media

#endif  // TESTS_DATACONF_AUX_MEDIA_DRIVER_H
